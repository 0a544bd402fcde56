// Opens the file given the way given, so that the open watcher can be shown to catch each way:
//   openwatch_probe open|openat|fopen <path>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const char *how = argv[1];
    const char *path = argv[2];
    int opened = 0;
    if (strcmp(how, "open") == 0) {
        const int fd = open(path, O_RDONLY | O_NONBLOCK);
        opened = fd >= 0;
        if (opened)
            close(fd);
    } else if (strcmp(how, "openat") == 0) {
        const int fd = openat(AT_FDCWD, path, O_RDONLY | O_NONBLOCK);
        opened = fd >= 0;
        if (opened)
            close(fd);
    } else if (strcmp(how, "fopen") == 0) {
        FILE *file = fopen(path, "rb");
        opened = file != NULL;
        if (opened)
            fclose(file);
    } else {
        return 2;
    }
    printf("%s %s\n", opened ? "opened" : "did not open", path);
    return 0;
}

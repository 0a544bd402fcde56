// Started by tst_svg_processheap: tells each start, then asks for large pages and tells what
// it runs with, under which name, and what a program it starts finds in its environment.
#include <svg/processheap.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// An unset variable prints as a dash, so the line still carries a value after its label.
const char *valueOf(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "-";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--environment") == 0) {
        std::fprintf(stdout, "started tunables %s\n", valueOf("GLIBC_TUNABLES"));
        for (char **variable = environ; *variable; ++variable) {
            if (std::strncmp(*variable, "HALVANEST", 9) == 0)
                std::fprintf(stdout, "started sees %s\n", *variable);
        }
        return 0;
    }
    std::fprintf(stdout, "start %d\n", int(getpid()));
    // Text left in the stdio buffer would be lost if the call replaced the process image, so the
    // start line has to go out first.
    std::fflush(stdout);
    Svg::askForLargePages(argv);
    std::fprintf(stdout, "running %d\ntunables %s\n", int(getpid()), valueOf("GLIBC_TUNABLES"));
    char name[64] = {};
    if (FILE *comm = std::fopen("/proc/self/comm", "r")) {
        if (std::fgets(name, sizeof name, comm))
            name[std::strcspn(name, "\n")] = '\0';
        std::fclose(comm);
    }
    std::fprintf(stdout, "name %s\nargument0 %s\n", name, argv[0]);
    for (int i = 1; i < argc; ++i)
        std::fprintf(stdout, "argument %s\n", argv[i]);
    // Written out before the fork, so that these lines stand ahead of what the started program
    // prints to the same output.
    std::fflush(stdout);
    const pid_t started = fork();
    if (started == 0) {
        execl("/proc/self/exe", argv[0], "--environment", static_cast<char *>(nullptr));
        // Reached when execl fails. Leaving through _exit skips the exit handlers and buffers
        // copied from the parent, and the status 127 makes the parent return 1.
        _exit(127);
    }
    int status = 0;
    if (started < 0 || waitpid(started, &status, 0) != started || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0)
        return 1;
    return 0;
}

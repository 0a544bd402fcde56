// Started by tst_svg_processheap: tells each start, then asks for large pages and tells what
// it runs with.
#include <svg/processheap.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char **argv)
{
    std::fprintf(stdout, "start %d\n", int(getpid()));
    std::fflush(stdout);
    Svg::askForLargePages(argv);
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    std::fprintf(stdout, "running %d\ntunables %s\n", int(getpid()), tunables ? tunables : "-");
    for (int i = 1; i < argc; ++i)
        std::fprintf(stdout, "argument %s\n", argv[i]);
    return 0;
}

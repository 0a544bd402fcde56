#include "processheap.h"

#include "pathreaderpool_p.h"

#include <climits>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__GLIBC__) && defined(__linux__)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <link.h>
#include <unistd.h>
#endif

namespace Svg {

#if defined(__GLIBC__)
namespace {

// The trim threshold keepFreedHeap set, none before.
int keptThreshold = -1;
#if !defined(__SANITIZE_ADDRESS__)
// How many FreedHeapGoesBack live.
int givingBack = 0;
#endif

} // namespace
#endif

void keepFreedHeap(std::size_t bytes)
{
#if defined(__GLIBC__)
    const int threshold = bytes > std::size_t(INT_MAX) ? INT_MAX : int(bytes);
    keptThreshold = threshold;
    mallopt(M_TRIM_THRESHOLD, threshold);
    // Fixing the trim threshold also fixes the size above which blocks are mapped one by one;
    // large buffers of an import would then be unmapped and faulted in again each time.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#else
    (void)bytes;
#endif
}

void giveBackFreedHeap()
{
    // Under the address sanitizer its own allocator takes every allocation: the C library's
    // heap holds nothing of the program's.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    malloc_trim(0);
#endif
}

FreedHeapGoesBack::FreedHeapGoesBack()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // The C library's own default: what lies free above it at the top of a heap goes back.
    constexpr int DefaultThreshold = 128 * 1024;
    if (givingBack++ == 0 && keptThreshold >= 0)
        mallopt(M_TRIM_THRESHOLD, DefaultThreshold);
#endif
}

FreedHeapGoesBack::~FreedHeapGoesBack()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    if (--givingBack == 0 && keptThreshold >= 0)
        mallopt(M_TRIM_THRESHOLD, keptThreshold);
#endif
}

#if defined(__GLIBC__) && defined(__linux__)
namespace {

constexpr const char *TunablesName = "GLIBC_TUNABLES";
// Carries the tunables the user started the program with across the restart, so that the
// restarted process can give them back to its environment: what it set for itself must not
// reach the programs it starts. "-" stands for none; any other value is the user's, after a
// leading '='.
constexpr const char *UserTunablesName = "HALVANEST_USER_TUNABLES";

void restoreUserTunables(const char *user)
{
    if (user[0] == '=')
        setenv(TunablesName, user + 1, 1);
    else
        unsetenv(TunablesName);
    unsetenv(UserTunablesName);
}

// Whether the kernel gives large pages to memory that asks for them. Read through a descriptor
// that the restart does not hand on: the restarted program would hold it for its whole run.
bool largePagesOnRequest()
{
    const int policy = open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
    if (policy < 0)
        return false;
    char modes[128] = {};
    const ssize_t length = read(policy, modes, sizeof modes - 1);
    close(policy);
    return length > 0 && std::strstr(modes, "[madvise]");
}

// The file this process was started from, when starting it again gives the same program with
// the same arguments: empty otherwise. /proc/self/exe names what the kernel started, which is
// the dynamic loader when the user ran the program through it ("ld-linux.so program file"):
// starting that again would take the user's first argument for the program. The program is
// then the file mapped where the C library has the main program's headers.
std::string ownFile()
{
    char exe[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0)
        return {};
    exe[length] = '\0';
    // Replaced or removed since the start (an update under a running program): starting that
    // file would run another program, or none.
    if (access(exe, X_OK) != 0 || std::strstr(exe, " (deleted)"))
        return {};
    std::uintptr_t headers = 0;
    dl_iterate_phdr(
            [](dl_phdr_info *info, std::size_t, void *found) {
                // The main program comes first.
                *static_cast<std::uintptr_t *>(found)
                        = reinterpret_cast<std::uintptr_t>(info->dlpi_phdr);
                return 1;
            },
            &headers);
    if (headers == 0)
        return {};
    FILE *maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return {};
    std::string mapped;
    char *line = nullptr;
    std::size_t capacity = 0;
    while (getline(&line, &capacity, maps) > 0) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        int pathAt = 0;
        if (std::sscanf(line, "%llx-%llx %*s %*s %*s %*s %n", &start, &end, &pathAt) < 2
            || headers < start || headers >= end || pathAt <= 0)
            continue;
        mapped = line + pathAt;
        if (!mapped.empty() && mapped.back() == '\n')
            mapped.pop_back();
        break;
    }
    std::free(line);
    std::fclose(maps);
    return mapped == exe ? mapped : std::string();
}

} // namespace
#endif

void askForLargePages(char **argv)
{
#if defined(__GLIBC__) && defined(__linux__)
    constexpr const char *Setting = "glibc.malloc.hugetlb";
    if (const char *user = std::getenv(UserTunablesName)) {
        // Started again by the code below: the C library has read the setting already.
        const std::string kept = user;
        restoreUserTunables(kept.c_str());
        return;
    }
    const char *tunables = std::getenv(TunablesName);
    if (tunables && std::strstr(tunables, Setting))
        return;
    // "always" gives large pages without asking, "never" not at all.
    if (!largePagesOnRequest())
        return;
    const std::string path = ownFile();
    if (path.empty())
        return;
    const std::string user = tunables ? '=' + std::string(tunables) : std::string("-");
    std::string value = tunables && *tunables ? std::string(tunables) + ':' : std::string();
    value += std::string(Setting) + "=1";
    if (setenv(UserTunablesName, user.c_str(), 1) != 0
        || setenv(TunablesName, value.c_str(), 1) != 0) {
        restoreUserTunables(user.c_str());
        return;
    }
    // The program's own file, not /proc/self/exe: the kernel names a process after the file
    // it was started from, and "exe" in a process list tells the user nothing.
    execv(path.c_str(), argv);
    // Not started again: nothing else changes.
    restoreUserTunables(user.c_str());
#else
    (void)argv;
#endif
}

void prepareImports()
{
    // What the calling thread builds at the peak of importing a few megabytes of artwork.
    constexpr std::size_t ImportingHeapBytes = std::size_t(48) << 20;
    PathReaderPool &pool = PathReaderPool::instance(true);
    if (pool.workers() == 0)
        return;
    // Taken here, which costs no more than a few calls, so that the blocks belong to this
    // thread's heap; faulting them in is shared out among the workers.
    const qsizetype parts = pool.workers();
    for (qsizetype i = 0; i < parts; ++i) {
        auto blocks = std::make_shared<HeapBlocks>(ImportingHeapBytes / std::size_t(parts));
        pool.post(&pool, [blocks, &pool] { blocks->faultIn(pool.stopping()); });
    }
}

} // namespace Svg

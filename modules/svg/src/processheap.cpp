#include "processheap.h"

#include "pathreaderpool_p.h"

#include <climits>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__GLIBC__) && defined(__linux__)
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>
#endif

namespace Svg {

void keepFreedHeap(std::size_t bytes)
{
#if defined(__GLIBC__)
    const int threshold = bytes > std::size_t(INT_MAX) ? INT_MAX : int(bytes);
    mallopt(M_TRIM_THRESHOLD, threshold);
    // Fixing the trim threshold also fixes the size above which blocks are mapped one by one;
    // large buffers of an import would then be unmapped and faulted in again each time.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#else
    (void)bytes;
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
    std::ifstream policy("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    if (!std::getline(policy, modes) || modes.find("[madvise]") == std::string::npos)
        return;
    // The program's own file, not /proc/self/exe: the kernel names a process after the file
    // it was started from, and "exe" in a process list tells the user nothing.
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
    // Replaced or removed since the start (an update under a running program): starting that
    // file would run another program, or none.
    if (access(path, X_OK) != 0 || std::strstr(path, " (deleted)"))
        return;
    const std::string user = tunables ? '=' + std::string(tunables) : std::string("-");
    std::string value = tunables && *tunables ? std::string(tunables) + ':' : std::string();
    value += std::string(Setting) + "=1";
    if (setenv(UserTunablesName, user.c_str(), 1) != 0
        || setenv(TunablesName, value.c_str(), 1) != 0) {
        restoreUserTunables(user.c_str());
        return;
    }
    execv(path, argv);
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

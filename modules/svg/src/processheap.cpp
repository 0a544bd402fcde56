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

void askForLargePages(char **argv)
{
#if defined(__GLIBC__) && defined(__linux__)
    constexpr const char *Setting = "glibc.malloc.hugetlb";
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables && std::strstr(tunables, Setting))
        return;
    // "always" gives large pages without asking, "never" not at all.
    std::ifstream policy("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    if (!std::getline(policy, modes) || modes.find("[madvise]") == std::string::npos)
        return;
    std::string value = tunables && *tunables ? std::string(tunables) + ':' : std::string();
    value += std::string(Setting) + "=1";
    if (setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // Not started again: nothing else changes.
    unsetenv("GLIBC_TUNABLES");
    if (tunables)
        setenv("GLIBC_TUNABLES", tunables, 1);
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

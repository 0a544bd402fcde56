#include "processheap.h"

#include "pathreaderpool_p.h"

#include <climits>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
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

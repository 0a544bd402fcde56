#include "processheap.h"

#include <climits>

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

} // namespace Svg

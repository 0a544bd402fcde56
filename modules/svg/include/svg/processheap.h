#pragma once

#include <cstddef>

namespace Svg {

// An import builds and frees a great many small objects. By default the C library hands the
// free top of its heap back to the system after each import, and the next import then takes a
// page fault for every page it touches again, which costs more than the import's own work for
// drawings of a few megabytes. This keeps up to `bytes` of freed memory in the process instead.
// Process-wide: the program calls it once at start, before other threads run. Does nothing
// where the C library has no such setting.
void keepFreedHeap(std::size_t bytes = std::size_t(256) << 20);

// The first import of a process would otherwise start the threads that read path data and
// fault in, page by page, the heap that it and those threads build on, which takes as long as
// the import's own work. This starts the threads now and has them fault in their heaps and a
// part of the calling thread's in the background; call it once at start, after keepFreedHeap,
// on the thread that imports. It returns at once, and an import may start at any time.
void prepareImports();

} // namespace Svg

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

} // namespace Svg

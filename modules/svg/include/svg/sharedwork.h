#pragma once

#include <QtGlobal>

#include <functional>

namespace Svg {

// Calls work(i) for every i in [0, count), on the calling thread and on the workers that read
// path data for imports, in no particular order, and returns once every call has ended. Each
// call must write only what belongs to its own index, so that the results are those of a loop.
// The calling thread takes indices too, so the work ends even where no worker is free or none
// could be started. The first exception a call throws is thrown here once the calls under way
// have ended; the indices not begun by then are left undone.
void forEachIndex(qsizetype count, const std::function<void(qsizetype)> &work);

} // namespace Svg

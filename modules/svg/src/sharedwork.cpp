#include "sharedwork.h"

#include "pathreaderpool_p.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

namespace Svg {

void forEachIndex(qsizetype count, const std::function<void(qsizetype)> &work)
{
    if (count <= 0)
        return;
    std::atomic<qsizetype> next = 0;
    std::atomic<bool> failed = false;
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto take = [&] {
        for (qsizetype i = next.fetch_add(1, std::memory_order_relaxed);
             i < count && !failed.load(std::memory_order_relaxed);
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
            }
        }
    };
    PathReaderPool &pool = PathReaderPool::instance();
    // The owner is this call's own state: withdraw() drops the helpers that have not begun and
    // waits for those that have, so none outlives it.
    const void *owner = &next;
    const qsizetype helpers = std::min(pool.workers(), count - 1);
    qsizetype posted = 0;
    try {
        for (; posted < helpers; ++posted)
            pool.post(owner, take);
    } catch (...) {
        // Fewer hands, the same results.
    }
    take();
    if (posted > 0)
        pool.withdraw(owner);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace Svg

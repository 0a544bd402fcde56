/*
 * Keeps one process-wide abort scope that waits poll between short slices, and a per-thread count
 * that exempts urgent writes from it. Nothing is woken by a request, so a wait notices it at its
 * next look.
 */
#include "abort.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace vexmo {

namespace {

std::atomic<std::int32_t> g_scope{static_cast<std::int32_t>(AbortScope::None)};
thread_local int t_urgentWrites = 0;

} // namespace

bool SetAbortScope(std::int32_t scope)
{
    if (scope < static_cast<std::int32_t>(AbortScope::None)
        || scope > static_cast<std::int32_t>(AbortScope::Everything))
        return false;
    g_scope.store(scope);
    return true;
}

AbortScope CurrentAbortScope()
{
    return static_cast<AbortScope>(g_scope.load());
}

bool Aborted(AbortScope scope)
{
    // The scopes are ordered numbers: a standing 2 also ends waits of scope 1, while a standing 1
    // leaves waits of scope 2 running. None must return early, or 0 >= 0 would report an abort.
    if (scope == AbortScope::None || (scope == AbortScope::Everything && t_urgentWrites > 0))
        return false;
    return g_scope.load() >= static_cast<std::int32_t>(scope);
}

bool RepliesAborted()
{
    return Aborted(AbortScope::Replies);
}

bool WritesAborted()
{
    return Aborted(AbortScope::Everything);
}

UrgentWrite::UrgentWrite()
{
    ++t_urgentWrites;
}

UrgentWrite::~UrgentWrite()
{
    --t_urgentWrites;
}

bool SleepUnlessAborted(std::chrono::milliseconds duration, AbortScope scope)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + duration;
    for (;;) {
        if (Aborted(scope))
            return false;
        const auto now = Clock::now();
        if (now >= end)
            return true;
        // The last slice shrinks to what is left: 25 ms sleeps about 10, 10 and 5.
        std::this_thread::sleep_for(
                std::min<Clock::duration>(end - now, std::chrono::milliseconds(AbortSliceMs)));
    }
}

} // namespace vexmo

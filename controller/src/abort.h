#pragma once

// The one abort request of the process. Every wait of the library on a board (a read, an
// acknowledgement, a write, a pause between attempts) runs in slices of at most AbortSliceMs and
// ends at once, as a failure, while a request of its scope stands. The request is an atomic, so
// another thread may raise it while the library is busy on the thread that owns the connection:
// that is what lets a stop or a pause overtake a read that waits on a silent board.

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace vexmo {

enum class AbortScope : std::int32_t {
    None = 0,
    // Waits for replies: register and string reads, page reads and the pauses between their
    // attempts. Writes go on, so a job stream in flight stays whole.
    Replies = 1,
    // Also writes and the acknowledgements they wait for.
    Everything = 2,
};

inline constexpr std::uint32_t AbortSliceMs = 10;

// false for a value that names no scope.
bool SetAbortScope(std::int32_t scope);
AbortScope CurrentAbortScope();
// Whether the waits of scope are to end now on this thread.
bool Aborted(AbortScope scope);
bool RepliesAborted();
bool WritesAborted();

// While one lives, no abort ends a write or its acknowledgement on this thread: the command that
// an abort makes way for (a stop) is bounded by its own urgent time-out, and must not be cut by
// a later request's abort.
class UrgentWrite
{
public:
    UrgentWrite();
    ~UrgentWrite();
    UrgentWrite(const UrgentWrite &) = delete;
    UrgentWrite &operator=(const UrgentWrite &) = delete;
};

// Sleeps for duration, or less when an abort of scope is raised meanwhile; false then.
bool SleepUnlessAborted(std::chrono::milliseconds duration, AbortScope scope);

// Runs io's handlers until done is set, the deadline passes or an abort of scope is raised; in
// slices, so that an abort raised on another thread ends the wait soon. Returns done.
template<typename IoContext>
bool RunUnlessAborted(IoContext &io, const bool &done,
                      std::chrono::steady_clock::time_point deadline, AbortScope scope)
{
    using Clock = std::chrono::steady_clock;
    io.restart();
    while (!done && !Aborted(scope)) {
        const auto now = Clock::now();
        if (now >= deadline)
            break;
        io.run_until(std::min(deadline, now + std::chrono::milliseconds(AbortSliceMs)));
        if (io.stopped())
            io.restart();
    }
    return done;
}

} // namespace vexmo

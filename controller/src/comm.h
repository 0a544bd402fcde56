#pragma once

#include <chrono>
#include <cstdint>

namespace vexmo {

// One byte pipe to a board. Reads and writes report counts; a count of 0 is the only sign of a
// time-out or a failure. Every call returns within its time-out.
class Comm
{
public:
    static constexpr std::uint16_t DefaultTimeoutMs = 5000;

    explicit Comm(std::uint16_t timeoutMs = DefaultTimeoutMs)
        : m_timeoutMs(timeoutMs)
    {}
    virtual ~Comm() = default;
    Comm(const Comm &) = delete;
    Comm &operator=(const Comm &) = delete;

    // Closes first, so re-opening an open transport is allowed. 0 success, anything else failure.
    virtual std::uint16_t Open(const char *address) = 0;
    virtual std::uint32_t Write(const std::uint8_t *data, std::uint32_t length) = 0;
    virtual std::uint32_t Read(std::uint8_t *buffer, std::uint32_t length) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // A command that must reach the board at once or not at all (a stop): its write, and the
    // acknowledgement a transport waits for, take at most UrgentWriteMs, whatever the board does.
    static constexpr std::uint16_t UrgentWriteMs = 500;
    virtual std::uint32_t WriteUrgent(const std::uint8_t *data, std::uint32_t length)
    {
        return Write(data, length);
    }

    // Drops replies that are waiting or that arrive within quietMs of each other, for at most the
    // time-out, and leaves the transport open. Transports without stale replies do nothing.
    virtual void DiscardPendingInput(std::uint32_t quietMs) { (void)quietMs; }

    std::uint16_t Timeout() const { return m_timeoutMs; }

    // Replies carry no sequence number: the late reply to a read that an abort cut short would
    // pass for the answer to the next request of the same kind, and every reading after it would
    // be one request old. So each request first drops what came of such reads: the first request
    // after one waits up to OwedReplyWaitMs for its reply when mayWait (an urgent write does
    // not), and every request drops what has come, until the cut read's time-out has passed.
    void DropOwedReplies(bool mayWait);
    bool ReplyOwed() const { return m_replyOwed; }
    static constexpr std::uint32_t OwedReplyWaitMs = 200;
    // A reply on a byte stream may come in pieces; the line is quiet once this passed without any.
    static constexpr std::uint32_t OwedReplyGapMs = 20;

protected:
    using Clock = std::chrono::steady_clock;
    // A read that an abort cut short: the board may still answer it until readDeadline.
    void NoteReplyOwed(Clock::time_point readDeadline);
    // Drops the input that waits, or else the first that arrives until deadline; whether any
    // was dropped. Returns at once when deadline has passed or an abort of replies stands, and
    // leaves the transport open.
    virtual bool DropInputUntil(Clock::time_point deadline)
    {
        (void)deadline;
        return false;
    }

private:
    std::uint16_t m_timeoutMs;
    bool m_replyOwed = false;
    // The first request after a cut read has yet to wait for its reply.
    bool m_owedReplyWait = false;
    Clock::time_point m_owedUntil;
};

} // namespace vexmo

#pragma once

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

private:
    std::uint16_t m_timeoutMs;
};

} // namespace vexmo

#pragma once

#include "protocolconstants.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace vexmo {

// One byte pipe to a board. Reads and writes report counts; a count of 0 is the only sign of a
// time-out or a failure. Every call returns within its time-out.
class Comm
{
public:
    static constexpr std::uint16_t DefaultTimeoutMs = DefaultReadTimeoutMs;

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

    // A command that must reach the board at once or not at all (a stop): its write takes at most
    // UrgentWriteMs, and the acknowledgement a transport waits for comes within UrgentAckMs of
    // the send or is not waited for, whatever the board does. A stop returns within a second.
    static constexpr std::uint16_t UrgentWriteMs = 500;
    static constexpr std::uint16_t UrgentAckMs = 1000;
    virtual std::uint32_t WriteUrgent(const std::uint8_t *data, std::uint32_t length)
    {
        return Write(data, length);
    }

    // Drops replies that are waiting or that arrive within quietMs of each other, for at most the
    // time-out, and leaves the transport open. Transports without stale replies do nothing.
    virtual void DiscardPendingInput(std::uint32_t quietMs) { (void)quietMs; }

    std::uint16_t Timeout() const { return m_timeoutMs; }

    // Replies carry no sequence number, and a register reply names only its register: the late
    // reply to a read that an abort cut short would pass for the answer to the next read of the
    // same register, and every reading after it would be one request old. The board answers in
    // order, so each read first drops one late reply for every read cut short before it, as it
    // arrives, for as long as the cut read could still have taken it (its time-out). Writes never
    // wait for them: a stop or a pause goes out at once. Counting alone cannot keep replies in
    // step (a late reply may be lost or come twice): a cut read also puts the link out of step,
    // and the next request first brings it back in step (SendRequest, protocol.h).
    bool ReplyOwed() const;
    // The read just cut short was a block of a longer reply: bytes more of it are owed with it.
    // Virtual: a layer that reads through another notes it where the reads happen.
    virtual void NoteOwedReplyLonger(std::uint32_t bytes);
    // A reply on a byte stream may come in pieces; one shorter than its read is over once the
    // line was quiet this long.
    static constexpr std::uint32_t OwedReplyGapMs = 20;
    // The request just written asks for a reply of length bytes, but its write failed. Where the
    // board may still take it (the wait for its acknowledgement was cut short), the reply is owed
    // once the board acknowledges it late. Transports without acknowledgements have nothing owed.
    virtual void NoteRequestCut(std::uint32_t replyLength) { (void)replyLength; }

    // For the exchange that brings the link back in step: whatever the link brings next, one
    // piece (bytes of a stream as they come, or one datagram, an acknowledgement too), until
    // deadline or an abort of replies; 0 then. Nothing is dropped or taken as owed, and the
    // transport stays open.
    virtual std::uint32_t ReadAny(std::uint8_t *buffer, std::uint32_t length,
                                  std::chrono::steady_clock::time_point deadline)
    {
        (void)buffer;
        (void)length;
        (void)deadline;
        return 0;
    }
    // Before a request: drops what already waits on the link, which answers nothing now asked
    // (a late or repeated answer, an acknowledgement that came twice). Whether anything did
    // that no count expected: the link is then out of step.
    virtual bool DropWaiting() { return false; }
    // Acknowledgements seen and packets sent so far, where the link has acknowledgements: a
    // command whose refusal matters counts them across an exchange after it.
    struct AckTally
    {
        std::uint64_t packets = 0;
        std::uint64_t acks = 0;
        std::uint64_t refusals = 0; // acknowledgements other than "accepted"
    };
    virtual bool TallyAcks(AckTally *tally) const
    {
        (void)tally;
        return false;
    }
    // Whether a read gives one whole datagram, so that no answer spans two reads.
    virtual bool KeepsDatagrams() const { return false; }
    // Whether a read that times out closes the transport (the COM port and the network do).
    virtual bool ClosesOnTimeOut() const { return false; }
    // The link is in step again: everything owed before has come or is known lost.
    virtual void ForgetOwed() { m_owed.clear(); }
    // While the exchange that brings the link in step sends, acknowledgements are taken as they
    // come: counting the owed ones would let a lost one take the place of the next, and the
    // answers that follow tell whether the board took the packets.
    virtual void SetResyncing(bool on) { (void)on; }
    // What the transport reaches, as text: late bytes of one link never come on another.
    virtual std::string LinkName() const { return {}; }

protected:
    using Clock = std::chrono::steady_clock;
    // A read of length bytes that an abort cut short: the board may still answer it until
    // readDeadline.
    void NoteReplyOwed(Clock::time_point readDeadline, std::uint32_t length);
    // The same, after every reply owed so far, while they are being dropped.
    void AppendOwedReply(Clock::time_point until, std::uint32_t length);
    // Drops the late replies owed, in order, each as it arrives before its own time-out. false
    // when deadline passed first, an abort of replies ended the wait or the transport failed.
    bool DropOwedReplies(Clock::time_point deadline);
    // A late reply of bytes came outside a read (while a packet waited for its acknowledgement,
    // or while stale input was drained); last: nothing more of it follows.
    void OwedReplyArrived(std::uint32_t bytes, bool last);

    enum class Drop { Reply, Nothing, Aborted, Failed };
    // Takes one reply of at most length bytes that arrives until deadline: Reply when one came,
    // Nothing when none came by then.
    virtual Drop DropReply(std::uint32_t length, Clock::time_point deadline)
    {
        (void)length;
        (void)deadline;
        return Drop::Failed;
    }

private:
    struct OwedReply
    {
        std::uint32_t length;
        Clock::time_point until;
    };
    // Drops the replies whose time-out has passed.
    void forgetExpired();

    std::uint16_t m_timeoutMs;
    // Oldest first; at most one per read cut short within a time-out.
    std::deque<OwedReply> m_owed;
};

} // namespace vexmo

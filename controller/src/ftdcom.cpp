/*
 * Carries bytes to and from a board on an FTDI USB link, reading by polling the device's receive
 * queue. An empty m_device means closed, and reads and writes then return 0. A read given up by an
 * abort leaves its reply on the way, so it is noted as owed, and the next Read clears owed replies
 * first; otherwise a late answer would be taken for that of a newer question.
 */
#include "ftdcom.h"

#include "abort.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace vexmo {

namespace {

constexpr std::uint32_t UsbInTransferSize = 1024;
// The boards were always driven with this out size; it is not a typo of 1024.
constexpr std::uint32_t UsbOutTransferSize = 1204;
// The usual write limit, which WriteUrgent replaces for one write and then puts back.
constexpr std::uint32_t WriteTimeoutMs = 1000;
constexpr std::uint8_t LatencyTimerMs = 100;
constexpr std::uint32_t PollIntervalMs = 10;

} // namespace

FTDCom::~FTDCom()
{
    Close();
}

// The old device is closed first and m_device is set only at the end, so a failed Open leaves the
// object closed.
std::uint16_t FTDCom::Open(const char *address)
{
    Close();
    if (!address || !*address)
        return 1;
    std::uint16_t index = 0;
    // Takes the leading digits as the device index and stops at the first other character.
    for (const char *c = address; *c >= '0' && *c <= '9'; ++c)
        index = static_cast<std::uint16_t>(index * 10 + (*c - '0'));
    // Without this test an address with no leading digit would leave the index at 0 and open the
    // first device.
    if (*address < '0' || *address > '9')
        return 1;

    auto device = ftdi::backend().open(index);
    if (!device)
        return 1;
    if (!device->reset())
        return 1; // the device closes as it goes
    // A device that takes the reset works; what it makes of these settings is its own business.
    device->setDataCharacteristics(ftdi::DataBits::Eight, ftdi::StopBits::One, ftdi::Parity::None);
    device->setUsbParameters(UsbInTransferSize, UsbOutTransferSize);
    device->setTimeouts(Timeout(), WriteTimeoutMs);
    // Bytes left in either direction from earlier use would otherwise mix with the first exchange.
    device->purge(true, true);
    device->setRts(false);
    device->setDtr(false);
    device->setLatencyTimer(LatencyTimerMs);
    m_device = std::move(device);
    m_index = std::to_string(index);
    return 0;
}

std::uint32_t FTDCom::Write(const std::uint8_t *data, std::uint32_t length)
{
    return write(data, length);
}

// May return less than length, or 0 on failure or while writes are aborted, so callers must
// compare the count with what they sent.
std::uint32_t FTDCom::write(const std::uint8_t *data, std::uint32_t length)
{
    if (!m_device || !data || length == 0 || WritesAborted())
        return 0;
    std::uint32_t written = 0;
    if (!m_device->write(data, length, &written))
        return 0;
    return written;
}

// Returns the first piece that arrives, which may be shorter than length. Clearing owed replies
// and waiting share one deadline.
std::uint32_t FTDCom::Read(std::uint8_t *buffer, std::uint32_t length)
{
    if (!m_device || !buffer || length == 0)
        return 0;
    // The polls end at the time-out, not after a count of them: every sleep and status call
    // runs a little over, and 500 of them add up to a second or more.
    const auto deadline = Clock::now() + std::chrono::milliseconds(Timeout());
    if (!DropOwedReplies(deadline)) {
        // If the abort came while older replies were being cleared, the reply to this read is
        // still to come as well.
        if (RepliesAborted())
            NoteReplyOwed(deadline, length);
        return 0;
    }
    // A second limit beside the deadline: a time-out of 1000 ms allows 100 polls, and one below 10
    // ms allows none.
    const std::uint32_t polls = Timeout() / PollIntervalMs;
    for (std::uint32_t poll = 0; poll < polls; ++poll) {
        // An abort leaves the device open: the reply may still come, and nothing is wrong.
        if (RepliesAborted()) {
            NoteReplyOwed(deadline, length);
            return 0;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            break;
        std::this_thread::sleep_for(
                std::min<Clock::duration>(left, std::chrono::milliseconds(PollIntervalMs)));
        std::uint32_t queued = 0;
        // A failed status call counts as nothing queued yet, and polling goes on.
        if (!m_device->queueStatus(&queued) || queued == 0)
            continue;
        std::uint32_t count = 0;
        if (!m_device->read(buffer, std::min(queued, length), &count))
            return 0;
        return count;
    }
    return 0;
}

std::uint32_t FTDCom::WriteUrgent(const std::uint8_t *data, std::uint32_t length)
{
    if (!m_device)
        return 0;
    m_device->setTimeouts(Timeout(), UrgentWriteMs);
    const std::uint32_t written = write(data, length);
    // Restored whether or not the write succeeded, or later writes would keep the urgent limit.
    m_device->setTimeouts(Timeout(), WriteTimeoutMs);
    return written;
}

// Looks at the queue before the clock, so bytes already waiting are returned even when the
// deadline has passed. Unlike Read, it neither clears owed replies nor notes one on an abort.
std::uint32_t FTDCom::ReadAny(std::uint8_t *buffer, std::uint32_t length,
                              Clock::time_point deadline)
{
    for (;;) {
        if (!m_device || !buffer || length == 0 || RepliesAborted())
            return 0;
        std::uint32_t queued = 0;
        if (m_device->queueStatus(&queued) && queued > 0) {
            std::uint32_t count = 0;
            if (!m_device->read(buffer, std::min(queued, length), &count))
                return 0;
            return count;
        }
        const auto now = Clock::now();
        if (now >= deadline)
            return 0;
        std::this_thread::sleep_for(std::min<Clock::duration>(
                deadline - now, std::chrono::milliseconds(PollIntervalMs)));
    }
}

// Empties the queue in pieces, 600 bytes as 256, 256 and 88, and tells whether anything was
// dropped.
bool FTDCom::DropWaiting()
{
    bool any = false;
    std::uint8_t dropped[256];
    std::uint32_t queued = 0;
    while (m_device && m_device->queueStatus(&queued) && queued > 0) {
        std::uint32_t count = 0;
        // A read that yields nothing must end the loop, or a queue that still reports bytes would
        // keep it spinning.
        if (!m_device->read(dropped, std::min<std::uint32_t>(queued, sizeof dropped), &count)
            || count == 0)
            break;
        any = true;
    }
    return any;
}

// Discards one reply of at most length bytes. A shorter one counts as complete once OwedReplyGapMs
// pass without a new piece.
Comm::Drop FTDCom::DropReply(std::uint32_t length, Clock::time_point deadline)
{
    std::vector<std::uint8_t> dropped(length);
    std::uint32_t left = length;
    Clock::time_point lastPiece;
    for (;;) {
        if (!m_device)
            return Drop::Failed;
        if (RepliesAborted())
            return Drop::Aborted;
        std::uint32_t queued = 0;
        if (m_device->queueStatus(&queued) && queued > 0) {
            std::uint32_t count = 0;
            if (!m_device->read(dropped.data(), std::min(queued, left), &count))
                return Drop::Failed;
            // The smaller value keeps the unsigned remainder from wrapping below zero.
            left -= std::min(count, left);
            if (left == 0)
                return Drop::Reply;
            lastPiece = Clock::now();
            continue;
        }
        const auto now = Clock::now();
        const bool started = left < length;
        // lastPiece has a meaning only after a first piece, so started is tested before it.
        if (started && now - lastPiece >= std::chrono::milliseconds(OwedReplyGapMs))
            return Drop::Reply;
        // At the deadline a partly received reply still counts as dropped; Nothing means that no
        // byte came.
        if (now >= deadline)
            return started ? Drop::Reply : Drop::Nothing;
        std::this_thread::sleep_for(std::min<Clock::duration>(
                deadline - now, std::chrono::milliseconds(PollIntervalMs)));
    }
}

void FTDCom::Close()
{
    m_device.reset();
}

} // namespace vexmo

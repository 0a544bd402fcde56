/*
 * Keeps the queue of replies that reads cut short still have coming, oldest first, each with the
 * bytes outstanding and the time until which it may arrive. New entries join at the back, while
 * DropOwedReplies and OwedReplyArrived take from the front, so late bytes are always charged to
 * the oldest request. Expired entries are purged before either of them looks at the front.
 */
#include "comm.h"

#include "abort.h"

#include <algorithm>

namespace vexmo {

bool Comm::ReplyOwed() const
{
    const auto now = Clock::now();
    return std::ranges::any_of(m_owed, [now](const OwedReply &owed) { return owed.until > now; });
}

void Comm::NoteReplyOwed(Clock::time_point readDeadline, std::uint32_t length)
{
    forgetExpired();
    if (length > 0)
        m_owed.push_back({length, readDeadline});
}

void Comm::AppendOwedReply(Clock::time_point until, std::uint32_t length)
{
    if (length > 0)
        m_owed.push_back({length, until});
}

void Comm::NoteOwedReplyLonger(std::uint32_t bytes)
{
    if (!m_owed.empty())
        m_owed.back().length += bytes;
}

void Comm::forgetExpired()
{
    const auto now = Clock::now();
    std::erase_if(m_owed, [now](const OwedReply &owed) { return owed.until <= now; });
}

void Comm::OwedReplyArrived(std::uint32_t bytes, bool last)
{
    forgetExpired();
    if (m_owed.empty())
        return;
    OwedReply &owed = m_owed.front();
    // Capped at what is left, since the unsigned length would wrap: 5 bytes left and 8 arrived
    // gives 0, and the entry goes.
    owed.length -= std::min(owed.length, bytes);
    if (last || owed.length == 0)
        m_owed.pop_front();
}

bool Comm::DropOwedReplies(Clock::time_point deadline)
{
    for (;;) {
        forgetExpired();
        if (m_owed.empty())
            return true;
        if (!IsOpen() || Clock::now() >= deadline)
            return false;
        const OwedReply owed = m_owed.front();
        switch (DropReply(owed.length, std::min(owed.until, deadline))) {
        case Drop::Reply:
            m_owed.pop_front();
            break;
        case Drop::Nothing:
            // Its time-out has passed (it is forgotten next round), or the read's has.
            break;
        case Drop::Aborted:
        case Drop::Failed:
            return false;
        }
    }
}

} // namespace vexmo

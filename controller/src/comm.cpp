#include "comm.h"

#include "abort.h"

#include <algorithm>

namespace vexmo {

void Comm::NoteReplyOwed(Clock::time_point readDeadline)
{
    m_owedUntil = m_replyOwed ? std::max(m_owedUntil, readDeadline) : readDeadline;
    m_replyOwed = true;
    m_owedReplyWait = true;
}

void Comm::DropOwedReplies(bool mayWait)
{
    if (!m_replyOwed || !IsOpen())
        return;
    const bool wait = mayWait && m_owedReplyWait;
    const auto start = Clock::now();
    bool came = DropInputUntil(wait ? start + std::chrono::milliseconds(OwedReplyWaitMs) : start);
    bool anyCame = came;
    // Bounded, whatever keeps arriving.
    const auto end = start + std::chrono::milliseconds(Timeout());
    while (came && Clock::now() < end) {
        came = DropInputUntil(Clock::now() + std::chrono::milliseconds(OwedReplyGapMs));
        anyCame = anyCame || came;
    }
    // A wait that an abort cut short is still owed to the request after this one.
    if (RepliesAborted())
        return;
    if (wait || anyCame)
        m_owedReplyWait = false;
    if (Clock::now() >= m_owedUntil)
        m_replyOwed = false;
}

} // namespace vexmo

#include "realtimeledger.h"

#include "machinedebug.h"

#include <algorithm>

RealtimeLedger::Word RealtimeLedger::wordOf(const QString &stateField)
{
    if (stateField.startsWith(QLatin1String("Run")) || stateField.startsWith(QLatin1String("Jog")))
        return Word::Run;
    if (stateField.startsWith(QLatin1String("Idle")))
        return Word::Idle;
    if (stateField == QLatin1String("Hold:1"))
        return Word::Decelerating;
    if (stateField.startsWith(QLatin1String("Hold")))
        return Word::Held;
    if (stateField.startsWith(QLatin1String("Door"))
        || stateField.startsWith(QLatin1String("Chiller")))
        return Word::Safety;
    return Word::Other;
}

void RealtimeLedger::paused(bool holdWritten, quint64 requests)
{
    // The user's last press is the one in force: an earlier hold of this pause is replaced.
    dropHolds();
    if (holdWritten) {
        Command hold;
        hold.kind = Kind::FeedHold;
        hold.after = requests;
        m_outstanding.push_back(hold);
    }
    m_holder = Holder::User;
    m_machineWord.clear();
    m_reportedHold.clear();
}

void RealtimeLedger::resumed(bool cycleStartWritten, quint64 requests,
                             std::optional<QPointF> heldAt)
{
    const bool wasStopping = stopping();
    // The user's resume ends the pause whose hold might have gone out again.
    dropHolds();
    if (cycleStartWritten) {
        Command start;
        start.kind = Kind::CycleStart;
        start.after = requests;
        start.whileStopping = wasStopping;
        if (!wasStopping)
            start.heldAt = heldAt;
        m_outstanding.push_back(start);
    }
    m_holder = Holder::None;
    m_machineWord.clear();
    m_reportedHold.clear();
}

void RealtimeLedger::holdRewritten(quint64 requests)
{
    Command *hold = outstandingHold();
    if (!hold)
        return;
    hold->after = requests;
    hold->runSeenAt = 0;
    ++hold->repeats;
}

void RealtimeLedger::clear()
{
    m_outstanding.clear();
    m_holder = Holder::None;
    m_machineWord.clear();
    m_reportedHold.clear();
}

void RealtimeLedger::jobEnded()
{
    dropHolds();
}

RealtimeLedger::Verdict RealtimeLedger::take(const Report &report, int maxRepeats)
{
    m_lastWord = report.word;
    while (!m_outstanding.empty()) {
        Command &oldest = m_outstanding.front();
        // Asked for before the oldest command went out, or not known: it may tell of the machine
        // before any of them.
        if (report.request == 0 || report.request <= oldest.after) {
            // Read after the reports that showed a hold of the machine's own, it tells that
            // hold over all the same.
            if (m_holder == Holder::Machine
                && (report.word == Word::Run || report.word == Word::Idle))
                machineRan();
            return Verdict::Nothing;
        }
        if (report.word == Word::Safety) {
            // The machine holds for its door or chiller: a hold of ours has nothing left to do,
            // and whether a cycle start was taken shows only once the machine runs.
            dropHolds();
            return Verdict::Nothing;
        }
        if (oldest.kind == Kind::CycleStart) {
            switch (report.word) {
            case Word::Run:
            case Word::Idle:
                m_outstanding.pop_front();
                continue;
            case Word::Decelerating:
            case Word::Held:
                if (oldest.whileStopping) {
                    // Grbl drops a cycle start that comes before its hold is complete: the hold
                    // is the user's still, unless the user has paused again since.
                    MachineDebug::error(QStringLiteral("The machine dropped the resume: ")
                                        + report.stateField);
                    m_outstanding.pop_front();
                    if (!outstandingHold())
                        m_holder = Holder::UserAfterDroppedResume;
                    continue;
                }
                if (report.word == Word::Held && oldest.heldAt && report.position
                    && *report.position == *oldest.heldAt) {
                    // The firmware has not left the hold yet (it restores the spindle first).
                    // Reported again, the machine stays held and is shown so, but a Run later is
                    // still this cycle start's. A hold of the user's written after the cycle start
                    // is not shown taken by it: the firmware may start the cycle at its next
                    // report, having passed over that hold.
                    // Each cycle start asked about may be the one not left yet.
                    const Command *latestStart = nullptr;
                    for (Command &command : m_outstanding) {
                        if (command.kind == Kind::CycleStart && report.request > command.after) {
                            ++command.staleReports;
                            latestStart = &command;
                        }
                    }
                    Command *hold = outstandingHold();
                    if (oldest.staleReports >= 2 && !hold
                        && (m_holder == Holder::None || m_holder == Holder::Machine))
                        m_reportedHold = report.stateField;
                    // Longer than a firmware reports the hold it leaves after the user's latest
                    // resume, the machine holds for the user's pause behind it (a hold that came
                    // within the head's first step looks the same).
                    if (hold && latestStart == &m_outstanding[m_outstanding.size() - 2]
                        && latestStart->staleReports > MaxStaleReports)
                        hold->heldSeen = true;
                    return Verdict::Nothing;
                }
                // The head moved, or decelerates anew: the cycle start was taken and something
                // held the machine again.
                m_outstanding.pop_front();
                continue;
            case Word::Safety:
            case Word::Other:
                return Verdict::Nothing;
            }
        }
        switch (report.word) {
        case Word::Decelerating:
        case Word::Held:
            m_outstanding.pop_front();
            continue;
        case Word::Idle:
            // A standing machine holds nothing; it may run again after a dwell.
            oldest.standing = true;
            oldest.runSeenAt = 0;
            return Verdict::Nothing;
        case Word::Run: {
            oldest.standing = false;
            oldest.heldSeen = false;
            if (oldest.givenUp)
                return Verdict::Nothing;
            // The firmware may answer a request and take the hold read with it only afterwards:
            // a Run asked for after an earlier Run that followed the hold tells it was ignored.
            if (oldest.runSeenAt == 0 || report.request <= oldest.runSeenAt) {
                oldest.runSeenAt = report.request;
                return Verdict::Nothing;
            }
            if (oldest.repeats >= maxRepeats) {
                oldest.givenUp = true;
                return Verdict::HoldsIgnored;
            }
            return Verdict::SendHoldAgain;
        }
        case Word::Safety:
        case Word::Other:
            return Verdict::Nothing;
        }
    }

    switch (report.word) {
    case Word::Run:
    case Word::Idle:
        machineRan();
        break;
    case Word::Decelerating:
    case Word::Held:
        if (m_holder == Holder::None || m_holder == Holder::Machine)
            m_reportedHold = report.stateField;
        break;
    case Word::Safety:
    case Word::Other:
        break;
    }
    return Verdict::Nothing;
}

void RealtimeLedger::endOfReports()
{
    if (m_reportedHold.isEmpty())
        return;
    const QString stateField = std::exchange(m_reportedHold, QString());
    // A pause of the user's taken meanwhile is the user's, whatever held the machine.
    if (m_holder != Holder::None && m_holder != Holder::Machine)
        return;
    if (m_machineWord != stateField || m_holder != Holder::Machine)
        MachineDebug::error(QStringLiteral("The machine holds the job: ") + stateField);
    m_holder = Holder::Machine;
    m_machineWord = stateField;
}

bool RealtimeLedger::stopping() const
{
    if (m_holder == Holder::None)
        return false;
    if (const Command *hold = outstandingHold(); hold && !hold->standing && !hold->heldSeen)
        return true;
    return m_lastWord == Word::Decelerating;
}

bool RealtimeLedger::holdIgnored() const
{
    const Command *hold = outstandingHold();
    return hold && hold->givenUp && !hold->standing;
}

bool RealtimeLedger::holdOutstanding() const
{
    const Command *hold = outstandingHold();
    return hold && !hold->givenUp;
}

int RealtimeLedger::holdRepeats() const
{
    const Command *hold = outstandingHold();
    return hold ? hold->repeats : 0;
}

RealtimeLedger::Command *RealtimeLedger::outstandingHold()
{
    // A hold is always the last command: the user's resume drops it.
    if (m_outstanding.empty() || m_outstanding.back().kind != Kind::FeedHold)
        return nullptr;
    return &m_outstanding.back();
}

const RealtimeLedger::Command *RealtimeLedger::outstandingHold() const
{
    return const_cast<RealtimeLedger *>(this)->outstandingHold();
}

void RealtimeLedger::dropHolds()
{
    std::erase_if(m_outstanding,
                  [](const Command &command) { return command.kind == Kind::FeedHold; });
}

void RealtimeLedger::machineRan()
{
    m_reportedHold.clear();
    if (m_holder == Holder::User || m_holder == Holder::UserAfterDroppedResume)
        MachineDebug::log(
                QStringLiteral("The machine was started at the machine; the job goes on"));
    m_holder = Holder::None;
    m_machineWord.clear();
}

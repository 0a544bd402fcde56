#pragma once

#include <QPointF>
#include <QString>

#include <deque>
#include <optional>

// What a Grbl machine's status reports prove about the feed holds ("!") and cycle starts ("~")
// written to it. A report does not say which command it answers, so the ledger keeps the
// real-time commands written and not yet shown taken, in the order they went out, each with the
// number of status requests written before it. A report proves nothing about a command written
// after the request it answers, and proves a command taken only by a change that command alone
// explains:
//
//   oldest command not shown taken   report (asked after it)        what it proves
//   -------------------------------  -----------------------------  ------------------------------
//   cycle start                      Run, Jog or Idle               the cycle start taken (the
//                                                                   machine runs, or stands with
//                                                                   nothing to run): it is popped
//   cycle start, written on a        Hold:0, the head where it      nothing: the firmware reports
//   complete hold                    stood                          the hold it has not left yet;
//                                                                   from the second such report,
//                                                                   with no hold of ours behind,
//                                                                   the machine's own hold; past
//                                                                   MaxStaleReports, with the
//                                                                   user's hold behind, that hold
//                                                                   complete (a Run later is still
//                                                                   the cycle start's)
//   cycle start, written on a        Hold:1, or Hold:0 elsewhere    the cycle start taken and the
//   complete hold                                                   machine held again: popped,
//                                                                   and the hold is the next
//                                                                   command's, or the machine's own
//   cycle start, written while the   Hold:0 or Hold:1               the cycle start dropped (Grbl
//   hold still decelerated                                          ignores one then): popped, and
//                                                                   the user's pause is in force
//                                                                   again, for the user to resume
//   feed hold                        Hold:0 or Hold:1               the hold taken: popped
//   feed hold                        Idle                           nothing to hold: kept, and
//                                                                   watched anew should the machine
//                                                                   run again (after a dwell)
//   feed hold                        Run or Jog                     not read yet; a Run asked after
//                                                                   another Run asked after the
//                                                                   hold: ignored, to be sent again
//   any                              Door, Chiller                  the holds moot (the machine
//                                                                   holds for its safety input)
//   none                             Run, Jog or Idle               whatever held the machine is
//                                                                   over: after a hold shown taken
//                                                                   for the user, the operator
//                                                                   started the cycle at the
//                                                                   machine
//   none                             Hold:0 or Hold:1, no pause of  a hold of the machine's own,
//                                    the user's in force            shown once the reports read
//                                                                   together end with it
//
// A report whose request is not known (it came after the poll stopped waiting for it) proves
// nothing while a command is outstanding. A Run that follows a cycle start of ours not yet shown
// taken is therefore that cycle start's, never the operator's, and a Hold reported then says
// nothing of a hold written after the cycle start.
//
// The ledger only tells; it writes nothing. The controller writes a command in handling the
// user's press and enters it here, and sends a hold again only when take() says so, while the
// user's pause it belongs to is in force.
class RealtimeLedger
{
public:
    enum class Word { Run, Idle, Decelerating, Held, Safety, Other };

    struct Report
    {
        Word word = Word::Other;
        // The report's state field ("Hold:0"), for a hold of the machine's own.
        QString stateField;
        // The status request it answers, counted from 1; 0 when it is not known.
        quint64 request = 0;
        std::optional<QPointF> position;
    };

    enum class Verdict { Nothing, SendHoldAgain, HoldsIgnored };

    // Reports of a complete hold a firmware answers at most after it read a cycle start, before
    // it starts the cycle (Grbl: one, while it restores the spindle).
    static constexpr int MaxStaleReports = 2;

    static Word wordOf(const QString &stateField);

    // The user's pause; holdWritten: a feed hold went out for it, after requests status requests.
    void paused(bool holdWritten, quint64 requests);
    // The user's resume; cycleStartWritten: a cycle start went out for it. heldAt: where the head
    // stood in the complete hold the last report showed, if it did.
    void resumed(bool cycleStartWritten, quint64 requests, std::optional<QPointF> heldAt);
    // The user's hold went out again, after requests status requests.
    void holdRewritten(quint64 requests);
    // The user's stop (the machine is reset), or a machine gone: nothing is outstanding.
    void clear();
    // The job has ended: a hold is sent again only for a job.
    void jobEnded();

    // Takes one report; the verdict says whether the user's hold must go out again, or has been
    // ignored too often.
    Verdict take(const Report &report, int maxRepeats);
    // The reports read together have all been taken: a hold of the machine's own that they end
    // with is shown now.
    void endOfReports();

    // What the status shows.
    bool userPause() const { return m_holder != Holder::None; }
    bool stopping() const;
    bool resumeDropped() const { return m_holder == Holder::UserAfterDroppedResume; }
    bool holdIgnored() const;
    // The machine's word for a hold of its own; empty otherwise.
    QString machineHold() const { return m_holder == Holder::Machine ? m_machineWord : QString(); }
    // The user's hold has gone out and no report has shown it taken: the machine is watched
    // closely.
    bool holdOutstanding() const;
    int holdRepeats() const;

private:
    enum class Kind { FeedHold, CycleStart };
    struct Command
    {
        Kind kind = Kind::FeedHold;
        // Status requests written before it: reports of those prove nothing about it.
        quint64 after = 0;
        // Cycle start: written while the hold still decelerated; where the head stood in the
        // complete hold it was written for; reports of that hold since.
        bool whileStopping = false;
        std::optional<QPointF> heldAt;
        int staleReports = 0;
        // Feed hold: the request answered by the last report of the machine running since it
        // went out (0: none); sent again so often; given up; the machine stood (Idle) since; it
        // has held, still where it stood, for longer than the cycle start in front could be
        // leaving its hold.
        quint64 runSeenAt = 0;
        int repeats = 0;
        bool givenUp = false;
        bool standing = false;
        bool heldSeen = false;
    };
    // Whose hold the status shows.
    enum class Holder { None, User, UserAfterDroppedResume, Machine };

    Command *outstandingHold();
    const Command *outstandingHold() const;
    void dropHolds();
    // The machine runs or stands again with nothing of ours outstanding.
    void machineRan();

    std::deque<Command> m_outstanding;
    Holder m_holder = Holder::None;
    QString m_machineWord;
    // The word of the last report taken.
    Word m_lastWord = Word::Other;
    // A hold of the machine's own among the reports being read, shown at their end.
    QString m_reportedHold;
};

#pragma once

#include "pseudoterminal.h"
#include "simulatedmachine.h"

#include <QByteArray>
#include <QList>
#include <QPointF>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A second-generation (Grbl 1.1-style) machine on the peer end of a pseudo-terminal, running on
// its own thread. Like a real one it holds received lines in a receive buffer of a fixed size
// (the budget; every line that takes the held characters past it is counted as a breach), takes
// them into a planner of a few blocks and answers each with "ok" as it is planned, or with
// "error:N" when it refuses it; the head runs the planned blocks one after another. A dwell
// ("G4 P<seconds>") waits for the planner to run empty, then holds the parser (the machine
// reports Idle meanwhile) and is answered once it is over. Real-time
// bytes act at once: "?" is answered with a status report ("<Run|MPos:x,y,z|FS:0,0|Pn:...>"),
// "!" holds, "~" resumes, 0x18 resets (with the reset banner, unless told to stay silent). It
// answers "$I" with its version, homes on "$H", jogs on "$J=", switches its air assist on "M8"
// and "M9". On command it opens its door, reports a chiller fault, raises alarms, refuses lines,
// stalls, drops acknowledgements or hangs up. It records every byte received.
//
// It keeps the rule that the machine moves only at the user's command: every "~" it receives
// must be paired, as it arrives, with a permission the test gave before it and no "~" has used
// yet (permitResume(), called where the test drives a user's resume or a step of the program that
// starts a cycle). One without fails the running test when the machine is destroyed (outside a
// test, it ends the program), whatever the totals and whatever the test checks.
//
// A feed hold ("!") may come again before the next "~" only as the user's pause sent again: after
// one the machine ignored (it restored the spindle, or had nothing to hold), to a machine that does
// not hold. Any other repeat is unasked (unaskedHolds()) and fails the test as an unasked "~" does,
// except the "!" a stop sends right in front of its reset.
//
// All member functions are safe to call from the test thread while the machine runs.
class SimulatedGen2Machine
{
public:
    using Clock = std::chrono::steady_clock;

    struct Options
    {
        QByteArray name = "Pellam";
        QByteArray version = "1.1.4";
        int budget = 254;        // receive buffer, characters
        int plannerBlocks = 15;  // lines planned ahead of the head
        double lineTimeMs = 0.0; // run time of each motion line
        double homingTimeMs = 30.0;
        bool bannerOnReset = true;
        int bytesPerSecond = 0; // speed of the line to the machine; 0: the line takes no time
        // The "$I" answer states the planner blocks and the receive buffer ("[OPT:V,15,254]").
        bool statesBuffer = false;
        // The reset banner's text, after the version ("['$' for help]" as Grbl writes it).
        QByteArray bannerName = "Grbl";
        QByteArray bannerHelp = "['$' for help]";
        // Grbl's ring buffer: it holds one byte less than the budget it states.
        bool ringBuffer = false;
        // Like a UART without flow control: a byte that finds the receive buffer full is lost.
        bool dropOverflow = false;
        // Status reports carry "Bf:<planner blocks free>,<receive bytes free>".
        bool reportsBuffer = false;
        // Dwell seconds are multiplied by this, to keep tests short.
        double dwellScale = 1.0;
        // A hold of a moving head decelerates this long ("Hold:1") before it is complete
        // ("Hold:0"); a cycle start that comes meanwhile is ignored, as Grbl ignores it.
        double decelerationMs = 0.0;
        // The hold button is pressed this long after every "~" the machine takes; < 0: never.
        double holdAfterCycleStartMs = -1.0;
        // A "~" nobody permitted fails the test at the machine's end; off where the owner
        // counts them itself (unaskedCycleStarts()).
        bool failOnUnaskedCycleStart = true;
        // After it takes a cycle start the firmware restores the spindle for this long, on its
        // restore clock (setRestoreClock()), reporting Run; a feed hold that comes meanwhile is
        // ignored and the machine runs its lines on, as Grbl does for about 11 ms.
        double spindleRestoreMs = 0.0;
        // A repeated "!" that is not the user's pause sent again fails the test at the machine's
        // end; off where the owner counts them itself (unaskedHolds()).
        bool failOnUnaskedHold = true;
    };

    explicit SimulatedGen2Machine(const Options &options);
    SimulatedGen2Machine();
    ~SimulatedGen2Machine();
    SimulatedGen2Machine(const SimulatedGen2Machine &) = delete;
    SimulatedGen2Machine &operator=(const SimulatedGen2Machine &) = delete;

    bool isValid() const { return m_valid; }
    QString portName() const { return m_portName; }
    // What the port list shows for this machine.
    SimulatedPortIdentity identity() const;

    void setLineTimeMs(double ms);
    void setBannerOnReset(bool banner);
    // The lid: the machine holds while it is open and goes on at the next "~" after it closed.
    void setDoorOpen(bool open);
    // The chiller input: as the door, reported with the state word Chiller.
    void setChillerFault(bool fault);
    // Limit pins reported with every status ("X", "Y" or both); empty for none.
    void setLimitPins(const QByteArray &pins);
    // The machine drops what it holds, announces "ALARM:<code>" and refuses every line with
    // "error:9" until it is homed or unlocked ("$X").
    void raiseAlarm(int code);
    // Lines that contain text are answered "error:<code>" and not run.
    void refuseLines(const QByteArray &text, int code);
    // A stalled machine plans and runs nothing; real-time bytes are still answered.
    void setStalled(bool stalled);
    // The next count acknowledgements are not sent.
    void dropAcknowledgements(int count);
    // The next count acknowledgements arrive garbled (as "0k").
    void garbleAcknowledgements(int count);
    // A silent machine answers nothing at all, not even status requests, but still takes and
    // runs lines; what it would have said is lost.
    void setSilent(bool silent);
    // While held, status reports are kept back as the requests come and sent in order once
    // released: replies late on a slow line.
    void holdReports(bool hold);
    // Reports kept back by holdReports() and not yet sent.
    int heldReportCount() const;
    // The next count status requests go unanswered, as a busy firmware leaves some.
    void leaveStatusRequestsUnanswered(int count);
    // While set, a hold stays in its deceleration ("Hold:1") and a cycle start that comes
    // meanwhile is ignored, as Grbl ignores one before the hold is complete.
    void setDecelerating(bool decelerating);
    // The next cycle start is taken only once the machine has answered reports more status
    // requests, each still telling of the complete hold: a firmware that stalls reports first
    // and starts the cycle later. A cycle start that finds the machine running is taken at once
    // (there is no hold to leave).
    void delayNextCycleStart(int reports);
    // While set, every cycle start is ignored: the machine stays held.
    void setIgnoreCycleStart(bool ignore);
    // The hold button on the machine: a moving head holds as after "!".
    void pressHoldButton();
    // The hold button is pressed delayMs after the machine takes its next "~", timed on the
    // machine's own clock: the operator holds a job the program has just resumed.
    // The head keeps moving before that press: the machine cannot run out of work first.
    void pressHoldButtonAfterCycleStart(double delayMs);
    // The head keeps moving along its last planned line until a hold ("!" or the button)
    // arrives, however long the program takes to send more: a test that holds the machine in
    // the middle of a job does not depend on how soon the computer runs it.
    void keepMovingUntilHeld();
    // The cycle start button on the machine: a hold ends as after "~".
    void pressCycleStartButton();
    // Cycle starts the machine took (from "~" or its button), and presses of its hold button.
    int cycleStartCount() const;
    int holdButtonPresses() const;
    // The test drives count user resumes (or steps of the program that start a cycle): as many
    // more "~" may come.
    void permitResume(int count = 1);
    // "~" received, and those of them that found no permission left when they arrived.
    int cycleStartRequests() const;
    int unaskedCycleStarts() const;
    // "~" the machine dropped because they came while its hold still decelerated: resumes lost.
    int droppedCycleStarts() const;
    // The clock that times the spindle's restore after a cycle start, in milliseconds; the
    // steady clock unless a test drives it. Called on the machine's thread.
    void setRestoreClock(std::function<double()> nowMs);
    // Feed holds ignored while the spindle was restored after a cycle start.
    int ignoredHolds() const;
    // "!" sent again after one the machine ignored, and repeats that were not (see above).
    int repeatedHolds() const;
    int unaskedHolds() const;
    // The banner of the last reset has gone out on the line whole.
    bool bannerSent() const;
    // Sends bytes nobody asked for.
    void send(const QByteArray &bytes);
    // The line goes dead, as with a pulled cable.
    void hangUp();

    QByteArray received() const;
    // Every line received, without "\n", in order; real-time bytes are not among them.
    QList<QByteArray> lines() const;
    // The lines run (or set), in order.
    QList<QByteArray> executedLines() const;
    // Real-time bytes other than "?", in order.
    QByteArray realtimeBytes() const;
    int statusRequestCount() const;
    // For each status request received, in order, the state word of the report that answered
    // it ("Hold:0"), or an empty word when it went unanswered.
    QList<QByteArray> reportedWords() const;
    int acknowledgementCount() const;
    int errorCount() const;
    int resetCount() const;
    // Characters of lines held in the receive buffer now, and the most ever held.
    int inFlight() const;
    int maxInFlight() const;
    int budgetViolations() const;
    // Bytes of lines lost because the receive buffer was full (with dropOverflow).
    int droppedBytes() const;
    // Bytes the receive buffer holds at most.
    int capacity() const;
    QPointF position() const;
    QByteArray stateWord() const;
    bool isAirAssistOn() const;
    bool isPortOpen() const;
    bool isHungUp() const;
    // Bytes of lines received, and the time from the first of them to the last reaching the
    // machine.
    qint64 lineBytes() const;
    double lineSeconds() const;
    void clearRecords();

    // Each wait ends as soon as its condition holds; the caps are for a loaded machine.
    bool waitForOpened(int timeoutMs = 15000);
    bool waitForLines(int count, int timeoutMs = 15000);
    bool waitForState(const QByteArray &word, int timeoutMs = 15000);
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

private:
    enum class BlockKind { Setting, Motion, Jog, Homing };
    struct Block
    {
        QByteArray line;
        BlockKind kind = BlockKind::Setting;
        double timeMs = 0.0;
    };

    void run();
    void pollOnce();
    void takeIncoming(const QByteArray &bytes, Clock::time_point now);
    void deliverIncoming(Clock::time_point now);
    void handleByte(char byte, Clock::time_point at);
    void handleRealtime(unsigned char byte);
    // Whether the machine holds now (it held already, or took this one).
    bool feedHold();
    // A "!" received: checked against the rule for repeated holds.
    void holdRequested();
    // fromLine: a "~" received, which a planned press of the hold button follows.
    void cycleStart(bool fromLine);
    bool isDecelerating() const;
    Clock::duration byteTime() const;
    void planLines(Clock::time_point now);
    void execute(Clock::time_point now);
    void finishBlock(const Block &block);
    void reset();
    void alarm(int code);
    void acknowledge();
    void reply(const QByteArray &bytes);
    QByteArray statusLine() const;
    QByteArray currentWord() const;
    bool isHeld() const;
    void writeOutgoing();
    void lineGone();
    bool takeDwell(const QByteArray &line, Clock::time_point now);
    void endDwell(Clock::time_point now);
    // Changes what the machine's thread reads, under the lock it reads it with.
    template<typename Change>
    void locked(const Change &change)
    {
        std::lock_guard lock(m_mutex);
        change();
    }
    template<typename T>
    void setLocked(T &field, const T &value)
    {
        locked([&] { field = value; });
    }

    PseudoTerminal m_terminal;
    bool m_valid = false;
    QString m_portName;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Options m_options;
    bool m_doorOpen = false;
    bool m_doorHold = false;
    bool m_chillerFault = false;
    bool m_chillerHold = false;
    bool m_hold = false;
    bool m_alarm = false;
    int m_pendingAlarm = 0;
    QByteArray m_limitPins;
    QList<QPair<QByteArray, int>> m_refusals;
    bool m_stalled = false;
    int m_dropAcknowledgements = 0;
    int m_garbleAcknowledgements = 0;
    bool m_silent = false;
    bool m_holdReports = false;
    QByteArray m_heldReports;
    int m_heldReportCount = 0;
    int m_unansweredRequests = 0;
    bool m_decelerating = false;
    int m_cycleStartDelay = 0;
    int m_pendingCycleStartReports = 0;
    bool m_ignoreCycleStart = false;
    double m_holdAfterCycleStartMs = -1.0; // < 0: no press planned
    bool m_holdPressPlanned = false;
    bool m_keepMoving = false;
    Clock::time_point m_holdPressAt;
    Clock::time_point m_holdSince;
    int m_cycleStarts = 0;
    int m_holdButtonPresses = 0;
    // Every "~" received, the resumes the test permitted, those no "~" has used yet, and the "~"
    // that found none; clearRecords() keeps them all.
    int m_cycleStartRequests = 0;
    int m_permittedResumes = 0;
    int m_unusedPermissions = 0;
    int m_unaskedCycleStarts = 0;
    int m_droppedCycleStarts = 0;
    std::function<double()> m_restoreClock;
    double m_cycleStartAtMs = 0.0;
    bool m_cycleStarted = false;
    int m_ignoredHolds = 0;
    // A "!" came since the last "~" or reset, and whether the machine left the last one untaken.
    bool m_holdRequested = false;
    bool m_lastHoldUntaken = false;
    // A repeat that is unasked unless the next real-time byte is the stop's reset.
    bool m_repeatPending = false;
    int m_repeatedHolds = 0;
    int m_unaskedHolds = 0;
    // Bytes written to the line, and where the last reset's banner ends among them.
    qint64 m_bytesWritten = 0;
    qint64 m_bannerEnd = -1;
    bool m_hangUpRequested = false;
    QByteArray m_toSend;

    bool m_portOpen = false;
    bool m_hungUp = false;
    QByteArray m_partialLine;
    std::deque<QByteArray> m_rxLines; // complete lines not yet planned
    std::deque<Block> m_planner;
    bool m_running = false;
    Clock::time_point m_blockEnd;
    Clock::time_point m_lastExecute;
    int m_inFlight = 0;
    QPointF m_position;
    bool m_airAssist = false;
    QByteArray m_outgoing;
    struct WireChunk
    {
        QByteArray bytes;
        Clock::time_point start; // the first byte is through one byte time after this
    };
    std::deque<WireChunk> m_incoming;
    Clock::time_point m_incomingFreeAt;
    qint64 m_lineBytes = 0;
    bool m_lineStarted = false;
    Clock::time_point m_firstLineByte;
    Clock::time_point m_lastLineByte;

    QByteArray m_received;
    QList<QByteArray> m_lines;
    QList<QByteArray> m_executed;
    QByteArray m_realtime;
    int m_statusRequests = 0;
    QList<QByteArray> m_reportedWords;
    int m_acknowledgements = 0;
    int m_errors = 0;
    int m_resets = 0;
    int m_maxInFlight = 0;
    int m_violations = 0;
    int m_droppedBytes = 0;
    bool m_partialCorrupt = false;
    std::deque<bool> m_rxCorrupt; // beside m_rxLines: a byte of the line was lost
    bool m_dwelling = false;
    QByteArray m_dwellLine;
    Clock::time_point m_dwellEnd;

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

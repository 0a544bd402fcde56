#pragma once

#include "grblcontroller.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointF>
#include <QString>

#include <functional>

class Device;

// Streams Gen2 G-code to a Grbl 1.1-style machine and keeps the machine's status. The flow
// control is the character budget of the Gen1 controller; every "ok" or "error" reply
// acknowledges one sent line. The status comes from "<...>" reports, asked for with the
// real-time byte "?" every half second: the state word, the machine position and the input pins.
// Pause, resume and stop are real-time bytes. A job retires only once the machine reports Idle
// with everything acknowledged.
//
// An alarm ("ALARM:N", or a report in the Alarm state) ends the job: a locked machine answers
// every further line with an error, so streaming on would only draw errors. The alarm stays in
// the status until a report shows the machine out of it.
//
// Two bounds keep a job from waiting for ever. An acknowledgement that never comes (lost or
// garbled on the line) is given up only once the machine shows that it holds nothing: two
// reports asked for after the last line went out say Idle, no reply has come for
// LostAcknowledgementMs, and, when the reports carry the buffer field ("Bf:"), its planner and
// receive buffer are as empty as they have ever been reported. Idle alone proves nothing: Grbl
// reports Idle while it dwells ("G4"), with the lines behind the dwell still in its receive
// buffer; without the buffer field the silence must therefore also outlast the dwells in flight.
// A machine that sends nothing at all for NoResponseMs is reported as not responding
// (noResponse in the status) until its next byte arrives; the job waits and can be stopped
// meanwhile.
//
// A cycle start ("~") goes out only in the handling of the user's resume, once: never from a
// report and never again later. A cycle start re-sent at a later report would undo a hold the
// operator pressed at the machine meanwhile, and the machine's reports look the same whether or
// not the operator did. While the machine decelerates into a hold ("Hold:1") it would ignore a
// cycle start, so the status says the machine is still stopping (stopping), from the user's
// pause until a report shows the hold complete ("Hold:0") or the machine standing. A resume that
// comes anyway, while the status still says so, and is followed by reports of a hold with none of
// the machine running between, was dropped by the firmware: the job is shown paused by the user
// still (resumeDropped), for the user to resume again once the hold is complete. Reports read
// before the first poll after a cycle start answer earlier requests and decide nothing. After that,
// a hold the program did not cause (the machine's hold button) shows the job paused, with the
// machine's word for it, at the poll whose reports end with it; it lasts until the machine runs
// again or the user resumes. One exception: a firmware that took the cycle start of a complete hold
// may report that hold ("Hold:0", the head where it stood) a little longer while it restores the
// spindle; that first report is the hold being left, and only a hold still reported at the next
// poll, or one reported elsewhere or decelerating, is the machine's own. A machine that runs again
// after it showed the user's hold was started at the machine (its cycle start button): the job is
// shown running and streaming goes on. Nothing of this counts replies, so unanswered or garbled
// reports shift nothing.
//
// The user's feed hold may itself be ignored: Grbl does not look at a hold for about 11 ms after
// it takes a cycle start (while it restores the spindle), and then runs every line it holds. Until
// a report shows the hold, the machine is polled every HoldCheckMs; a report of it running that
// answers a status request written after another such report (so after the firmware had read the
// hold) tells that the hold was ignored, and the same hold goes out again, as the user's pause
// still in force. Never after the user's resume or stop, never once the job has ended, at most
// MaxHoldRepeats times for one pause; a machine that refuses them all is shown so (holdIgnored).
//
// Driven by its behaviour: update() once per step. Lives on the connection thread.
class GrblV2Controller : public GrblController
{
    Q_OBJECT
public:
    // The state word of the last status report.
    enum class GrblState { Idle = 0, Hold = 1, Run = 2, Door = 3, Chiller = 4, Unknown = 5 };

    static constexpr int PollIntervalMs = 500;
    // Poll interval while the user's hold has gone out and no report has shown it taken.
    static constexpr int HoldCheckMs = 40;
    static constexpr int MaxHoldRepeats = 25;
    // How long a poll waits for the first bytes of its report. A machine answers within a few
    // milliseconds; a report that comes later is read by the next step. A longer wait would hold
    // up the state the behaviour publishes, which must show a silent machine promptly.
    static constexpr int PollReplyWaitMs = 200;
    static constexpr int StreamReadWaitMs = 10;
    // Longest wait, in total, for the machine's banner after the soft reset of a stop.
    static constexpr int StopBannerTimeoutMs = 3000;
    // The stop's wait for the banner looks at its clock at least this often, so that a thread
    // asked to end is not held for the whole time-out.
    static constexpr int StopBannerSliceMs = 100;
    // Silence after which the acknowledgements of an idle machine count as lost.
    static constexpr int LostAcknowledgementMs = 2000;
    // Silence after which the machine counts as not responding.
    static constexpr int NoResponseMs = 5000;
    static constexpr unsigned char RealtimePrefix = 0xA0;
    static constexpr unsigned char SoftReset = 0x18;

    // device: the machine's port, not owned; may be null (then update() does nothing).
    explicit GrblV2Controller(Device *device, QObject *parent = nullptr);
    ~GrblV2Controller() override;

    // "!" and the soft reset, then up to StopBannerTimeoutMs for the machine's banner; the
    // queue is dropped whether or not the banner came.
    void sendStop() override;
    // Feed hold, unless the machine already holds for its door or chiller. In mode Stream it
    // also withholds further lines and returns true.
    bool pause() override;
    // The user's resume: one cycle start when the machine holds; streaming goes on.
    void resume() override;
    void update() override;

    // Takes one complete reply line (without its "\n"): status reports and alarms. A status
    // report that does not parse whole is ignored.
    void parseResponce(const QString &line);

    // Milliseconds on a steady clock, as the stop's wait for the banner measures them; the
    // computer's own by default.
    void setClock(std::function<qint64()> clock);

    void setAllowUnrecievedNewLines(int count) { m_allowUnrecievedNewLines = count; }
    int allowUnrecievedNewLines() const { return m_allowUnrecievedNewLines; }
    void setIgnoreTildeNewLine(bool ignore) { m_ignoreTildeNewLine = ignore; }
    bool ignoreTildeNewLine() const { return m_ignoreTildeNewLine; }

    GrblState machineState() const { return m_machineState; }

protected:
    void lineWritten(const QString &line) override;

private:
    enum class ReadKind { AfterPoll, Streaming };

    void poll();
    // Reads until every status request written has had its report, at most waitMs.
    void readReports(int waitMs);
    void readInto(int waitMs);
    void handleLines(ReadKind kind);
    // Takes a status report or alarm of the reports being read; a hold of the machine's own is
    // shown by showMachineHold() once they have all been taken.
    void takeReply(const QString &line);
    void acknowledge(const QString &line, ReadKind kind);
    void acknowledgeOne();
    bool mayRetire() const;
    // Gives up acknowledgements that an idle, silent machine will never send.
    void releaseLostAcknowledgements();
    void noteBytesReceived();
    void checkResponding();
    // The planner and receive buffer are as empty as the machine has ever reported them.
    bool machineHoldsNothing() const;
    // Seconds of the dwells among the lines in flight, in milliseconds.
    qint64 dwellMsInFlight() const;
    // Takes the alarms among the complete lines of the receive buffer into the status without
    // ending a job: what the machine says while it obeys a stop.
    void keepAlarmCodes();
    void onAlarm(int code, bool announced);
    // Writes one real-time byte, trying while the port is open, at most MaxWriteAttempts times.
    bool writeRealtimeByte(unsigned char byte, bool waitWritten);
    void writeCycleStart();
    void writeFeedHold();
    // A report of the machine running (or standing) while the user's hold is unconfirmed: the
    // hold goes out again once reports a poll apart say it runs.
    void checkHoldTaken(bool standing);
    // A Hold report: the user's hold, or one of the machine's own, shown once the reports read
    // together have been taken.
    void holdReported(const QString &stateField);
    // Shows the job paused by a hold of the machine's own reported last, if any.
    void showMachineHold();
    // The machine runs (or stands idle) again: what held it is over.
    void machineRan(bool standing);

    double m_previousX = 0.0;
    double m_previousY = 0.0;
    int m_allowUnrecievedNewLines = 32;
    bool m_ignoreTildeNewLine = false;
    GrblState m_machineState = GrblState::Idle;
    // Lines written, counted so that only reports asked for after the last line went out can
    // retire a job.
    quint64 m_linesWritten = 0;
    quint64 m_linesWrittenAtPoll = 0;
    int m_reportsAfterLastLine = 0;
    int m_idleReportsAfterLastLine = 0;
    // Since the last line written or reply to a line read.
    QElapsedTimer m_sinceLineTraffic;
    // Since the machine's last byte.
    QElapsedTimer m_sinceBytes;
    // The buffer field of the last report that had one, and the most free reported while
    // nothing was in flight (what an empty machine reports); -1 before any.
    int m_plannerFree = -1;
    int m_rxFree = -1;
    int m_mostPlannerFree = -1;
    int m_mostRxFree = -1;
    // Status requests written; a poll's reports are those read until the next one is written.
    quint64 m_polls = 0;
    // Status requests written whose reports have not been read; forgotten when a poll's wait
    // runs out (the machine leaves some unanswered).
    int m_reportsOwed = 0;
    // The user's pause is in force (not only a hold the machine reported).
    bool m_pausedByUser = false;
    // A report has shown the machine holding since the user's pause: a report of it running
    // after that tells of a cycle start at the machine.
    bool m_userHoldSeen = false;
    // A cycle start was sent and no poll has been written since.
    bool m_resuming = false;
    // The state field of a hold of the machine's own, reported last among the reports being read.
    QString m_reportedHold;
    // The user's resume went out while the machine still stopped, and no report has shown it run
    // since: a hold reported now is the one the firmware kept.
    bool m_resumeMayBeDropped = false;
    // The user's resume went out for a complete hold, and no report has shown the machine since:
    // a first report of that hold, the head where it stood, is the hold being left.
    bool m_leavingHold = false;
    // The user's hold has gone out and no report has shown the machine holding since.
    bool m_holdUnconfirmed = false;
    // Status requests written when the hold last went out; the request answered by the last
    // report of the machine running since (0: none); holds sent again for this pause.
    quint64 m_holdPoll = 0;
    quint64 m_runSeenAtPoll = 0;
    int m_holdRepeats = 0;
    // The status request the report being taken answers, when it is known (0 otherwise).
    quint64 m_answeredPoll = 0;
    QPointF m_holdPosition;
    std::function<qint64()> m_clock;
};

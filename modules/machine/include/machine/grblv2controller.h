#pragma once

#include "grblcontroller.h"
#include "realtimeledger.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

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
// not the operator did. A feed hold ("!") goes out for the user's pause, and again only while that
// pause is in force and the reports say the machine ignored it (Grbl does not look at a hold for
// about 11 ms after it takes a cycle start, while it restores the spindle, and then runs every
// line it holds): at most MaxHoldRepeats times for one pause, polling every HoldCheckMs meanwhile;
// a machine that refuses them all is shown so (holdIgnored).
//
// A report does not say which command it answers. What each report proves about the commands
// written and not yet shown taken is the table of RealtimeLedger: the status (userPause,
// machineHold, stopping, resumeDropped, holdIgnored) shows what the ledger knows. In short: while
// a hold is outstanding or the machine reports "Hold:1" the status says stopping (a cycle start
// now would be ignored); a resume that went out while stopping and is followed by a hold report
// was dropped (resumeDropped); a Run after a cycle start of ours is that cycle start's; a hold the
// program did not cause shows the job paused with the machine's word for it; a machine that runs
// again after it showed the user's hold, with nothing of ours outstanding, was started at the
// machine, and the job goes on. Nothing of this counts replies, so unanswered or garbled reports
// shift nothing.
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
    // shown once they have all been taken.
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
    // What a report proves about the real-time commands outstanding, and the hold sent again
    // when it says the machine ignored the user's.
    void takeReport(const QString &stateField, const std::optional<QPointF> &position);
    // The status shows what the ledger knows.
    void publishLedger();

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
    // The status request the report being taken answers, when it is known (0 otherwise).
    quint64 m_answeredPoll = 0;
    RealtimeLedger m_ledger;
    std::function<qint64()> m_clock;
};

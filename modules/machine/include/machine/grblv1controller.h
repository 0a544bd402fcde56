#pragma once

#include "autointerval.h"
#include "grblcontrolstate.h"
#include "job.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <list>

class Device;

// Streams Gen1 G-code to a machine and keeps the machine's status. The protocol is
// character-counted: the characters sent and not yet acknowledged, newlines included, never
// exceed the machine's budget (txChunkSize), and every reply line that is not a position report
// acknowledges one sent line. The controller polls position and status once a second, applies
// the automatic run and pause intervals and retires a job once the machine has finished it.
//
// Driven by its behaviour: update() once per step of the behaviour's timer. Lives on the
// connection thread; all serial input and output blocks there with short, bounded waits.
class GrblV1Controller : public QObject
{
    Q_OBJECT
public:
    enum ControlMode { Idle = 0, Stream = 1, Stop = 2 };

    // Marks the head position as unknown until the machine reports it again.
    static constexpr double InvalidPosition = -9999.0;
    // A write that moves no byte is tried this often before the port counts as failed.
    static constexpr int MaxWriteAttempts = 10;
    // Longest reply line kept while waiting for its end; the machine's lines are far shorter.
    static constexpr int MaxReplyLineLength = 1024;

    // device: the machine's port, not owned; may be null (then update() does nothing).
    explicit GrblV1Controller(Device *device, QObject *parent = nullptr);
    ~GrblV1Controller() override;

    void setTxRxChunkSize(int tx, int rx);
    int txChunkSize() const { return m_txChunkSize; }
    int rxChunkSize() const { return m_rxChunkSize; }

    // Queues the job and streams from the next step on. A job with a line that alone fills the
    // budget could never be sent: it is refused (false, see lastError()) and nothing changes.
    virtual bool addJob(Job job);
    // The immediate stop: writes "!" and drops every queued job.
    virtual void sendStop();
    // Drops every queued job without telling the machine.
    virtual void cancelQueue();

    // While streaming: stops handing out lines (the machine runs out of what it has) and returns
    // true; otherwise false.
    bool pause();
    // While streaming: hands out lines again, also during an automatic pause.
    void resume();

    // One step: poll, read the replies, apply the intervals, send what the budget allows.
    void update();

    ControlMode controlMode() const { return m_controlMode; }
    void changeControlMode(ControlMode mode);
    // A copy of the status; it reports a transmission error from a failed write until the next
    // job is added.
    GrblControlState getState() const;

    // Those of the first queued job; 0 without one.
    double sendingRate() const;
    double processRate() const;
    int remainingTime() const;

    // Times in seconds; disabling keeps the times.
    void setAutoInteval(bool enable, int runTime, int pauseTime);
    const AutoInterval &autoInterval() const { return m_autoInterval; }

    // Parses one complete reply line (without its "\n").
    void parseResponce(const QString &line);

    void resetStatus();
    void clearStatus();
    bool isQueueEmpty() const { return m_sendQueue.isEmpty(); }
    bool isHeadMoving(int n) const;

    int queuedJobCount() const { return int(m_jobs.size()); }
    // The job being streamed, or null; valid until the next call that changes the queue.
    const Job *currentJob() const { return m_currentJob; }
    int stillCount() const { return m_stillCount; }

    // True once after a job was stopped because the port would not take its bytes.
    bool takeJobStoppedByFault();
    // The last refusal or write failure, for the log and for tests.
    QString lastError() const { return m_lastError; }

private:
    void poll();
    void readReplies();
    void handleReplyLine(const QByteArray &bytes);
    void acknowledgeOne();
    void sendLines();
    void retireCurrentJob();
    // Writes all bytes while the port stays open; false when the port closed or would not take
    // them after MaxWriteAttempts tries.
    bool writeCompletely(const QByteArray &bytes);
    // A write failed while the port stayed open.
    void onWriteFault(const QString &what);

    std::list<Job> m_jobs; // elements never move while others are added
    Job *m_currentJob = nullptr;
    ControlMode m_controlMode = Idle;
    Device *m_device = nullptr;
    int m_txChunkSize = 64;
    int m_rxChunkSize = 256;
    QByteArray m_rxBuffer;
    QString m_sendQueue;
    GrblControlState m_state;
    QElapsedTimer m_lastPoll;
    double m_previousX = 0.0;
    double m_previousY = 0.0;
    bool m_positionTaken = false;
    int m_stillCount = 0;
    int m_unansweredPolls = 0;
    AutoInterval m_autoInterval;
    bool m_writeFault = false;
    bool m_jobStoppedByFault = false;
    QString m_lastError;
};

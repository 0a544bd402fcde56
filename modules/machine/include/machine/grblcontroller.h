#pragma once

#include "autointerval.h"
#include "grblcontrolstate.h"
#include "job.h"
#include "jobend.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <list>
#include <optional>

class Device;

// What the two streaming controllers share: the queue of jobs (the first is the one being
// streamed), the character budget of the machine's receive buffer, the status record, the
// automatic run and pause intervals and the bounded write to the port. Each generation adds its
// own wire protocol: how it polls, what acknowledges a line and how it pauses and stops.
//
// Driven by its behaviour: update() once per step of the behaviour's timer. Lives on the
// connection thread; all serial input and output blocks there with short, bounded waits.
class GrblController : public QObject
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

    ~GrblController() override;

    void setTxRxChunkSize(int tx, int rx);
    int txChunkSize() const { return m_txChunkSize; }
    int rxChunkSize() const { return m_rxChunkSize; }

    // Queues the job and streams from the next step on. A job with a line that alone fills the
    // budget could never be sent: it is refused (false, see lastError()) and nothing changes.
    virtual bool addJob(Job job);
    // The immediate stop: tells the machine and drops every queued job.
    virtual void sendStop() = 0;
    // Drops every queued job without telling the machine.
    virtual void cancelQueue();

    // While streaming: holds the job and returns true; otherwise false.
    virtual bool pause() = 0;
    virtual void resume() = 0;

    // One step: poll, read the replies, apply the intervals, send what the budget allows.
    virtual void update() = 0;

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

    bool isQueueEmpty() const { return m_sendQueue.isEmpty(); }
    int queuedJobCount() const { return int(m_jobs.size()); }
    // The job being streamed, or null; valid until the next call that changes the queue.
    const Job *currentJob() const { return m_currentJob; }

    // Once after a job ended other than by running to its end unrefused: stopped by a fault (the
    // port would not take its bytes, the machine raised an alarm or stopped on its own), or run
    // to its end with lines the machine refused. Empty after a finished job or the user's stop.
    std::optional<JobEnd> takeJobEnd();
    // takeJobEnd() for callers that need no reason.
    bool takeJobStoppedByFault() { return takeJobEnd().has_value(); }
    // The last refusal or fault, for the log and for tests.
    QString lastError() const { return m_lastError; }

    // Back to the state of a fresh connection, keeping the machine's name and version text;
    // clearStatus() forgets those too.
    void resetStatus();
    void clearStatus();

protected:
    // device: the machine's port, not owned; may be null (then update() does nothing).
    explicit GrblController(Device *device, QObject *parent = nullptr);

    // Makes the first queued job the current one when there is none, and tells it whether the
    // machine runs it or holds it.
    void takeCurrentJob();
    // Sends lines of the current job while the budget allows.
    void sendLines();
    // Called with each job line (and its newline) once it is written.
    virtual void lineWritten(const QString &line);
    void retireCurrentJob();
    // Writes all bytes while the port stays open; false when the port closed or would not take
    // them after MaxWriteAttempts tries.
    bool writeCompletely(const QByteArray &bytes);
    // A write failed while the port stayed open: the job cannot go on.
    void onWriteFault(const QString &what);
    // Ends the queued jobs as failed with end; the log text is kept in lastError().
    void stopJobsByFault(const JobEnd &end, const QString &reason);
    // The port reports lost or the thread is asked to end: no further wait is worth it.
    bool isInterrupted() const;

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
    AutoInterval m_autoInterval;
    bool m_writeFault = false;
    std::optional<JobEnd> m_jobEnd;
    QString m_lastError;
};

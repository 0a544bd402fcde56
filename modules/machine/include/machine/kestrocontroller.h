#pragma once

#include "autointervalkestro.h"
#include "grblcontrolstate.h"
#include "job.h"
#include "jobend.h"
#include "kestrogcodeconverter.h"

#include <QElapsedTimer>
#include <QObject>

#include <algorithm>
#include <deque>
#include <optional>

class Device;

// Runs the jobs of a controller-board machine through the board library. A process job is
// converted line by line into a live job stream, a slice per tick, after which the board's
// progress is followed until it is done; a maintenance job (a head move or a traced frame) runs
// as immediate axis moves, each once the head has reached the previous target. It also polls the
// board's status once a second, reconnects after a request that got no answer, pauses and
// resumes, and applies the automatic run and pause intervals.
//
// Lives on the connection thread and is stepped by its behaviour's loop; it takes no locks. A
// step waits for at most one reply of the board, so that a slow board holds the published state
// back by one read time-out at most.
class KestroController : public QObject
{
    Q_OBJECT
public:
    enum ControlMode {
        Idle = 0,
        Stream = 1,
        Process = 2,
        Stop = 3,
    };

    static constexpr int StatusPollIntervalMs = 1000;
    // The longest a tick converts lines, so that status polls and state reports keep running
    // while a long job streams.
    static constexpr int SliceMs = 500;
    // A head move has arrived within this distance of its target, mm.
    static constexpr double ArrivalToleranceMm = 1.0;
    // A head that has not arrived by then never will (a stalled axis, a lost board): the frame
    // is given up rather than held forever.
    static constexpr int DefaultMoveTimeoutMs = 120000;
    // Status polls after the end of a stream in which the board neither showed its running flag
    // nor any progress: a job that short ran between two polls and is over.
    static constexpr int UnseenJobPolls = 10;

    // device: the machine's, not owned; only its name is used.
    KestroController(Device *device, const KestroGCodeConverter &converter);
    ~KestroController() override;

    virtual void addJob(const Job &job);
    // Stops the board's job and empties the queue, whatever the board answers.
    virtual void sendStop();
    virtual void cancelQueue();

    // False when there is nothing to pause or the board refused.
    bool pause();
    // Always false: the answer is not waited for.
    bool resume();
    // The work area and the chiller check from the vendor table the library read from the board.
    bool loadWorkAreaAndSettings();
    void setAutoInteval(bool enabled, int runTime, int pauseTime);

    ControlMode controlMode() const { return m_controlMode; }
    GrblControlState getState() const { return m_state; }
    KestroGCodeConverter gcodeConverter() const { return m_converter; }
    double processRate() const;
    double sendingRate() const;
    int remainingTime() const;
    int queuedJobCount() const { return int(m_jobs.size()); }

    void changeControlMode(ControlMode mode);
    void resetStatus();
    void clearStatus();

    // One tick.
    void update();

    // Why the last job ended before its end: the stream could not be written, or a head move
    // never arrived. Empty after a finished job or the user's stop.
    std::optional<JobEnd> takeJobEnd();
    void setMoveTimeout(int milliseconds) { m_moveTimeoutMs = milliseconds; }
    // A slice always converts at least one line, so 0 streams one line per tick.
    void setSliceMs(int milliseconds) { m_sliceMs = std::max(milliseconds, 0); }
    int sliceMs() const { return m_sliceMs; }
    // Ticks that have converted lines of the current (or the last) process job.
    int streamedSlices() const { return m_streamedSlices; }

private:
    void pollStatus();
    // Whether a request that waits for the board's reply got its answer. One that did not marks
    // the board as not answering at once and has the next step reconnect; one that a stop, pause
    // or close cut short says nothing about the board.
    bool takeAnswer(quint16 status, QLatin1StringView request);
    // Closes the connection and opens it again after a request that got no answer.
    void reconnect();
    void updateMaintenance();
    void updateProcess();
    // The current job leaves the queue.
    void retireCurrentJob();
    // The job stream cannot go on: the board is told to stop and the job ends with end.
    void abortJob(const JobEnd &end);

    std::deque<Job> m_jobs;
    Job *m_currentJob = nullptr;
    Device *m_device = nullptr;
    ControlMode m_controlMode = Idle;
    GrblControlState m_state;
    double m_targetX = -1.0;
    double m_targetY = -1.0;
    // The head's X read in the step before the one that reads its Y.
    std::optional<double> m_headX;
    QElapsedTimer m_lastStatusPoll;
    // A request got no answer: the next step reconnects.
    bool m_reconnectDue = false;
    bool m_chillerCheck = false;
    KestroGCodeConverter m_converter;
    AutoIntervalKestro m_autoInterval;

    // Where the current process job stands: its header written, its stream ended.
    bool m_headerWritten = false;
    bool m_streamEnded = false;
    QElapsedTimer m_moveStarted;
    int m_moveTimeoutMs = DefaultMoveTimeoutMs;
    int m_sliceMs = SliceMs;
    int m_streamedSlices = 0;
    std::optional<JobEnd> m_jobEnd;
    // The board's running flag since the current stream ended: its last value, whether it was
    // ever set, and the polls that found it clear without progress ever read.
    bool m_boardRunning = false;
    bool m_runningSeen = false;
    bool m_progressSeen = false;
    int m_unseenPolls = 0;
};

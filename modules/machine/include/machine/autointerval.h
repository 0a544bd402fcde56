#pragma once

#include <QElapsedTimer>

class Job;

// The automatic run and pause intervals of a long job: after runTime seconds of estimated
// machining of the lines sent, the streaming controller withholds further lines; once the machine
// has worked off what it holds, a pause of pauseTime seconds runs, and then streaming goes on.
// A user resume ends a running pause at once. Only Job::Process jobs are interrupted.
//
// Watches one job of its controller's queue without owning it; the controller calls reset()
// before that job leaves the queue.
class AutoInterval
{
public:
    // Seconds.
    static constexpr int DefaultRunTime = 1800;
    static constexpr int DefaultPauseTime = 300;
    static constexpr int MinRunTime = 600;
    static constexpr int MaxRunTime = 3600;
    static constexpr int MinPauseTime = 180;
    static constexpr int MaxPauseTime = 600;

    AutoInterval() = default;
    virtual ~AutoInterval() = default;

    virtual void setPauseTime(int seconds) { m_pauseTime = seconds; }
    virtual void setRunTime(int seconds) { m_runTime = seconds; }
    virtual void setEnabled(bool enabled) { m_enabled = enabled; }
    // Forgets any job watched before.
    virtual void setJob(Job *job);
    virtual void reset();
    // The run time is over: no line may be sent.
    virtual bool isSendStop() const;
    virtual bool isAutoPausing() const { return m_pauseTimer.isValid(); }
    // Records a user resume while the run time is over, which ends the coming or running pause.
    virtual void resumeByUser();
    // Starts the pause once the machine holds no unacknowledged line and the head is at rest.
    virtual bool tryStartPausing(bool headBusy);
    // Ends a pause that has lasted pauseTime, or that the user resumed.
    virtual bool tryStopPausing();
    virtual void startPauseTimer();
    virtual void stopPauseTimer();

    int pauseTime() const { return m_pauseTime; }
    int runTime() const { return m_runTime; }
    bool isEnabled() const { return m_enabled; }
    Job *job() const { return m_job; }

protected:
    Job *m_job = nullptr;
    int m_pauseTime = DefaultPauseTime;
    int m_runTime = DefaultRunTime;
    bool m_enabled = false;
    // Sent machining time at the end of the last pause.
    int m_runBaseline = 0;
    bool m_resumedByUser = false;
    // Valid while a pause runs.
    QElapsedTimer m_pauseTimer;
};

/*
 * Decides when a running job takes its automatic break and when it goes on. Run time is the job's
 * send process time past a baseline, and ending a break moves that baseline forward.
 */
#include "autointerval.h"

#include "job.h"

void AutoInterval::setJob(Job *job)
{
    reset();
    m_job = job;
}

void AutoInterval::reset()
{
    m_job = nullptr;
    m_runBaseline = 0;
    m_pauseTimer.invalidate();
}

bool AutoInterval::isSendStop() const
{
    return m_job && m_job->type() == Job::Process && m_enabled
           && m_job->sendProcessTime() - m_runBaseline > m_runTime;
}

void AutoInterval::resumeByUser()
{
    if (isSendStop())
        m_resumedByUser = true;
}

// With lines still unanswered or the head busy nothing starts, so the caller has to ask again.
bool AutoInterval::tryStartPausing(bool headBusy)
{
    if (!m_job || isAutoPausing() || m_job->unrecievedNewLineCount() >= 1 || headBusy)
        return false;
    startPauseTimer();
    return true;
}

bool AutoInterval::tryStopPausing()
{
    if (!m_job || !isAutoPausing())
        return false;
    if (m_resumedByUser) {
        m_resumedByUser = false;
        stopPauseTimer();
        return true;
    }
    if (m_pauseTimer.elapsed() > qint64(m_pauseTime) * 1000) {
        stopPauseTimer();
        return true;
    }
    return false;
}

void AutoInterval::startPauseTimer()
{
    if (!m_pauseTimer.isValid())
        m_pauseTimer.start();
}

void AutoInterval::stopPauseTimer()
{
    if (!m_job)
        return;
    m_pauseTimer.invalidate();
    // With a run time of 60 and a break ended at 61, the next falls due past 121.
    m_runBaseline = m_job->sendProcessTime();
}

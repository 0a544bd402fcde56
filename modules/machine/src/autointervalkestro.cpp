/*
 * Times the automatic break by elapsed real time instead of the job's send process time. The run
 * timer starts with the job and again after each break.
 */
#include "autointervalkestro.h"

#include "job.h"

void AutoIntervalKestro::setJob(Job *job)
{
    reset();
    m_job = job;
    m_runTimer.start();
}

void AutoIntervalKestro::reset()
{
    AutoInterval::reset();
    m_runTimer.invalidate();
}

bool AutoIntervalKestro::isSendStop() const
{
    return m_job && m_job->type() == Job::Process && m_enabled && m_runTimer.isValid()
           && m_runTimer.elapsed() > qint64(m_runTime) * 1000;
}

// Starts at once, whatever the head is doing; asking again during a break returns true without
// lengthening it.
bool AutoIntervalKestro::tryStartPausing(bool)
{
    if (!m_job)
        return false;
    startPauseTimer();
    return true;
}

void AutoIntervalKestro::stopPauseTimer()
{
    if (!m_job)
        return;
    m_pauseTimer.invalidate();
    m_runTimer.start();
    m_runBaseline = m_job->sendProcessTime();
}

void AutoIntervalKestro::startRunTimer()
{
    if (!m_runTimer.isValid())
        m_runTimer.start();
}

void AutoIntervalKestro::stopRunTimer()
{
    if (m_job)
        m_runTimer.invalidate();
}

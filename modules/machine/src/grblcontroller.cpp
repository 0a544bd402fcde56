/*
 * Keeps the job queue and the machine state, and sends G-code lines within a character budget. A
 * job enters through addJob(), becomes current in takeCurrentJob(), is fed out by sendLines() and
 * leaves through retireCurrentJob(), or through cancelQueue() when it is stopped. m_currentJob
 * points into m_jobs, so it has to be cleared before its entry is removed. A job that ended by a
 * fault or with refused lines leaves a JobEnd behind for takeJobEnd().
 */
#include "grblcontroller.h"

#include "device.h"
#include "machinedebug.h"

#include <QThread>

namespace {

constexpr int WriteWaitMs = 100;

QString modeName(GrblController::ControlMode mode)
{
    switch (mode) {
    case GrblController::Idle:
        return QStringLiteral("Idle");
    case GrblController::Stream:
        return QStringLiteral("Stream");
    case GrblController::Stop:
        return QStringLiteral("Stop");
    }
    return QString();
}

} // namespace

GrblController::GrblController(Device *device, QObject *parent)
    : QObject(parent)
    , m_device(device)
{
    if (m_device)
        m_state.machineName = m_device->grblName();
    // The timer must run before its elapsed time is asked for; the first poll interval thus counts
    // from construction.
    m_lastPoll.start();
}

GrblController::~GrblController() = default;

void GrblController::setTxRxChunkSize(int tx, int rx)
{
    m_txChunkSize = tx;
    m_rxChunkSize = rx;
}

// An accepted job clears an earlier write fault and returns the controller to Stream, even after a
// stop. A refused one changes nothing but the error text.
bool GrblController::addJob(Job job)
{
    MachineDebug::log(QStringLiteral("GrblController::addJob() : ")
                      + QString::number(job.gcode().size()));
    const int longest = job.longestLineLength();
    // Same comparison as in sendLines() with nothing in flight: with a budget of 128, a line of
    // 127 characters passes and one of 128 is refused.
    if (longest >= m_txChunkSize) {
        // With its newline such a line exceeds what the machine can hold, so it could never go
        // and the job would stall; refusing it up front leaves the machine untouched.
        m_lastError = QStringLiteral("Job refused: a line of %1 characters does not fit the "
                                     "machine's buffer of %2 characters")
                              .arg(longest)
                              .arg(m_txChunkSize);
        MachineDebug::error(m_lastError);
        return false;
    }
    m_writeFault = false;
    // m_currentJob may point at an entry already in the queue, so m_jobs must be a container that
    // does not move its elements when one is added.
    m_jobs.push_back(std::move(job));
    changeControlMode(Stream);
    return true;
}

// The pointer and the interval timer, which was given the same job, are released before clear()
// destroys the jobs.
void GrblController::cancelQueue()
{
    m_sendQueue.clear();
    changeControlMode(Stop);
    m_currentJob = nullptr;
    m_autoInterval.reset();
    m_jobs.clear();
}

// Meant to be called on every step: it picks a job only when none is current, but refreshes the
// running flag each time so that it follows the pauses.
void GrblController::takeCurrentJob()
{
    if (!m_currentJob && !m_jobs.empty()) {
        m_currentJob = &m_jobs.front();
        m_autoInterval.setJob(m_currentJob);
    }
    // Held, the machine runs nothing: its pace, which the remaining time follows, counts only
    // the time it runs.
    if (m_currentJob)
        m_currentJob->setRunning(!m_state.userPause && !m_state.safetyPause
                                 && !m_state.autoIntervalPause);
}

void GrblController::sendLines()
{
    while (m_currentJob && m_currentJob->hasLines() && m_device->isOpen()) {
        // The sum must stay below the budget. With 128 allowed and 100 in flight, a line of 27
        // goes out and one of 28 waits for acknowledgements.
        if (m_currentJob->sendedCharCount() + m_currentJob->nextLineLength() >= m_txChunkSize)
            break;
        // Asked again before each line, because the interval can run out while several lines are
        // being sent.
        if (m_autoInterval.isSendStop())
            break;
        const QString line = m_currentJob->takeFirstLine() + QLatin1Char('\n');
        if (!writeCompletely(line.toUtf8())) {
            // A closed port is the disconnection, which the behaviour handles on its next step.
            if (m_device->isOpen())
                onWriteFault(QStringLiteral("job line"));
            break;
        }
        lineWritten(line);
    }
}

// Hook for derived controllers, called only once the port has taken the whole line. Nothing is
// needed here.
void GrblController::lineWritten(const QString &) {}

// The front job must exist, as pop_front() on an empty queue is undefined. Refusals are read
// first, since they vanish with the job.
void GrblController::retireCurrentJob()
{
    if (m_currentJob && m_currentJob->refusedLineCount() > 0) {
        // The machine ran the job but skipped what it refused: the user must hear of it.
        m_jobEnd = JobEnd::linesRefused(m_currentJob->refusedLineCount(),
                                        m_currentJob->firstRefusal(),
                                        m_currentJob->firstRefusedLine());
        MachineDebug::error(m_jobEnd->text());
    }
    m_currentJob = nullptr;
    m_autoInterval.reset();
    m_jobs.pop_front();
}

// Repeats until the port has taken every byte. False means that it closed, the thread is ending or
// too many attempts in a row took nothing; part of the bytes may be out by then.
bool GrblController::writeCompletely(const QByteArray &bytes)
{
    QByteArray rest = bytes;
    int failures = 0;
    while (!rest.isEmpty()) {
        if (!m_device->isOpen() || isInterrupted())
            return false;
        const qint64 written = m_device->safeWrite(rest.constData());
        if (written > 0) {
            MachineDebug::write(QString::fromUtf8(rest.left(written)));
            rest.remove(0, written);
            // Only attempts in a row count, so a slow port that takes a few bytes at a time is not
            // given up.
            failures = 0;
        } else if (++failures >= MaxWriteAttempts) {
            return false;
        }
        m_device->waitForBytesWritten(WriteWaitMs);
    }
    return true;
}

void GrblController::onWriteFault(const QString &what)
{
    // A thread that is ending gives up its writes; that is no fault of the port.
    if (isInterrupted())
        return;
    m_writeFault = true;
    stopJobsByFault(JobEnd::connectionLost(),
                    QStringLiteral("The machine's port did not take the %1 after %2 attempts")
                            .arg(what)
                            .arg(MaxWriteAttempts));
}

// The error text is kept in any case, but a JobEnd is set only if a job was there to be stopped.
void GrblController::stopJobsByFault(const JobEnd &end, const QString &reason)
{
    m_lastError = reason;
    MachineDebug::error(m_lastError);
    if (!m_jobs.empty()) {
        m_jobEnd = end;
        cancelQueue();
    }
}

// Swapping with an empty value clears the member, so each end is handed out once.
std::optional<JobEnd> GrblController::takeJobEnd()
{
    std::optional<JobEnd> end;
    end.swap(m_jobEnd);
    return end;
}

bool GrblController::isInterrupted() const
{
    return QThread::currentThread()->isInterruptionRequested();
}

void GrblController::changeControlMode(ControlMode mode)
{
    m_controlMode = mode;
    const QString name = modeName(mode);
    if (!name.isEmpty())
        MachineDebug::log(QStringLiteral("# ControlMode ") + name);
}

// The write fault is added to the copy only. In m_state it would be lost, because reply parsing
// rewrites that flag.
GrblControlState GrblController::getState() const
{
    GrblControlState state = m_state;
    if (m_writeFault)
        state.transmissionError = true;
    return state;
}

// Refers to the front of the queue, which may not have been made current yet; an empty queue gives
// 0.
double GrblController::sendingRate() const
{
    return m_jobs.empty() ? 0.0 : m_jobs.front().sendingRate();
}

double GrblController::processRate() const
{
    return m_jobs.empty() ? 0.0 : m_jobs.front().processRate();
}

int GrblController::remainingTime() const
{
    return m_jobs.empty() ? 0 : m_jobs.front().remainingTime();
}

// Switching off leaves the stored times alone, so the values passed along with it are ignored.
void GrblController::setAutoInteval(bool enable, int runTime, int pauseTime)
{
    m_autoInterval.setEnabled(enable);
    if (!enable)
        return;
    m_autoInterval.setRunTime(runTime);
    m_autoInterval.setPauseTime(pauseTime);
}

// Assigning a fresh state also drops the position and the error flags that stay set until a reset.
void GrblController::resetStatus()
{
    // The interval pause, the chiller warning and what the machine said of itself outlive it.
    const bool autoIntervalPause = m_state.autoIntervalPause;
    const bool chillerOffWarning = m_state.chillerOffWarning;
    const QString infoText = m_state.infoText;
    const QString machineName = m_state.machineName;
    m_state = GrblControlState();
    m_state.autoIntervalPause = autoIntervalPause;
    m_state.chillerOffWarning = chillerOffWarning;
    m_state.infoText = infoText;
    m_state.machineName = machineName;
}

// Forgets the machine's name and info text as well; the interval pause and the chiller warning
// still survive.
void GrblController::clearStatus()
{
    resetStatus();
    m_state.infoText.clear();
    m_state.machineName.clear();
}

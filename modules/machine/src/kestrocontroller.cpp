#include "kestrocontroller.h"

#include "device.h"
#include "machinedebug.h"

#include <vexmo/vexmo.h>

#include <QRegularExpression>

#include <cmath>

namespace {

// Status flags of the board, numbered from 1.
constexpr int FlagRunning = 1;
constexpr int FlagSecond = 2;
constexpr int FlagChiller = 6;
constexpr int FlagDoor = 7;
constexpr int FlagLimit = 8;

constexpr int ParameterWorkWidth = 4;
constexpr int ParameterWorkHeight = 260;
constexpr int ParameterChillerCheck = 1041;

// The position the state shows while the head's place is unknown after a resume.
constexpr double UnknownPosition = -9999.0;

const QRegularExpression &speedPattern()
{
    static const QRegularExpression pattern(QStringLiteral("G0F(\\d+)"));
    return pattern;
}

const QRegularExpression &movePattern()
{
    static const QRegularExpression pattern(QStringLiteral(
            "G[0]*0X([+-]?(?:\\d+\\.?\\d*|\\.\\d+))Y([+-]?(?:\\d+\\.?\\d*|\\.\\d+))"));
    return pattern;
}

// A stop, pause or close has raised the library's abort and waits in the queue: a call that
// failed meanwhile may have been cut short, which says nothing about the board.
bool abortRaised(int32_t scope)
{
    int32_t current = VX_ABORT_NONE;
    return VX_GetAbort(&current) == 0 && current >= scope;
}

QString modeName(KestroController::ControlMode mode)
{
    switch (mode) {
    case KestroController::Idle:
        return QStringLiteral("Idle");
    case KestroController::Stream:
        return QStringLiteral("Stream");
    case KestroController::Process:
        return QStringLiteral("Process");
    case KestroController::Stop:
        return QStringLiteral("Stop");
    }
    return QString();
}

} // namespace

KestroController::KestroController(Device *device, const KestroGCodeConverter &converter)
    : m_device(device)
    , m_converter(converter)
{
    if (m_device)
        m_state.machineName = m_device->grblName();
    m_lastStatusPoll.start();
    changeControlMode(Idle);
}

KestroController::~KestroController()
{
    m_autoInterval.reset();
    // A stream cut short by the end of the connection must not hold the job writer.
    if (m_headerWritten && !m_streamEnded)
        VX_wCancelFile();
}

void KestroController::addJob(const Job &job)
{
    MachineDebug::log(QStringLiteral("KestroController::addJob() : ")
                      + QString::number(job.gcode().size()));
    m_jobs.push_back(job);
    // A job whose stream has ended keeps being followed; the new one waits behind it.
    if (m_controlMode != Process)
        changeControlMode(Stream);
}

void KestroController::sendStop()
{
    MachineDebug::log(QStringLiteral("KestroController::sendStop()"));
    const quint16 status = VX_StopProcess();
    MachineDebug::log(
            QStringLiteral("VX_StopProcess:")
            + (status == 0 ? QStringLiteral("success") : QStringLiteral("error %1").arg(status)));
    cancelQueue();
}

void KestroController::cancelQueue()
{
    m_autoInterval.reset();
    if (m_currentJob && m_headerWritten && !m_streamEnded)
        // A stream cut short must not hold the process-wide job writer.
        VX_wCancelFile();
    changeControlMode(Stop);
    m_currentJob = nullptr;
    m_jobs.clear();
    m_headerWritten = false;
    m_streamEnded = false;
    m_targetX = -1.0;
    m_targetY = -1.0;
    m_headX.reset();
}

bool KestroController::pause()
{
    if (m_controlMode == Idle || m_controlMode == Stop)
        return false;
    if (VX_PauseProcess() != 0)
        return false;
    m_state.userPause = true;
    return true;
}

bool KestroController::resume()
{
    if (VX_RestoreProcess() == 0) {
        m_state.userPause = false;
        if (m_state.autoIntervalPause)
            m_autoInterval.resumeByUser();
        m_state.positionX = UnknownPosition;
        m_state.positionY = UnknownPosition;
    }
    return false;
}

bool KestroController::loadWorkAreaAndSettings()
{
    double width = 0;
    double height = 0;
    if (VX_GetMachinePara(ParameterWorkWidth, &width) != 0
        || VX_GetMachinePara(ParameterWorkHeight, &height) != 0)
        return false;
    // Whole millimetres; a value the table should never hold is no area at all.
    const auto whole = [](double v) {
        return std::isfinite(v) && std::abs(v) < 1e9 ? int(std::trunc(v)) : 0;
    };
    m_converter.setWorkArea(QSize(whole(width), whole(height)));
    double chiller = 0;
    if (VX_GetMachinePara(ParameterChillerCheck, &chiller) != 0)
        return false;
    m_chillerCheck = chiller == 1.0;
    return true;
}

void KestroController::setAutoInteval(bool enabled, int runTime, int pauseTime)
{
    m_autoInterval.setEnabled(enabled);
    if (enabled) {
        m_autoInterval.setRunTime(runTime);
        m_autoInterval.setPauseTime(pauseTime);
    }
}

double KestroController::processRate() const
{
    return m_jobs.empty() ? 0.0 : m_jobs.front().processRate();
}

double KestroController::sendingRate() const
{
    return m_jobs.empty() ? 0.0 : m_jobs.front().sendingRate();
}

int KestroController::remainingTime() const
{
    return m_jobs.empty() ? 0 : m_jobs.front().remainingTime();
}

void KestroController::changeControlMode(ControlMode mode)
{
    m_controlMode = mode;
    MachineDebug::status(QStringLiteral("# ControlMode"), modeName(mode));
}

void KestroController::resetStatus()
{
    const QString info = m_state.infoText;
    const QString name = m_state.machineName;
    m_state = GrblControlState();
    m_state.infoText = info;
    m_state.machineName = name;
}

void KestroController::clearStatus()
{
    m_state = GrblControlState();
}

std::optional<JobEnd> KestroController::takeJobEnd()
{
    std::optional<JobEnd> end;
    end.swap(m_jobEnd);
    return end;
}

void KestroController::update()
{
    if (!m_currentJob && !m_jobs.empty()) {
        m_currentJob = &m_jobs.front();
        m_headerWritten = false;
        m_streamEnded = false;
        m_autoInterval.setJob(m_currentJob);
    }

    // A step waits on the board once at most, so that the state is published between any two
    // waits and a slow board shows in it at once: the reconnection after a request that got no
    // answer and the status poll have a step each, and the progress read or head position read
    // another.
    if (m_reconnectDue) {
        if (!abortRaised(VX_ABORT_REPLIES))
            reconnect();
        return;
    }
    if (m_lastStatusPoll.elapsed() > StatusPollIntervalMs) {
        pollStatus();
        return;
    }

    if (m_autoInterval.isSendStop()) {
        // Paused once per interval: the board keeps its pause until it is told to go on.
        if (!m_state.autoIntervalPause && m_autoInterval.tryStartPausing(false)
            && m_controlMode != Idle && m_controlMode != Stop && VX_PauseProcess() == 0) {
            m_state.userPause = true;
            m_state.autoIntervalPause = true;
        }
        if (m_autoInterval.tryStopPausing() && VX_RestoreProcess() == 0) {
            m_state.userPause = false;
            if (m_state.autoIntervalPause)
                m_autoInterval.resumeByUser();
            m_state.positionX = UnknownPosition;
            m_state.positionY = UnknownPosition;
        }
        return;
    }
    m_state.autoIntervalPause = false;

    if (m_jobs.empty()) {
        if (m_controlMode != Idle)
            changeControlMode(Idle);
        return;
    }
    if (m_currentJob->type() == Job::Maintenance)
        updateMaintenance();
    else
        updateProcess();
}

void KestroController::pollStatus()
{
    std::int32_t flags[8] = {};
    const quint16 status = VX_GetMachineStauts(flags);
    // Counted from the answer: a board slower than the interval still leaves steps between two
    // polls for the job.
    m_lastStatusPoll.start();
    if (!takeAnswer(status, QLatin1StringView("status")))
        return;
    const auto flag = [&flags](int n) {
        return flags[n - 1] != 0;
    };
    m_boardRunning = flag(FlagRunning);
    if (m_streamEnded) {
        m_runningSeen = m_runningSeen || m_boardRunning;
        if (!m_boardRunning && !m_state.userPause && !m_state.safetyPause)
            ++m_unseenPolls;
    }
    m_state.chillerOffWarning = m_chillerCheck && flag(FlagChiller);
    m_state.doorOpen = flag(FlagDoor);
    m_state.limitHit = flag(FlagLimit);
    const bool safety = flag(FlagDoor) || (m_chillerCheck && flag(FlagChiller));
    if (safety)
        m_state.safetyPause = true;
    else if (!flag(FlagSecond))
        m_state.safetyPause = false;
}

bool KestroController::takeAnswer(quint16 status, QLatin1StringView request)
{
    if (status == 0) {
        m_state.noResponse = false;
        return true;
    }
    // Reconnecting now would only be cut short too, and leave the board without a connection
    // for the request that is coming.
    if (abortRaised(VX_ABORT_REPLIES))
        return false;
    MachineDebug::error(QStringLiteral("load ") + request + QStringLiteral(" failed (")
                        + QString::number(status) + QStringLiteral(") - Try reconnect."));
    m_state.noResponse = true;
    m_reconnectDue = true;
    return false;
}

void KestroController::reconnect()
{
    m_reconnectDue = false;
    VX_Close();
    VX_Open(0, 0, "0.0.0.0");
    // The next poll tells whether the board answers again, a poll interval from now.
    m_lastStatusPoll.start();
}

void KestroController::updateMaintenance()
{
    if (m_targetX != -1.0 && m_moveStarted.isValid() && m_moveStarted.elapsed() > m_moveTimeoutMs) {
        MachineDebug::error(QStringLiteral("Head move did not arrive - given up"));
        m_jobEnd = JobEnd::stoppedByMachine();
        retireCurrentJob();
        return;
    }

    // Until a poll shows the board answering again, its status poll is the only request that
    // waits for it.
    if (m_state.noResponse)
        return;
    // One axis a step. An axis that has reached its target stays there until the next move
    // goes out, so a position read in two steps still tells the arrival.
    if (!m_headX) {
        double x = 0;
        if (takeAnswer(VX_GetAxisPos(1, &x), QLatin1StringView("position")))
            m_headX = x;
        return;
    }
    const double x = *m_headX;
    m_headX.reset();
    double y = 0;
    if (!takeAnswer(VX_GetAxisPos(2, &y), QLatin1StringView("position")))
        return;
    if (m_targetX != -1.0
        && !(std::abs(m_targetX - m_converter.mapAreaX(x)) <= ArrivalToleranceMm
             && std::abs(m_targetY - y) <= ArrivalToleranceMm))
        return;

    if (m_currentJob->hasLines()) {
        const QString line = m_currentJob->takeFirstLine();
        if (const QRegularExpressionMatch m = speedPattern().match(line); m.hasMatch()) {
            if (VX_SetEngVel(m.capturedView(1).toDouble() / 60.0) != 0)
                return;
        }
        if (const QRegularExpressionMatch m = movePattern().match(line); m.hasMatch()) {
            const double tx = m.capturedView(1).toDouble();
            const double ty = m.capturedView(2).toDouble();
            if (m_converter.Mapped_VX_AxisMove(5, tx, ty, 0) != 0)
                return;
            m_targetX = tx;
            m_targetY = ty;
            m_moveStarted.start();
        }
    }
    if (!m_currentJob->hasLines())
        retireCurrentJob();
}

void KestroController::updateProcess()
{
    Job &job = *m_currentJob;
    if (!m_headerWritten) {
        if (!job.hasLines()) {
            // An empty job (a refused text) has nothing to send and is over.
            retireCurrentJob();
            return;
        }
        // Another thread's export may hold the job writer: try again on the next tick.
        if (!m_converter.writeStart(QString()))
            return;
        m_headerWritten = true;
        m_streamedSlices = 0;
        if (!m_converter.writeHeader(job.gcode())) {
            // A stop or close cut the write: it ends the job itself, and silently.
            if (abortRaised(VX_ABORT_ALL))
                return;
            MachineDebug::error(QStringLiteral("Job header could not be written"));
            abortJob(JobEnd::connectionLost());
            return;
        }
        changeControlMode(Stream);
        return;
    }

    if (!m_streamEnded) {
        QElapsedTimer slice;
        slice.start();
        if (job.hasLines()) {
            ++m_streamedSlices;
            do {
                // Every record after a failed write fails too: the stream is lost, not delayed.
                if (!m_converter.writeBody(job.takeFirstLine())) {
                    if (abortRaised(VX_ABORT_ALL))
                        return;
                    MachineDebug::error(QStringLiteral("Job stream write failed"));
                    abortJob(JobEnd::connectionLost());
                    return;
                }
                // A request waiting in the queue ends the slice early.
            } while (job.hasLines() && slice.elapsed() < m_sliceMs
                     && !abortRaised(VX_ABORT_REPLIES));
        }
        if (!job.hasLines()) {
            MachineDebug::log(QStringLiteral("@ File send finished!"));
            if (!m_converter.writeEnd()) {
                if (abortRaised(VX_ABORT_ALL))
                    return;
                MachineDebug::error(QStringLiteral("Job stream end failed"));
                abortJob(JobEnd::connectionLost());
                return;
            }
            m_streamEnded = true;
            m_runningSeen = false;
            m_progressSeen = false;
            m_unseenPolls = 0;
            changeControlMode(Process);
        }
        return;
    }

    {
        double percent = 0;
        // Skipped until a poll shows the board answering again.
        const bool read = !m_state.noResponse
                          && takeAnswer(VX_ReadProgress(&percent), QLatin1StringView("progress"));
        if (m_reconnectDue)
            return;
        if (read) {
            double p = percent / 100.0;
            if (p <= 1.0) {
                // The board clears its progress once it has finished.
                if (job.recievedNewLineCount() > 0 && p == 0.0)
                    p = 1.0;
                m_progressSeen = m_progressSeen || p > 0.0;
                const int target = int(std::trunc(job.totalNewLineCount() * std::max(p, 0.0)));
                if (target > job.recievedNewLineCount())
                    job.recieveNewLine(target - job.recievedNewLineCount());
            }
        }
        // A job that ends before its progress reaches a line leaves no reading to judge by;
        // the board's running flag tells its end.
        const bool held = m_state.userPause || m_state.safetyPause || m_state.autoIntervalPause;
        const bool ranAndStopped = m_runningSeen && !m_boardRunning && !held;
        const bool neverSeen = !m_runningSeen && !m_progressSeen && m_unseenPolls >= UnseenJobPolls;
        if (!job.isFinished() && (ranAndStopped || neverSeen))
            job.recieveNewLine(job.totalNewLineCount() - job.recievedNewLineCount());
        if (job.isFinished()) {
            MachineDebug::log(QStringLiteral("@ Job finished!!"));
            retireCurrentJob();
            changeControlMode(Idle);
        }
    }
}

void KestroController::retireCurrentJob()
{
    m_autoInterval.reset();
    m_currentJob = nullptr;
    if (!m_jobs.empty())
        m_jobs.pop_front();
    m_headerWritten = false;
    m_streamEnded = false;
    m_targetX = -1.0;
    m_targetY = -1.0;
    m_moveStarted.invalidate();
    m_headX.reset();
}

void KestroController::abortJob(const JobEnd &end)
{
    VX_wCancelFile();
    m_headerWritten = false;
    sendStop();
    m_jobEnd = end;
}

#include "tolvarmachinebehavior.h"

#include "device.h"
#include "grblv1controller.h"
#include "job.h"
#include "machinedebug.h"

#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <QTimer>

namespace {

constexpr int GreetingWaitMs = 500;
constexpr int CheckReplyWaitMs = 3000;
constexpr int CheckReadSize = 256;

const QRegularExpression &sRegex()
{
    static const QRegularExpression pattern(QStringLiteral("S[0-9]+"));
    return pattern;
}

const QRegularExpression &errorPattern()
{
    static const QRegularExpression pattern(QStringLiteral("E[A-Z]*\n"));
    return pattern;
}

QString fixed(double value)
{
    return QString::number(value, 'f', 2);
}

QString moveLine(double x, double y)
{
    return QStringLiteral("G0X%1Y%2").arg(fixed(x), fixed(y));
}

} // namespace

TolvarMachineBehavior::TolvarMachineBehavior(Device *device)
    : MachineBehavior(device)
{
    m_lastProgress.start();
    m_lastState.start();
}

TolvarMachineBehavior::~TolvarMachineBehavior()
{
    if (m_timer)
        m_timer->stop();
    delete m_timer;
    delete m_controller;
}

void TolvarMachineBehavior::processStart(QString gcode)
{
    if (!m_controller)
        return;
    // Not a look for "Gen1" alone: the controller board's dialect calls itself Gen1 as well,
    // and its layer lines would run here as nothing this machine knows.
    if (JobEnd::dialectOf(gcode) != QLatin1String("Gen1")) {
        MachineDebug::error(QStringLiteral("Gcode version is not Gen1"));
        refuseDialect(gcode);
        return;
    }
    // One copy of the caller's text, with room for what is added to it, changed where it stands
    // from then on: beside the caller's text a long job is held once more, not once a step.
    const QString closing = closingLines();
    QString text = applyParameter(QString());
    text.reserve(text.size() + gcode.size() + 1 + closing.size());
    text += gcode;
    // A line that is only "~" belongs to the line after it. The line in front has no "~\n".
    text.replace(QStringLiteral("~\n"), QStringLiteral("~"));
    text = applyUserOriginMode(std::move(text));
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    text += closing;
    startJob(text);
}

QString TolvarMachineBehavior::closingLines() const
{
    return moveLine(m_userOriginX, m_userOriginY) + QStringLiteral(" S0\n");
}

void TolvarMachineBehavior::processStartWithRow(QString gcode)
{
    if (!m_controller)
        return;
    startJob(gcode);
}

void TolvarMachineBehavior::refuseDialect(const QString &gcode)
{
    emit processFailed(JobEnd::wrongDialect(JobEnd::dialectOf(gcode)));
}

bool TolvarMachineBehavior::startJob(const QString &text)
{
    Job job(text, Job::Process);
    const GrblControlState controllerState = m_controller->getState();
    if (controllerState.alarm && !job.beginsWithUnlock()) {
        // A locked machine would refuse every line, and the alarm would end the job before its
        // first: the user has to home or unlock it first and is told so.
        MachineDebug::error(QStringLiteral("Job not started: the machine is in an alarm"));
        state.setProcessState(MachineState::Idle);
        updateMachineState();
        emit processFailed(JobEnd::machineLocked(controllerState.alarmCode));
        return false;
    }
    m_controller->resume();
    // The first report shows the whole job's time, not none.
    const int estimate = job.remainingTime();
    const bool queued = m_controller->addJob(std::move(job));
    // A text with "!" becomes an empty job; neither it nor a refused job runs.
    const bool running = queued && !text.contains(QLatin1Char('!'));
    state.setProcessState(running ? MachineState::Processing : MachineState::Idle);
    // Published at once, so that the facade knows a job runs should the line go now.
    updateMachineState();
    emit processRateUpdate(0.0, 0.0, running ? estimate : 0);
    if (!queued)
        emit processFailed(JobEnd::lineTooLong());
    return running;
}

void TolvarMachineBehavior::processStop()
{
    if (m_controller && holdsDevice())
        m_controller->sendStop();
    state.setProcessState(MachineState::Idle);
}

void TolvarMachineBehavior::pause()
{
    if (m_controller && holdsDevice())
        m_controller->pause();
}

void TolvarMachineBehavior::resume()
{
    if (m_controller && holdsDevice())
        m_controller->resume();
}

void TolvarMachineBehavior::goToOrigin()
{
    executeMaintenance(applyUserOriginMode(applyParameter(QStringLiteral("~G30\n"))));
}

void TolvarMachineBehavior::runAirAssist(bool) {}

void TolvarMachineBehavior::runExhaustFan(bool) {}

void TolvarMachineBehavior::sendProcessData(QString, QString) {}

void TolvarMachineBehavior::moveTo(QPointF position, int speed)
{
    const QStringList lines{QStringLiteral("~G90\nS0"), QStringLiteral("G0F%1").arg(speed),
                            moveLine(position.x(), position.y())};
    executeMaintenance(applyParameter(lines.join(QLatin1Char('\n'))));
}

void TolvarMachineBehavior::moveRect(QRectF rect, int speed)
{
    const double left = rect.left();
    const double top = rect.top();
    const double right = rect.left() + rect.width();
    const double bottom = rect.top() + rect.height();
    const QStringList lines{QStringLiteral("~G90\nS0"), QStringLiteral("G0F%1").arg(speed),
                            moveLine(left, top),        moveLine(right, top),
                            moveLine(right, bottom),    moveLine(left, bottom),
                            moveLine(left, top)};
    executeMaintenance(applyParameter(lines.join(QLatin1Char('\n'))));
}

void TolvarMachineBehavior::setDriverPower(int x, int y)
{
    m_driverPowerX = x;
    m_driverPowerY = y;
}

void TolvarMachineBehavior::setUserOriginMode(bool enable, double x, double y)
{
    if (state.isConnect() && enable) {
        MachineDebug::log(QStringLiteral("User origin on at %1, %2").arg(x).arg(y));
        // First to the machine's origin (the mode is still off), then to the user's.
        goToOrigin();
        m_userOriginMode = true;
        m_userOriginX = x;
        m_userOriginY = y;
        goToOrigin();
        return;
    }
    if (state.isConnect())
        MachineDebug::log(QStringLiteral("User origin off"));
    m_userOriginMode = false;
    m_userOriginX = 0.0;
    m_userOriginY = 0.0;
}

void TolvarMachineBehavior::setAutoInterval(bool enable, int process, int interval)
{
    if (m_controller)
        m_controller->setAutoInteval(enable, process, interval);
}

void TolvarMachineBehavior::closeDevice()
{
    // A late close must not end the connection of the machine found after this one.
    if (holdsDevice())
        device->close();
    state.reset();
}

void TolvarMachineBehavior::loadMachineConfig() {}

void TolvarMachineBehavior::setMachineConfig(MachineConfig) {}

void TolvarMachineBehavior::captureRequest() {}

void TolvarMachineBehavior::firmwareUpdate() {}

void TolvarMachineBehavior::setPasscode(bool, int) {}

void TolvarMachineBehavior::tryAuthorize(int) {}

void TolvarMachineBehavior::startLoop()
{
    if (m_controller || !isDeviceSessionCurrent()) {
        // Made for a machine that has already gone: its device may serve another one now.
        MachineDebug::log(QStringLiteral("Behaviour not started: its machine is gone"));
        m_retired = true;
        return;
    }
    m_controller = createController();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    setCommunicationConfig();
    state.setConnectionError(connectionCheck());
    updateMachineState();
    connect(m_timer, &QTimer::timeout, this, &TolvarMachineBehavior::updateLoop);
    updateLoop();
}

bool TolvarMachineBehavior::isStepping() const
{
    return m_timer && m_timer->isActive();
}

bool TolvarMachineBehavior::holdsDevice()
{
    if (m_retired)
        return false;
    if (isDeviceSessionCurrent())
        return true;
    // The device was closed, or closed and opened again for the next machine, since this
    // behaviour was made: it steps no more, and what it had queued is over.
    m_retired = true;
    if (m_timer)
        m_timer->stop();
    if (m_controller)
        m_controller->cancelQueue();
    state.reset();
    MachineDebug::log(QStringLiteral("Behaviour stopped: its machine is gone"));
    emit machineStateUpdate(state);
    return false;
}

GrblController *TolvarMachineBehavior::createController()
{
    return new GrblV1Controller(device);
}

void TolvarMachineBehavior::updateLoop()
{
    m_timer->stop();
    if (!holdsDevice())
        return;
    if (device->isOpen()) {
        m_controller->update();
        if (const std::optional<JobEnd> end = m_controller->takeJobEnd()) {
            // The port would not take the job's bytes, the machine raised an alarm or stopped
            // on its own, or it refused lines: the job is over, not finished.
            state.setProcessState(MachineState::Idle);
            updateMachineState();
            emit processFailed(*end);
        }
    } else {
        m_controller->cancelQueue();
        // The loss is published once; the regular publication keeps it up afterwards.
        const bool wasPublishedOpen = state.isConnect();
        state.reset();
        if (wasPublishedOpen)
            updateMachineState();
    }
    updateStatus();
    m_timer->start(StepIntervalMs);
}

void TolvarMachineBehavior::updateStatus()
{
    if (m_lastProgress.elapsed() > ProgressIntervalMs) {
        m_lastProgress.start();
        updateProgressRates();
    }
    if (m_lastState.elapsed() > StateIntervalMs) {
        m_lastState.start();
        updateMachineState();
    }
}

void TolvarMachineBehavior::updateMachineState()
{
    state.setPortState(device->isOpen() ? MachineState::Open : MachineState::Closed);
    if (m_controller)
        state.setMachineState(m_controller->getState());
    emit machineStateUpdate(state);
}

void TolvarMachineBehavior::updateProgressRates()
{
    if (state.getProcessState() == MachineState::Idle || !m_controller)
        return;
    if (m_controller->controlMode() != GrblController::Idle) {
        emit processRateUpdate(m_controller->processRate(), m_controller->sendingRate(),
                               m_controller->remainingTime());
        return;
    }
    state.setProcessState(MachineState::Idle);
    emit processRateUpdate(1.0, 1.0, 0);
    emit processFinished();
    runEnded();
}

void TolvarMachineBehavior::runEnded() {}

QString TolvarMachineBehavior::applyParameter(const QString &text) const
{
    return QStringLiteral("~M96X%1Y%2\n")
                   .arg(QString::number(m_driverPowerX), QString::number(m_driverPowerY))
           + text;
}

QString TolvarMachineBehavior::applyUserOriginMode(QString text) const
{
    if (m_userOriginMode)
        text.replace(QStringLiteral("G30"), moveLine(m_userOriginX, m_userOriginY));
    return text;
}

void TolvarMachineBehavior::executeMaintenance(const QString &program)
{
    if (!m_controller)
        return;
    if (state.getProcessState() == MachineState::Processing) {
        MachineDebug::error(QStringLiteral("Error::executeMaintenance() machine state is process"));
        return;
    }
    const QString safe = convertToSafetyCode(program);
    m_controller->resume();
    if (m_controller->addJob(Job(safe, Job::Maintenance))) {
        state.setProcessState(MachineState::Maintenance);
        updateMachineState();
    } else {
        emit processFailed(JobEnd::lineTooLong());
    }
}

ConnectionError TolvarMachineBehavior::connectionCheck()
{
    if (device->bytesAvailable() == 0)
        device->waitForData(GreetingWaitMs);
    const QString greeting = QString::fromUtf8(device->safeRead(CheckReadSize));
    // The CO2 and large models take longer to answer.
    const int attempts
            = greeting.contains(QLatin1String("DS")) || greeting.contains(QLatin1String("Co2")) ? 2
                                                                                                : 1;

    QByteArray request("~\n#\n");
    int failures = 0;
    while (!request.isEmpty() && device->isOpen()
           && !QThread::currentThread()->isInterruptionRequested()) {
        const qint64 written = device->safeWrite(request.constData());
        if (written > 0) {
            request.remove(0, written);
        } else {
            MachineDebug::error(QStringLiteral("Serial Device Write Error"));
            if (++failures >= GrblV1Controller::MaxWriteAttempts)
                break;
        }
        device->waitForBytesWritten(100);
    }

    QString answer;
    if (request.isEmpty()) {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            if (device->bytesAvailable() == 0)
                device->waitForData(CheckReplyWaitMs);
            const QByteArray data = device->safeRead(CheckReadSize);
            answer += QString::fromUtf8(data);
            if (!data.isEmpty() && errorPattern().match(answer).hasMatch()) {
                MachineDebug::log(QStringLiteral("TOLVAR Machine connected."));
                return ConnectionError::NoError;
            }
        }
    }

    const QString rule(42, QLatin1Char('-'));
    MachineDebug::log(rule);
    MachineDebug::log(QStringLiteral("[Connection Check Error] :") + answer);
    MachineDebug::log(QStringLiteral("Please reconnect to the machine"));
    MachineDebug::log(rule);
    return ConnectionError::NoResponse;
}

void TolvarMachineBehavior::setCommunicationConfig()
{
    m_controller->setTxRxChunkSize(TxChunkSize, RxChunkSize);
}

QString TolvarMachineBehavior::convertToSafetyCode(QString gcode)
{
    gcode.replace(sRegex(), QStringLiteral("S0"));
    return QStringLiteral("~S0\n") + gcode;
}

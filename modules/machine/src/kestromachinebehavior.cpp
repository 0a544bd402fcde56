/*
 * Drives one board through the process-wide vexmo library on behalf of Machine, whose signals
 * reach these slots on the connection thread. startLoop() builds the controller and a single-shot
 * timer, after which updateLoop() repeats: report progress and state, let the controller advance
 * its queue, rearm the timer. Jobs and head moves are queued in the controller, while homing,
 * parameter tables and file downloads call the library directly. interruptWaits() is the exception
 * to the threading: it runs in the caller's thread and cuts library waits short until the matching
 * slot takes the request back. Once m_retired is set, the board may belong to a successor.
 */
#include "kestromachinebehavior.h"

#include "device.h"
#include "machinedebug.h"

#include <vexmo/vexmo.h>

#include <QDir>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>

namespace {

// This number is accessed after VX_UploadVendorPara(), the ones below after VX_UploadUserPara(). A
// new parameter has to go with the upload and download calls of its own table.
constexpr int ParameterXStepLength = 3;
constexpr int ParameterRotateEnable = 5388;
constexpr int ParameterRotaryCirclePulse = 5389;
constexpr int ParameterRotaryDiameter = 5387;
constexpr int ParameterScanAccelerationX = 4354;
constexpr int ParameterScanAccelerationY = 4355;

constexpr int MaxBoards = 99;

QString fixed(double value)
{
    // QString::number() ignores the user's locale and 'f' rules out exponents, so the board gets a
    // point as decimal separator: 12.5 becomes "12.50".
    return QString::number(value, 'f', 2);
}

QString moveLine(double x, double y)
{
    // Both values are filled in by one arg() call, so moveLine(12.5, 3) gives "G0X12.50Y3.00".
    return QStringLiteral("G0X%1Y%2").arg(fixed(x), fixed(y));
}

QString bracketed(quint16 status)
{
    return QStringLiteral("[%1]").arg(status);
}

double parameter(int number)
{
    // Starts at 0 so that a read which stores nothing yields 0 and not an indeterminate value.
    double value = 0;
    VX_GetMachinePara(quint32(number), &value);
    return value;
}

} // namespace

KestroMachineBehavior::KestroMachineBehavior(Device *device)
    : MachineBehavior(device)
{
    state.reset();
    // Both clocks must be running before updateStatus() asks for their elapsed time. The first
    // periodic reports therefore come one interval after construction, not at once.
    m_lastProgress.start();
    m_lastState.start();
}

KestroMachineBehavior::~KestroMachineBehavior()
{
    {
        // Requests whose slots will never run (the connections were cut) must not leave every
        // wait of the next board aborted.
        std::lock_guard lock(m_interruptMutex);
        if (m_interruptRequests > 0)
            VX_SetAbort(VX_ABORT_NONE);
        m_interruptRequests = 0;
    }
    delete m_controller;
    if (m_timer)
        m_timer->stop();
    delete m_timer;
    // Discovery may already have opened the library's one connection for the next board.
    if (!m_retired && isDeviceSessionCurrent())
        VX_Close();
}

bool KestroMachineBehavior::isKestroDialect(const QString &gcode)
{
    // Looks at the first line alone, and case matters: a "Kestro" further down in the program does
    // not count.
    if (gcode.section(QLatin1Char('\n'), 0, 0).contains(QLatin1String("Kestro")))
        return true;
    MachineDebug::error(QStringLiteral("Gcode version is not Kestro"));
    return false;
}

void KestroMachineBehavior::processStart(QString gcode)
{
    if (!m_controller || m_retired)
        return;
    if (!isKestroDialect(gcode)) {
        emit processFailed(JobEnd::wrongDialect(JobEnd::dialectOf(gcode)));
        return;
    }
    startJob(gcode);
}

// Skips the dialect check that processStart() makes, so raw code without the "Kestro" header line
// is accepted here.
void KestroMachineBehavior::processStartWithRow(QString gcode)
{
    if (!m_controller || m_retired)
        return;
    startJob(gcode);
}

void KestroMachineBehavior::startJob(const QString &gcode)
{
    // A program containing '!' leaves the state Idle. updateProgressRates() returns early on Idle,
    // so such a program produces neither further progress reports nor processFinished.
    state.setProcessState(gcode.contains(QLatin1Char('!')) ? MachineState::Idle
                                                           : MachineState::Processing);
    m_controller->resume();
    emit processRateUpdate(0.0, 0.0, 0);
    m_controller->addJob(Job(gcode, Job::Process));
}

// Called directly from the requesting thread while the connection thread may be blocked in the
// library, hence the mutex. Requests are counted because several can arrive before the first slot
// runs, and the widest scope wins: a stop followed by a pause keeps VX_ABORT_ALL with a count of
// 2, so the pause cannot weaken the stop.
void KestroMachineBehavior::interruptWaits(int scope)
{
    std::lock_guard lock(m_interruptMutex);
    ++m_interruptRequests;
    m_interruptScope = std::max(m_interruptScope, scope);
    VX_SetAbort(m_interruptScope >= InterruptEverything ? VX_ABORT_ALL : VX_ABORT_REPLIES);
}

// Counterpart of interruptWaits(), called by the slot queued behind the request. With two requests
// pending, the first call lowers the count to 1 and leaves the abort in force; the second reaches
// 0, clears the scope and lets waits run again. A call with no request pending changes nothing.
void KestroMachineBehavior::takeInterrupt()
{
    std::lock_guard lock(m_interruptMutex);
    if (m_interruptRequests == 0)
        return;
    if (--m_interruptRequests == 0) {
        m_interruptScope = 0;
        VX_SetAbort(VX_ABORT_NONE);
    }
}

bool KestroMachineBehavior::isInterruptPending() const
{
    std::lock_guard lock(m_interruptMutex);
    return m_interruptRequests > 0;
}

void KestroMachineBehavior::processStop()
{
    // Comes before the other work so that, unless a further request is pending, the library calls
    // made below no longer run under the abort. It also runs for a retired behaviour, because the
    // request was counted there too.
    takeInterrupt();
    MachineDebug::log(QStringLiteral("@KestroManager::processStop"));
    if (m_controller && !m_retired)
        m_controller->sendStop();
    // Idle is set before the state is published, and it keeps updateProgressRates() from later
    // reporting the stopped job as finished.
    state.setProcessState(MachineState::Idle);
    // The job's end is shown at once, not with the next report.
    if (m_controller && !m_retired)
        updateMachineState();
}

void KestroMachineBehavior::pause()
{
    takeInterrupt();
    if (m_controller && !m_retired)
        m_controller->pause();
}

void KestroMachineBehavior::resume()
{
    // No takeInterrupt() here, unlike in pause(): Machine::resume() raises no interrupt, and
    // taking one would use up the request of a stop still in the queue.
    if (m_controller && !m_retired)
        m_controller->resume();
}

void KestroMachineBehavior::goToOrigin()
{
    MachineDebug::log(QStringLiteral("KestroMachineBehavior::goToOrigin()"));
    MachineDebug::log(QStringLiteral("@KestroManager::originXY"));
    if (m_retired)
        return;
    std::int32_t flags[8] = {};
    if (VX_GetMachineStauts(flags) != 0) {
        MachineDebug::error(QStringLiteral("*VX_GetMachineStauts failed"));
        return;
    }
    // A running job must not lose its origin under it.
    if (flags[0] != 0) {
        MachineDebug::error(QStringLiteral("*bStart failed"));
        return;
    }
    VX_HomeXY();
}

void KestroMachineBehavior::runAirAssist(bool) {}

void KestroMachineBehavior::runExhaustFan(bool) {}

void KestroMachineBehavior::sendProcessData(QString gcode, QString filename)
{
    MachineDebug::log(QStringLiteral("KestroMachineBehavior::sendProcessData"));
    if (m_retired || !isKestroDialect(gcode))
        return;

    // A name of our own that nobody else can have made or will reuse; removed when this ends.
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("kestro-XXXXXX.u")));
    // Opening creates the file and settles its real name, which the converter needs below. The
    // object stays in scope until the download is over, since its destructor deletes the file.
    if (!file.open()) {
        MachineDebug::error(QStringLiteral("File Open Failed..."));
        emit processDataFailed(filename, ProcessDataFailure::FileNotWritten);
        return;
    }
    KestroGCodeConverter converter = KestroGCodeConverter::createFrom(device->firmType());
    converter.enableRelativeCoodinate(true);
    bool written = converter.writeStart(file.fileName());
    written = written && converter.writeHeader(gcode);
    written = written && converter.writeBody(gcode);
    // writeEnd() stands on the left so that it runs even after an earlier step failed. If
    // writeHeader() returns false, writeBody() is skipped, writeEnd() is still called, and written
    // stays false.
    written = converter.writeEnd() && written;
    if (!written) {
        // A job file cut short would run as a different job on the board.
        VX_wCancelFile();
        MachineDebug::error(QStringLiteral("Job file could not be written"));
        emit processDataFailed(filename, ProcessDataFailure::FileNotWritten);
        return;
    }

    VX_StrtWFile(nullptr);
    const QByteArray name = filename.toUtf8();
    const quint16 announced = VX_StrtDownFile(name.constData());
    // The writer was only reset for the download; another thread may want it now.
    VX_wCancelFile();
    if (announced != 0) {
        MachineDebug::error(QStringLiteral("VX_StrtDownFile Failed (%1)").arg(announced));
        emit processDataFailed(filename, ProcessDataFailure::Refused);
        return;
    }

    // The library wrote into the same file, so this handle reads what it wrote.
    // A download announced and left unfinished is ended by the library at the next open or
    // announcement on this connection, with what reached the board deleted as a cut one's.
    if (!file.seek(0)) {
        MachineDebug::error(QStringLiteral("File Open Failed..."));
        emit processDataFailed(filename, ProcessDataFailure::Cut);
        return;
    }
    // One buffer serves the whole transfer and can start uninitialized, because just the n bytes
    // read are passed on. A file of two and a half pieces goes out as two full writes and a half
    // one; the next read returns 0 and ends the loop.
    QByteArray piece(DownloadPieceSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(piece.data(), DownloadPieceSize);
        if (n < 0) {
            MachineDebug::error(QStringLiteral("File Read Failed..."));
            emit processDataFailed(filename, ProcessDataFailure::Cut);
            return;
        }
        if (n == 0)
            break;
        if (VX_WritePort(reinterpret_cast<const uint8_t *>(piece.constData()), int32_t(n)) != 0) {
            MachineDebug::error(QStringLiteral("VX_WritePort Failed: the board may keep a part "
                                               "of \"%1\", or the whole job")
                                        .arg(filename));
            emit processDataFailed(filename, ProcessDataFailure::Cut);
            return;
        }
    }
    MachineDebug::log(QStringLiteral("Send End!!!!!!!!"));
    // Success is told by full rates alone; processFinished is not emitted for a download.
    emit processRateUpdate(1.0, 1.0, 0);
}

void KestroMachineBehavior::moveTo(QPointF position, int speed)
{
    if (!m_controller || m_retired)
        return;
    // The speed goes on a line of its own ahead of the move. The process state is left as it is,
    // so a head move begun while Idle ends without processFinished.
    const QStringList lines{QStringLiteral("G0F%1").arg(speed),
                            moveLine(position.x(), position.y())};
    m_controller->addJob(Job(lines.join(QLatin1Char('\n')), Job::Maintenance));
}

void KestroMachineBehavior::moveRect(QRectF rect, int speed)
{
    if (!m_controller || m_retired)
        return;
    const double left = rect.left();
    const double top = rect.top();
    const double right = rect.left() + rect.width();
    const double bottom = rect.top() + rect.height();
    // Five moves for four corners, as the path must close. A rectangle at (10, 20) sized 30 by 40
    // runs (10, 20), (40, 20), (40, 60), (10, 60) and back to (10, 20).
    const QStringList lines{QStringLiteral("G0F%1").arg(speed),
                            moveLine(left, top),
                            moveLine(right, top),
                            moveLine(right, bottom),
                            moveLine(left, bottom),
                            moveLine(left, top)};
    m_controller->addJob(Job(lines.join(QLatin1Char('\n')), Job::Maintenance));
}

void KestroMachineBehavior::setDriverPower(int x, int y)
{
    m_driverPowerX = x;
    m_driverPowerY = y;
}

void KestroMachineBehavior::setUserOriginMode(bool enable, double x, double y)
{
    // Enabling needs a connected board. Without one the request falls through to the reset below,
    // and the mode ends up off with both coordinates at 0.
    if (state.isConnect() && enable) {
        goToOrigin();
        m_userOriginMode = true;
        m_userOriginX = x;
        m_userOriginY = y;
        goToOrigin();
        return;
    }
    m_userOriginMode = false;
    m_userOriginX = 0.0;
    m_userOriginY = 0.0;
}

void KestroMachineBehavior::setAutoInterval(bool enable, int process, int interval)
{
    if (m_controller)
        m_controller->setAutoInteval(enable, process, interval);
}

void KestroMachineBehavior::closeDevice()
{
    takeInterrupt();
    if (!m_retired && isDeviceSessionCurrent())
        device->close();
    // If the loop is still running, its next step finds the state not connected, cancels the
    // controller's queue and retires this behaviour through dropConnection().
    state.reset();
}

void KestroMachineBehavior::loadMachineConfig()
{
    MachineDebug::log(QStringLiteral("KestroMachineBehavior::loadMachineConfig"));
    // The library names transfers from the board's side: "upload" fills the library's table from
    // the board, "download" writes it back. parameter() reads that table, so the upload has to
    // come first.
    const quint16 status = VX_UploadUserPara();
    MachineDebug::log(QStringLiteral("VX_UploadUserPara %1").arg(status));
    MachineConfig config;
    // Matches the 1 or 0 that setMachineConfig() writes; a value other than exactly 1 reads as
    // disabled.
    config.setEnableRotate(parameter(ParameterRotateEnable) == 1.0);
    config.setRotaryCirclePulse(parameter(ParameterRotaryCirclePulse));
    config.setRotaryDiameter(parameter(ParameterRotaryDiameter));
    config.setScanAcceleration(
            QPointF(parameter(ParameterScanAccelerationX), parameter(ParameterScanAccelerationY)));
    emit machineConfigLoaded(config);
}

// Read, change, write back: the upload comes first so that entries not set here keep the board's
// values. Of the config, just the three rotary values are written; the scan accelerations are not.
void KestroMachineBehavior::setMachineConfig(MachineConfig config)
{
    const quint16 upload = VX_UploadUserPara();
    MachineDebug::log(QStringLiteral("VX_UploadUserPara %1").arg(upload));
    // Written back only over a table read from this board, never over defaults.
    if (upload != 0)
        return;
    const int enable = config.enableRotate() ? 1 : 0;
    const quint16 status = VX_SetMachinePara(ParameterRotateEnable, enable);
    VX_SetMachinePara(ParameterRotaryCirclePulse, config.rotaryCirclePulse());
    VX_SetMachinePara(ParameterRotaryDiameter, config.rotaryDiameter());
    MachineDebug::log(bracketed(status) + QStringLiteral("UPARA_EX_CYCLEEN ")
                      + QString::number(enable));
    const quint16 download = VX_DownloadUserPara();
    MachineDebug::log(bracketed(download) + QStringLiteral("Write"));
}

void KestroMachineBehavior::loadVenderSetting()
{
    MachineDebug::log(QStringLiteral("KestroMachineBehavior::loadVenderSetting"));
    const quint16 upload = VX_UploadVendorPara();
    double length = 0;
    const quint16 read = VX_GetMachinePara(ParameterXStepLength, &length);
    VenderSetting setting;
    setting.setXAxisStepLength(length);
    // Valid requires both the upload and the read to succeed. setVenderSetting() refuses an
    // invalid setting, so the placeholder length 0 of a failed read cannot travel back to the
    // board.
    setting.setValid(upload == 0 && read == 0);
    emit venderSettingLoaded(setting);
}

void KestroMachineBehavior::setVenderSetting(VenderSetting setting)
{
    const quint16 upload = VX_UploadVendorPara();
    MachineDebug::log(QStringLiteral("VX_UploadVendorPara %1").arg(upload));
    if (upload != 0 || !setting.isValid())
        return;
    // Returning here skips the download, so a rejected value leaves the board's own table
    // untouched.
    if (VX_SetMachinePara(ParameterXStepLength, setting.xAxisStepLength()) != 0)
        return;
    MachineDebug::log(bracketed(VX_DownloadVendorPara()) + QStringLiteral("Write"));
}

void KestroMachineBehavior::captureRequest() {}

void KestroMachineBehavior::firmwareUpdate() {}

void KestroMachineBehavior::setPasscode(bool, int) {}

void KestroMachineBehavior::tryAuthorize(int) {}

void KestroMachineBehavior::startLoop()
{
    if (m_controller || !isDeviceSessionCurrent()) {
        // Made for a board that has already gone: its device may serve another machine now.
        m_retired = true;
        return;
    }
    m_controller
            = new KestroController(device, KestroGCodeConverter::createFrom(device->firmType()));
    m_timer = new QTimer(this);
    // Single-shot, with updateLoop() rearming it at the end of a step: a step that waits long on
    // the board delays the next one and timeouts do not pile up.
    m_timer->setSingleShot(true);
    // connectionCheck() runs before its result is stored. On failure it resets the state through
    // dropConnection(), and the error set afterwards survives that reset. The updateMachineState()
    // call that follows publishes it and opens the port state, without which the first
    // updateLoop() would drop the board.
    state.setConnectionError(connectionCheck());
    updateMachineState();
    connect(m_timer, &QTimer::timeout, this, &KestroMachineBehavior::updateLoop);
    updateLoop();
}

void KestroMachineBehavior::updateLoop()
{
    if (!m_timer)
        return;
    m_timer->stop();
    if (m_retired)
        return;
    if (!state.isConnect()) {
        // The timer is not rearmed on this path, so the loop ends here for good.
        m_controller->cancelQueue();
        dropConnection();
        return;
    }
    updateStatus();
    // A stop, pause or close is queued behind this step: nothing new waits on the board first.
    if (isInterruptPending()) {
        // Returning to the event loop is what lets the queued stop, pause or close run and take
        // its interrupt; the controller gets its turn in a later step.
        m_timer->start(StepIntervalMs);
        return;
    }
    m_controller->update();
    // A board that stops or starts answering again shows at once, not with the next report:
    // the next step may wait on the board for a while.
    if (m_controller->getState().noResponse != state.isNotResponding())
        updateMachineState();
    // Collected in the same step as update(), before the next updateStatus() can look. Otherwise
    // updateProgressRates() could find the controller idle with the state still Processing and
    // report a failed job as finished.
    if (const std::optional<JobEnd> end = m_controller->takeJobEnd()) {
        // The stream could not be written or a head move never arrived: over, not finished.
        state.setProcessState(MachineState::Idle);
        updateMachineState();
        emit processFailed(*end);
    }
    m_timer->start(StepIntervalMs);
}

void KestroMachineBehavior::dropConnection()
{
    VX_Close();
    state.reset();
    // Set before the device is handed back, so that later slots and the destructor leave the
    // library's connection to the next board.
    m_retired = true;
    if (m_timer)
        m_timer->stop();
    // Once only, and only while the device is still this board's: discovery takes it back.
    if (isDeviceSessionCurrent()) {
        device->setFirmType(FirmType::None);
        emit device->aboutToClose();
    }
}

void KestroMachineBehavior::updateStatus()
{
    if (m_lastProgress.elapsed() > m_progressIntervalMs) {
        // The clock restarts before the report is made, so time spent reporting counts towards the
        // next interval.
        m_lastProgress.start();
        updateProgressRates();
    }
    if (m_lastState.elapsed() > StateIntervalMs) {
        m_lastState.start();
        updateMachineState();
    }
}

ConnectionError KestroMachineBehavior::connectionCheck()
{
    // Getting the work area and settings doubles as the test that the board answers. On success
    // the machine config is emitted before startLoop() publishes the first state.
    if (m_controller && m_controller->loadWorkAreaAndSettings()) {
        loadMachineConfig();
        return ConnectionError::NoError;
    }
    if (m_controller)
        m_controller->cancelQueue();
    dropConnection();
    return ConnectionError::NoResponse;
}

void KestroMachineBehavior::setCommunicationConfig() {}

QString KestroMachineBehavior::convertToSafetyCode(QString gcode)
{
    return gcode;
}

// Asks the library afresh how many boards are plugged in; 0 or more than MaxBoards counts as not
// connected. state.isConnect() instead gives what updateMachineState() last recorded.
bool KestroMachineBehavior::isConnect() const
{
    uint16_t count = 0;
    return VX_CheckUSBNums(&count) == 0 && count >= 1 && count <= MaxBoards;
}

// Refreshes the port state and the controller's status, then publishes both. A port found closed
// here is acted on by the next updateLoop(), which drops the connection.
void KestroMachineBehavior::updateMachineState()
{
    // A behaviour that has handed its board back shows it closed, whatever is plugged in.
    if (!m_retired && isConnect()) {
        state.setPortState(MachineState::Open);
    } else {
        state.setPortState(MachineState::Closed);
        VX_Close();
    }
    if (m_controller)
        state.setMachineState(m_controller->getState());
    emit machineStateUpdate(state);
}

void KestroMachineBehavior::updateProgressRates()
{
    if (state.getProcessState() == MachineState::Idle || !m_controller)
        return;
    if (m_controller->controlMode() != KestroController::Idle) {
        emit processRateUpdate(m_controller->processRate(), m_controller->sendingRate(),
                               m_controller->remainingTime());
        return;
    }
    // The controller has run dry while a job or maintenance program was still marked as running:
    // that is how a normal end is recognized. Setting Idle first makes sure the end is reported
    // once.
    state.setProcessState(MachineState::Idle);
    emit processRateUpdate(1.0, 1.0, 0);
    emit processFinished();
}

QString KestroMachineBehavior::applyUserOriginMode(const QString &text) const
{
    if (!m_userOriginMode)
        return text;
    QString result = text;
    // Swaps each "$H" for a move to the user origin with S0. With the origin at (10, 5) it becomes
    // "G1X10.00Y5.00S0F5500".
    result.replace(
            QStringLiteral("$H"),
            QStringLiteral("G1X%1Y%2S0F5500").arg(fixed(m_userOriginX), fixed(m_userOriginY)));
    return result;
}

void KestroMachineBehavior::executeMaintenance(const QString &program)
{
    MachineDebug::log(QStringLiteral("MachineBehavior::executeMaintenance()"));
    if (!m_controller || m_retired)
        return;
    if (state.getProcessState() == MachineState::Processing) {
        MachineDebug::error(QStringLiteral("Error::executeMaintenance() machine state is process"));
        return;
    }
    m_controller->resume();
    m_controller->addJob(Job(convertToSafetyCode(program), Job::Maintenance));
    // Unlike moveTo(), this marks the state, so updateProgressRates() reports progress and finally
    // processFinished for the program.
    state.setProcessState(MachineState::Maintenance);
}

/*
 * Drives the Nibbet Pro on top of the Pellam behaviour, adding exhaust fan control, a passcode
 * lock, its own settings and firmware update. Fan and settings requests go through m_commands,
 * with the link put in command mode first and back in G-code mode afterwards. The fan is switched
 * on when a job is accepted, and both a stop and a finished run send its end request. While the
 * machine is locked the step only restarts its timer. A firmware update writes the main image,
 * waits, writes the radio image and then closes the port.
 */
#include "nibbetpromachinebehavior.h"

#include "device.h"
#include "firmwaredata.h"
#include "grblcontroller.h"
#include "machinedebug.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <optional>

namespace {

std::optional<double> toDouble(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Accepts whole numbers only: "40" gives 40, while "40.5" gives no value and so ends the settings
// read.
std::optional<int> toInt(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

NibbetProMachineBehavior::NibbetProMachineBehavior(Device *device)
    : PellamMachineBehavior(device)
    , m_commands(device, false)
    , m_stmPath(stmImagePath())
    , m_espPath(espImagePath())
{}

NibbetProMachineBehavior::~NibbetProMachineBehavior() = default;

QString NibbetProMachineBehavior::stmImagePath()
{
    return QStringLiteral(":/firmware/firmware/nibbetlaserpro/NibbetProSTM_v") + FirmwareVersion
           + QStringLiteral(".mot");
}

QString NibbetProMachineBehavior::espImagePath()
{
    return QStringLiteral(":/firmware/firmware/nibbetlaserpro/NibbetProESP_v") + FirmwareVersion
           + QStringLiteral(".bin");
}

void NibbetProMachineBehavior::setFirmwareImages(const QString &stmPath, const QString &espPath)
{
    m_stmPath = stmPath;
    m_espPath = espPath;
}

void NibbetProMachineBehavior::setMode(CommunicationMode mode)
{
    m_commands.link().setMode(mode);
}

QString NibbetProMachineBehavior::getLine(int timeoutMs)
{
    return m_commands.link().getLine(timeoutMs);
}

QString NibbetProMachineBehavior::getCommand()
{
    return m_commands.link().getCommand(m_commands.timings().configReplyMs);
}

// Sends a request without reading a reply here. It does nothing unless the device is held, and
// leaves the link in G-code mode, ready for job lines.
void NibbetProMachineBehavior::control(const QByteArray &request)
{
    if (!holdsDevice())
        return;
    setMode(CommandMode);
    m_commands.link().send(request);
    setMode(GcodeMode);
}

void NibbetProMachineBehavior::processStart(QString gcode)
{
    const std::optional<QString> text = preparedJob(gcode);
    if (!text) {
        if (m_controller)
            refuseDialect(gcode);
        return;
    }
    // The exhaust fan only for a job that goes: nothing would switch it off after a refusal.
    // Queued lines go out from the next step on, so the fan still starts before the first.
    if (startJob(*text))
        control("C02\n");
}

void NibbetProMachineBehavior::processStop()
{
    // The job is stopped before control() switches the link to command mode.
    PellamMachineBehavior::processStop();
    control("C03\n");
}

// A run that ends by itself needs the same request as a stop, since processStart switched the fan
// on.
void NibbetProMachineBehavior::runEnded()
{
    control("C03\n");
}

void NibbetProMachineBehavior::runExhaustFan(bool enable)
{
    // Switching off by hand sends C06, not the C03 used after a job.
    control(enable ? QByteArrayLiteral("C02\n") : QByteArrayLiteral("C06\n"));
}

void NibbetProMachineBehavior::updateLoop()
{
    if (!m_timer)
        return;
    // A locked machine takes nothing but its passcode: no polling, no streaming, no reports.
    if (state.isAuthorizationRequired() && holdsDevice()) {
        // Restarting the timer keeps the loop alive, so normal steps resume once tryAuthorize
        // clears the flag.
        m_timer->stop();
        m_timer->start(StepIntervalMs);
        return;
    }
    PellamMachineBehavior::updateLoop();
}

ConnectionError NibbetProMachineBehavior::connectionCheck()
{
    bool locked = false;
    const ConnectionError result = m_commands.link().connectionCheck(ReferenceVersion, &locked);
    // The lock is separate from the result. The flag set here makes updateLoop skip its work, and
    // an accepted key in tryAuthorize clears it.
    if (locked) {
        state.setAuthorizationRequired(true);
        emit authorizeChanged(false);
    }
    return result;
}

void NibbetProMachineBehavior::setCommunicationConfig()
{
    m_controller->setTxRxChunkSize(TxChunkSize, RxChunkSize);
}

void NibbetProMachineBehavior::loadMachineConfig()
{
    if (!holdsDevice())
        return;
    setMode(CommandMode);
    // Read in this order; the first reply that is no number ends the read.
    const std::pair<QByteArray, const char *> doubles[] = {
            {"G14\n", "Load offset x failed."},
            {"G15\n", "Load offset y failed."},
    };
    // The position in this list fixes the slot in settings: 0 idle fan, 1 processing fan, 2 fan
    // delay, 3 opened LED. Reordering it means changing the setters below.
    const std::pair<QByteArray, const char *> ints[] = {
            {"G25\n", "Load idling fan power failed."},
            {"G26\n", "Load processing fan power failed."},
            {"G35\n", "Load fan off delay failed."},
            {"G24\n", "Load opened LED power failed."},
    };
    // Flow comes first, so water[0] is the flow and water[1] the temperature when the config is
    // filled.
    const std::pair<QByteArray, const char *> readings[] = {
            {"G28\n", "Load water flow value failed."},
            {"G29\n", "Load water temperature failed."},
    };
    double offset[2] = {};
    int settings[4] = {};
    double water[2] = {};
    // Restores G-code mode before reporting. It returns nothing, so a loop can write "return
    // fail(...)" to leave the whole method with no config emitted.
    const auto fail = [this](const char *warning) {
        setMode(GcodeMode);
        MachineDebug::error(QString::fromLatin1(warning));
    };
    for (int i = 0; i < 2; ++i) {
        const std::optional<double> value = toDouble(m_commands.configRequest(doubles[i].first));
        if (!value)
            return fail(doubles[i].second);
        offset[i] = *value;
    }
    for (int i = 0; i < 4; ++i) {
        const std::optional<int> value = toInt(m_commands.configRequest(ints[i].first));
        if (!value)
            return fail(ints[i].second);
        settings[i] = *value;
    }
    for (int i = 0; i < 2; ++i) {
        const std::optional<double> value = toDouble(m_commands.configRequest(readings[i].first));
        if (!value)
            return fail(readings[i].second);
        water[i] = *value;
    }
    const QString lock = m_commands.configRequest("G18\n");
    // Unlike the numbers above, a refused lock query is only logged and the config is still
    // delivered.
    if (lock.contains(QLatin1String("NG")))
        MachineDebug::error(QStringLiteral("config 'authorizeEnabled' load failed."));
    setMode(GcodeMode);

    // Built and emitted after the link is back in G-code mode, so listeners find it ready for job
    // lines.
    MachineConfig config;
    config.setOffset(QPointF(offset[0], offset[1]));
    config.setFanPowerIdle(settings[0]);
    config.setFanPowerProcess(settings[1]);
    config.setFanOffDelay(settings[2]);
    config.setLedPowerOpened(settings[3]);
    config.setAuthorizeEnabled(lock.contains(QLatin1String("true")));
    config.setWaterTemperature(water[1]);
    config.setWaterFlowValue(water[0]);
    emit machineConfigLoaded(config);
}

void NibbetProMachineBehavior::setMachineConfig(MachineConfig config)
{
    if (!holdsDevice())
        return;
    // Offsets get two decimals, the rest are whole numbers: an x offset of 3.5 becomes "P06,3.50"
    // and an idle fan power of 30 becomes "P17,30". S02 must stay last, as it stores what the
    // lines before it set. The water readings are not sent back.
    const std::pair<QByteArray, const char *> steps[] = {
            {"P06," + QByteArray::number(config.offset().x(), 'f', 2) + '\n',
             "Set offset x failed."},
            {"P07," + QByteArray::number(config.offset().y(), 'f', 2) + '\n',
             "Set offset y failed."},
            {"P17," + QByteArray::number(config.fanPowerIdle()) + '\n',
             "Set Idle Fan Power failed."},
            {"P18," + QByteArray::number(config.fanPowerProcess()) + '\n',
             "Set Process Fan Power failed."},
            {"P21," + QByteArray::number(config.fanOffDelay()) + '\n',
             "Set Process Fan Delay failed."},
            {"P16," + QByteArray::number(config.ledPowerOpened()) + '\n',
             "Set Opened LED Power failed."},
            {"S02\n", "Store configuration failed."},
    };
    setMode(CommandMode);
    for (const auto &[request, warning] : steps) {
        if (m_commands.configRequest(request) == CommandModeLink::Refused) {
            setMode(GcodeMode);
            MachineDebug::error(QString::fromLatin1(warning));
            return;
        }
    }
    setMode(GcodeMode);
}

void NibbetProMachineBehavior::captureRequest()
{
    if (state.isCapturing() || !holdsDevice())
        return;
    // Set before the capture so a second request is turned away, and cleared below whether or not
    // an image came.
    state.setCapturing(true);
    emit machineStateUpdate(state);
    const EngraverCommands::CaptureResult result = m_commands.capture("G34\n");
    if (result.error)
        emit captured(result.image, result.cameraId, *result.error);
    state.setCapturing(false);
    emit machineStateUpdate(state);
}

void NibbetProMachineBehavior::setPasscode(bool enable, int key)
{
    if (!holdsDevice())
        return;
    emit setPasscodeSuccessed(m_commands.setPasscode(enable, key));
}

void NibbetProMachineBehavior::tryAuthorize(int key)
{
    if (!holdsDevice())
        return;
    const bool accepted = m_commands.tryAuthorize(key);
    // Cleared before the signal, so listeners that look at the state already see it unlocked.
    if (accepted)
        state.setAuthorizationRequired(false);
    emit authorizeChanged(accepted);
}

bool NibbetProMachineBehavior::writeStmFirmware()
{
    NibbetProSTMFirmware image;
    if (!image.load(m_stmPath)) {
        MachineDebug::error(QFile::exists(m_stmPath)
                                    ? QStringLiteral("STM Firmware data is damaged")
                                    : QStringLiteral("STM Firmware data is not found"));
        return false;
    }
    return m_commands.writeMainImage(image.pages(), image.address(), image.data());
}

bool NibbetProMachineBehavior::writeEspFirmware()
{
    // The loader class is the one the Nibbet laser uses; only the path differs.
    NibbetESPFirmware image;
    if (!image.load(m_espPath)) {
        MachineDebug::error(QStringLiteral("ESP Firmware data is not found"));
        return false;
    }
    return m_commands.writeRadioImage(image.data());
}

void NibbetProMachineBehavior::firmwareUpdate()
{
    if (!holdsDevice())
        return;
    // Checked apart from the radio image because the wait has to fall between the two.
    if (!writeStmFirmware()) {
        emit firmwareUpdatedFinished(false);
        return;
    }
    // The main controller restarts into its new firmware before the radio module's turn.
    QElapsedTimer settle;
    settle.start();
    // Waits in slices of 20 ms so that an interruption request ends the wait within about one
    // slice. A setting of 50 takes three slices, about 60 ms. This thread handles no events
    // meanwhile, and an interruption cuts short only the wait: the radio image is still written.
    while (settle.elapsed() < m_commands.timings().settleAfterMainImageMs
           && !QThread::currentThread()->isInterruptionRequested())
        QThread::msleep(20);
    if (!writeEspFirmware()) {
        emit firmwareUpdatedFinished(false);
        return;
    }
    m_commands.finishUpdate();
    // Reported before the port closes: the facade lets go of this behaviour as soon as it hears
    // of the closing, and a result sent after that would never arrive.
    emit firmwareUpdatedFinished(true);
    closeDevice();
}

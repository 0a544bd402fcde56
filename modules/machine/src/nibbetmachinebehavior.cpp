/*
 * Drives the Nibbet laser on top of the Tolvar behaviour. The device line is used in two modes: in
 * G-code mode the inherited step runs, while in command mode requests such as reading and writing
 * settings go through m_commands and the step only drains the line. A method that enters command
 * mode for such a request has to switch back on each way out. connectionCheck may find the machine
 * locked, which holds the step at draining until tryAuthorize succeeds.
 */
#include "nibbetmachinebehavior.h"

#include "device.h"
#include "firmwaredata.h"
#include "machinedebug.h"

#include "grblcontroller.h"

#include <QFile>
#include <QTimer>

#include <optional>

namespace {

// Keeps a reply of "0" apart from one that is no number: the first gives 0.0, the second no value.
std::optional<double> toDouble(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

NibbetMachineBehavior::NibbetMachineBehavior(Device *device)
    : TolvarMachineBehavior(device)
    , m_commands(device, true)
    , m_stmPath(stmImagePath())
    , m_espPath(espImagePath())
{
    // Until the start has switched the machine to G-code mode the step only drains the line,
    // so that no status request is answered into the switch's own read.
    m_commands.link().setModeField(CommandMode);
}

NibbetMachineBehavior::~NibbetMachineBehavior() = default;

QString NibbetMachineBehavior::stmImagePath()
{
    return QStringLiteral(":/firmware/firmware/nibbetlaser/NibbetSTM_v") + FirmwareVersion
           + QStringLiteral(".mot");
}

QString NibbetMachineBehavior::espImagePath()
{
    return QStringLiteral(":/firmware/firmware/nibbetlaser/NibbetESP_v") + FirmwareVersion
           + QStringLiteral(".bin");
}

void NibbetMachineBehavior::setFirmwareImages(const QString &stmPath, const QString &espPath)
{
    m_stmPath = stmPath;
    m_espPath = espPath;
}

void NibbetMachineBehavior::setMode(CommunicationMode mode)
{
    m_commands.link().setMode(mode);
}

QString NibbetMachineBehavior::getLine(int timeoutMs)
{
    return m_commands.link().getLine(timeoutMs);
}

QString NibbetMachineBehavior::getCommand()
{
    return m_commands.link().getCommand(m_commands.timings().configReplyMs);
}

QString NibbetMachineBehavior::closingLines() const
{
    if (m_userOriginMode)
        return TolvarMachineBehavior::closingLines();
    return QStringLiteral("\nG30\n");
}

// The switch to G-code mode comes last; until then updateLoop drains the line instead of running
// the inherited step. Without a controller or the device the mode is left unchanged.
void NibbetMachineBehavior::startLoop()
{
    TolvarMachineBehavior::startLoop();
    if (!controller() || !holdsDevice())
        return;
    setMode(GcodeMode);
}

void NibbetMachineBehavior::updateLoop()
{
    if (!m_timer)
        return;
    // A locked machine, or one in command mode, gets no inherited step: incoming bytes are read
    // and dropped.
    if ((state.isAuthorizationRequired() || mode() == CommandMode) && holdsDevice()
        && device->isOpen()) {
        // Stopped for the length of the read and then started again, so the next step comes
        // DrainIntervalMs after this one ends. If the device closed meanwhile, control falls
        // through to the base step.
        m_timer->stop();
        if (device->bytesAvailable() == 0)
            device->waitForData(DrainIntervalMs);
        device->safeReadAll();
        if (device->isOpen()) {
            m_timer->start(DrainIntervalMs);
            return;
        }
    }
    TolvarMachineBehavior::updateLoop();
}

ConnectionError NibbetMachineBehavior::connectionCheck()
{
    bool locked = false;
    const ConnectionError result = m_commands.link().connectionCheck(ReferenceVersion, &locked);
    // The lock is reported apart from the result: the flag makes updateLoop drain the line, and
    // the signal tells listeners that the machine is not authorized.
    if (locked) {
        state.setAuthorizationRequired(true);
        emit authorizeChanged(false);
    }
    return result;
}

void NibbetMachineBehavior::setCommunicationConfig()
{
    m_controller->setTxRxChunkSize(TxChunkSize, RxChunkSize);
}

void NibbetMachineBehavior::loadMachineConfig()
{
    if (!holdsDevice())
        return;
    setMode(CommandMode);
    const std::optional<double> x = toDouble(m_commands.configRequest("G14\n"));
    if (!x) {
        // Back to G-code mode before leaving, otherwise updateLoop would go on draining the line
        // and not reach the inherited step.
        setMode(GcodeMode);
        MachineDebug::error(QStringLiteral("Load offset x failed."));
        return;
    }
    const std::optional<double> y = toDouble(m_commands.configRequest("G15\n"));
    if (!y) {
        setMode(GcodeMode);
        MachineDebug::error(QStringLiteral("Load offset y failed."));
        return;
    }
    const QString lock = m_commands.configRequest("G18\n");
    // A refused lock query is logged but does not end the load; the config shows authorization
    // enabled only if the reply contains "true".
    if (lock.contains(QLatin1String("NG")))
        MachineDebug::error(QStringLiteral("config 'authorizeEnabled' load failed."));
    setMode(GcodeMode);

    MachineConfig config;
    config.setOffset(QPointF(*x, *y));
    config.setAuthorizeEnabled(lock.contains(QLatin1String("true")));
    emit machineConfigLoaded(config);
}

void NibbetMachineBehavior::setMachineConfig(MachineConfig config)
{
    if (!holdsDevice())
        return;
    // Sent in this order, with S02 last so that it stores the values set before it. An x offset of
    // 1.5 goes out as "P06,1.50" and a newline.
    const std::pair<QByteArray, const char *> steps[] = {
            {"P06," + QByteArray::number(config.offset().x(), 'f', 2) + '\n',
             "Set offset x failed."},
            {"P07," + QByteArray::number(config.offset().y(), 'f', 2) + '\n',
             "Set offset y failed."},
            {"S02\n", "Store configuration failed."},
    };
    setMode(CommandMode);
    for (const auto &[request, warning] : steps) {
        // A refused value ends the list before S02, so the values already accepted are not stored
        // by this call.
        if (m_commands.configRequest(request) == CommandModeLink::Refused) {
            setMode(GcodeMode);
            MachineDebug::error(QString::fromLatin1(warning));
            return;
        }
    }
    setMode(GcodeMode);
}

void NibbetMachineBehavior::captureRequest()
{
    if (state.isCapturing() || !holdsDevice())
        return;
    // Published before the capture starts, so listeners see the busy state and the check above
    // turns away a second request meanwhile.
    state.setCapturing(true);
    emit machineStateUpdate(state);
    const EngraverCommands::CaptureResult result = m_commands.capture("G20\n");
    // Only a result whose error field holds a value is reported; otherwise listeners get just the
    // state updates.
    if (result.error)
        emit captured(result.image, result.cameraId, *result.error);
    state.setCapturing(false);
    emit machineStateUpdate(state);
}

void NibbetMachineBehavior::setPasscode(bool enable, int key)
{
    if (!holdsDevice())
        return;
    emit setPasscodeSuccessed(m_commands.setPasscode(enable, key));
}

void NibbetMachineBehavior::tryAuthorize(int key)
{
    if (!holdsDevice())
        return;
    const bool accepted = m_commands.tryAuthorize(key);
    if (accepted)
        state.setAuthorizationRequired(false);
    emit authorizeChanged(accepted);
}

bool NibbetMachineBehavior::writeStmFirmware()
{
    NibbetSTMFirmware image;
    if (!image.load(m_stmPath)) {
        // Loading fails for a missing file and for a damaged one; looking for the path picks the
        // message.
        MachineDebug::error(QFile::exists(m_stmPath)
                                    ? QStringLiteral("STM Firmware data is damaged")
                                    : QStringLiteral("STM Firmware data is not found"));
        return false;
    }
    return m_commands.writeMainImage(image.sectors(), image.address(), image.data());
}

bool NibbetMachineBehavior::writeEspFirmware()
{
    NibbetESPFirmware image;
    if (!image.load(m_espPath)) {
        MachineDebug::error(QStringLiteral("ESP Firmware data is not found"));
        return false;
    }
    return m_commands.writeRadioImage(image.data());
}

void NibbetMachineBehavior::firmwareUpdate()
{
    if (!holdsDevice())
        return;
    // The radio image is written only after the main image succeeded. On either failure this
    // method leaves the port open and skips finishUpdate.
    if (!writeStmFirmware() || !writeEspFirmware()) {
        emit firmwareUpdatedFinished(false);
        return;
    }
    m_commands.finishUpdate();
    // Reported before the port closes: the facade lets go of this behaviour as soon as it hears
    // of the closing, and a result sent after that would never arrive.
    emit firmwareUpdatedFinished(true);
    closeDevice();
}

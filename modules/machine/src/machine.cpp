#include "machine.h"

#include "connectionobserver.h"
#include "device.h"
#include "machinedebug.h"

#include <QThread>

#include <utility>

Machine::Machine()
    : Machine(&createMachineBehavior, DiscoveryEnvironment::system())
{}

Machine::Machine(MachineBehaviorFactory factory, DiscoveryEnvironment environment)
    : QObject(nullptr)
    , m_factory(std::move(factory))
{
    qRegisterMetaType<MachineState>("MachineState");
    qRegisterMetaType<MachineConfig>("MachineConfig");
    qRegisterMetaType<VenderSetting>("VenderSetting");
    qRegisterMetaType<CaptureError>("CaptureError");
    qRegisterMetaType<JobEnd>("JobEnd");

    m_connectionObserver = new ConnectionObserver(std::move(environment));
    m_connectionThread = m_connectionObserver->connectionThread();
    connect(m_connectionObserver, &ConnectionObserver::connected, this,
            qOverload<Device *, const DeviceIdentity &>(&Machine::onDeviceConnected));
    connect(m_connectionObserver, &ConnectionObserver::disconnected, this,
            &Machine::onDeviceDisconnected);
}

Machine::~Machine()
{
    // The connection thread ends only once the behaviour is out of its waits.
    emit _interruptWaits(MachineBehavior::InterruptEverything);
    releaseBehavior();
    delete m_connectionObserver;
}

int Machine::machineSeriesOf(FirmType type)
{
    switch (type) {
    case FirmType::NibbetLaser:
    case FirmType::NibbetLaserPro:
        return 1;
    case FirmType::Pellam:
        return 2;
    case FirmType::Dunmore:
        return 3;
    case FirmType::OrrinA:
    case FirmType::OrrinB:
    case FirmType::OrrinC:
    case FirmType::OrrinD:
        return 4;
    default:
        return 0;
    }
}

void Machine::processStart(const QString &gcode)
{
    MachineDebug::log(QStringLiteral("Machine::processStart"));
    emit _processStart(gcode);
}

void Machine::startWithRawGcode(const QString &gcode)
{
    MachineDebug::log(QStringLiteral("Machine::startWithRawGcode"));
    emit _processStartWithRaw(gcode);
}

void Machine::processStop()
{
    MachineDebug::log(QStringLiteral("Machine::processStop"));
    // A stop must not wait behind a read from a machine that answers late or not at all.
    emit _interruptWaits(MachineBehavior::InterruptEverything);
    emit _processStop();
}

void Machine::pause()
{
    MachineDebug::log(QStringLiteral("Machine::pause"));
    // The job stream in flight goes on whole; only the waits for replies give way.
    emit _interruptWaits(MachineBehavior::InterruptReplies);
    emit _pause(++m_userCommands);
}

void Machine::resume()
{
    MachineDebug::log(QStringLiteral("Machine::resume"));
    emit _resume(++m_userCommands);
}

void Machine::goToOrigin()
{
    MachineDebug::log(QStringLiteral("Machine::goToOrigin"));
    emit _goToOrigin();
}

void Machine::runAirAssist(bool enable)
{
    MachineDebug::log(QStringLiteral("Machine::runAirAssist"));
    emit _runAirAssist(enable);
}

void Machine::runExhaustFan(bool enable)
{
    MachineDebug::log(QStringLiteral("Machine::runExhaustFan"));
    emit _runExhaustFan(enable);
}

void Machine::sendProcessData(const QString &gcode, const QString &filename)
{
    MachineDebug::log(QStringLiteral("Machine::sendProcessData"));
    emit _sendProcessData(gcode, filename);
}

void Machine::moveTo(QPointF position, int speed)
{
    emit _moveTo(position, speed);
}

void Machine::moveRect(QRectF rect, int speed)
{
    emit _moveRect(rect, speed);
}

void Machine::setDriverPower(int x, int y)
{
    emit _setDriverPower(x, y);
}

void Machine::tryAuthorize(int key)
{
    emit _tryAuthorize(key);
}

void Machine::setAutoInterval(bool enable, int process, int interval)
{
    emit _setAutoInterval(enable, process, interval);
}

void Machine::setUserOriginMode(bool enable, double x, double y)
{
    m_userOriginMode = enable;
    m_userOrigin = enable ? QPointF(x, y) : QPointF(0.0, 0.0);
    emit _setUserOriginMode(enable, x, y);
}

void Machine::close()
{
    if (isConnected()) {
        emit _interruptWaits(MachineBehavior::InterruptEverything);
        emit closeDevice();
    }
}

bool Machine::isStateCurrent() const
{
    return !m_behavior || m_state.userCommandsTaken() == m_userCommands;
}

void Machine::machineStateUpdated(MachineState state)
{
    m_state = state;
    emit machineStateDidUpdated();
    if (m_state.getProcessState() == MachineState::Processing && !m_state.isSafety())
        emit stopProcessBySafetyWarning();
}

void Machine::machineConfigUpdated(MachineConfig config)
{
    m_machineConfig = config;
    m_machineConfigReported = true;
    emit machineConfigDidUpdated();
}

void Machine::venderSettingUpdated(VenderSetting setting)
{
    m_venderSetting = setting;
    emit venderSettingDidUpdated();
}

void Machine::onDeviceConnected(Device *device)
{
    onDeviceConnected(device, device->identity());
}

void Machine::onDeviceConnected(Device *device, const DeviceIdentity &identity)
{
    releaseBehavior();

    MachineBehavior *behavior = m_factory ? m_factory(device, identity.firmType) : nullptr;
    if (!behavior) {
        MachineDebug::error(QStringLiteral("No behaviour for the connected machine"));
        // Nothing would ever close the port again, and discovery only looks while it is closed:
        // hand it back so that the machine shows as not connected and the search goes on.
        const bool wasConnected = isConnected();
        m_machineSeries = NoMachineSeries;
        m_state = MachineState();
        releaseDevice(device, identity.session);
        if (wasConnected)
            emit disconnected();
        return;
    }
    m_behavior = behavior;
    // What the previous machine reported is no statement about this one.
    m_machineConfigReported = false;
    m_machineSeries = machineSeriesOf(identity.firmType);
    m_firmType = identity.firmType;
    m_grblVersion = identity.versionString;
    m_firmwareVersion = identity.versionNumber;
    // The behaviour leaves the device alone once it is closed or serves the next machine.
    m_behavior->setDeviceSession(identity.session);

    m_behavior->moveToThread(m_connectionThread);
    wireBehavior();

    // Queued ahead of every command sent in answer to connected.
    emit execute();
    emit connected();
}

void Machine::onDeviceDisconnected(Device *)
{
    // The closing of a port that no behaviour took: nothing was reported connected.
    if (!m_behavior && !isConnected())
        return;
    // The behaviour can no longer tell: its signals are cut below. A job or head move that was
    // running ends here, with the reason.
    const bool jobRunning = m_behavior && m_state.getProcessState() != MachineState::Idle;
    // The last state published must be the machine's end: port closed, no job. Its alarms and
    // pauses went with it; the name of its last status stays for the record.
    m_state.reset();
    m_userOriginMode = false;
    m_userOrigin = QPointF(0.0, 0.0);
    m_machineConfig = MachineConfig();
    m_machineConfigReported = false;
    m_venderSetting = VenderSetting();
    m_machineSeries = NoMachineSeries;
    releaseBehavior();
    emit machineStateDidUpdated();
    emit disconnected();
    // Last: whoever is told may show a box and wait in it, and the machine found again
    // meanwhile must not be undone by anything left of this disconnection.
    if (jobRunning)
        emit processFailed(JobEnd::connectionLost());
}

template<typename... Args>
auto Machine::ifCurrentBehavior(quint64 session, void (Machine::*handler)(Args...))
{
    return [this, session, handler](Args... args) {
        if (session == m_behaviorSession)
            (this->*handler)(std::move(args)...);
    };
}

void Machine::wireBehavior()
{
    MachineBehavior *b = m_behavior;
    QList<QMetaObject::Connection> &c = m_behaviorConnections;
    const quint64 session = ++m_behaviorSession;

    c << connect(this, &Machine::execute, b, &MachineBehavior::startLoop);

    // Reports are queued, and cutting a connection does not take back what it has already
    // posted: a behaviour reports on until its deletion reaches the connection thread, and such a
    // report would bring a machine that is gone back into the state (port open, job running).
    // Each report therefore comes through a connection that knows its behaviour's session.
    c << connect(b, &MachineBehavior::processRateUpdate, this,
                 ifCurrentBehavior(session, &Machine::processRateUpdated));
    c << connect(b, &MachineBehavior::processFinished, this,
                 ifCurrentBehavior(session, &Machine::processFinished));
    c << connect(b, &MachineBehavior::processFailed, this,
                 ifCurrentBehavior(session, &Machine::processFailed));
    c << connect(b, &MachineBehavior::machineStateUpdate, this,
                 ifCurrentBehavior(session, &Machine::machineStateUpdated));
    c << connect(b, &MachineBehavior::machineConfigLoaded, this,
                 ifCurrentBehavior(session, &Machine::machineConfigUpdated));
    c << connect(b, &MachineBehavior::venderSettingLoaded, this,
                 ifCurrentBehavior(session, &Machine::venderSettingUpdated));
    c << connect(b, &MachineBehavior::captured, this,
                 ifCurrentBehavior(session, &Machine::captured));
    c << connect(b, &MachineBehavior::firmwareUpdatedFinished, this,
                 ifCurrentBehavior(session, &Machine::firmwareUpdateFinished));
    c << connect(b, &MachineBehavior::setPasscodeSuccessed, this,
                 ifCurrentBehavior(session, &Machine::setPasscodeSuccessed));
    c << connect(b, &MachineBehavior::authorizeChanged, this,
                 ifCurrentBehavior(session, &Machine::authorizeChanged));
    c << connect(b, &MachineBehavior::processDataFailed, this,
                 ifCurrentBehavior(session, &Machine::processDataFailed));

    // Direct: it must act while the connection thread is still busy with what came before.
    c << connect(this, &Machine::_interruptWaits, b, &MachineBehavior::interruptWaits,
                 Qt::DirectConnection);
    c << connect(this, &Machine::closeDevice, b, &MachineBehavior::closeDevice);
    c << connect(this, &Machine::_processStart, b, &MachineBehavior::processStart);
    c << connect(this, &Machine::_processStartWithRaw, b, &MachineBehavior::processStartWithRow);
    c << connect(this, &Machine::_processStop, b, &MachineBehavior::processStop);
    c << connect(this, &Machine::_pause, b, &MachineBehavior::takePause);
    c << connect(this, &Machine::_resume, b, &MachineBehavior::takeResume);
    c << connect(this, &Machine::_goToOrigin, b, &MachineBehavior::goToOrigin);
    c << connect(this, &Machine::_moveTo, b, &MachineBehavior::moveTo);
    c << connect(this, &Machine::_moveRect, b, &MachineBehavior::moveRect);
    c << connect(this, &Machine::_runAirAssist, b, &MachineBehavior::runAirAssist);
    c << connect(this, &Machine::_runExhaustFan, b, &MachineBehavior::runExhaustFan);
    c << connect(this, &Machine::_sendProcessData, b, &MachineBehavior::sendProcessData);
    c << connect(this, &Machine::_setDriverPower, b, &MachineBehavior::setDriverPower);
    c << connect(this, &Machine::_tryAuthorize, b, &MachineBehavior::tryAuthorize);
    c << connect(this, &Machine::_setUserOriginMode, b, &MachineBehavior::setUserOriginMode);
    c << connect(this, &Machine::_setAutoInterval, b, &MachineBehavior::setAutoInterval);
    c << connect(this, &Machine::capture, b, &MachineBehavior::captureRequest);
    c << connect(this, &Machine::loadMachineConfig, b, &MachineBehavior::loadMachineConfig);
    c << connect(this, &Machine::setMachineConfig, b, &MachineBehavior::setMachineConfig);
    c << connect(this, &Machine::loadVenderSetting, b, &MachineBehavior::loadVenderSetting);
    c << connect(this, &Machine::setVenderSetting, b, &MachineBehavior::setVenderSetting);
    c << connect(this, &Machine::firmwareUpdate, b, &MachineBehavior::firmwareUpdate);
    c << connect(this, &Machine::setPasscode, b, &MachineBehavior::setPasscode);
}

void Machine::releaseBehavior()
{
    // Whatever the released behaviour has sent and is still on its way is dropped.
    ++m_behaviorSession;
    m_userCommands = 0;
    for (const QMetaObject::Connection &connection : std::as_const(m_behaviorConnections))
        disconnect(connection);
    m_behaviorConnections.clear();
    if (m_behavior) {
        m_behavior->deleteLater();
        m_behavior = nullptr;
    }
}

void Machine::releaseDevice(Device *device, quint64 session)
{
    // The device belongs to the connection thread; by the time this runs there, discovery may
    // already have reopened it for another machine, which must keep its port.
    QMetaObject::invokeMethod(
            device,
            [device, session] {
                // A board's identity is handed back the same way, though its port never opened.
                if (device->session() == session)
                    device->close();
            },
            Qt::QueuedConnection);
}

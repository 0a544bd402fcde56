#pragma once

#include "device.h"
#include "discoveryenvironment.h"
#include "jobend.h"
#include "machinebehavior.h"
#include "machinebehaviorfactory.h"
#include "machineconfig.h"
#include "machineinfo.h"
#include "machinestate.h"
#include "vendersetting.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVersionNumber>

class ConnectionObserver;
class Device;
class QThread;

// The one object through which the user interface talks to a machine. It owns discovery and
// through it the connection thread; when a machine is found it creates that family's behaviour,
// moves it to the connection thread and wires one queued signal per operation to it. Commands
// never block; results come back as signals. Lives on the GUI thread; nothing of it may be used
// from another thread.
class Machine : public QObject
{
    Q_OBJECT
public:
    // The program's own behaviours and the computer's ports and board library.
    Machine();
    // factory makes the behaviour of a found machine; environment is what discovery looks at.
    Machine(MachineBehaviorFactory factory, DiscoveryEnvironment environment);
    // Ends the connection thread (see ConnectionObserver); the behaviour is deleted there.
    ~Machine() override;

    // Job and head commands, queued to the behaviour in the order they are called; without a
    // machine they go nowhere.
    void processStart(const QString &gcode);
    void startWithRawGcode(const QString &gcode);
    void processStop();
    void pause();
    void resume();
    void goToOrigin();
    void runAirAssist(bool enable);
    void runExhaustFan(bool enable);
    void sendProcessData(const QString &gcode, const QString &filename);
    void moveTo(QPointF position, int speed);
    void moveRect(QRectF rect, int speed);
    void setDriverPower(int x, int y);
    void tryAuthorize(int key);
    void setAutoInterval(bool enable, int process, int interval);
    // Stores the origin, (0, 0) when off, and passes the arguments on unchanged.
    void setUserOriginMode(bool enable, double x, double y);
    // Closes the connected machine's connection; nothing without a machine.
    void close();

    MachineState getState() const { return m_state; }
    // Whether getState() was published after the machine's behaviour took the user's latest
    // pause or resume. Until then its pause flags are a picture from before the user's command.
    bool isStateCurrent() const;
    MachineConfig machineConfig() const { return m_machineConfig; }
    // Whether the connected machine has reported its configuration yet; until then
    // machineConfig() holds defaults, which must never be written back over its real values.
    bool isMachineConfigReported() const { return m_machineConfigReported; }
    VenderSetting venderSetting() const { return m_venderSetting; }
    QString grblVersion() const { return m_grblVersion; }
    QVersionNumber firmwareVersion() const { return m_firmwareVersion; }
    // Controller kind of the last connected machine; kept after it goes.
    FirmType firmType() const { return m_firmType; }
    // 0 first-generation serial, 1 the engravers, 2 second-generation CO2, 3 Dunmore, 4 Orrin,
    // 5 none connected.
    int machineSeries() const { return m_machineSeries; }
    bool isConnected() const { return m_machineSeries != NoMachineSeries; }
    QPointF userOrigin() const { return m_userOrigin; }
    bool isUserOriginMode() const { return m_userOriginMode; }
    ConnectionObserver *connectionObserver() const { return m_connectionObserver; }

    static constexpr int NoMachineSeries = 5;
    static int machineSeriesOf(FirmType type);

signals:
    void connected();
    void disconnected();
    void machineStateDidUpdated();
    // A state report while processing says the chiller is off; repeats with every such report.
    void stopProcessBySafetyWarning();
    void machineConfigDidUpdated();
    void venderSettingDidUpdated();
    void processRateUpdated(double processRate, double sendingRate, int remainingTime);
    void processFinished();
    // The job or head move ended other than by running to its end, or was not started; the
    // reason's text() is for the user. Comes instead of processFinished, never with it.
    void processFailed(JobEnd end);
    void captured(QImage image, int cameraId, CaptureError error);
    void firmwareUpdateFinished(bool isSuccess);
    void setPasscodeSuccessed(bool isSuccess);
    void authorizeChanged(bool isSuccess);
    // sendProcessData did not store the file under filename.
    void processDataFailed(QString filename, ProcessDataFailure failure);

    // Emitted by the user interface itself; each reaches the behaviour's slot of the same role.
    void capture();
    void loadMachineConfig();
    void setMachineConfig(MachineConfig config);
    void loadVenderSetting();
    void setVenderSetting(VenderSetting setting);
    void firmwareUpdate();
    void setPasscode(bool enable, int key);

    // For the behaviour only: starts its loop ahead of any command.
    void execute();

    // The command signals that carry the public commands to the behaviour.
    void _processStart(QString gcode);
    void _processStartWithRaw(QString gcode);
    void _processStop();
    void _pause(quint64 number);
    void _resume(quint64 number);
    void _goToOrigin();
    void _runAirAssist(bool enable);
    void _runExhaustFan(bool enable);
    void _sendProcessData(QString gcode, QString filename);
    void _moveTo(QPointF position, int speed);
    void _moveRect(QRectF rect, int speed);
    void _setDriverPower(int x, int y);
    void _tryAuthorize(int key);
    void _setAutoInterval(bool enable, int process, int interval);
    void _setUserOriginMode(bool enable, double x, double y);
    void closeDevice();
    // Reaches the behaviour directly, on this thread, ahead of a stop, pause or close
    // (MachineBehavior::interruptWaits).
    void _interruptWaits(int scope);

public slots:
    void machineStateUpdated(MachineState state);
    void machineConfigUpdated(MachineConfig config);
    void venderSettingUpdated(VenderSetting setting);
    // identity: what discovery found, taken on the connection thread.
    void onDeviceConnected(Device *device, const DeviceIdentity &identity);
    // Reads the identity from the device: only while its thread leaves it alone.
    void onDeviceConnected(Device *device);
    void onDeviceDisconnected(Device *device);

private:
    void wireBehavior();
    void releaseBehavior();
    // handler, called only while the behaviour wired in session is still the current one.
    template<typename... Args>
    auto ifCurrentBehavior(quint64 session, void (Machine::*handler)(Args...));
    // Closes the device on its own thread, unless it has been closed or reopened since session.
    void releaseDevice(Device *device, quint64 session);

    MachineBehaviorFactory m_factory;
    FirmType m_firmType = FirmType::None;
    int m_machineSeries = NoMachineSeries;
    QString m_grblVersion;
    QVersionNumber m_firmwareVersion;
    bool m_userOriginMode = false;
    QPointF m_userOrigin{0.0, 0.0};
    QThread *m_connectionThread = nullptr;
    MachineBehavior *m_behavior = nullptr;
    QList<QMetaObject::Connection> m_behaviorConnections;
    // Counts the behaviours wired and released; a report counts only in the session it was
    // sent in.
    quint64 m_behaviorSession = 0;
    // The user's pauses and resumes sent to the current behaviour.
    quint64 m_userCommands = 0;
    MachineConfig m_machineConfig;
    bool m_machineConfigReported = false;
    VenderSetting m_venderSetting;
    MachineState m_state;
    ConnectionObserver *m_connectionObserver = nullptr;
};

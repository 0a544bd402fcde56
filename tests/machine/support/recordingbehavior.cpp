/*
 * Takes the place of a machine behaviour and writes down what it is asked to do. The factory gives
 * its behaviours one shared log; each registers there on construction and passes the number it
 * gets back with every recorded text, so calls of successive behaviours can be told apart. The log
 * guards its data with a mutex, so one thread can read it while another records. Closing the
 * device, the vendor settings and the polling loop do real work as well.
 */
#include "recordingbehavior.h"

#include <machine/device.h>
#include <machine/machinebehaviorfactory.h>

#include <QThread>
#include <QTimer>

QList<BehaviorLog::Call> BehaviorLog::calls() const
{
    // The list is returned by value, so the caller can walk it while behaviours go on recording.
    std::lock_guard lock(m_mutex);
    return m_calls;
}

QStringList BehaviorLog::texts(int behavior) const
{
    std::lock_guard lock(m_mutex);
    QStringList texts;
    for (const Call &call : m_calls) {
        if (call.behavior == behavior)
            texts.append(call.text);
    }
    return texts;
}

int BehaviorLog::createdCount() const
{
    std::lock_guard lock(m_mutex);
    return m_created;
}

int BehaviorLog::destroyedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_destroyed;
}

QList<FirmType> BehaviorLog::firmTypes() const
{
    std::lock_guard lock(m_mutex);
    return m_firmTypes;
}

QList<QThread *> BehaviorLog::destroyThreads() const
{
    std::lock_guard lock(m_mutex);
    return m_destroyThreads;
}

MachineBehavior *BehaviorLog::current() const
{
    std::lock_guard lock(m_mutex);
    return m_current.data();
}

void BehaviorLog::setHook(std::function<void(const QString &)> hook)
{
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

int BehaviorLog::created(MachineBehavior *behavior, FirmType type)
{
    std::lock_guard lock(m_mutex);
    m_current = behavior;
    m_firmTypes.append(type);
    // The new count doubles as the behaviour's number, the one texts() filters by.
    return ++m_created;
}

void BehaviorLog::record(int behavior, const QString &text)
{
    // The hook is copied under the lock but run without it, so it may block or read the log
    // without holding up other threads. The call is appended only after the hook returns, so a
    // hook that reads the log does not find the call it was run for.
    std::function<void(const QString &)> hook;
    {
        std::lock_guard lock(m_mutex);
        hook = m_hook;
    }
    if (hook)
        hook(text);
    std::lock_guard lock(m_mutex);
    m_calls.append({behavior, text, QThread::currentThread()});
}

void BehaviorLog::destroyed(int)
{
    std::lock_guard lock(m_mutex);
    ++m_destroyed;
    // Appended together with the count under one lock, so destroyThreads() has an entry for each
    // destruction, in order.
    m_destroyThreads.append(QThread::currentThread());
}

RecordingBehavior::RecordingBehavior(Device *device, std::shared_ptr<BehaviorLog> log)
    : MachineBehavior(device)
    , m_log(std::move(log))
{
    m_id = m_log->created(this, device->firmType());
}

RecordingBehavior::~RecordingBehavior()
{
    m_log->destroyed(m_id);
}

MachineBehaviorFactory RecordingBehavior::factory(std::shared_ptr<BehaviorLog> log)
{
    // The lambda holds its own share of the log, which therefore lives as long as the factory or a
    // behaviour made by it. The firm type argument is unused because the constructor asks the
    // device.
    return [log](Device *device, FirmType) -> MachineBehavior * {
        return new RecordingBehavior(device, log);
    };
}

void RecordingBehavior::record(const QString &text)
{
    m_log->record(m_id, text);
}

void RecordingBehavior::processStart(QString gcode)
{
    record(QStringLiteral("processStart(%1)").arg(gcode));
}

void RecordingBehavior::processStartWithRow(QString gcode)
{
    record(QStringLiteral("processStartWithRow(%1)").arg(gcode));
}

void RecordingBehavior::processStop()
{
    record(QStringLiteral("processStop()"));
}

void RecordingBehavior::pause()
{
    record(QStringLiteral("pause()"));
}

void RecordingBehavior::resume()
{
    record(QStringLiteral("resume()"));
}

void RecordingBehavior::goToOrigin()
{
    record(QStringLiteral("goToOrigin()"));
}

void RecordingBehavior::runAirAssist(bool enable)
{
    // The flag is written as a number: true gives "runAirAssist(1)".
    record(QStringLiteral("runAirAssist(%1)").arg(enable));
}

void RecordingBehavior::runExhaustFan(bool enable)
{
    record(QStringLiteral("runExhaustFan(%1)").arg(enable));
}

void RecordingBehavior::sendProcessData(QString gcode, QString filename)
{
    // Both values go into one arg() call, so a "%2" inside the G-code is not taken for the place
    // of the file name.
    record(QStringLiteral("sendProcessData(%1,%2)").arg(gcode, filename));
}

void RecordingBehavior::moveTo(QPointF position, int speed)
{
    record(QStringLiteral("moveTo(%1,%2,%3)").arg(position.x()).arg(position.y()).arg(speed));
}

void RecordingBehavior::moveRect(QRectF rect, int speed)
{
    // Records width and height, not the opposite corner: a rectangle at 10,20 sized 30 by 40 with
    // speed 600 gives "moveRect(10,20,30,40,600)".
    record(QStringLiteral("moveRect(%1,%2,%3,%4,%5)")
                   .arg(rect.x())
                   .arg(rect.y())
                   .arg(rect.width())
                   .arg(rect.height())
                   .arg(speed));
}

void RecordingBehavior::setDriverPower(int x, int y)
{
    record(QStringLiteral("setDriverPower(%1,%2)").arg(x).arg(y));
}

void RecordingBehavior::setUserOriginMode(bool enable, double x, double y)
{
    record(QStringLiteral("setUserOriginMode(%1,%2,%3)").arg(enable).arg(x).arg(y));
}

void RecordingBehavior::setAutoInterval(bool enable, int process, int interval)
{
    record(QStringLiteral("setAutoInterval(%1,%2,%3)").arg(enable).arg(process).arg(interval));
}

void RecordingBehavior::closeDevice()
{
    // Recorded first, so a hook runs while the device has not yet been closed by this call.
    record(QStringLiteral("closeDevice()"));
    device->close();
    state.reset();
}

void RecordingBehavior::loadMachineConfig()
{
    record(QStringLiteral("loadMachineConfig()"));
}

void RecordingBehavior::setMachineConfig(MachineConfig config)
{
    // Only the rotary diameter stands for the whole configuration in the text.
    record(QStringLiteral("setMachineConfig(%1)").arg(config.rotaryDiameter()));
}

void RecordingBehavior::loadVenderSetting()
{
    record(QStringLiteral("loadVenderSetting()"));
    MachineBehavior::loadVenderSetting();
}

void RecordingBehavior::setVenderSetting(VenderSetting setting)
{
    record(QStringLiteral("setVenderSetting(%1)").arg(setting.xAxisStepLength()));
    MachineBehavior::setVenderSetting(setting);
}

void RecordingBehavior::captureRequest()
{
    record(QStringLiteral("captureRequest()"));
}

void RecordingBehavior::firmwareUpdate()
{
    record(QStringLiteral("firmwareUpdate()"));
}

void RecordingBehavior::setPasscode(bool enable, int key)
{
    record(QStringLiteral("setPasscode(%1,%2)").arg(enable).arg(key));
}

void RecordingBehavior::tryAuthorize(int key)
{
    record(QStringLiteral("tryAuthorize(%1)").arg(key));
}

void RecordingBehavior::startLoop()
{
    record(QStringLiteral("startLoop()"));
    m_timer = new QTimer(this);
    // Single shot, and started again at the end of updateLoop(), so the 10 ms count from the end
    // of one round to the start of the next.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &RecordingBehavior::updateLoop);
    m_timer->start(10);
}

void RecordingBehavior::updateLoop()
{
    // Reading notices a pulled cable: the device closes and reports it.
    if (device->isOpen()) {
        // A wait of 0 ms checks the port once without blocking the thread's other events.
        if (device->bytesAvailable() == 0)
            device->waitForReadyRead(0);
        device->safeReadAll();
    }
    // Started again even when the device is closed, so polling carries on if it is opened later.
    m_timer->start(10);
}

ConnectionError RecordingBehavior::connectionCheck()
{
    // Succeeds without sending anything or leaving a record.
    return ConnectionError::NoError;
}

void RecordingBehavior::setCommunicationConfig() {}

QString RecordingBehavior::convertToSafetyCode(QString gcode)
{
    return gcode;
}

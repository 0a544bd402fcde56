#pragma once

#include <machine/machinebehavior.h>
#include <machine/machinebehaviorfactory.h>
#include <machine/machineinfo.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

class QThread;
class QTimer;

// What the behaviours of one test did, shared by the test thread and the connection thread.
class BehaviorLog
{
public:
    struct Call
    {
        int behavior = 0; // which behaviour, counted from 1 in order of creation
        QString text;     // "processStart(G1)", "startLoop()"
        QThread *thread = nullptr;
    };

    QList<Call> calls() const;
    // The texts of one behaviour's calls, in order.
    QStringList texts(int behavior) const;
    int createdCount() const;
    int destroyedCount() const;
    QList<FirmType> firmTypes() const;
    QList<QThread *> destroyThreads() const;
    // The newest behaviour while it lives.
    MachineBehavior *current() const;

    // Called on the connection thread with each call's text before it is recorded; a test blocks
    // in it to stand for a read that takes its time.
    void setHook(std::function<void(const QString &text)> hook);

private:
    friend class RecordingBehavior;
    int created(MachineBehavior *behavior, FirmType type);
    void record(int behavior, const QString &text);
    void destroyed(int behavior);

    mutable std::mutex m_mutex;
    QList<Call> m_calls;
    QList<FirmType> m_firmTypes;
    QList<QThread *> m_destroyThreads;
    QPointer<MachineBehavior> m_current;
    int m_created = 0;
    int m_destroyed = 0;
    std::function<void(const QString &)> m_hook;
};

// A behaviour that records every operation with the thread it ran on. Its loop polls the device
// (so a pulled cable closes it, as a driver's streaming would) and closeDevice closes the device,
// as the drivers do.
class RecordingBehavior : public MachineBehavior
{
    Q_OBJECT
public:
    RecordingBehavior(Device *device, std::shared_ptr<BehaviorLog> log);
    ~RecordingBehavior() override;

    Device *machineDevice() const { return device; }

    void processStart(QString gcode) override;
    void processStartWithRow(QString gcode) override;
    void processStop() override;
    void pause() override;
    void resume() override;
    void goToOrigin() override;
    void runAirAssist(bool enable) override;
    void runExhaustFan(bool enable) override;
    void sendProcessData(QString gcode, QString filename) override;
    void moveTo(QPointF position, int speed) override;
    void moveRect(QRectF rect, int speed) override;
    void setDriverPower(int x, int y) override;
    void setUserOriginMode(bool enable, double x, double y) override;
    void setAutoInterval(bool enable, int process, int interval) override;
    void closeDevice() override;
    void loadMachineConfig() override;
    void setMachineConfig(MachineConfig config) override;
    // Recorded, then left to the base: these machines have no vendor setting.
    void loadVenderSetting() override;
    void setVenderSetting(VenderSetting setting) override;
    void captureRequest() override;
    void firmwareUpdate() override;
    void setPasscode(bool enable, int key) override;
    void tryAuthorize(int key) override;
    void startLoop() override;
    void updateLoop() override;
    ConnectionError connectionCheck() override;
    void setCommunicationConfig() override;
    QString convertToSafetyCode(QString gcode) override;

    // A factory that makes one of these for every controller kind.
    static MachineBehaviorFactory factory(std::shared_ptr<BehaviorLog> log);

private:
    void record(const QString &text);

    std::shared_ptr<BehaviorLog> m_log;
    int m_id = 0;
    QTimer *m_timer = nullptr;
};

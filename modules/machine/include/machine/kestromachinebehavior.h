#pragma once

#include "kestrocontroller.h"
#include "machinebehavior.h"

#include <QElapsedTimer>
#include <QString>

#include <mutex>

class QTimer;

// The behaviour of the machines built on the Kestro controller board (the Dunmore and the four
// Orrin models). It reaches the board only through the board library: jobs, head moves and
// homing through its KestroController, job files downloaded under a name, and the board's user
// and vendor parameters. The device it is given stays closed; it only carries the detected name
// and kind, and the behaviour hands it back (kind cleared, aboutToClose) when the board is lost.
class KestroMachineBehavior : public MachineBehavior
{
    Q_OBJECT
public:
    static constexpr int StepIntervalMs = 5;
    static constexpr int ProgressIntervalMs = 1000;
    static constexpr int StateIntervalMs = 200;
    // Pieces of a job file as the board takes them in a download.
    static constexpr int DownloadPieceSize = 1024;
    // The board keeps the rotary circle pulse and roller diameter in thousandths, in signed
    // 32-bit registers: a larger value would not be the value written.
    static constexpr double MaxRotaryValue = 2147483.647;

    // device: carries the detected board's name and kind, not owned.
    explicit KestroMachineBehavior(Device *device);
    ~KestroMachineBehavior() override;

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
    void loadVenderSetting() override;
    void setVenderSetting(VenderSetting setting) override;
    void captureRequest() override;
    void firmwareUpdate() override;
    void setPasscode(bool enable, int key) override;
    void tryAuthorize(int key) override;
    void startLoop() override;
    void updateLoop() override;
    // Raises the board library's abort, so that the wait on the board running on the connection
    // thread ends at once; it stays raised until the slot of every request announced so has
    // run. Thread-safe.
    void interruptWaits(int scope) override;

    ConnectionError connectionCheck() override;
    void setCommunicationConfig() override;
    QString convertToSafetyCode(QString gcode) override;

    void updateMachineState();
    void updateProgressRates();
    void updateStatus();
    // Replaces every homing command ("$H") by a move to the user origin while it is on.
    QString applyUserOriginMode(const QString &text) const;
    void executeMaintenance(const QString &program);
    // One to 99 boards are plugged in.
    bool isConnect() const;

    // Null before startLoop.
    KestroController *controller() const { return m_controller; }
    // How often progress is published while a job runs, ProgressIntervalMs unless set.
    void setProgressInterval(int milliseconds) { m_progressIntervalMs = milliseconds; }
    MachineState machineState() const { return state; }
    bool isUserOriginMode() const { return m_userOriginMode; }
    QPointF userOrigin() const { return QPointF(m_userOriginX, m_userOriginY); }

private:
    // The first line names the board's dialect.
    static bool isKestroDialect(const QString &gcode);
    void startJob(const QString &gcode);
    // The board is gone: the library's connection closed and the device handed back to
    // discovery, once.
    void dropConnection();
    // The slot of a request announced by interruptWaits has begun: the last one lowers the
    // abort again, so that the request itself reaches the board.
    void takeInterrupt();
    bool isInterruptPending() const;

    QTimer *m_timer = nullptr;
    QElapsedTimer m_lastProgress;
    QElapsedTimer m_lastState;
    bool m_userOriginMode = false;
    double m_userOriginX = 0.0;
    double m_userOriginY = 0.0;
    double m_driverPowerX = 0.0;
    double m_driverPowerY = 0.0;
    KestroController *m_controller = nullptr;
    bool m_retired = false;
    int m_progressIntervalMs = ProgressIntervalMs;

    // Requests announced and not yet taken, and the widest scope among them. Guarded: the
    // facade's thread raises, the connection thread takes.
    mutable std::mutex m_interruptMutex;
    int m_interruptRequests = 0;
    int m_interruptScope = 0;
};

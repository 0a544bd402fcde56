#pragma once

#include "machinebehavior.h"

#include <QElapsedTimer>
#include <QString>

class GrblController;
class QTimer;

// The behaviour of the Gen1 serial machines (the Tolvar models and the two older ones): prepares
// their G-code (dialect check, driver-power line, user origin, closing move), runs head moves as
// laser-off maintenance jobs, checks the connection once at start and publishes state and
// progress. It owns the streaming controller and the timer that steps it, 5 ms after the end of
// each step, so steps and slots never overlap.
//
// Its skeleton (start, step, publication, user origin, raw start, pause, resume, stop, close,
// driver power, intervals) is shared by the other serial families, which override the
// controller's budget and their own operations.
class TolvarMachineBehavior : public MachineBehavior
{
    Q_OBJECT
public:
    static constexpr int TxChunkSize = 64;
    static constexpr int RxChunkSize = 256;
    static constexpr int StepIntervalMs = 5;
    static constexpr int ProgressIntervalMs = 1000;
    static constexpr int StateIntervalMs = 200;

    // device: the machine's open port, not owned.
    explicit TolvarMachineBehavior(Device *device);
    ~TolvarMachineBehavior() override;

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
    void captureRequest() override;
    void firmwareUpdate() override;
    void setPasscode(bool enable, int key) override;
    void tryAuthorize(int key) override;
    void startLoop() override;
    void updateLoop() override;

    ConnectionError connectionCheck() override;
    void setCommunicationConfig() override;
    QString convertToSafetyCode(QString gcode) override;

    void updateMachineState();
    // Publishes state and progress when they are due; for families that wait inside operations.
    void updateStatus();
    void updateProgressRates();
    // Puts the driver-power line in front of the text.
    QString applyParameter(const QString &text) const;
    // Replaces every return to the origin ("G30") by a move to the user origin while it is on;
    // a text handed over by move is changed where it stands.
    QString applyUserOriginMode(QString text) const;
    // Runs a laser-off program unless a job is running; queued behind a running head move.
    void executeMaintenance(const QString &program);

    // Null before startLoop.
    GrblController *controller() const { return m_controller; }
    // The step timer runs: false before startLoop and once the device has left this behaviour's
    // session.
    bool isStepping() const;
    MachineState machineState() const { return state; }

protected:
    // The family's streaming controller on the device, made by startLoop; the caller owns it.
    virtual GrblController *createController();
    // What follows every job of processStart: the head goes back to the (user) origin.
    virtual QString closingLines() const;
    // A job or head move has run to its end and been reported.
    virtual void runEnded();
    // Queues the job and sets the process state; a job the controller refuses, or that a locked
    // machine would refuse line by line, leaves it idle and is reported with processFailed.
    // Whether the job runs.
    bool startJob(const QString &text);
    // A job text of another machine's dialect: nothing is sent, and the requester is told.
    void refuseDialect(const QString &gcode);
    // False, after stopping the steps for good, once the device has left the session this
    // behaviour was made for; nothing may touch the device then.
    bool holdsDevice();

    QTimer *m_timer = nullptr;
    QElapsedTimer m_lastProgress;
    QElapsedTimer m_lastState;
    bool m_userOriginMode = false;
    double m_userOriginX = 0.0;
    double m_userOriginY = 0.0;
    double m_driverPowerX = 400.0;
    double m_driverPowerY = 800.0;
    GrblController *m_controller = nullptr;
    bool m_retired = false;
};

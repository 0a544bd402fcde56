#pragma once

#include "jobend.h"
#include "machineconfig.h"
#include "machinestate.h"
#include "vendersetting.h"

#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

class Device;

// Result of a capture request; every value but CaptureSuccess comes with a null image.
enum CaptureError {
    CaptureSuccess = 0,
    CaptureDenied = 1,       // the machine refused to take a picture
    CaptureImageTimeout = 2, // the picture did not arrive in time
    CaptureSizeTimeout = 3,  // the machine did not answer the request in time
    CaptureNoPicture = 4,    // no picture at all: the USB camera is missing or gave no frame
};

Q_DECLARE_METATYPE(CaptureError)

// Why a process file did not reach the controller's memory (sendProcessData).
enum class ProcessDataFailure {
    FileNotWritten = 0, // the job file could not be written or read here; nothing was sent
    Refused = 1,        // the board did not take the announcement of the file; nothing was sent
    // A piece did not reach the board, or the stored job could not be read back as sent: the
    // board may keep a part of it, or the whole job, under its name (vexmo.h, VX_StrtDownFile).
    Cut = 2,
};

Q_DECLARE_METATYPE(ProcessDataFailure)

// The driver of one connected machine family. The facade creates it on the GUI thread, moves it
// to the connection thread and reaches it only through queued signals, so every slot runs there,
// one at a time and in the order the facade emitted them; results come back as signals carrying
// copies. Created without a parent so that it can move; deleted with deleteLater once its
// connections are cut.
class MachineBehavior : public QObject
{
    Q_OBJECT
public:
    ~MachineBehavior() override;

    // How far a request of the facade reaches ahead of its queued slot (interruptWaits).
    enum Interrupt {
        // The waits for the machine's replies; what is being written goes on whole.
        InterruptReplies = 1,
        // Every wait on the machine, writes included.
        InterruptEverything = 2,
    };

public slots:
    // Starts a job of the machine's own dialect; text of another dialect is refused.
    virtual void processStart(QString gcode) = 0;
    // Runs the text line by line unchanged, without the job checks.
    virtual void processStartWithRow(QString gcode) = 0;
    virtual void processStop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void goToOrigin() = 0;
    virtual void runAirAssist(bool enable) = 0;
    virtual void runExhaustFan(bool enable) = 0;
    // Stores the job in the controller's memory under filename without starting it.
    virtual void sendProcessData(QString gcode, QString filename) = 0;
    // Position in mm, speed in mm/min.
    virtual void moveTo(QPointF position, int speed) = 0;
    virtual void moveRect(QRectF rect, int speed) = 0;
    virtual void setDriverPower(int x, int y) = 0;
    virtual void setUserOriginMode(bool enable, double x, double y) = 0;
    // process seconds of running, then interval seconds of pause.
    virtual void setAutoInterval(bool enable, int process, int interval) = 0;
    virtual void closeDevice() = 0;
    // Emits machineConfigLoaded.
    virtual void loadMachineConfig() = 0;
    virtual void setMachineConfig(MachineConfig config) = 0;
    // Emits venderSettingLoaded; a family without vendor setting answers nothing.
    virtual void loadVenderSetting();
    virtual void setVenderSetting(VenderSetting setting);
    // Emits captured.
    virtual void captureRequest() = 0;
    // Emits firmwareUpdatedFinished.
    virtual void firmwareUpdate() = 0;
    // key: four digits. Emits setPasscodeSuccessed.
    virtual void setPasscode(bool enable, int key) = 0;
    // Emits authorizeChanged.
    virtual void tryAuthorize(int key) = 0;
    // Creates the streaming controller and the loop timer on the connection thread.
    virtual void startLoop() = 0;
    virtual void updateLoop() = 0;
    // Reached through a direct connection: runs on the facade's thread, at once, just before
    // the stop, pause or close it announces is queued. It ends the waits on the machine that
    // would hold that request back (scope: Interrupt), and must therefore be thread-safe. A
    // behaviour whose waits cannot block for long does nothing.
    virtual void interruptWaits(int scope);

    // The user's pause and resume, numbered by the facade: every state published from here on
    // carries the number (MachineState::userCommandsTaken).
    void takePause(quint64 number);
    void takeResume(quint64 number);

public:
    // The device session the behaviour was made for (Device::session()); set by whoever creates
    // it before it moves to the connection thread. Without it the behaviour takes the session
    // current when it starts.
    void setDeviceSession(quint64 session);

    virtual ConnectionError connectionCheck() = 0;
    // The family's transmit and receive chunk sizes for the streaming controller.
    virtual void setCommunicationConfig() = 0;
    // The same moves with the laser off.
    virtual QString convertToSafetyCode(QString gcode) = 0;

signals:
    // At most every 200 ms from the loop, and after the behaviour's own changes.
    void machineStateUpdate(MachineState state);
    // Fractions processed and sent (1.0 or more: finished), remaining time in seconds; at most
    // once a second.
    void processRateUpdate(double processRate, double sendingRate, int remainingTime);
    void processFinished();
    // The job (or head move) ended other than by running to its end, or was not started; in
    // place of processFinished, never together with it.
    void processFailed(JobEnd end);
    // cameraId is -1 when the machine's reply held no number.
    void captured(QImage image, int cameraId, CaptureError error);
    void machineConfigLoaded(MachineConfig config);
    void venderSettingLoaded(VenderSetting setting);
    void firmwareUpdatedFinished(bool isSuccess);
    void authorizeChanged(bool isSuccess);
    void setPasscodeSuccessed(bool isSuccess);
    // sendProcessData did not store the file under filename; a stored one says nothing.
    void processDataFailed(QString filename, ProcessDataFailure failure);

protected:
    // device: the connected machine's, not owned; used on the connection thread only.
    explicit MachineBehavior(Device *device);

    // True while the device is still in the session this behaviour was made for: once it was
    // closed (and maybe opened again for another machine) the behaviour must leave it alone.
    bool isDeviceSessionCurrent();

    Device *device = nullptr;
    MachineState state;

private:
    quint64 m_deviceSession = 0;
    bool m_deviceSessionSet = false;
};

#pragma once

#include <machine/machinestate.h>

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QTime>
#include <QTimer>

class Machine;
class Ui_DebugWindow;

// The developer's console: the feeds and status table of the machine log, and a raw G-code job
// run on the connected machine, once or in a loop, with its times and progress. The program
// never opens it on its own; whoever opens it hands it the machine with setMachine. Start and
// Origin without a connected machine say so and do nothing; Stop and Pause do nothing.
class DebugWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The most of a G-code text dropped on the window that its text box takes: some million
    // lines, far beyond a job of the work area, and laid out in a few hundred MB.
    static constexpr qint64 MaxDroppedBytes = qint64(32) * 1024 * 1024;

    explicit DebugWindow(QWidget *parent = nullptr);
    ~DebugWindow() override;

    // The machine is not owned; nullptr detaches the window from the one set before.
    void setMachine(Machine *machine);
    Machine *machine() const { return m_machine; }

    void processStart();
    void processStop();
    void setProgressBarStyleToActive(bool active);
    void updatePauseButtonState();
    void resetLoopCount();
    void updateLoopCount();
    void clearConsole();
    int loopCount() const { return m_loopCount; }
    QString gcode() const { return m_gcode; }

    // "hh:mm:ss", hours with as many digits as they need.
    static QString secondsToTimeLabel(int seconds);

    // Lines the three consoles keep; older lines go.
    static constexpr int ConsoleLineLimit = 64;

public slots:
    void onStartButtonPushed();
    void onStopButtonPushed();
    void onPauseButtonPushed();
    void onOriginButtonPushed();
    void onResetConsoleButtonPushed();
    void onConsoleEnableCheckBoxChanged(bool enable);

    void onConnected();
    void onDisconnected();
    void onMachineStateDidUpdated();
    void onProcessFinished();
    void onProcessRateUpdated(double processRate, double sendingRate, int remainingTime);

    void onUpdateConsole(QString string);
    void onUpdateReadConsole(QString string);
    void onUpdateWriteConsole(QString string);
    void onUpdateStatusView(QList<QString> stringList);

    void onUpdateJobTimeLabel();
    void onUpdateDebugTimeLabel();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Says so in a message box when no machine is connected.
    bool checkConnected();

    Ui_DebugWindow *ui = nullptr;
    Machine *m_machine = nullptr;
    QList<QMetaObject::Connection> m_machineConnections;
    QString m_gcode;
    QTimer m_jobTimer;
    QTime m_jobStartTime;
    QTimer m_debugTimer;
    QTime m_debugStartTime;
    int m_loopCount = 0;
};

/*
 * Runs typed or dropped G-code on the machine and shows log, progress and run times, with an
 * optional loop. Start copies the text into m_gcode and hands it over through processStart(); each
 * processFinished from the machine raises the loop count and, while the loop box is ticked, calls
 * processStart() again with the same copy. Log text arrives separately, as signals of the shared
 * MachineDebug object. setMachine() has to supply a machine before the buttons can act on one.
 */
#include "debugwindow.h"

#include "mainwindow.h"
#include "progressdialog.h"
#include "ui_debugwindow.h"

#include <machine/machine.h>
#include <machine/machinedebug.h>
#include <machine/timeestimator.h>
#include <svg/regularfile.h>
#include <widgets/messagedialog.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {

const char *const ActiveBarStyle = "QProgressBar{border:1px solid grey; background-color: white;}"
                                   "QProgressBar::chunk{background-color:#ffdd00; width:10px;}";
const char *const IdleBarStyle = "QProgressBar{border:1px solid grey; background-color: white;}"
                                 "QProgressBar::chunk{background-color:#009919; width:10px;}";

// The console takes G-code written by hand or saved as text, by the complete suffix, as typed.
bool isJobFileSuffix(const QString &path)
{
    // completeSuffix() takes everything after the first dot, so job.gcode passes, while
    // part.v2.gcode gives v2.gcode and is refused. Case counts: job.GCODE is refused too.
    const QString suffix = QFileInfo(path).completeSuffix();
    return suffix == QLatin1String("gcode") || suffix == QLatin1String("txt");
}

// Seconds from start to now; a start never set counts as no time. QTime wraps at midnight,
// which a long loop run may cross.
int secondsSince(const QTime &start)
{
    if (!start.isValid())
        return 0;
    // From 23:59:50 to 00:00:10 secsTo() gives -86380, and adding the 86400 seconds of a day makes
    // it 20. Whole days are lost, as QTime holds no date.
    int seconds = start.secsTo(QTime::currentTime());
    if (seconds < 0)
        seconds += 24 * 60 * 60;
    return seconds;
}

} // namespace

DebugWindow::DebugWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_DebugWindow)
{
    ui->setupUi(this);
    setAcceptDrops(true);

    connect(ui->startButton, &QPushButton::clicked, this, &DebugWindow::onStartButtonPushed);
    connect(ui->stopButton, &QPushButton::clicked, this, &DebugWindow::onStopButtonPushed);
    connect(ui->pauseButton, &QPushButton::clicked, this, &DebugWindow::onPauseButtonPushed);
    connect(ui->originButton, &QPushButton::clicked, this, &DebugWindow::onOriginButtonPushed);
    connect(ui->resetConsoleButton, &QPushButton::clicked, this,
            &DebugWindow::onResetConsoleButtonPushed);
    connect(ui->consoleEnableCheckBox, &QCheckBox::toggled, this,
            &DebugWindow::onConsoleEnableCheckBoxChanged);

    connect(&m_jobTimer, &QTimer::timeout, this, &DebugWindow::onUpdateJobTimeLabel);
    connect(&m_debugTimer, &QTimer::timeout, this, &DebugWindow::onUpdateDebugTimeLabel);

    MachineDebug *log = MachineDebug::sharedInstance();
    connect(log, &MachineDebug::updateConsole, this, &DebugWindow::onUpdateConsole);
    connect(log, &MachineDebug::updateReadConsole, this, &DebugWindow::onUpdateReadConsole);
    connect(log, &MachineDebug::updateWriteConsole, this, &DebugWindow::onUpdateWriteConsole);
    connect(log, &MachineDebug::updateStatus, this, &DebugWindow::onUpdateStatusView);
    // toggled fires on a change only, so the box's initial state has to be passed on by hand.
    log->setEnable(ui->consoleEnableCheckBox->isChecked());

    setProgressBarStyleToActive(false);
    resetLoopCount();
    ui->connectionStatusLabel->setText(
            QStringLiteral("<span style=\"color:red;\">● </span>Disconnected."));

    // Text is appended to these three without end, so the oldest lines are dropped beyond the
    // limit; the status view is replaced whole and needs none.
    for (QPlainTextEdit *view : {ui->console, ui->writeConsole, ui->readConsole})
        view->setMaximumBlockCount(ConsoleLineLimit);
}

DebugWindow::~DebugWindow()
{
    delete ui;
}

// Dropping the old connections first keeps a former machine from driving this window. Passing the
// same machine again would otherwise run onProcessFinished() twice per job, counting two passes
// and starting two. Null detaches the window.
void DebugWindow::setMachine(Machine *machine)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_machineConnections))
        disconnect(connection);
    m_machineConnections.clear();
    m_machine = machine;
    if (!machine)
        return;
    m_machineConnections = {
            connect(machine, &Machine::processRateUpdated, this,
                    &DebugWindow::onProcessRateUpdated),
            connect(machine, &Machine::machineStateDidUpdated, this,
                    &DebugWindow::onMachineStateDidUpdated),
            connect(machine, &Machine::processFinished, this, &DebugWindow::onProcessFinished),
            connect(machine, &Machine::connected, this, &DebugWindow::onConnected),
            connect(machine, &Machine::disconnected, this, &DebugWindow::onDisconnected),
    };
}

bool DebugWindow::checkConnected()
{
    if (m_machine && m_machine->isConnected())
        return true;
    MessageDialog::showCaution(MainWindow::tr("No machine is connected"),
                               MainWindow::tr("Please connect the machine and try again."));
    return false;
}

void DebugWindow::onStartButtonPushed()
{
    // Without a machine on the line nothing would run while the clocks counted, and a loop
    // would wait for a finish that never comes.
    if (!checkConnected())
        return;
    clearConsole();
    MachineDebug::log(QStringLiteral("@ Start button pushed"));
    // Loop passes resend this copy, so edits or a file dropped during a run take effect at the
    // next Start.
    m_gcode = ui->gcodeTextBox->toPlainText();
    ui->jobTimeLabel->setText(secondsToTimeLabel(secondsSince(m_jobStartTime)));
    setProgressBarStyleToActive(true);

    TimeEstimator estimator;
    estimator.calculate(m_gcode);
    ui->estimateTimeLabel->setText(secondsToTimeLabel(estimator.timeSec()));

    // This clock runs on across loop passes, while processStart() sets the job clock afresh for
    // each: at the start of a third pass of 60 seconds, the debug time is about 120 and the job
    // time 0.
    m_debugStartTime = QTime::currentTime();
    m_debugTimer.start(1000);
    // repaint() draws at once instead of waiting for the event loop, so the emptied consoles and
    // the estimate are on screen before the job is handed over.
    ui->centralwidget->repaint();
    processStart();
}

// Uses m_machine unchecked, so a caller has to test it first, as Start and onProcessFinished() do.
void DebugWindow::processStart()
{
    m_machine->startWithRawGcode(m_gcode);
    m_jobStartTime = QTime::currentTime();
    m_jobTimer.start(1000);
}

void DebugWindow::onStopButtonPushed()
{
    if (!m_machine)
        return;
    MachineDebug::log(QStringLiteral("@ Stop button pushed"));
    m_debugTimer.stop();
    processStop();
}

void DebugWindow::processStop()
{
    if (!m_machine)
        return;
    // Cleared before the machine is told to stop: if stopping brings a processFinished,
    // onProcessFinished() would otherwise find the loop still on and start the job again.
    ui->loopCheckBox->setChecked(false);
    ui->loopCheckBox->repaint();
    m_machine->processStop();
    m_jobTimer.stop();
}

void DebugWindow::onPauseButtonPushed()
{
    if (!m_machine)
        return;
    // clicked arrives after a checkable button has flipped, so checked here means the user has
    // just asked for a pause.
    if (ui->pauseButton->isChecked())
        m_machine->pause();
    else
        m_machine->resume();
    updatePauseButtonState();
}

void DebugWindow::updatePauseButtonState()
{
    if (!m_machine)
        return;
    // Until the machine has taken the press, the published state is from before it: the button
    // shows the press.
    const bool paused = m_machine->isStateCurrent() ? m_machine->getState().isPause()
                                                    : ui->pauseButton->isChecked();
    // setChecked() does not emit clicked, so following the machine's state sends no pause or
    // resume back to it.
    ui->pauseButton->setChecked(paused);
    ui->pauseButton->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    ui->pauseButton->repaint();
}

void DebugWindow::onOriginButtonPushed()
{
    if (!checkConnected())
        return;
    MachineDebug::log(QStringLiteral("@ Origin button pushed."));
    m_machine->goToOrigin();
    setProgressBarStyleToActive(true);
}

void DebugWindow::onResetConsoleButtonPushed()
{
    resetLoopCount();
    clearConsole();
}

void DebugWindow::onConsoleEnableCheckBoxChanged(bool enable)
{
    MachineDebug::sharedInstance()->setEnable(enable);
}

void DebugWindow::onConnected()
{
    ui->connectionStatusLabel->setText(
            QStringLiteral("<span style=\"color:green;\">● </span>Connected."));
}

void DebugWindow::onDisconnected()
{
    ui->connectionStatusLabel->setText(
            QStringLiteral("<span style=\"color:red;\">● </span>Disconnected."));
}

void DebugWindow::onMachineStateDidUpdated()
{
    if (!m_machine)
        return;
    const MachineState state = m_machine->getState();
    // A pause or resume that did not come from this button shows up here as a mismatch, and the
    // button is moved to match once the state is current.
    if (state.isPause() != ui->pauseButton->isChecked())
        updatePauseButtonState();
}

void DebugWindow::onProcessFinished()
{
    setProgressBarStyleToActive(false);
    // Counted before any restart, so the label already includes the pass just ended. Start does
    // not reset the count; the console reset button does.
    updateLoopCount();
    if (m_machine && ui->loopCheckBox->isChecked())
        processStart();
}

void DebugWindow::onProcessRateUpdated(double processRate, double sendingRate, int remainingTime)
{
    // An update with a rate of -1 is skipped whole, remaining time included, so the labels and the
    // bar keep what they last showed.
    if (processRate == -1.0)
        return;
    ui->processRateLabel->setText(QString::number(processRate * 100.0, 'f', 2) + QLatin1Char('%'));
    // The cast drops the fraction: a rate of 0.256 reads 25.60% in the label and sets the bar to
    // 25.
    ui->ProcessRateProgressBar->setValue(static_cast<int>(processRate * 100.0));

    ui->ProcessRateProgressBar->setStyleSheet(ProgressDialog::sentShareStyleSheet(sendingRate));
    ui->remainingTimeLabel->setText(secondsToTimeLabel(remainingTime));
}

void DebugWindow::setProgressBarStyleToActive(bool active)
{
    ui->processRateProgressBarWrapper->setStyleSheet(
            QLatin1String(active ? ActiveBarStyle : IdleBarStyle));
}

void DebugWindow::onUpdateConsole(QString string)
{
    ui->console->appendPlainText(string);
}

void DebugWindow::onUpdateReadConsole(QString string)
{
    ui->readConsole->appendPlainText(string);
}

void DebugWindow::onUpdateWriteConsole(QString string)
{
    ui->writeConsole->appendPlainText(string);
}

void DebugWindow::onUpdateStatusView(QList<QString> stringList)
{
    ui->statusListView->setPlainText(stringList.join(QLatin1Char('\n')));
}

void DebugWindow::onUpdateJobTimeLabel()
{
    ui->jobTimeLabel->setText(secondsToTimeLabel(secondsSince(m_jobStartTime)));
}

void DebugWindow::onUpdateDebugTimeLabel()
{
    ui->debugTimeLabel->setText(secondsToTimeLabel(secondsSince(m_debugStartTime)));
}

void DebugWindow::resetLoopCount()
{
    m_loopCount = 0;
    ui->loopCountLabel->setText(QStringLiteral("times: -"));
    ui->loopCountLabel->repaint();
}

void DebugWindow::updateLoopCount()
{
    ++m_loopCount;
    ui->loopCountLabel->setText(QStringLiteral("times: %1").arg(m_loopCount));
    ui->loopCountLabel->repaint();
}

void DebugWindow::clearConsole()
{
    ui->console->clear();
    ui->readConsole->clear();
    ui->writeConsole->clear();
    ui->centralwidget->repaint();
}

// 3725 seconds gives 01:02:05. Hours are not wrapped into days and the width of 2 is a minimum, so
// 360000 seconds gives 100:00:00.
QString DebugWindow::secondsToTimeLabel(int seconds)
{
    const QLatin1Char zero('0');
    return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600, 2, 10, zero)
            .arg((seconds / 60) % 60, 2, 10, zero)
            .arg(seconds % 60, 2, 10, zero);
}

void DebugWindow::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    // Goes by the name of the first file alone; the content is not read until the drop.
    if (data->hasUrls() && isJobFileSuffix(data->urls().constFirst().path())) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void DebugWindow::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data->hasUrls())
        return;
    // toLocalFile() is empty for a URL that is not a file, so such a drop fails the suffix test
    // below even if its drag was accepted.
    const QString path = QDir::toNativeSeparators(data->urls().constFirst().toLocalFile());
    if (!isJobFileSuffix(path)) {
        MachineDebug::log(QStringLiteral("@drop event: file is not 'gcode' or 'txt' suffix."));
        event->ignore();
        return;
    }
    QString refused;
    qint64 tooLarge = -1;
    const std::optional<QByteArray> text = RegularFile::readWithin(
            path, MaxDroppedBytes, &tooLarge, &refused, QIODevice::ReadOnly | QIODevice::Text);
    // Has to come before the test of text, which prints refused: a file over the limit gets the
    // message built from its size and the limit instead.
    if (tooLarge >= 0)
        refused = RegularFile::tooLargeRefusal(path, tooLarge, MaxDroppedBytes);
    if (!text) {
        // Said where the drop was made: a drop that does nothing otherwise says nothing.
        onUpdateConsole(refused);
        event->ignore();
        return;
    }
    // Replaces whatever was typed; nothing goes to the machine until Start is pressed.
    ui->gcodeTextBox->setPlainText(QString::fromUtf8(*text));
    event->acceptProposedAction();
}

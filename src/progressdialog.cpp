#include "progressdialog.h"

#include "ui_progressdialog.h"

#include <machine/machine.h>

#include <cmath>

namespace {

constexpr double RateToPercent = 100.0;
// Width of the step from the sent colour to white, so the gradient has a hard edge.
constexpr double SentEdgeWidth = 0.001;
// The shown time errs on the long side: a job that ends a little before the countdown looks
// right, one whose countdown sits at zero while the head still moves does not.
constexpr int RemainingTimeMargin = 10;

QString remainingTimeText(int remainingSeconds)
{
    if (remainingSeconds == 0)
        return QStringLiteral("%1 sec").arg(0);

    const qint64 t = qint64(remainingSeconds) + RemainingTimeMargin;
    const qint64 minutes = (t / 60) % 60;
    if (t > 3599)
        return QStringLiteral("%1 hr %2 min").arg(t / 3600).arg(minutes);
    if (minutes > 9)
        return QStringLiteral("%1 min").arg(minutes);
    // Seconds in steps of ten, so the text does not flicker with every report.
    const int tens = static_cast<int>(std::floor((t % 60) * 0.1)) * 10;
    if (minutes < 1)
        return QStringLiteral("%1 sec").arg(tens);
    return QStringLiteral("%1 min %2 sec").arg(minutes).arg(tens);
}

} // namespace

ProgressDialog::ProgressDialog(QWidget *parent, Machine *machine)
    : QDialog(parent)
    , ui(new Ui_ProgressDialog)
    , machine(machine)
{
    ui->setupUi(this);
    // The status line has room for two lines from the start and takes no width of its own: what
    // it says never moves Pause and Stop under the user's pointer.
    ui->messageLabel->setFixedHeight(2 * ui->messageLabel->fontMetrics().lineSpacing());

    // No close button: a job is ended with the stop button, never by closing the window.
    Qt::WindowFlags flags = parent ? parent->windowFlags() : windowFlags();
    flags &= ~(Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
               | Qt::WindowMaximizeButtonHint);
    flags |= Qt::CustomizeWindowHint;
    setWindowFlags(flags);

    connect(ui->stopButton, &QPushButton::clicked, this, &ProgressDialog::stopButtonPushed);
    connect(ui->pauseButton, &QPushButton::clicked, this, [this](bool pause) {
        // The machine decelerates into the hold from now on, and drops a resume until the hold
        // is complete; the state published next may still show the job running. Resume waits,
        // from this press on, for a report of the complete hold.
        if (pause) {
            ui->pauseButton->setEnabled(false);
            ui->messageLabel->setText(stoppingText());
        }
        emit pauseButtonPushed(pause);
    });
    if (machine) {
        connect(machine, &Machine::processRateUpdated, this,
                &ProgressDialog::onUpdateProgressRates);
        connect(machine, &Machine::machineStateDidUpdated, this,
                &ProgressDialog::onMachineStateDidUpdated);
        // A job that ends without its last progress report leaves the dialog for the user to
        // close; so does a machine that goes, whose job went with it.
        connect(machine, &Machine::processFinished, this, [this] { m_jobRunning = false; });
        connect(machine, &Machine::disconnected, this, [this] { m_jobRunning = false; });
    }
}

QString ProgressDialog::sentShareStyleSheet(double sendingRate)
{
    double sent = std::floor(sendingRate * RateToPercent) / RateToPercent;
    double edge = sent - SentEdgeWidth;
    if (edge < 0.0) {
        edge = 0.0;
        if (sent < 0.0)
            sent = 0.0;
    }
    return QStringLiteral("background-color: qlineargradient(x1:0, y1:0, x2:1, y2:0,stop:%1 #bcd, "
                          "stop:%2 #fff)")
            .arg(edge, 3, 'f', 3)
            .arg(sent, 3, 'f', 3);
}

ProgressDialog::~ProgressDialog()
{
    delete ui;
}

void ProgressDialog::onUpdateProgressRates(double processRate, double sendingRate,
                                           int remainingTime)
{
    if (processRate >= 1.0) {
        m_jobRunning = false;
        close();
        return;
    }

    // The shares come from the machine; a stray negative or undefined share must not turn into
    // a wild integer.
    double percent = processRate * RateToPercent;
    if (!(percent > 0.0))
        percent = 0.0;
    ui->progressBar->setValue(static_cast<int>(percent));
    ui->progressLabel->setText(QStringLiteral("%1 %").arg(percent, 3, 'f', 0, QLatin1Char(' ')));

    ui->progressBar->setStyleSheet(sentShareStyleSheet(sendingRate));

    ui->remainingTimeLabel->setText(tr("Estimated time remaining:") + QLatin1Char(' ')
                                    + remainingTimeText(remainingTime));
    repaint();
}

void ProgressDialog::onMachineStateDidUpdated()
{
    if (!machine)
        return;
    const MachineState state = machine->getState();
    // A state published before the machine took the user's last press still shows the job as it
    // was: the button stays as the press left it until a state tells what came of it.
    if (!machine->isStateCurrent()) {
        if (state.isNotResponding())
            ui->messageLabel->setText(tr("The machine does not respond."));
        return;
    }
    // A resume while the machine still decelerates into its hold would be lost: it is offered
    // once the hold is complete.
    const bool stopping = state.isStopping();
    if (ui->pauseButton->isChecked() != state.isPause()
        || ui->pauseButton->isEnabled() == stopping) {
        ui->pauseButton->setChecked(state.isPause());
        ui->pauseButton->setEnabled(!stopping);
        ui->pauseButton->repaint();
    }
    QString message;
    if (state.isNotResponding())
        message = tr("The machine does not respond.");
    // The machine runs on: the user must know that only Stop ends it now.
    else if (state.isHoldIgnored())
        message = tr("The machine did not take the pause and runs on. Stop ends the job.");
    else if (stopping)
        message = stoppingText();
    // The hold is the user's own: the resume that came too early is the user's to repeat.
    else if (state.isResumeDropped())
        message = tr("The machine was still stopping; press Resume again.");
    // A hold raised at the machine is not undone by the program: the user resumes it.
    else if (!state.machineHold().isEmpty())
        message = tr("The machine holds the job (%1). Resume to go on.").arg(state.machineHold());
    else if (state.isAutoIntervalPause())
        message = tr("Processing is paused at regular intervals.");
    ui->messageLabel->setText(message);
    ui->messageLabel->repaint();
}

QString ProgressDialog::stoppingText()
{
    return tr("The machine is still stopping…");
}

void ProgressDialog::reject()
{
    if (m_jobRunning)
        return;
    QDialog::reject();
}

void ProgressDialog::showEvent(QShowEvent *event)
{
    // Shown right after the job was handed to the machine.
    m_jobRunning = machine && machine->isConnected();
    setModal(true);
    ui->progressBar->reset();
    ui->pauseButton->show();
    ui->stopButton->show();
    ui->pauseButton->setChecked(false);
    ui->pauseButton->setEnabled(true);
    ui->progressLabel->clear();
    ui->remainingTimeLabel->setText(tr("Processing..."));
    ui->progressBar->setStyleSheet(QStringLiteral("background-color: #fff"));
    QDialog::showEvent(event);
}

void ProgressDialog::hideEvent(QHideEvent *event)
{
    m_jobRunning = false;
    setModal(false);
    ui->pauseButton->hide();
    ui->stopButton->hide();
    QDialog::hideEvent(event);
    ui->progressBar->reset();
}

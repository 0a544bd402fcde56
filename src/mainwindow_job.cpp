// The job roads' wiring: the form's buttons and the machine's reports to the job controller.

#include "mainwindow.h"

#include "jobcontroller.h"
#include "machinestatecontroller.h"
#include "progressdialog.h"
#include "ui_mainwindow.h"

#include <machine/machine.h>
#include <widgets/tooltippushbutton.h>

#include <QAction>
#include <QToolButton>

// Makes the JobController and routes buttons, menu actions, the progress dialog and the machine's
// reports to it. Most signals pass through a slot of the window that forwards the call, while
// processFinished and processDataFailed go to the controller directly. In the other direction, the
// controller asks the window for a canvas tool, a move to the origin or a new job-end text. The
// forwarding slots and accessors use jobController unchecked, so connectJobControl has to run
// before them.
void MainWindow::connectJobControl()
{
    // The form stays owned by the window; the controller gets a plain pointer to it.
    jobController = new JobController(machine, projectFileController, &gcodeConfig, ui.get(), scene,
                                      view, this);
    ProgressDialog *progressDialog = jobController->progressDialog();
    connect(ui->startButton, &QPushButton::clicked, this, &MainWindow::onStartButtonPushed);
    connect(ui->sendButton, &QPushButton::clicked, this, &MainWindow::onSendButtonPushed);
    connect(ui->actionSendProcessFile, &QAction::triggered, this, &MainWindow::onSendButtonPushed);
    connect(ui->actionExportProcessFile, &QAction::triggered, this,
            &MainWindow::onExportButtonPushed);
    // The stop button and the stop action share one slot, whereas the progress dialog's stop
    // button has its own, onProgressStopButtonPushed.
    connect(ui->stopButton, &QToolButton::clicked, this, &MainWindow::onStopButtonPushed);
    connect(ui->actionStop, &QAction::triggered, this, &MainWindow::onStopButtonPushed);
    connect(ui->areaButton, &QToolButton::clicked, this, &MainWindow::onAreaButtonPushed);
    // clicked carries the button's new checked state, and setChecked() does not emit it, so code
    // can set the button without calling this slot.
    connect(ui->previewButton, &QPushButton::clicked, this, &MainWindow::onPreviewButtonToggled);
    connect(progressDialog, &ProgressDialog::pauseButtonPushed, this,
            &MainWindow::onPauseButtonPushed);
    connect(progressDialog, &ProgressDialog::stopButtonPushed, this,
            &MainWindow::onProgressStopButtonPushed);
    connect(machine, &Machine::stopProcessBySafetyWarning, this,
            &MainWindow::onStopProcessBySafetyWarning);
    connect(machine, &Machine::processFailed, this, &MainWindow::onProcessFailed);
    // The order matters: onControlToolChanged runs after the requested tool has been set.
    connect(jobController, &JobController::canvasToolRequested, this, [this](int tool) {
        setCanvasTool(tool);
        onControlToolChanged();
    });
    // This slot ends in headPositionController, which connectMachine makes, so the request must
    // not come before that.
    connect(jobController, &JobController::originRequested, this,
            &MainWindow::onOriginButtonPushed);
    connect(machine, &Machine::processFinished, jobController, &JobController::onProcessFinished);
    connect(machine, &Machine::processDataFailed, jobController,
            &JobController::onProcessDataFailed);
    // The machine's side of the window is made after the job roads.
    connect(jobController, &JobController::jobEndTextChanged, this, [this](const QString &text) {
        // A text that comes before then is dropped, not kept for later.
        if (machineStateController)
            machineStateController->setJobEndText(text);
    });
}

ProgressDialog *MainWindow::jobProgressDialog() const
{
    return jobController->progressDialog();
}

GraphicsScene *MainWindow::gcodePreviewScene() const
{
    return jobController->previewScene();
}

void MainWindow::onStartButtonPushed()
{
    jobController->onStartButtonPushed();
}

void MainWindow::onSendButtonPushed()
{
    jobController->onSendButtonPushed();
}

void MainWindow::onExportButtonPushed()
{
    jobController->onExportButtonPushed();
}

void MainWindow::onStopButtonPushed()
{
    jobController->onStopButtonPushed();
}

void MainWindow::onPauseButtonPushed(bool pause)
{
    jobController->onPauseButtonPushed(pause);
}

void MainWindow::onProgressStopButtonPushed()
{
    jobController->onProgressStopButtonPushed();
}

void MainWindow::onStopProcessBySafetyWarning()
{
    jobController->onStopProcessBySafetyWarning();
}

void MainWindow::onAreaButtonPushed()
{
    jobController->onAreaButtonPushed();
}

void MainWindow::onPreviewButtonToggled(bool on)
{
    jobController->onPreviewButtonToggled(on);
}

void MainWindow::onProcessFailed(const JobEnd &end)
{
    jobController->onProcessFailed(end);
}

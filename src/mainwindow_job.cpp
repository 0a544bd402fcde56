// The main window's job roads: turning the open document into a job and handing it to the
// machine (start, send to a controller board, export a controller job file), stopping and
// pausing it, tracing the job's area and previewing the generated moves. Everything here runs
// on the GUI thread; the machine facade queues each command to its connection thread.

#include "mainwindow.h"

#include "confirmprocessdialog.h"
#include "progressdialog.h"
#include "ui_mainwindow.h"

#include <canvas/canvasgrid.h>
#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>
#include <canvas/previewitemfactory.h>
#include <document/project.h>
#include <gcode/gcode.h>
#include <gcode/gcodecreator.h>
#include <machine/kestrogcodeconverter.h>
#include <machine/machine.h>
#include <machine/machinedebug.h>
#include <machine/machineinfo.h>
#include <setting/usersetting.h>
#include <widgets/messagedialog.h>
#include <widgets/tooltippushbutton.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace {

// Nothing to process: every enabled placement is gone or has no extent.
bool isEmptyRect(const QRectF &rect)
{
    constexpr double Zero = 1e-12;
    return std::abs(rect.x()) < Zero && std::abs(rect.y()) < Zero && std::abs(rect.width()) < Zero
           && std::abs(rect.height()) < Zero;
}

bool isKestroSeries(int series)
{
    return series == 3 || series == 4;
}

// The model a detected controller kind belongs to, by the name the user knows it under.
QString modelNameOf(FirmType firm)
{
    switch (firm) {
    case FirmType::PyrelleMini:
    case FirmType::TolvarLaserMini:
        return MachineInfo::getMachineDisplayName(MachineType::TolvarLaserMini);
    case FirmType::PyrelleCo2:
    case FirmType::TolvarLaserCo2:
    case FirmType::TolvarLaserCo2DS:
        return MachineInfo::getMachineDisplayName(MachineType::TolvarLaserCo2);
    case FirmType::TolvarLaserDS:
        return MachineInfo::getMachineDisplayName(MachineType::TolvarLaserDS);
    case FirmType::NibbetLaser:
        return MachineInfo::getMachineDisplayName(MachineType::NibbetLaser);
    case FirmType::NibbetLaserPro:
        return MachineInfo::getMachineDisplayName(MachineType::NibbetLaserPro);
    case FirmType::Pellam:
        return MachineInfo::getMachineDisplayName(MachineType::Pellam);
    case FirmType::Dunmore:
        return MachineInfo::getMachineDisplayName(MachineType::Dunmore);
    case FirmType::OrrinA:
        return MachineInfo::getMachineDisplayName(MachineType::OrrinA);
    case FirmType::OrrinB:
        return MachineInfo::getMachineDisplayName(MachineType::OrrinB);
    case FirmType::OrrinC:
        return MachineInfo::getMachineDisplayName(MachineType::OrrinC);
    case FirmType::OrrinD:
        return MachineInfo::getMachineDisplayName(MachineType::OrrinD);
    case FirmType::None:
        break;
    }
    return QString();
}

// A name the board stores a job under: the board keeps eight bytes of it, and only plain letters,
// digits, '-' and '_' survive its file list unchanged.
const QRegularExpression &jobNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z0-9_-]{1,8}"));
    return pattern;
}

// Jobs for a controller board name their dialect on the first line.
bool isKestroJob(const QString &text)
{
    return text.section(QLatin1Char('\n'), 0, 0).contains(QLatin1String("Kestro"));
}

void showKestroModelRequired(const QString &title)
{
    MessageDialog::showCaution(
            title, QCoreApplication::translate(
                           "MainWindow", "Process files exist only for the Dunmore and the Orrin "
                                         "models. Please select one of them in user settings."));
}

} // namespace

bool MainWindow::checkProcessArea()
{
    Project *project = currentProject();
    if (!project)
        return false;
    const QRectF bounds = project->calcEnableItemsBoundingRect();
    if (isEmptyRect(bounds))
        return true;
    const QSize area = UserSetting::instance->workArea();
    const QRectF allowed(-0.5, -0.5, area.width() + 1.0, area.height() + 1.0);
    if (allowed.contains(bounds))
        return true;
    MessageDialog::showCaution(tr("Processing data is out of processing range"),
                               tr("Please correct the position of the data."));
    return false;
}

bool MainWindow::checkProcessAreaByGCode(GCode code)
{
    constexpr double Least = 0.0001;
    const QSize area = UserSetting::instance->workArea();
    const QRectF allowed(0, 0, area.width(), area.height());
    QRectF bounds = code.seekBounds();
    bounds.setWidth(std::max(bounds.width(), Least));
    bounds.setHeight(std::max(bounds.height(), Least));
    if (std::abs(bounds.left()) < Least)
        bounds.setLeft(0.0);
    if (std::abs(bounds.top()) < Least)
        bounds.setTop(0.0);
    if (allowed.contains(bounds))
        return true;
    MessageDialog::showCaution(
            tr("It may exceed the processing range"),
            tr("Keep the object away from the boundaries of the machining area."));
    return false;
}

bool MainWindow::checkMaxLayerNumberByGCode(GCode &code, int limit)
{
    const int layers = code.totalLayerNumber();
    if (limit >= layers)
        return true;
    MessageDialog::showCaution(
            tr("There are currently %1 items").arg(layers),
            tr("The maximum number of items that can be processed at one time is %1. Please "
               "set some items to disabled and divide them for processing.")
                    .arg(limit));
    return false;
}

GCode MainWindow::createGCode() const
{
    return GCodeCreator::create(gcodeConfig, currentProject());
}

void MainWindow::onStartButtonPushed()
{
    if (!machine->isConnected() || !checkProcessArea())
        return;
    if (!machine->getState().isSafety()) {
        showSafetyWarningDialog();
        return;
    }
    if (isKestroSeries(machine->machineSeries()))
        emit machine->loadMachineConfig();

    {
        ConfirmProcessDialog confirm(nullptr);
        confirm.setMachineType(UserSetting::instance->machineType());
        if (confirm.exec() != QDialog::Accepted)
            return;
    }
    // The dialog's event loop may have seen the machine go.
    if (!machine->isConnected())
        return;

    gcodeConfig.setScanAcceleration(machine->machineConfig().scanAcceleration());
    GCode code = createGCode();
    if (isKestroSeries(machine->machineSeries())) {
        if (!checkMaxLayerNumberByGCode(code, MaxKestroLayers) || !checkProcessAreaByGCode(code))
            return;
    }
    machine->processStart(code.data());
    progressDialog->show();
}

void MainWindow::onSendButtonPushed()
{
    // Reached from the File menu as well, where nothing else would tell why nothing happened.
    if (!machine->isConnected()) {
        MessageDialog::showCaution(tr("No machine is connected"),
                                   tr("Please connect the machine and try again."));
        return;
    }
    // Only a controller board stores jobs; a serial machine would drop the file unheard.
    if (!isKestroSeries(machine->machineSeries())) {
        MessageDialog::showCaution(tr("The process file cannot be sent"),
                                   tr("Process files can be sent only to the Dunmore and the "
                                      "Orrin models. The connected machine takes its jobs "
                                      "through START."));
        return;
    }
    if (!checkProcessArea())
        return;
    GCode code = createGCode();
    if (!isKestroJob(code.data())) {
        showKestroModelRequired(tr("The process file cannot be sent"));
        return;
    }
    if (!checkMaxLayerNumberByGCode(code, MaxKestroLayers))
        return;
    const QString name = askJobName();
    if (name.isEmpty() || !machine->isConnected())
        return;
    machine->sendProcessData(code.data(), name);
}

QString MainWindow::askJobName()
{
    if (jobNameAsker)
        return jobNameAsker();
    QInputDialog dialog(this);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(tr("File Name"));
    dialog.setLabelText(tr("File name (within 8 characters)"));
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setTextValue(QStringLiteral("untitled"));
    // The board keeps only the first eight bytes; limit the field so the user sees what is kept.
    if (auto *edit = dialog.findChild<QLineEdit *>()) {
        edit->setMaxLength(8);
        edit->setValidator(new QRegularExpressionValidator(jobNamePattern(), edit));
    }
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QString name = dialog.textValue();
    return jobNamePattern().match(name).capturedLength() == name.size() ? name : QString();
}

void MainWindow::onExportButtonPushed()
{
    if (!checkProcessArea())
        return;
    // The controller library has one job writer for the whole program; a job streaming to a
    // board is written through it right now.
    if (machine->isConnected() && isKestroSeries(machine->machineSeries())
        && machine->getState().getProcessState() != MachineState::Idle) {
        MessageDialog::showCaution(
                tr("A job is running"),
                tr("The process file cannot be exported while a job is being sent to the "
                   "machine. Please export it after the job has finished."));
        return;
    }
    GCode code = createGCode();
    const QString text = code.data();
    if (!isKestroJob(text)) {
        MachineDebug::error(QStringLiteral("Gcode version is not Kestro"));
        showKestroModelRequired(tr("The process file cannot be exported"));
        return;
    }
    if (!checkMaxLayerNumberByGCode(code, MaxKestroLayers))
        return;
    QString path = exportFileChooser
                           ? exportFileChooser()
                           : QFileDialog::getSaveFileName(
                                   nullptr, tr("Export Process File (within 8 characters)"),
                                   UserSetting::instance->projectDirectory(),
                                   QStringLiteral("vx File (*.vx)"));
    if (path.isEmpty())
        return;
    // The file dialog of this platform leaves the suffix to the user; the board's file list
    // shows only names that end in it.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1String(".vx");

    KestroGCodeConverter converter
            = KestroGCodeConverter::createFrom(UserSetting::instance->machineType());
    converter.enableRelativeCoodinate(true);
    // Every step runs even after a failure, so the writer is always ended and free again.
    bool written = converter.writeStart(path);
    written = written && converter.writeHeader(text);
    written = written && converter.writeBody(text);
    written = converter.writeEnd() && written;
    if (!written) {
        MessageDialog::showCaution(
                tr("The process file could not be written"),
                tr("Please check that the folder exists, that you may write to it and that "
                   "the disk is not full."));
    }
}

void MainWindow::onStopButtonPushed()
{
    if (!machine->isConnected())
        return;
    machine->processStop();
    progressDialog->hide();
}

void MainWindow::onPauseButtonPushed(bool pause)
{
    if (!machine->isConnected())
        return;
    if (pause)
        machine->pause();
    else
        machine->resume();
}

void MainWindow::onProgressStopButtonPushed()
{
    if (!machine->isConnected())
        return;
    machine->processStop();
    progressDialog->hide();
    // The stop needs a moment on the machine before the head can be sent home.
    QTimer::singleShot(ParkingDelayMs, this, [this] {
        switch (machine->machineSeries()) {
        case 3:
            machine->moveTo(QPointF(950, 0), UserSetting::instance->maintenanceSeekSpeed());
            break;
        case 4:
            machine->moveTo(QPointF(0, 0), UserSetting::instance->maintenanceSeekSpeed());
            break;
        default:
            onOriginButtonPushed();
            break;
        }
    });
}

void MainWindow::onStopProcessBySafetyWarning()
{
    if (machine->isConnected()) {
        machine->processStop();
        progressDialog->hide();
    }
    showSafetyWarningDialog();
}

void MainWindow::onProcessFailed(const JobEnd &end)
{
    progressDialog->hide();
    if (end.reason() == JobEnd::WrongDialect) {
        MessageDialog::showCaution(
                tr("Processing has not started"),
                tr("The machine connected (%1) does not match the machine chosen in the "
                   "preferences (%2). Please select the correct machine in user settings.")
                        .arg(modelNameOf(machine->firmType()),
                             MachineInfo::getMachineDisplayName(
                                     UserSetting::instance->machineType())));
        return;
    }
    MessageDialog::showCaution(tr("Processing has stopped"), end.text());
}

void MainWindow::showSafetyWarningDialog()
{
    MessageDialog::showCaution(tr("Safety warning"),
                               machine->getState().isChillerOff()
                                       ? tr("Water cooling machine is not working.")
                                       : tr("Safety device is working."));
}

void MainWindow::onAreaButtonPushed()
{
    if (!machine->isConnected() || !checkProcessArea())
        return;
    const QRectF bounds = currentProject()->calcEnableItemsBoundingRect();
    if (isEmptyRect(bounds))
        return;
    machine->moveRect(gcodeConfig.remediationTransform().mapRect(bounds),
                      UserSetting::instance->maintenanceSeekSpeed());
}

void MainWindow::onPreviewButtonToggled(bool on)
{
    const QList<QWidget *> controls
            = {ui->frameControls,    ui->selectToolButton, ui->sidePanelFrame,
               ui->maintenanceFrame, ui->controlFrame,     ui->menuBar};
    for (QWidget *widget : controls)
        widget->setEnabled(!on);

    if (on) {
        if (previewScene)
            return;
        const GCode code = createGCode();
        previewScene = new GraphicsScene(nullptr);
        previewScene->canvasGrid()->setWorkArea(scene->canvasGrid()->workArea());
        const UserSetting *settings = UserSetting::instance;
        const QList<QGraphicsItem *> items = PreviewItemFactory::createPreviewItemsFromGCode(
                code, settings->previewFeedPen(), settings->showPreviewDirection(),
                settings->showPreviewSeekLine());
        for (QGraphicsItem *item : items)
            previewScene->addItem(item);
        view->setScene(previewScene);
        if (view->toolMode() == GraphicsView::ControlTool::Select) {
            setCanvasTool(PanTool);
            onControlToolChanged();
            previewSwitchedTool = true;
        } else {
            previewSwitchedTool = false;
        }
        return;
    }

    if (!previewScene)
        return;
    view->setScene(scene);
    delete previewScene;
    previewScene = nullptr;
    if (previewSwitchedTool) {
        setCanvasTool(SelectTool);
        onControlToolChanged();
    }
}

void MainWindow::connectJobControl()
{
    progressDialog = new ProgressDialog(this, machine);
    connect(ui->startButton, &QPushButton::clicked, this, &MainWindow::onStartButtonPushed);
    connect(ui->sendButton, &QPushButton::clicked, this, &MainWindow::onSendButtonPushed);
    connect(ui->actionSendProcessFile, &QAction::triggered, this, &MainWindow::onSendButtonPushed);
    connect(ui->actionExportProcessFile, &QAction::triggered, this,
            &MainWindow::onExportButtonPushed);
    connect(ui->stopButton, &QToolButton::clicked, this, &MainWindow::onStopButtonPushed);
    connect(ui->actionStop, &QAction::triggered, this, &MainWindow::onStopButtonPushed);
    connect(ui->areaButton, &QToolButton::clicked, this, &MainWindow::onAreaButtonPushed);
    connect(ui->previewButton, &QPushButton::clicked, this, &MainWindow::onPreviewButtonToggled);
    connect(progressDialog, &ProgressDialog::pauseButtonPushed, this,
            &MainWindow::onPauseButtonPushed);
    connect(progressDialog, &ProgressDialog::stopButtonPushed, this,
            &MainWindow::onProgressStopButtonPushed);
    connect(machine, &Machine::stopProcessBySafetyWarning, this,
            &MainWindow::onStopProcessBySafetyWarning);
    connect(machine, &Machine::processFailed, this, &MainWindow::onProcessFailed);
}

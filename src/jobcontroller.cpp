/*
 * Checks, starts, stops, stores, exports and previews laser jobs built from the open project. Each
 * command runs a chain of checks that tell the user themselves what is wrong, so a caller only
 * returns when one fails. The text of a job comes from createJobText() and goes to the machine, to
 * the board's storage or to a file. The flag m_jobRunning joins the start with the ways a job can
 * end, so that one end is reported per job. Dialogs run their own event loop, so what was checked
 * about the machine before one opens has to be checked again after it.
 */
#include "jobcontroller.h"

#include "confirmprocessdialog.h"
#include "machinestatecontroller.h"
#include "mainwindow.h"
#include "progressdialog.h"
#include "projectfilecontroller.h"
#include "ui_mainwindow.h"

#include <canvas/canvasgrid.h>
#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>
#include <canvas/previewitemfactory.h>
#include <document/project.h>
#include <gcode/gcode.h>
#include <gcode/gcodeconfig.h>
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
    // All four values must be near zero, not just the size: a horizontal line has height 0 but
    // still a width, so it counts as work. A rectangle at (10, 20) with no size is not empty by
    // this test either.
    return std::abs(rect.x()) < Zero && std::abs(rect.y()) < Zero && std::abs(rect.width()) < Zero
           && std::abs(rect.height()) < Zero;
}

// The series whose machines get the layer limit, the extra bounds check at start and stored jobs.
// onProgressStopButtonPushed() switches on the same two numbers, so a new series has to be
// considered in both places.
bool isKestroSeries(int series)
{
    return series == 3 || series == 4;
}

// The model a detected controller kind belongs to, by the name the user knows it under.
QString modelNameOf(FirmType firm)
{
    // Several controller kinds can share one model name: PyrelleCo2, TolvarLaserCo2 and
    // TolvarLaserCo2DS all give the name of TolvarLaserCo2. A kind that has no case here ends in
    // the empty string, which would leave a gap in the message of onProcessFailed().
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
    // The pattern is not anchored, so it also matches part of a longer text. Whoever uses it to
    // accept a name must compare the length of the match with the length of the name, as
    // askJobName() does.
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z0-9_-]{1,8}"));
    return pattern;
}

// The dialect the connected controller speaks.
GCode::Version dialectOf(FirmType firm)
{
    // checkConnectedMachineTakes() compares this with the version of a finished job. A new
    // controller kind needs a case here as well as in modelNameOf(); without one it yields
    // Unknown, and a job in a known dialect is refused for it.
    switch (firm) {
    case FirmType::PyrelleMini:
    case FirmType::PyrelleCo2:
    case FirmType::TolvarLaserMini:
    case FirmType::TolvarLaserCo2:
    case FirmType::TolvarLaserDS:
    case FirmType::TolvarLaserCo2DS:
    case FirmType::NibbetLaser:
        return GCode::Gen1;
    case FirmType::NibbetLaserPro:
    case FirmType::Pellam:
        return GCode::Gen2;
    case FirmType::Dunmore:
    case FirmType::OrrinA:
    case FirmType::OrrinB:
    case FirmType::OrrinC:
    case FirmType::OrrinD:
        return GCode::Kestro;
    case FirmType::None:
        break;
    }
    return GCode::Unknown;
}

// Jobs for a controller board name their dialect on the first line.
bool isKestroJob(const QString &text)
{
    // Only the text before the first line break counts, and case matters. An empty job has an
    // empty first line and so is not one. Sending and exporting both rely on this test of the text
    // itself.
    return text.section(QLatin1Char('\n'), 0, 0).contains(QLatin1String("Kestro"));
}

void showKestroModelRequired(const QString &title)
{
    MessageDialog::showCaution(
            title, MainWindow::tr("Process files exist only for the Dunmore and the Orrin "
                                  "models. Please select one of them in user settings."));
}

} // namespace

// The window is the QObject parent, so the controller is destroyed with it.
JobController::JobController(Machine *machine, ProjectFileController *projectFiles,
                             GCodeConfig *config, Ui_MainWindow *form, GraphicsScene *scene,
                             GraphicsView *view, QWidget *window)
    : QObject(window)
    , m_machine(machine)
    , m_projectFiles(projectFiles)
    , m_config(config)
    , m_form(form)
    , m_scene(scene)
    , m_view(view)
    , m_window(window)
    , m_progressDialog(new ProgressDialog(window, machine))
{
    // A job does not outlive its machine; the lost connection is told by the window.
    connect(machine, &Machine::disconnected, this, [this] { m_jobRunning = false; });
}

Project *JobController::project() const
{
    return m_projectFiles->project();
}

// Checks the placements before any job text is made. Without a project it fails silently; an empty
// project passes, since nothing can lie outside, and a caller that needs a real extent must test
// for that itself, as onAreaButtonPushed() does.
bool JobController::checkProcessArea()
{
    Project *project = m_projectFiles->project();
    if (!project)
        return false;
    const QRectF bounds = project->calcEnableItemsBoundingRect();
    if (isEmptyRect(bounds))
        return true;
    const QSize area = UserSetting::instance->workArea();
    // Half a unit of tolerance on every side. For a work area of 400 by 300 the rectangle starts
    // at -0.5, -0.5 and is 401 by 301, so it ends at 400.5 and 300.5; artwork lying exactly on the
    // border still passes.
    const QRectF allowed(-0.5, -0.5, area.width() + 1.0, area.height() + 1.0);
    if (allowed.contains(bounds))
        return true;
    MessageDialog::showCaution(MainWindow::tr("Processing data is out of processing range"),
                               MainWindow::tr("Please correct the position of the data."));
    return false;
}

// A stricter check than checkProcessArea(): it measures the movements of the finished job, seeks
// included, and allows no tolerance beyond the work area.
bool JobController::checkProcessAreaByGCode(GCode code)
{
    constexpr double Least = 0.0001;
    const QSize area = UserSetting::instance->workArea();
    const QRectF allowed(0, 0, area.width(), area.height());
    QRectF bounds = code.seekBounds();
    // QRectF::contains() is false for a rectangle without width or height, so a job that is one
    // straight line would be refused wherever it lay. Widening comes before the snapping below:
    // with a left edge at -0.00005 and no width, moving the edge to 0 would otherwise leave a
    // negative width.
    bounds.setWidth(std::max(bounds.width(), Least));
    bounds.setHeight(std::max(bounds.height(), Least));
    // Rounding can leave an edge a hair below zero. -0.00005 is moved to 0 and passes, while
    // -0.001 stays and is refused. setLeft() keeps the right edge where it is, so the far side is
    // still judged by its real position.
    if (std::abs(bounds.left()) < Least)
        bounds.setLeft(0.0);
    if (std::abs(bounds.top()) < Least)
        bounds.setTop(0.0);
    if (allowed.contains(bounds))
        return true;
    MessageDialog::showCaution(
            MainWindow::tr("It may exceed the processing range"),
            MainWindow::tr("Keep the object away from the boundaries of the machining area."));
    return false;
}

bool JobController::checkMaxLayerNumberByGCode(GCode &code, int limit)
{
    const int layers = code.totalLayerNumber();
    // The limit itself is still allowed; only one layer more is refused.
    if (limit >= layers)
        return true;
    MessageDialog::showCaution(
            MainWindow::tr("There are currently %1 items").arg(layers),
            MainWindow::tr(
                    "The maximum number of items that can be processed at one time is %1. Please "
                    "set some items to disabled and divide them for processing.")
                    .arg(limit));
    return false;
}

// Asked again after a dialog has closed, because the machine can disconnect while the dialog is
// open.
bool JobController::checkConnected()
{
    if (m_machine->isConnected())
        return true;
    MessageDialog::showCaution(MainWindow::tr("No machine is connected"),
                               MainWindow::tr("Please connect the machine and try again."));
    return false;
}

// Without a machine this passes, so that a job can be exported offline; commands that need a
// machine call checkConnected() first. Without code only the model is compared, which lets a
// command refuse early, before it builds the job. With code the dialect of the finished job must
// match too.
bool JobController::checkConnectedMachineTakes(const GCode *code)
{
    if (!m_machine->isConnected())
        return true;
    // The dialect and the work area of a job follow the model of the settings, however it was
    // chosen; the machine's own check of the dialect lets the board's "Gen1" header pass.
    const bool sameModel = MachineInfo::isCorrectMachineType(UserSetting::instance->machineType(),
                                                             m_machine->firmType());
    if (sameModel && (!code || code->version() == dialectOf(m_machine->firmType())))
        return true;
    MachineStateController::showMachineMismatchWarning();
    return false;
}

void JobController::endJob(const QString &how)
{
    // The first report of an end wins. After a stop by the user the flag is already cleared, so a
    // finish or failure that the machine reports later does not replace the text. After a
    // disconnect no text is sent from here at all.
    if (!m_jobRunning)
        return;
    m_jobRunning = false;
    emit jobEndTextChanged(how);
}

// Used for the preview, while the jobs that are started, sent or exported come from
// createJobText().
GCode JobController::createGCode() const
{
    return GCodeCreator::create(*m_config, project());
}

// Reads m_config as it stands at the call, so settings taken from the machine have to be put there
// first. Callers run checkProcessArea() before this, which also makes sure that there is a
// project.
GCode JobController::createJobText() const
{
    return GCodeCreator::createText(*m_config, project());
}

void JobController::onStartButtonPushed()
{
    if (!checkConnected() || !checkConnectedMachineTakes() || !checkProcessArea())
        return;
    if (!m_machine->getState().isSafety()) {
        showSafetyWarningDialog();
        return;
    }
    // Asked for before the dialog opens; the values are read from machineConfig() only after it
    // has closed.
    if (isKestroSeries(m_machine->machineSeries()))
        emit m_machine->loadMachineConfig();

    {
        ConfirmProcessDialog confirm(nullptr);
        confirm.setMachineType(UserSetting::instance->machineType());
        if (confirm.exec() != QDialog::Accepted)
            return;
    }
    // The dialog's event loop may have seen the machine go, or another one come.
    if (!checkConnected())
        return;

    // Has to come before createJobText(), which is given this configuration; set later, the value
    // would miss the job being started.
    m_config->setScanAcceleration(m_machine->machineConfig().scanAcceleration());
    GCode code = createJobText();
    // The first check compared only the model, and another machine may have connected during the
    // dialog. Now the finished job is held against the machine that is there.
    if (!checkConnectedMachineTakes(&code))
        return;
    if (isKestroSeries(m_machine->machineSeries())) {
        if (!checkMaxLayerNumberByGCode(code, MaxKestroLayers) || !checkProcessAreaByGCode(code))
            return;
    }
    // From here the job counts as running. The empty text clears the end message of the job
    // before, and the flag lets endJob() report how this one ends.
    m_machine->processStart(code.data());
    m_jobRunning = true;
    emit jobEndTextChanged(QString());
    m_progressDialog->show();
}

void JobController::onSendButtonPushed()
{
    // Reached from the File menu as well, where nothing else would tell why nothing happened.
    if (!checkConnected() || !checkConnectedMachineTakes())
        return;
    // Only a controller board stores jobs; a serial machine would drop the file unheard.
    if (!isKestroSeries(m_machine->machineSeries())) {
        MessageDialog::showCaution(
                MainWindow::tr("The process file cannot be sent"),
                MainWindow::tr("Process files can be sent only to the Dunmore and the "
                               "Orrin models. The connected machine takes its jobs "
                               "through START."));
        return;
    }
    if (!checkProcessArea())
        return;
    // The job is built and checked before the name is asked for, so the user is not asked to name
    // a job that would be refused anyway.
    GCode code = createJobText();
    if (!isKestroJob(code.data())) {
        showKestroModelRequired(MainWindow::tr("The process file cannot be sent"));
        return;
    }
    if (!checkConnectedMachineTakes(&code) || !checkMaxLayerNumberByGCode(code, MaxKestroLayers))
        return;
    const QString name = askJobName();
    // An empty name means cancelled or not valid, and ends the command without a message. The
    // machine is checked again against the same code, because it may have gone or been exchanged
    // while the name was typed.
    if (name.isEmpty() || !checkConnected() || !checkConnectedMachineTakes(&code))
        return;
    m_machine->sendProcessData(code.data(), name);
}

QString JobController::askJobName()
{
    // A set jobNameAsker replaces the dialog entirely, and its answer is returned without the
    // check against the pattern below.
    if (jobNameAsker)
        return jobNameAsker();
    QInputDialog dialog(m_window);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(MainWindow::tr("File Name"));
    dialog.setLabelText(MainWindow::tr("File name (within 8 characters)"));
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
    // The lengths agree only when the match covers the whole name. "job 1" matches just "job", 3
    // of 5 characters, and gives an empty string, which the caller treats like a cancel.
    return jobNamePattern().match(name).capturedLength() == name.size() ? name : QString();
}

void JobController::onExportButtonPushed()
{
    // A job file needs no machine; but with one connected, the file is for it.
    if (!checkConnectedMachineTakes() || !checkProcessArea())
        return;
    // The controller library has one job writer for the whole program; a job streaming to a
    // board is written through it right now.
    if (m_machine->isConnected() && isKestroSeries(m_machine->machineSeries())
        && m_machine->getState().getProcessState() != MachineState::Idle) {
        MessageDialog::showCaution(
                MainWindow::tr("A job is running"),
                MainWindow::tr(
                        "The process file cannot be exported while a job is being sent to the "
                        "machine. Please export it after the job has finished."));
        return;
    }
    // With no machine connected the check after this passes for every job, and the first line of
    // the text decides whether it can become a process file.
    GCode code = createJobText();
    if (!checkConnectedMachineTakes(&code))
        return;
    const QString text = code.data();
    if (!isKestroJob(text)) {
        MachineDebug::error(QStringLiteral("Gcode version is not Kestro"));
        showKestroModelRequired(MainWindow::tr("The process file cannot be exported"));
        return;
    }
    if (!checkMaxLayerNumberByGCode(code, MaxKestroLayers))
        return;
    // A set exportFileChooser answers in place of the file dialog. An empty path means cancelled
    // and ends the export silently.
    QString path
            = exportFileChooser
                      ? exportFileChooser()
                      : QFileDialog::getSaveFileName(
                              nullptr, MainWindow::tr("Export Process File (within 8 characters)"),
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
    // After a failed step the header and the body are skipped, as && does not evaluate its right
    // side then.
    written = written && converter.writeHeader(text);
    written = written && converter.writeBody(text);
    // writeEnd() stands on the left of && so that it is called even when written is already false.
    // Swapping the two would skip it after a failure and leave the writer open.
    written = converter.writeEnd() && written;
    if (!written) {
        MessageDialog::showCaution(
                MainWindow::tr("The process file could not be written"),
                MainWindow::tr(
                        "Please check that the folder exists, that you may write to it and that "
                        "the disk is not full."));
    }
}

// Stops the job and leaves the head where it is; onProgressStopButtonPushed() also parks it. The
// end text appears only if a job was running.
void JobController::onStopButtonPushed()
{
    if (!m_machine->isConnected())
        return;
    m_machine->processStop();
    m_progressDialog->hide();
    endJob(MainWindow::tr("Processing was stopped by the user"));
}

void JobController::onPauseButtonPushed(bool pause)
{
    if (!m_machine->isConnected())
        return;
    if (pause)
        m_machine->pause();
    else
        m_machine->resume();
}

void JobController::onProgressStopButtonPushed()
{
    if (!m_machine->isConnected())
        return;
    m_machine->processStop();
    m_progressDialog->hide();
    endJob(MainWindow::tr("Processing was stopped by the user"));
    // The stop needs a moment on the machine before the head can be sent home.
    QTimer::singleShot(ParkingDelayMs, this, [this] {
        // Gone meanwhile: nothing to park, and nobody pressed anything to be told so.
        if (!m_machine->isConnected())
            return;
        // The series is read when the timer fires, not when the button was pressed, so the move
        // fits the machine connected by then. Series 3 and 4 get a direct move to a fixed point;
        // for the others the signal leaves the homing to its receiver.
        switch (m_machine->machineSeries()) {
        case 3:
            m_machine->moveTo(QPointF(950, 0), UserSetting::instance->maintenanceSeekSpeed());
            break;
        case 4:
            m_machine->moveTo(QPointF(0, 0), UserSetting::instance->maintenanceSeekSpeed());
            break;
        default:
            emit originRequested();
            break;
        }
    });
}

void JobController::onStopProcessBySafetyWarning()
{
    // The stop goes out before the warning is shown, so the machine does not wait for the user to
    // answer. The warning appears even when no machine is connected any more.
    if (m_machine->isConnected()) {
        m_machine->processStop();
        m_progressDialog->hide();
        endJob(MainWindow::tr("Processing was stopped for safety"));
    }
    showSafetyWarningDialog();
}

void JobController::onProcessFinished()
{
    // Silent when the job was already ended by a stop or a failure, because endJob() then finds no
    // running job.
    endJob(MainWindow::tr("Processing has finished"));
}

void JobController::onProcessFailed(const JobEnd &end)
{
    m_progressDialog->hide();
    // A wrong dialect is found before anything is processed, so it is worded as a job that never
    // started; all other reasons count as a job that broke off. The status text is set before the
    // message box opens.
    endJob(end.reason() == JobEnd::WrongDialect ? MainWindow::tr("Processing has not started")
                                                : MainWindow::tr("Processing has stopped"));
    if (end.reason() == JobEnd::WrongDialect) {
        MessageDialog::showCaution(
                MainWindow::tr("Processing has not started"),
                MainWindow::tr(
                        "The machine connected (%1) does not match the machine chosen in the "
                        "preferences (%2). Please select the correct machine in user settings.")
                        .arg(modelNameOf(m_machine->firmType()),
                             MachineInfo::getMachineDisplayName(
                                     UserSetting::instance->machineType())));
        return;
    }
    MessageDialog::showCaution(MainWindow::tr("Processing has stopped"), end.text());
}

void JobController::onProcessDataFailed(const QString &filename, ProcessDataFailure failure)
{
    // Each text keeps its %1 until the end, where the file name is filled in once for all three
    // cases.
    QString reason;
    switch (failure) {
    case ProcessDataFailure::FileNotWritten:
        reason = MainWindow::tr("The process file for \"%1\" could not be written on this "
                                "computer. Nothing was sent to the machine.");
        break;
    case ProcessDataFailure::Refused:
        reason = MainWindow::tr("The machine did not take the process file \"%1\". "
                                "Nothing of it was stored. Check the connection and send the "
                                "file again.");
        break;
    case ProcessDataFailure::Cut:
        // The library deletes what it can prove to be its own cut part, never a whole job.
        reason = MainWindow::tr("Sending \"%1\" failed before the machine confirmed that it "
                                "holds the file as sent. A part of it that reached the machine "
                                "is deleted when the machine is reached again, where it can be "
                                "told apart; the machine may also keep the whole file under this "
                                "name. Check the files stored on the machine and send the file "
                                "again.");
        break;
    }
    MessageDialog::showCaution(MainWindow::tr("The process file was not sent"),
                               reason.arg(filename));
}

void JobController::showSafetyWarningDialog()
{
    // The chiller is asked about first because it has a text of its own; any other cause gets the
    // general one.
    MessageDialog::showCaution(MainWindow::tr("Safety warning"),
                               m_machine->getState().isChillerOff()
                                       ? MainWindow::tr("Water cooling machine is not working.")
                                       : MainWindow::tr("Safety device is working."));
}

void JobController::onAreaButtonPushed()
{
    if (!checkConnected() || !checkConnectedMachineTakes() || !checkProcessArea())
        return;
    // checkProcessArea() lets an empty project through, so the extent is tested here before the
    // machine is told to move.
    const QRectF bounds = project()->calcEnableItemsBoundingRect();
    if (isEmptyRect(bounds))
        return;
    // The bounds pass through the configuration's transform first. mapRect() returns the upright
    // rectangle around the result, so under a rotation it can be larger than the artwork.
    m_machine->moveRect(m_config->remediationTransform().mapRect(bounds),
                        UserSetting::instance->maintenanceSeekSpeed());
}

void JobController::onPreviewButtonToggled(bool on)
{
    const QList<QWidget *> controls
            = {m_form->frameControls,    m_form->selectToolButton, m_form->sidePanelFrame,
               m_form->maintenanceFrame, m_form->controlFrame,     m_form->menuBar};
    // Locked for as long as the preview is shown, so that these controls cannot change the
    // document or the tool behind it.
    for (QWidget *widget : controls)
        widget->setEnabled(!on);

    if (on) {
        // m_previewScene doubles as the sign that a preview is open: a second "on" keeps the
        // existing one, and an "off" without a preview changes nothing but the controls.
        if (m_previewScene)
            return;
        const GCode code = createGCode();
        m_previewScene = new GraphicsScene(nullptr);
        m_previewScene->canvasGrid()->setWorkArea(m_scene->canvasGrid()->workArea());
        const UserSetting *settings = UserSetting::instance;
        const QList<QGraphicsItem *> items = PreviewItemFactory::createPreviewItemsFromGCode(
                code, settings->previewFeedPen(), settings->showPreviewDirection(),
                settings->showPreviewSeekLine());
        // addItem() hands the item to the scene, so deleting the scene at the end of the preview
        // frees the items too.
        for (QGraphicsItem *item : items)
            m_previewScene->addItem(item);
        m_view->setScene(m_previewScene);
        // Selecting makes no sense on preview items, so the tool changes to panning. The flag
        // remembers that it was changed here; a user who was already panning keeps that tool
        // afterwards.
        if (m_view->toolMode() == GraphicsView::ControlTool::Select) {
            emit canvasToolRequested(int(GraphicsView::ControlTool::Pan));
            m_previewSwitchedTool = true;
        } else {
            m_previewSwitchedTool = false;
        }
        return;
    }

    if (!m_previewScene)
        return;
    // The view gets the document's scene back before the preview scene is deleted, so it is not
    // left showing a scene that is gone. Clearing the pointer lets the next "on" build a fresh
    // preview.
    m_view->setScene(m_scene);
    delete m_previewScene;
    m_previewScene = nullptr;
    if (m_previewSwitchedTool) {
        emit canvasToolRequested(int(GraphicsView::ControlTool::Select));
    }
}

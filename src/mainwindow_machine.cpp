// The main window's side of the machine: the connection indicator and state line, the warning
// boxes a state report can raise, the preferences applied to the window and the machine, and the
// commands that place the laser head (origin, position check, user origin).

#include "mainwindow.h"

#include "aboutdialog.h"

#include "drawerwarningdialog.h"
#include "ui_mainwindow.h"

#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasgrid.h>
#include <canvas/canvasitemcontroller.h>
#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>
#include <canvas/graphicslaserheaditem.h>
#include <canvas/headpositionpalette.h>
#include <canvas/propertypalette.h>
#include <document/documentptr.h>
#include <document/hatch.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/symbol.h>
#include <gcode/gcode.h>
#include <machine/machine.h>
#include <machine/machineinfo.h>
#include <panels/addmenupanel.h>
#include <panels/symbollistpanel.h>
#include <setting/usersetting.h>
#include <settingsui/usersettingdialog.h>
#include <widgets/messagedialog.h>
#include <widgets/tooltippushbutton.h>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// Where the Kestro machines keep their origin corner: the head parks there and the marker
// starts there.
constexpr QPointF DunmoreOrigin(950.0, 0.0);
constexpr QPointF OrrinOrigin(0.0, 0.0);
constexpr int DunmoreSeries = 3;
constexpr int OrrinSeries = 4;
constexpr int EngraverSeries = 1;

// The Tolvar diode model names itself with this word; on it the door contact is a foot switch.
const QString FootSwitchModel = QStringLiteral("TolvarLaserMini");

GraphicsLaserHeadItem::HeadType headTypeOf(MachineType model)
{
    switch (model) {
    case MachineType::TolvarLaserMini:
        return GraphicsLaserHeadItem::TolvarMini;
    case MachineType::TolvarLaserCo2:
    case MachineType::TolvarLaserDS:
        return GraphicsLaserHeadItem::TolvarCo2;
    case MachineType::NibbetLaser:
        return GraphicsLaserHeadItem::Nibbet;
    case MachineType::NibbetLaserPro:
        return GraphicsLaserHeadItem::NibbetPro;
    default:
        return GraphicsLaserHeadItem::Other;
    }
}

GCode::Version dialectOf(MachineType model)
{
    switch (model) {
    case MachineType::NibbetLaserPro:
    case MachineType::Pellam:
        return GCode::Gen2;
    case MachineType::Dunmore:
    case MachineType::OrrinA:
    case MachineType::OrrinB:
    case MachineType::OrrinC:
    case MachineType::OrrinD:
        return GCode::Kestro;
    default:
        return GCode::Gen1;
    }
}

void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setBrush(QPalette::All, QPalette::Text, color);
    // A label draws its text in the window-text role; without it the colour would not show.
    palette.setBrush(QPalette::All, QPalette::WindowText, color);
    label->setPalette(palette);
}

int maintenanceSeekSpeed()
{
    return UserSetting::instance ? UserSetting::instance->maintenanceSeekSpeed() : 0;
}

} // namespace

void MainWindow::connectMachine()
{
    createPalettes();

    auto *errorBox = new MessageDialog(MessageDialog::NoButtons);
    errorBox->setObjectName(QStringLiteral("communicationErrorDialog"));
    errorBox->setTitle(tr("Communication error was detected"));
    errorBox->setDescription(tr("An error occurred in communication with the firmware. Please "
                                "perform 'Go to Origin' and reconnect the USB cable to the "
                                "machine."));
    // A box without parent would keep the program running after the window has closed.
    errorBox->setAttribute(Qt::WA_QuitOnClose, false);
    communicationErrorDialog.reset(errorBox);
    drawerWarningDialog = createDrawerWarningDialog();
    createMachineDialogs();

    connect(machine, &Machine::connected, this, &MainWindow::onMachineConnected);
    connect(machine, &Machine::disconnected, this, &MainWindow::onMachineDisconnected);
    connect(machine, &Machine::machineStateDidUpdated, this, &MainWindow::onUpdateMachineState);
    connect(machine, &Machine::machineConfigDidUpdated, this, &MainWindow::onUpdateMachineConfig);
    connect(machine, &Machine::authorizeChanged, this, &MainWindow::onAuthorizedChanged);

    connect(ui->actionGoToOrigin, &QAction::triggered, this, &MainWindow::onOriginButtonPushed);
    connect(ui->originButton, &QToolButton::clicked, this, &MainWindow::onOriginButtonPushed);
    connect(ui->positionButton, &QToolButton::clicked, this, &MainWindow::onPositionButtonPushed);
    connect(ui->actionUserSetting, &QAction::triggered, this, &MainWindow::onSettingButtonPushed);
    connect(ui->actionNibbetLaser, &QAction::triggered, this,
            &MainWindow::onNibbetLaserSettingPushed);
    connect(ui->actionDunmore, &QAction::triggered, this, &MainWindow::onDunmoreSettingPushed);
    connect(ui->actionOrrinSeries, &QAction::triggered, this,
            &MainWindow::onOrrinSeriesSettingPushed);
    connect(headPositionPalette, &HeadPositionPalette::setUserOriginRequest, this,
            &MainWindow::onUserOriginRequested);

    onUpdateMachineState();
    connectionChanged();
}

void MainWindow::createPalettes()
{
    propertyPalette = new PropertyPalette(undoStack, ui->propertyPaletteFrame);
    headPositionPalette = new HeadPositionPalette(ui->headPositionPaletteFrame);
    for (auto [frame, palette] :
         {std::pair<QFrame *, QWidget *>(ui->propertyPaletteFrame, propertyPalette),
          {ui->headPositionPaletteFrame, headPositionPalette}}) {
        auto *layout = frame->layout();
        if (!layout) {
            layout = new QHBoxLayout(frame);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(palette);
    }
    ItemController *controller = scene->itemController();
    propertyPalette->setController(controller);
    // The scene deletes its controller before the window's widgets go; the palette must not
    // keep reaching for it in between.
    connect(controller, &QObject::destroyed, propertyPalette,
            [palette = propertyPalette] { palette->setController(nullptr); });
    ui->propertyStackedWidget->setCurrentIndex(0);
}

QDialog *MainWindow::createDrawerWarningDialog()
{
    auto *dialog = new DrawerWarningDialog(this);
    dialog->setObjectName(QStringLiteral("drawerWarningDialog"));
    return dialog;
}

QDialog *MainWindow::preferencesDialog()
{
    if (!userSettingDialog) {
        userSettingDialog = std::make_unique<UserSettingDialog>();
        userSettingDialog->setAttribute(Qt::WA_QuitOnClose, false);
    }
    return userSettingDialog.get();
}

// ---- connection ------------------------------------------------------------------------------

void MainWindow::onMachineConnected()
{
    connectionChanged();
}

void MainWindow::onMachineDisconnected()
{
    connectionChanged();
}

void MainWindow::connectionChanged()
{
    if (machine->isConnected()) {
        UserSetting *settings = UserSetting::instance;
        if (settings && settings->onboardingFinished()
            && !MachineInfo::isCorrectMachineType(settings->machineType(), machine->firmType())) {
            QMessageBox warning(QMessageBox::Warning, QString(),
                                tr("The machine connected does not match the one located in "
                                   "your settings."),
                                QMessageBox::Ok);
            warning.setInformativeText(tr("Please select the correct machine in user settings."));
            warning.exec();
            // The box ran an event loop: the machine may have gone meanwhile, and its
            // disconnection has already been shown.
            if (!machine->isConnected())
                return;
            if (machine->getState().connectionError() != ConnectionError::FirmwareOutdated)
                preferencesDialog()->open();
        }
        setLabelColor(ui->machineNameLabel, Qt::gray);
        ui->machineNameLabel->setText(tr("Connected"));
        ui->connectionColorLabel->setStyleSheet(QStringLiteral("background-color:green"));
        setMachineSettingActionsEnabled(machine->machineSeries());
        onUserSettingDidUpdate();
        return;
    }
    setLabelColor(ui->machineNameLabel, Qt::red);
    ui->machineNameLabel->setText(tr("No Connection"));
    ui->connectionColorLabel->setStyleSheet(QStringLiteral("background-color:red"));
    ui->machineStateLabel->setText(QString());
    setMachineSettingActionsEnabled(Machine::NoMachineSeries);
    softwareUpdateAsked = false;
    setPositionCheckMode(false);
    cancelUserOriginMode();
}

void MainWindow::setMachineSettingActionsEnabled(int series)
{
    ui->actionNibbetLaser->setEnabled(series == EngraverSeries);
    ui->actionDunmore->setEnabled(series == DunmoreSeries);
    ui->actionOrrinSeries->setEnabled(series == OrrinSeries);
}

// ---- state reports ---------------------------------------------------------------------------

void MainWindow::onUpdateMachineState()
{
    if (!machine->isConnected())
        return;

    MachineState state = machine->getState();
    QStringList texts;
    if (state.isChillerOff() || state.isChillerOffWarning())
        texts << tr("chiller is off");
    if (state.isBadWaterTemp())
        texts << tr("water temperature warning");
    if (state.isDoorOpen())
        texts << (state.machineName() == FootSwitchModel ? tr("foot switch error")
                                                         : tr("door is open"));
    if (state.isDrawerOpen())
        texts << tr("drawer is open");
    if (state.isLimitHit())
        texts << tr("limit switch error");
    if (state.isBufferOverFlow())
        texts << tr("buffer overflow");
    if (state.isTransmissionError())
        texts << tr("transmission error");
    if (state.isPowerOff())
        texts << tr("power off");
    // A job whose bar stands still must not look like a machine at work.
    if (state.isNotResponding())
        texts << tr("machine does not respond");
    // Nothing else matters to a machine that takes no command until it is unlocked.
    if (state.isAuthorizationRequired())
        texts = QStringList{tr("Authorization Required")};
    ui->machineStateLabel->setText(texts.join(QStringLiteral(" / ")));

    // One warning per opening of the drawer. The box runs an event loop in which further
    // reports arrive here; the hidden test keeps them from opening it a second time.
    state = machine->getState();
    if (state.isDrawerOpen() != lastMachineState.isDrawerOpen() && state.isDrawerOpen()
        && drawerWarningDialog && drawerWarningDialog->isHidden())
        drawerWarningDialog->exec();
    lastMachineState = machine->getState();

    switch (machine->getState().connectionError()) {
    case ConnectionError::NoResponse:
        communicationErrorDialog->show();
        break;
    case ConnectionError::FirmwareOutdated:
        if (machine->firmType() == FirmType::NibbetLaser)
            runNibbetLaserDialog(true);
        if (machine->firmType() == FirmType::NibbetLaserPro)
            runNibbetLaserProDialog(true);
        break;
    case ConnectionError::FirmwareNewer:
        runAboutDialog(true);
        break;
    default:
        communicationErrorDialog->hide();
        break;
    }

    state = machine->getState();
    const int series = machine->machineSeries();
    const bool canCapture = (series == EngraverSeries || series == OrrinSeries)
                            && state.isDoorOpen() && !state.isCapturing();
    ui->captureButton->setEnabled(canCapture);
    if (AddMenuPanel *addMenu = symbolListPanel ? symbolListPanel->addMenuPanel() : nullptr)
        addMenu->setScanButtonEnable(canCapture);
    ui->actionFromScan->setEnabled(canCapture);
}

void MainWindow::onUpdateMachineConfig()
{
    if (!machine->isConnected())
        return;
    const int series = machine->machineSeries();
    if (series != DunmoreSeries && series != OrrinSeries)
        return;
    // A rotary attachment cannot run a streamed job: the job goes to the board as a file.
    changeStartMode(machine->machineConfig().enableRotate() ? Send : Start);
}

void MainWindow::onAuthorizedChanged(bool authorized)
{
    if (!authorized)
        runAuthorizeDialog();
}

// ---- preferences -----------------------------------------------------------------------------

void MainWindow::onUserSettingDidUpdate()
{
    UserSetting *settings = UserSetting::instance;
    if (!settings || !scene || !view)
        return;

    const QSize area = settings->activeWorkArea();
    CanvasGrid *grid = scene->canvasGrid();
    const QRectF workArea(0, 0, area.width(), area.height());
    // Rebuilding the grid lines is not free; an unchanged area keeps them.
    if (grid->workArea() != workArea)
        grid->setWorkArea(workArea);
    grid->setGridLineSpacing(settings->gridLineSpacing(), settings->gridSubdivisions());
    if (!settings->displayCanbasGrid())
        grid->setDisplayMode(CanvasGrid::NoLines);

    const QSizeF viewport = view->baseViewportSize();
    if (!qFuzzyCompare(viewport.width(), double(area.width()))
        || !qFuzzyCompare(viewport.height(), double(area.height()))) {
        view->setBaseViewportSize(area.width(), area.height());
        view->setViewportToCanvas();
    }

    view->setUnit(settings->displayUnit());
    if (propertyPalette)
        propertyPalette->setDisplayUnit(settings->displayUnit());

    gcodeConfig.setRemediationTransform(settings->remediationTransform());
    gcodeConfig.setScanCorrectionValue(settings->scanCorrectionValue());
    gcodeConfig.setSeekMode(settings->seekMode());
    gcodeConfig.setDefaultModeSeekSpeed(settings->defaultModeSeekSpeed());
    gcodeConfig.setMaintenanceSeekSpeed(settings->maintenanceSeekSpeed());
    gcodeConfig.setUseSubpathIteration(settings->useSubpathIteration());
    gcodeConfig.setEngraveVerDirection(settings->engraveVerDirection());
    gcodeConfig.setVersion(dialectOf(settings->machineType()));

    // The model's limits may have changed under the document: its settings are brought within
    // them in place, outside the undo history, since undoing would only break them again.
    if (Project *project = projectFileController ? currentProject() : nullptr) {
        for (const SymbolPtr &symbol : project->symbols()) {
            LaserParameter *parameter = symbol->laserParameter();
            if (!parameter)
                continue;
            parameter->setSpeed(parameter->speed());
            if (!LaserParameter::EnableVerticalHatching) {
                Hatch hatch = parameter->hatch();
                hatch.setPattern(Hatch::Horizontal);
                parameter->setHatch(hatch);
            }
        }
    }

    if (symbolListPanel)
        symbolListPanel->setDisplayMode(
                SymbolListPanel::DisplayMode(settings->symbolListDisplayMode()));

    if (machine->isConnected())
        machine->setDriverPower(settings->driverPowerX(), settings->driverPowerY());
    if (machine->isConnected())
        machine->setAutoInterval(settings->autoIntervalEnabled(), settings->autoIntervalRunTime(),
                                 settings->autoIntervalPauseTime());

    applyCommandsOfMachineModel();
}

void MainWindow::applyCommandsOfMachineModel()
{
    const MachineType model = UserSetting::instance->machineType();
    const QList<QAction *> modelActions
            = {ui->actionNibbetLaser,       ui->actionDunmore,         ui->actionOrrinSeries,
               ui->actionExportProcessFile, ui->actionSendProcessFile, ui->actionCameraSetting};
    for (QAction *action : modelActions)
        action->setVisible(false);

    bool scan = false;
    switch (model) {
    case MachineType::NibbetLaser:
    case MachineType::NibbetLaserPro:
        scan = true;
        ui->actionNibbetLaser->setVisible(true);
        break;
    case MachineType::Dunmore:
        ui->actionDunmore->setVisible(true);
        ui->actionExportProcessFile->setVisible(true);
        ui->actionSendProcessFile->setVisible(true);
        break;
    case MachineType::OrrinA:
    case MachineType::OrrinB:
    case MachineType::OrrinC:
    case MachineType::OrrinD:
        scan = true;
        ui->actionOrrinSeries->setVisible(true);
        ui->actionExportProcessFile->setVisible(true);
        ui->actionSendProcessFile->setVisible(true);
        ui->actionCameraSetting->setVisible(true);
        // The menu names the models by the names they are sold under.
        if (model == MachineType::OrrinA)
            ui->actionOrrinSeries->setText(tr("OrrinE..."));
        else if (model == MachineType::OrrinD)
            ui->actionOrrinSeries->setText(tr("OrrinF..."));
        else
            ui->actionOrrinSeries->setText(tr("OrrinB..."));
        break;
    default:
        break;
    }

    // Capture and scan wait, disabled, for the state report that finds the lid open.
    AddMenuPanel *addMenu = symbolListPanel ? symbolListPanel->addMenuPanel() : nullptr;
    ui->captureButton->setVisible(scan);
    ui->captureButton->setEnabled(false);
    ui->actionFromScan->setVisible(scan);
    ui->actionFromScan->setEnabled(false);
    if (addMenu) {
        addMenu->setScanButtonHidden(!scan);
        if (scan)
            addMenu->setScanButtonEnable(false);
    }
}

void MainWindow::onSettingButtonPushed()
{
    if (preferencesDialog()->exec() == QDialog::Accepted)
        estimateProcessTimeConcurrent();
}

void MainWindow::onNibbetLaserSettingPushed()
{
    if (!machine->isConnected())
        return;
    if (machine->firmType() == FirmType::NibbetLaser)
        runNibbetLaserDialog(false);
    if (machine->firmType() == FirmType::NibbetLaserPro)
        runNibbetLaserProDialog(false);
}

void MainWindow::onDunmoreSettingPushed()
{
    if (machine->isConnected() && machine->firmType() == FirmType::Dunmore)
        runDunmoreDialog();
}

void MainWindow::onOrrinSeriesSettingPushed()
{
    if (!machine->isConnected())
        return;
    switch (machine->firmType()) {
    case FirmType::OrrinA:
    case FirmType::OrrinB:
    case FirmType::OrrinC:
    case FirmType::OrrinD:
        runOrrinSeriesDialog();
        break;
    default:
        break;
    }
}

void MainWindow::runAboutDialog(bool softwareUpdateRequired)
{
    // Each report of the newer firmware comes here, also from within the question below.
    if (aboutDialog ? !aboutDialog->isHidden() : softwareUpdateAsked)
        return;
    if (aboutDialog)
        aboutDialog->show();
    if (!softwareUpdateRequired)
        return;
    softwareUpdateAsked = true;
    MessageDialog::showCaution(tr("Update Required"), tr("Software update required."));
}

// ---- head commands ---------------------------------------------------------------------------

void MainWindow::onOriginButtonPushed()
{
    if (!machine->isConnected())
        return;
    QPointF marker;
    if (machine->isUserOriginMode()) {
        machine->moveTo(machine->userOrigin(), maintenanceSeekSpeed());
        marker = machine->userOrigin();
    } else {
        machine->goToOrigin();
        marker = machine->machineSeries() == DunmoreSeries ? DunmoreOrigin : OrrinOrigin;
    }
    if (laserHeadItem) {
        laserHeadItem->setPos(marker);
        headPositionPalette->updateUI();
    }
}

void MainWindow::onPositionButtonPushed(bool on)
{
    setPositionCheckMode(on);
}

void MainWindow::setPositionCheckMode(bool on)
{
    if (on == positionCheckMode)
        return;
    if (on && !machine->isConnected()) {
        ui->positionButton->setChecked(false);
        positionCheckMode = false;
        return;
    }

    positionCheckMode = on;
    // While the head follows the marker, the artwork stays where it is.
    scene->selectClear();
    for (GraphicsItem *item : scene->graphicsItems()) {
        item->setEnabled(!on);
        item->setItemSelectable(!on);
    }
    view->reset();

    const int series = machine->machineSeries();
    if (on) {
        view->zoom(0.8);
        ui->positionButton->setChecked(true);
        ui->propertyStackedWidget->setCurrentIndex(1);

        const MachineType model = UserSetting::instance ? UserSetting::instance->machineType()
                                                        : MachineType::TolvarLaserMini;
        const QSize area
                = UserSetting::instance ? UserSetting::instance->activeWorkArea() : QSize();
        laserHeadItem = new GraphicsLaserHeadItem(headTypeOf(model));
        laserHeadItem->setWorkArea(QRectF(0, 0, area.width(), area.height()));
        headPositionPalette->setLaserHeadItem(laserHeadItem);
        scene->addItem(laserHeadItem);
        if (series == DunmoreSeries || series == OrrinSeries) {
            // The Kestro boards have a fixed origin corner and no user origin.
            headPositionPalette->hideUserOriginButton();
            laserHeadItem->setPos(series == DunmoreSeries ? DunmoreOrigin : OrrinOrigin);
        }
        if (machine->isUserOriginMode())
            laserHeadItem->setPos(machine->userOrigin());
        headPositionPalette->updateUI();
        connect(laserHeadItem, &GraphicsLaserHeadItem::positionUpdated, this,
                &MainWindow::onLaserHeadPositionUpdated);
        connect(laserHeadItem, &GraphicsLaserHeadItem::positionUpdated, headPositionPalette,
                &HeadPositionPalette::updateUI);
    } else {
        ui->positionButton->setChecked(false);
        ui->propertyStackedWidget->setCurrentIndex(0);
        if (laserHeadItem) {
            disconnect(laserHeadItem, nullptr, this, nullptr);
            disconnect(laserHeadItem, nullptr, headPositionPalette, nullptr);
            headPositionPalette->removeLaserHeadItem();
            delete laserHeadItem;
            laserHeadItem = nullptr;
        }
        QPointF park = machine->userOrigin();
        if (series == DunmoreSeries)
            park = DunmoreOrigin;
        else if (series == OrrinSeries)
            park = OrrinOrigin;
        machine->moveTo(park, maintenanceSeekSpeed());
    }

    const QList<QWidget *> frames
            = {ui->startButton, ui->framePreview, ui->frameControls, ui->sidePanelFrame};
    for (QWidget *frame : frames)
        frame->setEnabled(!on);
    ui->frameTools->setEnabled(true);
}

void MainWindow::onLaserHeadPositionUpdated(QPointF point)
{
    if (!machine->isConnected())
        return;
    if (scene->canvasGrid()->boundingRect().contains(point))
        machine->moveTo(point, maintenanceSeekSpeed());
}

void MainWindow::onUserOriginRequested(bool set, QPointF point)
{
    if (!machine->isConnected())
        return;
    const int series = machine->machineSeries();
    if (series == DunmoreSeries || series == OrrinSeries)
        return;

    MessageDialog dialog(MessageDialog::Question);
    if (set) {
        dialog.setTitle(tr("Set user origin mode"));
        dialog.setDescription(
                tr("Set user origin to X:%1 Y:%2").arg(point.x()).arg(point.y()) + QLatin1Char('\n')
                + tr("The position set here is the upper left origin on the canvas.")
                + tr("This mode is canceled when communication with the processing machine is "
                     "disconnected.")
                + QStringLiteral("\n\n")
                + tr("In case of shaft misalignment, cancel this mode and return to the origin.")
                + QLatin1Char('\n')
                + tr("When you press OK, the laser head moves to the machine origin once.")
                + QStringLiteral("\n\n\n"));
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The dialog ran an event loop; a machine that went meanwhile takes no origin.
        if (!machine->isConnected())
            return;
        if (UserSetting::instance)
            UserSetting::instance->setUserOrigin(point);
        machine->setUserOriginMode(true, point.x(), point.y());
        ui->originButton->setStyleSheet(QStringLiteral("color:#bf2b20"));
        setPositionCheckMode(false);
        headPositionPalette->setUserOriginMode(true);
        ui->originButton->setText(tr("*Origin"));
        ui->originButton->setToolTip(tr("Return to user origin"));
        return;
    }

    dialog.setTitle(tr("Reset user origin"));
    dialog.setDescription(
            tr("When you press OK, the laser head moves to the machine origin once."));
    if (dialog.exec() != QDialog::Accepted)
        return;
    cancelUserOriginMode();
    setPositionCheckMode(false);
    machine->goToOrigin();
}

void MainWindow::cancelUserOriginMode()
{
    if (machine->isConnected())
        machine->setUserOriginMode(false, 0.0, 0.0);
    if (UserSetting::instance)
        UserSetting::instance->setUserOrigin(QPointF(0.0, 0.0));
    ui->originButton->setStyleSheet(QString());
    headPositionPalette->setUserOriginMode(false);
    ui->originButton->setText(tr("Origin"));
    ui->originButton->setToolTip(tr("Return to origin"));
}

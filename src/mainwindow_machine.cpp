// The machine's side of the window: the palettes the head commands and the item settings use,
// the wiring of the machine's reports and the Setting and Machine menus to their controllers,
// and the preferences applied to the canvas, the job settings and the machine.

#include "mainwindow.h"

#include "headpositioncontroller.h"
#include "machinestatecontroller.h"
#include "ui_mainwindow.h"

#include <canvas/canvasgrid.h>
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
#include <panels/symbollistpanel.h>
#include <setting/usersetting.h>

#include <QAction>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>

namespace {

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

} // namespace

void MainWindow::connectMachine()
{
    createPalettes();
    headPositionController
            = new HeadPositionController(machine, scene, view, headPositionPalette, ui.get(), this);
    machineStateController = new MachineStateController(machine, ui.get(), symbolListPanel,
                                                        headPositionController, this);

    connect(machine, &Machine::connected, this, &MainWindow::onMachineConnected);
    connect(machine, &Machine::disconnected, this, &MainWindow::onMachineDisconnected);
    connect(machine, &Machine::machineStateDidUpdated, this, &MainWindow::onUpdateMachineState);
    connect(machine, &Machine::machineConfigDidUpdated, this, &MainWindow::onUpdateMachineConfig);
    connect(machine, &Machine::authorizeChanged, this, &MainWindow::onAuthorizedChanged);
    connect(machineStateController, &MachineStateController::userSettingsApplyRequested, this,
            &MainWindow::onUserSettingDidUpdate);
    connect(machineStateController, &MachineStateController::startModeRequested, this,
            [this](int mode) { changeStartMode(StartMode(mode)); });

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

    MachineStateController::applyCommandsOfMachineModel(ui.get(), symbolListPanel);
}

void MainWindow::onSettingButtonPushed()
{
    if (machineStateController->preferencesDialog()->exec() == QDialog::Accepted)
        estimateProcessTimeConcurrent();
}

QDialog *MainWindow::preferencesDialog()
{
    return machineStateController->preferencesDialog();
}

QDialog *MainWindow::communicationErrorBox() const
{
    return machineStateController->communicationErrorBox();
}

QDialog *MainWindow::drawerWarningBox() const
{
    return machineStateController->drawerWarningBox();
}

GraphicsLaserHeadItem *MainWindow::laserHeadMarker() const
{
    return headPositionController->laserHeadItem();
}

bool MainWindow::isPositionCheckMode() const
{
    return headPositionController->isPositionCheckMode();
}

void MainWindow::connectionChanged()
{
    machineStateController->connectionChanged();
}

void MainWindow::onMachineConnected()
{
    machineStateController->onMachineConnected();
}

void MainWindow::onMachineDisconnected()
{
    machineStateController->onMachineDisconnected();
}

void MainWindow::onUpdateMachineState()
{
    machineStateController->onUpdateMachineState();
}

void MainWindow::onUpdateMachineConfig()
{
    machineStateController->onUpdateMachineConfig();
}

void MainWindow::onAuthorizedChanged(bool authorized)
{
    machineStateController->onAuthorizedChanged(authorized);
}

void MainWindow::onNibbetLaserSettingPushed()
{
    machineStateController->onNibbetLaserSettingPushed();
}

void MainWindow::onDunmoreSettingPushed()
{
    machineStateController->onDunmoreSettingPushed();
}

void MainWindow::onOrrinSeriesSettingPushed()
{
    machineStateController->onOrrinSeriesSettingPushed();
}

void MainWindow::onOriginButtonPushed()
{
    headPositionController->onOriginButtonPushed();
}

void MainWindow::onPositionButtonPushed(bool on)
{
    headPositionController->onPositionButtonPushed(on);
}

void MainWindow::setPositionCheckMode(bool on)
{
    headPositionController->setPositionCheckMode(on);
}

void MainWindow::onLaserHeadPositionUpdated(QPointF point)
{
    headPositionController->onLaserHeadPositionUpdated(point);
}

void MainWindow::onUserOriginRequested(bool set, QPointF point)
{
    headPositionController->onUserOriginRequested(set, point);
}

void MainWindow::cancelUserOriginMode()
{
    headPositionController->cancelUserOriginMode();
}

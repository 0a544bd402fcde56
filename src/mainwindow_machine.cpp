// The machine's side of the window: the palettes the head commands and the item settings use,
// and the wiring of the machine's reports, the preferences and the Setting and Machine menus to
// their controllers.

#include "mainwindow.h"

#include "estimatecontroller.h"

#include "headpositioncontroller.h"
#include "machinestatecontroller.h"
#include "preferencescontroller.h"
#include "ui_mainwindow.h"

#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>
#include <canvas/graphicslaserheaditem.h>
#include <canvas/headpositionpalette.h>
#include <canvas/propertypalette.h>
#include <machine/machine.h>
#include <panels/symbollistpanel.h>
#include <setting/usersetting.h>

#include <QAction>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>

// Builds the palettes and the two controllers of the machine's side, then connects the machine,
// the menus and the palettes to them. The window's slots mostly forward: head moves, origin and
// position check go to headPositionController, while connection, state, model dialogs and warnings
// go to machineStateController. A change of settings takes a longer way, through
// preferencesController first and then machineStateController. The order of construction is fixed,
// because each step hands its result to the next. undoStack, scene, view, symbolListPanel and
// preferencesController have to exist already.
void MainWindow::connectMachine()
{
    // Comes first because the head position palette is an argument of HeadPositionController,
    // which in turn is an argument of MachineStateController.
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
    // The request goes out to the window and comes back: onUserSettingDidUpdate applies the
    // preferences, then calls machineStateController again.
    connect(machineStateController, &MachineStateController::userSettingsApplyRequested, this,
            &MainWindow::onUserSettingDidUpdate);
    // The mode travels as a plain int and is turned back into StartMode here, so the sender has to
    // use that enum's values.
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

    // Called by hand once, so that the form matches the machine from the start instead of waiting
    // for its first signal.
    onUpdateMachineState();
    connectionChanged();
}

void MainWindow::createPalettes()
{
    propertyPalette = new PropertyPalette(undoStack, ui->propertyPaletteFrame);
    headPositionPalette = new HeadPositionPalette(ui->headPositionPaletteFrame);
    // The first pair spells out its types and so fixes the element type of the list; the second
    // pair converts to it, which lets two different palette classes share the loop.
    for (auto [frame, palette] :
         {std::pair<QFrame *, QWidget *>(ui->propertyPaletteFrame, propertyPalette),
          {ui->headPositionPaletteFrame, headPositionPalette}}) {
        // A layout the form already gave the frame is kept, margins included; otherwise one
        // without margins is made, so the palette fills the frame.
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
    // Sets the starting page whatever page the form was saved with.
    ui->propertyStackedWidget->setCurrentIndex(0);
    // The setter just stores the pointer, so the palette gets its display unit with the next
    // onUserSettingDidUpdate.
    preferencesController->setPropertyPalette(propertyPalette);
}

// The preferences are applied on the left of the &&, so they take effect even while there is no
// estimateController. The estimate is asked for when that call returns true: a new seek speed does
// so, a new display unit alone does not.
void MainWindow::onUserSettingDidUpdate()
{
    // Another machine, or other generation settings, make another job: the figure shown is
    // worked out again.
    if (preferencesController->onUserSettingDidUpdate() && estimateController)
        estimateController->requestSoon();
    // The settings are applied with the canvas, before the machine's side of the window exists.
    if (machineStateController)
        machineStateController->onUserSettingDidUpdate();
}

void MainWindow::onSettingButtonPushed()
{
    // exec() blocks until the dialog closes. Accepting it starts an estimate whatever was changed,
    // while onUserSettingDidUpdate asks for one just when the job differs; cancelling starts none.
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

// The marker belongs to the head position side, so this is valid once connectMachine has run.
GraphicsLaserHeadItem *MainWindow::laserHeadMarker() const
{
    return headPositionController->laserHeadItem();
}

bool MainWindow::isPositionCheckMode() const
{
    return headPositionController->isPositionCheckMode();
}

// Also called directly at the end of connectMachine, not in answer to a signal.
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

// on is the button's checked state as clicked delivers it. Code that wants the mode without a
// click has setPositionCheckMode, a separate call on the controller.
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

// set and point come from the palette's request and are passed on unchanged.
void MainWindow::onUserOriginRequested(bool set, QPointF point)
{
    headPositionController->onUserOriginRequested(set, point);
}

void MainWindow::cancelUserOriginMode()
{
    headPositionController->cancelUserOriginMode();
}

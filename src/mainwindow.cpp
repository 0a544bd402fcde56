/*
 * Builds the main window, joins its parts and takes them apart again, while the commands
 * themselves are carried out by the controllers. The constructor works in order of need: undo
 * stack, canvas and item list, then the project controllers, and the signal connections once these
 * exist. A document reaches the screen through setCanvasProject() and leaves it through
 * removeCanvasProject(); the constructor, the destructor and the file controller's signals share
 * this path. Scene, undo stack and gcodeConfig are handed to several controllers by pointer, so
 * they must exist before those controllers are made.
 */
#include "mainwindow.h"

#include "additionguard.h"
#include "builtinartworkcontroller.h"
#include "canvastoolcontroller.h"
#include "estimatecontroller.h"
#include "headpositioncontroller.h"
#include "helpcontroller.h"
#include "importcontroller.h"
#include "jobcontroller.h"
#include "machinestatecontroller.h"
#include "preferencescontroller.h"
#include "projectfilecontroller.h"
#include "ui_mainwindow.h"

#include <assets/assetcollectiondialog.h>
#include <canvas/canvasgrid.h>
#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>
#include <canvas/graphicslaserheaditem.h>
#include <canvas/headpositionpalette.h>
#include <canvas/projectcontroller.h>
#include <canvas/propertypalette.h>
#include <canvas/textpictures.h>
#include <document/graphicgroup.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <gcode/gcode.h>
#include <machine/machine.h>
#include <panels/addmenupanel.h>
#include <panels/creategriditemdialog.h>
#include <panels/createparameteritemsdialog.h>
#include <panels/parametersettingpanel.h>
#include <panels/symbollistpanel.h>
#include <setting/usersetting.h>
#include <widgets/messagedialog.h>
#include <widgets/tooltippushbutton.h>

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <QUndoStack>

namespace {

// The style of the menus leaves two letters more between an entry's label and its shortcut: it
// reserves only a few pixels there, and the widest label of a menu then runs into its shortcut,
// the more so with Japanese labels.
class MenuStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    // Widens only menu entries that carry a shortcut; other contents keep the base style's size.
    // With an M 12 pixels wide, an entry of 150 pixels becomes 150 + 2 * 12 = 174.
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        // The base style measures first, so the extra width comes on top of whatever it reserves
        // itself.
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        // The cast gives null when the option is of another kind, which is why item is tested
        // before its text is read.
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        // The menu hands the shortcut after a tab.
        if (type == CT_MenuItem && item && item->text.contains(u'\t'))
            result.rwidth() += 2 * item->fontMetrics.horizontalAdvance(u'M');
        return result;
    }
};

} // namespace

// The order of the steps matters: each controller takes pointers to parts made before it, and a
// pointer read too early would be passed on as null.
MainWindow::MainWindow(QWidget *parent, Machine *machine)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui_MainWindow>())
    , machine(machine ? machine : new Machine())
{
    // The window takes over a machine given by the caller as well as one it made. In this body the
    // bare name machine means the parameter, which may be null, so the member needs this->.
    this->machine->setParent(this);
    ui->setupUi(this);
    setAcceptDrops(true);
    // QProxyStyle takes ownership of its base style, so it gets a fresh instance of the same name;
    // wrapping style() itself would take over the style that other widgets use.
    auto *menuStyle = new MenuStyle(QStyleFactory::create(style()->name()));
    // QWidget::setStyle() does not take ownership, so the window has to own the style.
    menuStyle->setParent(this);
    // A widget's style is not passed on to its children, so each menu is set by itself. The search
    // is recursive and finds submenus too, but only those that the form has made by now.
    for (QMenu *menu : menuBar()->findChildren<QMenu *>())
        menu->setStyle(menuStyle);

    // Made before createCanvas(), which passes the stack to the scene, the tool controller and the
    // item list.
    undoStack = new QUndoStack(this);
    viewFrame = ui->graphicsViewFrame;
    sideFrame = ui->sidePanelFrame;

    // Also makes canvasToolController, preferencesController and symbolListPanel, all of which the
    // lines below use.
    createCanvas();

    ui->actionRedo->setShortcut(QKeySequence::Redo);
    ui->redoButton->setShortcut(QKeySequence::Redo);

    projectFileController
            = new ProjectFileController(this, undoStack, ui->menuOpenRecentProject, this);
    // projectController is still null here, so this call reaches only the scene and the item list;
    // the controller gets the same project by its own call below.
    setCanvasProject(projectFileController->project());
    preferencesController->setProjectFiles(projectFileController);
    importController = new ImportController(projectFileController, this);
    importController->setCanvas(scene, view);
    projectController = new ProjectController(scene, undoStack);
    projectController->setParent(this);
    projectController->setProject(projectFileController->project());
    importController->setProjectController(projectController);
    // Needs the item list from createCanvas(), and must itself come before the flows that are
    // given it.
    additionGuard = new AdditionGuard(undoStack, scene, symbolListPanel, this);
    importController->setAdditionGuard(additionGuard);
    builtInArtworkController = new BuiltInArtworkController(projectController, this);
    builtInArtworkController->setAdditionGuard(additionGuard);
    estimateController = new EstimateController(undoStack, scene, projectFileController,
                                                &gcodeConfig, ui->estimateTimeLabel, this);

    disableUnbuiltCommands();
    projectFileController->updateOpenRecentProjectActions();
    // The first document was put on the canvas by hand above, since projectInstalled is connected
    // only here.
    setupSignalSlotConnections();
    connectJobControl();
    connectParameterCommands();
    connectMachine();
    // Makes the capture controller from the import, project and guard objects, so it has to follow
    // all three.
    connectCapture();
    canvasToolController->prepareToolRow(propertyPalette, headPositionPalette);
    connectAssetCatalog();
    connectGenerators();
    connectHelp();
    addDebugConsoleCommand();
    setCanvasTool(SelectTool);
    onControlToolChanged();
    setProcessEstimationEnable(true);
    onUpdateEstimationTime(0);
    updateWindowTitle();
}

// Deletes the main parts by hand because Qt would delete the remaining children only in the base
// destructor, after members such as ui and gcodeConfig are gone.
MainWindow::~MainWindow()
{
    // It watches the tool row, whose form goes before the widgets.
    delete canvasToolController;
    canvasToolController = nullptr;
    // Estimation is switched off while the scene, the machine and the document are still there.
    setProcessEstimationEnable(false);
    // The facade ends its connection thread first, so that no report arrives at a window half
    // taken apart.
    delete machine;
    machine = nullptr;
    // The document is detached while the item list and the scene still exist to let go of it.
    removeCanvasProject();
    // The item list was built on the scene, so it goes first. Each pointer is cleared after its
    // delete, so that a null test such as those in removeCanvasProject() passes over it.
    delete symbolListPanel;
    symbolListPanel = nullptr;
    delete view;
    view = nullptr;
    delete scene;
    scene = nullptr;
    // The settings were saved as they changed; what is left in memory is dropped.
    delete UserSetting::instance;
    UserSetting::instance = nullptr;
}

// Asks the file controller each time; the window keeps no pointer of its own that could go stale
// when the document changes.
Project *MainWindow::currentProject() const
{
    return projectFileController->project();
}

// Must run only once, since a second run would connect every signal again and each command would
// then act twice.
void MainWindow::setupSignalSlotConnections()
{
    connect(view, &GraphicsView::filesDroped, importController,
            &ImportController::onFilesDropedToGraphicsView);
    connect(view, &GraphicsView::symbolDroped, this, &MainWindow::onSymbolsDropedToGraphicsView);
    connectAddItemCommands();
    connect(scene, &GraphicsScene::editTextImageDataRequired, projectController,
            &ProjectController::editTextImageData);
    // The function is called with the window as context, so the connection ends when the window
    // does.
    connect(scene, &GraphicsScene::refused, this, &MessageDialog::showCaution);
    connectEditCommands();
    connect(ui->selectToolButton, &QPushButton::clicked, this,
            &MainWindow::onSelectToolButtonPushed);
    connect(ui->panToolButton, &QPushButton::clicked, this, &MainWindow::onPanToolButtonPushed);
    connect(ui->zoomToolButton, &QPushButton::clicked, this, &MainWindow::onZoomToolButtonPushed);

    connect(ui->actionOpen, &QAction::triggered, projectFileController,
            &ProjectFileController::onLoadProjectButtonPushed);
    connect(ui->actionSave, &QAction::triggered, projectFileController,
            &ProjectFileController::onSaveProjectButtonPushed);
    connect(ui->actionSaveAs, &QAction::triggered, projectFileController,
            &ProjectFileController::onSaveAsProjectButtonPushed);
    connect(ui->actionNew, &QAction::triggered, projectFileController,
            &ProjectFileController::onNewProjectButtonPushed);
    connect(ui->actionUndo, &QAction::triggered, this, &MainWindow::onUndoButtonPushed);
    connect(ui->actionRedo, &QAction::triggered, this, &MainWindow::onRedoButtonPushed);

    connect(ui->undoButton, &QPushButton::clicked, this, &MainWindow::onUndoButtonPushed);
    connect(ui->redoButton, &QPushButton::clicked, this, &MainWindow::onRedoButtonPushed);
    // The stack reports only changes of state, to the menu action and the button alike; the state
    // at the start comes from disableUnbuiltCommands().
    connect(undoStack, &QUndoStack::canRedoChanged, ui->actionRedo, &QAction::setEnabled);
    connect(undoStack, &QUndoStack::canUndoChanged, ui->actionUndo, &QAction::setEnabled);
    connect(undoStack, &QUndoStack::canRedoChanged, ui->redoButton, &QWidget::setEnabled);
    connect(undoStack, &QUndoStack::canUndoChanged, ui->undoButton, &QWidget::setEnabled);

    // Binds to the settings object that exists now; another object put into instance later would
    // not be heard.
    connect(UserSetting::instance, &UserSetting::update, this, &MainWindow::onUserSettingDidUpdate);

    // The project commands hand each new document to the canvas and name the window after it.
    connect(projectFileController, &ProjectFileController::projectRemoving, this,
            [this] { removeCanvasProject(); });
    connect(projectFileController, &ProjectFileController::projectInstalled, this,
            [this](Project *project) { setCanvasProject(project); });
    connect(projectFileController, &ProjectFileController::projectClosed, this,
            &MainWindow::releaseClosedProject);
    connect(projectFileController, &ProjectFileController::windowTitleChanged, this,
            &QWidget::setWindowTitle);
    connect(projectFileController, &ProjectFileController::processEstimationEnableRequested, this,
            &MainWindow::setProcessEstimationEnable);
    connect(projectFileController, &ProjectFileController::processTimeEstimateRequested, this,
            &MainWindow::estimateProcessTimeConcurrent);
}

// Reads the state from the stack instead of assuming it, so the four controls agree with it before
// its first signal.
void MainWindow::disableUnbuiltCommands()
{
    // Nothing to undo yet; the stack enables them from its first command on.
    ui->actionUndo->setEnabled(undoStack->canUndo());
    ui->actionRedo->setEnabled(undoStack->canRedo());
    ui->undoButton->setEnabled(undoStack->canUndo());
    ui->redoButton->setEnabled(undoStack->canRedo());
}

// The menu bar and the add menu of the item list lead to the same slots, so a change to one of
// these flows serves both.
void MainWindow::connectAddItemCommands()
{
    AddMenuPanel *addMenu = symbolListPanel->addMenuPanel();
    connect(ui->actionSelectFile, &QAction::triggered, importController,
            &ImportController::loadImageFileWithDialog);
    connect(addMenu, &AddMenuPanel::addFromLocalFileButtonPushed, importController,
            &ImportController::loadImageFileWithDialog);
    connect(ui->actionTextItem, &QAction::triggered, this, &MainWindow::addItemFromText);
    connect(addMenu, &AddMenuPanel::addFromTextDataButtonPushed, this,
            &MainWindow::addItemFromText);
    // The cast lets only text items through; for a symbol with other image data nothing happens.
    // The symbol itself must not be null.
    connect(symbolListPanel, &SymbolListPanel::textEditMenuDidPushed, this, [this](Symbol *symbol) {
        if (auto *text = dynamic_cast<TextImageData *>(symbol->imageData()))
            projectController->editTextImageData(text);
    });
    connect(symbolListPanel, &SymbolListPanel::imageEditMenuDidPushed, importController,
            &ImportController::editImageOfItem);
}

void MainWindow::addItemFromText()
{
    projectController->createTextItem(UserSetting::instance->defaultParameterValue());
}

// Used for the first title, set before any windowTitleChanged can arrive from the connection;
// without a project the title stays as it is.
void MainWindow::updateWindowTitle()
{
    if (Project *project = currentProject())
        setWindowTitle(project->name());
}

void MainWindow::loadProject(const QString &path)
{
    projectFileController->loadProject(path);
}

// False means that the document was not removed, and closeEvent() then keeps the window open.
bool MainWindow::removeProject()
{
    return projectFileController->removeProject();
}

// Like the two slots after it, switches the tool first and then reports the change, so that the
// report finds the new tool in place.
void MainWindow::onSelectToolButtonPushed()
{
    setCanvasTool(SelectTool);
    onControlToolChanged();
}

void MainWindow::onPanToolButtonPushed()
{
    setCanvasTool(PanTool);
    onControlToolChanged();
}

void MainWindow::onZoomToolButtonPushed()
{
    setCanvasTool(ZoomTool);
    onControlToolChanged();
}

void MainWindow::onControlToolChanged()
{
    canvasToolController->onControlToolChanged();
}

int MainWindow::canvasTool() const
{
    return canvasToolController->canvasTool();
}

void MainWindow::onUndoButtonPushed()
{
    canvasToolController->undo();
}

void MainWindow::onRedoButtonPushed()
{
    canvasToolController->redo();
}

// The page numbers must match the order of the pages in the form. A value other than Start or Send
// is stored but leaves the page unchanged.
void MainWindow::changeStartMode(MainWindow::StartMode mode)
{
    startMode = mode;
    if (mode == Start)
        ui->controlStackedWidget->setCurrentIndex(0);
    else if (mode == Send)
        ui->controlStackedWidget->setCurrentIndex(1);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    QMainWindow::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Asked before anything is closed, so a refusal leaves the window and its dialogs as they
    // were.
    if (!removeProject()) {
        event->ignore();
        return;
    }
    machineStateController->closeMachineDialogs();
    // It has no parent, so it would outlive the window on the screen.
    if (QDialog *box = machineStateController->communicationErrorBox())
        box->close();
    event->accept();
}

// The canvas: the scene shows the project and holds the selection, the view shows the scene.

void MainWindow::createCanvas()
{
    scene = new GraphicsScene(undoStack, this);
    view = new GraphicsView(this);
    view->setScene(scene);
    view->setRenderHint(QPainter::Antialiasing);
    viewFrame->layout()->addWidget(view);
    // Without a settings object the area is 300 by 230. Grid and view get the same size, so the
    // grid then spans (0, 0) to (300, 230).
    const QSize area = UserSetting::instance ? UserSetting::instance->workArea() : QSize(300, 230);
    scene->canvasGrid()->setWorkArea(QRectF(0, 0, area.width(), area.height()));
    view->setBaseViewportSize(area.width(), area.height());
    // The controllers borrow the form through a plain pointer; the window's unique_ptr goes on
    // owning it.
    canvasToolController = new CanvasToolController(scene, view, undoStack, ui.get(), this);
    preferencesController
            = new PreferencesController(scene, view, &gcodeConfig, machine, ui.get(), this);
    // The item list and the file controller are still null at this point, so this first run has to
    // do without them.
    onUserSettingDidUpdate();
    symbolListPanel = new SymbolListPanel(undoStack, scene, sideFrame);
    preferencesController->setItemList(symbolListPanel);
}

void MainWindow::connectEditCommands()
{
    connect(ui->actionCopy, &QAction::triggered, scene, &GraphicsScene::copyItem);
    connect(ui->copyButton, &QPushButton::clicked, scene, &GraphicsScene::copyItem);
    connect(ui->actionDelete, &QAction::triggered, scene, &GraphicsScene::deleteSelectedItems);
    // Choosing an item in the list opens its parameter popup, which takes the keys while it
    // shows: the Delete key reaches the chosen item from there as it does from the canvas.
    symbolListPanel->parameterPanel()->addAction(ui->actionDelete);
    connect(ui->deleteButton, &QPushButton::clicked, scene, &GraphicsScene::deleteSelectedItems);
    // A paste that the canvas or the item list could not show is taken back whole.
    const auto paste = [this](PastePosition position) {
        // The guard's false result is what tells the user that the paste did not go through.
        if (!additionGuard->run([this, position] { scene->pasteItem(position); }))
            MessageDialog::showCaution(ProjectFileController::notEnoughMemoryText(), QString());
    };
    // The paste function is copied into each connection because the local one ends with this
    // method. With the scene as context, the connections end when the scene is deleted.
    connect(ui->actionPaste, &QAction::triggered, scene, [paste] { paste(ViewCenter); });
    connect(ui->pasteButton, &QPushButton::clicked, scene, [paste] { paste(ViewCenter); });
    connect(ui->actionPasteInPlace, &QAction::triggered, scene, [paste] { paste(InPlace); });
    connect(ui->actionSelectAll, &QAction::triggered, scene, &GraphicsScene::selectAll);
    connect(ui->actionDeselect, &QAction::triggered, scene, &GraphicsScene::selectClear);
    connect(ui->actionGroup, &QAction::triggered, scene, [this] { scene->groupSelectedItems(); });
    connect(ui->actionUngroup, &QAction::triggered, scene,
            [this] { scene->ungroupSelectedItem(); });
}

void MainWindow::fitCanvasToWorkArea()
{
    if (view)
        view->setViewportToCanvas();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The whole work area once the view has its size; later resizes keep the user's zoom.
    if (!canvasFitted) {
        // Show events come again when a hidden or minimised window returns; the flag makes the fit
        // happen once.
        canvasFitted = true;
        fitCanvasToWorkArea();
    }
}

// Clears the old project first, so a null project leaves an empty canvas. The scene gets the
// project before the item list, which was built on that scene.
void MainWindow::setCanvasProject(Project *project)
{
    removeCanvasProject();
    if (!project)
        return;
    scene->setProject(project);
    symbolListPanel->setProject(project);
    if (projectController)
        projectController->setProject(project);
}

// Also called when no project is shown, as on the first setCanvasProject(). The null tests cover
// construction, when projectController does not exist yet, and destruction.
void MainWindow::removeCanvasProject()
{
    if (projectController)
        projectController->setProject(nullptr);
    if (symbolListPanel)
        symbolListPanel->removeProject();
    if (scene)
        scene->removeProject();
}

void MainWindow::releaseClosedProject()
{
    // Tiles are kept by the texts' content, for any document that shows them again.
    TextPictures::instance()->dropKept();
    // This cache serves the whole application; pixmaps still wanted are made again when next
    // drawn.
    QPixmapCache::clear();
}

void MainWindow::onSymbolsDropedToGraphicsView(int index, const QPointF &viewPoint)
{
    importController->onSymbolsDropedToGraphicsView(index, viewPoint);
}

// Switches the tool without the report, so callers follow it with onControlToolChanged().
void MainWindow::setCanvasTool(int tool)
{
    canvasToolController->setCanvasTool(tool);
}

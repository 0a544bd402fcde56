#include "mainwindow.h"

#include "canvasstandinview.h"
#include "importcontroller.h"
#include "projectfilecontroller.h"
#include "ui_mainwindow.h"

#include <canvas/canvasgraphicsitem.h>
#include <document/graphicgroup.h>
#include <document/project.h>
#include <setting/usersetting.h>
#include <widgets/tooltippushbutton.h>

#include <QAction>
#include <QCloseEvent>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QUndoStack>

namespace {

// Canvas margin around the work area, in millimetres.
constexpr double CanvasMargin = 20.0;

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui_MainWindow>())
{
    ui->setupUi(this);
    setAcceptDrops(true);

    undoStack = new QUndoStack(this);
    viewFrame = ui->graphicsViewFrame;
    sideFrame = ui->sidePanelFrame;

    createCanvas();

    ui->actionRedo->setShortcut(QKeySequence::Redo);
    ui->redoButton->setShortcut(QKeySequence::Redo);

    projectFileController
            = new ProjectFileController(this, undoStack, ui->menuOpenRecentProject, this);
    setCanvasProject(projectFileController->project());
    importController = new ImportController(projectFileController, undoStack, this);

    disableUnbuiltCommands();
    projectFileController->updateOpenRecentProjectActions();
    setupSignalSlotConnections();
    setCanvasTool(SelectTool);
    onControlToolChanged();
    setProcessEstimationEnable(true);
    updateWindowTitle();
}

MainWindow::~MainWindow()
{
    setProcessEstimationEnable(false);
    removeCanvasProject();
    view->viewport()->removeEventFilter(this);
    delete view;
    view = nullptr;
    delete scene;
    scene = nullptr;
    // The settings were saved as they changed; what is left in memory is dropped.
    delete UserSetting::instance;
    UserSetting::instance = nullptr;
}

QGraphicsView *MainWindow::canvasView() const
{
    return view;
}

Project *MainWindow::currentProject() const
{
    return projectFileController->project();
}

void MainWindow::setupSignalSlotConnections()
{
    connect(view, &CanvasStandInView::filesDroped, importController,
            &ImportController::onFilesDropedToGraphicsView);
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
    connect(ui->actionSelectFile, &QAction::triggered, importController,
            &ImportController::loadImageFileWithDialog);
    connect(undoStack, &QUndoStack::canRedoChanged, ui->actionRedo, &QAction::setEnabled);
    connect(undoStack, &QUndoStack::canUndoChanged, ui->actionUndo, &QAction::setEnabled);
    connect(undoStack, &QUndoStack::canRedoChanged, ui->redoButton, &QWidget::setEnabled);
    connect(undoStack, &QUndoStack::canUndoChanged, ui->undoButton, &QWidget::setEnabled);

    connect(UserSetting::instance, &UserSetting::update, this, &MainWindow::onUserSettingDidUpdate);

    // The project commands hand each new document to the canvas and name the window after it.
    connect(projectFileController, &ProjectFileController::projectRemoving, this,
            [this] { removeCanvasProject(); });
    connect(projectFileController, &ProjectFileController::projectInstalled, this,
            [this](Project *project) { setCanvasProject(project); });
    connect(projectFileController, &ProjectFileController::windowTitleChanged, this,
            &QWidget::setWindowTitle);
    connect(projectFileController, &ProjectFileController::processEstimationEnableRequested, this,
            &MainWindow::setProcessEstimationEnable);
    connect(projectFileController, &ProjectFileController::processTimeEstimateRequested, this,
            &MainWindow::estimateProcessTimeConcurrent);
}

void MainWindow::disableUnbuiltCommands()
{
    const QList<QAction *> actions = {
            ui->actionSelectFile,
            ui->actionFromCatalog,
            ui->actionTextItem,
            ui->actionFromScan,
            ui->actionSendProcessFile,
            ui->actionExportProcessFile,
            ui->actionCopy,
            ui->actionPaste,
            ui->actionPasteInPlace,
            ui->actionDelete,
            ui->actionGroup,
            ui->actionUngroup,
            ui->actionSelectAll,
            ui->actionDeselect,
            ui->actionStop,
            ui->actionGoToOrigin,
            ui->actionCreateGrid,
            ui->actionEditUserParameter,
            ui->actionCreateParameterItems,
            ui->actionUserSetting,
            ui->actionNibbetLaser,
            ui->actionDunmore,
            ui->actionOrrinSeries,
            ui->actionCameraSetting,
            ui->actionAbout,
            ui->actionManual,
    };
    for (QAction *action : actions)
        action->setEnabled(false);
    const QList<QWidget *> buttons = {
            ui->startButton, ui->sendButton,     ui->stopButton,    ui->originButton,
            ui->areaButton,  ui->positionButton, ui->previewButton, ui->captureButton,
            ui->copyButton,  ui->pasteButton,    ui->deleteButton,
    };
    for (QWidget *button : buttons)
        button->setEnabled(false);
    // Nothing to undo yet; the stack enables them from its first command on.
    ui->actionUndo->setEnabled(undoStack->canUndo());
    ui->actionRedo->setEnabled(undoStack->canRedo());
    ui->undoButton->setEnabled(undoStack->canUndo());
    ui->redoButton->setEnabled(undoStack->canRedo());
}

void MainWindow::updateWindowTitle()
{
    if (Project *project = currentProject())
        setWindowTitle(project->name());
}

void MainWindow::loadProject(const QString &path)
{
    projectFileController->loadProject(path);
}

bool MainWindow::removeProject()
{
    return projectFileController->removeProject();
}

void MainWindow::onUserSettingDidUpdate()
{
    if (!UserSetting::instance || !scene)
        return;
    const QSize area = UserSetting::instance->workArea();
    const QRectF workArea(0, 0, area.width(), area.height());
    scene->setSceneRect(
            workArea.adjusted(-CanvasMargin, -CanvasMargin, CanvasMargin, CanvasMargin));
    if (auto *background
        = dynamic_cast<QGraphicsRectItem *>(scene->items(Qt::AscendingOrder).value(0)))
        background->setRect(workArea);
    fitCanvasToWorkArea();
}

void MainWindow::onboardDialogRequest()
{
    // The first-run wizard is not part of the program yet; settings that record it as
    // finished are left as they are.
}

void MainWindow::autoVersionUpCheck()
{
    // The update check is not part of the program yet: no query is made at start.
}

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
    const int tool = canvasTool();
    if (tool < SelectTool || tool > ZoomTool)
        return;
    // The pressed look, not the check state: the buttons are not checkable.
    ui->selectToolButton->setDown(tool == SelectTool);
    ui->panToolButton->setDown(tool == PanTool);
    ui->zoomToolButton->setDown(tool == ZoomTool);
}

void MainWindow::onUndoButtonPushed()
{
    clearCanvasSelection();
    undoStack->undo();
}

void MainWindow::onRedoButtonPushed()
{
    clearCanvasSelection();
    undoStack->redo();
}

void MainWindow::changeStartMode(MainWindow::StartMode mode)
{
    startMode = mode;
    if (mode == Start)
        ui->controlStackedWidget->setCurrentIndex(0);
    else if (mode == Send)
        ui->controlStackedWidget->setCurrentIndex(1);
}

void MainWindow::setProcessEstimationEnable(bool enable)
{
    // The running-time estimate is not part of the program yet; the switch is kept so the
    // project commands can already turn it off while a document changes hands.
    processEstimationEnabled = enable;
}

void MainWindow::estimateProcessTimeConcurrent() {}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    QMainWindow::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!removeProject()) {
        event->ignore();
        return;
    }
    event->accept();
}

// The canvas stand-in: a plain view over a scene that shows the work area and one item per
// top-level placement. The canvas proper replaces these functions.

void MainWindow::createCanvas()
{
    scene = new QGraphicsScene();
    scene->setBackgroundBrush(QColor(0xE2, 0xE2, 0xE2));
    auto *workArea = scene->addRect(QRectF(), QPen(QColor(0xBD, 0xBD, 0xBD), 0), Qt::white);
    workArea->setZValue(-1);
    view = new CanvasStandInView(this);
    view->setScene(scene);
    view->setFrameShape(QFrame::NoFrame);
    view->setRenderHint(QPainter::Antialiasing);
    viewFrame->layout()->addWidget(view);
    // The viewport, not the view: it has its new size by the time its resize arrives.
    view->viewport()->installEventFilter(this);
    onUserSettingDidUpdate();
}

void MainWindow::fitCanvasToWorkArea()
{
    if (!view || !scene)
        return;
    view->fitInView(scene->sceneRect(), Qt::KeepAspectRatio);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (view && watched == view->viewport() && event->type() == QEvent::Resize)
        fitCanvasToWorkArea();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::setCanvasProject(Project *project)
{
    removeCanvasProject();
    canvasProject = project;
    if (!project)
        return;
    // One rebuild for the several changes an edit makes (items, then their placement).
    connect(project, &Project::projectChanged, this, &MainWindow::scheduleCanvasRebuild);
    rebuildCanvasItems();
}

void MainWindow::removeCanvasProject()
{
    if (canvasProject)
        disconnect(canvasProject, nullptr, this, nullptr);
    canvasProject = nullptr;
    rebuildCanvasItems();
}

void MainWindow::setCanvasTool(int tool)
{
    m_canvasTool = tool;
    view->setDragMode(tool == PanTool ? QGraphicsView::ScrollHandDrag
                                      : QGraphicsView::RubberBandDrag);
}

void MainWindow::clearCanvasSelection()
{
    scene->clearSelection();
}

void MainWindow::scheduleCanvasRebuild()
{
    if (canvasRebuildPending)
        return;
    canvasRebuildPending = true;
    QMetaObject::invokeMethod(this, &MainWindow::rebuildCanvasItems, Qt::QueuedConnection);
}

void MainWindow::rebuildCanvasItems()
{
    canvasRebuildPending = false;
    if (!scene)
        return;
    for (QGraphicsItem *item : scene->items()) {
        if (item->type() == GraphicsItem::Type && !item->parentItem())
            delete item;
    }
    if (!canvasProject)
        return;
    for (const GraphicNodePtr &node : canvasProject->rootGroup()->children()) {
        if (GraphicsItem *item = GraphicsItem::createFromNode(node.data()))
            scene->addItem(item);
    }
}

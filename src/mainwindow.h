#pragma once

#include <gcode/gcodeconfig.h>

#include <QDialog>
#include <QList>
#include <QMainWindow>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class AboutDialog;
class AdditionGuard;
class BuiltInArtworkController;
class CanvasToolController;
class CaptureController;
class DebugWindow;
class QAction;
class AssetCollectionDialog;
class CreateGridItemDialog;
class CreateParameterItemsDialog;
class ImageData;
class ParameterItem;
class UpdateDialog;
class GraphicsLaserHeadItem;
class GraphicsScene;
class JobEnd;
class ProgressDialog;
class GraphicsView;
class HeadPositionPalette;
class EstimateController;
class HeadPositionController;
class HelpController;
class ImportController;
class JobController;
class Machine;
class MachineStateController;
class ProcessTimeCalculator;
class Project;
class ProjectController;
class ProjectFileController;
class PreferencesController;
class PropertyPalette;
class SymbolListPanel;
class QUndoStack;
class Ui_MainWindow;

// The application's main window and the root that puts it together. It builds the form
// (mainwindow.ui), the undo stack, the canvas, the item list and the palettes, makes the
// controllers of the flows, and makes every connection between them once, in
// setupSignalSlotConnections() and the connect functions beside it. The slots below keep the
// names the rest of the program knows them by and hand each command to its flow:
//
//   ProjectFileController   the File menu's project commands and the open document
//   ImportController        artwork files, drops of files and of list items, the image editor
//   JobController           start, send, export, stop, pause, area and preview of a job
//   EstimateController      the running-time estimate and its label
//   MachineStateController  the connection and state display, its boxes and the setting dialogs
//   HeadPositionController  origin, position check and user origin
//   PreferencesController   the preferences applied to canvas, job settings, document, machine
//   CanvasToolController    the canvas tools, undo and redo, the tool row on a narrow window
//   BuiltInArtworkController the artwork catalogue, the measuring grid and the test grid
//   HelpController          the About box, the manual, updates and the first-run wizard
//   CaptureController       pictures of the work area and the camera settings
//
// What is left here is the window's own: the canvas seam (scene, view and the project they
// show), the start mode's page of the control row, and closing.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The canvas tools of the tool row.
    enum ControlTool : int { SelectTool = 0, PanTool = 1, ZoomTool = 2 };
    enum StartMode : int { Start = 0, Send = 1 };

    // The window owns the machine facade; without one it makes the facade of the computer's own
    // ports and board library. Tests give one with a discovery environment of their own.
    explicit MainWindow(QWidget *parent = nullptr, Machine *machine = nullptr);
    ~MainWindow() override;

    Project *currentProject() const;
    QUndoStack *undoStackForTests() const { return undoStack; }
    ProjectFileController *projectFiles() const { return projectFileController; }
    ImportController *importFlows() const { return importController; }
    ProjectController *contentFlows() const { return projectController; }
    JobController *jobFlows() const { return jobController; }
    EstimateController *estimateFlow() const { return estimateController; }
    MachineStateController *machineStateFlows() const { return machineStateController; }
    HeadPositionController *headPositionFlows() const { return headPositionController; }
    GraphicsScene *canvasScene() const { return scene; }
    GraphicsView *canvasView() const { return view; }
    SymbolListPanel *itemList() const { return symbolListPanel; }
    Machine *machineFacade() const { return machine; }
    CaptureController *captureFlows() const { return captureController; }
    PreferencesController *preferencesFlow() const { return preferencesController; }
    CanvasToolController *canvasTools() const { return canvasToolController; }
    BuiltInArtworkController *builtInArtworkFlows() const { return builtInArtworkController; }
    HelpController *helpFlows() const { return helpController; }
    AssetCollectionDialog *assetCatalogDialog() const;
    CreateGridItemDialog *gridItemDialog() const;
    UpdateDialog *softwareUpdateDialog() const;
    AboutDialog *aboutBox() const;
    CreateParameterItemsDialog *parameterItemsDialog() const;

    ProgressDialog *jobProgressDialog() const;
    GraphicsScene *gcodePreviewScene() const;

    // The canvas tool the view is in.
    int canvasTool() const;

    ProcessTimeCalculator *processTimeCalculatorForTests() const;
    // An edit's estimate that waits for the canvas to show the edit first.
    bool estimateWaitingForTests() const;

    HeadPositionPalette *headPositionPaletteWidget() const { return headPositionPalette; }
    PropertyPalette *propertyPaletteWidget() const { return propertyPalette; }
    GraphicsLaserHeadItem *laserHeadMarker() const;
    bool isPositionCheckMode() const;
    const GCodeConfig &generationConfig() const { return gcodeConfig; }
    QDialog *communicationErrorBox() const;
    QDialog *drawerWarningBox() const;
    // The preferences dialog, made when first needed.
    QDialog *preferencesDialog();

    // A test grid of laser settings: one group of the labels and the squares, one undo step.
    void onParameterItemsCreated(const QList<ParameterItem *> &items, ImageData *label);

public slots:
    // Opens a project or legacy file, asking to save the current one first.
    void loadProject(const QString &path);
    bool removeProject();

    void onUserSettingDidUpdate();
    void onboardDialogRequest();
    void autoVersionUpCheck();

    // A text item with the user's default laser settings, through the text dialog.
    void addItemFromText();

    void onSelectToolButtonPushed();
    void onPanToolButtonPushed();
    void onZoomToolButtonPushed();
    void onControlToolChanged();
    void onUndoButtonPushed();
    void onRedoButtonPushed();
    void changeStartMode(MainWindow::StartMode mode);

    // The running-time estimate.
    void setProcessEstimationEnable(bool enable);
    void estimateProcessTimeConcurrent();
    void onUndoStackIndexChanged(int index);
    void onEstimateUpdateRequest();
    void onUpdateEstimationTime(int seconds);

    // An item dragged from the item list and dropped on the canvas: one more placement of it.
    void onSymbolsDropedToGraphicsView(int index, const QPointF &viewPoint);
    // Runs the artwork catalogue and adds the chosen drawing at the origin.
    void addItemFromAssetCatalog();

    // Help: the About box, the manual and updates.
    void onAboutButtonPushed();
    void openManualPage();
    void onVersionUpRequest();

    // Job control.
    void onStartButtonPushed();
    void onSendButtonPushed();
    void onExportButtonPushed();
    void onStopButtonPushed();
    void onPauseButtonPushed(bool pause);
    void onProgressStopButtonPushed();
    void onStopProcessBySafetyWarning();
    void onAreaButtonPushed();
    void onPreviewButtonToggled(bool on);
    void onProcessFailed(const JobEnd &end);

    // The Parameter menu (mainwindow_parameters.cpp).
    void onEditUserParameterButtonPushed();

    // Pictures of the work area and the camera settings (mainwindow_capture.cpp).
    void onCaptureButtonPushed();
    void addItemFromScan();
    void onCameraSettingPushed();

    // The machine's connection and state, and its setting dialogs.
    void connectionChanged();
    void onMachineConnected();
    void onMachineDisconnected();
    void onUpdateMachineState();
    void onUpdateMachineConfig();
    void onAuthorizedChanged(bool authorized);
    void onSettingButtonPushed();
    void onNibbetLaserSettingPushed();
    void onDunmoreSettingPushed();
    void onOrrinSeriesSettingPushed();

    // The head commands.
    void onOriginButtonPushed();
    void onPositionButtonPushed(bool on);
    void setPositionCheckMode(bool on);
    void onLaserHeadPositionUpdated(QPointF point);
    void onUserOriginRequested(bool set, QPointF point);
    void cancelUserOriginMode();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setupSignalSlotConnections();
    void connectAddItemCommands();
    void connectEditCommands();
    void connectJobControl();
    void connectParameterCommands();
    void connectMachine();
    void connectAssetCatalog();
    void connectGenerators();
    void connectHelp();
    void connectCapture();
    void createPalettes();
    // Undo and redo start disabled: there is nothing to undo yet.
    void disableUnbuiltCommands();
    void updateWindowTitle();

    // The canvas seam: everything the window asks of the scene and the view goes through
    // these, so that the canvas can be exchanged in one place.
    void createCanvas();
    void setCanvasProject(Project *project);
    void removeCanvasProject();
    // Lets go of what was kept for showing a document that has been closed.
    void releaseClosedProject();
    void setCanvasTool(int tool);
    void fitCanvasToWorkArea();

    std::unique_ptr<Ui_MainWindow> ui;
    Machine *machine = nullptr;
    QUndoStack *undoStack = nullptr;
    GraphicsScene *scene = nullptr;
    GraphicsView *view = nullptr;
    SymbolListPanel *symbolListPanel = nullptr;
    PropertyPalette *propertyPalette = nullptr;
    HeadPositionPalette *headPositionPalette = nullptr;
    QWidget *viewFrame = nullptr;
    QWidget *sideFrame = nullptr;

    ProjectController *projectController = nullptr;
    ProjectFileController *projectFileController = nullptr;
    AdditionGuard *additionGuard = nullptr;
    ImportController *importController = nullptr;
    CaptureController *captureController = nullptr;
    JobController *jobController = nullptr;
    EstimateController *estimateController = nullptr;
    HeadPositionController *headPositionController = nullptr;
    MachineStateController *machineStateController = nullptr;
    PreferencesController *preferencesController = nullptr;
    CanvasToolController *canvasToolController = nullptr;
    BuiltInArtworkController *builtInArtworkController = nullptr;
    HelpController *helpController = nullptr;

    // Generation settings of the jobs and the estimate, filled from the user's settings.
    GCodeConfig gcodeConfig;
    bool canvasFitted = false;
    StartMode startMode = Start;

    // The developer console, on a key combination of its own and in no menu
    // (mainwindow_debugconsole.cpp).
public:
    QAction *debugConsoleCommand() const { return debugConsoleAction; }
    DebugWindow *debugConsole() const;

private:
    void addDebugConsoleCommand();
    void showDebugConsole();
    QAction *debugConsoleAction = nullptr;
    QPointer<DebugWindow> debugWindow;
};

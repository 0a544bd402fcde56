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
class ImportController;
class JobController;
class Machine;
class MachineStateController;
class ProcessTimeCalculator;
class Project;
class ProjectController;
class ProjectFileController;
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
//   ImportController        artwork files, drops and the image editor
//   JobController           start, send, export, stop, pause, area and preview of a job
//   EstimateController      the running-time estimate and its label
//   MachineStateController  the connection and state display, its boxes and the setting dialogs
//   HeadPositionController  origin, position check and user origin
//
// What is left here is the window's own: the canvas tools of the tool row, undo and redo, the
// preferences applied to the canvas and the job settings, and closing.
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
    AssetCollectionDialog *assetCatalogDialog() const { return assetCollectionDialog.get(); }
    CreateGridItemDialog *gridItemDialog() const { return createGridItemDialog.get(); }
    UpdateDialog *softwareUpdateDialog() const { return updateDialog; }
    AboutDialog *aboutBox() const { return aboutDialog; }
    CreateParameterItemsDialog *parameterItemsDialog() const
    {
        return createParameterItemsDialog.get();
    }

    ProgressDialog *jobProgressDialog() const;
    GraphicsScene *gcodePreviewScene() const;

    // The canvas tool the view is in.
    int canvasTool() const { return m_canvasTool; }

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

    // A test grid of laser settings: one group of the labels and the squares, one undo step
    // (mainwindow_generators.cpp).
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
    // Runs the artwork catalogue and adds the chosen drawing at the origin (mainwindow_assets.cpp).
    void addItemFromAssetCatalog();

    // Help: the About box, the manual and updates (mainwindow_help.cpp).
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
    bool eventFilter(QObject *watched, QEvent *event) override;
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
    // The tool row on a narrow window (mainwindow_toolrow.cpp).
    void prepareToolRow();
    void fitToolRow();
    // Undo and redo start disabled: there is nothing to undo yet.
    void disableUnbuiltCommands();
    void updateWindowTitle();

    // The canvas seam: everything the window asks of the scene and the view goes through
    // these, so that the canvas can be exchanged in one place.
    void createCanvas();
    void setCanvasProject(Project *project);
    void removeCanvasProject();
    void setCanvasTool(int tool);
    void clearCanvasSelection();
    void fitCanvasToWorkArea();

    std::unique_ptr<Ui_MainWindow> ui;
    // Made once and reused, so that it keeps its group and selection between runs.
    std::unique_ptr<AssetCollectionDialog> assetCollectionDialog;
    // Made once: each opening shows the grid as the user left it.
    std::unique_ptr<CreateGridItemDialog> createGridItemDialog;
    std::unique_ptr<CreateParameterItemsDialog> createParameterItemsDialog;
    UpdateDialog *updateDialog = nullptr;
    AboutDialog *aboutDialog = nullptr;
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
    ImportController *importController = nullptr;
    CaptureController *captureController = nullptr;
    JobController *jobController = nullptr;
    EstimateController *estimateController = nullptr;
    HeadPositionController *headPositionController = nullptr;
    MachineStateController *machineStateController = nullptr;

    // Generation settings of the jobs and the estimate, filled from the user's settings.
    GCodeConfig gcodeConfig;
    int m_canvasTool = SelectTool;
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

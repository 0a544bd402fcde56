#pragma once

#include <gcode/gcodeconfig.h>
#include <machine/machinestate.h>

#include <QDialog>
#include <QFuture>
#include <QList>
#include <QMainWindow>
#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class AuthorizeDialog;
class CaptureController;
class DunmoreDialog;
class EngraverSettingDialog;
class EstimateDelay;
class AboutDialog;
class AssetCollectionDialog;
class CreateGridItemDialog;
class CreateParameterItemsDialog;
class QAction;
class DebugWindow;
class ImageData;
class ParameterItem;
class UpdateDialog;
class GCode;
class GraphicsLaserHeadItem;
class GraphicsScene;
class JobEnd;
class ProgressDialog;
class GraphicsView;
class HeadPositionPalette;
class ImportController;
class Machine;
class NibbetLaserDialog;
class NibbetLaserProDialog;
class OrrinSeriesDialog;
class PlacementSnapshot;
class ProcessTimeCalculator;
class Project;
class ProjectController;
class ProjectFileController;
class PropertyPalette;
class SymbolListPanel;
class QUndoStack;
class Ui_MainWindow;

// The application's main window and the root that puts it together: it owns the document (through
// the project commands), the canvas and the undo stack, and makes every connection between them
// once, in setupSignalSlotConnections(). The work of each menu lives in its own controller; the
// window keeps only the small slots that belong to no flow.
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

    // Job control: the roads from the document to a job on the machine.
    // Stand-ins for the name prompt of a send and the file chooser of an export, for tests.
    std::function<QString()> jobNameAsker;
    std::function<QString()> exportFileChooser;
    ProgressDialog *jobProgressDialog() const { return progressDialog; }
    GraphicsScene *gcodePreviewScene() const { return previewScene; }
    static constexpr int MaxKestroLayers = 50;
    static constexpr int ParkingDelayMs = 1000;

    // The canvas tool the view is in.
    int canvasTool() const { return m_canvasTool; }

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

    // The running-time estimate (mainwindow_estimate.cpp).
    void setProcessEstimationEnable(bool enable);
    // Takes the document and the generation settings as they are now and estimates them on the
    // thread pool; the window never waits for the estimate.
    void estimateProcessTimeConcurrent();
    void onUndoStackIndexChanged(int index);
    void onEstimateUpdateRequest();
    void onUpdateEstimationTime(int seconds);

public:
    ProcessTimeCalculator *processTimeCalculatorForTests() const
    {
        return processTimeCalculator.get();
    }
    // An edit's estimate that waits for the canvas to show the edit first.
    bool estimateWaitingForTests() const;

private:
    // A request task holds the calculator and its own copies of the document and the settings,
    // so neither a new project nor a closed window pulls anything from under it.
    static void estimateProcessTime(const std::shared_ptr<ProcessTimeCalculator> &calculator,
                                    const PlacementSnapshot &snapshot, const GCodeConfig &config);
    static std::shared_ptr<ProcessTimeCalculator> createProcessTimeCalculator();
    std::shared_ptr<ProcessTimeCalculator> processTimeCalculator = createProcessTimeCalculator();
    QFuture<void> estimateFuture;
    QList<QMetaObject::Connection> estimateConnections;
    EstimateDelay *estimateDelay = nullptr;
    // Generation settings of the jobs and the estimate, filled from the user's settings.
    GCodeConfig gcodeConfig;

public slots:
    // An item dragged from the item list and dropped on the canvas: one more placement of it.
    void onSymbolsDropedToGraphicsView(int index, const QPointF &viewPoint);
    // Runs the artwork catalogue and adds the chosen drawing at the origin (mainwindow_assets.cpp).
    void addItemFromAssetCatalog();

public:
    // A test grid of laser settings: one group of the labels and the squares, one undo step
    // (mainwindow_generators.cpp).
    void onParameterItemsCreated(const QList<ParameterItem *> &items, ImageData *label);

public slots:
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
    // A job the machine ended early, or would not start: the user is told why.
    void onProcessFailed(const JobEnd &end);

    // The Parameter menu (mainwindow_parameters.cpp).
    void onEditUserParameterButtonPushed();

    // Pictures of the work area and the camera settings (mainwindow_capture.cpp).
    void onCaptureButtonPushed();
    void addItemFromScan();
    void onCameraSettingPushed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Job control helpers; each check shows its own message when it fails.
    bool checkProcessArea();
    bool checkProcessAreaByGCode(GCode code);
    bool checkMaxLayerNumberByGCode(GCode &code, int limit);
    void showSafetyWarningDialog();
    GCode createGCode() const;
    QString askJobName();
    void connectJobControl();
    void connectParameterCommands();

    void setupSignalSlotConnections();
    void connectAddItemCommands();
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
    void connectEditCommands();
    void connectAssetCatalog();
    void connectGenerators();
    void connectHelp();
    void connectCapture();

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
    ProjectController *projectController = nullptr;
    QWidget *viewFrame = nullptr;
    QWidget *sideFrame = nullptr;
    ProjectFileController *projectFileController = nullptr;
    ImportController *importController = nullptr;
    CaptureController *captureController = nullptr;
    int m_canvasTool = SelectTool;
    bool canvasFitted = false;
    bool processEstimationEnabled = false;
    StartMode startMode = Start;

    ProgressDialog *progressDialog = nullptr;
    GraphicsScene *previewScene = nullptr;
    bool previewSwitchedTool = false;
    // The machine: connection and state display, the preferences applied to the window and the
    // head commands (mainwindow_machine.cpp).
public:
    HeadPositionPalette *headPositionPaletteWidget() const { return headPositionPalette; }
    PropertyPalette *propertyPaletteWidget() const { return propertyPalette; }
    GraphicsLaserHeadItem *laserHeadMarker() const { return laserHeadItem; }
    bool isPositionCheckMode() const { return positionCheckMode; }
    const GCodeConfig &generationConfig() const { return gcodeConfig; }
    QDialog *communicationErrorBox() const { return communicationErrorDialog.get(); }
    QDialog *drawerWarningBox() const { return drawerWarningDialog; }
    // The preferences dialog, made when first needed.
    QDialog *preferencesDialog();

public slots:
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

    void onOriginButtonPushed();
    void onPositionButtonPushed(bool on);
    void setPositionCheckMode(bool on);
    void onLaserHeadPositionUpdated(QPointF point);
    void onUserOriginRequested(bool set, QPointF point);
    void cancelUserOriginMode();

private:
    void connectMachine();
    void createPalettes();
    QDialog *createDrawerWarningDialog();
    void setMachineSettingActionsEnabled(int series);
    void applyCommandsOfMachineModel();
    void runNibbetLaserDialog(bool forceUpdate);
    void runNibbetLaserProDialog(bool forceUpdate);
    void runDunmoreDialog();
    void runOrrinSeriesDialog();
    void runAuthorizeDialog();
    void runAboutDialog(bool softwareUpdateRequired);

    MachineState lastMachineState;
    PropertyPalette *propertyPalette = nullptr;
    HeadPositionPalette *headPositionPalette = nullptr;
    GraphicsLaserHeadItem *laserHeadItem = nullptr;
    bool positionCheckMode = false;
    std::unique_ptr<QDialog> userSettingDialog;
    std::unique_ptr<QDialog> communicationErrorDialog;
    QDialog *drawerWarningDialog = nullptr;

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

    // The machine setting dialogs and the passcode prompt (mainwindow_machinedialogs.cpp).
    void createMachineDialogs();
    void closeMachineDialogs();
    void runEngraverDialog(EngraverSettingDialog *dialog, bool forceUpdate);
    AuthorizeDialog *authorizeDialog = nullptr;
    NibbetLaserDialog *nibbetLaserDialog = nullptr;
    NibbetLaserProDialog *nibbetLaserProDialog = nullptr;
    DunmoreDialog *dunmoreDialog = nullptr;
    OrrinSeriesDialog *orrinSeriesDialog = nullptr;
    // A firmware newer than the program shows the About box; the question about a software
    // update comes once while it stays open.
    bool softwareUpdateAsked = false;
};

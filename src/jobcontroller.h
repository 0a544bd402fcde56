#pragma once

#include <QObject>
#include <QString>

#include <functional>

class GCode;
class GCodeConfig;
class GraphicsScene;
class GraphicsView;
class JobEnd;
enum class ProcessDataFailure;
class Machine;
class ProgressDialog;
class Project;
class ProjectFileController;
class Ui_MainWindow;
class QWidget;

// The job roads of the main window: turning the open document into a job and handing it to the
// machine (start, send to a controller board, export a controller job file), stopping and
// pausing it, tracing the job's area and previewing the generated moves. Each check shows its
// own message when it fails, and nothing reaches the machine after a failed one.
//
// GUI thread only; the machine facade queues each command to its connection thread.
class JobController : public QObject
{
    Q_OBJECT

public:
    // The board accepts no more layers in one job.
    static constexpr int MaxKestroLayers = 50;
    // The stop needs this long on the machine before the head can be sent home.
    static constexpr int ParkingDelayMs = 1000;

    // The form gives the buttons the preview locks; the config is the window's generation
    // settings, which the start updates with the machine's scan acceleration.
    JobController(Machine *machine, ProjectFileController *projectFiles, GCodeConfig *config,
                  Ui_MainWindow *form, GraphicsScene *scene, GraphicsView *view, QWidget *window);

    // Stand-ins for the name prompt of a send and the file chooser of an export, for tests.
    std::function<QString()> jobNameAsker;
    std::function<QString()> exportFileChooser;

    ProgressDialog *progressDialog() const { return m_progressDialog; }
    GraphicsScene *previewScene() const { return m_previewScene; }

public slots:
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
    // The machine ran the job to its end.
    void onProcessFinished();
    // A process file sent to the board was not stored: the user is told why, and what the board
    // may hold of it.
    void onProcessDataFailed(const QString &filename, ProcessDataFailure failure);

signals:
    // The preview pans instead of selecting, and gives the tool back when it ends.
    void canvasToolRequested(int tool);
    // A stopped job on a serial machine sends the head home the way the Origin button does.
    void originRequested();
    // How the last job ended, for the state line; empty when a new job starts.
    void jobEndTextChanged(const QString &text);

private:
    Project *project() const;
    // A command that needs the machine says so when none is connected.
    bool checkConnected();
    // The job is made for the model of the settings, in its dialect and over its work area; a
    // machine of another model must never get it. code, when given, is the job itself, whose
    // dialect must be the machine's. Passes when no machine is connected.
    bool checkConnectedMachineTakes(const GCode *code = nullptr);
    // Tells the state line how the job ended, once.
    void endJob(const QString &how);
    bool checkProcessArea();
    bool checkProcessAreaByGCode(GCode code);
    bool checkMaxLayerNumberByGCode(GCode &code, int limit);
    void showSafetyWarningDialog();
    GCode createGCode() const;
    // The job as its text alone, for sending and saving: held once, not as lines and text.
    GCode createJobText() const;
    QString askJobName();

    Machine *m_machine;
    ProjectFileController *m_projectFiles;
    GCodeConfig *m_config;
    Ui_MainWindow *m_form;
    GraphicsScene *m_scene;
    GraphicsView *m_view;
    QWidget *m_window;
    ProgressDialog *m_progressDialog = nullptr;
    GraphicsScene *m_previewScene = nullptr;
    bool m_previewSwitchedTool = false;
    // A job of the start road is on the machine: only its end is told, not that of a head move,
    // which the machine reports the same way.
    bool m_jobRunning = false;
};

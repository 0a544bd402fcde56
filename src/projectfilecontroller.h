#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Project;
class QMenu;
class QUndoStack;
class QWidget;

// The File menu's project commands: new, open (project files and the two legacy formats), save,
// save as, the recent-project list and the save question before a project is replaced or
// closed. It owns the open document and tells the window when another one takes its place; the
// window hands it on to the canvas and the panels.
//
// The document is never left null by a command: a file that is missing, of an unknown kind or
// unreadable is refused before the current project is closed. Only removeProject() itself, as
// the window closes, leaves it null.
//
// GUI thread only; every question is a modal box.
class ProjectFileController : public QObject
{
    Q_OBJECT

public:
    // The file choosers, replaceable so tests can answer them. Each gets the caption, the
    // proposed folder or path and the name filter, and returns the chosen path or an empty
    // text when the user cancelled.
    using FileChooser = std::function<QString(const QString &caption, const QString &path,
                                              const QString &filter)>;

    ProjectFileController(QWidget *window, QUndoStack *undoStack, QMenu *recentMenu,
                          QObject *parent = nullptr);
    ~ProjectFileController() override;

    Project *project() const { return m_project.get(); }

    void setOpenFileChooser(FileChooser chooser) { m_openChooser = std::move(chooser); }
    void setSaveFileChooser(FileChooser chooser) { m_saveChooser = std::move(chooser); }
    // Runs once a file's reader has made the new document, before it is handed over; tests
    // make an allocation fail there, as a file too large for the memory left would.
    void setReadProbe(std::function<void()> probe) { m_readProbe = std::move(probe); }
    // Runs once the new document is shown on the canvas and the panels, before the open one
    // goes; tests make an allocation fail there.
    void setInstallProbe(std::function<void()> probe) { m_installProbe = std::move(probe); }

    // Closes the current project (with the save question) and opens a new empty one; false
    // when the user kept the old one.
    bool createProject();
    // Asks to save unsaved changes, then lets the project go; false when the user cancelled or
    // the save did not complete. The window calls it as it closes.
    bool removeProject();
    // Opens a project file or a KWM or KPZ file. A path that names nothing, or a file of another
    // kind, is refused with a message and the current project stays.
    void loadProject(const QString &path);
    // Writes the project to path. False when the user declined to save inside the program
    // folder or the file could not be written (the user is told); the project then stays
    // unsaved and the recent list is left alone.
    bool saveProject(const QString &path);

    // Files from this size on are read behind the busy box.
    static constexpr qint64 BusyFileSize = 2 * 1024 * 1024;

    // Whether a file of this name is opened as a project (by suffix, any letter case).
    static bool isProjectFile(const QString &path);
    // What the user is told when the memory ran out while a file was read, by an opening or an
    // import.
    static QString notEnoughMemoryText();

public slots:
    bool onNewProjectButtonPushed();
    void onLoadProjectButtonPushed();
    bool onSaveProjectButtonPushed();
    bool onSaveAsProjectButtonPushed();
    void updateOpenRecentProjectActions();

signals:
    // A new document is current; it stays the controller's.
    void projectInstalled(Project *project);
    // The current document is about to be deleted: let go of it.
    void projectRemoving(Project *project);
    // The document replaced has gone with its canvas items and undo steps: what was kept for
    // showing it may go too.
    void projectClosed();
    void windowTitleChanged(const QString &title);
    // The running-time estimate is switched off while the document changes hands.
    void processEstimationEnableRequested(bool enable);
    void processTimeEstimateRequested();

private:
    // Shows project in place of the open document, which then goes with its undo steps. False
    // when the memory ran out on the way: the open document is shown again as it was.
    bool install(std::unique_ptr<Project> project);
    // The save question of a document about to be replaced; false when the user kept it.
    bool askToSaveChanges();
    // Whether path may be written, asked first when it is the file a partly opened document
    // came from: what the document left out would be lost from it.
    bool mayReplacePartialSource(const QString &path);
    // Reads a project or legacy file into a new document without touching the open one. Null
    // when it cannot be opened: failure then says why (empty when the user declined a question
    // of the reader); problems lists what a partial read left out.
    std::unique_ptr<Project> readProjectFile(const QString &path, QStringList *problems,
                                             QString *failure);
    // Whether the file at path may be written without changing it now.
    static bool canWriteWithoutChange(const QString &path);
    void showLoadProblems(const QString &path, const QStringList &problems);
    // At most MaxProblemLines of them, and how many more there are.
    static QString problemLines(const QStringList &problems);

    QPointer<QWidget> m_window;
    QUndoStack *m_undoStack;
    QPointer<QMenu> m_recentMenu;
    std::unique_ptr<Project> m_project;
    FileChooser m_openChooser;
    FileChooser m_saveChooser;
    std::function<void()> m_readProbe;
    std::function<void()> m_installProbe;
    // The file a partly opened document came from (canonical path) and what it left out.
    QString m_partialSource;
    QStringList m_partialLeftOut;
};

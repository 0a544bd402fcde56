#include "projectfilecontroller.h"

#include <document/kpzimporter.h>
#include <document/kwmimporter.h>
#include <document/project.h>
#include <document/projectloader.h>
#include <setting/filepaths.h>
#include <setting/usersetting.h>
#include <svg/processheap.h>
#include <svg/regularfile.h>
#include <widgets/loadingdialog.h>
#include <widgets/messagedialog.h>

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUndoStack>

#include <new>

namespace {

// Only the first lines of a long list of problems go into the box.
constexpr int MaxProblemLines = 10;

QString suffixOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

// Names and paths from files are shown as they are, never read as markup: the box's own text
// format covers only its main text, so every label of it is set.
int execPlainText(QMessageBox &box)
{
    box.setTextFormat(Qt::PlainText);
    for (QLabel *label : box.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    return box.exec();
}

// The file's path above what went wrong with it, once: the project reader's own sentences
// already name the file they speak of.
QString aboutFile(const QString &path, const QString &text)
{
    if (text.contains(path))
        return text;
    return path + QLatin1Char('\n') + text;
}

UserSetting &settings()
{
    Q_ASSERT(UserSetting::instance);
    return *UserSetting::instance;
}

} // namespace

ProjectFileController::ProjectFileController(QWidget *window, QUndoStack *undoStack,
                                             QMenu *recentMenu, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_undoStack(undoStack)
    , m_recentMenu(recentMenu)
    , m_project(std::make_unique<Project>())
{
    m_openChooser = [](const QString &caption, const QString &path, const QString &filter) {
        return QFileDialog::getOpenFileName(nullptr, caption, path, filter);
    };
    m_saveChooser = [](const QString &caption, const QString &path, const QString &filter) {
        return QFileDialog::getSaveFileName(nullptr, caption, path, filter);
    };
}

ProjectFileController::~ProjectFileController() = default;

bool ProjectFileController::isProjectFile(const QString &path)
{
    const QString suffix = suffixOf(path);
    return suffix == Project::FileSuffix || suffix == KwmImporter::FileSuffix
           || suffix == KpzImporter::FileSuffix;
}

QString ProjectFileController::notEnoughMemoryText()
{
    return tr("There is not enough memory to open this file.");
}

bool ProjectFileController::removeProject()
{
    if (!m_project)
        return true;

    emit processEstimationEnableRequested(false);
    if (!askToSaveChanges())
        return false;

    emit projectRemoving(m_project.get());
    m_undoStack->clear();
    m_undoStack->setClean();
    m_project.reset();
    m_partialSource.clear();
    m_partialLeftOut.clear();
    return true;
}

bool ProjectFileController::askToSaveChanges()
{
    if (!m_undoStack->isClean()) {
        QMessageBox box(m_window);
        box.setWindowTitle(tr("Save As"));
        box.setText(tr("project has changes, do you want to save this project?"));
        box.setInformativeText(
                tr("Your changes will be lost if you close this item without saving"));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.button(QMessageBox::Yes)->setText(tr("Save"));
        box.button(QMessageBox::No)->setText(tr("Don't Save"));
        box.button(QMessageBox::Cancel)->setText(tr("Cancel"));
        box.setDefaultButton(QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        const int answer = box.exec();
        if (answer == QMessageBox::Cancel
            || (answer == QMessageBox::Yes && !onSaveProjectButtonPushed())) {
            emit processEstimationEnableRequested(true);
            return false;
        }
    }
    return true;
}

bool ProjectFileController::createProject()
{
    emit processEstimationEnableRequested(false);
    if (m_project && !askToSaveChanges()) {
        emit processEstimationEnableRequested(true);
        return false;
    }
    if (!install(std::make_unique<Project>())) {
        MessageDialog::showCaution(tr("The project could not be opened."), notEnoughMemoryText());
        return false;
    }
    return true;
}

bool ProjectFileController::install(std::unique_ptr<Project> project)
{
    Q_ASSERT(project);
    // What the document replaced, its canvas items, its undo steps and what was kept for
    // showing it leave free goes back to the system, the workers' heaps' too: a user sees the
    // program grow with every project opened otherwise.
    const Svg::FreedHeapGoesBack givenBack;
    // The open document, its canvas items and its undo steps stay until the new one is shown
    // whole: running out of memory on the way gives the user back what was open.
    Project *previous = m_project.get();
    try {
        emit projectInstalled(project.get());
        if (m_installProbe)
            m_installProbe();
    } catch (const std::bad_alloc &) {
        // What was made for the new document goes first, so that the open one has its memory
        // back to be shown again.
        emit projectRemoving(project.get());
        project.reset();
        if (previous)
            emit projectInstalled(previous);
        emit processEstimationEnableRequested(true);
        return false;
    }
    m_undoStack->clear();
    m_undoStack->setClean();
    const bool replaced = previous != nullptr;
    m_project = std::move(project);
    m_partialSource.clear();
    m_partialLeftOut.clear();
    if (replaced) {
        emit projectClosed();
        // Once, after what the window lets go of on the event loop's next pass (the item
        // list's cells): what lies free between the blocks still in use.
        QTimer::singleShot(0, this, [] { Svg::giveBackFreedHeap(); });
    }
    emit processEstimationEnableRequested(true);
    emit windowTitleChanged(m_project->name());
    emit processTimeEstimateRequested();
    return true;
}

void ProjectFileController::loadProject(const QString &path)
{
    qDebug() << "Project::load" << path;

    if (!QFileInfo::exists(path)) {
        QMessageBox box(m_window);
        box.setIcon(QMessageBox::Warning);
        box.setText(tr("File not found."));
        box.setInformativeText(path);
        box.setStandardButtons(QMessageBox::Ok);
        if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
            grid->setColumnMinimumWidth(2, 250);
        execPlainText(box);
        return;
    }
    // A pipe would hold the window until another program wrote to it, a device would fill the
    // memory: told at once, whichever road named it.
    if (const QString refused = RegularFile::refusal(path); !refused.isEmpty()) {
        MessageDialog::showCaution(tr("The project could not be opened."), refused);
        return;
    }
    // Refused before anything is closed, so the window always keeps a document.
    if (!isProjectFile(path)) {
        QMessageBox box(m_window);
        box.setIcon(QMessageBox::Warning);
        box.setText(tr("This file cannot be opened as a project."));
        box.setInformativeText(path);
        box.setStandardButtons(QMessageBox::Ok);
        execPlainText(box);
        return;
    }

    // The new file is read and checked while the open project is still whole: a file that
    // turns out unreadable leaves the user's work as it was, and the save question is asked
    // only about a document that is really going to be replaced.
    QStringList problems;
    QString failure;
    std::unique_ptr<Project> loaded;
    try {
        loaded = readProjectFile(path, &problems, &failure);
        if (loaded && m_readProbe)
            m_readProbe();
    } catch (const std::bad_alloc &) {
        // A file can ask for more memory than there is: the reading ends, not the program, and
        // what it had made goes with it.
        loaded.reset();
        problems.clear();
        failure = notEnoughMemoryText();
    }
    if (!loaded) {
        if (!failure.isEmpty())
            MessageDialog::showCaution(tr("The project could not be opened."),
                                       aboutFile(path, failure));
        return;
    }

    emit processEstimationEnableRequested(false);
    if (m_project && !askToSaveChanges()) {
        emit processEstimationEnableRequested(true);
        return;
    }

    if (!install(std::move(loaded))) {
        MessageDialog::showCaution(tr("The project could not be opened."),
                                   aboutFile(path, notEnoughMemoryText()));
        return;
    }
    if (!problems.isEmpty()) {
        // The file still holds what the document lacks; saving over it is asked first.
        m_partialSource = QFileInfo(path).canonicalFilePath();
        m_partialLeftOut = problems;
        showLoadProblems(path, problems);
    }

    settings().addRecentProjectPaths(path);
    updateOpenRecentProjectActions();
}

std::unique_ptr<Project>
ProjectFileController::readProjectFile(const QString &path, QStringList *problems, QString *failure)
{
    // A large file holds the event loop for seconds: the busy box and one pass of painting
    // first, so the window is drawn and says that it is at work.
    std::unique_ptr<LoadingDialog> busy;
    if (m_window && QFileInfo(path).size() >= BusyFileSize) {
        busy = std::make_unique<LoadingDialog>(m_window);
        busy->setObjectName(QStringLiteral("projectLoadingDialog"));
        busy->setText(tr("Loading..."));
        busy->show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_window->repaint();
        busy->repaint();
    }
    // Questions of the readers come in front of the busy box.
    const auto hideBusy = [&busy] {
        if (busy)
            busy->hide();
    };

    const QString suffix = suffixOf(path);
    std::unique_ptr<Project> loaded;
    if (suffix == Project::FileSuffix) {
        const auto asker = [this, &hideBusy](ProjectLoader::Question, const QString &text) {
            hideBusy();
            QMessageBox box(m_window);
            box.setText(text);
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Cancel);
            return execPlainText(box) == QMessageBox::Ok;
        };
        ProjectLoader::Report report;
        loaded.reset(ProjectLoader::load(path, asker, &report));
        if (!report.ok()) {
            // A declined question is the user's own answer; there is nothing to tell.
            if (report.status != ProjectLoader::Status::Declined)
                *failure = report.errorString;
            return nullptr;
        }
        // Nothing of it came in: as unreadable as a file that could not be read at all.
        if (!report.errorString.isEmpty() && loaded->symbols().isEmpty()) {
            *failure = report.errorString;
            return nullptr;
        }
        if (!report.errorString.isEmpty())
            *problems << report.errorString;
        return loaded;
    }

    QStringList warnings;
    if (suffix == KwmImporter::FileSuffix) {
        const auto notice = [this, &hideBusy](KwmImporter::Notice, const QString &text) {
            hideBusy();
            QMessageBox box(m_window);
            box.setText(text);
            box.setStandardButtons(QMessageBox::Ok);
            execPlainText(box);
        };
        KwmImporter importer(path, true, notice);
        loaded.reset(importer.createProject());
        warnings = importer.warnings();
    } else {
        KpzImporter importer(path);
        loaded.reset(importer.createProject());
        warnings = importer.warnings();
    }
    // The legacy readers give a document without items, and say why, for a file they could not
    // read at all.
    if (!loaded || (loaded->symbols().isEmpty() && !warnings.isEmpty())) {
        *failure = problemLines(warnings);
        if (failure->isEmpty())
            *failure = tr("The file could not be read.");
        return nullptr;
    }
    *problems = warnings;
    return loaded;
}

QString ProjectFileController::problemLines(const QStringList &problems)
{
    QStringList lines = problems.mid(0, MaxProblemLines);
    if (problems.size() > MaxProblemLines)
        lines << tr("... and %n more.", nullptr, int(problems.size() - MaxProblemLines));
    return lines.join(QLatin1Char('\n'));
}

void ProjectFileController::showLoadProblems(const QString &path, const QStringList &problems)
{
    MessageDialog::showCaution(tr("The project was not opened completely."),
                               aboutFile(path, problemLines(problems)));
}

bool ProjectFileController::saveProject(const QString &path)
{
    // Only a window that has closed is without a document; it has nothing to save.
    if (!m_project)
        return false;
    if (!mayReplacePartialSource(path)) {
        emit processEstimationEnableRequested(true);
        return false;
    }
    if (FilePaths::isInsideInstallDirectory(path)) {
        QMessageBox box(m_window);
        box.setIcon(QMessageBox::Warning);
        box.setText(tr("Confirm Save Location"));
        box.setInformativeText(tr("If you save under the install directory, the file may be "
                                  "deleted during updates or uninstall. Continue?"));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
        box.button(QMessageBox::Yes)->setText(tr("Save"));
        box.button(QMessageBox::Cancel)->setText(tr("Cancel"));
        box.setDefaultButton(QMessageBox::Cancel);
        if (box.exec() != QMessageBox::Yes) {
            emit processEstimationEnableRequested(true);
            return false;
        }
    }

    qDebug() << "Project::save" << path;

    Project::MetaData metaData;
    metaData.machineType = settings().machineName();
    metaData.laser = settings().laserName();
    metaData.workAreaWidth = settings().workArea().width();
    metaData.workAreaHeight = settings().workArea().height();
    metaData.driverPowerX = settings().driverPowerX();
    metaData.driverPowerY = settings().driverPowerY();
    m_project->setMetaData(metaData);

    QString error;
    if (!m_project->save(path, &error)) {
        MessageDialog::showCaution(tr("The project could not be saved."),
                                   path + QLatin1Char('\n') + error);
        return false;
    }

    emit windowTitleChanged(m_project->name());
    m_undoStack->setClean();
    settings().addRecentProjectPaths(path);
    updateOpenRecentProjectActions();
    return true;
}

bool ProjectFileController::mayReplacePartialSource(const QString &path)
{
    if (m_partialSource.isEmpty() || QFileInfo(path).canonicalFilePath() != m_partialSource)
        return true;
    MessageDialog box(MessageDialog::Question, m_window);
    box.setObjectName(QStringLiteral("replacePartialSourceQuestion"));
    box.setTitle(tr("Replace the file this project was opened from?"));
    box.setDescription(tr("%1 was opened only in part. Saved over, the file keeps only what was "
                          "opened, and this is lost from it:\n%2")
                               .arg(path, problemLines(m_partialLeftOut)));
    box.setCancelDefault();
    return box.exec() == QDialog::Accepted;
}

bool ProjectFileController::canWriteWithoutChange(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.exists()) {
        if (!info.isFile())
            return false;
        // Append mode opens for writing without truncating, and nothing is written.
        QFile file(path);
        const bool writable = file.open(QIODevice::WriteOnly | QIODevice::Append);
        file.close();
        return writable;
    }
    // A file moved away since: saving there again is fine as long as its folder takes files.
    const QFileInfo folder(info.absolutePath());
    return folder.isDir() && folder.isWritable();
}

bool ProjectFileController::onNewProjectButtonPushed()
{
    return createProject();
}

void ProjectFileController::onLoadProjectButtonPushed()
{
    const QString filter
            = QStringLiteral("Project File (*.%1 *.%2 *.%3)")
                      .arg(Project::FileSuffix, KwmImporter::FileSuffix, KpzImporter::FileSuffix);
    const QString path
            = m_openChooser(tr("Open Project File"), settings().projectDirectory(), filter);
    if (path.isEmpty())
        return;
    loadProject(path);
    settings().setProjectDirectory(QFileInfo(path).dir().path());
}

bool ProjectFileController::onSaveProjectButtonPushed()
{
    if (!m_project)
        return false;
    const QString storedPath = m_project->path();
    if (canWriteWithoutChange(storedPath))
        return saveProject(storedPath);
    return onSaveAsProjectButtonPushed();
}

bool ProjectFileController::onSaveAsProjectButtonPushed()
{
    if (!m_project)
        return false;
    const QString proposal = settings().projectDirectory() + QLatin1Char('/') + m_project->name();
    const QString filter = QStringLiteral("Project File (*.%1)").arg(Project::FileSuffix);
    QString path = m_saveChooser(tr("Save Project File"), proposal, filter);
    if (path.isEmpty())
        return false;
    const QString suffix = QLatin1Char('.') + Project::FileSuffix;
    if (!path.endsWith(suffix))
        path += suffix;
    settings().setProjectDirectory(QFileInfo(path).dir().path());
    return saveProject(path);
}

void ProjectFileController::updateOpenRecentProjectActions()
{
    if (!m_recentMenu)
        return;
    const QStringList paths = settings().recentProjectPaths();
    m_recentMenu->clear();
    for (const QString &path : paths) {
        QAction *action = m_recentMenu->addAction(path);
        // Queued like "Clear List": loading rebuilds this menu, which deletes the action.
        connect(
                action, &QAction::triggered, this, [this, path] { loadProject(path); },
                Qt::QueuedConnection);
    }
    m_recentMenu->addSeparator();
    QAction *clear = m_recentMenu->addAction(tr("Clear List"));
    clear->setEnabled(!paths.isEmpty());
    // Queued: the menu is rebuilt, and the triggered action deleted, after its signal.
    connect(
            clear, &QAction::triggered, this,
            [this] {
                settings().clearRecentProjectPaths();
                updateOpenRecentProjectActions();
            },
            Qt::QueuedConnection);
    settings().save();
}

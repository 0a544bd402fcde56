/*
 * Resolves where the program keeps its files and tells whether a path lies inside a given folder.
 * The getters for settings and parameter files create the folders they need on the way, so asking
 * for a path may touch the disk. A folder that cannot be created is reported through one shared
 * handler, or in the log when none is set, and the path is returned all the same.
 */
#include "filepaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace {

FilePaths::FolderErrorHandler &folderErrorHandler()
{
    // Built on first use, so a handler can be set even during static initialisation.
    static FilePaths::FolderErrorHandler handler;
    return handler;
}

QString expandTildeAndClean(const QString &path)
{
    // Only the user's own home is expanded: "~/a" becomes home plus "/a", while "~bob/a" stays as
    // it is.
    QString expanded = path;
    if (path == QLatin1String("~"))
        expanded = QDir::homePath();
    else if (path.startsWith(QLatin1String("~/")) || path.startsWith(QLatin1String("~\\")))
        expanded = QDir::homePath() + path.mid(1);
    return QDir::cleanPath(QDir::fromNativeSeparators(expanded));
}

// One spelling per place: links resolved where the place exists, otherwise made absolute.
QString comparableForm(const QString &path)
{
    const QString cleaned = expandTildeAndClean(path);
    if (cleaned.isEmpty())
        return QString();
    const QFileInfo info(cleaned);
    QString resolved;
    if (info.exists())
        resolved = info.canonicalFilePath();
    if (resolved.isEmpty())
        resolved = info.absoluteFilePath();
    return expandTildeAndClean(resolved);
}

} // namespace

void FilePaths::setFolderCreateErrorHandler(FolderErrorHandler handler)
{
    folderErrorHandler() = std::move(handler);
}

QString FilePaths::dataDirectory()
{
    // Qt builds this from the organisation and application names, so both must be set before the
    // first call.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void FilePaths::ensureDirectory(const QString &folder)
{
    if (QDir(folder).exists())
        return;
    // One level only: the parent is a folder of the system, which we do not create.
    if (!QDir().mkdir(folder))
        showFolderCreateErrorDialog(folder);
}

QString FilePaths::userSettingFilePath()
{
    const QString folder = dataDirectory();
    ensureDirectory(folder);
    return folder + QLatin1String("/settings.ini");
}

QString FilePaths::userParameterFilePath()
{
    const QString folder = dataDirectory();
    ensureDirectory(folder);
    // The data folder must come first, since ensureDirectory() makes one level only; if it fails,
    // this one fails too and is reported again.
    const QString parameterFolder = folder + QLatin1String("/LaserParameter");
    ensureDirectory(parameterFolder);
    return parameterFolder + QLatin1String("/userDefines.json");
}

QString FilePaths::cameraParameterFilePath()
{
    const QString folder = dataDirectory();
    ensureDirectory(folder);
    return folder + QLatin1String("/cameraParameter.json");
}

QString FilePaths::defaultImageDirectoryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

QString FilePaths::defaultProjectDirectoryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString FilePaths::installDirectory()
{
    return QCoreApplication::applicationDirPath();
}

bool FilePaths::isInsideInstallDirectory(const QString &path)
{
    return isInsideDirectory(path, installDirectory());
}

bool FilePaths::isInsideDirectory(const QString &path, const QString &directory)
{
    // Also covers installDirectory() being empty before the application object exists.
    if (directory.isEmpty())
        return false;
    QString folder = comparableForm(directory);
    const QString target = comparableForm(path);
    if (folder.isEmpty() || target.isEmpty())
        return false;
    if (target.compare(folder, Qt::CaseInsensitive) == 0)
        return true;
    // The slash stops "/opt/apple" from counting as inside "/opt/app"; the root already ends with
    // one.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return target.startsWith(folder, Qt::CaseInsensitive);
}

void FilePaths::showFolderCreateErrorDialog(const QString &path)
{
    if (const FolderErrorHandler &handler = folderErrorHandler()) {
        handler(path);
        return;
    }
    // Unquoted, so the line break in the description is printed as such.
    qWarning().noquote() << folderCreateErrorTitle() << folderCreateErrorDescription(path);
}

QString FilePaths::folderCreateErrorTitle()
{
    return QCoreApplication::translate("FilePaths", "System Error");
}

QString FilePaths::folderCreateErrorDescription(const QString &path)
{
    return QCoreApplication::translate(
                   "FilePaths", "Failed to create data folder. Some data may not be saved.\n'%1")
            .arg(path);
}

#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Where the program keeps its per-user files and which folders it proposes by default. The
// per-user data folder is the application data location of QStandardPaths; the three file
// operations create their folders on demand and return the path also when that fails, so the
// caller meets the failure in its own reading or writing. All static; GUI thread.
class FilePaths : public QObject
{
public:
    // Shows the folder error to the user. The application installs one that opens its message
    // dialog; without one, the error goes to the warning log.
    using FolderErrorHandler = std::function<void(const QString &folder)>;
    static void setFolderCreateErrorHandler(FolderErrorHandler handler);

    // data folder + "/settings.ini"
    static QString userSettingFilePath();
    // data folder + "/LaserParameter/userDefines.json"
    static QString userParameterFilePath();
    // data folder + "/cameraParameter.json"
    static QString cameraParameterFilePath();

    static QString defaultImageDirectoryPath();   // the home folder
    static QString defaultProjectDirectoryPath(); // the documents folder
    static QString installDirectory();            // the executable's folder

    // Whether the path is the program's folder or lies below it. Letter case, separators, "."
    // and "..", links and a leading "~" do not matter; a sibling folder whose name merely starts
    // with the program folder's name is outside.
    static bool isInsideInstallDirectory(const QString &path);
    // The same test against a given folder.
    static bool isInsideDirectory(const QString &path, const QString &directory);

    static void showFolderCreateErrorDialog(const QString &path);
    // The texts of the folder error, translated in the context "FilePaths".
    static QString folderCreateErrorTitle();
    static QString folderCreateErrorDescription(const QString &path);

private:
    static QString dataDirectory();
    // Creates the one missing level; reports a failure through the handler.
    static void ensureDirectory(const QString &folder);
};

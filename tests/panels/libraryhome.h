#pragma once

#include <panels/userparameterlibrary.h>

#include <setting/filepaths.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

// A per-user data folder of its own in a temporary home, so the library the panels read and
// write is the test's, and the user's reports collected instead of shown.
struct LibraryHome
{
    QTemporaryDir home;
    QStringList reports;

    bool setUp()
    {
        if (!home.isValid())
            return false;
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
        QStandardPaths::setTestModeEnabled(true);
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        return data.startsWith(home.path()) && QDir().mkpath(data);
    }

    // Each test starts without a library, with no reports and the program's own reporter
    // replaced.
    void reset()
    {
        QDir(folder()).removeRecursively();
        reports.clear();
        UserParameterLibrary::setReporter(
                [this](const QString &title, const QString &) { reports << title; });
    }

    static QString libraryPath() { return FilePaths::userParameterFilePath(); }
    static QString folder() { return QFileInfo(libraryPath()).absolutePath(); }
    QString path(const QString &name) const { return home.filePath(name); }

    static bool writeText(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
               && file.write(text) == text.size();
    }
    static QByteArray readText(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QJsonArray readArray(const QString &path)
    {
        return QJsonDocument::fromJson(readText(path)).array();
    }
    static bool writeLibrary(const QByteArray &json) { return writeText(libraryPath(), json); }
    // Files beside the library other than the library itself: backups.
    static QStringList backups()
    {
        QStringList names = QDir(folder()).entryList(QDir::Files);
        names.removeAll(QStringLiteral("userDefines.json"));
        return names;
    }
};

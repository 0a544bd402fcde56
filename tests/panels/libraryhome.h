#pragma once

#include <panels/userparameterlibrary.h>

#include <setting/filepaths.h>

#include <widgets/messagedialog.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

    // A time long past, given to the library so that any write of it shows in its time.
    static QDateTime longAgo() { return QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)); }
    static bool ageLibrary()
    {
        QFile file(libraryPath());
        return file.open(QIODevice::ReadWrite)
               && file.setFileTime(longAgo(), QFileDevice::FileModificationTime);
    }
    static QDateTime libraryTime() { return QFileInfo(libraryPath()).lastModified(); }
};

// Makes a file or folder one that this user cannot write: without write permission, and
// immutable as well when the user writes regardless (root). Undone when it ends.
class WriteLock
{
public:
    explicit WriteLock(const QString &path)
        : m_path(path)
        , m_permissions(QFile::permissions(path))
    {
        QFile::setPermissions(path,
                              m_permissions
                                      & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser
                                          | QFileDevice::WriteGroup | QFileDevice::WriteOther));
        if (writable())
            m_immutable = setImmutable(true);
    }
    ~WriteLock()
    {
        if (m_immutable)
            setImmutable(false);
        QFile::setPermissions(m_path, m_permissions);
    }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;

    // False when no way was found to keep this user from writing here.
    bool holds() const { return !writable(); }

private:
    bool writable() const
    {
        if (QFileInfo(m_path).isDir()) {
            QFile probe(m_path + QStringLiteral("/probe"));
            if (!probe.open(QIODevice::WriteOnly))
                return false;
            probe.remove();
            return true;
        }
        return ::access(QFile::encodeName(m_path).constData(), W_OK) == 0;
    }
    bool setImmutable(bool on) const
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    QString m_path;
    QFileDevice::Permissions m_permissions;
    bool m_immutable = false;
};

// The program's own caution boxes, as the user meets them: each box that shows is answered
// with its accept button and its title and description kept, in order.
class BoxWatch : public QObject
{
public:
    BoxWatch()
    {
        UserParameterLibrary::setReporter(nullptr);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<MessageDialog *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            titles << box->findChild<QLabel *>(QStringLiteral("titleLabel"))->text();
            descriptions << box->findChild<QLabel *>(QStringLiteral("descriptionLabel"))->text();
            QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("acceptButton")),
                              Qt::LeftButton);
        });
        m_timer.start();
    }

    // Every box that is due has been shown and answered.
    void settle()
    {
        QTest::qWait(50);
        QTRY_VERIFY(!qobject_cast<MessageDialog *>(QApplication::activeModalWidget()));
    }

    QStringList titles;
    QStringList descriptions;

private:
    QTimer m_timer;
};

#include "regularfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <linux/magic.h>
#include <sys/statfs.h>
#endif

namespace RegularFile {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("RegularFile", text);
}

const char *const FolderText = QT_TRANSLATE_NOOP("RegularFile", "%1 is a folder, not a file.");
const char *const OtherText
        = QT_TRANSLATE_NOOP("RegularFile", "%1 is not a file and was not read.");

QString openFailure(const QString &path, const QString &reason)
{
    return translated(QT_TRANSLATE_NOOP("RegularFile", "%1 could not be opened: %2"))
            .arg(path, reason);
}

#if defined(Q_OS_UNIX)
QString refusalOfMode(mode_t mode, const QString &path)
{
    const char *text = nullptr;
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        text = FolderText;
    else if (S_ISFIFO(mode))
        text = QT_TRANSLATE_NOOP("RegularFile",
                                 "%1 is a pipe, not a file, and was not read: it gives bytes only "
                                 "while another program writes them, and reading it could wait "
                                 "without end.");
    else if (S_ISSOCK(mode))
        text = QT_TRANSLATE_NOOP("RegularFile", "%1 is a socket, not a file, and was not read.");
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        text = QT_TRANSLATE_NOOP("RegularFile",
                                 "%1 is a device, not a file, and was not read: a device can give "
                                 "bytes without end.");
    else
        text = OtherText;
    return translated(text).arg(path);
}

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
#endif

#if defined(Q_OS_LINUX)
// The kernel's own file systems: their files are regular and tell size 0 or a size they do not
// keep to, and are made as they are read.
QString refusalOfFileSystem(const struct statfs &system, const QString &path)
{
    switch (system.f_type) {
    case PROC_SUPER_MAGIC:
        return translated(QT_TRANSLATE_NOOP("RegularFile",
                                            "%1 is a file of the system's process information, "
                                            "not a file to open, and was not read: the system "
                                            "makes its bytes as they are read, some without end."))
                .arg(path);
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case SECURITYFS_MAGIC:
        return translated(QT_TRANSLATE_NOOP("RegularFile",
                                            "%1 is a file of the system's devices and settings, "
                                            "not a file to open, and was not read: the system "
                                            "makes its bytes as they are read."))
                .arg(path);
    default:
        return {};
    }
}
#endif

#if defined(Q_OS_UNIX)
// Why the file open on descriptor is not read; empty when it is. *size is the size it has now.
QString refusalOfDescriptor(int descriptor, const QString &path, qint64 *size)
{
    struct stat status;
    if (::fstat(descriptor, &status) != 0)
        return openFailure(path, systemReason());
    if (const QString refused = refusalOfMode(status.st_mode, path); !refused.isEmpty())
        return refused;
#if defined(Q_OS_LINUX)
    struct statfs system;
    if (::fstatfs(descriptor, &system) != 0)
        return openFailure(path, systemReason());
    if (const QString refused = refusalOfFileSystem(system, path); !refused.isEmpty())
        return refused;
#endif
    *size = status.st_size;
    return {};
}
#endif

} // namespace

QString refusal(const QString &path)
{
#if defined(Q_OS_UNIX)
    struct stat status;
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &status) != 0)
        return {};
    if (const QString refused = refusalOfMode(status.st_mode, path); !refused.isEmpty())
        return refused;
#if defined(Q_OS_LINUX)
    struct statfs system;
    if (::statfs(name.constData(), &system) == 0)
        return refusalOfFileSystem(system, path);
#endif
    return {};
#else
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return {};
    return translated(info.isDir() ? FolderText : OtherText).arg(path);
#endif
}

namespace {

// Opens file on path for reading when path names a regular file; *size is the size it had
// when opened. False with *why set when it is not opened.
bool openSized(QFile &file, const QString &path, QString *why, QIODevice::OpenMode mode,
               qint64 *size)
{
    const auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    const QIODevice::OpenMode openMode = QIODevice::ReadOnly | (mode & QIODevice::Text);
    // The program's own resources (the catalogue's drawings) are held in memory by Qt.
    if (path.startsWith(QLatin1Char(':'))) {
        file.setFileName(path);
        if (!file.open(openMode))
            return fail(openFailure(path, file.errorString()));
        *size = file.size();
        return true;
    }
    // Looked at before the open: opening a device can act by itself (opening a serial port
    // resets the board on it), and a device is never read anyway.
    const QString refused = refusal(path);
    if (!refused.isEmpty())
        return fail(refused);
#if defined(Q_OS_UNIX)
    // Without O_NONBLOCK the open of a pipe waits for a writer: one swapped in after the look
    // above would hold the window's thread for good. What is read is what was opened.
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return fail(openFailure(path, systemReason()));
    const QString opened = refusalOfDescriptor(descriptor, path, size);
    if (!opened.isEmpty()) {
        ::close(descriptor);
        return fail(opened);
    }
    // A regular file's reads never wait; the flag goes so that no read sees a pipe's answers.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(descriptor, openMode, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return fail(openFailure(path, file.errorString()));
    }
    return true;
#else
    file.setFileName(path);
    if (!file.open(openMode))
        return fail(openFailure(path, file.errorString()));
    *size = file.size();
    return true;
#endif
}

} // namespace

std::optional<QByteArray> read(const QString &path, QString *why,
                               const std::function<bool(qint64 size)> &admit,
                               QIODevice::OpenMode mode)
{
    QFile file;
    qint64 size = 0;
    // Read as bytes, line ends mended after: a read in text mode goes on past the bound by as
    // many bytes as it took out.
    if (!openSized(file, path, why, QIODevice::ReadOnly, &size))
        return std::nullopt;
    if (admit && !admit(size))
        return std::nullopt;
    QByteArray bytes;
    // A file of size 0 is not read at all: Qt reads such a file until it ends, as it does the
    // files the system makes.
    if (size > 0)
        bytes = file.read(size);
    if (file.error() != QFileDevice::NoError) {
        if (why)
            *why = openFailure(path, file.errorString());
        return std::nullopt;
    }
    if (mode & QIODevice::Text)
        bytes.replace("\r\n", "\n");
    return bytes;
}

std::optional<QByteArray> readWithin(const QString &path, qint64 maxBytes, qint64 *tooLarge,
                                     QString *why, QIODevice::OpenMode mode)
{
    *tooLarge = -1;
    return read(
            path, why,
            [maxBytes, tooLarge](qint64 size) {
                if (size > maxBytes)
                    *tooLarge = size;
                return *tooLarge < 0;
            },
            mode);
}

QString tooLargeRefusal(const QString &path, qint64 size, qint64 maxBytes)
{
    constexpr double MB = 1000.0 * 1000.0;
    // Rounded up, so that a file just over the bound is not told as the bound's size.
    return translated(QT_TRANSLATE_NOOP("RegularFile",
                                        "%1 was not read: it holds %2 MB, and a file of its kind "
                                        "holds at most %3 MB."))
            .arg(path)
            .arg(QString::number(std::ceil(double(size) / MB * 10) / 10, 'f', 1))
            .arg(QString::number(double(maxBytes) / MB, 'f', 1));
}

} // namespace RegularFile

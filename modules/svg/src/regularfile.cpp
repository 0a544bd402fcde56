#include "regularfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

} // namespace

QString refusal(const QString &path)
{
#if defined(Q_OS_UNIX)
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return refusalOfMode(status.st_mode, path);
#else
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return {};
    return translated(info.isDir() ? FolderText : OtherText).arg(path);
#endif
}

bool open(QFile &file, const QString &path, QString *why, QIODevice::OpenMode mode)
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
    struct stat status;
    const QString opened = ::fstat(descriptor, &status) != 0 ? openFailure(path, systemReason())
                                                             : refusalOfMode(status.st_mode, path);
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
    return true;
#endif
}

} // namespace RegularFile

#include "userparameterlibrary.h"

#include <widgets/messagedialog.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTimer>

#include <utility>

namespace {

struct FileStamp
{
    QDateTime modified;
    qint64 size = -1;
    bool operator==(const FileStamp &other) const
    {
        return modified == other.modified && size == other.size;
    }
};

FileStamp stampOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {info.lastModified(), info.size()};
}

QHash<QString, FileStamp> &knownGood()
{
    static QHash<QString, FileStamp> files;
    return files;
}

UserParameterLibrary::Reporter &reporter()
{
    static UserParameterLibrary::Reporter current;
    return current;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("UserParameterLibrary", text);
}

} // namespace

UserParameterLibrary::ReadResult UserParameterLibrary::readFile(const QString &path)
{
    ReadResult result;
    QFile file(path);
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = ReadStatus::Unreadable;
        return result;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray()) {
        result.status = ReadStatus::Damaged;
        return result;
    }
    result.entries = document.array();
    result.status = ReadStatus::Read;
    return result;
}

bool UserParameterLibrary::writeFile(const QString &path, const QJsonArray &entries, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write(QJsonDocument(entries).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

UserParameterLibrary::ReadResult UserParameterLibrary::readLibrary(const QString &path)
{
    ReadResult result = readFile(path);
    if (result.status == ReadStatus::Read)
        rememberGood(path);
    else if (result.status != ReadStatus::Missing)
        keepDamaged(path);
    return result;
}

bool UserParameterLibrary::writeLibrary(const QString &path, const QJsonArray &entries)
{
    // Whatever changed the file since this program last saw it good is checked before it is
    // replaced: a library that no longer parses keeps its text in a backup.
    if (QFileInfo::exists(path) && !isKnownGood(path)) {
        const ReadStatus status = readFile(path).status;
        if ((status == ReadStatus::Damaged || status == ReadStatus::Unreadable)
            && !keepDamaged(path))
            return false;
    }
    QString error;
    if (!writeFile(path, entries, &error)) {
        report(tr("The parameter library could not be saved."),
               tr("%1 could not be written: %2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    rememberGood(path);
    ++s_revision;
    return true;
}

QString UserParameterLibrary::setAside(const QString &path)
{
    const QFileInfo info(path);
    const QString stem = info.dir().filePath(
            info.completeBaseName() + QLatin1String("-damaged-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString backup = stem + suffix;
    // Two damaged files within one second must not meet in one backup.
    for (int n = 2; QFileInfo::exists(backup); ++n)
        backup = stem + QLatin1Char('-') + QString::number(n) + suffix;
    if (!QFile::rename(path, backup))
        return QString();
    return backup;
}

void UserParameterLibrary::setReporter(Reporter reporter)
{
    ::reporter() = std::move(reporter);
}

void UserParameterLibrary::report(const QString &title, const QString &description)
{
    if (const Reporter &custom = reporter()) {
        custom(title, description);
        return;
    }
    QTimer::singleShot(0, qApp,
                       [title, description] { MessageDialog::showCaution(title, description); });
}

bool UserParameterLibrary::isKnownGood(const QString &path)
{
    const auto found = knownGood().constFind(path);
    return found != knownGood().cend() && *found == stampOf(path);
}

void UserParameterLibrary::rememberGood(const QString &path)
{
    knownGood().insert(path, stampOf(path));
}

bool UserParameterLibrary::keepDamaged(const QString &path)
{
    knownGood().remove(path);
    // Only a file holds text to lose; a folder in its place just makes the write fail.
    if (!QFileInfo(path).isFile())
        return true;
    const QString backup = setAside(path);
    if (backup.isEmpty()) {
        report(tr("The parameter library could not be read."),
               tr("%1 is no parameter library and could not be moved aside, so it is left "
                  "unchanged and the library is not saved.")
                       .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    report(tr("The parameter library could not be read."),
           tr("Its file was kept as %1. A new, empty library is used from now on.")
                   .arg(QDir::toNativeSeparators(backup)));
    return true;
}

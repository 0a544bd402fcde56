#include "userparameterlibrary.h"

#include <document/contentmemory.h>
#include <svg/regularfile.h>
#include <widgets/messagedialog.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QTimer>

#include <utility>

namespace {

const QLatin1String FolderKey{"folder"};
const QLatin1String ParametersKey{"parameters"};

// The files, by state, that hold nothing this program could not read or has not kept aside:
// writing over them loses nothing.
QHash<QString, UserParameterLibrary::Stamp> &knownSafe()
{
    static QHash<QString, UserParameterLibrary::Stamp> files;
    return files;
}

bool isKnownSafe(const QString &path)
{
    const auto found = knownSafe().constFind(path);
    return found != knownSafe().cend() && *found == UserParameterLibrary::stampOf(path);
}

void rememberSafe(const QString &path)
{
    knownSafe().insert(path, UserParameterLibrary::stampOf(path));
}

UserParameterLibrary::Reporter &reporter()
{
    static UserParameterLibrary::Reporter current;
    return current;
}

// The causes told once already, as title and description.
QSet<QString> &told()
{
    static QSet<QString> causes;
    return causes;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("UserParameterLibrary", text);
}

// The parser refuses documents nested deeper than 1024 levels, so the walks below are as
// deep as that at most.
int countUnreadable(const QJsonArray &array)
{
    int count = 0;
    for (const QJsonValue &element : array) {
        if (!element.isObject()) {
            ++count;
            continue;
        }
        const QJsonObject object = element.toObject();
        if (!object.contains(FolderKey))
            continue;
        if (!object.value(FolderKey).isString())
            ++count;
        const QJsonValue content = object.value(ParametersKey);
        if (content.isArray())
            count += countUnreadable(content.toArray());
        else if (!content.isUndefined())
            ++count;
    }
    return count;
}

// The entries as the views read them: elements that are no object left out, a folder with a
// name that is no text named empty, folder content that is no array empty.
QJsonArray readableEntries(const QJsonArray &array)
{
    QJsonArray entries;
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        if (!object.contains(FolderKey)) {
            entries.append(element);
            continue;
        }
        entries.append(QJsonObject{
                {FolderKey, object.value(FolderKey).toString()},
                {ParametersKey, readableEntries(object.value(ParametersKey).toArray())}});
    }
    return entries;
}

// Copies the file to a backup beside it; returns the backup's path, empty when it failed.
QString copyAside(const QString &path)
{
    const QString backup = UserParameterLibrary::backupPath(path);
    return QFile::copy(path, backup) ? backup : QString();
}

} // namespace

UserParameterLibrary::ReadResult UserParameterLibrary::readFile(const QString &path)
{
    ReadResult result;
    if (!QFileInfo::exists(path))
        return result;
    // Read once, no further than the size it had when opened, and not at all beyond the bound.
    qint64 tooLarge = -1;
    const std::optional<QByteArray> text = RegularFile::readWithin(path, MaxFileSize, &tooLarge);
    if (tooLarge >= 0) {
        result.status = ReadStatus::TooLarge;
        return result;
    }
    if (!text) {
        result.status = ReadStatus::Unreadable;
        return result;
    }
    return parse(*text);
}

UserParameterLibrary::ReadResult UserParameterLibrary::parse(const QByteArray &text)
{
    ReadResult result;
    if (text.size() > MaxFileSize) {
        result.status = ReadStatus::TooLarge;
        return result;
    }
    // Every value of the text becomes an element of the tree, whatever the file's size: a few
    // hundred MB of zeros make gigabytes. Counted first, in one pass.
    const ContentMemory::Check memory
            = ContentMemory::checkAvailable([&] { return ContentMemory::ofJson(text); });
    if (!memory.fits()) {
        result.status = ReadStatus::TooLargeForMemory;
        result.neededBytes = memory.needed;
        result.availableBytes = memory.available;
        return result;
    }
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isArray()) {
        result.status = ReadStatus::Damaged;
        return result;
    }
    result.status = ReadStatus::Read;
    result.entries = document.array();
    result.unreadable = countUnreadable(result.entries);
    if (result.unreadable > 0)
        result.entries = readableEntries(result.entries);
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

UserParameterLibrary::ReadResult UserParameterLibrary::readLibrary(const QString &path,
                                                                   Telling telling)
{
    ReadResult result = readFile(path);
    // A library whose unreadable pieces were kept aside in this very state is not kept again:
    // the user has been told, and the next write of a view leaves them out.
    if (result.status == ReadStatus::Read && result.unreadable > 0 && isKnownSafe(path))
        return result;
    result.writable = keepUnreadable(path, result, telling);
    return result;
}

bool UserParameterLibrary::writeLibrary(const QString &path, const QJsonArray &entries,
                                        Telling telling)
{
    // Whatever changed the file since this program last saw it is checked before it is
    // replaced: what it holds and cannot be read is kept in a backup first.
    if (QFileInfo::exists(path) && !isKnownSafe(path)) {
        ReadResult current = readFile(path);
        if (!keepUnreadable(path, current, telling))
            return false;
    }
    QString error;
    if (!writeFile(path, entries, &error)) {
        report(tr("The parameter library could not be saved."),
               tr("%1 could not be written: %2").arg(QDir::toNativeSeparators(path), error),
               telling);
        return false;
    }
    rememberSafe(path);
    ++s_revision;
    return true;
}

UserParameterLibrary::Stamp UserParameterLibrary::stampOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {info.lastModified(), info.size()};
}

QString UserParameterLibrary::backupPath(const QString &path)
{
    const QFileInfo info(path);
    const QString stem = info.dir().filePath(
            info.completeBaseName() + QLatin1String("-damaged-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString backup = stem + suffix;
    // Two backups within one second must not meet in one file.
    for (int n = 2; QFileInfo::exists(backup); ++n)
        backup = stem + QLatin1Char('-') + QString::number(n) + suffix;
    return backup;
}

QString UserParameterLibrary::setAside(const QString &path)
{
    const QString backup = backupPath(path);
    if (!QFile::rename(path, backup))
        return QString();
    return backup;
}

void UserParameterLibrary::setReporter(Reporter reporter)
{
    ::reporter() = std::move(reporter);
    // A new listener has been told nothing yet.
    told().clear();
}

void UserParameterLibrary::report(const QString &title, const QString &description, Telling telling)
{
    if (telling == Telling::OncePerCause) {
        const QString cause = title + QLatin1Char('\n') + description;
        if (told().contains(cause))
            return;
        told().insert(cause);
    }
    if (const Reporter &custom = reporter()) {
        custom(title, description);
        return;
    }
    QTimer::singleShot(0, qApp,
                       [title, description] { MessageDialog::showCaution(title, description); });
}

bool UserParameterLibrary::keepUnreadable(const QString &path, ReadResult &result, Telling telling)
{
    if (result.status == ReadStatus::Missing)
        return true;
    if (result.status == ReadStatus::Read && result.unreadable == 0) {
        rememberSafe(path);
        return true;
    }
    // Only a file holds text to lose; a folder in its place just makes the write fail.
    if (!QFileInfo(path).isFile()) {
        knownSafe().remove(path);
        return true;
    }
    const QString library = QDir::toNativeSeparators(path);
    // A library too large for the memory now is no damaged one: it stays as it is, and is not
    // written over.
    if (result.status == ReadStatus::TooLargeForMemory) {
        knownSafe().remove(path);
        report(tr("The parameter library could not be read."),
               ContentMemory::refusal(library, result.neededBytes, result.availableBytes)
                       + QLatin1Char(' ') + tr("The library is not saved until it can be read."),
               telling);
        return false;
    }
    if (result.status != ReadStatus::Read) {
        knownSafe().remove(path);
        const QString backup = setAside(path);
        if (backup.isEmpty()) {
            report(tr("The parameter library could not be read."),
                   tr("%1 is no parameter library and could not be moved aside, so it is left "
                      "unchanged and the library is not saved.")
                           .arg(library),
                   telling);
            return false;
        }
        result.keptAs = backup;
        report(tr("The parameter library could not be read."),
               tr("Its file was kept as %1. A new, empty library is used from now on.")
                       .arg(QDir::toNativeSeparators(backup)));
        return true;
    }
    // The readable entries stay in use; the file as it was keeps the rest.
    const QString backup = copyAside(path);
    if (backup.isEmpty()) {
        knownSafe().remove(path);
        report(tr("The parameter library could not be read."),
               tr("%1 holds entries that could not be read and could not be copied aside, so "
                  "it is left unchanged and the library is not saved.")
                       .arg(library),
               telling);
        return false;
    }
    rememberSafe(path);
    result.keptAs = backup;
    report(tr("Some entries of the parameter library could not be read."),
           QCoreApplication::translate("UserParameterLibrary",
                                       "%n piece(s) of the library could not be read and are "
                                       "left out of it from now on. The library as it was is "
                                       "kept as %1.",
                                       nullptr, result.unreadable)
                   .arg(QDir::toNativeSeparators(backup)));
    return true;
}

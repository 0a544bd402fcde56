#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <optional>

// A file the user names is read only when it is a regular file, links followed: a pipe gives
// bytes only when another program writes them, and may never; a device such as /dev/zero gives
// bytes without end; a folder gives none; a file of /proc or /sys looks regular, but the system
// makes its bytes as they are read, and some (/proc/self/pagemap) without end. Each is refused
// with a sentence that says so, before anything waits on it or is filled from it.
namespace RegularFile {

// Why path cannot be read as a file (a folder, a pipe, a socket, a device or a file the system
// makes, links followed); empty for a regular file, and for a name that names nothing, whose
// open says why.
QString refusal(const QString &path);

// The one read of a file the user names, the only way one is opened. The file is opened when
// path names a regular file, and the decision is made on the descriptor opened, an open that
// never waits: a pipe put in the file's place after any earlier look is refused all the same.
// It is read once, no further than the size it had when opened; a file that grows meanwhile
// gives no more, one that tells size 0 gives nothing. Whatever is checked of a file and
// whatever reads it are handed these bytes, so that what was checked is what is read. admit,
// when given, is asked with that size before anything is read, and false leaves the file unread
// (nullopt, *why as it was). QIODevice::Text in mode turns CR LF into LF. nullopt with *why set
// when the file cannot be read.
std::optional<QByteArray> read(const QString &path, QString *why,
                               const std::function<bool(qint64 size)> &admit = {},
                               QIODevice::OpenMode mode = QIODevice::ReadOnly);
// read() of a file of at most maxBytes when opened; a larger one is left unread, nullopt with
// *tooLarge set to its size (-1 otherwise, *why then set as by read()). Every read of a whole
// file the user names carries the bound of its kind, the one its writer keeps to.
std::optional<QByteArray> readWithin(const QString &path, qint64 maxBytes, qint64 *tooLarge,
                                     QString *why = nullptr,
                                     QIODevice::OpenMode mode = QIODevice::ReadOnly);
// A sentence for the user on the file at path, of size bytes, left unread for being larger than
// maxBytes, the most a file of its kind holds.
QString tooLargeRefusal(const QString &path, qint64 size, qint64 maxBytes);

} // namespace RegularFile

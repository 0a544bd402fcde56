#pragma once

#include <QIODevice>
#include <QString>

class QFile;

// A file the user names is read only when it is a regular file, links followed: a pipe gives
// bytes only when another program writes them, and may never; a device such as /dev/zero gives
// bytes without end; a folder gives none. Each is refused with a sentence that says so, before
// anything waits on it or is filled from it.
namespace RegularFile {

// Why path cannot be read as a file (a folder, a pipe, a socket or a device, links followed); empty
// for a regular file, and for a name that names nothing, whose open says why.
QString refusal(const QString &path);

// Opens file on path for reading when path names a regular file, with QIODevice::Text when
// mode has it. The decision is made on the descriptor opened, and that open never waits:
// a pipe put in the file's place after any earlier look is refused all the same. False with
// *why set when it is not opened. file is not open and has no name of its own yet.
bool open(QFile &file, const QString &path, QString *why,
          QIODevice::OpenMode mode = QIODevice::ReadOnly);

} // namespace RegularFile

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QTranslator;

// A compiled translation (.qm) checked before Qt's translator reads it. The translator trusts
// the file: a length that points past its section, or a dependency that names the file itself,
// ends the process. What the translator would follow is checked here first, cheaply, and a
// file that fails counts as no file.
//
// The layout, as Qt writes and reads it: a 16-byte magic number, then sections of a tag byte,
// a big-endian 32-bit length and that many bytes. The translator uses the language (0xa7), the
// context table (0x2f), the hash table (0x42: pairs of hash and offset into the messages), the
// messages (0x69: tagged fields, each message ended by a field of its own), the numerus rules
// (0x88) and the dependencies (0x96: names of further files, each loaded the same way and
// looked up in the folder given to the first one, by default the folder that holds it).
namespace TranslationFile {

// Far above a real translation (the program's own, Qt's texts merged in, is about 200 KiB).
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;
// Files read for one translation: the file and its dependencies, at any depth.
constexpr int MaxFiles = 16;

// Whether the bytes are a translation whose every section, table entry and message field the
// translator would read lies inside the file. The dependencies it names are added to
// dependencies (in the file's order); a name Qt could not load (empty, null) fails the check.
bool checkBytes(const QByteArray &bytes, QStringList *dependencies = nullptr);

// The file QTranslator::load(name, directory) would read with its default search (the name
// with ".qm", the name itself, then the name cut at its last "_" or "." and tried again), or an
// empty string when there is none.
QString resolve(const QString &name, const QString &directory);

// Whether the file at path may be given to the translator with directory as the folder of its
// dependencies: the file and every dependency it leads to passes checkBytes, lies inside one of
// allowedFolders (its real path, links followed), is read at most once (a dependency that leads
// back to a file already read fails) and is at most MaxFileBytes; at most MaxFiles files.
bool check(const QString &path, const QString &directory, const QStringList &allowedFolders);

// Loads into translator the first of candidates (names as QTranslator::load takes them, without
// suffix) that resolves to a file passing check, with its dependencies looked up beside it. The
// allowed folders are the candidates' folders. Returns the file loaded, or an empty string.
QString loadFirst(QTranslator &translator, const QStringList &candidates);

} // namespace TranslationFile

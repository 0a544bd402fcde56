#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QString>

#include <functional>

// The file format of the user's laser-parameter library (a JSON array of parameter objects and
// folders), which parameter import and export files share, and the guard that every writer of
// the library itself goes through. The library is written by several views (the parameter
// panel's tab, the manager, an import); they learn of each other's writes through revision().
// GUI thread only.
class UserParameterLibrary
{
public:
    // A library of 150,000 entries takes about 50 MB; a file many times that size is no
    // library this program wrote, and reading it whole would only exhaust the memory.
    static constexpr qint64 MaxFileSize = 256 * 1024 * 1024;

    enum class ReadStatus {
        Read,       // a top-level array
        Missing,    // no file at the path
        Unreadable, // a file that cannot be opened
        Damaged,    // a file whose text is no JSON array
        TooLarge,   // a file larger than MaxFileSize
        // A file whose entries, counted before they are read, need more memory than there is
        // (ContentMemory::ofJson): refused before its tree is built.
        TooLargeForMemory,
    };
    struct ReadResult
    {
        // What the views can show and write back: parameters whole, folders with their name
        // and content.
        QJsonArray entries;
        ReadStatus status = ReadStatus::Missing;
        // Pieces of a read array, at any depth, that are no entry of the format (an element
        // that is no object, a folder name that is no text, folder content that is no array).
        // They are missing from `entries`: a write of the entries drops them.
        int unreadable = 0;
        // Of a file too large for the memory: what it needs and what there was, in bytes.
        qint64 neededBytes = 0;
        qint64 availableBytes = -1;
        // The library's earlier state kept beside it by readLibrary(), empty when none.
        QString keptAs;
        // False when readLibrary() could not keep aside what cannot be read: writing over the
        // file would lose it.
        bool writable = true;
    };

    // Reads any file of the format; whatever is not a top-level array gives no entries.
    static ReadResult readFile(const QString &path);
    static ReadResult parse(const QByteArray &text);
    // Writes the entries in the indented form through QSaveFile, so a failed write leaves the
    // former file whole. On failure `error` (when given) says why.
    static bool writeFile(const QString &path, const QJsonArray &entries, QString *error = nullptr);

    // How often a failure of the library is told. The views write the library when they are
    // hidden and closed: a cause they cannot overcome is told once while the program runs. A
    // write that the user asked for is answered every time.
    enum class Telling { OncePerCause, Always };

    // Reads the library file. What cannot be read is kept aside beside it and the user is told
    // once, so that no later write loses it: a file that is no library is moved to a dated
    // backup and the library starts empty; a library with unreadable pieces is copied to one
    // and its readable entries are used.
    static ReadResult readLibrary(const QString &path, Telling telling = Telling::OncePerCause);
    // Writes the library, keeping aside first what a file written by another program holds
    // and cannot be read, as readLibrary does. A failure is reported to the user and gives
    // false; a success advances revision().
    static bool writeLibrary(const QString &path, const QJsonArray &entries,
                             Telling telling = Telling::OncePerCause);

    // Counts the library writes of this program; a view that saw another count since its own
    // last read or write reads the file again.
    static quint64 revision() { return s_revision; }

    // What tells one state of a file from another: its modification time alone misses a write
    // within the file system's time resolution.
    struct Stamp
    {
        QDateTime modified;
        qint64 size = -1;
        bool operator==(const Stamp &other) const
        {
            return modified == other.modified && size == other.size;
        }
    };
    static Stamp stampOf(const QString &path);

    // The free name "<name>-damaged-<date and time>.json" beside the file.
    static QString backupPath(const QString &path);
    // Moves the file to backupPath(); returns the new path, empty when the move failed.
    static QString setAside(const QString &path);

    // Tells the user of a failure. By default a caution box is shown once control is back in
    // the event loop, since the failures arise inside show and hide events; tests replace it.
    using Reporter = std::function<void(const QString &title, const QString &description)>;
    static void setReporter(Reporter reporter);
    static void report(const QString &title, const QString &description,
                       Telling telling = Telling::Always);

private:
    // Keeps aside what the file holds and cannot be read (readLibrary); true when nothing is
    // left to lose by writing over the file.
    static bool keepUnreadable(const QString &path, ReadResult &result, Telling telling);

    static inline quint64 s_revision = 0;
};

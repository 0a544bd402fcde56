#pragma once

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
    enum class ReadStatus {
        Read,       // a top-level array
        Missing,    // no file at the path
        Unreadable, // a file that cannot be opened
        Damaged,    // a file whose text is no JSON array
    };
    struct ReadResult
    {
        QJsonArray entries;
        ReadStatus status = ReadStatus::Missing;
    };

    // Reads any file of the format; whatever is not a top-level array gives no entries.
    static ReadResult readFile(const QString &path);
    // Writes the entries in the indented form through QSaveFile, so a failed write leaves the
    // former file whole. On failure `error` (when given) says why.
    static bool writeFile(const QString &path, const QJsonArray &entries, QString *error = nullptr);

    // Reads the library file. A file that is there but cannot be read as a library is moved
    // aside to a dated backup beside it and the user is told, so that no later write replaces
    // its text; the library then starts empty.
    static ReadResult readLibrary(const QString &path);
    // Writes the library, moving a damaged file aside first as readLibrary does. A failure is
    // reported to the user and gives false; a success advances revision().
    static bool writeLibrary(const QString &path, const QJsonArray &entries);

    // Counts the library writes of this program; a view that saw another count since its own
    // last read or write reads the file again.
    static quint64 revision() { return s_revision; }

    // Moves the file to "<name>-damaged-<date and time>.json" beside it (a free name); returns
    // the new path, empty when the move failed.
    static QString setAside(const QString &path);

    // Tells the user of a failure. By default a caution box is shown once control is back in
    // the event loop, since the failures arise inside show and hide events; tests replace it.
    using Reporter = std::function<void(const QString &title, const QString &description)>;
    static void setReporter(Reporter reporter);
    static void report(const QString &title, const QString &description);

private:
    // Whether the file at the path is the one this program last read or wrote as a good
    // library, so that a write need not parse it again.
    static bool isKnownGood(const QString &path);
    static void rememberGood(const QString &path);
    // Moves a file that is no library aside and tells the user; false when it stays in place.
    static bool keepDamaged(const QString &path);

    static inline quint64 s_revision = 0;
};

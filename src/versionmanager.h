#pragma once

#include <QString>
#include <QUrl>

// The program's own version and the latest one the maker's version service reports. A plain
// value; cheap to make wherever a version is needed.
class VersionManager
{
public:
    VersionManager();

    static int currentMajor();
    static int currentMinor();
    static int currentBuild();
    static QString currentVersionString();

    int latestMajor() const { return m_latestMajor; }
    int latestMinor() const { return m_latestMinor; }
    int latestBuild() const { return m_latestBuild; }
    QString latestVersionString() const;

    // Asks the version service, waiting in a local event loop (the window stays responsive).
    // True when the answer held a version; otherwise the latest numbers stay as they were. The
    // whole exchange, redirects included, ends within deadlineMs of the request whatever the
    // service does; an answer larger than VersionReply::MaxBytes, a redirect to another
    // origin and an application that quits meanwhile end it at once as no answer.
    bool fetchLatestVersion();
    // Reads the service's answer (VersionReply::read). Anything but a version is no answer.
    bool readReply(const QByteArray &body);
    bool isLatestVersion() const;
    // Starts the installer's maintenance program (Windows only); true when it started.
    bool executeVersionUp() const;

    // From the request to the last byte of the answer.
    static constexpr int DefaultDeadlineMs = 12000;
    // Tests shorten it.
    static inline int deadlineMs = DefaultDeadlineMs;
    // Redirects followed within the service's own origin.
    static constexpr int MaxRedirects = 5;

private:
    int m_latestMajor = -1;
    int m_latestMinor = -1;
    int m_latestBuild = -1;
};

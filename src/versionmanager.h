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

    // Asks the version service, waiting in a local event loop (the window stays responsive)
    // for at most transferTimeoutMs of silence. True when the answer held a version; otherwise the latest
    // numbers stay as they were.
    bool fetchLatestVersion();
    // Reads the service's answer: a JSON object whose "latestVersion" is three decimal numbers
    // joined by dots. Anything else is no answer.
    bool readReply(const QByteArray &body);
    bool isLatestVersion() const;
    // Starts the installer's maintenance program (Windows only); true when it started.
    bool executeVersionUp() const;

    static constexpr int DefaultTransferTimeoutMs = 12000;
    // How long a transfer may stall before it counts as no answer; tests shorten it.
    static inline int transferTimeoutMs = DefaultTransferTimeoutMs;

private:
    int m_latestMajor = -1;
    int m_latestMinor = -1;
    int m_latestBuild = -1;
};

/*
 * Asks the version service for the latest version and compares it with the numbers compiled in
 * here. fetchLatestVersion makes an asynchronous request look synchronous: signals collect the
 * body, or refuse it, while a local event loop waits, and readReply then stores the result. Until
 * that has succeeded once, the latest numbers are all -1.
 */
#include "versionmanager.h"

#include "versionreply.h"

#include <setting/urladdresses.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTimer>
#include <QUrlQuery>

namespace {

constexpr int CurrentMajor = 2;
constexpr int CurrentMinor = 1;
constexpr int CurrentBuild = 1;

// Packs a version into one number that compares in order: 2.1.1 gives 2001001, below 2002000 for
// 2.2.0. This needs minor and build under 1000. A six-digit major would overflow 32 bits, hence
// qint64.
qint64 versionNumber(qint64 major, qint64 minor, qint64 build)
{
    return major * 1000000 + minor * 1000 + build;
}

} // namespace

VersionManager::VersionManager() = default;

int VersionManager::currentMajor()
{
    return CurrentMajor;
}

int VersionManager::currentMinor()
{
    return CurrentMinor;
}

int VersionManager::currentBuild()
{
    return CurrentBuild;
}

QString VersionManager::currentVersionString()
{
    return QStringLiteral("%1.%2.%3").arg(CurrentMajor).arg(CurrentMinor).arg(CurrentBuild);
}

QString VersionManager::latestVersionString() const
{
    return QStringLiteral("%1.%2.%3").arg(m_latestMajor).arg(m_latestMinor).arg(m_latestBuild);
}

bool VersionManager::fetchLatestVersion()
{
    // Used only to encode the form body of the POST; the URL gets no query.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("request"), QStringLiteral("getLatestTolvarVersionInfo"));
    query.addQueryItem(QStringLiteral("appname"), QStringLiteral("HalvanestCreator"));

    QNetworkAccessManager manager;
    QNetworkRequest request(UrlAddresses::tolvarApiUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // Only the service itself answers for the service.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    QNetworkReply *reply = manager.post(request, query.toString(QUrl::FullyEncoded).toUtf8());
    // The network thread hands over no more than an answer may hold before it is looked at.
    reply->setReadBufferSize(VersionReply::MaxBytes);

    QByteArray body;
    bool refused = false;
    // The flag goes up before abort(), because abort() emits finished and so ends the wait at
    // once.
    const auto refuse = [reply, &refused] {
        refused = true;
        reply->abort();
    };
    const auto take = [reply, &body, &refuse] {
        // Reads at most one byte past the limit, enough to tell that the answer is too large: with
        // 60000 bytes held, it asks for 5537 more, and a total of 65537 is refused.
        body += reply->read(VersionReply::MaxBytes + 1 - body.size());
        if (body.size() > VersionReply::MaxBytes)
            refuse();
    };
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, refuse);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    // Refuses by the announced size, before the bytes arrive. An unknown size comes as -1 and
    // passes; the count in take then decides.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [&refuse](qint64, qint64 total) {
                         if (total > VersionReply::MaxBytes)
                             refuse();
                     });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(deadlineMs);
    // If finished had already been emitted, nothing would quit the loop any more.
    if (!reply->isFinished())
        loop.exec();
    if (!reply->isFinished()) {
        // The application is quitting, which ends every event loop: the answer no longer
        // matters.
        refuse();
    } else if (!refused) {
        // Fetches what is still buffered after the last readyRead. This can still set refused, so
        // the flag is tested afterwards.
        take();
    }
    const QNetworkReply::NetworkError error = reply->error();
    delete reply;
    // A failed connection, a redirect elsewhere or an abort; an HTTP error's body still counts.
    if (refused || (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied))
        return false;
    return readReply(body);
}

bool VersionManager::readReply(const QByteArray &body)
{
    const std::optional<VersionReply::Version> version = VersionReply::read(body);
    if (!version)
        return false;
    // Reached only with a whole version in hand, so the three numbers change together or not at
    // all.
    m_latestMajor = version->major;
    m_latestMinor = version->minor;
    m_latestBuild = version->build;
    return true;
}

// Also true when the running version is newer than the reported one, and before any successful
// fetch, when -1001001 is compared with 2001001.
bool VersionManager::isLatestVersion() const
{
    return versionNumber(m_latestMajor, m_latestMinor, m_latestBuild)
           <= versionNumber(CurrentMajor, CurrentMinor, CurrentBuild);
}

bool VersionManager::executeVersionUp() const
{
#ifdef Q_OS_WIN
    const QString program
            = QCoreApplication::applicationDirPath() + QStringLiteral("/MaintenanceTool.exe");
    // The tool runs detached and outlives this program; true does not mean that an update was
    // installed.
    return QProcess::startDetached(program,
                                   {QStringLiteral("--updater"), QStringLiteral("--script "),
                                    QStringLiteral("auto_update.qs")},
                                   QString());
#else
    // Elsewhere the system's package manager brings new versions.
    return false;
#endif
}

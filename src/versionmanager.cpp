#include "versionmanager.h"

#include <setting/urladdresses.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

constexpr int CurrentMajor = 2;
constexpr int CurrentMinor = 1;
constexpr int CurrentBuild = 1;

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
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("request"), QStringLiteral("getLatestTolvarVersionInfo"));
    query.addQueryItem(QStringLiteral("appname"), QStringLiteral("HalvanestCreator"));

    QNetworkAccessManager manager;
    QNetworkRequest request(UrlAddresses::tolvarApiUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // A service that never answers must not keep the check waiting: a stalled transfer counts
    // as no answer.
    request.setTransferTimeout(transferTimeoutMs);
    QEventLoop loop;
    QObject::connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
    QNetworkReply *reply
            = manager.post(request, query.toString(QUrl::FullyEncoded).toUtf8());
    if (!reply->isFinished())
        loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return readReply(body);
}

bool VersionManager::readReply(const QByteArray &body)
{
    if (body.isEmpty())
        return false;
    const QString text = QJsonDocument::fromJson(body).object().value(QLatin1String("latestVersion")).toString();
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    // The answer is data from the network: only plain decimal numbers make a version, so a
    // damaged answer can never read as a newer one.
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,6}$"));
    for (const QString &part : parts) {
        if (!number.match(part).hasMatch())
            return false;
    }
    m_latestMajor = parts.at(0).toInt();
    m_latestMinor = parts.at(1).toInt();
    m_latestBuild = parts.at(2).toInt();
    return true;
}

bool VersionManager::isLatestVersion() const
{
    return versionNumber(m_latestMajor, m_latestMinor, m_latestBuild)
           <= versionNumber(CurrentMajor, CurrentMinor, CurrentBuild);
}

bool VersionManager::executeVersionUp() const
{
#ifdef Q_OS_WIN
    const QString program = QCoreApplication::applicationDirPath()
                            + QStringLiteral("/MaintenanceTool.exe");
    return QProcess::startDetached(program,
                                   {QStringLiteral("--updater"), QStringLiteral("--script "),
                                    QStringLiteral("auto_update.qs")},
                                   QString());
#else
    // Elsewhere the system's package manager brings new versions.
    return false;
#endif
}

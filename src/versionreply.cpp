#include "versionreply.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace VersionReply {

std::optional<Version> read(const QByteArray &body)
{
    if (body.isEmpty() || body.size() > MaxBytes)
        return std::nullopt;
    const QString text = QJsonDocument::fromJson(body)
                                 .object()
                                 .value(QLatin1String("latestVersion"))
                                 .toString();
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    // Only plain decimal numbers make a version, so a damaged answer can never read as a
    // newer one.
    static const QRegularExpression number(QStringLiteral("\\A[0-9]{1,6}\\z"));
    for (const QString &part : parts) {
        if (!number.match(part).hasMatch())
            return std::nullopt;
    }
    return Version{parts.at(0).toInt(), parts.at(1).toInt(), parts.at(2).toInt()};
}

} // namespace VersionReply

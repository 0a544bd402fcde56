/*
 * Builds the web addresses the program opens or calls, joining fixed paths to one of two hosts.
 */
#include "urladdresses.h"

#include <QString>

namespace {

const QString ProductSite = QStringLiteral("https://www.halvanest.com");
const QString ApiHost = QStringLiteral("https://api.halvanest.com");

// The path must start with a slash, as the site address ends without one.
QUrl productPage(const char *path)
{
    return QUrl(ProductSite + QLatin1String(path));
}

} // namespace

QUrl UrlAddresses::softwareNewReleaseUrl()
{
    return productPage("/halvanest-creator/");
}

QUrl UrlAddresses::softwareManualUrl()
{
    return productPage("/manual/halvanest-creator-about/");
}

QUrl UrlAddresses::softwareReleaseNoteUrl()
{
    return productPage("/manual/halvanest-creator-releasenote/");
}

QUrl UrlAddresses::tolvarApiUrl()
{
    // An override replaces host and path together; a variable set to nothing counts as unset.
    const QByteArray overridden = qgetenv("HC_VERSION_SERVICE_URL");
    if (!overridden.isEmpty())
        return QUrl(QString::fromUtf8(overridden));
    return QUrl(ApiHost + QLatin1String("/tolvar/v1/"));
}

QUrl UrlAddresses::webAssetCatalogUrl()
{
    return productPage("/data-catalog-jp/");
}

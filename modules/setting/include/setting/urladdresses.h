#pragma once

#include <QObject>
#include <QUrl>

// The web addresses the program opens in the browser or queries. All static; the product-site
// pages are the same for every display language.
class UrlAddresses : public QObject
{
public:
    UrlAddresses() = delete;

    static QUrl softwareNewReleaseUrl();
    static QUrl softwareManualUrl();
    static QUrl softwareReleaseNoteUrl();
    // The version service. Tests point it at a server of their own through the environment
    // variable HC_VERSION_SERVICE_URL; the user's settings never change it.
    static QUrl tolvarApiUrl();
    static QUrl webAssetCatalogUrl();
};

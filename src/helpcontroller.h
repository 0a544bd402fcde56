#pragma once

#include <QObject>

#include <functional>

class AboutDialog;
class ProjectFileController;
class QUrl;
class QWidget;
class UpdateDialog;

// Help and first run: the About box with its update check, the manual page, the maintenance
// program that installs an update (after the open project is closed), the first-run wizard and
// the update check at start.
//
// GUI thread only.
class HelpController : public QObject
{
    Q_OBJECT

public:
    // The About box and the update dialog are the window's children.
    HelpController(ProjectFileController *projectFiles, QWidget *window);

    UpdateDialog *updateDialog() const { return m_updateDialog; }
    AboutDialog *aboutDialog() const { return m_aboutDialog; }

    // Hands a web page to the system's browser; false when none could be started. By default
    // QDesktopServices::openUrl; tests give a browser that fails.
    using UrlOpener = std::function<bool(const QUrl &url)>;
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

public slots:
    void onAboutButtonPushed();
    void openManualPage();
    void onVersionUpRequest();
    void onboardDialogRequest();
    void autoVersionUpCheck();

private:
    ProjectFileController *m_projectFiles;
    UpdateDialog *m_updateDialog;
    AboutDialog *m_aboutDialog;
    UrlOpener m_openUrl;
};

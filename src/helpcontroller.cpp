#include "helpcontroller.h"

#include "aboutdialog.h"
#include "mainwindow.h"
#include "onboardingdialog.h"
#include "projectfilecontroller.h"
#include "updatedialog.h"
#include "versionmanager.h"

#include <setting/urladdresses.h>
#include <setting/usersetting.h>
#include <widgets/messagedialog.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

HelpController::HelpController(ProjectFileController *projectFiles, QWidget *window)
    : QObject(window)
    , m_projectFiles(projectFiles)
    , m_updateDialog(new UpdateDialog(window))
    , m_aboutDialog(new AboutDialog(m_updateDialog, window))
    , m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{}

void HelpController::onAboutButtonPushed()
{
    m_aboutDialog->show();
}

void HelpController::openManualPage()
{
    const QUrl page = UrlAddresses::softwareManualUrl();
    if (m_openUrl(page))
        return;
    // Without a browser the command would otherwise end without a word; the address lets the
    // user open the page elsewhere.
    MessageDialog::showCaution(MainWindow::tr("The software manual could not be opened"),
                               MainWindow::tr("No web browser could be started. The manual "
                                              "is at:\n%1")
                                       .arg(page.toString()));
}

void HelpController::onVersionUpRequest()
{
    if (!m_projectFiles->removeProject())
        return;
    if (VersionManager().executeVersionUp()) {
        QCoreApplication::quit();
        return;
    }
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok);
    box.setText(MainWindow::tr("Error."));
    box.setInformativeText(MainWindow::tr("The maintenance tool could not be started."));
    box.exec();
}

void HelpController::onboardDialogRequest()
{
    UserSetting *settings = UserSetting::instance;
    if (!settings || settings->onboardingFinished())
        return;
    OnboardingDialog wizard;
    if (wizard.exec() != QDialog::Accepted)
        return;
    settings->setOnboardingFinished(true);
    settings->save();
}

void HelpController::autoVersionUpCheck()
{
    if (!UserSetting::instance || !UserSetting::instance->autoUpdateCheck())
        return;
    // From the event loop, once the window is up: the check waits in a nested loop of its own,
    // which must not run before the program's.
    QTimer::singleShot(0, m_updateDialog, [this] { m_updateDialog->checkForUpdates(false); });
}

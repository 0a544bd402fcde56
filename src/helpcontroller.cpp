#include "helpcontroller.h"

#include "aboutdialog.h"
#include "mainwindow.h"
#include "onboardingdialog.h"
#include "projectfilecontroller.h"
#include "updatedialog.h"
#include "versionmanager.h"

#include <setting/urladdresses.h>
#include <setting/usersetting.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTimer>

HelpController::HelpController(ProjectFileController *projectFiles, QWidget *window)
    : QObject(window)
    , m_projectFiles(projectFiles)
    , m_updateDialog(new UpdateDialog(window))
    , m_aboutDialog(new AboutDialog(m_updateDialog, window))
{}

void HelpController::onAboutButtonPushed()
{
    m_aboutDialog->show();
}

void HelpController::openManualPage()
{
    QDesktopServices::openUrl(UrlAddresses::softwareManualUrl());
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

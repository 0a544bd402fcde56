// Help and first run of the main window: the About box and its update check, the manual page,
// the maintenance program, and the first-run wizard.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "aboutdialog.h"
#include "machinestatecontroller.h"
#include "onboardingdialog.h"
#include "updatedialog.h"
#include "versionmanager.h"

#include <setting/urladdresses.h>
#include <setting/usersetting.h>
#include <widgets/messagedialog.h>

#include <QAction>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTimer>

void MainWindow::connectHelp()
{
    updateDialog = new UpdateDialog(this);
    aboutDialog = new AboutDialog(updateDialog, this);
    machineStateController->setAboutDialog(aboutDialog);
    connect(ui->actionAbout, &QAction::triggered, this, &MainWindow::onAboutButtonPushed);
    connect(ui->actionManual, &QAction::triggered, this, &MainWindow::openManualPage);
    connect(updateDialog, &UpdateDialog::versionUpRequest, this, &MainWindow::onVersionUpRequest);
}

void MainWindow::onAboutButtonPushed()
{
    aboutDialog->show();
}

void MainWindow::openManualPage()
{
    QDesktopServices::openUrl(UrlAddresses::softwareManualUrl());
}

void MainWindow::onVersionUpRequest()
{
    if (!removeProject())
        return;
    if (VersionManager().executeVersionUp()) {
        QCoreApplication::quit();
        return;
    }
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok);
    box.setText(tr("Error."));
    box.setInformativeText(tr("The maintenance tool could not be started."));
    box.exec();
}

void MainWindow::onboardDialogRequest()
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

void MainWindow::autoVersionUpCheck()
{
    if (!UserSetting::instance || !UserSetting::instance->autoUpdateCheck())
        return;
    // From the event loop, once the window is up: the check waits in a nested loop of its own,
    // which must not run before the program's.
    QTimer::singleShot(0, updateDialog, [this] { updateDialog->checkForUpdates(false); });
}

// Help and first run, wired to the Help menu and the update dialog.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "aboutdialog.h"
#include "helpcontroller.h"
#include "machinestatecontroller.h"
#include "updatedialog.h"

#include <QAction>

// Makes the HelpController and passes the help commands on to it; the slots and accessors below
// keep no state of their own. connectHelp has to run before any of them is called, as they all go
// through helpController. It needs projectFileController and machineStateController beforehand, so
// it comes after connectMachine, which makes the latter.
void MainWindow::connectHelp()
{
    helpController = new HelpController(projectFileController, this);
    // The machine's side is given the same about dialog that aboutBox() returns.
    machineStateController->setAboutDialog(helpController->aboutDialog());
    connect(ui->actionAbout, &QAction::triggered, this, &MainWindow::onAboutButtonPushed);
    connect(ui->actionManual, &QAction::triggered, this, &MainWindow::openManualPage);
    connect(helpController->updateDialog(), &UpdateDialog::versionUpRequest, this,
            &MainWindow::onVersionUpRequest);
}

void MainWindow::onAboutButtonPushed()
{
    helpController->onAboutButtonPushed();
}

void MainWindow::openManualPage()
{
    helpController->openManualPage();
}

void MainWindow::onVersionUpRequest()
{
    helpController->onVersionUpRequest();
}

void MainWindow::onboardDialogRequest()
{
    helpController->onboardDialogRequest();
}

void MainWindow::autoVersionUpCheck()
{
    helpController->autoVersionUpCheck();
}

UpdateDialog *MainWindow::softwareUpdateDialog() const
{
    return helpController->updateDialog();
}

AboutDialog *MainWindow::aboutBox() const
{
    return helpController->aboutDialog();
}

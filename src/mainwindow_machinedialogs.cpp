// The main window's machine setting dialogs and its passcode prompt: made once with the window,
// opened by the Setting menu, by an outdated firmware and by a machine that asks for its
// passcode.

#include "mainwindow.h"

#include <machine/machine.h>
#include <settingsui/authorizedialog.h>
#include <settingsui/dunmoredialog.h>
#include <settingsui/nibbetlaserdialog.h>
#include <settingsui/nibbetlaserprodialog.h>
#include <settingsui/orrinseriesdialog.h>
#include <widgets/messagedialog.h>

void MainWindow::createMachineDialogs()
{
    authorizeDialog = new AuthorizeDialog(machine, this);
    nibbetLaserDialog = new NibbetLaserDialog(machine, this);
    nibbetLaserProDialog = new NibbetLaserProDialog(machine, this);
    dunmoreDialog = new DunmoreDialog(machine, this);
    orrinSeriesDialog = new OrrinSeriesDialog(machine, this);
}

void MainWindow::closeMachineDialogs()
{
    // The Orrin dialog is left as it is.
    for (QDialog *dialog :
         {static_cast<QDialog *>(nibbetLaserDialog), static_cast<QDialog *>(nibbetLaserProDialog),
          static_cast<QDialog *>(dunmoreDialog)}) {
        if (dialog)
            dialog->close();
    }
}

void MainWindow::runEngraverDialog(EngraverSettingDialog *dialog, bool forceUpdate)
{
    if (!forceUpdate) {
        dialog->exec();
        return;
    }
    // Reports keep coming while the question below is open; the dialog is shown by then.
    if (!dialog->isHidden())
        return;
    dialog->show();
    dialog->setForceUpdateMode(true);
    MessageDialog::showCaution(tr("Update Required"), tr("Firmware update required."));
}

void MainWindow::runNibbetLaserDialog(bool forceUpdate)
{
    runEngraverDialog(nibbetLaserDialog, forceUpdate);
}

void MainWindow::runNibbetLaserProDialog(bool forceUpdate)
{
    runEngraverDialog(nibbetLaserProDialog, forceUpdate);
}

void MainWindow::runDunmoreDialog()
{
    dunmoreDialog->exec();
}

void MainWindow::runOrrinSeriesDialog()
{
    orrinSeriesDialog->exec();
}

void MainWindow::runAuthorizeDialog()
{
    // The setting dialogs ask for the passcode themselves while they are open.
    if (!authorizeDialog->isHidden() || !nibbetLaserDialog->isHidden()
        || !nibbetLaserProDialog->isHidden())
        return;
    authorizeDialog->exec();
}

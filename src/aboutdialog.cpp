/*
 * Shows the version and passes the button's update check on to the shared UpdateDialog, whose
 * checkingChanged signal disables the button while a check runs.
 */
#include "aboutdialog.h"

#include "ui_aboutdialog.h"
#include "updatedialog.h"
#include "versionmanager.h"

AboutDialog::AboutDialog(UpdateDialog *updateDialog, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui_AboutDialog>()), m_updateDialog(updateDialog)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::Tool, true);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->checkForUpdatesButton, &QPushButton::clicked, this, &AboutDialog::checkForUpdates);
    // One check at a time: the button waits while any check (this one or the start-up one) runs.
    connect(m_updateDialog, &UpdateDialog::checkingChanged, ui->checkForUpdatesButton,
            [this](bool checking) { ui->checkForUpdatesButton->setEnabled(!checking); });
    adjustSize();
    setVersionLabel();
}

// Defined here, where Ui_AboutDialog is complete: the unique_ptr needs the full type to delete it,
// and the header only declares it.
AboutDialog::~AboutDialog() = default;

void AboutDialog::checkForUpdates()
{
    m_updateDialog->checkForUpdates(true);
}

void AboutDialog::setVersionLabel()
{
    ui->versionLabel->setText(QStringLiteral("version  %1").arg(VersionManager::currentVersionString()));
}

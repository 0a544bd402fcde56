/*
 * Runs a version check through VersionManager and turns the outcome into this dialog or a message
 * box. The fetch spins a local event loop, so the user can click on while checkForUpdates is still
 * on the stack; m_checking guards that stretch.
 */
#include "updatedialog.h"

#include "ui_updatedialog.h"

#include <setting/urladdresses.h>

#include <QDesktopServices>
#include <QMessageBox>

UpdateDialog::UpdateDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui_UpdateDialog>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->downloadButton, &QPushButton::clicked, this,
            &UpdateDialog::onDownloadButtonPushed);
    connect(ui->releaseNoteButton, &QPushButton::clicked, this,
            &UpdateDialog::onReleaseNoteButtonPushed);
}

// Defined here because unique_ptr needs the complete Ui_UpdateDialog to delete it, and the header
// only declares it.
UpdateDialog::~UpdateDialog() = default;

void UpdateDialog::checkForUpdates(bool verbose)
{
    if (m_checking)
        return;
    m_checking = true;
    emit checkingChanged(true);
    const bool fetched = m_versionManager.fetchLatestVersion();
    // Cleared before the signal, so a slot that asks isChecking() gets the new state.
    m_checking = false;
    emit checkingChanged(false);

    // A failed fetch keeps the numbers of an earlier check, so they count only when fetched is
    // true.
    if (fetched && !m_versionManager.isLatestVersion()) {
        ui->titleLabel->setText(
                tr("Version %1 is now available!").arg(m_versionManager.latestVersionString()));
        ui->versionInfoLabel->setText(tr("You are currently using version %1.")
                                              .arg(VersionManager::currentVersionString()));
        ui->promptLabel->setText(tr("Do you want to download?"));
        // Does not block, unlike box.exec() below: the method returns while the dialog is open.
        show();
        return;
    }
    if (!verbose)
        return;
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok);
    if (fetched) {
        box.setText(tr("Your version is up to date."));
    } else {
        box.setText(tr("Network Error."));
        box.setInformativeText(tr("Could not confirm the update."));
    }
    box.exec();
}

void UpdateDialog::onDownloadButtonPushed()
{
    QDesktopServices::openUrl(UrlAddresses::softwareNewReleaseUrl());
    close();
}

void UpdateDialog::onReleaseNoteButtonPushed()
{
    QDesktopServices::openUrl(UrlAddresses::softwareReleaseNoteUrl());
    close();
}

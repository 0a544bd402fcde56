#pragma once

#include "versionmanager.h"

#include <QDialog>

#include <memory>

class Ui_UpdateDialog;

// Tells the user that a newer version exists and offers its download page and release notes.
// Made once by the main window; hidden until a check finds a newer version.
class UpdateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UpdateDialog(QWidget *parent = nullptr);
    ~UpdateDialog() override;

    // Runs a check. With `verbose` the user also hears of an up-to-date version or a failure
    // (the About box); without, only a newer version shows anything (the start-up check). A
    // check asked for while one runs is dropped.
    void checkForUpdates(bool verbose);
    bool isChecking() const { return m_checking; }
    const VersionManager &versionManager() const { return m_versionManager; }

signals:
    void versionUpRequest();
    void checkingChanged(bool checking);

public slots:
    void onDownloadButtonPushed();
    void onReleaseNoteButtonPushed();

private:
    std::unique_ptr<Ui_UpdateDialog> ui;
    VersionManager m_versionManager;
    bool m_checking = false;
};

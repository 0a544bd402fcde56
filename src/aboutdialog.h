#pragma once

#include <QDialog>

#include <memory>

class UpdateDialog;
class Ui_AboutDialog;

// The program's name, version and rights, with a button that checks for a newer version.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    // The update dialog is not owned; it outlives the About box.
    explicit AboutDialog(UpdateDialog *updateDialog, QWidget *parent = nullptr);
    ~AboutDialog() override;

public slots:
    void checkForUpdates();

private:
    void setVersionLabel();

    std::unique_ptr<Ui_AboutDialog> ui;
    UpdateDialog *m_updateDialog = nullptr;
};

/*
 * Fills the height field from the shared user settings when the dialog is built and writes the
 * value back, saved, on acceptance; cancelling leaves the stored height alone.
 */
#include "captureheightdialog.h"

#include "ui_captureheightdialog.h"

#include <setting/usersetting.h>

CaptureHeightDialog::CaptureHeightDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_CaptureHeightDialog)
{
    ui->setupUi(this);
    connect(ui->okButton, &QPushButton::clicked, this, &CaptureHeightDialog::accept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &CaptureHeightDialog::reject);
    connect(ui->clearButton, &QPushButton::clicked, this, &CaptureHeightDialog::clear);
    if (UserSetting::instance)
        ui->thicknessEdit->setValue(UserSetting::instance->materialThickness());
}

CaptureHeightDialog::~CaptureHeightDialog()
{
    delete ui;
}

void CaptureHeightDialog::accept()
{
    QDialog::accept();
    // Without settings the dialog still closes as accepted; the height is just not kept.
    if (!UserSetting::instance)
        return;
    UserSetting::instance->setMaterialThickness(ui->thicknessEdit->value());
    UserSetting::instance->save();
}

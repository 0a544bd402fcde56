/*
 * A warning dialog without a frame that stays above other windows and closes as accepted from its
 * button.
 */
#include "drawerwarningdialog.h"

#include "ui_drawerwarningdialog.h"

DrawerWarningDialog::DrawerWarningDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_DrawerWarningDialog)
{
    ui->setupUi(this);
    // Added to the present flags, so those QDialog set stay.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    connect(ui->acceptButton, &QPushButton::clicked, this,
            &DrawerWarningDialog::onAcceptButtonPushed);
}

DrawerWarningDialog::~DrawerWarningDialog()
{
    delete ui;
}

void DrawerWarningDialog::onAcceptButtonPushed()
{
    accept();
}

#include "confirmprocessdialog.h"

#include "ui_confirmprocessdialog.h"

#include <machine/machineinfo.h>

namespace {

// Without the air-blower line the reminders need less room.
constexpr int HeightWithoutAirLine = 360;

} // namespace

ConfirmProcessDialog::ConfirmProcessDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_ConfirmProcessDialog)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    connect(ui->acceptButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

ConfirmProcessDialog::~ConfirmProcessDialog()
{
    delete ui;
}

void ConfirmProcessDialog::setMachineType(MachineType type)
{
    // The diode model and the engraver have no air blower to look after.
    if (type == MachineType::TolvarLaserMini || type == MachineType::NibbetLaser) {
        ui->airLabel->hide();
        setFixedHeight(HeightWithoutAirLine);
    }
}

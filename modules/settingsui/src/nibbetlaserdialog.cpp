#include "nibbetlaserdialog.h"

#include "machinedialogsupport_p.h"
#include "ui_nibbetlaserdialog.h"

#include <machine/machine.h>

#include <algorithm>

using namespace MachineDialogSupport;

NibbetLaserDialog::NibbetLaserDialog(Machine *machine, QWidget *parent)
    : EngraverSettingDialog(machine, parent)
    , ui(std::make_unique<Ui_NibbetLaserDialog>())
{
    ui->setupUi(this);
    setControls({{ui->offsetX, ui->offsetY, ui->firmwareUpdateButton, ui->writeButton,
                  ui->passcodeEnableButton, ui->passcodeDisableButton},
                 {ui->offsetX, ui->offsetY, ui->firmwareUpdateButton, ui->loadButton,
                  ui->writeButton, ui->passcodeEnableButton, ui->passcodeDisableButton},
                 ui->firmwareUpdateButton});

    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->offsetX, &QLineEdit::editingFinished, this, &NibbetLaserDialog::setOffset);
    connect(ui->offsetY, &QLineEdit::editingFinished, this, &NibbetLaserDialog::setOffset);
    connect(ui->loadButton, &QPushButton::clicked, this, &NibbetLaserDialog::loadOriginOffset);
    connect(ui->writeButton, &QPushButton::clicked, this, &NibbetLaserDialog::onWriteButtonPushed);
    connect(ui->firmwareUpdateButton, &QPushButton::clicked, this,
            &NibbetLaserDialog::onFirmwareUpdateButtonPushed);
    connect(ui->passcodeEnableButton, &QPushButton::clicked, this,
            &NibbetLaserDialog::onPasscodeEnableButtonPushed);
    connect(ui->passcodeDisableButton, &QPushButton::clicked, this,
            &NibbetLaserDialog::onPasscodeDisableButtonPushed);
}

NibbetLaserDialog::~NibbetLaserDialog() = default;

void NibbetLaserDialog::updateValues()
{
    if (!machine || machine->machineSeries() != EngraverSeries)
        return;
    ui->offsetX->setText(offsetText(offset.x()));
    ui->offsetY->setText(offsetText(offset.y()));
    ui->firmwareVersionLabel->setText(machine->grblVersion());
    update();
}

void NibbetLaserDialog::setOffset()
{
    if (const std::optional<QPointF> typed
        = typedOffset(ui->offsetX->text(), ui->offsetY->text(), minUserOffset, maxUserOffset))
        offset = *typed;
    updateValues();
}

void NibbetLaserDialog::onWriteButtonPushed()
{
    if (!machine || machine->machineSeries() != EngraverSeries)
        return;
    setOffset();
    // A reading the machine gave as "nan" is shown, never written back.
    if (!isWritable(offset))
        return;
    MachineConfig config = machine->machineConfig();
    config.setOffset(offset);
    emit machine->setMachineConfig(config);
}

void NibbetLaserDialog::takeMachineConfig(const MachineConfig &config)
{
    offset = config.offset();
}

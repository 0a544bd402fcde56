/*
 * Builds the form of an engraver dialog and hands its fields and buttons to the base class
 * EngraverSettingDialog through setControls(); no further behaviour is added here.
 */
#include "nibbetlaserdialog.h"

#include "ui_nibbetlaserdialog.h"

NibbetLaserDialog::NibbetLaserDialog(Machine *machine, QWidget *parent)
    : EngraverSettingDialog(machine, parent)
    , ui(std::make_unique<Ui_NibbetLaserDialog>())
{
    // Creates the widgets, so it must run before their pointers are passed on below.
    ui->setupUi(this);
    setControls({ui->offsetX, ui->offsetY, ui->firmwareUpdateButton, ui->writeButton,
                 ui->passcodeEnableButton, ui->passcodeDisableButton},
                {ui->offsetX, ui->offsetY, ui->firmwareUpdateButton, ui->loadButton,
                 ui->writeButton, ui->passcodeEnableButton, ui->passcodeDisableButton},
                *ui);
}

NibbetLaserDialog::~NibbetLaserDialog() = default;

/*
 * Shows one flag of the controller's configuration and sends it back when changed. Load and Write
 * both end in a read request that locks the controls; the machine's update signal unlocks them and
 * refills the check box from machineConfig(). The dialog keeps no copy of the flag, so an edit
 * lives in the check box alone until Write sends it or a refill replaces it.
 */
#include "dunmoredialog.h"

#include "ui_dunmoredialog.h"

#include <machine/machine.h>
#include <setting/debug.h>

#include <QCloseEvent>

namespace {

constexpr int DunmoreSeries = 3;

} // namespace

DunmoreDialog::DunmoreDialog(Machine *machine, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_DunmoreDialog>())
    , machine(machine)
{
    ui->setupUi(this);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->loadButton, &QPushButton::clicked, this, &DunmoreDialog::onLoadButtonPushed);
    connect(ui->writeButton, &QPushButton::clicked, this, &DunmoreDialog::onWriteButtonPushed);
}

DunmoreDialog::~DunmoreDialog() = default;

bool DunmoreDialog::isDunmoreConnected() const
{
    return machine && machine->machineSeries() == DunmoreSeries;
}

void DunmoreDialog::setLoadingMode(bool loading)
{
    if (!isDunmoreConnected())
        return;
    ui->enableRotateCheckBox->setEnabled(!loading);
    // An answer alone does not unlock Write: the machine must also count its configuration as
    // reported.
    ui->writeButton->setEnabled(!loading && machine->isMachineConfigReported());
    update();
}

void DunmoreDialog::updateValues()
{
    if (!isDunmoreConnected())
        return;
    ui->enableRotateCheckBox->setChecked(machine->machineConfig().enableRotate());
    update();
}

void DunmoreDialog::showEvent(QShowEvent *event)
{
    if (!isDunmoreConnected())
        return;
    QDialog::showEvent(event);
    // A window can be shown again without a hide in between, for instance when restored; the
    // unique connection keeps one answer from running the slot twice.
    connect(machine, &Machine::machineConfigDidUpdated, this,
            &DunmoreDialog::onMachineConfigDidUpdated, Qt::UniqueConnection);
    if (!machine->isMachineConfigReported())
        ui->writeButton->setEnabled(false);
    updateValues();
}

void DunmoreDialog::hideEvent(QHideEvent *event)
{
    if (machine)
        disconnect(machine, &Machine::machineConfigDidUpdated, this,
                   &DunmoreDialog::onMachineConfigDidUpdated);
    QDialog::hideEvent(event);
}

void DunmoreDialog::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
}

void DunmoreDialog::onLoadButtonPushed()
{
    if (!machine)
        return;
    emit machine->loadMachineConfig();
    setLoadingMode(true);
}

void DunmoreDialog::onMachineConfigDidUpdated()
{
    if (!isDunmoreConnected())
        return;
    setLoadingMode(false);
    updateValues();
}

void DunmoreDialog::onWriteButtonPushed()
{
    if (!machine || !machine->isMachineConfigReported())
        return;
    MachineConfig config = machine->machineConfig();
    config.setEnableRotate(ui->enableRotateCheckBox->isChecked());
    emit machine->setMachineConfig(config);
    Debug::log(QStringLiteral("Write"));
    // Reading back after the write makes the check box end up with what the machine reports, not
    // with what was clicked.
    emit machine->loadMachineConfig();
    setLoadingMode(true);
}

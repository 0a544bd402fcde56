/*
 * Runs the shared part of an engraver's setting dialog between the form's controls and the
 * machine. Showing the dialog connects the answers and requests the configuration; each answer
 * unlocks the controls, replaces the kept offset, passes through takeMachineConfig() and is then
 * displayed. Writing goes the other way, from the fields to the kept offset to a configuration
 * that putMachineConfig() completes. A firmware update raises a flag that blocks closing, and
 * success, failure and a lost connection all lower it in onFirmwareUpdateFinished(). setControls()
 * must have run before the dialog is shown, because the methods use the control pointers
 * unchecked.
 */
#include "engraversettingdialog.h"

#include "machinedialogsupport_p.h"

#include <machine/machine.h>
#include <widgets/loadingdialog.h>

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace MachineDialogSupport;

EngraverSettingDialog::EngraverSettingDialog(Machine *machine, QWidget *parent)
    : QDialog(parent)
    , machine(machine)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::Tool, true);
    loadingDialog = new LoadingDialog(this);
}

EngraverSettingDialog::~EngraverSettingDialog()
{
    // QDialog's destructor hides the dialog, and a field losing focus then reports
    // editingFinished to slots of a class already torn down.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        disconnect(edit, nullptr, this, nullptr);
}

// Meant for one call per dialog: these connections are not unique, so a second call with the same
// form would run each slot twice per click.
void EngraverSettingDialog::setControls(const Controls &given)
{
    controls = given;
    using D = EngraverSettingDialog;
    // Close goes through accept(), which does not look at the updating flag; during an update the
    // button is out of reach because the whole dialog is disabled.
    connect(controls.closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(controls.offsetX, &QLineEdit::editingFinished, this, &D::setOffset);
    connect(controls.offsetY, &QLineEdit::editingFinished, this, &D::setOffset);
    connect(controls.loadButton, &QPushButton::clicked, this, &D::loadOriginOffset);
    connect(controls.writeButton, &QPushButton::clicked, this, &D::onWriteButtonPushed);
    connect(controls.firmwareUpdateButton, &QPushButton::clicked, this,
            &D::onFirmwareUpdateButtonPushed);
    connect(controls.passcodeEnableButton, &QPushButton::clicked, this,
            &D::onPasscodeEnableButtonPushed);
    connect(controls.passcodeDisableButton, &QPushButton::clicked, this,
            &D::onPasscodeDisableButtonPushed);
}

// setText() does not emit editingFinished, so refilling the fields does not lead back into
// setOffset().
void EngraverSettingDialog::updateValues()
{
    if (!isEngraverConnected())
        return;
    controls.offsetX->setText(offsetText(offset.x()));
    controls.offsetY->setText(offsetText(offset.y()));
    showValues();
    controls.firmwareVersionLabel->setText(machine->grblVersion());
    update();
}

void EngraverSettingDialog::setOffset()
{
    // With limits of -10 and 10, typing 12.5 and 3 keeps 10 and 3. If either field does not read
    // as a number, both kept values stay and the refill below replaces the typed text.
    if (const std::optional<QPointF> typed = typedOffset(
                controls.offsetX->text(), controls.offsetY->text(), minUserOffset, maxUserOffset))
        offset = *typed;
    updateValues();
}

void EngraverSettingDialog::onWriteButtonPushed()
{
    if (!isEngraverConnected())
        return;
    // Reads the fields once more, so text whose editing has not finished is included and the
    // clamped values are visible before they are sent.
    setOffset();
    // A reading the machine gave as "nan" is shown, never written back.
    if (!isWritable(offset))
        return;
    // Starting from the machine's current configuration carries along the values that neither the
    // offset nor the derived dialog sets.
    MachineConfig config = machine->machineConfig();
    config.setOffset(offset);
    putMachineConfig(config);
    emit machine->setMachineConfig(config);
}

bool EngraverSettingDialog::isEngraverConnected() const
{
    return machine && machine->machineSeries() == EngraverSeries;
}

void EngraverSettingDialog::setForceUpdateMode(bool on)
{
    forceUpdateModeChanging(on);
    forceUpdateMode = on;
    for (QWidget *control : std::as_const(controls.forced))
        control->setEnabled(!on);
    // Done after the loop and in both directions, so Update stays usable even if the forced list
    // names it; setLoadingMode() disables it again when the firmware is current.
    controls.firmwareUpdateButton->setEnabled(true);
    controls.firmwareUpdateButton->setFocus();
    update();
}

void EngraverSettingDialog::setUpdatingMode(bool on)
{
    // Changes the enabled state only; the updating flag is handled by the update slots. Qt
    // remembers controls disabled on their own, so they stay disabled when the dialog is enabled
    // again.
    setEnabled(!on);
}

void EngraverSettingDialog::setLoadingMode(bool loading)
{
    if (!isEngraverConnected())
        return;
    const bool outdated = isFirmwareOutdated(machine);
    // Old firmware in forced mode leaves the controls as they are, so an arriving configuration
    // cannot unlock them.
    if (outdated && forceUpdateMode)
        return;
    // The machine has been brought up to date meanwhile: everything the mode took away comes
    // back, not only what loading handles.
    if (!outdated && forceUpdateMode)
        setForceUpdateMode(false);
    // Has to follow leaving forced mode, which enables the forced controls and would undo the lock
    // of a read in progress.
    for (QWidget *control : std::as_const(controls.loading))
        control->setEnabled(!loading);
    if (!outdated)
        controls.firmwareUpdateButton->setEnabled(false);
    update();
}

void EngraverSettingDialog::loadOriginOffset()
{
    if (!machine)
        return;
    // Locking comes before the request, so an answer delivered during the emit can still unlock
    // the controls afterwards.
    setLoadingMode(true);
    emit machine->loadMachineConfig();
}

void EngraverSettingDialog::onMachineConfigDidUpdated()
{
    if (!isEngraverConnected())
        return;
    setLoadingMode(false);
    const MachineConfig config = machine->machineConfig();
    // A reported offset is kept unclamped: 11 stays 11 until the fields are next read, which makes
    // it 10.
    offset = config.offset();
    takeMachineConfig(config);
    updateValues();
}

void EngraverSettingDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!isEngraverConnected())
        return;
    connect(machine, &Machine::machineConfigDidUpdated, this,
            &EngraverSettingDialog::onMachineConfigDidUpdated, Qt::UniqueConnection);
    connect(machine, &Machine::firmwareUpdateFinished, this,
            &EngraverSettingDialog::onFirmwareUpdateFinished, Qt::UniqueConnection);
    // The values already kept appear at once, and the request that follows replaces them when its
    // answer arrives; the connections above must exist by then.
    updateValues();
    loadOriginOffset();
}

void EngraverSettingDialog::hideEvent(QHideEvent *event)
{
    if (machine) {
        disconnect(machine, &Machine::machineConfigDidUpdated, this,
                   &EngraverSettingDialog::onMachineConfigDidUpdated);
        disconnect(machine, &Machine::firmwareUpdateFinished, this,
                   &EngraverSettingDialog::onFirmwareUpdateFinished);
    }
    QDialog::hideEvent(event);
}

void EngraverSettingDialog::closeEvent(QCloseEvent *event)
{
    if (updating) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void EngraverSettingDialog::reject()
{
    // Escape calls reject() without a close event, so the check in closeEvent() does not cover it.
    if (updating)
        return;
    QDialog::reject();
}

void EngraverSettingDialog::onFirmwareUpdateButtonPushed()
{
    if (!isEngraverConnected() || !confirmFirmwareUpdate())
        return;
    // The question ran an event loop: the machine may have gone meanwhile.
    if (!isEngraverConnected())
        return;
    // The flag, the lock and the disconnect listener are in place before the request goes out, so
    // even an immediate answer finds a state it can undo.
    updating = true;
    setUpdatingMode(true);
    loadingDialog->show();
    connect(machine, &Machine::disconnected, this,
            &EngraverSettingDialog::onConnectionLostDuringUpdate, Qt::UniqueConnection);
    emit machine->firmwareUpdate();
}

void EngraverSettingDialog::onConnectionLostDuringUpdate()
{
    // A successful update answers before the machine lets go of its port, so an update still
    // running when the machine goes has failed.
    if (updating)
        onFirmwareUpdateFinished(false);
}

void EngraverSettingDialog::onFirmwareUpdateFinished(bool isSuccess)
{
    // Lowered first, because closeEvent() would otherwise refuse the close() at the end. With the
    // listener gone too, letting the machine go below is not taken for a failed update.
    updating = false;
    if (machine)
        disconnect(machine, &Machine::disconnected, this,
                   &EngraverSettingDialog::onConnectionLostDuringUpdate);
    loadingDialog->hide();
    reportFirmwareUpdate(isSuccess);
    setUpdatingMode(false);
    // After a failure the dialog stays open, still in forced mode if it was, so the update can be
    // started again.
    if (!isSuccess)
        return;
    setForceUpdateMode(false);
    if (machine)
        machine->close();
    close();
}

void EngraverSettingDialog::onPasscodeEnableButtonPushed()
{
    changePasscode(true);
}

void EngraverSettingDialog::onPasscodeDisableButtonPushed()
{
    changePasscode(false);
}

void EngraverSettingDialog::changePasscode(bool enable)
{
    if (!isEngraverConnected())
        return;
    // An empty result means that no change is to be sent.
    const std::optional<int> passcode = askPasscodeChange(machine, enable);
    // Listening starts with the request, so that a change given up leaves no listener behind.
    if (!passcode || !isEngraverConnected())
        return;
    connect(machine, &Machine::setPasscodeSuccessed, this,
            &EngraverSettingDialog::onSetPasscodeSuccessed, Qt::UniqueConnection);
    emit machine->setPasscode(enable, *passcode);
}

void EngraverSettingDialog::onSetPasscodeSuccessed(bool isSuccess)
{
    if (machine)
        disconnect(machine, &Machine::setPasscodeSuccessed, this,
                   &EngraverSettingDialog::onSetPasscodeSuccessed);
    reportPasscodeChange(isSuccess);
    // Reloads after a refusal as well; the answer replaces offset edits that were not written.
    loadOriginOffset();
}

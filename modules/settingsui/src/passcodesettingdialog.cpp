/*
 * Asks for a new four-digit passcode twice and closes as accepted only when both entries agree.
 * Each text change in either field runs validate(), which sets the message and the state of the
 * accept button. The caller reads getPasscode() after exec() has returned Accepted.
 */
#include "passcodesettingdialog.h"

#include "machinedialogsupport_p.h"
#include "ui_passcodesettingdialog.h"

PasscodeSettingDialog::PasscodeSettingDialog(Machine *machine, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_PasscodeSettingDialog>())
    , machine(machine)
{
    ui->setupUi(this);
    connect(ui->passcodeLineEdit, &QLineEdit::textChanged, this,
            &PasscodeSettingDialog::onPasscodeLabelChanged);
    connect(ui->validateLineEdit, &QLineEdit::textChanged, this,
            &PasscodeSettingDialog::onValidateLabelChanged);
    connect(ui->acceptButton, &QPushButton::clicked, this,
            &PasscodeSettingDialog::onAcceptButtonPushed);
    connect(ui->cancelButton, &QPushButton::clicked, this,
            &PasscodeSettingDialog::onCancelButtonPushed);
}

PasscodeSettingDialog::~PasscodeSettingDialog() = default;

int PasscodeSettingDialog::getPasscode() const
{
    // Leading zeros are lost in the number: "0042" gives 42. Text that is no number gives 0.
    return MachineDialogSupport::wholeNumber(ui->passcodeLineEdit->text()).value_or(0);
}

bool PasscodeSettingDialog::validate()
{
    const QString passcode = ui->passcodeLineEdit->text();
    const QString confirmation = ui->validateLineEdit->text();
    bool valid = false;
    // The format is tested first, so a mismatch is reported only for a well-formed passcode. An
    // empty confirmation is not valid either, but shows no message because the user has not
    // reached that field yet.
    if (!MachineDialogSupport::isPasscodeText(passcode))
        message = MachineDialogSupport::passcodeFormatMessage();
    else if (confirmation.isEmpty())
        message.clear();
    else if (confirmation == passcode) {
        message.clear();
        valid = true;
    } else {
        message = tr("The passcodes do not match.");
    }
    updateMessage();
    return valid;
}

void PasscodeSettingDialog::updateMessage()
{
    ui->messageLabel->setText(message);
    update();
}

void PasscodeSettingDialog::onAcceptButtonPushed()
{
    // The constructor does not validate, so the button's first state comes from the form; this
    // check keeps untouched fields from being accepted.
    if (validate())
        accept();
}

void PasscodeSettingDialog::onCancelButtonPushed()
{
    reject();
}

void PasscodeSettingDialog::onPasscodeLabelChanged()
{
    ui->acceptButton->setEnabled(validate());
    update();
}

void PasscodeSettingDialog::onValidateLabelChanged()
{
    ui->acceptButton->setEnabled(validate());
    update();
}

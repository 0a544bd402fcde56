#include "authorizedialog.h"

#include "machinedialogsupport_p.h"
#include "ui_authorizedialog.h"

#include <machine/machine.h>

#include <QCloseEvent>
#include <QMessageBox>

AuthorizeDialog::AuthorizeDialog(Machine *machine, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_AuthorizeDialog>())
    , machine(machine)
{
    ui->setupUi(this);
    connect(ui->acceptButton, &QPushButton::clicked, this, &AuthorizeDialog::onAcceptButtonPushed);
    connect(ui->cancelButton, &QPushButton::clicked, this, &AuthorizeDialog::onCancelButtonPushed);
    // A new entry starts without the complaint about the last one.
    connect(ui->passCodeEdit, &QLineEdit::textEdited, ui->messageLabel, &QLabel::clear);
}

AuthorizeDialog::~AuthorizeDialog() = default;

void AuthorizeDialog::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
}

void AuthorizeDialog::showEvent(QShowEvent *event)
{
    if (!machine || machine->machineSeries() != MachineDialogSupport::EngraverSeries)
        return;
    ui->passCodeEdit->clear();
    ui->messageLabel->clear();
    ui->acceptButton->setEnabled(true);
    refusals = 0;
    QDialog::showEvent(event);
}

void AuthorizeDialog::hideEvent(QHideEvent *event)
{
    // A late answer must not reach a prompt the user has left: it would show a refusal nobody
    // asked for, or count against the next showing.
    stopListening();
    QDialog::hideEvent(event);
}

void AuthorizeDialog::stopListening()
{
    if (machine)
        disconnect(machine, &Machine::authorizeChanged, this, &AuthorizeDialog::onAuthorizeChanged);
    ui->acceptButton->setEnabled(true);
}

void AuthorizeDialog::onAcceptButtonPushed()
{
    if (!machine)
        return;
    const QString text = ui->passCodeEdit->text();
    // Anything but four digits would be padded or cut into another passcode by the machine
    // side, and a refusal would use up one of the three attempts for a typing slip.
    if (!MachineDialogSupport::isPasscodeText(text)) {
        ui->messageLabel->setText(MachineDialogSupport::passcodeFormatMessage());
        return;
    }
    ui->messageLabel->clear();
    connect(machine, &Machine::authorizeChanged, this, &AuthorizeDialog::onAuthorizeChanged,
            Qt::UniqueConnection);
    // One attempt at a time: a second press before the answer would be a second attempt.
    ui->acceptButton->setEnabled(false);
    machine->tryAuthorize(MachineDialogSupport::wholeNumber(text).value_or(0));
}

void AuthorizeDialog::onCancelButtonPushed()
{
    reject();
}

void AuthorizeDialog::onAuthorizeChanged(bool authorized)
{
    stopListening();
    if (authorized) {
        accept();
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString(), tr("The passcode is different."),
                    QMessageBox::Ok);
    box.exec();
    ++refusals;
    if (refusals >= MaxRefusals)
        reject();
}

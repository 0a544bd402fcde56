#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class Machine;
class Ui_PasscodeSettingDialog;

// Asks for a new four-digit machine passcode twice and hands it back; it sends nothing itself.
// Lives for one use: exec(), then getPasscode() when it was accepted.
class PasscodeSettingDialog : public QDialog
{
    Q_OBJECT
public:
    // machine: kept, not owned.
    PasscodeSettingDialog(Machine *machine, QWidget *parent);
    ~PasscodeSettingDialog() override;

    // The passcode typed, as a number (leading zeros drop out; the machine side pads them back).
    int getPasscode() const;
    // Whether both fields hold the same four digits; shows what is wrong.
    bool validate();
    void updateMessage();

public slots:
    void onAcceptButtonPushed();
    void onCancelButtonPushed();
    void onPasscodeLabelChanged();
    void onValidateLabelChanged();

private:
    std::unique_ptr<Ui_PasscodeSettingDialog> ui;
    Machine *machine = nullptr;
    QString message;
};

#pragma once

#include <QDialog>

enum class MachineType;
class Ui_ConfirmProcessDialog;

// The last question before a job starts: the safety reminders and whether the head height is
// set. Accepted starts the job; anything else, Escape included, does not.
class ConfirmProcessDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConfirmProcessDialog(QWidget *parent = nullptr);
    ~ConfirmProcessDialog() override;

    // Fits the reminders to the model; call once before exec().
    void setMachineType(MachineType type);

private:
    Ui_ConfirmProcessDialog *ui;
};

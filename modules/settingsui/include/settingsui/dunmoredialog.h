#pragma once

#include <QDialog>

#include <memory>

class Machine;
class Ui_DunmoreDialog;

// The setting dialog of the Dunmore: whether rotary engraving is on, kept in the controller.
// Write sends the machine's last reported configuration with only that flag changed, so it is
// offered only once the connected machine has reported one: the defaults would overwrite the
// controller's circle pulse and diameter.
class DunmoreDialog : public QDialog
{
    Q_OBJECT
public:
    // machine: not owned.
    DunmoreDialog(Machine *machine, QWidget *parent);
    ~DunmoreDialog() override;

    void setLoadingMode(bool loading);
    void updateValues();

public slots:
    void onWriteButtonPushed();
    void onLoadButtonPushed();
    void onMachineConfigDidUpdated();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool isDunmoreConnected() const;

    std::unique_ptr<Ui_DunmoreDialog> ui;
    Machine *machine = nullptr;
};

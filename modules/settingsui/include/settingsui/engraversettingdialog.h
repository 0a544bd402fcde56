#pragma once

#include <QDialog>
#include <QList>
#include <QPointF>

#include <utility>

class LoadingDialog;
class Machine;
class MachineConfig;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// What the setting dialogs of the maker's two engravers share: loading the machine's
// configuration, the passcode lock, the firmware version gate, the forced-update mode and the
// firmware update itself. The dialogs hear the machine's configuration and update answers only
// while they are shown, and a passcode answer only between a change sent and its answer.
//
// While an update runs the dialog cannot be closed (Escape, the title bar and close() are
// refused): its answer must be shown, and after a success the machine let go. A machine that
// disconnects during an update ends it as failed.
class EngraverSettingDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr double minUserOffset = -10.0;
    static constexpr double maxUserOffset = 10.0;

    ~EngraverSettingDialog() override;

    // Only Update and Close can be used; leaving the mode gives every control back.
    void setForceUpdateMode(bool on);
    bool isForceUpdateMode() const { return forceUpdateMode; }
    // Disables the whole dialog, or enables it again.
    void setUpdatingMode(bool updating);
    bool isUpdating() const { return updating; }
    // Disables what an outstanding configuration read will refill (loading true), subject to
    // the firmware gate: Update is offered only for firmware older than the program carries.
    void setLoadingMode(bool loading);
    // Writes the values kept into the controls.
    void updateValues();
    QPointF currentOffset() const { return offset; }

public slots:
    void reject() override;
    void onWriteButtonPushed();
    // Takes both offset fields when both read as finite numbers, clamped; shows what is kept.
    void setOffset();
    void loadOriginOffset();
    void onMachineConfigDidUpdated();
    void onFirmwareUpdateButtonPushed();
    void onFirmwareUpdateFinished(bool isSuccess);
    void onPasscodeEnableButtonPushed();
    void onPasscodeDisableButtonPushed();
    void onSetPasscodeSuccessed(bool isSuccess);

protected:
    EngraverSettingDialog(Machine *machine, QWidget *parent);

    struct Controls
    {
        // Disabled while a configuration read is outstanding.
        QList<QWidget *> loading;
        // Disabled in forced-update mode (the loading ones among them).
        QList<QWidget *> forced;
        QPushButton *firmwareUpdateButton = nullptr;
        // Every engraver's form carries these; setControls wires them.
        QLineEdit *offsetX = nullptr;
        QLineEdit *offsetY = nullptr;
        QLabel *firmwareVersionLabel = nullptr;
        QPushButton *closeButton = nullptr;
        QPushButton *loadButton = nullptr;
        QPushButton *writeButton = nullptr;
        QPushButton *passcodeEnableButton = nullptr;
        QPushButton *passcodeDisableButton = nullptr;
    };
    // The derived dialog names its controls once its form is built.
    void setControls(const Controls &controls);
    // The same, for a form that carries the shared controls under their usual names.
    template<typename Form>
    void setControls(QList<QWidget *> loading, QList<QWidget *> forced, const Form &form)
    {
        setControls(Controls{std::move(loading), std::move(forced), form.firmwareUpdateButton,
                             form.offsetX, form.offsetY, form.firmwareVersionLabel,
                             form.closeButton, form.loadButton, form.writeButton,
                             form.passcodeEnableButton, form.passcodeDisableButton});
    }
    // Takes the values of a configuration the machine reported beyond the offset.
    virtual void takeMachineConfig(const MachineConfig &config) { Q_UNUSED(config); }
    // Adds the values beyond the offset to a configuration about to be written.
    virtual void putMachineConfig(MachineConfig &config) const { Q_UNUSED(config); }
    // Writes the values kept beyond the offset and the firmware version into the controls.
    virtual void showValues() {}
    // Called as forced-update mode is entered (true) or left (false), before the controls change.
    virtual void forceUpdateModeChanging(bool on) { Q_UNUSED(on); }

    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

    Machine *machine = nullptr;
    LoadingDialog *loadingDialog = nullptr;
    bool forceUpdateMode = false;
    QPointF offset{0.0, 0.0};

private:
    bool isEngraverConnected() const;
    void changePasscode(bool enable);
    void onConnectionLostDuringUpdate();

    Controls controls;
    bool updating = false;
};

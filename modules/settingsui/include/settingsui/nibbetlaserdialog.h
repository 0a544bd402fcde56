#pragma once

#include "engraversettingdialog.h"

#include <QPointF>

#include <memory>

class Ui_NibbetLaserDialog;

// The setting dialog of the maker's small engraver: the camera-to-laser position correction,
// the passcode lock and the firmware (see EngraverSettingDialog for what it shares with the CO2
// engraver's dialog).
class NibbetLaserDialog : public EngraverSettingDialog
{
    Q_OBJECT
public:
    static constexpr double minUserOffset = -10.0;
    static constexpr double maxUserOffset = 10.0;

    // machine: not owned.
    NibbetLaserDialog(Machine *machine, QWidget *parent);
    ~NibbetLaserDialog() override;

    void updateValues() override;
    QPointF currentOffset() const { return offset; }

public slots:
    void onWriteButtonPushed();
    // Takes both offset fields when both read as finite numbers, clamped; shows what is kept.
    void setOffset();

protected:
    void takeMachineConfig(const MachineConfig &config) override;

private:
    std::unique_ptr<Ui_NibbetLaserDialog> ui;
    QPointF offset{0.0, 0.0};
};

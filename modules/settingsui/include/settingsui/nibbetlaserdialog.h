#pragma once

#include "engraversettingdialog.h"

#include <memory>

class Ui_NibbetLaserDialog;

// The setting dialog of the maker's small engraver: the camera-to-laser position correction,
// the passcode lock and the firmware (see EngraverSettingDialog for what it shares with the CO2
// engraver's dialog).
class NibbetLaserDialog : public EngraverSettingDialog
{
    Q_OBJECT
public:
    // machine: not owned.
    NibbetLaserDialog(Machine *machine, QWidget *parent);
    ~NibbetLaserDialog() override;

private:
    std::unique_ptr<Ui_NibbetLaserDialog> ui;
};

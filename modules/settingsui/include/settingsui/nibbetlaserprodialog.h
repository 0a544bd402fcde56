#pragma once

#include "engraversettingdialog.h"

#include <memory>

class Ui_NibbetLaserProDialog;

// The setting dialog of the maker's CO2 engraver: what the small engraver's dialog offers, plus
// the exhaust fan and LED settings, the water status and the air compressor and exhaust fan
// switches, on three pages.
class NibbetLaserProDialog : public EngraverSettingDialog
{
    Q_OBJECT
public:
    static constexpr int minFanPowerIdle = 5;
    static constexpr int maxFanPowerIdle = 50;
    static constexpr int minFanPowerProcess = 30;
    static constexpr int maxFanPowerProcess = 100;
    static constexpr int minFanOffDelay = 0;
    static constexpr int maxFanOffDelay = 600;
    static constexpr int minLedPowerOpened = 10;
    static constexpr int maxLedPowerOpened = 100;

    enum Page : int { SettingPage = 0, ControlPage = 1, FirmwarePage = 2 };

    // machine: not owned.
    NibbetLaserProDialog(Machine *machine, QWidget *parent);
    ~NibbetLaserProDialog() override;

public slots:
    // Takes the three fan fields together when all three read as whole numbers, clamped.
    void setFanSetting();
    void setLedPower();
    void onCompressorEnableButtonPushed();
    void onCompressorDisableButtonPushed();
    void onExhaustFanEnableButtonPushed();
    void onExhaustFanDisableButtonPushed();

protected:
    void takeMachineConfig(const MachineConfig &config) override;
    void putMachineConfig(MachineConfig &config) const override;
    void showValues() override;
    void forceUpdateModeChanging(bool on) override;

private:
    std::unique_ptr<Ui_NibbetLaserProDialog> ui;
    int fanPowerIdle = 0;
    int fanPowerProcess = 0;
    int fanOffDelay = 0;
    int ledPowerOpened = 0;
    double waterTemperature = 0.0;
    double waterFlowValue = 0.0;
};

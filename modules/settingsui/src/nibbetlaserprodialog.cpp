/*
 * Extends the engraver dialog with fan, LED and water values and with switches for air assist and
 * exhaust fan. Edited text is parsed and clamped into member variables; putMachineConfig() copies
 * the settable ones into a config, takeMachineConfig() fills the members from one, and
 * showValues() draws them. The compressor and exhaust fan buttons skip this path and command the
 * machine directly.
 */
#include "nibbetlaserprodialog.h"

#include "machinedialogsupport_p.h"
#include "ui_nibbetlaserprodialog.h"

#include <machine/machine.h>
#include <setting/debug.h>

#include <algorithm>

using namespace MachineDialogSupport;

NibbetLaserProDialog::NibbetLaserProDialog(Machine *machine, QWidget *parent)
    : EngraverSettingDialog(machine, parent)
    , ui(std::make_unique<Ui_NibbetLaserProDialog>())
{
    ui->setupUi(this);
    // Set in code so that the dialog opens on this page whatever tab the form was saved with.
    ui->tabWidget->setCurrentIndex(SettingPage);
    // The second list holds the first one's controls plus the load button, the two tabs and the
    // compressor buttons. setupUi() must have created them all by now.
    setControls({ui->offsetX, ui->offsetY, ui->fanPowerIdle, ui->fanPowerProcess, ui->fanOffDelay,
                 ui->ledPowerOpened, ui->firmwareUpdateButton, ui->writeButton,
                 ui->passcodeEnableButton, ui->passcodeDisableButton},
                {ui->settingTab, ui->controlTab, ui->offsetX, ui->offsetY, ui->fanPowerIdle,
                 ui->fanPowerProcess, ui->fanOffDelay, ui->ledPowerOpened, ui->firmwareUpdateButton,
                 ui->loadButton, ui->writeButton, ui->passcodeEnableButton,
                 ui->passcodeDisableButton, ui->compressorEnableButton,
                 ui->compressorDisableButton},
                *ui);

    // editingFinished comes on Return or loss of focus, so clamping does not rewrite a number
    // while it is being typed.
    for (QLineEdit *fan : {ui->fanPowerIdle, ui->fanPowerProcess, ui->fanOffDelay})
        connect(fan, &QLineEdit::editingFinished, this, &NibbetLaserProDialog::setFanSetting);
    connect(ui->ledPowerOpened, &QLineEdit::editingFinished, this,
            &NibbetLaserProDialog::setLedPower);
    connect(ui->compressorEnableButton, &QPushButton::clicked, this,
            &NibbetLaserProDialog::onCompressorEnableButtonPushed);
    connect(ui->compressorDisableButton, &QPushButton::clicked, this,
            &NibbetLaserProDialog::onCompressorDisableButtonPushed);
    connect(ui->exhaustFanEnableButton, &QPushButton::clicked, this,
            &NibbetLaserProDialog::onExhaustFanEnableButtonPushed);
    connect(ui->exhaustFanDisableButton, &QPushButton::clicked, this,
            &NibbetLaserProDialog::onExhaustFanDisableButtonPushed);
}

NibbetLaserProDialog::~NibbetLaserProDialog() = default;

void NibbetLaserProDialog::forceUpdateModeChanging(bool on)
{
    // Only switching on changes the page; when the mode ends, the user stays where they are.
    if (on)
        ui->tabWidget->setCurrentIndex(FirmwarePage);
}

void NibbetLaserProDialog::showValues()
{
    ui->fanPowerIdle->setText(QString::number(fanPowerIdle));
    ui->fanPowerProcess->setText(QString::number(fanPowerProcess));
    ui->fanOffDelay->setText(QString::number(fanOffDelay));
    ui->ledPowerOpened->setText(QString::number(ledPowerOpened));
    // Two fixed decimals: 21.456 is shown as "21.46".
    ui->waterTemperatureLabel->setText(QString::number(waterTemperature, 'f', 2));
    ui->waterFlowValueLabel->setText(QString::number(waterFlowValue, 'f', 2));
}

void NibbetLaserProDialog::setFanSetting()
{
    // The three fields are taken together or not at all: idle "30" with process "abc" changes no
    // member. Each step reads its field only if the one before it succeeded.
    const std::optional<int> idle = wholeNumber(ui->fanPowerIdle->text());
    const std::optional<int> process
            = idle ? wholeNumber(ui->fanPowerProcess->text()) : std::nullopt;
    const std::optional<int> delay = process ? wholeNumber(ui->fanOffDelay->text()) : std::nullopt;
    if (idle && process && delay) {
        // Out-of-range numbers are pulled to the nearest limit instead of being refused.
        fanPowerIdle = std::clamp(*idle, minFanPowerIdle, maxFanPowerIdle);
        fanPowerProcess = std::clamp(*process, minFanPowerProcess, maxFanPowerProcess);
        fanOffDelay = std::clamp(*delay, minFanOffDelay, maxFanOffDelay);
    }
    // Runs after a failed read too, when the members still hold the last accepted values.
    updateValues();
}

void NibbetLaserProDialog::setLedPower()
{
    // Read apart from the fan fields, so an unreadable entry there does not hold back the LED
    // power.
    if (const std::optional<int> power = wholeNumber(ui->ledPowerOpened->text()))
        ledPowerOpened = std::clamp(*power, minLedPowerOpened, maxLedPowerOpened);
    updateValues();
}

void NibbetLaserProDialog::putMachineConfig(MachineConfig &config) const
{
    // Only the four settable values are written; the water temperature and flow are readings that
    // takeMachineConfig() takes in and nothing here sends back.
    config.setFanPowerIdle(fanPowerIdle);
    config.setFanPowerProcess(fanPowerProcess);
    config.setFanOffDelay(fanOffDelay);
    config.setLedPowerOpened(ledPowerOpened);
}

void NibbetLaserProDialog::takeMachineConfig(const MachineConfig &config)
{
    // Taken as the config gives them. The limits are applied only when a field is edited, so a
    // member can lie outside them until then.
    fanPowerIdle = config.fanPowerIdle();
    fanPowerProcess = config.fanPowerProcess();
    fanOffDelay = config.fanOffDelay();
    ledPowerOpened = config.ledPowerOpened();
    waterTemperature = config.waterTemperature();
    waterFlowValue = config.waterFlowValue();
}

void NibbetLaserProDialog::onCompressorEnableButtonPushed()
{
    Debug::log(QStringLiteral("onCompressorEnableButtonPushed"));
    // Without a machine the press is logged but no command goes out; the other three handlers
    // below do the same.
    if (machine)
        machine->runAirAssist(true);
}

void NibbetLaserProDialog::onCompressorDisableButtonPushed()
{
    Debug::log(QStringLiteral("onCompressorDisableButtonPushed"));
    if (machine)
        machine->runAirAssist(false);
}

void NibbetLaserProDialog::onExhaustFanEnableButtonPushed()
{
    Debug::log(QStringLiteral("onExhaustFanEnableButtonPushed"));
    if (machine)
        machine->runExhaustFan(true);
}

void NibbetLaserProDialog::onExhaustFanDisableButtonPushed()
{
    Debug::log(QStringLiteral("onExhaustFanDisableButtonPushed"));
    if (machine)
        machine->runExhaustFan(false);
}

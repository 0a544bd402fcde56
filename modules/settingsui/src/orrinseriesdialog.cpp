/*
 * Shows and writes the rotary settings and the X step length of a machine of series 4. Both work
 * as a request and a reply: a button emits a request on the machine and locks controls, and the
 * machine's update signal later refills and unlocks them. The replies are connected in showEvent()
 * and disconnected in hideEvent(). Step length editing is hidden behind a check box, and the rows
 * of the gear ratio box are positions in StepLengths, so both must keep the same order.
 */
#include "orrinseriesdialog.h"

#include "machinedialogsupport_p.h"
#include "ui_orrinseriesdialog.h"

#include <machine/kestromachinebehavior.h>
#include <machine/machine.h>
#include <setting/debug.h>

#include <QCloseEvent>

#include <cmath>
#include <iterator>
#include <optional>

namespace {

// The machineSeries() value this dialog works with; isOrrinConnected() treats a machine of another
// series like no machine.
constexpr int OrrinSeries = 4;

QString stepLengthText(double length)
{
    return QString::number(length, 'g', 6);
}

// A rotary value the controller can hold: a positive finite number within its register.
std::optional<double> rotaryValue(const QString &text)
{
    const std::optional<double> value = MachineDialogSupport::finiteNumber(text);
    if (!value || *value <= 0.0 || *value > KestroMachineBehavior::MaxRotaryValue)
        return std::nullopt;
    return value;
}

} // namespace

bool areAlmostEqual(double a, double b, double tolerance)
{
    // The comparison is strict, so a difference equal to the tolerance does not match, and neither
    // does a NaN.
    return std::abs(a - b) < tolerance;
}

OrrinSeriesDialog::OrrinSeriesDialog(Machine *machine, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_OrrinSeriesDialog>())
    , machine(machine)
{
    ui->setupUi(this);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->loadButton, &QPushButton::clicked, this, &OrrinSeriesDialog::onLoadButtonPushed);
    connect(ui->writeButton, &QPushButton::clicked, this, &OrrinSeriesDialog::onWriteButtonPushed);
    connect(ui->readStepLenButton, &QPushButton::clicked, this, &OrrinSeriesDialog::readStepLength);
    connect(ui->writeStepLenButton, &QPushButton::clicked, this,
            &OrrinSeriesDialog::writeStepLength);
    connect(ui->stepEditEnableCheckBox, &QCheckBox::toggled, this,
            &OrrinSeriesDialog::enableStepEditingChanged);
    // Connected before the box is filled, so the first addItem() below already runs this and gets
    // -1 as the length.
    connect(ui->gearRatioComboBox, &QComboBox::currentIndexChanged, this,
            [this] { ui->xStepLenLabel->setText(stepLengthText(getSelectedStepLength())); });
    createGearRatioComboBox();
    // The first row was selected while it was the only one, when it stood for no length yet.
    ui->xStepLenLabel->setText(stepLengthText(getSelectedStepLength()));
    ui->stepEditEnableCheckBox->setChecked(false);
    // setChecked() emits toggled only when the state changes, so for a box that was already off
    // the hiding must be done by hand.
    enableStepEditingChanged(false);
}

OrrinSeriesDialog::~OrrinSeriesDialog() = default;

bool OrrinSeriesDialog::isOrrinConnected() const
{
    return machine && machine->machineSeries() == OrrinSeries;
}

void OrrinSeriesDialog::createGearRatioComboBox()
{
    // Row i stands for StepLengths[i]; a ratio inserted or moved here needs the same change in
    // that table.
    for (const char *ratio : {"1:1", "1:2", "1:3"})
        ui->gearRatioComboBox->addItem(QString::fromLatin1(ratio));
}

double OrrinSeriesDialog::getSelectedStepLength() const
{
    const int index = ui->gearRatioComboBox->currentIndex();
    // Gives -1 while the box has fewer than three rows, when nothing is selected, and for a row
    // beyond the table.
    if (ui->gearRatioComboBox->count() <= 2 || index < 0 || index >= int(std::size(StepLengths)))
        return -1.0;
    return StepLengths[index];
}

void OrrinSeriesDialog::setLoadingMode(bool loading)
{
    if (!isOrrinConnected())
        return;
    // Only the rotary controls are locked; the load button stays usable, so a request that gets no
    // answer can be repeated.
    for (QWidget *control :
         {static_cast<QWidget *>(ui->enableRotateCheckBox),
          static_cast<QWidget *>(ui->circlePulseLineEdit),
          static_cast<QWidget *>(ui->diameterLineEdit), static_cast<QWidget *>(ui->writeButton)})
        control->setEnabled(!loading);
    update();
}

void OrrinSeriesDialog::updateValues()
{
    if (!isOrrinConnected())
        return;
    const MachineConfig config = machine->machineConfig();
    ui->enableRotateCheckBox->setChecked(config.enableRotate());
    // The field holds three decimals, and a later write sends that text: 12.34567 is shown as
    // "12.346" and written as 12.346.
    ui->diameterLineEdit->setText(QString::number(config.rotaryDiameter(), 'f', 3));
    ui->circlePulseLineEdit->setText(QString::number(config.rotaryCirclePulse(), 'f', 3));
    update();
}

void OrrinSeriesDialog::showEvent(QShowEvent *event)
{
    if (!isOrrinConnected())
        return;
    QDialog::showEvent(event);
    // Writing stays locked until a config update arrives and setLoadingMode(false) runs, so the
    // user does not send values before a fresh read.
    ui->writeButton->setEnabled(false);
    ui->stepEditEnableCheckBox->setChecked(false);
    enableStepEditingChanged(false);
    // A repeated show event would otherwise connect again and run the slots twice.
    // Qt::UniqueConnection can detect this because the slots are member functions and not lambdas.
    connect(machine, &Machine::machineConfigDidUpdated, this,
            &OrrinSeriesDialog::onMachineConfigDidUpdated, Qt::UniqueConnection);
    connect(machine, &Machine::venderSettingDidUpdated, this,
            &OrrinSeriesDialog::onVenderSettingDidUpdated, Qt::UniqueConnection);
    updateValues();
}

void OrrinSeriesDialog::hideEvent(QHideEvent *event)
{
    // Updates that arrive while the dialog is hidden are ignored; the next show fills the fields
    // again from the machine's config.
    if (machine) {
        disconnect(machine, &Machine::machineConfigDidUpdated, this,
                   &OrrinSeriesDialog::onMachineConfigDidUpdated);
        disconnect(machine, &Machine::venderSettingDidUpdated, this,
                   &OrrinSeriesDialog::onVenderSettingDidUpdated);
    }
    QDialog::hideEvent(event);
}

void OrrinSeriesDialog::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
}

void OrrinSeriesDialog::onLoadButtonPushed()
{
    if (!machine)
        return;
    emit machine->loadMachineConfig();
    // Locking after the request counts on the reply coming later. A reply during the emit would
    // unlock the controls first, and this line would lock them again.
    setLoadingMode(true);
}

void OrrinSeriesDialog::onMachineConfigDidUpdated()
{
    setLoadingMode(false);
    updateValues();
}

void OrrinSeriesDialog::onWriteButtonPushed()
{
    if (!machine)
        return;
    // Starts from the machine's own config, so settings that this dialog does not show are sent
    // back unchanged.
    MachineConfig config = machine->machineConfig();
    const std::optional<double> diameter = rotaryValue(ui->diameterLineEdit->text());
    const std::optional<double> pulse
            = diameter ? rotaryValue(ui->circlePulseLineEdit->text()) : std::nullopt;
    // One bad field stops the whole write, and updateValues() puts back the machine's values, the
    // rotation check box included.
    if (!diameter || !pulse) {
        updateValues();
        return;
    }
    config.setEnableRotate(ui->enableRotateCheckBox->isChecked());
    config.setRotaryCirclePulse(*pulse);
    config.setRotaryDiameter(*diameter);
    emit machine->setMachineConfig(config);
    Debug::log(QStringLiteral("Write"));
    // Asks for the config again, so that the fields end up showing what the machine reports after
    // the write.
    emit machine->loadMachineConfig();
    setLoadingMode(true);
}

void OrrinSeriesDialog::waitForStepLength()
{
    // Locked before the request goes out, so that even an immediate reply can unlock again.
    // Callers must have checked that machine is not null.
    ui->writeStepLenButton->setEnabled(false);
    ui->gearRatioComboBox->setEnabled(false);
    update();
    emit machine->loadVenderSetting();
}

void OrrinSeriesDialog::enableStepEditingChanged(bool enabled)
{
    ui->stepEditGroupBox->setVisible(enabled);
    // Without a machine the group is shown, but its write button and ratio box stay disabled as
    // they were.
    if (enabled && machine) {
        waitForStepLength();
        return;
    }
    if (!enabled) {
        ui->writeStepLenButton->setEnabled(false);
        ui->gearRatioComboBox->setEnabled(false);
    }
}

void OrrinSeriesDialog::readStepLength()
{
    if (machine)
        waitForStepLength();
}

void OrrinSeriesDialog::onVenderSettingDidUpdated()
{
    const VenderSetting setting = machine->venderSetting();
    // An invalid reply leaves the write button and the ratio box locked until a valid one arrives.
    if (!setting.isValid()) {
        Debug::error(QStringLiteral("setting value is not valid."));
        return;
    }
    // Shown before the search, so that a length that matches no row can still be read by the user.
    ui->xStepLenLabel->setText(stepLengthText(setting.xAxisStepLength()));
    int row = -1;
    for (int i = 0; i < int(std::size(StepLengths)); ++i) {
        // The first row within the tolerance wins. Exact equality would be too strict for lengths
        // stored as floating point.
        if (areAlmostEqual(setting.xAxisStepLength(), StepLengths[i], StepLengthTolerance)) {
            row = i;
            break;
        }
    }
    if (row < 0) {
        Debug::error(QStringLiteral("Unknown step length registed."));
        return;
    }
    ui->gearRatioComboBox->setCurrentIndex(row);
    // Selecting the row that is already current emits no signal, so the label is set here to the
    // table's own length.
    ui->xStepLenLabel->setText(stepLengthText(getSelectedStepLength()));
    // The box may have been unticked while the reply was on its way; then the controls stay
    // locked.
    if (ui->stepEditEnableCheckBox->isChecked()) {
        ui->writeStepLenButton->setEnabled(true);
        ui->gearRatioComboBox->setEnabled(true);
    }
    update();
}

void OrrinSeriesDialog::writeStepLength()
{
    if (!machine)
        return;
    // Changes only the step length in a copy of the machine's setting, so the other values in it
    // are kept.
    VenderSetting setting = machine->venderSetting();
    if (!setting.isValid())
        return;
    // The write button is enabled only after a reply has matched a row, so a row is selected by
    // now.
    setting.setXAxisStepLength(getSelectedStepLength());
    emit machine->setVenderSetting(setting);
    waitForStepLength();
}

#include "usersettingdialog.h"

#include <machine/machinemapping.h>
#include <setting/usersetting.h>
#include <widgets/messagedialog.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace {

// Model 7 is not offered: a settings file may name it, but it cannot be chosen here.
constexpr std::array OfferedModels{
        MachineType::TolvarLaserMini, MachineType::TolvarLaserCo2, MachineType::TolvarLaserDS,
        MachineType::NibbetLaser,     MachineType::NibbetLaserPro, MachineType::Pellam,
        MachineType::Dunmore,         MachineType::OrrinB,         MachineType::OrrinC,
        MachineType::OrrinD,
};

// Only these two models carry a choice of laser heads.
bool hasLaserChoice(MachineType type)
{
    return type == MachineType::TolvarLaserMini || type == MachineType::NibbetLaser;
}

bool hasMachineGroups(MachineType type)
{
    return type == MachineType::TolvarLaserMini || type == MachineType::TolvarLaserCo2
           || type == MachineType::TolvarLaserDS;
}

QPlainTextEdit *note(const QString &text)
{
    auto *edit = new QPlainTextEdit(text);
    edit->setReadOnly(true);
    edit->setUndoRedoEnabled(false);
    edit->setFrameShape(QFrame::NoFrame);
    return edit;
}

UserSetting &store()
{
    Q_ASSERT(UserSetting::instance);
    return *UserSetting::instance;
}

} // namespace

UserSettingDialog::UserSettingDialog(QWidget *parent)
    : QDialog(parent)
    , m_reportError([this](const QString &title, const QString &text) {
        MessageDialog box(MessageDialog::Caution, this);
        box.setTitle(title);
        box.setDescription(text);
        box.exec();
    })
{
    buildForm();
    m_tabWidget->setCurrentIndex(0);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    createMachineTypeComboBox();
    createLaserTypeComboBox();

    connect(m_modelForm, &QComboBox::currentIndexChanged, this, &UserSettingDialog::setMachineType);
    connect(m_laserForm, &QComboBox::currentIndexChanged, this, &UserSettingDialog::setLaserType);
    connect(m_areaWidth, &QLineEdit::editingFinished, this, &UserSettingDialog::setWorkArea);
    connect(m_areaHeight, &QLineEdit::editingFinished, this, &UserSettingDialog::setWorkArea);
    connect(m_useCustomDriverPower, &QCheckBox::toggled, this,
            &UserSettingDialog::onUseCustomDriverPowerToggled);
    connect(m_driverPowerX, &QLineEdit::editingFinished, this, &UserSettingDialog::setDriverPower);
    connect(m_driverPowerY, &QLineEdit::editingFinished, this, &UserSettingDialog::setDriverPower);
    connect(this, &QDialog::accepted, this, &UserSettingDialog::onAccepted);
    connect(this, &QDialog::rejected, this, &UserSettingDialog::onRejected);

    updateValues();
}

UserSettingDialog::~UserSettingDialog() = default;

void UserSettingDialog::buildForm()
{
    setObjectName(QStringLiteral("UserSettingDialog"));
    setWindowTitle(tr("User Setting"));
    resize(580, 600);
    setMinimumSize(580, 560);

    auto *layout = new QVBoxLayout(this);
    m_tabWidget = new QTabWidget;
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    layout->addWidget(m_tabWidget);
    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttonBox);

    auto *machineTab = new QWidget;
    machineTab->setObjectName(QStringLiteral("machineTab"));
    auto *tabLayout = new QVBoxLayout(machineTab);

    auto *groupSetting = new QGroupBox(tr("Setting"));
    groupSetting->setObjectName(QStringLiteral("groupSetting"));
    auto *settingForm = new QFormLayout(groupSetting);
    m_modelForm = new QComboBox;
    m_modelForm->setObjectName(QStringLiteral("modelForm"));
    m_laserForm = new QComboBox;
    m_laserForm->setObjectName(QStringLiteral("laserForm"));
    settingForm->addRow(tr("Model Type :"), m_modelForm);
    settingForm->addRow(tr("LaserType :"), m_laserForm);
    tabLayout->addWidget(groupSetting);

    auto unitRow = [](QLineEdit *edit, const QString &unit) {
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(edit);
        if (!unit.isEmpty())
            rowLayout->addWidget(new QLabel(unit));
        return row;
    };

    m_groupWorkArea = new QGroupBox(tr("Work Area"));
    m_groupWorkArea->setObjectName(QStringLiteral("groupWorkArea"));
    auto *areaForm = new QFormLayout(m_groupWorkArea);
    m_areaWidth = new QLineEdit;
    m_areaWidth->setObjectName(QStringLiteral("areaWidth"));
    m_areaHeight = new QLineEdit;
    m_areaHeight->setObjectName(QStringLiteral("areaHeight"));
    areaForm->addRow(tr("width:"), unitRow(m_areaWidth, tr("[mm]")));
    areaForm->addRow(tr("height:"), unitRow(m_areaHeight, tr("[mm]")));
    tabLayout->addWidget(m_groupWorkArea);

    m_groupDriverPower = new QGroupBox(tr("Driver Power"));
    m_groupDriverPower->setObjectName(QStringLiteral("groupDriverPower"));
    auto *powerLayout = new QVBoxLayout(m_groupDriverPower);
    m_useCustomDriverPower = new QCheckBox(tr("Use custom value."));
    m_useCustomDriverPower->setObjectName(QStringLiteral("useCustomDriverPower"));
    powerLayout->addWidget(m_useCustomDriverPower);
    m_driverPowerFrame = new QFrame;
    m_driverPowerFrame->setObjectName(QStringLiteral("driverPoserFrame"));
    m_driverPowerFrame->setEnabled(false);
    auto *powerForm = new QFormLayout(m_driverPowerFrame);
    m_driverPowerX = new QLineEdit;
    m_driverPowerX->setObjectName(QStringLiteral("driverPowerX"));
    m_driverPowerY = new QLineEdit;
    m_driverPowerY->setObjectName(QStringLiteral("driverPowerY"));
    powerForm->addRow(tr("X :"), m_driverPowerX);
    powerForm->addRow(tr("Y :"), m_driverPowerY);
    powerLayout->addWidget(m_driverPowerFrame);
    powerLayout->addWidget(
            note(tr("Adjust the current value flowing to the motor. There is usually no need to "
                    "change this. If out-of-phase occurs frequently, adjusting this value may "
                    "improve it.")));
    tabLayout->addWidget(m_groupDriverPower);
    tabLayout->addStretch();

    m_tabWidget->addTab(machineTab, tr("Machine"));
}

void UserSettingDialog::setErrorReporter(ErrorReporter reporter)
{
    m_reportError = std::move(reporter);
}

void UserSettingDialog::setOnlyMachineTypeMode()
{
    for (int i = 0; i < m_tabWidget->count(); ++i)
        m_tabWidget->setTabEnabled(i, i == 0);
    m_tabWidget->setCurrentIndex(0);
}

void UserSettingDialog::createMachineTypeComboBox()
{
    const QSignalBlocker blocker(m_modelForm);
    m_modelForm->clear();
    for (const MachineType type : OfferedModels)
        m_modelForm->addItem(MachineInfo::getMachineDisplayName(type));
}

void UserSettingDialog::setMachineTypeConboBox(MachineType type)
{
    const int value = static_cast<int>(type);
    if (value < 0 || value > static_cast<int>(MachineType::OrrinD))
        return;
    m_modelForm->setCurrentText(MachineInfo::getMachineDisplayName(type));
}

void UserSettingDialog::createLaserTypeComboBox()
{
    const LaserType remembered = store().laserType();
    m_laserForm->clear();
    const MachineType model = MachineInfo::getMachineType(m_modelForm->currentText());
    if (!hasLaserChoice(model))
        return;
    for (const LaserType laser : MachineInfo::getLaserTypeList(model))
        m_laserForm->addItem(MachineInfo::getLaserDisplayName(laser));
    m_laserForm->setCurrentIndex(0);
    if (m_laserForm->findText(MachineInfo::getLaserDisplayName(remembered),
                              Qt::MatchExactly | Qt::MatchCaseSensitive)
        == 1)
        m_laserForm->setCurrentIndex(1);
}

void UserSettingDialog::setMachineType(int)
{
    UserSetting &setting = store();
    const MachineType model = MachineInfo::getMachineType(m_modelForm->currentText());
    setting.setMachineType(model);
    const QSize area = MachineMapping::defaultWorkArea(model);
    m_areaWidth->setText(QString::number(area.width()));
    m_areaHeight->setText(QString::number(area.height()));
    {
        // The laser box is refilled; its own handler would store the first entry in between.
        const QSignalBlocker blocker(m_laserForm);
        createLaserTypeComboBox();
    }
    setting.setLaserType(
            MachineInfo::getLaserType(m_laserForm->currentText(), setting.machineType()));
    setWorkArea();
    setDriverPower();
}

void UserSettingDialog::setLaserType(int)
{
    store().setLaserType(
            MachineInfo::getLaserType(m_laserForm->currentText(), store().machineType()));
}

void UserSettingDialog::setWorkArea()
{
    bool widthOk = false;
    bool heightOk = false;
    const int width = m_areaWidth->text().toInt(&widthOk);
    const int height = m_areaHeight->text().toInt(&heightOk);
    if (widthOk && heightOk)
        store().setWorkArea(QSize(width, height));
    updateValues();
}

void UserSettingDialog::setDriverPowerToDefault()
{
    const auto [x, y] = MachineMapping::defaultDriverPower(store().machineType());
    m_driverPowerX->setText(QString::number(x));
    m_driverPowerY->setText(QString::number(y));
}

void UserSettingDialog::setDriverPower()
{
    if (!store().useCustomDriverPower())
        setDriverPowerToDefault();
    bool xOk = false;
    bool yOk = false;
    const int x = m_driverPowerX->text().toInt(&xOk);
    const int y = m_driverPowerY->text().toInt(&yOk);
    if (!xOk || !yOk)
        return;
    store().setDriverPower(x, y);
    updateValues();
}

void UserSettingDialog::onUseCustomDriverPowerToggled(bool on)
{
    store().setUseCustomDriverPower(on);
    const bool custom = store().useCustomDriverPower();
    m_driverPowerFrame->setEnabled(custom);
    if (!custom)
        setDriverPowerToDefault();
    setDriverPower();
    updateValues();
}

void UserSettingDialog::onAccepted()
{
    if (!store().save())
        m_reportError(tr("Save Failed"), tr("The preferences could not be saved."));
}

void UserSettingDialog::onRejected()
{
    store().load();
    updateValues();
}

void UserSettingDialog::updateValues()
{
    const UserSetting &setting = store();
    // Filling the controls must not run their handlers: they write derived defaults (work
    // area, driver power, laser) back into the store.
    const QSignalBlocker blockModel(m_modelForm);
    const QSignalBlocker blockLaser(m_laserForm);
    const QSignalBlocker blockCustom(m_useCustomDriverPower);
    const MachineType model = setting.machineType();

    setMachineTypeConboBox(model);
    {
        // The laser list follows the shown model; refilled here so a reload after Cancel shows
        // the stored laser, not the one of a discarded edit.
        createLaserTypeComboBox();
        const int index
                = m_laserForm->findText(MachineInfo::getLaserDisplayName(setting.laserType()),
                                        Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index == 1)
            m_laserForm->setCurrentIndex(1);
    }

    m_areaWidth->setText(QString::number(setting.workArea().width()));
    m_areaHeight->setText(QString::number(setting.workArea().height()));
    m_useCustomDriverPower->setChecked(setting.useCustomDriverPower());
    m_driverPowerFrame->setEnabled(setting.useCustomDriverPower());
    m_driverPowerX->setText(QString::number(setting.driverPowerX()));
    m_driverPowerY->setText(QString::number(setting.driverPowerY()));

    const bool choice = hasLaserChoice(model);
    m_laserForm->setEnabled(choice);
    if (!choice) {
        const QList<LaserType> lasers = MachineInfo::getLaserTypeList(model);
        if (!lasers.isEmpty() && lasers.first() != setting.laserType())
            store().setLaserType(lasers.first());
    }
    m_groupWorkArea->setEnabled(hasMachineGroups(model));
    m_groupDriverPower->setEnabled(hasMachineGroups(model));
}

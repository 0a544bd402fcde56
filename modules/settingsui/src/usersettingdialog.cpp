/*
 * Edits the preferences held in the shared UserSetting instance. A change in a control runs a
 * handler that writes to that store at once, and many handlers then call updateValues(), which
 * fills the controls from the store, so that a refused entry is replaced by the value in force.
 * The controls' signals are blocked during that refill, or the handlers would set each other off.
 * Accepting the dialog calls save() on the store; rejecting it calls load() to drop the edits.
 */
#include "usersettingdialog.h"

#include "scancorrectionwidget.h"
#include "ui_usersettingdialog.h"

#include <document/laserparameter.h>
#include <machine/machinemapping.h>
#include <setting/usersetting.h>
#include <svg/regularfile.h>
#include <widgets/blowcombobox.h>
#include <widgets/hatchcombobox.h>
#include <widgets/messagedialog.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Model 7 is not offered: a settings file may name it, but it cannot be chosen here.
constexpr std::array OfferedModels{
        MachineType::TolvarLaserMini, MachineType::TolvarLaserCo2, MachineType::TolvarLaserDS,
        MachineType::NibbetLaser,     MachineType::NibbetLaserPro, MachineType::Pellam,
        MachineType::Dunmore,         MachineType::OrrinB,         MachineType::OrrinC,
        MachineType::OrrinD,
};

// The canvas grid's spacing for each display unit; the canvas sits above this library.
constexpr double DefaultGridLineSpacingMM = 50.0;
constexpr double DefaultGridLineSpacingInch = 25.4;

// Minutes shown while automatic intervals are off, and stored with them.
constexpr int IntervalOffRunMinutes = 30;
constexpr int IntervalOffPauseMinutes = 5;

// Width of the hatch-pattern box while vertical hatching is offered; 0 hides it in effect.
constexpr int PatternBoxWidth = 60;

const QString ScanCorrectionFilter = QStringLiteral("Parameter File (*.json)");

// Only these two models carry a choice of laser heads.
bool hasLaserChoice(MachineType type)
{
    // Decides both whether createLaserTypeComboBox() fills the laser box and whether
    // updateValues() enables it.
    return type == MachineType::TolvarLaserMini || type == MachineType::NibbetLaser;
}

bool hasMachineGroups(MachineType type)
{
    // For other models updateValues() disables the work area and driver power groups.
    return type == MachineType::TolvarLaserMini || type == MachineType::TolvarLaserCo2
           || type == MachineType::TolvarLaserDS;
}

UserSetting &store()
{
    // The instance must exist before the dialog is constructed, since the constructor already
    // reads it. Q_ASSERT checks this only in builds with assertions on.
    Q_ASSERT(UserSetting::instance);
    return *UserSetting::instance;
}

// "nan" and "inf" read as doubles, but no preference can be set to them: they count as text
// that does not parse.
std::optional<double> readDouble(const QLineEdit *edit)
{
    bool ok = false;
    const double value = edit->text().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> readInt(const QLineEdit *edit)
{
    bool ok = false;
    // The whole text must be a decimal integer that fits in an int, so "10.5" and "0x10" are
    // refused.
    const int value = edit->text().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Minutes as seconds, held inside int so that a huge entry is limited by the store rather than
// wrapping round to a small or negative time.
int minutesToSeconds(int minutes)
{
    // Multiplied in 64 bits: 35791395 minutes are 2147483700 seconds, more than an int holds, and
    // come out as 2147483647.
    const qint64 seconds = qint64(minutes) * 60;
    return int(std::clamp<qint64>(seconds, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

// Reads a scan-correction parameter file. The table is kept under "x"; files of the other form
// carry the same rows under "value". Anything else is no such file: it gives no value, so the
// caller keeps what it has instead of an empty table.
std::optional<ScanCorrectionValue> readScanCorrection(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // A JSON array at the top level parses without an error, so the object test is needed as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject object = document.object();
    const QString table = QStringLiteral("x");
    // "x" wins when both keys hold arrays. Otherwise the array under "value" is moved to "x",
    // replacing whatever stood there, because the reading below expects the table under that key.
    if (!object.value(table).isArray()) {
        if (!object.value(QStringLiteral("value")).isArray())
            return std::nullopt;
        object.insert(table, object.take(QStringLiteral("value")));
    }
    // ScanCorrectionValue reads JSON from text, so the adjusted object is turned back into a
    // string first.
    ScanCorrectionValue value = ScanCorrectionValue::fromJson(
            QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    // The table shows offsets limited to the editor's range; the store must hold what is shown,
    // or jobs would be shifted by an amount the user never sees.
    for (double &offset : value.x())
        offset = std::clamp(offset, ScanCorrectionValue::MinValue, ScanCorrectionValue::MaxValue);
    return value;
}

} // namespace

UserSettingDialog::UserSettingDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_UserSettingDialog>())
    , m_reportError([this](const QString &title, const QString &text) {
        // The default reporter is modal: the handler that failed goes on only after the user has
        // closed the box.
        MessageDialog box(MessageDialog::Caution, this);
        box.setTitle(title);
        box.setDescription(text);
        box.exec();
    })
    , m_chooseOpenFile([](const QString &caption, const QString &proposed, const QString &filter) {
        // Returns an empty path when the user cancels, which the import handler takes as nothing
        // to do.
        return QFileDialog::getOpenFileName(nullptr, caption, proposed, filter);
    })
    , m_chooseSaveFile([](const QString &caption, const QString &proposed, const QString &filter) {
        return QFileDialog::getSaveFileName(nullptr, caption, proposed, filter);
    })
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // The boxes are filled before any signal is connected, so building them stores nothing. The
    // model box comes before the laser box, whose entries depend on the model shown.
    createMachineTypeComboBox();
    createLaserTypeComboBox();
    createDisplayUnitComboBox();
    createSeekModeComboBox();
    createEngraveDirectionCombobox();
    createDxfImportUnitCombobox();

    setupSignalSlotConnections();
    // Can run after the connections are made because it blocks the controls' signals itself.
    updateValues();
}

UserSettingDialog::~UserSettingDialog()
{
    // QDialog's destructor hides the dialog, and a field losing focus then reports
    // editingFinished to slots of a class already torn down.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        disconnect(edit, nullptr, this, nullptr);
}

void UserSettingDialog::setupSignalSlotConnections()
{
    using D = UserSettingDialog;
    // currentIndexChanged also fires when code changes the selection, so code that fills a box
    // with a handler has to block its signals.
    connect(ui->modelForm, &QComboBox::currentIndexChanged, this, &D::setMachineType);
    connect(ui->laserForm, &QComboBox::currentIndexChanged, this, &D::setLaserType);
    // editingFinished comes on Return or loss of focus and not from setText(), so handlers that
    // fill fields by code must call the storing function themselves.
    connect(ui->areaWidth, &QLineEdit::editingFinished, this, &D::setWorkArea);
    connect(ui->areaHeight, &QLineEdit::editingFinished, this, &D::setWorkArea);
    connect(ui->useCustomDriverPower, &QCheckBox::toggled, this, &D::onUseCustomDriverPowerToggled);
    connect(ui->driverPowerX, &QLineEdit::editingFinished, this, &D::setDriverPower);
    connect(ui->driverPowerY, &QLineEdit::editingFinished, this, &D::setDriverPower);

    connect(ui->unitForm, &QComboBox::currentIndexChanged, this, &D::setDisplayUnit);
    connect(ui->displayGrid, &QCheckBox::toggled, this, &D::onDisplayGridToggled);
    connect(ui->gridLineSpacing, &QLineEdit::editingFinished, this, &D::onGridLineSpacingEdited);
    connect(ui->gridSubdivisions, &QLineEdit::editingFinished, this, &D::onGridSubdivisionsEdited);
    connect(ui->showPreviewDirection, &QCheckBox::toggled, this,
            &D::onShowPreviewDirectionCheckToggled);
    connect(ui->showPreviewSeekLine, &QCheckBox::toggled, this,
            &D::onShowPreviewSeekLineCheckToggled);
    connect(ui->previewFeedWidth, &QLineEdit::editingFinished, this, &D::onPreviewFeedWidthEdited);

    connect(ui->seekModeForm, &QComboBox::currentIndexChanged, this, &D::setSeekMode);
    connect(ui->defaultModeSeekSpeedEdit, &QLineEdit::editingFinished, this,
            &D::onDefaultModeSeekSpeedEdited);
    connect(ui->maintenanceSeekSpeedEdit, &QLineEdit::editingFinished, this,
            &D::onMaintenanceSeekSpeedEdited);
    connect(ui->useSubpathIteration, &QCheckBox::toggled, this, &D::onUseSubpathIterationToggled);
    connect(ui->engraveVerDirectionForm, &QComboBox::currentIndexChanged, this,
            &D::setEngraveDirection);

    connect(ui->expansionX, &QLineEdit::editingFinished, this, &D::setExpansion);
    connect(ui->expansionY, &QLineEdit::editingFinished, this, &D::setExpansion);
    connect(ui->xAxisAngle, &QLineEdit::editingFinished, this, &D::setXAxisAngle);
    connect(ui->expansionResetButton, &QPushButton::clicked, this,
            &D::onExpansionResetButtonPushed);
    connect(ui->xAxisTiltResetButton, &QPushButton::clicked, this,
            &D::onXAxisTiltResetButtonPushed);
    connect(ui->scanCorrectionWidget, &ScanCorrectionWidget::valueChanged, this,
            &D::setScanCorrectionValue);

    connect(ui->autoPathJoin, &QCheckBox::toggled, this, &D::setAutoPathJoin);
    connect(ui->autoPathJoinDistance, &QLineEdit::editingFinished, this, &D::setAutoPathJoin);
    connect(ui->openEditorOnRasterImport, &QCheckBox::toggled, this,
            &D::setOpenEditorOnRasterImport);
    connect(ui->dxfImportScale, &QLineEdit::editingFinished, this, &D::setDxfImportScaleAndUnit);
    // The slot takes no argument, so Qt drops the index and one handler serves both the text field
    // and this box; it reads the two controls itself.
    connect(ui->dxfImportUnit, &QComboBox::currentIndexChanged, this, &D::setDxfImportScaleAndUnit);
    // These fields and the two boxes below share one handler, which reads them all and stores them
    // as one parameter set.
    for (QLineEdit *edit : {ui->defaultLaserPower, ui->defaultLaserSpeed, ui->defaultLaserTimes,
                            ui->defaultLaserDpi, ui->defaultLaserPitch})
        connect(edit, &QLineEdit::editingFinished, this, &D::onDefaultLaserPowerEdited);
    connect(ui->defaultLaserPattern, &QComboBox::currentIndexChanged, this,
            &D::onDefaultLaserPowerEdited);
    connect(ui->defaultLaserBlow, &QComboBox::currentIndexChanged, this,
            &D::onDefaultLaserPowerEdited);

    connect(ui->enableAutoInterval, &QCheckBox::toggled, this, &D::onAutoIntervalToggled);
    connect(ui->processingDuration, &QLineEdit::editingFinished, this, &D::setAutoInterval);
    connect(ui->intervalDuration, &QLineEdit::editingFinished, this, &D::setAutoInterval);
    connect(ui->enableAutoUpdateCheck, &QCheckBox::toggled, this,
            &D::onEnableAutoUpdateCheckToggled);
    connect(ui->displayLocale, &QComboBox::currentIndexChanged, this,
            &D::onDisplayLanguageSettingChanged);
    connect(ui->importScanCorrectionButton, &QPushButton::clicked, this,
            &D::onImportScanCorrectionButtonPushed);
    connect(ui->exportScanCorrectionButton, &QPushButton::clicked, this,
            &D::onExportScanCorrectionButtonPushed);

    // Escape and the window's close button also end in rejected(), so they drop the edits just
    // like Cancel.
    connect(this, &QDialog::accepted, this, &D::onAccepted);
    connect(this, &QDialog::rejected, this, &D::onRejected);
}

void UserSettingDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The store may have changed since the dialog was built or last shown, so the controls are
    // filled again.
    updateValues();
}

void UserSettingDialog::setErrorReporter(ErrorReporter reporter)
{
    // Replaces the message box for failed imports, exports and saves. It is called without a
    // check, so it must be callable.
    m_reportError = std::move(reporter);
}

void UserSettingDialog::setOpenFileChooser(FileChooser chooser)
{
    // The chooser receives a caption, a proposed path and a filter, and must return an empty
    // string for a cancelled choice.
    m_chooseOpenFile = std::move(chooser);
}

void UserSettingDialog::setSaveFileChooser(FileChooser chooser)
{
    m_chooseSaveFile = std::move(chooser);
}

void UserSettingDialog::setOnlyMachineTypeMode()
{
    // Leaves only the first tab usable. Nothing in this class enables the others again, so a
    // dialog put into this mode stays in it.
    for (int i = 0; i < ui->tabWidget->count(); ++i)
        ui->tabWidget->setTabEnabled(i, false);
    ui->tabWidget->setTabEnabled(0, true);
    ui->tabWidget->setCurrentIndex(0);
}

// ---- combo builders -----------------------------------------------------------------------

void UserSettingDialog::createMachineTypeComboBox()
{
    const QSignalBlocker blocker(ui->modelForm);
    ui->modelForm->clear();
    // The rows hold only display names. The model is found again from the text, so the names must
    // be distinct and getMachineType() must know each of them.
    for (const MachineType type : OfferedModels)
        ui->modelForm->addItem(MachineInfo::getMachineDisplayName(type));
}

void UserSettingDialog::setMachineTypeConboBox(MachineType type)
{
    const int value = static_cast<int>(type);
    // A number outside the enumeration leaves the current selection alone.
    if (value < 0 || value > static_cast<int>(MachineType::OrrinD))
        return;
    // In a box that is not editable, setCurrentText() does nothing when no row has the text, so a
    // stored model that is not offered leaves the earlier selection in place.
    ui->modelForm->setCurrentText(MachineInfo::getMachineDisplayName(type));
}

void UserSettingDialog::createLaserTypeComboBox()
{
    // Taken before the box is emptied, so that nothing set off by the refill can change which
    // laser is looked for.
    const LaserType remembered = store().laserType();
    // Unlike the other builders, this one does not block the box's signals. The constructor calls
    // it before connecting, and setMachineType() and updateValues() block the box around the call;
    // a new caller must do the same, or the first entry gets stored.
    ui->laserForm->clear();
    const MachineType model = MachineInfo::getMachineType(ui->modelForm->currentText());
    // For a model without a choice the box stays empty, so its current text is empty too.
    if (!hasLaserChoice(model))
        return;
    for (const LaserType laser : MachineInfo::getLaserTypeList(model))
        ui->laserForm->addItem(MachineInfo::getLaserDisplayName(laser));
    ui->laserForm->setCurrentIndex(0);
    // Row 0 is already selected. A remembered laser found at row 1 moves the selection there; one
    // that is not in the list gives -1 and leaves row 0.
    if (ui->laserForm->findText(MachineInfo::getLaserDisplayName(remembered),
                                Qt::MatchExactly | Qt::MatchCaseSensitive)
        == 1)
        ui->laserForm->setCurrentIndex(1);
}

void UserSettingDialog::createDisplayUnitComboBox()
{
    const QSignalBlocker blocker(ui->unitForm);
    ui->unitForm->clear();
    // The row numbers carry the meaning: setDisplayUnit() and updateValues() take row 1 as inch.
    ui->unitForm->addItem(tr("Millimeter"));
    ui->unitForm->addItem(tr("Inch"));
}

void UserSettingDialog::createSeekModeComboBox()
{
    const QSignalBlocker blocker(ui->seekModeForm);
    ui->seekModeForm->clear();
    ui->seekModeForm->addItem(tr("Default"));
    ui->seekModeForm->addItem(tr("Quality"));
    // The cast uses the enumeration's value as the row, while setSeekMode() and updateValues()
    // take row 1 as Quality; the three must agree.
    ui->seekModeForm->setCurrentIndex(static_cast<int>(store().seekMode()));
}

void UserSettingDialog::createEngraveDirectionCombobox()
{
    const QSignalBlocker blocker(ui->engraveVerDirectionForm);
    ui->engraveVerDirectionForm->clear();
    // setEngraveDirection() and updateValues() rely on this order, with row 1 as bottom to top.
    ui->engraveVerDirectionForm->addItem(tr("Top to Bottom"));
    ui->engraveVerDirectionForm->addItem(tr("Bottom to Top"));
    ui->engraveVerDirectionForm->setCurrentIndex(static_cast<int>(store().engraveVerDirection()));
}

void UserSettingDialog::createDxfImportUnitCombobox()
{
    const QSignalBlocker blocker(ui->dxfImportUnit);
    ui->dxfImportUnit->clear();
    // setDxfImportScaleAndUnit() and updateValues() decode the unit by row: 0 millimetre, 1
    // centimetre, 2 inch.
    ui->dxfImportUnit->addItem(QStringLiteral("mm"));
    ui->dxfImportUnit->addItem(QStringLiteral("cm"));
    ui->dxfImportUnit->addItem(QStringLiteral("in"));
}

// ---- Machine tab ------------------------------------------------------------------------------

void UserSettingDialog::setMachineType(int)
{
    UserSetting &setting = store();
    const MachineType model = MachineInfo::getMachineType(ui->modelForm->currentText());
    // Stored first, because the laser lookup, the default driver power and updateValues() below
    // all read the model from the store.
    setting.setMachineType(model);
    // A change of model discards the typed work area in favour of the new model's default;
    // setWorkArea() then stores it from the fields.
    const QSize area = MachineMapping::defaultWorkArea(model);
    ui->areaWidth->setText(QString::number(area.width()));
    ui->areaHeight->setText(QString::number(area.height()));
    {
        // The laser box is refilled; its own handler would store the first entry in between.
        const QSignalBlocker blocker(ui->laserForm);
        createLaserTypeComboBox();
    }
    // The blocked box could not report its new selection, so the laser is stored by hand. For a
    // model without a choice the text is empty, and updateValues() then puts in the first laser of
    // the model's list.
    setting.setLaserType(
            MachineInfo::getLaserType(ui->laserForm->currentText(), setting.machineType()));
    // Ends in updateValues(), which fills the driver power fields from the store before
    // setDriverPower() reads them.
    setWorkArea();
    // With custom power on, the stored pair is kept; otherwise the new model's defaults replace
    // it.
    setDriverPower();
    applyModelDependentForm();
}

void UserSettingDialog::setLaserType(int)
{
    store().setLaserType(
            MachineInfo::getLaserType(ui->laserForm->currentText(), store().machineType()));
}

void UserSettingDialog::setWorkArea()
{
    const std::optional<int> width = readInt(ui->areaWidth);
    const std::optional<int> height = readInt(ui->areaHeight);
    // Both sides must read: a width of "300" with a height of "abc" stores neither, and the refill
    // below restores both fields.
    if (width && height)
        store().setWorkArea(QSize(*width, *height));
    updateValues();
}

void UserSettingDialog::setDriverPowerToDefault()
{
    // Fills the two fields only; the values reach the store when setDriverPower() reads them back.
    const auto [x, y] = MachineMapping::defaultDriverPower(store().machineType());
    ui->driverPowerX->setText(QString::number(x));
    ui->driverPowerY->setText(QString::number(y));
}

void UserSettingDialog::setDriverPower()
{
    // Without custom power whatever was typed is overwritten here, so only the model's defaults
    // can be stored.
    if (!store().useCustomDriverPower())
        setDriverPowerToDefault();
    const std::optional<int> x = readInt(ui->driverPowerX);
    const std::optional<int> y = readInt(ui->driverPowerY);
    // Returns without a refill, so an unreadable entry stays in the field, unlike in
    // setWorkArea().
    if (!x || !y)
        return;
    store().setDriverPower(*x, *y);
    updateValues();
}

void UserSettingDialog::onUseCustomDriverPowerToggled(bool on)
{
    store().setUseCustomDriverPower(on);
    // Read back from the store, so the frame follows what was really kept and not what was asked
    // for.
    const bool custom = store().useCustomDriverPower();
    ui->driverPoserFrame->setEnabled(custom);
    if (!custom)
        setDriverPowerToDefault();
    setDriverPower();
    // Needed because setDriverPower() leaves without a refill when one of the fields does not
    // read.
    updateValues();
}

// The air-assist choice and the hatch-pattern box follow what the stored model offers.
void UserSettingDialog::applyModelDependentForm()
{
    ui->frameBlow->setVisible(LaserParameter::EnableBlowerSetting);
    ui->defaultLaserPattern->setMaximumWidth(
            LaserParameter::EnableVerticalHatching ? PatternBoxWidth : 0);
}

// ---- Unit / Display tab -----------------------------------------------------------------------

void UserSettingDialog::setDisplayUnit(int index)
{
    // Any row other than 1 counts as millimetres, including -1 for no selection.
    store().setDisplayUnit(index == 1 ? QPageSize::Inch : QPageSize::Millimeter);
    // Changing the unit replaces a spacing the user has typed with the default of the new unit, 50
    // or 25.4.
    applyGridSpacingOfUnit();
    updateValues();
}

void UserSettingDialog::onDisplayUnitSettingChanged()
{
    // Does the same follow-up as setDisplayUnit(), for a unit that is already in the store.
    applyGridSpacingOfUnit();
    updateValues();
}

void UserSettingDialog::applyGridSpacingOfUnit()
{
    store().setGridLineSpacing(store().displayUnit() == QPageSize::Inch ? DefaultGridLineSpacingInch
                                                                        : DefaultGridLineSpacingMM);
}

void UserSettingDialog::onDisplayGridToggled(bool on)
{
    store().setDisplayCanvasGrid(on);
}

void UserSettingDialog::onGridLineSpacingEdited()
{
    // Text that does not read leaves the store alone, and the refill puts the stored number back
    // in the field. The other single-number handlers that end in updateValues() work in the same
    // way.
    if (const std::optional<double> spacing = readDouble(ui->gridLineSpacing))
        store().setGridLineSpacing(*spacing);
    updateValues();
}

void UserSettingDialog::onGridSubdivisionsEdited()
{
    if (const std::optional<int> subdivisions = readInt(ui->gridSubdivisions))
        store().setGridSubdivisions(*subdivisions);
    updateValues();
}

void UserSettingDialog::onShowPreviewDirectionCheckToggled(bool on)
{
    store().setShowPreviewDirection(on);
}

void UserSettingDialog::onShowPreviewSeekLineCheckToggled(bool on)
{
    store().setShowPreviewSeekLine(on);
}

void UserSettingDialog::onPreviewFeedWidthEdited()
{
    // Unreadable text counts as 0, which the store raises to its thinnest pen.
    store().setPreviewFeedPenWidth(readDouble(ui->previewFeedWidth).value_or(0.0));
}

// ---- Processing tab ---------------------------------------------------------------------------

void UserSettingDialog::setSeekMode(int index)
{
    store().setSeekMode(index == 1 ? GCodeConfig::Quality : GCodeConfig::Default);
    // The refill also turns to the guide page of the chosen mode and enables the default-mode
    // speed field only for row 0.
    updateValues();
}

void UserSettingDialog::onDefaultModeSeekSpeedEdited()
{
    if (const std::optional<int> speed = readInt(ui->defaultModeSeekSpeedEdit))
        store().setDefaultModeSeekSpeed(*speed);
    updateValues();
}

void UserSettingDialog::onMaintenanceSeekSpeedEdited()
{
    if (const std::optional<int> speed = readInt(ui->maintenanceSeekSpeedEdit))
        store().setMaintenanceSeekSpeed(*speed);
    updateValues();
}

void UserSettingDialog::onUseSubpathIterationToggled(bool on)
{
    store().setUseSubpathIteration(on);
    updateValues();
}

void UserSettingDialog::setEngraveDirection(int index)
{
    store().setEngraveVerDirection(index == 1 ? GCodeConfig::BottomToTop
                                              : GCodeConfig::TopToBottom);
    updateValues();
}

// ---- Correction tab ---------------------------------------------------------------------------

void UserSettingDialog::setExpansion()
{
    const std::optional<double> x = readDouble(ui->expansionX);
    const std::optional<double> y = readDouble(ui->expansionY);
    // Both fields are stored together, as the text shown. An X of 100.12346 is displayed as
    // "100.1235", so finishing an edit of Y alone stores X as 100.1235.
    if (x && y)
        store().setExpansion(*x, *y);
    updateValues();
}

void UserSettingDialog::setXAxisAngle()
{
    if (const std::optional<double> angle = readDouble(ui->xAxisAngle))
        store().setXAxisTilt(*angle);
    updateValues();
}

void UserSettingDialog::onExpansionResetButtonPushed()
{
    store().setExpansion(100.0, 100.0);
    updateValues();
}

void UserSettingDialog::onXAxisTiltResetButtonPushed()
{
    store().setXAxisTilt(0.0);
    updateValues();
}

void UserSettingDialog::setScanCorrectionValue()
{
    store().setScanCorrectionValue(ui->scanCorrectionWidget->getValue());
    // Rebuilds the table from the stored value, so blank rows beyond the padding disappear. This
    // does not loop, because setValue() emits no valueChanged().
    updateValues();
}

void UserSettingDialog::onImportScanCorrectionButtonPushed()
{
    const QString path
            = m_chooseOpenFile(tr("Open Scan Correction Parameter File"),
                               QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
                               ScanCorrectionFilter);
    if (path.isEmpty())
        return;
    QString refused;
    // Stays negative unless the file is over the size limit; a value of 0 or more marks that case
    // and goes into the message.
    qint64 tooLarge = -1;
    const std::optional<QByteArray> text
            = RegularFile::readWithin(path, ScanCorrectionValue::MaxFileBytes, &tooLarge, &refused,
                                      QIODevice::ReadOnly | QIODevice::Text);
    // Tested before the missing text, so that an oversized file gets the message that names the
    // limit.
    if (tooLarge >= 0) {
        m_reportError(tr("Import Failed"),
                      RegularFile::tooLargeRefusal(QDir::toNativeSeparators(path), tooLarge,
                                                   ScanCorrectionValue::MaxFileBytes));
        return;
    }
    if (!text) {
        m_reportError(tr("Import Failed"), refused);
        return;
    }
    const std::optional<ScanCorrectionValue> value = readScanCorrection(*text);
    // Returns before the store is touched, so a file of the wrong kind leaves the present
    // correction in force.
    if (!value) {
        m_reportError(tr("Import Failed"),
                      tr("\"%1\" is not a scan correction parameter file. The table was left as "
                         "it is.")
                              .arg(QDir::toNativeSeparators(path)));
        return;
    }
    // Goes into the store like a typed edit, so rejecting the dialog drops an import as well.
    store().setScanCorrectionValue(*value);
    updateValues();
}

void UserSettingDialog::onExportScanCorrectionButtonPushed()
{
    const QString path
            = m_chooseSaveFile(QStringLiteral("Export Scan Correction Parameter File"),
                               QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
                                       + QStringLiteral("/ScanCorrection"),
                               ScanCorrectionFilter);
    if (path.isEmpty())
        return;
    // Written aside and moved into place, so a failed export leaves an older file whole.
    QSaveFile file(path);
    // The steps stop at the first failure; write() reports one as -1. Only commit() replaces the
    // target, so an earlier failure leaves it as it was. The table on screen is what gets
    // exported.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Text)
                         && file.write(ui->scanCorrectionWidget->getValue().toJson().toUtf8()) >= 0
                         && file.commit();
    if (!written) {
        m_reportError(tr("Export Failed"),
                      tr("The scan correction parameters could not be written to \"%1\": %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

// ---- Import tab -------------------------------------------------------------------------------

void UserSettingDialog::setAutoPathJoin()
{
    // The switch and the distance are stored as a pair. If the distance does not read, a click on
    // the check box is not stored either, and the refill sets the box back.
    if (const std::optional<double> distance = readDouble(ui->autoPathJoinDistance))
        store().setAutoPathJoin(ui->autoPathJoin->isChecked(), *distance);
    updateValues();
}

void UserSettingDialog::setOpenEditorOnRasterImport(bool open)
{
    store().setOpenEditorOnRasterImport(open);
    updateValues();
}

void UserSettingDialog::setDxfImportScaleAndUnit()
{
    // Scale and unit also go together: with an unreadable scale, a newly chosen unit is not stored
    // and the box returns to the old one.
    if (const std::optional<double> scale = readDouble(ui->dxfImportScale)) {
        const int index = ui->dxfImportUnit->currentIndex();
        const UserSetting::Unit unit = index == 1   ? UserSetting::Centimeter
                                       : index == 2 ? UserSetting::Inch
                                                    : UserSetting::Millimeter;
        store().setDxfImportUnitScale(*scale, unit);
    }
    updateValues();
}

void UserSettingDialog::onDefaultLaserPowerEdited()
{
    // Each field is read only if the one before it did, so a filled pitch at the end proves that
    // all five numbers are good. One bad entry stores nothing, and the refill restores every
    // field.
    const std::optional<int> power = readInt(ui->defaultLaserPower);
    const std::optional<int> speed = power ? readInt(ui->defaultLaserSpeed) : std::nullopt;
    const std::optional<int> times = speed ? readInt(ui->defaultLaserTimes) : std::nullopt;
    const std::optional<int> dpi = times ? readInt(ui->defaultLaserDpi) : std::nullopt;
    const std::optional<double> pitch = dpi ? readDouble(ui->defaultLaserPitch) : std::nullopt;
    if (pitch) {
        const Hatch hatch(ui->defaultLaserPattern->currentHatchPattern(), *pitch);
        const Blow blow(ui->defaultLaserBlow->currentBlowPower());
        // Starts from the stored parameters, so values that have no control here are kept.
        LaserParameterValue value = store().defaultParameterValue();
        value.setSpeed(*speed);
        value.setPower(*power);
        value.setTimes(*times);
        value.setDpi(*dpi);
        value.setHatch(hatch);
        value.setBlow(blow);
        store().setDefaultParameterValue(value);
    }
    updateValues();
}

// ---- Other tab --------------------------------------------------------------------------------

void UserSettingDialog::onAutoIntervalToggled(bool on)
{
    ui->autoIntervalValuesFrame->setEnabled(on);
    if (!on) {
        // Overwrites the typed times, so switching intervals off and on again starts from 30 and 5
        // minutes and not from the earlier entries.
        ui->processingDuration->setText(QString::number(IntervalOffRunMinutes));
        ui->intervalDuration->setText(QString::number(IntervalOffPauseMinutes));
    }
    // setText() does not emit editingFinished, so the new times and the switch have to be stored
    // by this call.
    setAutoInterval();
}

void UserSettingDialog::setAutoInterval()
{
    const std::optional<int> run = readInt(ui->processingDuration);
    const std::optional<int> pause = readInt(ui->intervalDuration);
    // Leaves the store and the fields as they are when a time does not read. After switching off
    // this cannot happen, because the fields have just been filled with numbers.
    if (!run || !pause)
        return;
    // The store works in seconds and the fields in minutes: 30 is stored as 1800, and
    // updateValues() divides it back to 30.
    store().setAutoInterval(ui->enableAutoInterval->isChecked(), minutesToSeconds(*run),
                            minutesToSeconds(*pause));
    updateValues();
}

void UserSettingDialog::onEnableAutoUpdateCheckToggled(bool on)
{
    store().setAutoUpdateCheck(on);
}

void UserSettingDialog::onDisplayLanguageSettingChanged(int index)
{
    // Row 0 is Japanese and any other row English. updateValues() maps back the same way, so a
    // stored locale of a third language shows as English.
    store().setDisplayLocale(QLocale(index == 0 ? QLocale::Japanese : QLocale::English));
    updateValues();
}

// ---- life cycle -------------------------------------------------------------------------------

void UserSettingDialog::onAccepted()
{
    // The handlers have already put the edits in the store, so only saving is left. If that fails
    // the user is told, but the edits stay in force in memory.
    if (!store().save())
        m_reportError(tr("Save Failed"), tr("The preferences could not be saved."));
}

void UserSettingDialog::onRejected()
{
    // Replaces the edited values with the saved ones; the controls are then filled again so that
    // they do not keep showing the dropped edits.
    store().load();
    updateValues();
}

void UserSettingDialog::updateValues()
{
    UserSetting &setting = store();
    // Filling the controls must not run their handlers: they write derived defaults (work
    // area, driver power, laser, grid spacing, interval times) back into the store. The states
    // those handlers would set are set here from the stored values instead.
    QObject *const controls[] = {
            ui->modelForm,
            ui->laserForm,
            ui->areaWidth,
            ui->areaHeight,
            ui->useCustomDriverPower,
            ui->driverPowerX,
            ui->driverPowerY,
            ui->unitForm,
            ui->displayGrid,
            ui->gridLineSpacing,
            ui->gridSubdivisions,
            ui->showPreviewDirection,
            ui->showPreviewSeekLine,
            ui->previewFeedWidth,
            ui->seekModeForm,
            ui->defaultModeSeekSpeedEdit,
            ui->maintenanceSeekSpeedEdit,
            ui->useSubpathIteration,
            ui->engraveVerDirectionForm,
            ui->expansionX,
            ui->expansionY,
            ui->xAxisAngle,
            ui->scanCorrectionWidget,
            ui->autoPathJoin,
            ui->autoPathJoinDistance,
            ui->dxfImportScale,
            ui->dxfImportUnit,
            ui->openEditorOnRasterImport,
            ui->defaultLaserPower,
            ui->defaultLaserPitch,
            ui->defaultLaserPattern,
            ui->defaultLaserSpeed,
            ui->defaultLaserDpi,
            ui->defaultLaserTimes,
            ui->defaultLaserBlow,
            ui->enableAutoInterval,
            ui->processingDuration,
            ui->intervalDuration,
            ui->enableAutoUpdateCheck,
            ui->displayLocale,
    };
    // The blockers last until the function returns, so they cover every step below. Each restores
    // the state it found, so a control that a caller has blocked stays blocked. A new control
    // whose handler writes to the store must be added to the list above if it is filled here.
    std::vector<QSignalBlocker> blockers;
    // Room for all blockers at once, so the vector never has to move them while it grows.
    blockers.reserve(std::size(controls));
    for (QObject *control : controls)
        blockers.emplace_back(control);

    // 1. Units.
    ui->unitForm->setCurrentIndex(setting.displayUnit() == QPageSize::Inch ? 1 : 0);
    ui->dxfImportUnit->setCurrentIndex(setting.dxfImportUnit() == UserSetting::Centimeter ? 1
                                       : setting.dxfImportUnit() == UserSetting::Inch     ? 2
                                                                                          : 0);

    // 2. Model, then the laser list of the model shown; refilled here so a reload after Cancel
    // shows the stored laser, not the one of a discarded edit.
    const MachineType model = setting.machineType();
    // Must come before the laser box is filled, because that builder reads the model from the text
    // shown in this box.
    setMachineTypeConboBox(model);
    createLaserTypeComboBox();

    // 3. Processing.
    const int seekMode = setting.seekMode() == GCodeConfig::Quality ? 1 : 0;
    ui->seekModeForm->setCurrentIndex(seekMode);
    ui->defaultModeSeekSpeedEdit->setText(QString::number(setting.defaultModeSeekSpeed()));
    ui->maintenanceSeekSpeedEdit->setText(QString::number(setting.maintenanceSeekSpeed()));
    ui->useSubpathIteration->setChecked(setting.useSubpathIteration());
    ui->engraveVerDirectionForm->setCurrentIndex(
            setting.engraveVerDirection() == GCodeConfig::BottomToTop ? 1 : 0);

    // 4. Work area.
    ui->areaWidth->setText(QString::number(setting.workArea().width()));
    ui->areaHeight->setText(QString::number(setting.workArea().height()));

    // 5. Corrections.
    ui->expansionX->setText(QString::number(setting.expansionX(), 'f', 4));
    ui->expansionY->setText(QString::number(setting.expansionY(), 'f', 4));
    ui->xAxisAngle->setText(QString::number(setting.xAxisTilt(), 'f', 4));
    // Rebuilds the whole table, which also clears the selection in it.
    ui->scanCorrectionWidget->setValue(setting.scanCorrectionValue());

    // 6. Driver power.
    ui->driverPowerX->setText(QString::number(setting.driverPowerX()));
    ui->driverPowerY->setText(QString::number(setting.driverPowerY()));
    ui->useCustomDriverPower->setChecked(setting.useCustomDriverPower());
    // The toggled handler that normally sets this is blocked, so the frame is set directly.
    ui->driverPoserFrame->setEnabled(setting.useCustomDriverPower());

    // 7. Intervals.
    ui->enableAutoInterval->setChecked(setting.autoIntervalEnabled());
    ui->autoIntervalValuesFrame->setEnabled(setting.autoIntervalEnabled());
    // Whole minutes only: 90 seconds show as 1, and the next edit of either time stores 60.
    ui->processingDuration->setText(QString::number(setting.autoIntervalRunTime() / 60));
    ui->intervalDuration->setText(QString::number(setting.autoIntervalPauseTime() / 60));

    // 8. Display.
    ui->displayGrid->setChecked(setting.displayCanbasGrid());
    ui->gridLineSpacing->setText(QString::number(setting.gridLineSpacing(), 'g', 6));
    ui->gridSubdivisions->setText(QString::number(setting.gridSubdivisions()));
    ui->showPreviewDirection->setChecked(setting.showPreviewDirection());
    ui->showPreviewSeekLine->setChecked(setting.showPreviewSeekLine());
    ui->previewFeedWidth->setText(QString::number(setting.previewFeedPen().widthF(), 'f', 2));

    // 9. Import options.
    ui->autoPathJoin->setChecked(setting.autoPathJoin());
    ui->autoPathJoinDistance->setText(QString::number(setting.autoPathJoinDistance(), 'f', 3));
    ui->openEditorOnRasterImport->setChecked(setting.openEditorOnRasterImport());
    // The text is what a later change of the unit stores along with it: 1.23456 is shown as
    // "1.235" and would be kept as 1.235.
    ui->dxfImportScale->setText(QString::number(setting.dxfImportScale(), 'f', 3));

    // 10. Default laser parameters.
    const LaserParameterValue parameter = setting.defaultParameterValue();
    ui->defaultLaserPower->setText(QString::number(parameter.power));
    ui->defaultLaserSpeed->setText(QString::number(parameter.speed));
    ui->defaultLaserTimes->setText(QString::number(parameter.times));
    ui->defaultLaserDpi->setText(QString::number(parameter.dpi));
    ui->defaultLaserPitch->setText(QString::number(parameter.hatch.pitch(), 'g', 6));
    ui->defaultLaserPattern->setHatchPattern(parameter.hatch.pattern());
    ui->defaultLaserBlow->setBlowPower(parameter.blow.power());
    // Comes after the values are filled in; it changes only visibility and width, not what the
    // controls hold.
    applyModelDependentForm();

    // 11. Other.
    ui->enableAutoUpdateCheck->setChecked(setting.autoUpdateCheck());
    ui->displayLocale->setCurrentIndex(setting.displayLocale().language() == QLocale::Japanese ? 0
                                                                                               : 1);

    // 12. Seek-mode page.
    ui->defaultModeSeekSpeedEdit->setEnabled(seekMode == 0);
    // The pages follow the rows of the seek mode box, with 0 for default and 1 for quality.
    ui->seekModeGuideStackWidget->setCurrentIndex(seekMode);

    // 13. What the model allows.
    const bool choice = hasLaserChoice(model);
    ui->laserForm->setEnabled(choice);
    if (!choice) {
        const QList<LaserType> lasers = MachineInfo::getLaserTypeList(model);
        // The one place where this function writes to the store. After a switch from a model with
        // a laser choice, the stored laser may not fit the new model, so the first in its list is
        // taken. The empty test protects first().
        if (!lasers.isEmpty() && lasers.first() != setting.laserType())
            setting.setLaserType(lasers.first());
    }
    // Depends on the stored model, so it is worked out anew on each refill and follows a change of
    // model at once.
    ui->groupWorkArea->setEnabled(hasMachineGroups(model));
    ui->groupDriverPower->setEnabled(hasMachineGroups(model));
    update();
}

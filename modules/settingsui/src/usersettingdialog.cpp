#include "usersettingdialog.h"

#include "scancorrectionwidget.h"

#include <document/laserparameter.h>
#include <machine/machinemapping.h>
#include <setting/usersetting.h>
#include <widgets/blowcombobox.h>
#include <widgets/hatchcombobox.h>
#include <widgets/messagedialog.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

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
    return type == MachineType::TolvarLaserMini || type == MachineType::NibbetLaser;
}

bool hasMachineGroups(MachineType type)
{
    return type == MachineType::TolvarLaserMini || type == MachineType::TolvarLaserCo2
           || type == MachineType::TolvarLaserDS;
}

UserSetting &store()
{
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
    const int value = edit->text().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Minutes as seconds, held inside int so that a huge entry is limited by the store rather than
// wrapping round to a small or negative time.
int minutesToSeconds(int minutes)
{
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
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject object = document.object();
    const QString table = QStringLiteral("x");
    if (!object.value(table).isArray()) {
        if (!object.value(QStringLiteral("value")).isArray())
            return std::nullopt;
        object.insert(table, object.take(QStringLiteral("value")));
    }
    ScanCorrectionValue value = ScanCorrectionValue::fromJson(
            QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    // The table shows offsets limited to the editor's range; the store must hold what is shown,
    // or jobs would be shifted by an amount the user never sees.
    for (double &offset : value.x())
        offset = std::clamp(offset, ScanCorrectionValue::MinValue, ScanCorrectionValue::MaxValue);
    return value;
}

QPlainTextEdit *note(const QString &text, int lines, const char *name)
{
    auto *edit = new QPlainTextEdit(text);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setUndoRedoEnabled(false);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setFocusPolicy(Qt::NoFocus);
    // The notes use the 12-pixel font of the style sheet; room for the lines they wrap to.
    QFont font = edit->font();
    font.setPixelSize(12);
    edit->setFixedHeight(lines * QFontMetrics(font).lineSpacing() + 10);
    return edit;
}

QLabel *unitLabel(const QString &text, const char *name = nullptr)
{
    auto *label = new QLabel(text);
    label->setProperty("unit", true);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLineEdit *lineEdit(const char *name, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedWidth(100);
    edit->setAlignment(alignment | Qt::AlignVCenter);
    return edit;
}

QCheckBox *checkBox(const QString &text, const char *name)
{
    auto *box = new QCheckBox(text);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QComboBox *comboBox(const char *name)
{
    auto *box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QGroupBox *group(const QString &title, const char *name)
{
    auto *box = new QGroupBox(title);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPushButton *button(const QString &text, const char *name)
{
    auto *push = new QPushButton(text);
    push->setObjectName(QString::fromLatin1(name));
    push->setAutoDefault(false);
    return push;
}

// One labelled field of a group: label on the right of its column, the field, its unit. A
// field without a unit spans the unit column, so a wide combo box does not push the units of
// the fields below it to the right.
void addField(QGridLayout *grid, const QString &label, QWidget *field, QLabel *unit = nullptr)
{
    const int row = grid->count() == 0 ? 0 : grid->rowCount();
    auto *text = new QLabel(label);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(text, row, 0);
    if (unit) {
        grid->addWidget(field, row, 1);
        grid->addWidget(unit, row, 2);
    } else {
        grid->addWidget(field, row, 1, 1, 2, Qt::AlignLeft);
    }
    grid->setColumnStretch(3, 1);
}

QGridLayout *fieldGrid()
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    return grid;
}

QWidget *tabPage(const char *name)
{
    auto *page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    return page;
}

const char *const StyleSheet = R"(
QTabWidget#tabWidget::pane { background-color: #e2e2e2; }
#tabWidget QWidget { font-size: 13px; }
#tabWidget QGroupBox {
    background-color: #ddd;
    border: 1px solid #c6c6c6;
    border-radius: 2px;
    margin-top: 18px;
    padding: 2px;
}
#tabWidget QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 4px;
    padding: 0 2px;
}
#tabWidget QPlainTextEdit { background: transparent; font-size: 12px; }
#tabWidget QLabel[unit="true"] { color: #666; font-size: 12px; }
#tabWidget QLabel#label_32 { color: #555; font-size: 12px; background: transparent; }
#tabWidget QStackedWidget#seekModeGuideStackWidget,
#tabWidget QWidget#seekGuidePage1, #tabWidget QWidget#seekGuidePage1_2 { background: transparent; }
)";

} // namespace

UserSettingDialog::UserSettingDialog(QWidget *parent)
    : QDialog(parent)
    , m_reportError([this](const QString &title, const QString &text) {
        MessageDialog box(MessageDialog::Caution, this);
        box.setTitle(title);
        box.setDescription(text);
        box.exec();
    })
    , m_chooseOpenFile([](const QString &caption, const QString &proposed, const QString &filter) {
        return QFileDialog::getOpenFileName(nullptr, caption, proposed, filter);
    })
    , m_chooseSaveFile([](const QString &caption, const QString &proposed, const QString &filter) {
        return QFileDialog::getSaveFileName(nullptr, caption, proposed, filter);
    })
{
    buildForm();
    m_tabWidget->setCurrentIndex(0);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    createMachineTypeComboBox();
    createLaserTypeComboBox();
    createDisplayUnitComboBox();
    createSeekModeComboBox();
    createEngraveDirectionCombobox();
    createDxfImportUnitCombobox();

    setupSignalSlotConnections();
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
    m_tabWidget->setStyleSheet(QString::fromLatin1(StyleSheet));
    layout->addWidget(m_tabWidget);
    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttonBox);

    m_tabWidget->addTab(buildMachineTab(), tr("Machine"));
    m_tabWidget->addTab(buildUnitDisplayTab(), tr("Unit / Display"));
    m_tabWidget->addTab(buildProcessingTab(), tr("Processing"));
    m_tabWidget->addTab(buildCorrectionTab(), tr("Correction"));
    m_tabWidget->addTab(buildImportTab(), tr("Import"));
    m_tabWidget->addTab(buildOtherTab(), tr("Other"));

    // Tighter than the style's margins, so the correction tab's table keeps its height.
    const QList<QGroupBox *> groups = m_tabWidget->findChildren<QGroupBox *>();
    for (QGroupBox *box : groups) {
        box->layout()->setContentsMargins(8, 4, 8, 6);
        box->layout()->setSpacing(4);
    }
}

QWidget *UserSettingDialog::buildMachineTab()
{
    QWidget *page = tabPage("machineTab");
    auto *tabLayout = new QVBoxLayout(page);

    auto *groupSetting = group(tr("Setting"), "groupSetting");
    auto *settingGrid = fieldGrid();
    groupSetting->setLayout(settingGrid);
    m_modelForm = comboBox("modelForm");
    m_modelForm->setMinimumWidth(200);
    m_laserForm = comboBox("laserForm");
    m_laserForm->setMinimumWidth(200);
    addField(settingGrid, tr("Model Type :"), m_modelForm);
    addField(settingGrid, tr("LaserType :"), m_laserForm);
    tabLayout->addWidget(groupSetting);

    m_groupWorkArea = group(tr("Work Area"), "groupWorkArea");
    auto *areaGrid = fieldGrid();
    m_groupWorkArea->setLayout(areaGrid);
    m_areaWidth = lineEdit("areaWidth");
    m_areaHeight = lineEdit("areaHeight");
    addField(areaGrid, tr("width:"), m_areaWidth, unitLabel(tr("[mm]")));
    addField(areaGrid, tr("height:"), m_areaHeight, unitLabel(tr("[mm]")));
    tabLayout->addWidget(m_groupWorkArea);

    m_groupDriverPower = group(tr("Driver Power"), "groupDriverPower");
    auto *powerLayout = new QVBoxLayout(m_groupDriverPower);
    m_useCustomDriverPower = checkBox(tr("Use custom value."), "useCustomDriverPower");
    powerLayout->addWidget(m_useCustomDriverPower);
    m_driverPowerFrame = new QFrame;
    m_driverPowerFrame->setObjectName(QStringLiteral("driverPoserFrame"));
    m_driverPowerFrame->setEnabled(false);
    auto *powerGrid = fieldGrid();
    powerGrid->setContentsMargins(0, 0, 0, 0);
    m_driverPowerFrame->setLayout(powerGrid);
    m_driverPowerX = lineEdit("driverPowerX");
    m_driverPowerY = lineEdit("driverPowerY");
    addField(powerGrid, tr("X :"), m_driverPowerX);
    addField(powerGrid, tr("Y :"), m_driverPowerY);
    powerLayout->addWidget(m_driverPowerFrame);
    powerLayout->addWidget(
            note(tr("Adjust the current value flowing to the motor. There is usually no need to "
                    "change this. If out-of-phase occurs frequently, adjusting this value may "
                    "improve it."),
                 2, "plainTextEdit_6"));
    tabLayout->addWidget(m_groupDriverPower);
    tabLayout->addStretch();
    return page;
}

QWidget *UserSettingDialog::buildUnitDisplayTab()
{
    QWidget *page = tabPage("unitDisplayTab");
    auto *tabLayout = new QVBoxLayout(page);

    auto *unitGroup = group(tr("Unit"), "groupBox_2");
    auto *unitGrid = fieldGrid();
    unitGroup->setLayout(unitGrid);
    m_unitForm = comboBox("unitForm");
    m_unitForm->setMinimumWidth(140);
    addField(unitGrid, tr("Display Unit :"), m_unitForm);
    tabLayout->addWidget(unitGroup);

    auto *displayGroup = group(tr("Display"), "groupBox_3");
    auto *displayLayout = new QVBoxLayout(displayGroup);
    m_displayGrid = checkBox(tr("Show grid."), "displayGrid");
    displayLayout->addWidget(m_displayGrid);
    auto *gridGrid = fieldGrid();
    m_gridLineSpacing = lineEdit("gridLineSpacing");
    m_gridSubdivisions = lineEdit("gridSubdivisions");
    addField(gridGrid, tr("Grid Line Spacing:"), m_gridLineSpacing,
             unitLabel(tr("[mm]"), "gridLineUnitLabel"));
    addField(gridGrid, tr("Subdivisions:"), m_gridSubdivisions);
    displayLayout->addLayout(gridGrid);
    tabLayout->addWidget(displayGroup);

    auto *previewGroup = group(tr("Preview"), "groupBox_11");
    auto *previewLayout = new QVBoxLayout(previewGroup);
    m_showPreviewDirection = checkBox(tr("Show direction"), "showPreviewDirection");
    m_showPreviewSeekLine = checkBox(tr("Show seek line"), "showPreviewSeekLine");
    previewLayout->addWidget(m_showPreviewDirection);
    previewLayout->addWidget(m_showPreviewSeekLine);
    auto *widthGrid = fieldGrid();
    m_previewFeedWidth = lineEdit("previewFeedWidth");
    addField(widthGrid, tr("Line Width:"), m_previewFeedWidth,
             unitLabel(tr("[mm]"), "feedLineUnitLabel"));
    previewLayout->addLayout(widthGrid);
    previewLayout->addWidget(
            note(tr("Specify the line width at preview. By setting it to the actual laser width, "
                    "you can get close to the impression of the finish."),
                 2, "plainTextEdit_7"));
    tabLayout->addWidget(previewGroup);
    tabLayout->addStretch();
    return page;
}

QWidget *UserSettingDialog::buildProcessingTab()
{
    QWidget *page = tabPage("seekSpeedTab");
    auto *tabLayout = new QVBoxLayout(page);

    auto *seekGroup = group(tr("Seek Speed"), "groupBox_8");
    auto *seekLayout = new QVBoxLayout(seekGroup);
    auto *seekGrid = fieldGrid();
    m_seekModeForm = comboBox("seekModeForm");
    m_seekModeForm->setMinimumWidth(140);
    m_defaultModeSeekSpeedEdit = lineEdit("defaultModeSeekSpeedEdit");
    addField(seekGrid, tr("Mode :"), m_seekModeForm);
    addField(seekGrid, tr("Speed :"), m_defaultModeSeekSpeedEdit, unitLabel(tr("[mm/min]")));
    seekLayout->addLayout(seekGrid);
    m_seekModeGuideStackWidget = new QStackedWidget;
    m_seekModeGuideStackWidget->setObjectName(QStringLiteral("seekModeGuideStackWidget"));
    const auto guidePage = [](const char *name, QPlainTextEdit *text) {
        QWidget *guide = tabPage(name);
        auto *guideLayout = new QVBoxLayout(guide);
        guideLayout->setContentsMargins(0, 0, 0, 0);
        guideLayout->addWidget(text);
        return guide;
    };
    m_seekModeGuideStackWidget->addWidget(guidePage(
            "seekGuidePage1",
            note(tr("In this mode, the seek speed during processing is set to a constant value."),
                 2, "plainTextEdit_3")));
    m_seekModeGuideStackWidget->addWidget(guidePage(
            "seekGuidePage1_2",
            note(tr("In this mode, seek speed is adjusted to processing speed. Sharp speed change "
                    "is reduced, but in most cases processing time will be longer."),
                 2, "plainTextEdit_4")));
    seekLayout->addWidget(m_seekModeGuideStackWidget);
    tabLayout->addWidget(seekGroup);

    auto *maintenanceGroup = group(tr("Seek Speed (Maintenance)"), "groupBox_9");
    auto *maintenanceLayout = new QVBoxLayout(maintenanceGroup);
    auto *maintenanceGrid = fieldGrid();
    m_maintenanceSeekSpeedEdit = lineEdit("maintenanceSeekSpeedEdit");
    addField(maintenanceGrid, tr("Speed :"), m_maintenanceSeekSpeedEdit, unitLabel(tr("[mm/min]")));
    maintenanceLayout->addLayout(maintenanceGrid);
    maintenanceLayout->addWidget(note(tr("Set the seek speed for position and range confirmation."),
                                      1, "plainTextEdit_5"));
    tabLayout->addWidget(maintenanceGroup);

    auto *iterationGroup = group(tr("Iterative processing (vector stroke)"), "groupBox_13");
    auto *iterationLayout = new QVBoxLayout(iterationGroup);
    m_useSubpathIteration = checkBox(tr("Perform processing repeatedly for each subpath."),
                                     "useSubpathIteration");
    iterationLayout->addWidget(m_useSubpathIteration);
    iterationLayout->addWidget(
            note(tr("Example: When there are multiple pieces for a single vector item (i.e., a "
                    "\"◯\" and a \"△\" as part of one item), and \"Times\" is set as 2 or more, "
                    "the machine will process like items together.\n"
                    "[Enable]: ◯ > ◯ > △ > △  |  [Disable]: ◯ > △ > ◯ > △"),
                 4, "plainTextEdit_9"));
    tabLayout->addWidget(iterationGroup);

    auto *directionGroup = group(tr("Engraving Direction"), "groupBox_5");
    auto *directionGrid = fieldGrid();
    directionGroup->setLayout(directionGrid);
    m_engraveVerDirectionForm = comboBox("engraveVerDirectionForm");
    m_engraveVerDirectionForm->setMinimumWidth(140);
    addField(directionGrid, tr("Direction:"), m_engraveVerDirectionForm);
    tabLayout->addWidget(directionGroup);
    tabLayout->addStretch();
    return page;
}

QWidget *UserSettingDialog::buildCorrectionTab()
{
    QWidget *page = tabPage("offsetTab");
    auto *tabLayout = new QVBoxLayout(page);

    auto *sizeGroup = group(tr("Size Correction"), "groupBox_6");
    auto *sizeLayout = new QVBoxLayout(sizeGroup);
    auto *sizeGrid = fieldGrid();
    m_expansionX = lineEdit("expansionX", Qt::AlignRight);
    m_expansionY = lineEdit("expansionY", Qt::AlignRight);
    m_expansionResetButton = button(tr("reset"), "expansionResetButton");
    addField(sizeGrid, tr("X-Direction :"), m_expansionX, unitLabel(tr("%")));
    addField(sizeGrid, tr("Y-Direction :"), m_expansionY, unitLabel(tr("%")));
    sizeGrid->addWidget(m_expansionResetButton, 0, 4, 2, 1, Qt::AlignVCenter);
    sizeLayout->addLayout(sizeGrid);
    sizeLayout->addWidget(note(tr("Scale the shape by the specified percentage in each direction."),
                               1, "plainTextEdit"));
    tabLayout->addWidget(sizeGroup);

    auto *tiltGroup = group(tr("X-Axis Tilt"), "groupBox_12");
    auto *tiltLayout = new QVBoxLayout(tiltGroup);
    auto *tiltGrid = fieldGrid();
    m_xAxisAngle = lineEdit("xAxisAngle");
    m_xAxisTiltResetButton = button(tr("reset"), "xAxisTiltResetButton");
    addField(tiltGrid, tr("Angle :"), m_xAxisAngle, unitLabel(QStringLiteral("°")));
    tiltGrid->addWidget(m_xAxisTiltResetButton, 0, 4);
    tiltLayout->addLayout(tiltGrid);
    tiltLayout->addWidget(
            note(tr("Apply shear to objects to correct X-axis tilt. Enter a negative value to "
                    "correct if it is tilted to the right. If an object exists at the very end "
                    "of the work area, it may touch the limit switch during machining."),
                 3, "plainTextEdit_8"));
    tabLayout->addWidget(tiltGroup);

    auto *scanGroup = group(tr("Scan Correction"), "groupBox_4");
    auto *scanLayout = new QVBoxLayout(scanGroup);
    auto *tableRow = new QHBoxLayout;
    m_scanCorrectionWidget = new ScanCorrectionWidget;
    m_scanCorrectionWidget->setObjectName(QStringLiteral("scanCorrectionWidget"));
    m_scanCorrectionWidget->setMinimumSize(300, 150);
    m_scanCorrectionWidget->setMaximumHeight(200);
    tableRow->addWidget(m_scanCorrectionWidget, 1);
    auto *fileButtons = new QVBoxLayout;
    m_importScanCorrectionButton = button(tr("Import"), "importScanCorrectionButton");
    m_exportScanCorrectionButton = button(tr("Export"), "exportScanCorrectionButton");
    fileButtons->addWidget(m_importScanCorrectionButton);
    fileButtons->addWidget(m_exportScanCorrectionButton);
    fileButtons->addStretch();
    tableRow->addLayout(fileButtons);
    scanLayout->addLayout(tableRow);
    QPlainTextEdit *scanNote = note(tr("Corrects the deviation in the scanning direction during "
                                       "raster processing and vector fill processing."),
                                    2, "plainTextEdit_11");
    scanNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scanLayout->addWidget(scanNote);
    tabLayout->addWidget(scanGroup);
    tabLayout->addStretch();
    return page;
}

QWidget *UserSettingDialog::buildImportTab()
{
    QWidget *page = tabPage("importTab");
    auto *tabLayout = new QVBoxLayout(page);

    auto *joinGroup = group(tr("Optimization"), "groupBox_14");
    auto *joinLayout = new QVBoxLayout(joinGroup);
    m_autoPathJoin = checkBox(tr("Automatic path joining"), "autoPathJoin");
    joinLayout->addWidget(m_autoPathJoin);
    auto *joinGrid = fieldGrid();
    m_autoPathJoinDistance = lineEdit("autoPathJoinDistance");
    addField(joinGrid, tr("Distance:"), m_autoPathJoinDistance, unitLabel(tr("[mm]")));
    joinLayout->addLayout(joinGrid);
    tabLayout->addWidget(joinGroup);

    auto *dxfGroup = group(tr("DXF Import"), "groupBox_15");
    auto *dxfLayout = new QVBoxLayout(dxfGroup);
    dxfLayout->addWidget(new QLabel(tr("DXF scale")));
    auto *dxfRow = new QHBoxLayout;
    dxfRow->addWidget(new QLabel(tr("1 unit =")));
    m_dxfImportScale = lineEdit("dxfImportScale");
    dxfRow->addWidget(m_dxfImportScale);
    m_dxfImportUnit = comboBox("dxfImportUnit");
    m_dxfImportUnit->setMinimumWidth(70);
    dxfRow->addWidget(m_dxfImportUnit);
    dxfRow->addStretch();
    dxfLayout->addLayout(dxfRow);
    tabLayout->addWidget(dxfGroup);

    auto *rasterGroup = group(tr("Raster Import"), "groupBox_17");
    auto *rasterLayout = new QVBoxLayout(rasterGroup);
    m_openEditorOnRasterImport
            = checkBox(tr("Open the Image Editor when a raster image is imported."),
                       "openEditorOnRasterImport");
    rasterLayout->addWidget(m_openEditorOnRasterImport);
    tabLayout->addWidget(rasterGroup);

    auto *defaultGroup = group(tr("Default Parameter"), "groupBox_7");
    auto *defaultLayout = new QVBoxLayout(defaultGroup);
    defaultLayout->addWidget(note(tr("Sets the default parameters. These will be applied when "
                                     "adding a item."),
                                  1, "plainTextEdit_2"));
    auto *parameterGrid = new QGridLayout;
    parameterGrid->setColumnStretch(0, 1);
    parameterGrid->setColumnStretch(1, 1);
    const auto field = [&](const char *frameName, const QString &label,
                           std::initializer_list<QWidget *> widgets, int row, int column) {
        auto *frame = new QFrame;
        frame->setObjectName(QString::fromLatin1(frameName));
        auto *frameLayout = new QHBoxLayout(frame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        auto *text = new QLabel(label);
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        text->setMinimumWidth(60);
        frameLayout->addWidget(text);
        for (QWidget *widget : widgets)
            frameLayout->addWidget(widget);
        frameLayout->addStretch();
        parameterGrid->addWidget(frame, row, column);
        return frame;
    };
    m_defaultLaserPower = lineEdit("defaultLaserPower");
    m_defaultLaserPitch = lineEdit("defaultLaserPitch");
    m_defaultLaserPattern = new HatchComboBox;
    m_defaultLaserPattern->setObjectName(QStringLiteral("defaultLaserPattern"));
    m_defaultLaserPattern->setMaximumWidth(45);
    m_defaultLaserSpeed = lineEdit("defaultLaserSpeed");
    m_defaultLaserDpi = lineEdit("defaultLaserDpi");
    m_defaultLaserTimes = lineEdit("defaultLaserTimes");
    m_defaultLaserBlow = new BlowComboBox;
    m_defaultLaserBlow->setObjectName(QStringLiteral("defaultLaserBlow"));
    m_defaultLaserBlow->setFixedWidth(100);
    field("framePower", tr("Power:"), {m_defaultLaserPower}, 0, 0);
    field("frameHatch", tr("Hatch:"), {m_defaultLaserPitch, m_defaultLaserPattern}, 0, 1);
    field("frameSpeed", tr("Speed:"), {m_defaultLaserSpeed}, 1, 0);
    field("frameDPI", tr("DPI:"), {m_defaultLaserDpi}, 1, 1);
    field("frameTimes", tr("Times:"), {m_defaultLaserTimes}, 2, 0);
    m_frameBlow = field("frameBlow", tr("Blow:"), {m_defaultLaserBlow}, 2, 1);
    defaultLayout->addLayout(parameterGrid);
    tabLayout->addWidget(defaultGroup);
    tabLayout->addStretch();
    return page;
}

QWidget *UserSettingDialog::buildOtherTab()
{
    QWidget *page = tabPage("otherTab");
    auto *tabLayout = new QVBoxLayout(page);

    auto *intervalGroup = group(tr("Intervals"), "groupBox");
    auto *intervalLayout = new QVBoxLayout(intervalGroup);
    m_enableAutoInterval = checkBox(tr("Enable automatic intervals."), "enableAutoInterval");
    intervalLayout->addWidget(m_enableAutoInterval);
    m_autoIntervalValuesFrame = new QFrame;
    m_autoIntervalValuesFrame->setObjectName(QStringLiteral("autoIntervalValuesFrame"));
    m_autoIntervalValuesFrame->setEnabled(false);
    auto *intervalGrid = fieldGrid();
    intervalGrid->setContentsMargins(0, 0, 0, 0);
    m_autoIntervalValuesFrame->setLayout(intervalGrid);
    m_processingDuration = lineEdit("processingDuration");
    m_intervalDuration = lineEdit("intervalDuration");
    addField(intervalGrid, tr("Processing:"), m_processingDuration, unitLabel(tr("[min]")));
    addField(intervalGrid, tr("Interval:"), m_intervalDuration, unitLabel(tr("[min]")));
    intervalLayout->addWidget(m_autoIntervalValuesFrame);
    intervalLayout->addWidget(
            note(tr("If the continuous processing duration is exceeded, machining will be paused "
                    "for the specified duration.\nThis duration is not added to the estimate "
                    "time."),
                 3, "plainTextEdit_10"));
    tabLayout->addWidget(intervalGroup);

    auto *noticeGroup = group(tr("Notice"), "groupBox_10");
    auto *noticeLayout = new QVBoxLayout(noticeGroup);
    m_enableAutoUpdateCheck
            = checkBox(tr("Enable automatic update notification."), "enableAutoUpdateCheck");
    noticeLayout->addWidget(m_enableAutoUpdateCheck);
    tabLayout->addWidget(noticeGroup);

    auto *languageGroup = group(tr("Display Language"), "groupBox_16");
    auto *languageLayout = new QHBoxLayout(languageGroup);
    m_displayLocale = comboBox("displayLocale");
    m_displayLocale->setMinimumWidth(140);
    m_displayLocale->addItem(QStringLiteral("日本語"));
    m_displayLocale->addItem(QStringLiteral("English"));
    languageLayout->addWidget(m_displayLocale);
    auto *restartLabel = new QLabel(tr("Restart the application to apply this setting."));
    restartLabel->setObjectName(QStringLiteral("label_32"));
    languageLayout->addWidget(restartLabel);
    languageLayout->addStretch();
    tabLayout->addWidget(languageGroup);
    tabLayout->addStretch();
    return page;
}

void UserSettingDialog::setupSignalSlotConnections()
{
    using D = UserSettingDialog;
    connect(m_modelForm, &QComboBox::currentIndexChanged, this, &D::setMachineType);
    connect(m_laserForm, &QComboBox::currentIndexChanged, this, &D::setLaserType);
    connect(m_areaWidth, &QLineEdit::editingFinished, this, &D::setWorkArea);
    connect(m_areaHeight, &QLineEdit::editingFinished, this, &D::setWorkArea);
    connect(m_useCustomDriverPower, &QCheckBox::toggled, this, &D::onUseCustomDriverPowerToggled);
    connect(m_driverPowerX, &QLineEdit::editingFinished, this, &D::setDriverPower);
    connect(m_driverPowerY, &QLineEdit::editingFinished, this, &D::setDriverPower);

    connect(m_unitForm, &QComboBox::currentIndexChanged, this, &D::setDisplayUnit);
    connect(m_displayGrid, &QCheckBox::toggled, this, &D::onDisplayGridToggled);
    connect(m_gridLineSpacing, &QLineEdit::editingFinished, this, &D::onGridLineSpacingEdited);
    connect(m_gridSubdivisions, &QLineEdit::editingFinished, this, &D::onGridSubdivisionsEdited);
    connect(m_showPreviewDirection, &QCheckBox::toggled, this,
            &D::onShowPreviewDirectionCheckToggled);
    connect(m_showPreviewSeekLine, &QCheckBox::toggled, this,
            &D::onShowPreviewSeekLineCheckToggled);
    connect(m_previewFeedWidth, &QLineEdit::editingFinished, this, &D::onPreviewFeedWidthEdited);

    connect(m_seekModeForm, &QComboBox::currentIndexChanged, this, &D::setSeekMode);
    connect(m_defaultModeSeekSpeedEdit, &QLineEdit::editingFinished, this,
            &D::onDefaultModeSeekSpeedEdited);
    connect(m_maintenanceSeekSpeedEdit, &QLineEdit::editingFinished, this,
            &D::onMaintenanceSeekSpeedEdited);
    connect(m_useSubpathIteration, &QCheckBox::toggled, this, &D::onUseSubpathIterationToggled);
    connect(m_engraveVerDirectionForm, &QComboBox::currentIndexChanged, this,
            &D::setEngraveDirection);

    connect(m_expansionX, &QLineEdit::editingFinished, this, &D::setExpansion);
    connect(m_expansionY, &QLineEdit::editingFinished, this, &D::setExpansion);
    connect(m_xAxisAngle, &QLineEdit::editingFinished, this, &D::setXAxisAngle);
    connect(m_expansionResetButton, &QPushButton::clicked, this, &D::onExpansionResetButtonPushed);
    connect(m_xAxisTiltResetButton, &QPushButton::clicked, this, &D::onXAxisTiltResetButtonPushed);
    connect(m_scanCorrectionWidget, &ScanCorrectionWidget::valueChanged, this,
            &D::setScanCorrectionValue);

    connect(m_autoPathJoin, &QCheckBox::toggled, this, &D::setAutoPathJoin);
    connect(m_autoPathJoinDistance, &QLineEdit::editingFinished, this, &D::setAutoPathJoin);
    connect(m_openEditorOnRasterImport, &QCheckBox::toggled, this, &D::setOpenEditorOnRasterImport);
    connect(m_dxfImportScale, &QLineEdit::editingFinished, this, &D::setDxfImportScaleAndUnit);
    connect(m_dxfImportUnit, &QComboBox::currentIndexChanged, this, &D::setDxfImportScaleAndUnit);
    for (QLineEdit *edit : {m_defaultLaserPower, m_defaultLaserSpeed, m_defaultLaserTimes,
                            m_defaultLaserDpi, m_defaultLaserPitch})
        connect(edit, &QLineEdit::editingFinished, this, &D::onDefaultLaserPowerEdited);
    connect(m_defaultLaserPattern, &QComboBox::currentIndexChanged, this,
            &D::onDefaultLaserPowerEdited);
    connect(m_defaultLaserBlow, &QComboBox::currentIndexChanged, this,
            &D::onDefaultLaserPowerEdited);

    connect(m_enableAutoInterval, &QCheckBox::toggled, this, &D::onAutoIntervalToggled);
    connect(m_processingDuration, &QLineEdit::editingFinished, this, &D::setAutoInterval);
    connect(m_intervalDuration, &QLineEdit::editingFinished, this, &D::setAutoInterval);
    connect(m_enableAutoUpdateCheck, &QCheckBox::toggled, this, &D::onEnableAutoUpdateCheckToggled);
    connect(m_displayLocale, &QComboBox::currentIndexChanged, this,
            &D::onDisplayLanguageSettingChanged);
    connect(m_importScanCorrectionButton, &QPushButton::clicked, this,
            &D::onImportScanCorrectionButtonPushed);
    connect(m_exportScanCorrectionButton, &QPushButton::clicked, this,
            &D::onExportScanCorrectionButtonPushed);

    connect(this, &QDialog::accepted, this, &D::onAccepted);
    connect(this, &QDialog::rejected, this, &D::onRejected);
}

void UserSettingDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    updateValues();
}

void UserSettingDialog::setErrorReporter(ErrorReporter reporter)
{
    m_reportError = std::move(reporter);
}

void UserSettingDialog::setOpenFileChooser(FileChooser chooser)
{
    m_chooseOpenFile = std::move(chooser);
}

void UserSettingDialog::setSaveFileChooser(FileChooser chooser)
{
    m_chooseSaveFile = std::move(chooser);
}

void UserSettingDialog::setOnlyMachineTypeMode()
{
    for (int i = 0; i < m_tabWidget->count(); ++i)
        m_tabWidget->setTabEnabled(i, false);
    m_tabWidget->setTabEnabled(0, true);
    m_tabWidget->setCurrentIndex(0);
}

// ---- combo builders -----------------------------------------------------------------------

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

void UserSettingDialog::createDisplayUnitComboBox()
{
    const QSignalBlocker blocker(m_unitForm);
    m_unitForm->clear();
    m_unitForm->addItem(tr("Millimeter"));
    m_unitForm->addItem(tr("Inch"));
}

void UserSettingDialog::createSeekModeComboBox()
{
    const QSignalBlocker blocker(m_seekModeForm);
    m_seekModeForm->clear();
    m_seekModeForm->addItem(QStringLiteral("Default"));
    m_seekModeForm->addItem(QStringLiteral("Quality"));
    m_seekModeForm->setCurrentIndex(static_cast<int>(store().seekMode()));
}

void UserSettingDialog::createEngraveDirectionCombobox()
{
    const QSignalBlocker blocker(m_engraveVerDirectionForm);
    m_engraveVerDirectionForm->clear();
    m_engraveVerDirectionForm->addItem(tr("Top to Bottom"));
    m_engraveVerDirectionForm->addItem(tr("Bottom to Top"));
    m_engraveVerDirectionForm->setCurrentIndex(static_cast<int>(store().engraveVerDirection()));
}

void UserSettingDialog::createDxfImportUnitCombobox()
{
    const QSignalBlocker blocker(m_dxfImportUnit);
    m_dxfImportUnit->clear();
    m_dxfImportUnit->addItem(QStringLiteral("mm"));
    m_dxfImportUnit->addItem(QStringLiteral("cm"));
    m_dxfImportUnit->addItem(QStringLiteral("in"));
}

// ---- Machine tab ------------------------------------------------------------------------------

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
    applyModelDependentForm();
}

void UserSettingDialog::setLaserType(int)
{
    store().setLaserType(
            MachineInfo::getLaserType(m_laserForm->currentText(), store().machineType()));
}

void UserSettingDialog::setWorkArea()
{
    const std::optional<int> width = readInt(m_areaWidth);
    const std::optional<int> height = readInt(m_areaHeight);
    if (width && height)
        store().setWorkArea(QSize(*width, *height));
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
    const std::optional<int> x = readInt(m_driverPowerX);
    const std::optional<int> y = readInt(m_driverPowerY);
    if (!x || !y)
        return;
    store().setDriverPower(*x, *y);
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

// The air-assist choice and the hatch-pattern box follow what the stored model offers.
void UserSettingDialog::applyModelDependentForm()
{
    m_frameBlow->setVisible(LaserParameter::EnableBlowerSetting);
    m_defaultLaserPattern->setMaximumWidth(LaserParameter::EnableVerticalHatching ? PatternBoxWidth
                                                                                  : 0);
}

// ---- Unit / Display tab -----------------------------------------------------------------------

void UserSettingDialog::setDisplayUnit(int index)
{
    store().setDisplayUnit(index == 1 ? QPageSize::Inch : QPageSize::Millimeter);
    applyGridSpacingOfUnit();
    updateValues();
}

void UserSettingDialog::onDisplayUnitSettingChanged()
{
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
    if (const std::optional<double> spacing = readDouble(m_gridLineSpacing))
        store().setGridLineSpacing(*spacing);
    updateValues();
}

void UserSettingDialog::onGridSubdivisionsEdited()
{
    if (const std::optional<int> subdivisions = readInt(m_gridSubdivisions))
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
    store().setPreviewFeedPenWidth(readDouble(m_previewFeedWidth).value_or(0.0));
}

// ---- Processing tab ---------------------------------------------------------------------------

void UserSettingDialog::setSeekMode(int index)
{
    store().setSeekMode(index == 1 ? GCodeConfig::Quality : GCodeConfig::Default);
    updateValues();
}

void UserSettingDialog::onDefaultModeSeekSpeedEdited()
{
    if (const std::optional<int> speed = readInt(m_defaultModeSeekSpeedEdit))
        store().setDefaultModeSeekSpeed(*speed);
    updateValues();
}

void UserSettingDialog::onMaintenanceSeekSpeedEdited()
{
    if (const std::optional<int> speed = readInt(m_maintenanceSeekSpeedEdit))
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
    const std::optional<double> x = readDouble(m_expansionX);
    const std::optional<double> y = readDouble(m_expansionY);
    if (x && y)
        store().setExpansion(*x, *y);
    updateValues();
}

void UserSettingDialog::setXAxisAngle()
{
    if (const std::optional<double> angle = readDouble(m_xAxisAngle))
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
    store().setScanCorrectionValue(m_scanCorrectionWidget->getValue());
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_reportError(tr("Import Failed"),
                      tr("\"%1\" could not be opened: %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    const std::optional<ScanCorrectionValue> value = readScanCorrection(file.readAll());
    file.close();
    if (!value) {
        m_reportError(tr("Import Failed"),
                      tr("\"%1\" is not a scan correction parameter file. The table was left as "
                         "it is.")
                              .arg(QDir::toNativeSeparators(path)));
        return;
    }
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
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Text)
                         && file.write(m_scanCorrectionWidget->getValue().toJson().toUtf8()) >= 0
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
    if (const std::optional<double> distance = readDouble(m_autoPathJoinDistance))
        store().setAutoPathJoin(m_autoPathJoin->isChecked(), *distance);
    updateValues();
}

void UserSettingDialog::setOpenEditorOnRasterImport(bool open)
{
    store().setOpenEditorOnRasterImport(open);
    updateValues();
}

void UserSettingDialog::setDxfImportScaleAndUnit()
{
    if (const std::optional<double> scale = readDouble(m_dxfImportScale)) {
        const int index = m_dxfImportUnit->currentIndex();
        const UserSetting::Unit unit = index == 1   ? UserSetting::Centimeter
                                       : index == 2 ? UserSetting::Inch
                                                    : UserSetting::Millimeter;
        store().setDxfImportUnitScale(*scale, unit);
    }
    updateValues();
}

void UserSettingDialog::onDefaultLaserPowerEdited()
{
    const std::optional<int> power = readInt(m_defaultLaserPower);
    const std::optional<int> speed = power ? readInt(m_defaultLaserSpeed) : std::nullopt;
    const std::optional<int> times = speed ? readInt(m_defaultLaserTimes) : std::nullopt;
    const std::optional<int> dpi = times ? readInt(m_defaultLaserDpi) : std::nullopt;
    const std::optional<double> pitch = dpi ? readDouble(m_defaultLaserPitch) : std::nullopt;
    if (pitch) {
        const Hatch hatch(m_defaultLaserPattern->currentHatchPattern(), *pitch);
        const Blow blow(m_defaultLaserBlow->currentBlowPower());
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
    m_autoIntervalValuesFrame->setEnabled(on);
    if (!on) {
        m_processingDuration->setText(QString::number(IntervalOffRunMinutes));
        m_intervalDuration->setText(QString::number(IntervalOffPauseMinutes));
    }
    setAutoInterval();
}

void UserSettingDialog::setAutoInterval()
{
    const std::optional<int> run = readInt(m_processingDuration);
    const std::optional<int> pause = readInt(m_intervalDuration);
    if (!run || !pause)
        return;
    store().setAutoInterval(m_enableAutoInterval->isChecked(), minutesToSeconds(*run),
                            minutesToSeconds(*pause));
    updateValues();
}

void UserSettingDialog::onEnableAutoUpdateCheckToggled(bool on)
{
    store().setAutoUpdateCheck(on);
}

void UserSettingDialog::onDisplayLanguageSettingChanged(int index)
{
    store().setDisplayLocale(QLocale(index == 0 ? QLocale::Japanese : QLocale::English));
    updateValues();
}

// ---- life cycle -------------------------------------------------------------------------------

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
    UserSetting &setting = store();
    // Filling the controls must not run their handlers: they write derived defaults (work
    // area, driver power, laser, grid spacing, interval times) back into the store. The states
    // those handlers would set are set here from the stored values instead.
    QObject *const controls[] = {
            m_modelForm,
            m_laserForm,
            m_areaWidth,
            m_areaHeight,
            m_useCustomDriverPower,
            m_driverPowerX,
            m_driverPowerY,
            m_unitForm,
            m_displayGrid,
            m_gridLineSpacing,
            m_gridSubdivisions,
            m_showPreviewDirection,
            m_showPreviewSeekLine,
            m_previewFeedWidth,
            m_seekModeForm,
            m_defaultModeSeekSpeedEdit,
            m_maintenanceSeekSpeedEdit,
            m_useSubpathIteration,
            m_engraveVerDirectionForm,
            m_expansionX,
            m_expansionY,
            m_xAxisAngle,
            m_scanCorrectionWidget,
            m_autoPathJoin,
            m_autoPathJoinDistance,
            m_dxfImportScale,
            m_dxfImportUnit,
            m_openEditorOnRasterImport,
            m_defaultLaserPower,
            m_defaultLaserPitch,
            m_defaultLaserPattern,
            m_defaultLaserSpeed,
            m_defaultLaserDpi,
            m_defaultLaserTimes,
            m_defaultLaserBlow,
            m_enableAutoInterval,
            m_processingDuration,
            m_intervalDuration,
            m_enableAutoUpdateCheck,
            m_displayLocale,
    };
    std::vector<QSignalBlocker> blockers;
    blockers.reserve(std::size(controls));
    for (QObject *control : controls)
        blockers.emplace_back(control);

    // 1. Units.
    m_unitForm->setCurrentIndex(setting.displayUnit() == QPageSize::Inch ? 1 : 0);
    m_dxfImportUnit->setCurrentIndex(setting.dxfImportUnit() == UserSetting::Centimeter ? 1
                                     : setting.dxfImportUnit() == UserSetting::Inch     ? 2
                                                                                        : 0);

    // 2. Model, then the laser list of the model shown; refilled here so a reload after Cancel
    // shows the stored laser, not the one of a discarded edit.
    const MachineType model = setting.machineType();
    setMachineTypeConboBox(model);
    createLaserTypeComboBox();

    // 3. Processing.
    const int seekMode = setting.seekMode() == GCodeConfig::Quality ? 1 : 0;
    m_seekModeForm->setCurrentIndex(seekMode);
    m_defaultModeSeekSpeedEdit->setText(QString::number(setting.defaultModeSeekSpeed()));
    m_maintenanceSeekSpeedEdit->setText(QString::number(setting.maintenanceSeekSpeed()));
    m_useSubpathIteration->setChecked(setting.useSubpathIteration());
    m_engraveVerDirectionForm->setCurrentIndex(
            setting.engraveVerDirection() == GCodeConfig::BottomToTop ? 1 : 0);

    // 4. Work area.
    m_areaWidth->setText(QString::number(setting.workArea().width()));
    m_areaHeight->setText(QString::number(setting.workArea().height()));

    // 5. Corrections.
    m_expansionX->setText(QString::number(setting.expansionX(), 'f', 4));
    m_expansionY->setText(QString::number(setting.expansionY(), 'f', 4));
    m_xAxisAngle->setText(QString::number(setting.xAxisTilt(), 'f', 4));
    m_scanCorrectionWidget->setValue(setting.scanCorrectionValue());

    // 6. Driver power.
    m_driverPowerX->setText(QString::number(setting.driverPowerX()));
    m_driverPowerY->setText(QString::number(setting.driverPowerY()));
    m_useCustomDriverPower->setChecked(setting.useCustomDriverPower());
    m_driverPowerFrame->setEnabled(setting.useCustomDriverPower());

    // 7. Intervals.
    m_enableAutoInterval->setChecked(setting.autoIntervalEnabled());
    m_autoIntervalValuesFrame->setEnabled(setting.autoIntervalEnabled());
    m_processingDuration->setText(QString::number(setting.autoIntervalRunTime() / 60));
    m_intervalDuration->setText(QString::number(setting.autoIntervalPauseTime() / 60));

    // 8. Display.
    m_displayGrid->setChecked(setting.displayCanbasGrid());
    m_gridLineSpacing->setText(QString::number(setting.gridLineSpacing(), 'g', 6));
    m_gridSubdivisions->setText(QString::number(setting.gridSubdivisions()));
    m_showPreviewDirection->setChecked(setting.showPreviewDirection());
    m_showPreviewSeekLine->setChecked(setting.showPreviewSeekLine());
    m_previewFeedWidth->setText(QString::number(setting.previewFeedPen().widthF(), 'f', 2));

    // 9. Import options.
    m_autoPathJoin->setChecked(setting.autoPathJoin());
    m_autoPathJoinDistance->setText(QString::number(setting.autoPathJoinDistance(), 'f', 3));
    m_openEditorOnRasterImport->setChecked(setting.openEditorOnRasterImport());
    m_dxfImportScale->setText(QString::number(setting.dxfImportScale(), 'f', 3));

    // 10. Default laser parameters.
    const LaserParameterValue parameter = setting.defaultParameterValue();
    m_defaultLaserPower->setText(QString::number(parameter.power));
    m_defaultLaserSpeed->setText(QString::number(parameter.speed));
    m_defaultLaserTimes->setText(QString::number(parameter.times));
    m_defaultLaserDpi->setText(QString::number(parameter.dpi));
    m_defaultLaserPitch->setText(QString::number(parameter.hatch.pitch(), 'g', 6));
    m_defaultLaserPattern->setHatchPattern(parameter.hatch.pattern());
    m_defaultLaserBlow->setBlowPower(parameter.blow.power());
    applyModelDependentForm();

    // 11. Other.
    m_enableAutoUpdateCheck->setChecked(setting.autoUpdateCheck());
    m_displayLocale->setCurrentIndex(setting.displayLocale().language() == QLocale::Japanese ? 0
                                                                                             : 1);

    // 12. Seek-mode page.
    m_defaultModeSeekSpeedEdit->setEnabled(seekMode == 0);
    m_seekModeGuideStackWidget->setCurrentIndex(seekMode);

    // 13. What the model allows.
    const bool choice = hasLaserChoice(model);
    m_laserForm->setEnabled(choice);
    if (!choice) {
        const QList<LaserType> lasers = MachineInfo::getLaserTypeList(model);
        if (!lasers.isEmpty() && lasers.first() != setting.laserType())
            setting.setLaserType(lasers.first());
    }
    m_groupWorkArea->setEnabled(hasMachineGroups(model));
    m_groupDriverPower->setEnabled(hasMachineGroups(model));
    update();
}

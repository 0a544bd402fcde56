/*
 * Runs UserSetting against a real INI file and checks its defaults, the stored keys, the rules
 * applied on loading, the limits in the setters and the values derived from them. One temporary
 * home serves the whole run, so init() deletes the settings file and resets the static
 * LaserParameter limits, which choosing a machine changes. editEverything() is the shared fixture
 * that moves the preferences off their defaults for the save tests. The tables carry functions as
 * data: an Edit changes a setting, and a Probe reads a value back as a QVariant for comparison.
 */
#include <setting/filepaths.h>
#include <setting/usersetting.h>

#include <document/laserparameter.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

using Probe = std::function<QVariant(const UserSetting &)>;
using Edit = std::function<void(UserSetting &)>;
using FileValues = QList<std::pair<QString, QVariant>>;
// addColumn() and QFETCH pass values through Qt's meta-type system and look them up by type, so
// these types are registered for use as table columns.
Q_DECLARE_METATYPE(Probe)
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(MachineType)

namespace {

// Used for the setter tables. Rows that test loading write the words "nan" and "inf" instead, as a
// text file would hold them.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Writes raw values into the settings file the way a damaged or hand-edited file holds them.
void writeSettings(const FileValues &values)
{
    // The destructor writes the values out when the function returns, so they are in the file
    // before a test calls load(). Asking for the path also creates the data folder if it is
    // missing.
    QSettings settings(FilePaths::userSettingFilePath(), QSettings::IniFormat);
    for (const auto &[key, value] : values)
        settings.setValue(key, value);
}

} // namespace

class tst_UserSetting : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartDefaults();
    void saveWritesEveryKey_data();
    void saveWritesEveryKey();
    void saveRoundTrips();
    void machineLimits_data();
    void machineLimits();
    void loadRules_data();
    void loadRules();
    void setterClamps_data();
    void setterClamps();
    void recentProjectPaths_data();
    void recentProjectPaths();
    void activeWorkArea_data();
    void activeWorkArea();
    void remediationTransform();
    void imageLoadConfig_data();
    void imageLoadConfig();
    void unitNames_data();
    void unitNames();
    void saveReportsWriteErrors();
    void folderSettersSave();
    void updateOnlyOnLoadAndSave();
    void instanceClearedOnDestruction();

private:
    // Shared by all tests and deleted with the test object, so a file left by one test would be
    // seen by the next if init() did not remove it.
    QTemporaryDir m_home;
    // Filled by the handler installed in initTestCase(). cleanup() expects it to be empty, so an
    // unexpected folder failure counts against the test that caused it.
    QStringList m_folderErrors;
};

void tst_UserSetting::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Test mode plus a home of our own: nothing of the user's real settings is read or written.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(data.startsWith(m_home.path()));
    // FilePaths creates only the last folder level. Without its parents each request for the
    // settings path would report an error, and cleanup() would fail every test.
    QVERIFY(QDir().mkpath(QFileInfo(data).path()));
    FilePaths::setFolderCreateErrorHandler(
            [this](const QString &folder) { m_folderErrors.append(folder); });
}

void tst_UserSetting::init()
{
    const QString path = FilePaths::userSettingFilePath();
    // saveReportsWriteErrors() puts a folder where the file belongs and leaves it there if it
    // stops early. QFile::remove() does not delete folders, so this case is handled first.
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    QFile::remove(path);
    m_folderErrors.clear();
    // These are static and outlive a UserSetting, so the machine chosen in one test would
    // otherwise set the limits of the next. The blower starts as true, which is not what the
    // default machine has; firstStartDefaults() relies on that.
    LaserParameter::MaxSpeed = 8000;
    LaserParameter::EnableVerticalHatching = true;
    LaserParameter::EnableBlowerSetting = true;
}

void tst_UserSetting::cleanup()
{
    // A failed check in cleanup() is counted as a failure of the test that has just run.
    QCOMPARE(m_folderErrors, QStringList());
}

void tst_UserSetting::firstStartDefaults()
{
    UserSetting setting;
    // The spy has to exist before load(), since it records only what is emitted after its
    // creation.
    QSignalSpy updated(&setting, &UserSetting::update);
    setting.load();
    QCOMPARE(updated.count(), 1);
    // Loading with no file present gives the defaults and leaves the disk alone; the file first
    // appears with a save.
    QVERIFY(!QFile::exists(FilePaths::userSettingFilePath()));

    QCOMPARE(setting.machineType(), MachineType::TolvarLaserMini);
    QCOMPARE(LaserParameter::MaxSpeed, 8000);
    QVERIFY(LaserParameter::EnableVerticalHatching);
    // init() set this to true, so false shows that load() applies the limits of the default
    // machine even when the file names none.
    QVERIFY(!LaserParameter::EnableBlowerSetting);
    QCOMPARE(setting.laserType(), LaserType::TolvarDL1_6W);
    QCOMPARE(setting.defaultModeSeekSpeed(), 5500);
    QCOMPARE(setting.maintenanceSeekSpeed(), 5500);
    QCOMPARE(setting.seekMode(), GCodeConfig::Default);
    QCOMPARE(setting.engraveVerDirection(), GCodeConfig::TopToBottom);
    QVERIFY(!setting.useSubpathIteration());
    QCOMPARE(setting.workArea(), QSize(300, 230));
    QCOMPARE(setting.driverPowerX(), 400);
    QCOMPARE(setting.driverPowerY(), 800);
    QVERIFY(!setting.useCustomDriverPower());
    QVERIFY(!setting.autoIntervalEnabled());
    QCOMPARE(setting.autoIntervalRunTime(), 1800);
    QCOMPARE(setting.autoIntervalPauseTime(), 300);
    QVERIFY(setting.displayCanbasGrid());
    QCOMPARE(setting.gridLineSpacing(), 50.0);
    QCOMPARE(setting.gridSubdivisions(), 2);
    QCOMPARE(setting.expansionX(), 100.0);
    QCOMPARE(setting.expansionY(), 100.0);
    QCOMPARE(setting.xAxisTilt(), 0.0);
    // With both expansions at 100 percent and no tilt there is nothing to correct, so the
    // transform leaves coordinates as they are.
    QVERIFY(setting.remediationTransform().isIdentity());
    QVERIFY(!setting.scanCorrectionValue().enabled());
    QVERIFY(setting.scanCorrectionValue().x().isEmpty());
    QCOMPARE(setting.materialThickness(), 0.0);

    const LaserParameterValue parameter = setting.defaultParameterValue();
    QCOMPARE(parameter.power, 30);
    QCOMPARE(parameter.speed, 6000);
    QCOMPARE(parameter.times, 1);
    QCOMPARE(parameter.dpi, 254);
    QCOMPARE(parameter.hatch, LaserParameter::DefaultHatch);
    QCOMPARE(parameter.blow.power(), LaserParameter::DefaultBlow.power());
    QVERIFY(parameter.enable);

    QVERIFY(!setting.autoPathJoin());
    QCOMPARE(setting.autoPathJoinDistance(), 0.001);
    QVERIFY(!setting.openEditorOnRasterImport());
    QCOMPARE(setting.dxfImportScale(), 1.0);
    QCOMPARE(setting.dxfImportUnit(), UserSetting::Millimeter);
    // The system locale is rebuilt from its name before comparing, because QLocale::system() can
    // carry the user's own format settings, which a locale made from a name does not have.
    QCOMPARE(setting.displayLocale(), QLocale(QLocale::system().bcp47Name()));
    QCOMPARE(setting.displayUnit(), QPageSize::Millimeter);
    QCOMPARE(setting.previewFeedPen().widthF(), 0.1);
    QCOMPARE(setting.previewFeedPen().capStyle(), Qt::RoundCap);
    QCOMPARE(setting.previewFeedPen().color(), QColor(Qt::red));
    QVERIFY(!setting.showPreviewDirection());
    QVERIFY(!setting.showPreviewSeekLine());
    QVERIFY(!setting.onboardingFinished());
    QVERIFY(setting.autoUpdateCheck());
    QCOMPARE(setting.imageDirectory(), QDir::homePath());
    QCOMPARE(setting.projectDirectory(), FilePaths::defaultProjectDirectoryPath());
    QVERIFY(setting.recentProjectPaths().isEmpty());
    QCOMPARE(setting.symbolListDisplayMode(), 0);
    QCOMPARE(setting.userOrigin(), QPointF());
}

void tst_UserSetting::saveWritesEveryKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");

    // In the order save() writes them; the fixture below changes every preference from its
    // default, so a key written from the wrong member shows.
    const QList<std::pair<const char *, QVariant>> keys = {
            {"Settings/AutoUpdateCheck", "false"},
            {"Settings/DisplayUnit", "Inch"},
            {"Settings/MachineName", "OrrinC"},
            {"Settings/LaserName", MachineInfo::getLaserName(LaserType::OrrinCRFCO2_60W)},
            {"Settings/SeekModeName", "Quality"},
            {"Settings/DefaultModeSeekSpeed", "12000"},
            {"Settings/MaintenanceSeekSpeed", "7000"},
            {"Settings/UseSubpathIteration", "true"},
            {"Settings/EngraveVerDirection", "BottomToTop"},
            {"Settings/WorkArea", QSize(640, 480)},
            {"Settings/CustomDriverPowerX", "500"},
            {"Settings/CustomDriverPowerY", "900"},
            {"Settings/UseCustomDriverPower", "true"},
            {"Settings/AutoIntervalEnabled", "true"},
            {"Settings/AutoIntervalRunTime", "1200"},
            {"Settings/AutoIntervalPauseTime", "240"},
            {"Settings/DisplayCanvasGrid", "false"},
            {"Settings/CanvasGridLineSpacing", "25.4"},
            {"Settings/CanvasGridSubdivisions", "4"},
            {"Settings/ShowPreviewDirection", "true"},
            {"Settings/ShowPreviewSeekLine", "true"},
            {"Settings/PreviewFeedPenWidth", "0.5"},
            {"Settings/ExpansionX", "101.5"},
            {"Settings/ExpansionY", "99.25"},
            {"Settings/XAxisTilt", "-0.5"},
            {"Settings/ScanCorrectionValue", QString()}, // compared against toJson() below
            {"Settings/MaterialThickness", "3.2"},
            {"Settings/ImageDirectory", "/pictures"},
            {"Settings/ProjectDirectory", "/projects"},
            {"Settings/RecentProjectPaths", "/b.hvpj\n/a.hvpj"},
            {"Settings/DefaultLaserPower", "55"},
            {"Settings/DefaultLaserSpeed", "30000"},
            {"Settings/DefaultLaserTimes", "3"},
            {"Settings/DefaultLaserDpi", "300"},
            {"Settings/DefaultLaserHatch", "horizontal(0.25)"},
            {"Settings/DefaultLaserBlow", "Low"},
            {"Settings/SymbolListDisplayMode", "1"},
            {"Settings/AutoPathJoin", "true"},
            {"Settings/AutoPathJoinDistance", "0.05"},
            {"Settings/OpenEditorOnRasterLoad", "true"},
            {"Settings/DxfImportScale", "2.5"},
            {"Settings/DxfImportUnit", "Centimeter"},
            {"Settings/DisplayLocale", "ja"}, // the country is implied
            {"State/OnboardingFinished", "true"},
            {"State/SoftwareVersion", QString()}, // major.minor.build
    };
    // One row per key, so a failure names the key at fault and the remaining keys are still
    // checked.
    for (const auto &[key, value] : keys)
        QTest::newRow(key) << QString::fromLatin1(key) << value;
}

namespace {

// Used both as input to the fixture and as the source of the expected JSON, so every call has to
// build an equal value.
ScanCorrectionValue sampleScanCorrection()
{
    ScanCorrectionValue value;
    value.setEnabled(true);
    value.x().insert(1000, 0.1);
    value.x().insert(6000, -0.35);
    return value;
}

// Every preference away from its default.
void editEverything(UserSetting &setting)
{
    setting.setAutoUpdateCheck(false);
    setting.setDisplayUnit(QPageSize::Inch);
    // Has to come before the seek speeds, whose setters cut at the limit of the current machine.
    // With the 8000 from init() the 12000 below would be stored as 8000; OrrinC allows 90000.
    setting.setMachineType(MachineType::OrrinC);
    setting.setLaserType(LaserType::OrrinCRFCO2_60W);
    setting.setSeekMode(GCodeConfig::Quality);
    setting.setDefaultModeSeekSpeed(12000);
    setting.setMaintenanceSeekSpeed(7000);
    setting.setUseSubpathIteration(true);
    setting.setEngraveVerDirection(GCodeConfig::BottomToTop);
    setting.setWorkArea(QSize(640, 480));
    // Numbers in this fixture have to lie within the setters' limits, here 200 to 1200, or the
    // saved value would differ from the one in the key table.
    setting.setDriverPower(500, 900);
    setting.setUseCustomDriverPower(true);
    // Run time and pause in that order, with different ranges: 600 to 3600 for the run, 180 to 600
    // for the pause.
    setting.setAutoInterval(true, 1200, 240);
    setting.setDisplayCanvasGrid(false);
    setting.setGridLineSpacing(25.4);
    setting.setGridSubdivisions(4);
    setting.setShowPreviewDirection(true);
    setting.setShowPreviewSeekLine(true);
    setting.setPreviewFeedPenWidth(0.5);
    setting.setExpansion(101.5, 99.25);
    setting.setXAxisTilt(-0.5);
    setting.setScanCorrectionValue(sampleScanCorrection());
    setting.setMaterialThickness(3.2);
    // New paths go to the front, so adding /a and then /b is stored as "/b.hvpj", a line break,
    // "/a.hvpj".
    setting.addRecentProjectPaths(QStringLiteral("/a.hvpj"));
    setting.addRecentProjectPaths(QStringLiteral("/b.hvpj"));
    // Speed comes before power in this constructor: 30000 is the speed and 55 the power. Both are
    // plain numbers, so swapped arguments would still compile.
    setting.setDefaultParameterValue(LaserParameterValue(
            30000, 55, 3, 300, Hatch(Hatch::Horizontal, 0.25), Blow(Blow::Low), true));
    setting.setSymbolListDisplayMode(1);
    setting.setAutoPathJoin(true, 0.05);
    setting.setOpenEditorOnRasterImport(true);
    setting.setDxfImportUnitScale(2.5, UserSetting::Centimeter);
    setting.setDisplayLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    setting.setOnboardingFinished(true);
    // Set although it has no key, so that saveRoundTrips() can show that a reloaded setting does
    // not get it back.
    setting.setUserOrigin(QPointF(5, 5));
    // The folder setters save; the test of the keys wants them in the same file.
    setting.setImageDirectory(QStringLiteral("/pictures"));
    // This second folder setter also writes the complete settings, so the file is already full
    // before a test calls save() itself.
    setting.setProjectDirectory(QStringLiteral("/projects"));
}

} // namespace

void tst_UserSetting::saveWritesEveryKey()
{
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    UserSetting setting;
    editEverything(setting);
    // Each row saves the complete fixture again into a file that init() has just removed, so a key
    // cannot be left over from an earlier row.
    QVERIFY(setting.save());

    QSettings file(FilePaths::userSettingFilePath(), QSettings::IniFormat);
    QVERIFY(file.contains(key));
    const QVariant stored = file.value(key);
    if (key.endsWith(QLatin1String("ScanCorrectionValue"))) {
        QCOMPARE(stored.toString(), sampleScanCorrection().toJson());
    } else if (key.endsWith(QLatin1String("SoftwareVersion"))) {
        // A pattern instead of a fixed number, so that raising the program's version does not
        // break the test. The anchors reject extra text around the three numbers.
        QVERIFY(QRegularExpression(QStringLiteral(R"(^\d+\.\d+\.\d+$)"))
                        .match(stored.toString())
                        .hasMatch());
    } else if (expected.typeId() == QMetaType::QSize) {
        // A QSize has no text form in QVariant, so toString() gives an empty string for it.
        // Compared as text, two different sizes would count as equal.
        QCOMPARE(stored.toSize(), expected.toSize());
    } else {
        // Comparing as text works whether QSettings hands back a typed value or the string from
        // the file: a bool false and the word "false" both read as "false".
        QCOMPARE(stored.toString(), expected.toString());
    }
}

void tst_UserSetting::saveRoundTrips()
{
    {
        // The saving object lives in a scope of its own and is gone before the reload, so the
        // values checked below come from what save() stored.
        UserSetting setting;
        editEverything(setting);
        QVERIFY(setting.save());
    }
    QSettings file(FilePaths::userSettingFilePath(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Settings"));
    // The counts match the key table: 43 rows under Settings and 2 under State. A new preference
    // therefore needs a value in editEverything(), a row in that table and a higher count here, or
    // it fails at this line.
    QCOMPARE(file.childKeys().size(), 43);
    // Groups nest in QSettings. Without leaving this one first, the next beginGroup() would look
    // in Settings/State.
    file.endGroup();
    file.beginGroup(QStringLiteral("State"));
    QCOMPARE(file.childKeys().size(), 2);
    file.endGroup();
    QCOMPARE(file.childGroups().size(), 2);

    // The fixture left the limit at 90000. Back at 8000, the stored speeds of 12000 and 30000
    // survive only if load() applies the machine before it limits them.
    LaserParameter::MaxSpeed = 8000;
    UserSetting reloaded;
    reloaded.load();
    // Built after the reload, because its machine setter raises the shared speed limit again and
    // would undo the reset above.
    UserSetting expected;
    editEverything(expected);
    // The user origin is never stored.
    QCOMPARE(reloaded.userOrigin(), QPointF());
    QCOMPARE(LaserParameter::MaxSpeed, 90000);

    QCOMPARE(reloaded.autoUpdateCheck(), expected.autoUpdateCheck());
    QCOMPARE(reloaded.displayUnit(), expected.displayUnit());
    QCOMPARE(reloaded.machineType(), expected.machineType());
    QCOMPARE(reloaded.laserType(), expected.laserType());
    QCOMPARE(reloaded.seekMode(), expected.seekMode());
    QCOMPARE(reloaded.defaultModeSeekSpeed(), expected.defaultModeSeekSpeed());
    QCOMPARE(reloaded.maintenanceSeekSpeed(), expected.maintenanceSeekSpeed());
    QCOMPARE(reloaded.useSubpathIteration(), expected.useSubpathIteration());
    QCOMPARE(reloaded.engraveVerDirection(), expected.engraveVerDirection());
    QCOMPARE(reloaded.workArea(), expected.workArea());
    QCOMPARE(reloaded.driverPowerX(), expected.driverPowerX());
    QCOMPARE(reloaded.driverPowerY(), expected.driverPowerY());
    QCOMPARE(reloaded.useCustomDriverPower(), expected.useCustomDriverPower());
    QCOMPARE(reloaded.autoIntervalEnabled(), expected.autoIntervalEnabled());
    QCOMPARE(reloaded.autoIntervalRunTime(), expected.autoIntervalRunTime());
    QCOMPARE(reloaded.autoIntervalPauseTime(), expected.autoIntervalPauseTime());
    QCOMPARE(reloaded.displayCanbasGrid(), expected.displayCanbasGrid());
    QCOMPARE(reloaded.gridLineSpacing(), expected.gridLineSpacing());
    QCOMPARE(reloaded.gridSubdivisions(), expected.gridSubdivisions());
    QCOMPARE(reloaded.showPreviewDirection(), expected.showPreviewDirection());
    QCOMPARE(reloaded.showPreviewSeekLine(), expected.showPreviewSeekLine());
    // Just the width has a key. Comparing whole pens also shows that the colour and the cap style
    // come out the same after loading.
    QCOMPARE(reloaded.previewFeedPen(), expected.previewFeedPen());
    QCOMPARE(reloaded.expansionX(), expected.expansionX());
    QCOMPARE(reloaded.expansionY(), expected.expansionY());
    QCOMPARE(reloaded.xAxisTilt(), expected.xAxisTilt());
    QCOMPARE(reloaded.scanCorrectionValue(), expected.scanCorrectionValue());
    QCOMPARE(reloaded.materialThickness(), expected.materialThickness());
    QCOMPARE(reloaded.imageDirectory(), expected.imageDirectory());
    QCOMPARE(reloaded.projectDirectory(), expected.projectDirectory());
    QCOMPARE(reloaded.recentProjectPaths(), expected.recentProjectPaths());
    // The enable flag has no key of its own. The fixture passes true, which is also what a first
    // start gives, so both sides agree on it.
    QCOMPARE(reloaded.defaultParameterValue(), expected.defaultParameterValue());
    QCOMPARE(reloaded.symbolListDisplayMode(), expected.symbolListDisplayMode());
    QCOMPARE(reloaded.autoPathJoin(), expected.autoPathJoin());
    QCOMPARE(reloaded.autoPathJoinDistance(), expected.autoPathJoinDistance());
    QCOMPARE(reloaded.openEditorOnRasterImport(), expected.openEditorOnRasterImport());
    QCOMPARE(reloaded.dxfImportScale(), expected.dxfImportScale());
    QCOMPARE(reloaded.dxfImportUnit(), expected.dxfImportUnit());
    QCOMPARE(reloaded.displayLocale(), expected.displayLocale());
    QCOMPARE(reloaded.onboardingFinished(), expected.onboardingFinished());
}

// The model words are spelled out here instead of being asked from the program. Settings files
// hold these words, so a renamed model, which could no longer read its old files, shows up as a
// failure.
void tst_UserSetting::machineLimits_data()
{
    QTest::addColumn<MachineType>("type");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("maxSpeed");
    QTest::addColumn<bool>("verticalHatching");
    QTest::addColumn<bool>("blower");

    using M = MachineType;
    QTest::newRow("0") << M::TolvarLaserMini << "TolvarLaserMini" << 8000 << true << false;
    QTest::newRow("1") << M::TolvarLaserCo2 << "TolvarLaserCo2" << 8000 << true << false;
    QTest::newRow("2") << M::TolvarLaserDS << "TolvarLaserDS" << 8000 << true << false;
    QTest::newRow("3") << M::NibbetLaser << "NibbetLaser" << 8000 << true << false;
    QTest::newRow("4") << M::NibbetLaserPro << "NibbetLaserPro" << 20000 << true << false;
    QTest::newRow("5") << M::Pellam << "Pellam" << 10000 << true << false;
    QTest::newRow("6") << M::Dunmore << "Dunmore" << 48000 << false << false;
    QTest::newRow("7") << M::OrrinA << "OrrinA" << 72000 << false << true;
    QTest::newRow("8") << M::OrrinB << "OrrinB" << 48000 << false << true;
    QTest::newRow("9") << M::OrrinC << "OrrinC" << 90000 << false << true;
    QTest::newRow("10") << M::OrrinD << "OrrinD" << 90000 << false << true;
}

void tst_UserSetting::machineLimits()
{
    QFETCH(MachineType, type);
    QFETCH(QString, word);
    QFETCH(int, maxSpeed);
    QFETCH(bool, verticalHatching);
    QFETCH(bool, blower);

    // A failing QCOMPARE returns from this lambda only. The test is marked as failed but goes on
    // with the lines after the call.
    const auto checkLimits = [&] {
        QCOMPARE(LaserParameter::MaxSpeed, maxSpeed);
        QCOMPARE(LaserParameter::EnableVerticalHatching, verticalHatching);
        QCOMPARE(LaserParameter::EnableBlowerSetting, blower);
    };

    // Through the setter, starting from the limits of another family.
    UserSetting setting;
    // Starting from another model makes a limit that was not updated visible: TolvarLaserMini
    // begins with 72000, false, true and must end with 8000, true, false. OrrinA cannot start from
    // itself, so it begins as a NibbetLaser.
    setting.setMachineType(type == MachineType::OrrinA ? MachineType::NibbetLaser
                                                       : MachineType::OrrinA);
    // Chosen before the machine changes, to show that setMachineType() does not pick another laser
    // along with the model.
    setting.setLaserType(LaserType::Pellam_20W);
    setting.setMachineType(type);
    QCOMPARE(setting.machineType(), type);
    QCOMPARE(setting.machineName(), word);
    QCOMPARE(setting.laserType(), LaserType::Pellam_20W); // the laser stays as it was
    checkLimits();

    // Through loading: the model word, and the display name, which the file may hold too.
    for (const QString &name : {word, MachineInfo::getMachineDisplayName(type)}) {
        // The second pass overwrites the same key, so the file holds one machine name at a time.
        writeSettings({{QStringLiteral("Settings/MachineName"), name}});
        // No model has a limit of 1, so a load() that leaves the limit alone cannot pass by
        // accident.
        LaserParameter::MaxSpeed = 1;
        UserSetting loaded;
        loaded.load();
        QCOMPARE(loaded.machineType(), type);
        checkLimits();
    }
}

// A row holds the raw file contents, a function that reads one result, and the value expected from
// it. It names just the keys it is about, and the other preferences fall back to their defaults.
void tst_UserSetting::loadRules_data()
{
    QTest::addColumn<FileValues>("file");
    QTest::addColumn<Probe>("probe");
    QTest::addColumn<QVariant>("expected");

    using Values = FileValues;
    // Adds the group to a bare key name. The return type is spelled out so that the sum becomes a
    // real QString at once, even in a build where Qt's string builder makes "+" return a helper
    // type.
    const auto key = [](const char *name) -> QString {
        return QStringLiteral("Settings/") + QLatin1String(name);
    };
    // Compares the hatch in its text form, which shows direction and pitch together and writes the
    // pitch with two decimals: 0.2 becomes 0.20.
    const Probe hatch = [](const UserSetting &s) {
        return QVariant(s.defaultParameterValue().hatch.toString());
    };
    const Probe speed = [](const UserSetting &s) {
        return QVariant(s.defaultParameterValue().speed);
    };
    const Probe workArea = [](const UserSetting &s) {
        return QVariant(s.workArea());
    };
    const Probe spacing = [](const UserSetting &s) {
        return QVariant(s.gridLineSpacing());
    };
    const Probe expansionX = [](const UserSetting &s) {
        return QVariant(s.expansionX());
    };

    // Dunmore has no vertical hatching, so loading changes the direction and keeps the pitch. The
    // next row loads the same hatch for a machine that offers it, where it stays vertical.
    QTest::newRow("dunmore turns a vertical hatch horizontal")
            << Values{{key("MachineName"), "Dunmore"}, {key("DefaultLaserHatch"), "vertical(0.2)"}}
            << hatch << QVariant("horizontal(0.20)");
    QTest::newRow("vertical hatch kept where offered")
            << Values{{key("MachineName"), "Pellam"}, {key("DefaultLaserHatch"), "vertical(0.2)"}}
            << hatch << QVariant("vertical(0.20)");
    // init() left the limit at 8000, so 60000 survives only if the machine name is applied before
    // the default speed is limited.
    QTest::newRow("orrin-c keeps a fast default speed")
            << Values{{key("MachineName"), "OrrinC"}, {key("DefaultLaserSpeed"), 60000}} << speed
            << QVariant(60000);
    // The same 60000 as in the row above, but this machine stops at 8000.
    QTest::newRow("nibbet limits the default speed")
            << Values{{key("MachineName"), "NibbetLaser"}, {key("DefaultLaserSpeed"), 60000}}
            << speed << QVariant(8000);
    // Values outside the range move to the nearest bound, not to the default: 250 becomes 100 and
    // not 30, and in the next row 10 dpi becomes 72 and not 254.
    QTest::newRow("default power clamped")
            << Values{{key("DefaultLaserPower"), 250}}
            << Probe([](const UserSetting &s) { return QVariant(s.defaultParameterValue().power); })
            << QVariant(100);
    QTest::newRow("default dpi clamped")
            << Values{{key("DefaultLaserDpi"), 10}}
            << Probe([](const UserSetting &s) { return QVariant(s.defaultParameterValue().dpi); })
            << QVariant(72);
    QTest::newRow("unknown machine is model 0")
            << Values{{key("MachineName"), "Laser9000"}}
            << Probe([](const UserSetting &s) { return QVariant(int(s.machineType())); })
            << QVariant(0);
    // Two laser types share the name "3.5W". The machine in the same file decides which one is
    // meant, so the name cannot be resolved before the machine is known. The next row is its
    // counterpart.
    QTest::newRow("shared laser name on the nibbet")
            << Values{{key("MachineName"), "NibbetLaser"}, {key("LaserName"), "3.5W"}}
            << Probe([](const UserSetting &s) { return QVariant(int(s.laserType())); })
            << QVariant(int(LaserType::NibbetDL3_5W));
    QTest::newRow("shared laser name on the tolvar")
            << Values{{key("MachineName"), "TolvarLaserMini"}, {key("LaserName"), "3.5W"}}
            << Probe([](const UserSetting &s) { return QVariant(int(s.laserType())); })
            << QVariant(int(LaserType::TolvarDL3_5W));
    // Letter case counts for the display unit, and a word that does not match falls back to
    // millimetres. The seek mode below is read in any letter case.
    QTest::newRow("display unit lower case is millimetre")
            << Values{{key("DisplayUnit"), "inch"}}
            << Probe([](const UserSetting &s) { return QVariant(int(s.displayUnit())); })
            << QVariant(int(QPageSize::Millimeter));
    QTest::newRow("display unit inch")
            << Values{{key("DisplayUnit"), "Inch"}}
            << Probe([](const UserSetting &s) { return QVariant(int(s.displayUnit())); })
            << QVariant(int(QPageSize::Inch));
    QTest::newRow("seek mode any case")
            << Values{{key("SeekModeName"), "QUALITY"}}
            << Probe([](const UserSetting &s) { return QVariant(int(s.seekMode())); })
            << QVariant(int(GCodeConfig::Quality));
    QTest::newRow("unknown direction")
            << Values{{key("EngraveVerDirection"), "LeftToRight"}}
            << Probe([](const UserSetting &s) { return QVariant(int(s.engraveVerDirection())); })
            << QVariant(int(GCodeConfig::TopToBottom));
    // Loading and editing differ here: setExpansion() turns 120 into 105, but a file that holds
    // 120 is taken as it is. The same goes for the driver power in the next row, which the setter
    // cuts at 1200.
    QTest::newRow("expansion not clamped on load")
            << Values{{key("ExpansionX"), 120}} << expansionX << QVariant(120.0);
    QTest::newRow("driver power not clamped on load")
            << Values{{key("CustomDriverPowerX"), 5000}}
            << Probe([](const UserSetting &s) { return QVariant(s.driverPowerX()); })
            << QVariant(5000);
    // Unlike the two values above, this one is limited on loading too: 10 is cut to 3.
    QTest::newRow("preview pen width clamped")
            << Values{{key("PreviewFeedPenWidth"), 10}}
            << Probe([](const UserSetting &s) { return QVariant(s.previewFeedPen().widthF()); })
            << QVariant(3.0);
    // The list is stored as one string with a path per line. Blank lines, including the one after
    // a final line break, must not turn into empty menu entries.
    QTest::newRow("recent paths skip empty lines")
            << Values{{key("RecentProjectPaths"), "/a.hvpj\n\n/b.hvpj\n"}}
            << Probe([](const UserSetting &s) { return QVariant(s.recentProjectPaths()); })
            << QVariant(QStringList{"/a.hvpj", "/b.hvpj"});
    QTest::newRow("text where a number belongs")
            << Values{{key("MaterialThickness"), "thick"}}
            << Probe([](const UserSetting &s) { return QVariant(s.materialThickness()); })
            << QVariant(0.0);
    // Broken JSON is no reason for load() to fail; the result equals a correction that was never
    // filled in.
    QTest::newRow("unreadable scan correction")
            << Values{{key("ScanCorrectionValue"), "{not json"}} << Probe([](const UserSetting &s) {
                   return QVariant(s.scanCorrectionValue() == ScanCorrectionValue());
               })
            << QVariant(true);
    QTest::newRow("locale") << Values{{key("DisplayLocale"), "ja-JP"}}
                            << Probe([](const UserSetting &s) {
                                   return QVariant(s.displayLocale().language());
                               })
                            << QVariant(QLocale::Japanese);

    // A damaged file must not hand the canvas or the machine a value it cannot work with.
    QTest::newRow("work area 0 x 0")
            << Values{{key("WorkArea"), QSize(0, 0)}} << workArea << QVariant(QSize(1, 1));
    // Width and height are limited separately: -5 rises to 1 and 20000 drops to 9999.
    QTest::newRow("work area out of range")
            << Values{{key("WorkArea"), QSize(-5, 20000)}} << workArea << QVariant(QSize(1, 9999));
    // Text that is no size ends at the lower bound of 1 x 1, not at the default of 300 x 230.
    QTest::newRow("work area unreadable")
            << Values{{key("WorkArea"), "wide"}} << workArea << QVariant(QSize(1, 1));
    QTest::newRow("grid spacing 0")
            << Values{{key("CanvasGridLineSpacing"), 0}} << spacing << QVariant(0.1);
    // A negative spacing is treated like zero and rises to the smallest allowed one, 0.1.
    QTest::newRow("grid spacing negative")
            << Values{{key("CanvasGridLineSpacing"), -3}} << spacing << QVariant(0.1);
    QTest::newRow("grid spacing huge")
            << Values{{key("CanvasGridLineSpacing"), 1e9}} << spacing << QVariant(500.0);
    QTest::newRow("grid subdivisions 0")
            << Values{{key("CanvasGridSubdivisions"), 0}}
            << Probe([](const UserSetting &s) { return QVariant(s.gridSubdivisions()); })
            << QVariant(1);
    // Zero becomes the shortest allowed run of 600, not the default of 1800. The pause in the next
    // row likewise becomes 180 and not 300.
    QTest::newRow("run interval 0")
            << Values{{key("AutoIntervalRunTime"), 0}}
            << Probe([](const UserSetting &s) { return QVariant(s.autoIntervalRunTime()); })
            << QVariant(600);
    QTest::newRow("pause interval 0")
            << Values{{key("AutoIntervalPauseTime"), 0}}
            << Probe([](const UserSetting &s) { return QVariant(s.autoIntervalPauseTime()); })
            << QVariant(180);

    // Non-finite numbers take the key's default (and then its bounds, where it has them).
    QTest::newRow("expansion nan")
            << Values{{key("ExpansionX"), "nan"}} << expansionX << QVariant(100.0);
    // Infinity counts as unusable and not as a very large number, so it does not stay in the
    // setting although the expansion has no bounds on loading.
    QTest::newRow("expansion inf")
            << Values{{key("ExpansionX"), "inf"}} << expansionX << QVariant(100.0);
    QTest::newRow("tilt -inf") << Values{{key("XAxisTilt"), "-inf"}}
                               << Probe([](const UserSetting &s) {
                                      return QVariant(s.xAxisTilt());
                                  })
                               << QVariant(0.0);
    // Loading gives the default of 50 here, whereas setGridLineSpacing() turns NaN into the lower
    // bound of 0.1, as the setter table shows.
    QTest::newRow("grid spacing nan")
            << Values{{key("CanvasGridLineSpacing"), "nan"}} << spacing << QVariant(50.0);
    QTest::newRow("thickness nan")
            << Values{{key("MaterialThickness"), "nan"}}
            << Probe([](const UserSetting &s) { return QVariant(s.materialThickness()); })
            << QVariant(0.0);
    QTest::newRow("join distance inf")
            << Values{{key("AutoPathJoinDistance"), "inf"}}
            << Probe([](const UserSetting &s) { return QVariant(s.autoPathJoinDistance()); })
            << QVariant(0.001);
    QTest::newRow("dxf scale nan")
            << Values{{key("DxfImportScale"), "nan"}}
            << Probe([](const UserSetting &s) { return QVariant(s.dxfImportScale()); })
            << QVariant(1.0);
    QTest::newRow("pen width nan")
            << Values{{key("PreviewFeedPenWidth"), "nan"}}
            << Probe([](const UserSetting &s) { return QVariant(s.previewFeedPen().widthF()); })
            << QVariant(0.1);
    // A pitch that is no number takes the hatch's own fallback pitch.
    QTest::newRow("hatch pitch nan")
            << Values{{key("DefaultLaserHatch"), "nan"}} << hatch << QVariant("horizontal(0.50)");
}

void tst_UserSetting::loadRules()
{
    QFETCH(FileValues, file);
    QFETCH(Probe, probe);
    QFETCH(QVariant, expected);

    // The file has to be complete before load() reads it. The setting is created afterwards, so it
    // starts without values from an earlier row.
    writeSettings(file);
    UserSetting setting;
    setting.load();
    QCOMPARE(probe(setting), expected);
}

// A row holds a change, a function that reads the result, and the value expected from it. The
// limits are those of the setters, which partly differ from the rules for loading a file.
void tst_UserSetting::setterClamps_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<Probe>("probe");
    QTest::addColumn<QVariant>("expected");

    const Probe workArea = [](const UserSetting &s) {
        return QVariant(s.workArea());
    };
    const Probe spacing = [](const UserSetting &s) {
        return QVariant(s.gridLineSpacing());
    };
    const Probe subdivisions = [](const UserSetting &s) {
        return QVariant(s.gridSubdivisions());
    };
    // Two results are packed into one point so that a row can check both with a single comparison.
    // The power, expansion and seek probes do the same.
    const Probe intervals = [](const UserSetting &s) {
        return QVariant(QPoint(s.autoIntervalRunTime(), s.autoIntervalPauseTime()));
    };
    const Probe power = [](const UserSetting &s) {
        return QVariant(QPoint(s.driverPowerX(), s.driverPowerY()));
    };
    const Probe expansion = [](const UserSetting &s) {
        return QVariant(QPointF(s.expansionX(), s.expansionY()));
    };
    const Probe tilt = [](const UserSetting &s) {
        return QVariant(s.xAxisTilt());
    };
    const Probe pen = [](const UserSetting &s) {
        return QVariant(s.previewFeedPen().widthF());
    };
    const Probe seek = [](const UserSetting &s) {
        return QVariant(QPoint(s.defaultModeSeekSpeed(), s.maintenanceSeekSpeed()));
    };
    const Probe join = [](const UserSetting &s) {
        return QVariant(s.autoPathJoinDistance());
    };
    const Probe dxf = [](const UserSetting &s) {
        return QVariant(s.dxfImportScale());
    };
    const Probe thickness = [](const UserSetting &s) {
        return QVariant(s.materialThickness());
    };
    const Probe origin = [](const UserSetting &s) {
        return QVariant(s.userOrigin());
    };
    // The speed is captured by value because the returned function runs in setterClamps(), long
    // after this call has ended.
    const auto seekBoth = [](int speed) {
        return Edit([speed](UserSetting &s) {
            s.setDefaultModeSeekSpeed(speed);
            s.setMaintenanceSeekSpeed(speed);
        });
    };

    QTest::newRow("work area") << Edit([](UserSetting &s) { s.setWorkArea(QSize(0, 12000)); })
                               << workArea << QVariant(QSize(1, 9999));
    // Both ends of the range are allowed: 1 and 9999 pass unchanged.
    QTest::newRow("work area inside") << Edit([](UserSetting &s) { s.setWorkArea(QSize(1, 9999)); })
                                      << workArea << QVariant(QSize(1, 9999));
    QTest::newRow("subdivisions 0") << Edit([](UserSetting &s) { s.setGridSubdivisions(0); })
                                    << subdivisions << QVariant(1);
    QTest::newRow("subdivisions 21") << Edit([](UserSetting &s) { s.setGridSubdivisions(21); })
                                     << subdivisions << QVariant(20);
    QTest::newRow("spacing 0.05") << Edit([](UserSetting &s) { s.setGridLineSpacing(0.05); })
                                  << spacing << QVariant(0.1);
    QTest::newRow("spacing 600") << Edit([](UserSetting &s) { s.setGridLineSpacing(600); })
                                 << spacing << QVariant(500.0);
    // NaN fails every ordered comparison, so a clamp has to treat it explicitly or by the order of
    // its tests. Here it ends at the lower bound, while infinity in the next row ends at the upper
    // one.
    QTest::newRow("spacing nan") << Edit([](UserSetting &s) { s.setGridLineSpacing(NaN); })
                                 << spacing << QVariant(0.1);
    QTest::newRow("spacing inf") << Edit([](UserSetting &s) { s.setGridLineSpacing(Inf); })
                                 << spacing << QVariant(500.0);
    // The run of 100 rises to its minimum of 600 and the pause of 1000 drops to its maximum of
    // 600. The equal results come from two different ranges, as the next row shows with 3600 and
    // 180.
    QTest::newRow("intervals") << Edit([](UserSetting &s) { s.setAutoInterval(true, 100, 1000); })
                               << intervals << QVariant(QPoint(600, 600));
    QTest::newRow("intervals high")
            << Edit([](UserSetting &s) { s.setAutoInterval(false, 5000, 10); }) << intervals
            << QVariant(QPoint(3600, 180));
    QTest::newRow("driver power") << Edit([](UserSetting &s) { s.setDriverPower(100, 5000); })
                                  << power << QVariant(QPoint(200, 1200));
    // The range is 95 to 105 percent, so 120 becomes 105. In the next row both 90 and NaN end at
    // 95.
    QTest::newRow("expansion") << Edit([](UserSetting &s) { s.setExpansion(120, 100); })
                               << expansion << QVariant(QPointF(105, 100));
    QTest::newRow("expansion low") << Edit([](UserSetting &s) { s.setExpansion(90, NaN); })
                                   << expansion << QVariant(QPointF(95, 95));
    QTest::newRow("tilt") << Edit([](UserSetting &s) { s.setXAxisTilt(2); }) << tilt
                          << QVariant(1.0);
    QTest::newRow("tilt negative")
            << Edit([](UserSetting &s) { s.setXAxisTilt(-2); }) << tilt << QVariant(-1.0);
    // Minus infinity is limited like any other low number, whereas load() replaces it with the
    // default of 0.
    QTest::newRow("tilt -inf") << Edit([](UserSetting &s) { s.setXAxisTilt(-Inf); }) << tilt
                               << QVariant(-1.0);
    QTest::newRow("pen width") << Edit([](UserSetting &s) { s.setPreviewFeedPenWidth(0); }) << pen
                               << QVariant(0.05);
    QTest::newRow("seek speed low") << seekBoth(10) << seek << QVariant(QPoint(50, 50));
    // The upper bound is the shared machine limit, 8000 after init(), and not a fixed number.
    QTest::newRow("seek speed above the machine")
            << seekBoth(100000) << seek << QVariant(QPoint(8000, 8000));
    // The machine is set first and raises the limit to 90000. After that 60000 is kept and 100000
    // is cut to 90000.
    QTest::newRow("seek speed of a fast machine") << Edit([](UserSetting &s) {
        s.setMachineType(MachineType::OrrinC);
        s.setDefaultModeSeekSpeed(60000);
        s.setMaintenanceSeekSpeed(100000);
    }) << seek << QVariant(QPoint(60000, 90000));
    QTest::newRow("join distance")
            << Edit([](UserSetting &s) { s.setAutoPathJoin(true, 0); }) << join << QVariant(0.001);
    // An infinite distance is ignored, so the earlier 0.5 stays. A finite value that is too small,
    // such as the 0 in the row above, is raised to 0.001 instead.
    QTest::newRow("join distance inf") << Edit([](UserSetting &s) {
        s.setAutoPathJoin(true, 0.5);
        s.setAutoPathJoin(true, Inf);
    }) << join << QVariant(0.5);
    QTest::newRow("dxf scale") << Edit([](UserSetting &s) {
        s.setDxfImportUnitScale(-1, UserSetting::Inch);
    }) << dxf << QVariant(0.001);
    // NaN ends at 1.0 and not at the lower bound of 0.001 that a negative scale gets.
    QTest::newRow("dxf scale nan")
            << Edit([](UserSetting &s) { s.setDxfImportUnitScale(NaN, UserSetting::Inch); }) << dxf
            << QVariant(1.0);
    // The thickness has no bounds, so even a negative number is kept. The next row shows that NaN
    // alone is turned away and leaves the earlier 2 in place.
    QTest::newRow("thickness unchanged") << Edit([](UserSetting &s) { s.setMaterialThickness(-4); })
                                         << thickness << QVariant(-4.0);
    QTest::newRow("thickness nan") << Edit([](UserSetting &s) {
        s.setMaterialThickness(2);
        s.setMaterialThickness(NaN);
    }) << thickness << QVariant(2.0);
    // One infinite coordinate rejects the whole point, so the usable 0 beside it does not replace
    // the earlier 4.
    QTest::newRow("origin inf") << Edit([](UserSetting &s) {
        s.setUserOrigin(QPointF(3, 4));
        s.setUserOrigin(QPointF(Inf, 0));
    }) << origin << QVariant(QPointF(3, 4));
    // This setter does not limit anything: a power of 500 and a speed of 90000 on a machine that
    // stops at 8000 come back unchanged. Loading does limit such values, as the power and dpi rows
    // of loadRules_data() show.
    QTest::newRow("default parameter stored as given") << Edit([](UserSetting &s) {
        s.setDefaultParameterValue(LaserParameterValue(90000, 500, 99, 1, Hatch(Hatch::Grid, 2.0),
                                                       Blow(Blow::Low), false));
    }) << Probe([](const UserSetting &s) {
        const LaserParameterValue v = s.defaultParameterValue();
        return QVariant(QStringList{QString::number(v.speed), QString::number(v.power),
                                    QString::number(v.times), QString::number(v.dpi),
                                    v.hatch.toString(), v.blow.toString(),
                                    QString::number(v.enable)});
    }) << QVariant(QStringList{"90000", "500", "99", "1", "grid(2.00)", "Low", "0"});
    // The text "nan" must not leave a pitch behind that is no number; the setting hands back the
    // default pitch of Hatch.
    QTest::newRow("default parameter nan pitch") << Edit([](UserSetting &s) {
        LaserParameterValue value;
        value.hatch = Hatch(QStringLiteral("nan"));
        s.setDefaultParameterValue(value);
    }) << Probe([](const UserSetting &s) {
        return QVariant(s.defaultParameterValue().hatch.pitch());
    }) << QVariant(Hatch::DefaultPitch);
    // The row at 2000 has no usable correction and is dropped by itself, while the good row at
    // 1000 stays.
    QTest::newRow("scan correction drops nan rows") << Edit([](UserSetting &s) {
        ScanCorrectionValue value;
        value.x().insert(1000, 0.2);
        value.x().insert(2000, NaN);
        s.setScanCorrectionValue(value);
    }) << Probe([](const UserSetting &s) {
        // QVariant has no constructor for a list of int, so fromValue() wraps it.
        return QVariant::fromValue(s.scanCorrectionValue().x().keys());
    }) << QVariant::fromValue(QList<int>{1000});
}

void tst_UserSetting::setterClamps()
{
    QFETCH(Edit, edit);
    QFETCH(Probe, probe);
    QFETCH(QVariant, expected);

    UserSetting setting;
    // None of the setters in this table may emit update(). Listeners hear about changes on load
    // and save, not on each edit.
    QSignalSpy updated(&setting, &UserSetting::update);
    edit(setting);
    QCOMPARE(probe(setting), expected);
    QCOMPARE(updated.count(), 0);
    // The pen keeps its look whatever width it was given.
    QCOMPARE(setting.previewFeedPen().capStyle(), Qt::RoundCap);
    QCOMPARE(setting.previewFeedPen().color(), QColor(Qt::red));
}

void tst_UserSetting::recentProjectPaths_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QStringList>("after");

    // Ten is the most the list holds, so this is a full list, with p0 as the newest entry and p9
    // as the oldest.
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten.append(QStringLiteral("/p%1.hvpj").arg(i));

    // A path already in the list moves to the front instead of being added again, so the length
    // stays ten and nothing is dropped.
    QStringList secondToFront = ten;
    secondToFront.move(1, 0);
    QTest::newRow("second moves to front") << ten << ten.at(1) << secondToFront;

    // A new path on a full list pushes out the last entry, which is p9.
    QStringList eleventh = ten;
    eleventh.prepend(QStringLiteral("/new.hvpj"));
    eleventh.removeLast();
    QTest::newRow("eleventh drops the oldest") << ten << QStringLiteral("/new.hvpj") << eleventh;

    // Paths that differ in letter case count as two files here, unlike in
    // FilePaths::isInsideDirectory().
    QTest::newRow("letter case differs") << QStringList{"/A.hvpj"} << QStringLiteral("/a.hvpj")
                                         << QStringList{"/a.hvpj", "/A.hvpj"};
    QTest::newRow("empty list") << QStringList() << QStringLiteral("/a.hvpj")
                                << QStringList{"/a.hvpj"};
    QTest::newRow("already first") << QStringList{"/a.hvpj", "/b.hvpj"} << QStringLiteral("/a.hvpj")
                                   << QStringList{"/a.hvpj", "/b.hvpj"};
}

void tst_UserSetting::recentProjectPaths()
{
    QFETCH(QStringList, before);
    QFETCH(QString, added);
    QFETCH(QStringList, after);

    UserSetting setting;
    // Each added path goes to the front, so the list is fed from its end to come out in the order
    // of the table. The comparison after the loop confirms this starting point before the real
    // step.
    for (auto it = before.crbegin(); it != before.crend(); ++it)
        setting.addRecentProjectPaths(*it);
    QCOMPARE(setting.recentProjectPaths(), before);
    setting.addRecentProjectPaths(added);
    QCOMPARE(setting.recentProjectPaths(), after);
    // Adding is in memory only; the main window saves after it has rebuilt its menu.
    QVERIFY(!QFile::exists(FilePaths::userSettingFilePath()));

    setting.clearRecentProjectPaths();
    QVERIFY(setting.recentProjectPaths().isEmpty());
}

void tst_UserSetting::activeWorkArea_data()
{
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<QSize>("active");

    // The active area is the work area minus the origin, with the difference cut toward zero.
    QTest::newRow("no origin") << QSize(300, 230) << QPointF() << QSize(300, 230);
    // 300 - 10.7 = 289.3 gives 289, and 230 - 0.5 = 229.5 gives 229. Cutting the origin first
    // would give 290 and 230 instead.
    QTest::newRow("fractions truncate") << QSize(300, 230) << QPointF(10.7, 0.5) << QSize(289, 229);
    // A negative origin enlarges the area: 230 + 10.2 = 240.2 gives 240, while 300.5 is cut to
    // 300.
    QTest::newRow("negative origin") << QSize(300, 230) << QPointF(-0.5, -10.2) << QSize(300, 240);
    // The result may be negative and is not raised to zero: 300 - 310.7 = -10.7 is cut toward zero
    // to -10, not down to -11.
    QTest::newRow("origin beyond the area")
            << QSize(300, 230) << QPointF(310.7, 230) << QSize(-10, 0);
    // The differences do not fit into an int, and converting such a double directly is undefined
    // in C++. The result has to stop at the smallest and the largest int.
    QTest::newRow("origin far away")
            << QSize(300, 230) << QPointF(1e300, -1e300)
            << QSize(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

void tst_UserSetting::activeWorkArea()
{
    QFETCH(QSize, area);
    QFETCH(QPointF, origin);
    QFETCH(QSize, active);

    UserSetting setting;
    setting.setWorkArea(area);
    setting.setUserOrigin(origin);
    QCOMPARE(setting.activeWorkArea(), active);
}

void tst_UserSetting::remediationTransform()
{
    UserSetting setting;
    QVERIFY(setting.remediationTransform().isIdentity());

    // Percentages close to 100 and a tilt in degrees, all within the setters' limits, so they
    // reach the transform unchanged.
    setting.setExpansion(101, 99);
    setting.setXAxisTilt(0.5);
    const QTransform transform = setting.remediationTransform();
    // The tilt turns the x axis alone. Its 100 units grow to 101, and at 0.5 degrees that gives
    // 101 * 0.999962 = 100.9962 across and 101 * 0.008727 = 0.8814 in the negative y direction.
    const QPointF x = transform.map(QPointF(100, 0));
    const QPointF y = transform.map(QPointF(0, 100));
    // The expected figures are written with four decimals, so the tolerance is half a unit of the
    // last one. The y axis below has an exact result, 100 * 0.99 = 99, and gets a much tighter
    // bound.
    QVERIFY2(std::abs(x.x() - 100.9962) < 5e-5 && std::abs(x.y() + 0.8814) < 5e-5,
             qPrintable(QStringLiteral("(%1, %2)").arg(x.x()).arg(x.y())));
    QVERIFY2(std::abs(y.x()) < 1e-12 && std::abs(y.y() - 99.0) < 1e-12,
             qPrintable(QStringLiteral("(%1, %2)").arg(y.x()).arg(y.y())));
    // The correction must not shift anything: the origin of the coordinates stays where it is.
    QCOMPARE(transform.dx(), 0.0);
    QCOMPARE(transform.dy(), 0.0);
}

void tst_UserSetting::imageLoadConfig_data()
{
    QTest::addColumn<double>("scale");
    // Kept as an int so that the table can also hold a number that is none of the named units.
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("millimeters");

    // The scale is turned into millimetres by the size of the unit: 2 * 10 = 20 for centimetres, 1
    // * 25.4 for inches.
    QTest::newRow("2 cm") << 2.0 << int(UserSetting::Centimeter) << 20.0;
    QTest::newRow("1 inch") << 1.0 << int(UserSetting::Inch) << 25.4;
    QTest::newRow("3 mm") << 3.0 << int(UserSetting::Millimeter) << 3.0;
    // For a unit that is not known the result is a plain 1, and the scale of 4 is not used at all.
    QTest::newRow("unknown unit") << 4.0 << 7 << 1.0;
}

void tst_UserSetting::imageLoadConfig()
{
    QFETCH(double, scale);
    QFETCH(int, unit);
    QFETCH(double, millimeters);

    UserSetting setting;
    setting.setAutoPathJoin(true, 0.25);
    setting.setDxfImportUnitScale(scale, static_cast<UserSetting::Unit>(unit));
    const ImageLoadConfig config = setting.createImageLoadConfig();
    // The path joining preference travels in the same config: its switch becomes integratePath and
    // its distance integrateTolerance.
    QVERIFY(config.integratePath);
    QCOMPARE(config.integrateTolerance, 0.25);
    QCOMPARE(config.scale, millimeters);
}

void tst_UserSetting::unitNames_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("written");

    // Both the short and the full name are understood, but saving writes the full one. An older
    // short entry is therefore replaced at the next save.
    QTest::newRow("mm") << "mm" << int(UserSetting::Millimeter) << "Millimeter";
    QTest::newRow("Millimeter") << "Millimeter" << int(UserSetting::Millimeter) << "Millimeter";
    QTest::newRow("cm") << "cm" << int(UserSetting::Centimeter) << "Centimeter";
    QTest::newRow("Centimeter") << "Centimeter" << int(UserSetting::Centimeter) << "Centimeter";
    QTest::newRow("in") << "in" << int(UserSetting::Inch) << "Inch";
    QTest::newRow("Inch") << "Inch" << int(UserSetting::Inch) << "Inch";
    // The names are compared with their letter case. Neither "CM" nor "inch" matches, and whatever
    // does not match is read as millimetres.
    QTest::newRow("CM, other case") << "CM" << int(UserSetting::Millimeter) << "Millimeter";
    QTest::newRow("inch, other case") << "inch" << int(UserSetting::Millimeter) << "Millimeter";
    QTest::newRow("empty") << "" << int(UserSetting::Millimeter) << "Millimeter";
    QTest::newRow("unknown") << "furlong" << int(UserSetting::Millimeter) << "Millimeter";
}

void tst_UserSetting::unitNames()
{
    QFETCH(QString, stored);
    QFETCH(int, unit);
    QFETCH(QString, written);

    QCOMPARE(int(UserSetting::unitFromString(stored)), unit);

    // And through the file: read as the unit, written back by its full name.
    writeSettings({{QStringLiteral("Settings/DxfImportUnit"), stored}});
    UserSetting setting;
    setting.load();
    QCOMPARE(int(setting.dxfImportUnit()), unit);
    // The unit was not edited between load() and save(), so the full name in the file comes from
    // the conversion alone.
    QVERIFY(setting.save());
    QSettings file(FilePaths::userSettingFilePath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("Settings/DxfImportUnit")).toString(), written);
}

void tst_UserSetting::saveReportsWriteErrors()
{
    // A folder where the file belongs: nothing can be written there, whoever runs the test.
    const QString path = FilePaths::userSettingFilePath();
    // mkdir() makes a single level. That is enough, because asking for the path has already
    // created the data folder around it.
    QVERIFY(QDir().mkdir(path));

    UserSetting setting;
    QSignalSpy updated(&setting, &UserSetting::update);
    setting.setGridSubdivisions(7);
    QVERIFY(!setting.save());
    // update() is emitted even though nothing reached the disk, since the values in memory are
    // what listeners go by.
    QCOMPARE(updated.count(), 1);
    QCOMPARE(setting.gridSubdivisions(), 7); // the edit stays in memory

    QVERIFY(QDir(path).removeRecursively());
    // A failed save leaves no lasting mark: once the obstacle is gone, the same object saves
    // normally.
    QVERIFY(setting.save());
    QCOMPARE(updated.count(), 2);
}

void tst_UserSetting::folderSettersSave()
{
    UserSetting setting;
    QSignalSpy updated(&setting, &UserSetting::update);
    // The folder does not have to exist; it is stored as given.
    setting.setImageDirectory(QStringLiteral("/images"));
    QCOMPARE(updated.count(), 1);
    setting.setProjectDirectory(QStringLiteral("/projects"));
    QCOMPARE(updated.count(), 2);

    // save() is not called anywhere in this test, so finding both values in the file shows that
    // the setters wrote them.
    QSettings file(FilePaths::userSettingFilePath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("Settings/ImageDirectory")).toString(),
             QStringLiteral("/images"));
    QCOMPARE(file.value(QStringLiteral("Settings/ProjectDirectory")).toString(),
             QStringLiteral("/projects"));
}

void tst_UserSetting::updateOnlyOnLoadAndSave()
{
    UserSetting setting;
    QSignalSpy updated(&setting, &UserSetting::update);
    editEverything(setting); // the two folder setters save: two updates
    QCOMPARE(updated.count(), 2);
    setting.load();
    QCOMPARE(updated.count(), 3);
    // Cancel of the preferences dialog: loading restores what the file holds.
    setting.setGridSubdivisions(9);
    setting.load();
    // The 4 is on disk because the folder setters at the end of editEverything() save the other
    // preferences along with their own. The 9 was set in memory only and is lost on loading.
    QCOMPARE(setting.gridSubdivisions(), 4);
    QCOMPARE(updated.count(), 4);
}

void tst_UserSetting::instanceClearedOnDestruction()
{
    // Created on the heap so that the test decides when it is destroyed.
    auto *setting = new UserSetting;
    UserSetting::instance = setting;
    // A second object is alive throughout, to show that creating one does not make it the
    // instance; otherwise the pointer would not be null below.
    UserSetting other;
    delete setting;
    // The destructor has to clear the pointer to itself, or later users would reach a deleted
    // object.
    QCOMPARE(UserSetting::instance, nullptr);

    UserSetting::instance = &other;
    {
        // Destroying an object that is not the instance must leave the pointer alone. A destructor
        // that cleared it without comparing would fail the next check.
        UserSetting unrelated;
    }
    QCOMPARE(UserSetting::instance, &other);
    // Static state is put back by hand, so that no later code finds a pointer to this local
    // object.
    UserSetting::instance = nullptr;
}

// A core application is enough: pens, colours and transforms are plain values and need no window
// system, so the test also runs without a display.
QTEST_GUILESS_MAIN(tst_UserSetting)
#include "tst_usersetting.moc"

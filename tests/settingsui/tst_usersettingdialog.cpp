/*
 * Drives the user setting dialog against a store made for each test and checks both the controls
 * and the store behind them. An edit goes into the store at once; accept writes the store to its
 * file, and reject loads that file again, so tests that cancel save first. StoreFixture must be
 * created before the dialog, which works on UserSetting::instance. Widgets are found by object
 * name, edits are made by typeInto, choose or real key presses, and storedText opens a second
 * dialog to read back what was stored. File choosers and error messages are replaced by callbacks,
 * so nothing waits for a user.
 */
#include <settingsui/usersettingdialog.h>

#include <document/laserparameter.h>
#include <setting/filepaths.h>
#include <setting/usersetting.h>
#include <settingsui/scancorrectioninputdialog.h>
#include <settingsui/scancorrectionwidget.h>
#include <widgets/blowcombobox.h>
#include <widgets/hatchcombobox.h>

#include <specialfiles.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <limits>
#include <utility>

// Lets QTest hold the type in a data column and QFETCH read it back. The macro has to stand at
// global scope, before the first use of the type as a column.
Q_DECLARE_METATYPE(ScanCorrectionValue)

namespace {

// A store of its own per test, on the test-mode data folder, installed as the one instance.
struct StoreFixture
{
    StoreFixture()
    {
        UserSetting::instance = &setting;
        // The model's limits are process-wide; each test starts from the default model's.
        setting.setMachineType(MachineType::TolvarLaserMini);
    }
    ~StoreFixture() { UserSetting::instance = nullptr; }
    UserSetting setting;
};

// Stands for typing and leaving the field. setText alone does not emit editingFinished, so the
// dialog's handler would not run.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    emit edit->editingFinished();
}

// Looks through the whole widget tree by object name, so renaming a widget in the dialog shows up
// here at run time and not when compiling.
template<typename T>
T *child(QWidget &dialog, const char *name)
{
    T *widget = dialog.findChild<T *>(QString::fromLatin1(name));
    Q_ASSERT(widget);
    return widget;
}

// What a fresh dialog on the same store shows in a field: the stored value, as the dialog
// writes it.
QString storedText(const char *name)
{
    // The second dialog fills its fields from the same store, so the text proves that an edit was
    // stored and not merely displayed. This relies on construction changing nothing in the store,
    // which constructingAndShowingChangesNothing checks.
    UserSettingDialog fresh;
    return fresh.findChild<QLineEdit *>(QString::fromLatin1(name))->text();
}

// Sets a combo box as a user's choice would: through its index, so its handler runs.
void choose(QComboBox *box, const QString &text)
{
    // findText looks for the exact text. If that entry is already the current one, setCurrentIndex
    // emits nothing and no handler runs, so a test that needs the handler must choose a different
    // entry.
    const int index = box->findText(text);
    Q_ASSERT(index >= 0);
    box->setCurrentIndex(index);
}

// The entry of a pattern, found without running the box's handler.
int hatchIndex(HatchComboBox *box, Hatch::Pattern pattern)
{
    // The pattern is read from the current entry, so the loop has to make entries current one by
    // one. Unblocked, each step would reach the dialog and store a pattern the test never chose.
    const QSignalBlocker blocker(box);
    const int previous = box->currentIndex();
    int found = -1;
    for (int i = 0; i < box->count() && found < 0; ++i) {
        box->setCurrentIndex(i);
        if (box->currentHatchPattern() == pattern)
            found = i;
    }
    // Put back while signals are still blocked, so the caller's own setCurrentIndex is a real
    // change from the original entry and runs the handler.
    box->setCurrentIndex(previous);
    Q_ASSERT(found >= 0);
    return found;
}

// Keys are speeds and values are offsets; a speed given twice in the braces would leave a single
// entry.
ScanCorrectionValue scanValue(bool enabled, const QMap<int, double> &entries)
{
    ScanCorrectionValue value;
    value.setEnabled(enabled);
    value.x() = entries;
    return value;
}

// True only if the whole array was taken. Empty data writes 0 bytes, which equals its size, so it
// succeeds and leaves an empty file, as the "empty file" import row needs.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// A file that cannot be opened reads the same as an empty one, so verify the save before comparing
// two readings.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// QTest calls initTestCase once, then init before each test function and before each of its data
// rows. A slot ending in _data fills the table for the slot of the same name without that ending.
class TestUserSettingDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void chooseModel_data();
    void chooseModel();
    void laserFollowsStoredHead_data();
    void laserFollowsStoredHead();
    void constructingAndShowingChangesNothing_data();
    void constructingAndShowingChangesNothing();
    void workAreaEdits_data();
    void workAreaEdits();
    void customDriverPower();
    void cancelReloadsStore();
    void failedSaveIsReported();
    void storedModelSevenStays();
    void modelSetsDefaultParameterForm_data();
    void modelSetsDefaultParameterForm();
    void fieldEdits_data();
    void fieldEdits();
    void fieldsLeftStanding_data();
    void fieldsLeftStanding();
    void autoIntervalToggle();
    void displayUnitResetsGrid();
    void seekModePages();
    void boxesAndChoicesStore();
    void importOptions();
    void defaultParameterClamps_data();
    void defaultParameterClamps();
    void defaultParameterNeedsEveryField_data();
    void defaultParameterNeedsEveryField();
    void verticalHatchRule();
    void correctionResets();
    void storedValuesSurviveFirstFill();
    void cancelReloadsEveryTab();
    void machineOnlyMode();
    void scanTableEditsReachStore();
    void scanCorrectionRoundTrip_data();
    void scanCorrectionRoundTrip();
    void scanCorrectionImportForms_data();
    void scanCorrectionImportForms();
    void scanCorrectionImportRejects_data();
    void scanCorrectionImportRejects();
    void scanCorrectionExportFailureReported();
    void scanCorrectionChooserCancelled();
    void typedWithKeys_data();
    void typedWithKeys();
    void escapeReloadsAndReopensOnSameTab();
};

void TestUserSettingDialog::initTestCase()
{
    // Has to come before the first use of the data folder: init deletes that folder with all its
    // content, and without test mode it would be the user's real one.
    QStandardPaths::setTestModeEnabled(true);
}

void TestUserSettingDialog::init()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Removes the setting file an earlier test or data row may have saved, then makes the folder
    // again so that save has somewhere to write.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

void TestUserSettingDialog::chooseModel_data()
{
    // "laser" is the number of the laser type the store must hold after the choice. "groups" tells
    // whether work area and driver power stay editable, which holds for the two TOLVAR rows;
    // "laserChoice" is true just for Nibbet Laser, the row with more than one laser to pick.
    QTest::addColumn<QString>("model");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<int>("laser");
    QTest::addColumn<int>("powerY");
    QTest::addColumn<bool>("laserChoice");
    QTest::addColumn<bool>("groups");
    QTest::addColumn<bool>("blower");
    QTest::addColumn<bool>("verticalHatch");
    QTest::newRow("co2") << "TOLVAR Laser CO2" << QSize(600, 440) << 2 << 980 << false << true
                         << false << true;
    QTest::newRow("ds") << "TOLVAR Laser DS" << QSize(1050, 630) << 3 << 980 << false << true
                        << false << true;
    QTest::newRow("nibbet") << "Nibbet Laser" << QSize(300, 198) << 4 << 800 << true << false
                            << false << true;
    QTest::newRow("nibbet pro") << "Nibbet Laser Pro" << QSize(475, 310) << 6 << 800 << false
                                << false << false << true;
    QTest::newRow("pellam") << "Pellam" << QSize(320, 200) << 7 << 800 << false << false << false
                            << true;
    QTest::newRow("dunmore") << "Dunmore" << QSize(950, 650) << 8 << 800 << false << false << false
                             << false;
    // The three Orrin rows are the ones with a blower setting. Like Dunmore, they have no vertical
    // hatching.
    QTest::newRow("orrin b") << "OrrinB" << QSize(650, 450) << 10 << 800 << false << false << true
                             << false;
    QTest::newRow("orrin c") << "OrrinC" << QSize(650, 450) << 11 << 800 << false << false << true
                             << false;
    QTest::newRow("orrin d") << "OrrinD" << QSize(1050, 650) << 12 << 800 << false << false << true
                             << false;
}

void TestUserSettingDialog::chooseModel()
{
    QFETCH(QString, model);
    StoreFixture fixture;
    // An area that no row expects, so a match below shows that choosing the model wrote the area.
    fixture.setting.setWorkArea(QSize(123, 45));
    UserSettingDialog dialog;
    // On a combo box that is not editable, setCurrentText selects the entry with this text, which
    // runs the handler of the model box.
    child<QComboBox>(dialog, "modelForm")->setCurrentText(model);

    QTEST(fixture.setting.workArea(), "area");
    QTEST(static_cast<int>(fixture.setting.laserType()), "laser");
    // The X power is 400 for each model in the table; only the Y power differs, 980 for the two
    // TOLVAR rows and 800 for the others.
    QCOMPARE(fixture.setting.driverPowerX(), 400);
    QTEST(fixture.setting.driverPowerY(), "powerY");
    // The fields are compared with the store, so a model change that updates the store but leaves
    // old text in the dialog fails here.
    QCOMPARE(child<QLineEdit>(dialog, "areaWidth")->text(),
             QString::number(fixture.setting.workArea().width()));
    QCOMPARE(child<QLineEdit>(dialog, "driverPowerY")->text(),
             QString::number(fixture.setting.driverPowerY()));
    QTEST(child<QComboBox>(dialog, "laserForm")->isEnabled(), "laserChoice");
    QTEST(child<QGroupBox>(dialog, "groupWorkArea")->isEnabled(), "groups");
    QTEST(child<QGroupBox>(dialog, "groupDriverPower")->isEnabled(), "groups");
    // These two flags are static and outlive the test, which is why StoreFixture sets the model
    // again at its start.
    QTEST(LaserParameter::EnableBlowerSetting, "blower");
    QTEST(LaserParameter::EnableVerticalHatching, "verticalHatch");
}

void TestUserSettingDialog::laserFollowsStoredHead_data()
{
    // Changing the model keeps the wattage and swaps the maker's type: a stored TolvarDL3_5W
    // becomes NibbetDL3_5W, not simply the first entry of the new list.
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("laser");
    QTest::newRow("3.5W") << int(LaserType::TolvarDL3_5W) << "3.5W" << int(LaserType::NibbetDL3_5W);
    QTest::newRow("1.6W") << int(LaserType::TolvarDL1_6W) << "1.6W" << int(LaserType::NibbetDL1_6W);
}

void TestUserSettingDialog::laserFollowsStoredHead()
{
    QFETCH(int, stored);
    StoreFixture fixture;
    fixture.setting.setMachineType(MachineType::TolvarLaserMini);
    fixture.setting.setLaserType(static_cast<LaserType>(stored));
    UserSettingDialog dialog;
    child<QComboBox>(dialog, "modelForm")->setCurrentText(QStringLiteral("Nibbet Laser"));
    auto *laserForm = child<QComboBox>(dialog, "laserForm");
    // The list is refilled for the new model with its two wattages, and the matching one is made
    // current.
    QCOMPARE(laserForm->count(), 2);
    QTEST(laserForm->currentText(), "shown");
    QTEST(static_cast<int>(fixture.setting.laserType()), "laser");
}

void TestUserSettingDialog::constructingAndShowingChangesNothing_data()
{
    // Both columns are enumerator values that are cast back in the test. The Nibbet row stores
    // laser 5, while choosing that model from a fresh store gives 4 in chooseModel, so the stored
    // laser is not the one that choice would give.
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("laser");
    QTest::newRow("mini 3.5W") << 0 << 1;
    QTest::newRow("co2") << 1 << 2;
    QTest::newRow("nibbet 3.5W") << 3 << 5;
    QTest::newRow("orrin d") << 10 << 12;
}

void TestUserSettingDialog::constructingAndShowingChangesNothing()
{
    QFETCH(int, model);
    QFETCH(int, laser);
    StoreFixture fixture;
    fixture.setting.setMachineType(static_cast<MachineType>(model));
    fixture.setting.setLaserType(static_cast<LaserType>(laser));
    // A user's own work area and driver power, not the model's defaults.
    fixture.setting.setWorkArea(QSize(250, 180));
    // Custom power is switched on before the values are set. 500 and 900 differ from the 400 and
    // 800 or 980 that the models bring along.
    fixture.setting.setUseCustomDriverPower(true);
    fixture.setting.setDriverPower(500, 900);
    QVERIFY(fixture.setting.save());
    QFile file(FilePaths::userSettingFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closed so that it can be opened again below; opening a QFile that is already open fails.
    file.close();

    {
        // The inner scope destroys the dialog before the checks, so they cover its construction,
        // its first showing and its destruction.
        UserSettingDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(child<QLineEdit>(dialog, "areaWidth")->text(), QStringLiteral("250"));
        QCOMPARE(child<QLineEdit>(dialog, "driverPowerY")->text(), QStringLiteral("900"));
    }
    QCOMPARE(static_cast<int>(fixture.setting.machineType()), model);
    QCOMPARE(static_cast<int>(fixture.setting.laserType()), laser);
    QCOMPARE(fixture.setting.workArea(), QSize(250, 180));
    QCOMPARE(fixture.setting.driverPowerX(), 500);
    QCOMPARE(fixture.setting.driverPowerY(), 900);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file must hold the same bytes as before, so showing the dialog may not save behind the
    // user's back.
    QCOMPARE(file.readAll(), before);
}

void TestUserSettingDialog::workAreaEdits_data()
{
    // Widths run from 1 to 9999, and numbers outside are moved to the nearer end. Text that is not
    // a whole number, "12.5" included, is refused and the stored 300 comes back.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("below range") << "0"
                                 << "1";
    QTest::newRow("above range") << "20000"
                                 << "9999";
    QTest::newRow("fraction") << "12.5"
                              << "300";
    QTest::newRow("nan") << "nan"
                         << "300";
    QTest::newRow("text") << "abc"
                          << "300";
}

void TestUserSettingDialog::workAreaEdits()
{
    QFETCH(QString, typed);
    StoreFixture fixture;
    fixture.setting.setMachineType(MachineType::TolvarLaserMini);
    // 300 is the width that the refused rows expect to see again; change both together.
    fixture.setting.setWorkArea(QSize(300, 230));
    UserSettingDialog dialog;
    auto *width = child<QLineEdit>(dialog, "areaWidth");
    typeInto(width, typed);
    QTEST(width->text(), "shown");
    // Field and store must agree after the edit, whether the typed number was clamped or refused.
    QCOMPARE(QString::number(fixture.setting.workArea().width()), width->text());
}

void TestUserSettingDialog::customDriverPower()
{
    StoreFixture fixture;
    fixture.setting.setMachineType(MachineType::TolvarLaserMini);
    UserSettingDialog dialog;
    auto *custom = child<QCheckBox>(dialog, "useCustomDriverPower");
    auto *x = child<QLineEdit>(dialog, "driverPowerX");
    // setChecked emits the toggle signal as a click would, so the handler opens the frame around
    // the power fields.
    custom->setChecked(true);
    QVERIFY(x->parentWidget()->isEnabled());
    // 5000 lies above the limit and is clamped to 1200 in both the field and the store.
    typeInto(x, QStringLiteral("5000"));
    QCOMPARE(x->text(), QStringLiteral("1200"));
    QCOMPARE(fixture.setting.driverPowerX(), 1200);
    typeInto(x, QStringLiteral("abc"));
    // Unreadable text is left standing in this field, unlike in the work area, while the store
    // keeps 1200.
    QCOMPARE(x->text(), QStringLiteral("abc"));
    QCOMPARE(fixture.setting.driverPowerX(), 1200);

    custom->setChecked(false);
    QVERIFY(!x->parentWidget()->isEnabled());
    // Switching custom power off replaces even the unreadable "abc" by the model's own 400, and
    // the store returns to 400 and 800.
    QCOMPARE(x->text(), QStringLiteral("400"));
    QCOMPARE(fixture.setting.driverPowerX(), 400);
    QCOMPARE(fixture.setting.driverPowerY(), 800);
}

void TestUserSettingDialog::cancelReloadsStore()
{
    StoreFixture fixture;
    fixture.setting.setMachineType(MachineType::TolvarLaserMini);
    fixture.setting.setLaserType(LaserType::TolvarDL3_5W);
    fixture.setting.setWorkArea(QSize(280, 200));
    // reject reads the file again, so the state to come back to has to be on disk first.
    QVERIFY(fixture.setting.save());
    UserSettingDialog dialog;
    dialog.show();
    child<QComboBox>(dialog, "modelForm")->setCurrentText(QStringLiteral("Dunmore"));
    // The choice is in the store before any accept. Cancelling therefore cannot just drop the
    // dialog; it has to undo the change.
    QCOMPARE(fixture.setting.machineType(), MachineType::Dunmore);
    dialog.reject();

    QCOMPARE(fixture.setting.machineType(), MachineType::TolvarLaserMini);
    QCOMPARE(fixture.setting.laserType(), LaserType::TolvarDL3_5W);
    QCOMPARE(fixture.setting.workArea(), QSize(280, 200));
    // The controls must follow the reloaded store, since the same dialog object may be shown
    // again.
    QCOMPARE(child<QComboBox>(dialog, "modelForm")->currentText(),
             QStringLiteral("TOLVAR Laser Mini"));
    QCOMPARE(child<QComboBox>(dialog, "laserForm")->currentText(), QStringLiteral("3.5W"));
    QCOMPARE(child<QLineEdit>(dialog, "areaWidth")->text(), QStringLiteral("280"));
}

void TestUserSettingDialog::failedSaveIsReported()
{
    StoreFixture fixture;
    UserSettingDialog dialog;
    QStringList reported;
    dialog.setErrorReporter([&](const QString &title, const QString &) { reported << title; });
    // The data folder exists at this point, so this save succeeds and must report nothing.
    dialog.accept();
    QVERIFY(reported.isEmpty());

    // A folder where the file should be makes the save fail.
    const QString path = FilePaths::userSettingFilePath();
    // The first accept left a file at this path, and mkpath cannot make a folder where a file
    // stands.
    QFile::remove(path);
    QVERIFY(QDir().mkpath(path));
    dialog.accept();
    QCOMPARE(reported.size(), 1);
}

void TestUserSettingDialog::storedModelSevenStays()
{
    StoreFixture fixture;
    fixture.setting.setMachineType(MachineType::OrrinA);
    // This laser does not belong to OrrinA. Once the dialog is built the store must hold
    // OrrinARFCO2_40W, while the model itself stays.
    fixture.setting.setLaserType(LaserType::TolvarDL1_6W);
    UserSettingDialog dialog;
    QCOMPARE(fixture.setting.machineType(), MachineType::OrrinA);
    QCOMPARE(fixture.setting.laserType(), LaserType::OrrinARFCO2_40W);
    QVERIFY(!child<QComboBox>(dialog, "laserForm")->isEnabled());
    QVERIFY(!child<QGroupBox>(dialog, "groupWorkArea")->isEnabled());
    QVERIFY(!child<QGroupBox>(dialog, "groupDriverPower")->isEnabled());
    // The model box does not offer OrrinA, so it cannot show the stored model. The dialog must not
    // take whatever entry the box shows as a choice and overwrite the store with it.
    QCOMPARE(child<QComboBox>(dialog, "modelForm")->findText(QStringLiteral("OrrinA")), -1);
}

void TestUserSettingDialog::modelSetsDefaultParameterForm_data()
{
    // A pattern width of 0 leaves no room for the pattern box; it goes with the models without
    // vertical hatching in chooseModel_data. The models that allow it give the box 60.
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("blowShown");
    QTest::addColumn<int>("patternWidth");
    QTest::newRow("mini") << "TOLVAR Laser Mini" << false << 60;
    QTest::newRow("pellam") << "Pellam" << false << 60;
    QTest::newRow("dunmore") << "Dunmore" << false << 0;
    QTest::newRow("orrin b") << "OrrinB" << true << 0;
    QTest::newRow("orrin d") << "OrrinD" << true << 0;
}

void TestUserSettingDialog::modelSetsDefaultParameterForm()
{
    QFETCH(QString, model);
    StoreFixture fixture;
    // Another model first, so that every row is a change of model.
    fixture.setting.setMachineType(MachineType::OrrinC);
    UserSettingDialog dialog;
    choose(child<QComboBox>(dialog, "modelForm"), model);
    // The dialog is never shown here, so isVisible would be false for each child. isHidden tells
    // whether the frame itself was hidden.
    QTEST(!child<QFrame>(dialog, "frameBlow")->isHidden(), "blowShown");
    QTEST(child<HatchComboBox>(dialog, "defaultLaserPattern")->maximumWidth(), "patternWidth");
}

void TestUserSettingDialog::fieldEdits_data()
{
    // "=" stands for the text the field showed before the edit: the stored value comes back.
    QTest::addColumn<QString>("field");
    // The columns are read as text, since the format is part of what is tested: 95.5 must come
    // back as "95.5000".
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("grid text") << "gridLineSpacing"
                               << "abc"
                               << "50";
    QTest::newRow("grid high") << "gridLineSpacing"
                               << "1000"
                               << "500";
    // The spacing is limited to 0.1 to 500; 0 moves up to the smallest spacing instead of being
    // refused.
    QTest::newRow("grid zero") << "gridLineSpacing"
                               << "0"
                               << "0.1";
    QTest::newRow("grid inch") << "gridLineSpacing"
                               << "25.4"
                               << "25.4";
    QTest::newRow("grid nan") << "gridLineSpacing"
                              << "nan"
                              << "50";
    QTest::newRow("grid inf") << "gridLineSpacing"
                              << "inf"
                              << "50";
    QTest::newRow("subdivisions text") << "gridSubdivisions"
                                       << "abc"
                                       << "2";
    QTest::newRow("subdivisions high") << "gridSubdivisions"
                                       << "50"
                                       << "20";
    QTest::newRow("subdivisions zero") << "gridSubdivisions"
                                       << "0"
                                       << "1";
    // Subdivisions are whole numbers from 1 to 20. 3.5 is refused and gives 2, the same as "abc";
    // it is not cut to 3.
    QTest::newRow("subdivisions fraction") << "gridSubdivisions"
                                           << "3.5"
                                           << "2";
    QTest::newRow("seek low") << "defaultModeSeekSpeedEdit"
                              << "10"
                              << "50";
    // "MAX" is replaced in the test by the speed limit of the current model, so the row holds when
    // that limit changes.
    QTest::newRow("seek above model") << "defaultModeSeekSpeedEdit"
                                      << "999999"
                                      << "MAX";
    QTest::newRow("seek text") << "defaultModeSeekSpeedEdit"
                               << "fast"
                               << "=";
    QTest::newRow("maintenance low") << "maintenanceSeekSpeedEdit"
                                     << "-5"
                                     << "50";
    QTest::newRow("maintenance nan") << "maintenanceSeekSpeedEdit"
                                     << "nan"
                                     << "=";
    QTest::newRow("height zero") << "areaHeight"
                                 << "0"
                                 << "1";
    // Expansion is a percentage kept between 95 and 105 and shown with four decimals, so 110
    // becomes "105.0000". Text that is no finite number gives 100, which means no correction.
    QTest::newRow("expansion high") << "expansionX"
                                    << "110"
                                    << "105.0000";
    QTest::newRow("expansion inside") << "expansionX"
                                      << "95.5"
                                      << "95.5000";
    QTest::newRow("expansion text") << "expansionX"
                                    << "abc"
                                    << "100.0000";
    QTest::newRow("expansion nan") << "expansionY"
                                   << "nan"
                                   << "100.0000";
    QTest::newRow("expansion low") << "expansionY"
                                   << "90"
                                   << "95.0000";
    // The tilt stops at -1 on the low side, and an unusable input gives 0, no tilt.
    QTest::newRow("tilt low") << "xAxisAngle"
                              << "-2"
                              << "-1.0000";
    QTest::newRow("tilt inside") << "xAxisAngle"
                                 << "0.25"
                                 << "0.2500";
    QTest::newRow("tilt inf") << "xAxisAngle"
                              << "inf"
                              << "0.0000";
    // Neither the join distance nor the import scale may reach 0; both stop at 0.001, the smallest
    // number their three decimals can show.
    QTest::newRow("join zero") << "autoPathJoinDistance"
                               << "0"
                               << "0.001";
    QTest::newRow("join inside") << "autoPathJoinDistance"
                                 << "2.5"
                                 << "2.500";
    QTest::newRow("join nan") << "autoPathJoinDistance"
                              << "nan"
                              << "=";
    QTest::newRow("dxf zero") << "dxfImportScale"
                              << "0"
                              << "0.001";
    QTest::newRow("dxf inside") << "dxfImportScale"
                                << "2"
                                << "2.000";
    QTest::newRow("dxf -inf") << "dxfImportScale"
                              << "-inf"
                              << "=";
    // The field is in minutes, from 10 to 60, while the store holds seconds.
    QTest::newRow("processing high") << "processingDuration"
                                     << "120"
                                     << "60";
    QTest::newRow("processing low") << "processingDuration"
                                    << "1"
                                    << "10";
    // 99999999 minutes are 5999999940 seconds, more than an int holds. The clamp has to come
    // before the conversion to seconds, or the product would overflow and the result need not be
    // 60.
    QTest::newRow("processing overflowing seconds") << "processingDuration"
                                                    << "99999999"
                                                    << "60";
    QTest::newRow("processing very negative") << "processingDuration"
                                              << "-99999999"
                                              << "10";
    // The pause has limits of its own, 3 to 10 minutes.
    QTest::newRow("interval low") << "intervalDuration"
                                  << "1"
                                  << "3";
    QTest::newRow("interval high") << "intervalDuration"
                                   << "20"
                                   << "10";
}

void TestUserSettingDialog::fieldEdits()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    StoreFixture fixture;
    UserSettingDialog dialog;
    // The temporary byte array lives until the end of the full expression, so the pointer is valid
    // for the length of the call.
    auto *edit = child<QLineEdit>(dialog, field.toLatin1().constData());
    // Has to be read before the edit, while the field still shows the stored value.
    if (shown == QLatin1String("="))
        shown = edit->text();
    else if (shown == QLatin1String("MAX"))
        shown = QString::number(LaserParameter::MaxSpeed);
    typeInto(edit, typed);
    // The field shows the cleaned text, and the next line makes sure that the same value reached
    // the store.
    QCOMPARE(edit->text(), shown);
    QCOMPARE(storedText(field.toLatin1().constData()), shown);
}

void TestUserSettingDialog::fieldsLeftStanding_data()
{
    // These handlers leave what was typed in the field; "stored" is what the store holds after.
    QTest::addColumn<QString>("field");
    // Two outcomes are covered: the durations keep their stored value when the text is unusable,
    // marked by "=", while the preview width falls back to 0.05.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("processing text") << "processingDuration"
                                     << "abc"
                                     << "=";
    QTest::newRow("interval nan") << "intervalDuration"
                                  << "nan"
                                  << "=";
    QTest::newRow("width text") << "previewFeedWidth"
                                << "abc"
                                << "0.05";
    QTest::newRow("width nan") << "previewFeedWidth"
                               << "nan"
                               << "0.05";
    QTest::newRow("width inf") << "previewFeedWidth"
                               << "inf"
                               << "0.05";
    QTest::newRow("width inside") << "previewFeedWidth"
                                  << "2"
                                  << "2.00";
    // The width is stored clamped to 3 although the field goes on showing 9; a fresh dialog shows
    // "3.00".
    QTest::newRow("width high") << "previewFeedWidth"
                                << "9"
                                << "3.00";
}

void TestUserSettingDialog::fieldsLeftStanding()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    StoreFixture fixture;
    UserSettingDialog dialog;
    auto *edit = child<QLineEdit>(dialog, field.toLatin1().constData());
    if (stored == QLatin1String("="))
        stored = edit->text();
    typeInto(edit, typed);
    // The field must still hold the typed text, character for character, so a handler that starts
    // to rewrite it fails here.
    QCOMPARE(edit->text(), typed);
    QCOMPARE(storedText(field.toLatin1().constData()), stored);
}

void TestUserSettingDialog::autoIntervalToggle()
{
    StoreFixture fixture;
    UserSettingDialog dialog;
    auto *box = child<QCheckBox>(dialog, "enableAutoInterval");
    auto *frame = child<QFrame>(dialog, "autoIntervalValuesFrame");
    auto *run = child<QLineEdit>(dialog, "processingDuration");
    auto *pause = child<QLineEdit>(dialog, "intervalDuration");
    // A new store has the interval off, so the setChecked below is a real change and runs the
    // handler.
    QVERIFY(!box->isChecked());
    QVERIFY(!frame->isEnabled());

    box->setChecked(true);
    QVERIFY(frame->isEnabled());
    QVERIFY(fixture.setting.autoIntervalEnabled());
    typeInto(run, QStringLiteral("20"));
    typeInto(pause, QStringLiteral("4"));
    // Minutes in the fields become seconds in the store: 20 * 60 = 1200 and 4 * 60 = 240.
    QCOMPARE(fixture.setting.autoIntervalRunTime(), 1200);
    QCOMPARE(fixture.setting.autoIntervalPauseTime(), 240);

    box->setChecked(false);
    QVERIFY(!frame->isEnabled());
    // Switching off also resets the times to 30 and 5 minutes, stored as 1800 and 300 seconds.
    QCOMPARE(run->text(), QStringLiteral("30"));
    QCOMPARE(pause->text(), QStringLiteral("5"));
    QVERIFY(!fixture.setting.autoIntervalEnabled());
    QCOMPARE(fixture.setting.autoIntervalRunTime(), 1800);
    QCOMPARE(fixture.setting.autoIntervalPauseTime(), 300);

    box->setChecked(true);
    QVERIFY(frame->isEnabled());
    QVERIFY(fixture.setting.autoIntervalEnabled());
    // Switching on again starts from the reset times; the 20 and 4 minutes typed earlier do not
    // come back.
    QCOMPARE(fixture.setting.autoIntervalRunTime(), 1800);
    QCOMPARE(fixture.setting.autoIntervalPauseTime(), 300);
}

void TestUserSettingDialog::displayUnitResetsGrid()
{
    StoreFixture fixture;
    UserSettingDialog dialog;
    auto *spacing = child<QLineEdit>(dialog, "gridLineSpacing");
    // A spacing that belongs to neither unit's default, so the reset by the unit change can be
    // seen.
    typeInto(spacing, QStringLiteral("10"));
    auto *unit = child<QComboBox>(dialog, "unitForm");
    QCOMPARE(unit->count(), 2);

    unit->setCurrentIndex(1);
    QCOMPARE(fixture.setting.displayUnit(), QPageSize::Inch);
    // The spacing is kept in millimetres whatever the display unit, so one inch is stored as 25.4.
    QCOMPARE(fixture.setting.gridLineSpacing(), 25.4);
    QCOMPARE(spacing->text(), QStringLiteral("25.4"));
    // The dialog's own fields stay in millimetres.
    QCOMPARE(child<QLabel>(dialog, "gridLineUnitLabel")->text(), QStringLiteral("[mm]"));

    unit->setCurrentIndex(0);
    QCOMPARE(fixture.setting.displayUnit(), QPageSize::Millimeter);
    // Going back does not convert 25.4 or restore the typed 10; the unit brings its own default of
    // 50.
    QCOMPARE(fixture.setting.gridLineSpacing(), 50.0);
    QCOMPARE(spacing->text(), QStringLiteral("50"));
}

void TestUserSettingDialog::seekModePages()
{
    StoreFixture fixture;
    UserSettingDialog dialog;
    auto *mode = child<QComboBox>(dialog, "seekModeForm");
    auto *speed = child<QLineEdit>(dialog, "defaultModeSeekSpeedEdit");
    auto *guide = child<QStackedWidget>(dialog, "seekModeGuideStackWidget");
    QCOMPARE(mode->itemText(0), QStringLiteral("Default"));
    QVERIFY(speed->isEnabled());
    QCOMPARE(guide->currentIndex(), 0);

    choose(mode, QStringLiteral("Quality"));
    QCOMPARE(fixture.setting.seekMode(), GCodeConfig::Quality);
    // The speed field belongs to the Default mode, so Quality locks it and turns the guide to its
    // second page.
    QVERIFY(!speed->isEnabled());
    QCOMPARE(guide->currentIndex(), 1);

    choose(mode, QStringLiteral("Default"));
    QCOMPARE(fixture.setting.seekMode(), GCodeConfig::Default);
    QVERIFY(speed->isEnabled());
    QCOMPARE(guide->currentIndex(), 0);
}

void TestUserSettingDialog::boxesAndChoicesStore()
{
    StoreFixture fixture;
    UserSetting &s = fixture.setting;
    UserSettingDialog dialog;
    // Pairs the name of a check box with a reader of its stored flag. The readers fetch the flag
    // anew at each call, so they see the change a click makes.
    const std::initializer_list<std::pair<const char *, std::function<bool()>>> boxes{
            {"displayGrid",
             [&] {
                 return s.displayCanbasGrid();
             }},
            {"showPreviewDirection",
             [&] {
                 return s.showPreviewDirection();
             }},
            {"showPreviewSeekLine",
             [&] {
                 return s.showPreviewSeekLine();
             }},
            {"useSubpathIteration",
             [&] {
                 return s.useSubpathIteration();
             }},
            {"enableAutoUpdateCheck",
             [&] {
                 return s.autoUpdateCheck();
             }},
            {"openEditorOnRasterImport",
             [&] {
                 return s.openEditorOnRasterImport();
             }},
            {"autoPathJoin",
             [&] {
                 return s.autoPathJoin();
             }},
    };
    for (const auto &[name, stored] : boxes) {
        auto *box = child<QCheckBox>(dialog, name);
        // First the box must show the stored flag, whichever default it has; the clicks below then
        // work from either state.
        QCOMPARE(box->isChecked(), stored());
        // click toggles like a user's click and emits the signals. The second click brings the
        // flag back, so the boxes do not affect each other's check.
        box->click();
        // Prints the name of the box on failure, as one loop serves them all.
        QVERIFY2(box->isChecked() == stored(), name);
        box->click();
        QVERIFY2(box->isChecked() == stored(), name);
    }

    auto *direction = child<QComboBox>(dialog, "engraveVerDirectionForm");
    choose(direction, QStringLiteral("Bottom to Top"));
    QCOMPARE(s.engraveVerDirection(), GCodeConfig::BottomToTop);
    // The box stands at the other direction after the check above, so this choice is certain to be
    // a change.
    choose(direction, QStringLiteral("Top to Bottom"));
    QCOMPARE(s.engraveVerDirection(), GCodeConfig::TopToBottom);

    auto *language = child<QComboBox>(dialog, "displayLocale");
    // Languages are taken by position: entry 0 is Japanese and entry 1 English. A new language in
    // the list must not shift these two without a change here.
    language->setCurrentIndex(0);
    QCOMPARE(s.displayLocale().language(), QLocale::Japanese);
    language->setCurrentIndex(1);
    QCOMPARE(s.displayLocale().language(), QLocale::English);
}

void TestUserSettingDialog::importOptions()
{
    StoreFixture fixture;
    UserSettingDialog dialog;
    auto *join = child<QCheckBox>(dialog, "autoPathJoin");
    auto *distance = child<QLineEdit>(dialog, "autoPathJoinDistance");
    join->setChecked(true);
    typeInto(distance, QStringLiteral("2"));
    QVERIFY(fixture.setting.autoPathJoin());
    QCOMPARE(fixture.setting.autoPathJoinDistance(), 2.0);
    // Turning the joining off keeps its distance of 2, so it is there again when the option is
    // switched back on.
    join->setChecked(false);
    QVERIFY(!fixture.setting.autoPathJoin());
    QCOMPARE(fixture.setting.autoPathJoinDistance(), 2.0);

    auto *unit = child<QComboBox>(dialog, "dxfImportUnit");
    QCOMPARE(unit->count(), 3);
    auto *scale = child<QLineEdit>(dialog, "dxfImportScale");
    // Set without editingFinished, so the scale has not been handled on its own when the unit
    // changes. The unit's handler reads both and stores them together.
    scale->setText(QStringLiteral("1"));
    choose(unit, QStringLiteral("in"));
    QCOMPARE(fixture.setting.dxfImportUnit(), UserSetting::Inch);
    QCOMPARE(fixture.setting.dxfImportScale(), 1.0);
    choose(unit, QStringLiteral("cm"));
    QCOMPARE(fixture.setting.dxfImportUnit(), UserSetting::Centimeter);
    // A unit chosen while the scale does not read is not stored either; the box shows the
    // stored unit again.
    scale->setText(QStringLiteral("nan"));
    // Scale and unit go into the store together or not at all. "nan" blocks the pair, so the unit
    // returns to cm and the scale shows the stored 1 again as "1.000".
    choose(unit, QStringLiteral("mm"));
    QCOMPARE(fixture.setting.dxfImportUnit(), UserSetting::Centimeter);
    QCOMPARE(unit->currentText(), QStringLiteral("cm"));
    QCOMPARE(scale->text(), QStringLiteral("1.000"));
}

void TestUserSettingDialog::defaultParameterClamps_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Power is a whole percentage from 0 to 100.
    QTest::newRow("power high") << "defaultLaserPower"
                                << "150"
                                << "100";
    QTest::newRow("power low") << "defaultLaserPower"
                               << "-5"
                               << "0";
    // The resolution stays between 72 and 600.
    QTest::newRow("dpi low") << "defaultLaserDpi"
                             << "10"
                             << "72";
    QTest::newRow("dpi high") << "defaultLaserDpi"
                              << "9999"
                              << "600";
    // The pitch stays between 0.05 and 3. It is shown without padding, so 5 becomes "3", and 0.125
    // keeps its three decimals.
    QTest::newRow("pitch high") << "defaultLaserPitch"
                                << "5"
                                << "3";
    QTest::newRow("pitch low") << "defaultLaserPitch"
                               << "0.01"
                               << "0.05";
    QTest::newRow("pitch inside") << "defaultLaserPitch"
                                  << "0.125"
                                  << "0.125";
    QTest::newRow("times high") << "defaultLaserTimes"
                                << "99"
                                << "30";
    QTest::newRow("speed low") << "defaultLaserSpeed"
                               << "10"
                               << "50";
    QTest::newRow("speed above model") << "defaultLaserSpeed"
                                       << "999999"
                                       << "MAX";
}

void TestUserSettingDialog::defaultParameterClamps()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    StoreFixture fixture;
    // A model other than the fixture's. The speed limit depends on the model, so "MAX" has to be
    // resolved after this line.
    fixture.setting.setMachineType(MachineType::Dunmore);
    UserSettingDialog dialog;
    if (shown == QLatin1String("MAX"))
        shown = QString::number(LaserParameter::MaxSpeed);
    auto *edit = child<QLineEdit>(dialog, field.toLatin1().constData());
    typeInto(edit, typed);
    QCOMPARE(edit->text(), shown);
    // The clamped number must be in the store as well, and read back in the same format.
    QCOMPARE(storedText(field.toLatin1().constData()), shown);
    // The enable flag is not the dialog's to change.
    QVERIFY(fixture.setting.defaultParameterValue().enable);
}

void TestUserSettingDialog::defaultParameterNeedsEveryField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    // QString() stands for an emptied field. It must not be taken as 0, which would be a valid
    // power.
    QTest::newRow("power empty") << "defaultLaserPower" << QString();
    // A fraction is refused for the power and not cut to 1.
    QTest::newRow("power fraction") << "defaultLaserPower"
                                    << "1.5";
    QTest::newRow("speed empty") << "defaultLaserSpeed" << QString();
    QTest::newRow("times empty") << "defaultLaserTimes" << QString();
    QTest::newRow("dpi text") << "defaultLaserDpi"
                              << "high";
    QTest::newRow("pitch empty") << "defaultLaserPitch" << QString();
    QTest::newRow("pitch nan") << "defaultLaserPitch"
                               << "nan";
    QTest::newRow("pitch inf") << "defaultLaserPitch"
                               << "inf";
}

void TestUserSettingDialog::defaultParameterNeedsEveryField()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    StoreFixture fixture;
    LaserParameterValue before = fixture.setting.defaultParameterValue();
    // Power 42, a grid at 0.2 and a low blow are set on purpose, so that a fall back to defaults
    // would not pass for keeping the stored value.
    before.setPower(42);
    before.setHatch(Hatch(Hatch::Grid, 0.2));
    before.setBlow(Blow(Blow::Low));
    fixture.setting.setDefaultParameterValue(before);
    UserSettingDialog dialog;
    auto *edit = child<QLineEdit>(dialog, field.toLatin1().constData());
    // The good text, taken before the field is spoilt; it has to come back after each refused
    // edit.
    const QString shown = edit->text();
    auto *pattern = child<HatchComboBox>(dialog, "defaultLaserPattern");
    auto *blow = child<BlowComboBox>(dialog, "defaultLaserBlow");

    // An unreadable field, then a choice in each box: neither choice may be stored.
    edit->setText(typed);
    // The handler of the pattern box reads the whole form. With one field unreadable it must store
    // nothing and fill the form from the store again, so the box returns to Grid and the field to
    // its old text. hatchIndex blocks the signals while it searches, so the handler first runs for
    // this choice.
    pattern->setCurrentIndex(hatchIndex(pattern, Hatch::Vertical));
    QCOMPARE(fixture.setting.defaultParameterValue(), before);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(pattern->currentHatchPattern(), Hatch::Grid);
    // The refused choice above restored the field, so it has to be spoilt again for the blow box.
    edit->setText(typed);
    // Picks an entry other than the current one, as setting the same index would run no handler.
    blow->setCurrentIndex(blow->currentIndex() == 0 ? 1 : 0);
    QCOMPARE(fixture.setting.defaultParameterValue(), before);
    QCOMPARE(blow->currentBlowPower(), Blow::Low);
    // Last, the field's own handler, which must refuse the text in the same way as the two boxes.
    typeInto(edit, typed);
    QCOMPARE(fixture.setting.defaultParameterValue(), before);
    QCOMPARE(edit->text(), shown);
}

void TestUserSettingDialog::verticalHatchRule()
{
    StoreFixture fixture;
    UserSettingDialog dialog;
    auto *pattern = child<HatchComboBox>(dialog, "defaultLaserPattern");
    // Vertical is stored first while the model still allows it, to show that the rule below comes
    // from the model.
    pattern->setCurrentIndex(hatchIndex(pattern, Hatch::Vertical));
    QCOMPARE(fixture.setting.defaultParameterValue().hatch.pattern(), Hatch::Vertical);

    // A model without vertical hatching: every edit stores horizontal, and the box says so.
    choose(child<QComboBox>(dialog, "modelForm"), QStringLiteral("OrrinB"));
    // Grid is refused along with Vertical on this model: the store and the box both end at
    // Horizontal.
    pattern->setCurrentIndex(hatchIndex(pattern, Hatch::Grid));
    QCOMPARE(fixture.setting.defaultParameterValue().hatch.pattern(), Hatch::Horizontal);
    QCOMPARE(pattern->currentHatchPattern(), Hatch::Horizontal);
    // An edit elsewhere stores the whole form again; the new power is taken and the pattern must
    // stay Horizontal.
    typeInto(child<QLineEdit>(dialog, "defaultLaserPower"), QStringLiteral("70"));
    QCOMPARE(fixture.setting.defaultParameterValue().power, 70);
    QCOMPARE(fixture.setting.defaultParameterValue().hatch.pattern(), Hatch::Horizontal);
}

void TestUserSettingDialog::correctionResets()
{
    StoreFixture fixture;
    UserSettingDialog dialog;
    auto *x = child<QLineEdit>(dialog, "expansionX");
    auto *y = child<QLineEdit>(dialog, "expansionY");
    auto *angle = child<QLineEdit>(dialog, "xAxisAngle");
    // The three numbers lie inside their limits, so they are stored as typed, and none equals the
    // value the reset buttons give.
    typeInto(x, QStringLiteral("103"));
    typeInto(y, QStringLiteral("97.25"));
    typeInto(angle, QStringLiteral("0.5"));
    QCOMPARE(fixture.setting.expansionX(), 103.0);
    QCOMPARE(fixture.setting.expansionY(), 97.25);
    QCOMPARE(fixture.setting.xAxisTilt(), 0.5);

    // Resets both expansions and leaves the tilt alone; the tilt has a button of its own.
    child<QPushButton>(dialog, "expansionResetButton")->click();
    QCOMPARE(fixture.setting.expansionX(), 100.0);
    QCOMPARE(fixture.setting.expansionY(), 100.0);
    QCOMPARE(x->text(), QStringLiteral("100.0000"));
    QCOMPARE(y->text(), QStringLiteral("100.0000"));
    QCOMPARE(fixture.setting.xAxisTilt(), 0.5);
    child<QPushButton>(dialog, "xAxisTiltResetButton")->click();
    QCOMPARE(fixture.setting.xAxisTilt(), 0.0);
    QCOMPARE(angle->text(), QStringLiteral("0.0000"));
}

void TestUserSettingDialog::storedValuesSurviveFirstFill()
{
    // Every value that a handler would derive from another, stored apart from its default.
    StoreFixture fixture;
    UserSetting &s = fixture.setting;
    s.setMachineType(MachineType::TolvarLaserCo2);
    s.setLaserType(LaserType::TolvarCO2L_TCO2);
    // Differs from the 600 x 440 this model brings, so running the model's handler during the fill
    // would show.
    s.setWorkArea(QSize(500, 400));
    s.setDisplayUnit(QPageSize::Inch);
    // Choosing inches by hand would set 25.4; 30 survives only if filling the unit box does not
    // run its handler.
    s.setGridLineSpacing(30.0);
    // The interval is off but has times of its own. Unchecking the box by hand would reset them to
    // 1800 and 300 seconds.
    s.setAutoInterval(false, 1200, 240);
    s.setSeekMode(GCodeConfig::Quality);
    s.setEngraveVerDirection(GCodeConfig::BottomToTop);
    s.setDxfImportUnitScale(2.5, UserSetting::Centimeter);
    s.setAutoPathJoin(true, 0.75);
    s.setDisplayLocale(QLocale(QLocale::Japanese));
    s.setScanCorrectionValue(scanValue(true, {{1000, 0.1}, {3000, 0.25}}));
    LaserParameterValue parameter = s.defaultParameterValue();
    parameter.setHatch(Hatch(Hatch::Vertical, 0.3));
    // A blow is stored although this model hides the blow setting, so a hidden control must keep
    // its value too.
    parameter.setBlow(Blow(Blow::Low));
    s.setDefaultParameterValue(parameter);
    QVERIFY(s.save());
    const QByteArray before = readFile(FilePaths::userSettingFilePath());

    {
        UserSettingDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Hides and shows again, because a dialog may fill its controls at each showing and not
        // just at the first.
        dialog.hide();
        dialog.show();
        QCOMPARE(child<QComboBox>(dialog, "modelForm")->currentText(),
                 QStringLiteral("TOLVAR Laser CO2"));
        QCOMPARE(child<QComboBox>(dialog, "unitForm")->currentIndex(), 1);
        // The dialog shows the spacing in millimetres although the display unit is inches.
        QCOMPARE(child<QLineEdit>(dialog, "gridLineSpacing")->text(), QStringLiteral("30"));
        // The stored 1200 seconds are shown as 20 minutes, even with the interval switched off.
        QCOMPARE(child<QLineEdit>(dialog, "processingDuration")->text(), QStringLiteral("20"));
        QVERIFY(!child<QFrame>(dialog, "autoIntervalValuesFrame")->isEnabled());
        QVERIFY(!child<QFrame>(dialog, "driverPoserFrame")->isEnabled());
        // This model has a single laser, so the list is empty; the stored laser must not be
        // replaced by an empty choice.
        QCOMPARE(child<QComboBox>(dialog, "laserForm")->count(), 0);
        QVERIFY(child<QFrame>(dialog, "frameBlow")->isHidden());
        QCOMPARE(child<HatchComboBox>(dialog, "defaultLaserPattern")->maximumWidth(), 60);
        QCOMPARE(child<HatchComboBox>(dialog, "defaultLaserPattern")->currentHatchPattern(),
                 Hatch::Vertical);
        QCOMPARE(child<BlowComboBox>(dialog, "defaultLaserBlow")->currentBlowPower(), Blow::Low);
        QCOMPARE(child<QComboBox>(dialog, "dxfImportUnit")->currentText(), QStringLiteral("cm"));
        QCOMPARE(child<QComboBox>(dialog, "displayLocale")->currentIndex(), 0);
        QCOMPARE(child<ScanCorrectionWidget>(dialog, "scanCorrectionWidget")->getValue(),
                 s.scanCorrectionValue());
    }
    QCOMPARE(s.workArea(), QSize(500, 400));
    QCOMPARE(s.gridLineSpacing(), 30.0);
    QCOMPARE(s.autoIntervalRunTime(), 1200);
    QCOMPARE(s.autoIntervalPauseTime(), 240);
    QCOMPARE(s.defaultParameterValue(), parameter);
    // Compares the untouched file first. Saving again and comparing once more then covers stored
    // values that have no check of their own above.
    QCOMPARE(readFile(FilePaths::userSettingFilePath()), before);
    QVERIFY(s.save());
    QCOMPARE(readFile(FilePaths::userSettingFilePath()), before);
}

void TestUserSettingDialog::cancelReloadsEveryTab()
{
    StoreFixture fixture;
    UserSetting &s = fixture.setting;
    s.setAutoInterval(true, 1200, 240);
    s.setScanCorrectionValue(scanValue(true, {{1000, 0.1}}));
    // What is saved here is what reject must bring back; the edits below touch several tabs and
    // are not saved.
    QVERIFY(s.save());
    UserSettingDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // Changes two stored values at once, as choosing inches also sets the grid spacing to 25.4.
    // Cancelling has to undo both.
    child<QComboBox>(dialog, "unitForm")->setCurrentIndex(1);
    typeInto(child<QLineEdit>(dialog, "expansionX"), QStringLiteral("104"));
    typeInto(child<QLineEdit>(dialog, "defaultLaserPower"), QStringLiteral("77"));
    // Also resets the stored times, so the check for 1200 seconds below is not met by chance.
    child<QCheckBox>(dialog, "enableAutoInterval")->setChecked(false);
    auto *table = child<ScanCorrectionWidget>(dialog, "scanCorrectionWidget");
    table->tableView()->selectRow(0);
    table->onDeleteButtonPushed();
    // The deletion is already in the store, which makes the reload after reject a real undo.
    QVERIFY(s.scanCorrectionValue().x().isEmpty());
    dialog.reject();

    QCOMPARE(s.displayUnit(), QPageSize::Millimeter);
    QCOMPARE(s.gridLineSpacing(), 50.0);
    QCOMPARE(s.expansionX(), 100.0);
    // This test never set the power before saving, so it must return to that of a default value.
    QCOMPARE(s.defaultParameterValue().power, LaserParameterValue().power);
    QVERIFY(s.autoIntervalEnabled());
    QCOMPARE(s.autoIntervalRunTime(), 1200);
    QCOMPARE(s.scanCorrectionValue(), scanValue(true, {{1000, 0.1}}));
    // The controls show the reloaded store, and showing again stores nothing.
    dialog.show();
    QCOMPARE(child<QComboBox>(dialog, "unitForm")->currentIndex(), 0);
    QCOMPARE(child<QLineEdit>(dialog, "expansionX")->text(), QStringLiteral("100.0000"));
    QVERIFY(child<QCheckBox>(dialog, "enableAutoInterval")->isChecked());
    QVERIFY(child<QFrame>(dialog, "autoIntervalValuesFrame")->isEnabled());
    QCOMPARE(child<QLineEdit>(dialog, "processingDuration")->text(), QStringLiteral("20"));
    QCOMPARE(table->getValue(), s.scanCorrectionValue());
    // Had the refill run the handler of the interval box, the times could have been reset; they
    // must still be the saved ones.
    QCOMPARE(s.autoIntervalRunTime(), 1200);
}

void TestUserSettingDialog::machineOnlyMode()
{
    StoreFixture fixture;
    UserSettingDialog dialog;
    dialog.setOnlyMachineTypeMode();
    auto *tabs = child<QTabWidget>(dialog, "tabWidget");
    // The number of tabs is fixed here so that a new tab is noticed and gets its place in this
    // mode.
    QCOMPARE(tabs->count(), 6);
    QVERIFY(tabs->isTabEnabled(0));
    // Starts at 1, since tab 0 holds the machine model and is the one left open.
    for (int i = 1; i < tabs->count(); ++i)
        QVERIFY(!tabs->isTabEnabled(i));
    QCOMPARE(tabs->currentIndex(), 0);

    choose(child<QComboBox>(dialog, "modelForm"), QStringLiteral("Pellam"));
    dialog.accept();
    // A second store read from the file shows that accept wrote the choice to disk; the fixture's
    // store would hold it without any saving.
    UserSetting reread;
    UserSetting::instance = &reread;
    reread.load();
    // Points back to the fixture's store, because reread is destroyed before the dialog and the
    // dialog must not be left with a dangling instance.
    UserSetting::instance = &fixture.setting;
    QCOMPARE(reread.machineType(), MachineType::Pellam);
}

void TestUserSettingDialog::scanTableEditsReachStore()
{
    StoreFixture fixture;
    fixture.setting.setScanCorrectionValue(scanValue(true, {{1000, 0.1}, {3000, 0.25}}));
    UserSettingDialog dialog;
    auto *table = child<ScanCorrectionWidget>(dialog, "scanCorrectionWidget");
    // Answers with 9, above the offset limit, so the row arrives in the store as 5. The speed 2000
    // places it between the two loaded rows.
    table->setDialogRunner([](ScanCorrectionInputDialog &row) {
        row.speedLineEdit()->setText(QStringLiteral("2000"));
        emit row.speedLineEdit()->editingFinished();
        row.valueLineEdit()->setText(QStringLiteral("9"));
        emit row.valueLineEdit()->editingFinished();
        return int(QDialog::Accepted);
    });
    table->onAddButtonPushed();
    QCOMPARE(fixture.setting.scanCorrectionValue(),
             scanValue(true, {{1000, 0.1}, {2000, 5.0}, {3000, 0.25}}));

    // A double click on a row edits it; the refresh that follows rebuilds the table while the
    // view is still inside its own event.
    child<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(3);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Leaves the speed alone, so the row keeps 1000 and just its offset changes: -0.126 is rounded
    // to -0.13.
    table->setDialogRunner([](ScanCorrectionInputDialog &row) {
        row.valueLineEdit()->setText(QStringLiteral("-0.126"));
        emit row.valueLineEdit()->editingFinished();
        return int(QDialog::Accepted);
    });
    QTableView *view = table->tableView();
    const QRect cell = view->visualRect(table->model()->index(0, 1));
    // A single click first, so the view has this cell as the pressed one; a double click on a cell
    // that was not pressed before is treated as a plain press.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(fixture.setting.scanCorrectionValue(),
             scanValue(true, {{1000, -0.13}, {2000, 5.0}, {3000, 0.25}}));

    table->checkBox()->click();
    QVERIFY(!fixture.setting.scanCorrectionValue().enabled());
    // Unchecking clears the flag and keeps the three rows for a later switch back.
    QCOMPARE(fixture.setting.scanCorrectionValue().x().size(), 3);
    QVERIFY(!view->isEnabled());
}

void TestUserSettingDialog::scanCorrectionRoundTrip_data()
{
    QTest::addColumn<ScanCorrectionValue>("original");
    QTest::newRow("three rows") << scanValue(true, {{1000, 0.1}, {3000, -0.25}, {6000, 5.0}});
    // As many rows as the editor adds, each of the longest numbers it shows: the file the
    // export writes is read back whole by the import's bound.
    ScanCorrectionValue most;
    most.setEnabled(true);
    // The smallest int and its neighbours take 11 characters with the sign, and -4.99 takes more
    // characters than the limit -5. The sum cannot overflow, as it moves up from the minimum.
    for (int row = 0; row < ScanCorrectionValue::MaxEntries; ++row)
        most.x().insert(std::numeric_limits<int>::min() + row, -4.99);
    QTest::newRow("the most rows") << most;
}

void TestUserSettingDialog::scanCorrectionRoundTrip()
{
    QFETCH(ScanCorrectionValue, original);
    StoreFixture fixture;
    fixture.setting.setScanCorrectionValue(original);
    // Deletes itself with its content at the end of the test, so the exported file leaves no
    // trace.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("ScanCorrection.json"));
    UserSettingDialog dialog;
    QStringList reported;
    // Collects the titles, so a failure shows up in the test as an entry and not as a message that
    // waits for a click.
    dialog.setErrorReporter([&](const QString &title, const QString &) { reported << title; });
    QString proposed;
    QString filter;
    // Keeps what the dialog proposed and answers with a path of the test's own.
    dialog.setSaveFileChooser([&](const QString &, const QString &where, const QString &what) {
        proposed = where;
        filter = what;
        return path;
    });
    dialog.setOpenFileChooser(
            [&](const QString &, const QString &, const QString &) { return path; });

    child<QPushButton>(dialog, "exportScanCorrectionButton")->click();
    // The proposed name has no ending; the filter names the type.
    QVERIFY(proposed.endsWith(QStringLiteral("/ScanCorrection")));
    QCOMPARE(filter, QStringLiteral("Parameter File (*.json)"));
    // The file is the JSON form of the value and nothing else, byte for byte in UTF-8.
    QCOMPARE(readFile(path), original.toJson().toUtf8());
    // Export and import share this bound: a larger file could be written but not read back.
    QVERIFY(QFileInfo(path).size() <= ScanCorrectionValue::MaxFileBytes);
    // Exporting leaves the store as it is.
    QCOMPARE(fixture.setting.scanCorrectionValue(), original);

    // Replaces the table by a different one, so that the import has something to change. The store
    // was set directly, so updateValues has to tell the dialog.
    fixture.setting.setScanCorrectionValue(scanValue(false, {{500, 1.0}}));
    dialog.updateValues();
    child<QPushButton>(dialog, "importScanCorrectionButton")->click();
    QCOMPARE(fixture.setting.scanCorrectionValue(), original);
    QCOMPARE(child<ScanCorrectionWidget>(dialog, "scanCorrectionWidget")->getValue(), original);
    QVERIFY(reported.isEmpty());
}

void TestUserSettingDialog::scanCorrectionImportForms_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<ScanCorrectionValue>("expected");
    QTest::newRow("written form") << QByteArray(
            R"({"enabled":false,"ver":1,"x":[{"speed":1000,"value":0.2}]})")
                                  << scanValue(false, {{1000, 0.2}});
    // Without the flag, a table counts as enabled.
    QTest::newRow("table without flag")
            << QByteArray(R"({"x":[{"speed":1000,"value":0.2},{"speed":2000,"value":0.4}]})")
            << scanValue(true, {{1000, 0.2}, {2000, 0.4}});
    // The list is also accepted under the name "value" in place of "x".
    QTest::newRow("rows under value")
            << QByteArray(R"({"enabled":true,"value":[{"speed":1500,"value":-0.3}]})")
            << scanValue(true, {{1500, -0.3}});
    // An empty list is still a table and empties the store, unlike an object without any list,
    // which is refused.
    QTest::newRow("empty table") << QByteArray(R"({"enabled":true,"x":[]})") << scanValue(true, {});
    // Offsets from a file obey the same limits as typed ones: 100 becomes 5 and -8 becomes -5.
    QTest::newRow("offsets beyond the editor's range")
            << QByteArray(R"({"x":[{"speed":1000,"value":100},{"speed":2000,"value":-8}]})")
            << scanValue(true, {{1000, 5.0}, {2000, -5.0}});
}

void TestUserSettingDialog::scanCorrectionImportForms()
{
    QFETCH(QByteArray, content);
    StoreFixture fixture;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("table.json"));
    QVERIFY(writeFile(path, content));
    UserSettingDialog dialog;
    QStringList reported;
    dialog.setErrorReporter([&](const QString &title, const QString &) { reported << title; });
    dialog.setOpenFileChooser(
            [&](const QString &, const QString &, const QString &) { return path; });
    child<QPushButton>(dialog, "importScanCorrectionButton")->click();
    // The import has to reach both the store and the table on screen, so each is compared with the
    // expected value.
    QTEST(fixture.setting.scanCorrectionValue(), "expected");
    QTEST(child<ScanCorrectionWidget>(dialog, "scanCorrectionWidget")->getValue(), "expected");
    QVERIFY(reported.isEmpty());
}

void TestUserSettingDialog::scanCorrectionImportRejects_data()
{
    QTest::addColumn<QByteArray>("content");
    // What the sentence says after the file's name.
    QTest::addColumn<QString>("reason");
    // Begins with the closing quote because the message puts the file's name in quotes here. The
    // other reasons begin with a blank, as they follow the name directly.
    const QString noTable = QStringLiteral("\" is not a scan correction parameter file");
    QTest::newRow("text") << QByteArray("speed 1000 value 0.2") << noTable;
    QTest::newRow("empty file") << QByteArray() << noTable;
    QTest::newRow("array") << QByteArray(R"([{"speed":1000,"value":0.2}])") << noTable;
    QTest::newRow("empty object") << QByteArray("{}") << noTable;
    // A flag without a list must be refused; taken as an empty table, it would wipe the stored
    // one.
    QTest::newRow("flag only") << QByteArray(R"({"enabled":true})") << noTable;
    QTest::newRow("table not a list") << QByteArray(R"({"x":5})") << noTable;
    QTest::newRow("cut short") << QByteArray(R"({"enabled":true,"x":[{"speed":1000,)") << noTable;
    // Content in angle brackets is not written to a file. The word inside names the kind of file
    // to make, and "missing" makes none.
    QTest::newRow("missing file") << QByteArray("<missing>")
                                  << QStringLiteral(" could not be opened");
    // Names that are no regular file, refused before anything waits on them or is filled.
    QTest::newRow("fifo") << QByteArray("<fifo>") << QStringLiteral(" is a pipe, not a file");
    QTest::newRow("device") << QByteArray("<zero>") << QStringLiteral(" is a device, not a file");
    // Regular, of size 0, and read on without end: it filled the memory.
    QTest::newRow("proc") << QByteArray("<pagemap>")
                          << QStringLiteral(" is a file of the system's process information, "
                                            "not a file to open");
    QTest::newRow("folder") << QByteArray("<folder>") << QStringLiteral(" is a folder, not a file");
    // Of 100 GB, all of it a hole: read whole, it ended the program.
    QTest::newRow("sparse") << QByteArray("<sparse>")
                            << QStringLiteral(" was not read: it holds 107374.2 MB, and a file of "
                                              "its kind holds at most 4.2 MB.");
}

void TestUserSettingDialog::scanCorrectionImportRejects()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    StoreFixture fixture;
    // A table that is not empty, so that an import which clears it before failing would be
    // noticed.
    const ScanCorrectionValue kept = scanValue(true, {{1000, 0.1}, {3000, 0.25}});
    fixture.setting.setScanCorrectionValue(kept);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("table.json"));
    std::unique_ptr<ReadyFifo> fifo;
    if (content.startsWith('<') && content != "<missing>") {
        // Strips the brackets: "<fifo>" has 6 characters, and mid(1, 4) leaves "fifo".
        QVERIFY(makeSpecialFile(QString::fromLatin1(content.mid(1, content.size() - 2)), path,
                                fifo));
    } else if (content != "<missing>") {
        // Plain content, the empty array included, becomes a regular file. For the missing file
        // neither branch runs and the path stays free.
        QVERIFY(writeFile(path, content));
    }
    UserSettingDialog dialog;
    QStringList reported;
    dialog.setErrorReporter([&](const QString &, const QString &text) { reported << text; });
    dialog.setOpenFileChooser(
            [&](const QString &, const QString &, const QString &) { return path; });
    child<QPushButton>(dialog, "importScanCorrectionButton")->click();
    // A refused file changes neither the store nor the table, and it is reported exactly once.
    QCOMPARE(fixture.setting.scanCorrectionValue(), kept);
    QCOMPARE(child<ScanCorrectionWidget>(dialog, "scanCorrectionWidget")->getValue(), kept);
    QCOMPARE(reported.size(), 1);
    // The name and the reason are joined, so both must stand next to each other in the message. In
    // the sparse row, 100 * 1024^3 = 107374182400 bytes are shown as 107374.2 MB, counted in
    // millions of bytes.
    QVERIFY2(reported.first().contains(QStringLiteral("table.json") + reason),
             qPrintable(reported.first()));
    // Set just for the pipe. It must be refused by its kind without being opened, as opening a
    // pipe can wait for the other end.
    if (fifo)
        QVERIFY(!fifo->wasOpened());
}

void TestUserSettingDialog::scanCorrectionExportFailureReported()
{
    StoreFixture fixture;
    QTemporaryDir folder;
    // A folder that does not exist cannot take the file.
    const QString path = folder.filePath(QStringLiteral("no/such/folder/ScanCorrection.json"));
    UserSettingDialog dialog;
    QStringList reported;
    dialog.setErrorReporter([&](const QString &title, const QString &) { reported << title; });
    dialog.setSaveFileChooser(
            [&](const QString &, const QString &, const QString &) { return path; });
    child<QPushButton>(dialog, "exportScanCorrectionButton")->click();
    // One message for the failed export, and no file left at the path.
    QCOMPARE(reported.size(), 1);
    QVERIFY(!QFile::exists(path));
}

void TestUserSettingDialog::scanCorrectionChooserCancelled()
{
    StoreFixture fixture;
    const ScanCorrectionValue kept = scanValue(true, {{1000, 0.1}});
    fixture.setting.setScanCorrectionValue(kept);
    UserSettingDialog dialog;
    QStringList reported;
    dialog.setErrorReporter([&](const QString &title, const QString &) { reported << title; });
    const auto cancel = [](const QString &, const QString &, const QString &) {
        // An empty path means that the user cancelled the chooser. Both buttons must then do
        // nothing, and cancelling is not reported as an error.
        return QString();
    };
    dialog.setOpenFileChooser(cancel);
    dialog.setSaveFileChooser(cancel);
    child<QPushButton>(dialog, "importScanCorrectionButton")->click();
    child<QPushButton>(dialog, "exportScanCorrectionButton")->click();
    QCOMPARE(fixture.setting.scanCorrectionValue(), kept);
    QVERIFY(reported.isEmpty());
}

void TestUserSettingDialog::typedWithKeys_data()
{
    // One field from each of the six tabs, by tab number; a field moved to another tab needs its
    // number changed here.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("work area") << 0 << "areaWidth"
                               << "20000"
                               << "9999";
    QTest::newRow("grid") << 1 << "gridLineSpacing"
                          << "1000"
                          << "500";
    QTest::newRow("seek") << 2 << "maintenanceSeekSpeedEdit"
                          << "1"
                          << "50";
    QTest::newRow("expansion") << 3 << "expansionY"
                               << "nan"
                               << "100.0000";
    QTest::newRow("default power") << 4 << "defaultLaserPower"
                                   << "150"
                                   << "100";
    QTest::newRow("interval") << 5 << "processingDuration"
                              << "120"
                              << "60";
}

// The same edits through the keyboard: typing, then Return, on the shown tab.
void TestUserSettingDialog::typedWithKeys()
{
    QFETCH(int, tab);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    StoreFixture fixture;
    // The duration fields are disabled while the interval is off, and a disabled field takes no
    // keys.
    fixture.setting.setAutoInterval(true, 1800, 300);
    UserSettingDialog dialog;
    // Only the current tab's page is visible, and the field has to be visible to be typed into.
    child<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(tab);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *edit = child<QLineEdit>(dialog, field.toLatin1().constData());
    QVERIFY(edit->isVisible());
    QVERIFY(edit->isEnabled());
    edit->setFocus();
    // The typed characters replace the selected text; without this they would be added to the old
    // number.
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    // Return makes the field emit editingFinished, the signal that typeInto sends by hand in the
    // other tests.
    QTest::keyClick(edit, Qt::Key_Return);
    QTEST(edit->text(), "shown");
    QTEST(storedText(field.toLatin1().constData()), "shown");
}

void TestUserSettingDialog::escapeReloadsAndReopensOnSameTab()
{
    StoreFixture fixture;
    // init has emptied the data folder, so a file has to be written for the cancelled dialog to
    // load again.
    QVERIFY(fixture.setting.save());
    UserSettingDialog dialog;
    auto *tabs = child<QTabWidget>(dialog, "tabWidget");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    tabs->setCurrentIndex(4);
    typeInto(child<QLineEdit>(dialog, "defaultLaserDpi"), QStringLiteral("300"));
    QCOMPARE(fixture.setting.defaultParameterValue().dpi, 300);
    // QDialog turns Escape into reject, so the key takes the same way back to the saved file as
    // the cancel button.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(fixture.setting.defaultParameterValue().dpi, LaserParameterValue().dpi);

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Reopening fills the fields from the reloaded store but leaves the user on the tab where the
    // dialog was closed.
    QCOMPARE(tabs->currentIndex(), 4);
    QCOMPARE(child<QLineEdit>(dialog, "defaultLaserDpi")->text(),
             QString::number(LaserParameterValue().dpi));
}

// The test class is declared in a source file and not in a header, so the moc output included
// below has to be part of this same file.
QTEST_MAIN(TestUserSettingDialog)
#include "tst_usersettingdialog.moc"

/*
 * Checks the laser presets on two levels: the JSON resource read directly, and the form that lists
 * it in a browser and emits applyParameter for the chosen setting. The form picks its list by the
 * laser type in the static UserSetting, so a test sets the laser and the language before it builds
 * or shows a form. The browser model has two levels, categories with settings below them, which
 * browserTexts and settingIndex walk. init sets a high speed limit so that presets pass unchanged,
 * and the clamping test lowers it for itself.
 */
#include <panels/presetparameterform.h>

#include <document/laserparameter.h>
#include <setting/usersetting.h>

#include <QColumnView>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {

// Gives an empty object when the file cannot be opened or is not valid JSON. The fileType
// comparison in resourceHoldsEveryLaser turns that case into a failure.
QJsonObject presetResource()
{
    QFile file{QString(PresetParameterForm::ResourcePath)};
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Category and setting names as the browser shows them: "Category: name, name".
QStringList browserTexts(const QStandardItemModel &model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QStandardItem *category = model.item(row);
        QStringList names;
        for (int child = 0; child < category->rowCount(); ++child)
            names << category->child(child)->text();
        texts << category->text() + ": " + names.join(", ");
    }
    return texts;
}

// Finds a setting by its exact displayed text, so the name has to be in the form's current
// language. The first match in row order wins, and an invalid index comes back when there is none.
QModelIndex settingIndex(const QStandardItemModel &model, const QString &name)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const QStandardItem *category = model.item(row);
        for (int child = 0; child < category->rowCount(); ++child) {
            if (category->child(child)->text() == name)
                return category->child(child)->index();
        }
    }
    return {};
}

} // namespace

// Private slots ending in _data only fill the table for the test of the same name; QtTest does not
// run them as tests.
class TestPresetParameterForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void presetKey_data();
    void presetKey();
    void resourceHoldsEveryLaser();
    void resourceSpeedsFitTheirMachines();
    void tellingRows_data();
    void tellingRows();
    void browserShowsTheStoredLaser();
    void chooseAndApply();
    void applyClampsToTheMachine();
    void japaneseNames();
    void laserChangeClearsTheChoice();
    void machineLaserLabel_data();
    void machineLaserLabel();

private:
    // Created anew in init and deleted in cleanup, so a laser or language set by one test does not
    // reach the next.
    UserSetting *m_setting = nullptr;
};

void TestPresetParameterForm::init()
{
    m_setting = new UserSetting;
    m_setting->setDisplayLocale(QLocale(QLocale::English));
    UserSetting::instance = m_setting;
    // Well above the fastest preset checked here, 48000, so the limit does not interfere with the
    // values.
    LaserParameter::MaxSpeed = 90000;
}

void TestPresetParameterForm::cleanup()
{
    // Clears the static pointer first, so it does not refer to a deleted object.
    UserSetting::instance = nullptr;
    delete m_setting;
    m_setting = nullptr;
    LaserParameter::MaxSpeed = 8000;
}

// Several lasers may share one list: types 0 and 4 use the same key, and so do 1 and 5. An empty
// key stands for a laser without presets, which is also the answer for -1.
void TestPresetParameterForm::presetKey_data()
{
    QTest::addColumn<int>("laser");
    QTest::addColumn<QString>("key");
    const std::pair<int, const char *> rows[] = {{0, "TVLD_1.6W"},
                                                 {1, "TVLD_3.5W"},
                                                 {2, "TVCO2"},
                                                 {3, "TVDS"},
                                                 {4, "TVLD_1.6W"},
                                                 {5, "TVLD_3.5W"},
                                                 {6, "NBLP"},
                                                 {7, "Pellam_20W"},
                                                 {8, "Dunmore_80W"},
                                                 {9, ""},
                                                 {10, "OrrinB_80W"},
                                                 {11, "OrrinC_60W"},
                                                 {12, "OrrinD_80W"},
                                                 {13, ""},
                                                 {-1, ""}};
    // The row name is formatted from the number, such as "laser 4", so a failure names the laser
    // type.
    for (const auto &[laser, key] : rows)
        QTest::addRow("laser %d", laser) << laser << QString::fromLatin1(key);
}

void TestPresetParameterForm::presetKey()
{
    QFETCH(int, laser);
    QFETCH(QString, key);
    // QString treats a null and an empty string as equal, so either one satisfies the rows without
    // a key.
    QCOMPARE(PresetParameterForm::presetKey(LaserType(laser)), key);
}

void TestPresetParameterForm::resourceHoldsEveryLaser()
{
    const QJsonObject root = presetResource();
    QCOMPARE(root.value("fileType").toString(), QStringLiteral("Categories"));
    const QJsonObject lasers = root.value("laserTypes").toObject();
    // Number of settings expected per key, over all its categories. Adding or removing a preset in
    // the resource means changing its entry here and the total at the end.
    const QMap<QString, int> counts{{"TVLD_1.6W", 7},    {"TVLD_3.5W", 8},   {"TVCO2", 8},
                                    {"TVDS", 10},        {"NBLP", 8},        {"Pellam_20W", 7},
                                    {"Dunmore_80W", 10}, {"OrrinB_80W", 10}, {"OrrinC_60W", 10},
                                    {"OrrinD_80W", 10}};
    const QStringList keys = lasers.keys();
    // Compared as sets, so the order of keys does not matter, while a missing key and an
    // unexpected one both fail.
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()),
             QSet<QString>(counts.keyBegin(), counts.keyEnd()));
    int total = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        int settings = 0;
        for (const QJsonValue &category : lasers.value(it.key()).toArray()) {
            QVERIFY(!category["category_ja"].toString().isEmpty());
            for (const QJsonValue &setting : category["parameters"].toArray()) {
                ++settings;
                QVERIFY2(!setting["name_ja"].toString().isEmpty(),
                         qPrintable(setting["name"].toString()));
                QCOMPARE(setting["hatch"].toString(), QStringLiteral("horizontal(0.1)"));
                // toInt() returns 0 for a missing or non-numeric value, so the lower bound also
                // catches a setting without a power. The bound on the passes below works the same
                // way.
                QVERIFY(setting["power"].toInt() > 0 && setting["power"].toInt() <= 100);
                QVERIFY(setting["times"].toInt() >= 1 && setting["times"].toInt() <= 30);
                // Tests for the key itself, since reading the value with toInt() could not tell a
                // missing resolution from a zero.
                QVERIFY(!setting.toObject().contains("dpi"));
                // Air assist is low only for engraving wood on the Orrin machines.
                const QString name = setting["name"].toString();
                // "MDF-engrave" under OrrinB_80W gives low; "Acrylic(clear)-engrave" under the
                // same key gives high, as does "MDF-engrave" under TVCO2, whose key does not start
                // with Orrin.
                const bool low = it.key().startsWith("Orrin") && name.endsWith("-engrave")
                                 && !name.startsWith("Acrylic");
                QCOMPARE(setting["blow"].toString(),
                         low ? QStringLiteral("Low") : QStringLiteral("High"));
            }
        }
        QCOMPARE(settings, it.value());
        total += settings;
    }
    // The table entries add up to 88 as well: 7+8+8+10+8+7 for the first six keys and 10 for each
    // of the other four.
    QCOMPARE(total, 88);
}

void TestPresetParameterForm::resourceSpeedsFitTheirMachines()
{
    // The slowest machine each key serves: a preset must run unclamped on all of them.
    const QMap<QString, MachineType> slowest{
            {"TVLD_1.6W", MachineType::TolvarLaserMini}, {"TVLD_3.5W", MachineType::NibbetLaser},
            {"TVCO2", MachineType::TolvarLaserCo2},      {"TVDS", MachineType::TolvarLaserDS},
            {"NBLP", MachineType::NibbetLaserPro},       {"Pellam_20W", MachineType::Pellam},
            {"Dunmore_80W", MachineType::Dunmore},       {"OrrinB_80W", MachineType::OrrinB},
            {"OrrinC_60W", MachineType::OrrinC},         {"OrrinD_80W", MachineType::OrrinD}};
    const QJsonObject lasers = presetResource().value("laserTypes").toObject();
    for (auto it = slowest.cbegin(); it != slowest.cend(); ++it) {
        for (const QJsonValue &category : lasers.value(it.key()).toArray()) {
            for (const QJsonValue &setting : category["parameters"].toArray()) {
                const int speed = setting["speed"].toInt();
                // The limit comes from MachineInfo and not from LaserParameter::MaxSpeed, which
                // init has set to 90000 and which would let a too fast preset pass. The lower
                // bound matters equally, since a speed under the minimum would not run as stored
                // either.
                QVERIFY2(speed >= LaserParameter::MinSpeed
                                 && speed <= MachineInfo::getMaxSpeed(it.value()),
                         qPrintable(it.key() + " " + setting["name"].toString()));
            }
        }
    }
}

// Pins sample values as stored in the resource, before translation or clamping. A deliberate
// change to one of these presets has to be repeated here.
void TestPresetParameterForm::tellingRows_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("power");
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("blow");
    QTest::newRow("paper") << "TVLD_1.6W"
                           << "CopierPaper-cut" << 800 << 100 << 1 << "High";
    QTest::newRow("veneer cut") << "TVLD_1.6W"
                                << "Veneer-2mm-cut" << 300 << 100 << 6 << "High";
    QTest::newRow("acrylic cut") << "TVLD_1.6W"
                                 << "Acrylic(black)-2mm-cut" << 150 << 100 << 8 << "High";
    QTest::newRow("mdf engrave") << "OrrinB_80W"
                                 << "MDF-engrave" << 48000 << 30 << 1 << "Low";
    QTest::newRow("veneer engrave") << "OrrinB_80W"
                                    << "Veneer-engrave" << 30000 << 50 << 1 << "Low";
    QTest::newRow("thick acrylic") << "OrrinB_80W"
                                   << "Acrylic(clear)-5mm-cut" << 700 << 50 << 2 << "High";
}

void TestPresetParameterForm::tellingRows()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    const QJsonObject lasers = presetResource().value("laserTypes").toObject();
    for (const QJsonValue &category : lasers.value(key).toArray()) {
        for (const QJsonValue &setting : category["parameters"].toArray()) {
            if (setting["name"].toString() != name)
                continue;
            // QTEST compares with the named column of the current row, which is why these columns
            // are not fetched above.
            QTEST(setting["speed"].toInt(), "speed");
            QTEST(setting["power"].toInt(), "power");
            QTEST(setting["times"].toInt(), "times");
            QTEST(setting["blow"].toString(), "blow");
            return;
        }
    }
    // Reached only when no setting has the wanted name, so a renamed preset fails instead of
    // passing without a comparison.
    QFAIL("setting not found");
}

void TestPresetParameterForm::browserShowsTheStoredLaser()
{
    m_setting->setLaserType(LaserType::TolvarCO2L_KWM);
    PresetParameterForm form;
    // Compares the order as well as the names, because the texts are collected in row order.
    QCOMPARE(browserTexts(*form.model()),
             QStringList({"MDF: MDF-engrave, MDF-5.5mm-cut",
                          "Balsa: Balsa-engrave, Balsa-2mm-cut, Balsa-4mm-cut",
                          "Veneer: Veneer-engrave, Veneer-3mm-cut",
                          "Acrylic: Acrylic(clear)-engrave, Acrylic(clear)-2mm-cut, "
                          "Acrylic(clear)-5mm-cut"}));
    // The category item holds no preset data, which sets it apart from the settings below it.
    QVERIFY(!form.model()->item(0)->data(PresetParameterForm::PresetRole).isValid());
    QVERIFY(!form.applyButton()->isEnabled());

    // The first form keeps its list; a second one is built to see the new laser from the start. A
    // laser without presets gives an empty browser, not the list of another laser.
    m_setting->setLaserType(LaserType::OrrinARFCO2_40W);
    PresetParameterForm none;
    QCOMPARE(none.model()->rowCount(), 0);
}

void TestPresetParameterForm::chooseAndApply()
{
    m_setting->setLaserType(LaserType::TolvarDL1_6W);
    PresetParameterForm form;
    QSignalSpy applied(&form, &PresetParameterForm::applyParameter);

    // Calls the click slot directly with a model index, so the column view needs no window or
    // mouse position.
    form.onListItemClicked(settingIndex(*form.model(), "Veneer-2mm-cut"));
    QVERIFY(form.applyButton()->isEnabled());
    QTest::mouseClick(form.applyButton(), Qt::LeftButton);
    QCOMPARE(applied.count(), 1);
    // Taking the signal out of the spy sets its count back to 0, which the last comparison relies
    // on to show that nothing more was emitted.
    const QList<QVariant> values = applied.takeFirst();
    QCOMPARE(values.at(0).toInt(), 300);
    QCOMPARE(values.at(1).toInt(), 100);
    QCOMPARE(values.at(2).toInt(), 6);
    QCOMPARE(values.at(3).toInt(), LaserParameter::DefaultDpi); // presets carry no resolution
    // The resource stores the hatch as the text "horizontal(0.1)"; the signal carries it as a
    // Hatch with pattern and pitch.
    QCOMPARE(values.at(4).value<Hatch>().pattern(), Hatch::Horizontal);
    QCOMPARE(values.at(4).value<Hatch>().pitch(), 0.1);
    QCOMPARE(values.at(5).value<Blow>(), Blow(Blow::High));

    // A material, not a setting: nothing to apply.
    form.onListItemClicked(form.model()->item(0)->index());
    QVERIFY(!form.applyButton()->isEnabled());
    QVERIFY(form.chosenPreset().isEmpty());
    // Called directly because a disabled button passes on no click. The slot itself has to emit
    // nothing while no setting is chosen.
    form.onApplyButtonPushed();
    QCOMPARE(applied.count(), 0);
}

void TestPresetParameterForm::applyClampsToTheMachine()
{
    // Lowers the limit that init raised. The stored speed of MDF-engrave under OrrinB_80W is
    // 48000, so the signal has to carry 8000 already and its receivers need not clamp it.
    LaserParameter::MaxSpeed = 8000;
    m_setting->setLaserType(LaserType::OrrinBCO2_80W);
    PresetParameterForm form;
    QSignalSpy applied(&form, &PresetParameterForm::applyParameter);
    form.onListItemClicked(settingIndex(*form.model(), "MDF-engrave"));
    form.onApplyButtonPushed();
    QCOMPARE(applied.count(), 1);
    QCOMPARE(applied.first().at(0).toInt(), 8000);
}

void TestPresetParameterForm::japaneseNames()
{
    // Set before the form is built, because the names are expected in Japanese from the first
    // listing.
    m_setting->setDisplayLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    m_setting->setLaserType(LaserType::TolvarDL1_6W);
    PresetParameterForm form;
    QCOMPARE(browserTexts(*form.model()).first(), QStringLiteral("紙: コピー用紙切断"));
    QVERIFY(settingIndex(*form.model(), "アクリル(黒)2mm切断").isValid());

    // localize changes the object in place: the value under "name_ja" replaces the one under
    // "name", and the suffixed key stays. Here "a" becomes "b", while "note_JA" creates no "note".
    QJsonObject object{{"name", "a"}, {"name_ja", "b"}, {"note_JA", "c"}};
    PresetParameterForm::localize(object);
    QCOMPARE(object.value("name").toString(), QStringLiteral("b"));
    QCOMPARE(object.value("name_ja").toString(), QStringLiteral("b"));
    QVERIFY(!object.contains("note")); // the suffix is matched in lower case only
}

void TestPresetParameterForm::laserChangeClearsTheChoice()
{
    m_setting->setLaserType(LaserType::TolvarDL1_6W);
    PresetParameterForm form;
    form.onListItemClicked(settingIndex(*form.model(), "CopierPaper-cut"));
    QVERIFY(form.applyButton()->isEnabled());

    // The user installs another laser; the next show rebuilds the list for it, and the paper
    // setting of the diode laser must not be applied to the CO2 tube.
    m_setting->setLaserType(LaserType::TolvarCO2L_TCO2);
    // The form is still alive from the earlier laser, so this show has to notice the change and
    // drop the choice together with the list it came from.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.model()->item(0)->text(), QStringLiteral("Balsa"));
    QVERIFY(!form.applyButton()->isEnabled());
    QVERIFY(form.chosenPreset().isEmpty());

    // A show with the same laser keeps the choice.
    form.onListItemClicked(settingIndex(*form.model(), "Balsa-engrave"));
    // Hiding and showing again brings a second show event with the laser unchanged. Rebuilding the
    // list then would lose the user's choice for no reason.
    form.hide();
    form.show();
    QVERIFY(form.applyButton()->isEnabled());
}

// Machines and lasers are given as plain numbers and cast to their enums in the test. The last
// column tells whether the label adds the laser's name to the machine's.
void TestPresetParameterForm::machineLaserLabel_data()
{
    QTest::addColumn<int>("machine");
    QTest::addColumn<int>("laser");
    QTest::addColumn<bool>("showsLaser");
    QTest::newRow("mini names its diode") << 0 << 1 << true;
    QTest::newRow("nibbet names its diode") << 3 << 4 << true;
    QTest::newRow("co2 machine") << 1 << 2 << false;
    QTest::newRow("orrin") << 8 << 10 << false;
}

void TestPresetParameterForm::machineLaserLabel()
{
    QFETCH(int, machine);
    QFETCH(int, laser);
    QFETCH(bool, showsLaser);
    // Machine and laser are both set before the form exists, so the label is made from the
    // complete pair.
    m_setting->setMachineType(MachineType(machine));
    m_setting->setLaserType(LaserType(laser));
    PresetParameterForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Without a laser name the second part is empty but the space before it stays, so the expected
    // label ends in a space. The names come from MachineInfo, so rewording them does not break
    // this test.
    const QString expected = QStringLiteral("%1 %2").arg(
            MachineInfo::getMachineDisplayName(MachineType(machine)),
            showsLaser ? MachineInfo::getLaserDisplayName(LaserType(laser)) : QString());
    QCOMPARE(form.machineLaserLabel()->text(), expected);
}

// Supplies main() with a QApplication, which the forms need, and runs the slots of the class.
QTEST_MAIN(TestPresetParameterForm)
#include "tst_presetparameterform.moc"

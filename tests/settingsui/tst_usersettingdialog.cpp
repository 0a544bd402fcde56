#include <settingsui/usersettingdialog.h>

#include <document/laserparameter.h>
#include <setting/filepaths.h>
#include <setting/usersetting.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

namespace {

// A store of its own per test, on the test-mode data folder, installed as the one instance.
struct StoreFixture
{
    StoreFixture() { UserSetting::instance = &setting; }
    ~StoreFixture() { UserSetting::instance = nullptr; }
    UserSetting setting;
};

void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    emit edit->editingFinished();
}

template<typename T>
T *child(QWidget &dialog, const char *name)
{
    T *widget = dialog.findChild<T *>(QString::fromLatin1(name));
    Q_ASSERT(widget);
    return widget;
}

} // namespace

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
};

void TestUserSettingDialog::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestUserSettingDialog::init()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

void TestUserSettingDialog::chooseModel_data()
{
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
    fixture.setting.setWorkArea(QSize(123, 45));
    UserSettingDialog dialog;
    child<QComboBox>(dialog, "modelForm")->setCurrentText(model);

    QTEST(fixture.setting.workArea(), "area");
    QTEST(static_cast<int>(fixture.setting.laserType()), "laser");
    QCOMPARE(fixture.setting.driverPowerX(), 400);
    QTEST(fixture.setting.driverPowerY(), "powerY");
    QCOMPARE(child<QLineEdit>(dialog, "areaWidth")->text(),
             QString::number(fixture.setting.workArea().width()));
    QCOMPARE(child<QLineEdit>(dialog, "driverPowerY")->text(),
             QString::number(fixture.setting.driverPowerY()));
    QTEST(child<QComboBox>(dialog, "laserForm")->isEnabled(), "laserChoice");
    QTEST(child<QGroupBox>(dialog, "groupWorkArea")->isEnabled(), "groups");
    QTEST(child<QGroupBox>(dialog, "groupDriverPower")->isEnabled(), "groups");
    QTEST(LaserParameter::EnableBlowerSetting, "blower");
    QTEST(LaserParameter::EnableVerticalHatching, "verticalHatch");
}

void TestUserSettingDialog::laserFollowsStoredHead_data()
{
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
    QCOMPARE(laserForm->count(), 2);
    QTEST(laserForm->currentText(), "shown");
    QTEST(static_cast<int>(fixture.setting.laserType()), "laser");
}

void TestUserSettingDialog::constructingAndShowingChangesNothing_data()
{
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
    fixture.setting.setUseCustomDriverPower(true);
    fixture.setting.setDriverPower(500, 900);
    QVERIFY(fixture.setting.save());
    QFile file(FilePaths::userSettingFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    {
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
    QCOMPARE(file.readAll(), before);
}

void TestUserSettingDialog::workAreaEdits_data()
{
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
    fixture.setting.setWorkArea(QSize(300, 230));
    UserSettingDialog dialog;
    auto *width = child<QLineEdit>(dialog, "areaWidth");
    typeInto(width, typed);
    QTEST(width->text(), "shown");
    QCOMPARE(QString::number(fixture.setting.workArea().width()), width->text());
}

void TestUserSettingDialog::customDriverPower()
{
    StoreFixture fixture;
    fixture.setting.setMachineType(MachineType::TolvarLaserMini);
    UserSettingDialog dialog;
    auto *custom = child<QCheckBox>(dialog, "useCustomDriverPower");
    auto *x = child<QLineEdit>(dialog, "driverPowerX");
    custom->setChecked(true);
    QVERIFY(x->parentWidget()->isEnabled());
    typeInto(x, QStringLiteral("5000"));
    QCOMPARE(x->text(), QStringLiteral("1200"));
    QCOMPARE(fixture.setting.driverPowerX(), 1200);
    typeInto(x, QStringLiteral("abc"));
    QCOMPARE(x->text(), QStringLiteral("abc"));
    QCOMPARE(fixture.setting.driverPowerX(), 1200);

    custom->setChecked(false);
    QVERIFY(!x->parentWidget()->isEnabled());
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
    QVERIFY(fixture.setting.save());
    UserSettingDialog dialog;
    dialog.show();
    child<QComboBox>(dialog, "modelForm")->setCurrentText(QStringLiteral("Dunmore"));
    QCOMPARE(fixture.setting.machineType(), MachineType::Dunmore);
    dialog.reject();

    QCOMPARE(fixture.setting.machineType(), MachineType::TolvarLaserMini);
    QCOMPARE(fixture.setting.laserType(), LaserType::TolvarDL3_5W);
    QCOMPARE(fixture.setting.workArea(), QSize(280, 200));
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
    dialog.accept();
    QVERIFY(reported.isEmpty());

    // A folder where the file should be makes the save fail.
    const QString path = FilePaths::userSettingFilePath();
    QFile::remove(path);
    QVERIFY(QDir().mkpath(path));
    dialog.accept();
    QCOMPARE(reported.size(), 1);
}

void TestUserSettingDialog::storedModelSevenStays()
{
    StoreFixture fixture;
    fixture.setting.setMachineType(MachineType::OrrinA);
    fixture.setting.setLaserType(LaserType::TolvarDL1_6W);
    UserSettingDialog dialog;
    QCOMPARE(fixture.setting.machineType(), MachineType::OrrinA);
    QCOMPARE(fixture.setting.laserType(), LaserType::OrrinARFCO2_40W);
    QVERIFY(!child<QComboBox>(dialog, "laserForm")->isEnabled());
    QVERIFY(!child<QGroupBox>(dialog, "groupWorkArea")->isEnabled());
    QVERIFY(!child<QGroupBox>(dialog, "groupDriverPower")->isEnabled());
    QCOMPARE(child<QComboBox>(dialog, "modelForm")->findText(QStringLiteral("OrrinA")), -1);
}

QTEST_MAIN(TestUserSettingDialog)
#include "tst_usersettingdialog.moc"

/*
 * Checks the MachineMapping functions that derive series, work area, driver power, fixed laser,
 * head and USB camera from a model, and series and camera from a connected controller kind. The
 * expected values are written as plain numbers, so a reordered enum shows up as a failure. The
 * last part covers choosing a camera when the selected model and the connected controller
 * disagree, and telling USB camera IDs from the others. Values outside the enums have fixed
 * results too, so callers get an answer for them.
 */
#include <machine/machine.h>
#include <machine/machinemapping.h>

#include <QTest>

#include <optional>

// The optional needs its own entry beside the enums, because it is a column type of its own in the
// models table.
Q_DECLARE_METATYPE(MachineType)
Q_DECLARE_METATYPE(LaserType)
Q_DECLARE_METATYPE(FirmType)
Q_DECLARE_METATYPE(std::optional<LaserType>)

using namespace MachineMapping;

class tst_MachineMapping : public QObject
{
    Q_OBJECT
private slots:
    void models_data();
    void models();
    void modelsOutOfRange_data();
    void modelsOutOfRange();
    void firmTypes_data();
    void firmTypes();
    void cameraSettingId_data();
    void cameraSettingId();
    void cameraIdKinds();
};

void tst_MachineMapping::models_data()
{
    QTest::addColumn<MachineType>("model");
    QTest::addColumn<int>("series");
    QTest::addColumn<QSize>("workArea");
    QTest::addColumn<int>("driverX");
    QTest::addColumn<int>("driverY");
    QTest::addColumn<std::optional<LaserType>>("laser");
    QTest::addColumn<int>("head");
    QTest::addColumn<int>("camera");

    using M = MachineType;
    using L = LaserType;
    // Empty on purpose: the two models that use it offer two lasers each, so the user's choice
    // can't be replaced by a fixed one.
    const std::optional<L> choice;
    QTest::newRow("tolvar-mini") << M::TolvarLaserMini << 0 << QSize(300, 230) << 400 << 800
                                 << choice << 0 << 0;
    // Wrapped in std::optional because a row value must have exactly the column's type; a bare
    // LaserType would not match.
    QTest::newRow("tolvar-co2") << M::TolvarLaserCo2 << 0 << QSize(600, 440) << 400 << 980
                                << std::optional(L::TolvarCO2L_TCO2) << 1 << 0;
    QTest::newRow("tolvar-ds") << M::TolvarLaserDS << 0 << QSize(1050, 630) << 400 << 980
                               << std::optional(L::TolvarCO2L_KWM) << 1 << 0;
    QTest::newRow("nibbet") << M::NibbetLaser << 1 << QSize(300, 198) << 400 << 800 << choice << 2
                            << 0;
    QTest::newRow("nibbet-pro") << M::NibbetLaserPro << 1 << QSize(475, 310) << 400 << 800
                                << std::optional(L::NibbetProCO2_30W) << 3 << 0;
    QTest::newRow("pellam") << M::Pellam << 2 << QSize(320, 200) << 400 << 800
                            << std::optional(L::Pellam_20W) << 4 << 0;
    QTest::newRow("dunmore") << M::Dunmore << 3 << QSize(950, 650) << 400 << 800
                             << std::optional(L::DunmoreCO2_80W) << 4 << 0;
    // The Orrin models are the ones with a USB camera. OrrinB and OrrinC share 300, so the ID
    // doesn't lead back to a single model.
    QTest::newRow("orrin-a") << M::OrrinA << 4 << QSize(450, 350) << 400 << 800
                             << std::optional(L::OrrinARFCO2_40W) << 4 << 400;
    QTest::newRow("orrin-b") << M::OrrinB << 4 << QSize(650, 450) << 400 << 800
                             << std::optional(L::OrrinBCO2_80W) << 4 << 300;
    QTest::newRow("orrin-c") << M::OrrinC << 4 << QSize(650, 450) << 400 << 800
                             << std::optional(L::OrrinCRFCO2_60W) << 4 << 300;
    QTest::newRow("orrin-d") << M::OrrinD << 4 << QSize(1050, 650) << 400 << 800
                             << std::optional(L::OrrinDRFCO2_80W) << 4 << 500;
}

void tst_MachineMapping::models()
{
    QFETCH(MachineType, model);
    QFETCH(int, series);
    QFETCH(QSize, workArea);
    QFETCH(int, driverX);
    QFETCH(int, driverY);
    QFETCH(std::optional<LaserType>, laser);
    QFETCH(int, head);
    QFETCH(int, camera);

    QCOMPARE(int(seriesOf(model)), series);
    // Series 3 and 4, that is Dunmore and the Orrin models, form this group; for the others the
    // function must return false.
    QCOMPARE(isKestroSeries(seriesOf(model)), series == 3 || series == 4);
    QCOMPARE(defaultWorkArea(model), workArea);
    QCOMPARE(defaultDriverPower(model), std::make_pair(driverX, driverY));
    // Compares the optionals whole, so an empty one where a laser is expected fails, and so does
    // the reverse.
    QCOMPARE(fixedLaserType(model), laser);
    // A fixed laser is always one the model can carry.
    if (laser)
        QVERIFY(MachineInfo::getLaserTypeList(model).contains(*laser));
    QCOMPARE(int(headType(model)), head);
    QCOMPARE(usbCameraId(model), camera);
}

void tst_MachineMapping::modelsOutOfRange_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("negative") << -1;
    QTest::newRow("eleven") << 11;
    QTest::newRow("large") << 1000;
}

void tst_MachineMapping::modelsOutOfRange()
{
    QFETCH(int, value);
    const auto model = static_cast<MachineType>(value);
    QCOMPARE(seriesOf(model), TolvarSeries);
    // Area and driver power equal those of the tolvar-mini row, 300 x 230 and 400/800.
    QCOMPARE(defaultWorkArea(model), QSize(300, 230));
    QCOMPARE(defaultDriverPower(model), std::make_pair(400, 800));
    // No laser is made up for an unknown model, so a caller has to test the optional before
    // reading it.
    QCOMPARE(fixedLaserType(model), std::optional<LaserType>());
    QCOMPARE(headType(model), OtherHead);
    QCOMPARE(usbCameraId(model), CameraID_None);
}

void tst_MachineMapping::firmTypes_data()
{
    QTest::addColumn<FirmType>("firm");
    QTest::addColumn<int>("series");
    QTest::addColumn<int>("camera");

    using F = FirmType;
    // The Pyrelle kinds and TolvarLaserCo2DS have no model of the same name in the table above,
    // yet belong to series 0 like the Tolvar ones.
    QTest::newRow("pyrelle-mini") << F::PyrelleMini << 0 << 0;
    QTest::newRow("pyrelle-co2") << F::PyrelleCo2 << 0 << 0;
    QTest::newRow("tolvar-mini") << F::TolvarLaserMini << 0 << 0;
    QTest::newRow("tolvar-co2") << F::TolvarLaserCo2 << 0 << 0;
    QTest::newRow("tolvar-ds") << F::TolvarLaserDS << 0 << 0;
    QTest::newRow("tolvar-co2ds") << F::TolvarLaserCo2DS << 0 << 0;
    QTest::newRow("nibbet") << F::NibbetLaser << 1 << 0;
    QTest::newRow("nibbet-pro") << F::NibbetLaserPro << 1 << 0;
    QTest::newRow("pellam") << F::Pellam << 2 << 0;
    QTest::newRow("dunmore") << F::Dunmore << 3 << 0;
    QTest::newRow("orrin-a") << F::OrrinA << 4 << 400;
    QTest::newRow("orrin-b") << F::OrrinB << 4 << 300;
    QTest::newRow("orrin-c") << F::OrrinC << 4 << 300;
    QTest::newRow("orrin-d") << F::OrrinD << 4 << 500;
    // None and values past the enum also give series 0, so that result doesn't prove that a Tolvar
    // machine is connected.
    QTest::newRow("none") << F::None << 0 << 0;
    QTest::newRow("out-of-range") << static_cast<F>(99) << 0 << 0;
}

void tst_MachineMapping::firmTypes()
{
    QFETCH(FirmType, firm);
    QFETCH(int, series);
    QFETCH(int, camera);

    // Calls the overload for controller kinds; models() covers the one for models, and both have
    // to agree on the series numbers.
    QCOMPARE(int(seriesOf(firm)), series);
    // The facade builds its behaviours by the same table.
    QCOMPARE(Machine::machineSeriesOf(firm), series);
    QCOMPARE(usbCameraId(firm), camera);
}

void tst_MachineMapping::cameraSettingId_data()
{
    QTest::addColumn<MachineType>("selected");
    QTest::addColumn<FirmType>("connected");
    QTest::addColumn<int>("camera");

    using M = MachineType;
    using F = FirmType;
    QTest::newRow("no machine, orrin-a") << M::OrrinA << F::None << 400;
    QTest::newRow("no machine, orrin-d") << M::OrrinD << F::None << 500;
    QTest::newRow("no machine, nibbet") << M::NibbetLaser << F::None << 0;
    // The selected model would give 300, but the connected controller has a USB camera of its own,
    // and its 400 is expected.
    QTest::newRow("orrin-c selected, orrin-a board") << M::OrrinC << F::OrrinA << 400;
    QTest::newRow("tolvar selected, orrin-d board") << M::TolvarLaserMini << F::OrrinD << 500;
    // A Nibbet controller has no USB camera ID, so the 300 of the selected OrrinB stays in force.
    QTest::newRow("orrin-b selected, nibbet connected") << M::OrrinB << F::NibbetLaser << 300;
    QTest::newRow("dunmore selected, dunmore board") << M::Dunmore << F::Dunmore << 0;
}

void tst_MachineMapping::cameraSettingId()
{
    QFETCH(MachineType, selected);
    QFETCH(FirmType, connected);
    QFETCH(int, camera);
    QCOMPARE(cameraSettingCameraId(selected, connected), camera);
}

void tst_MachineMapping::cameraIdKinds()
{
    // The accepted set is just these three IDs, listed one by one.
    for (int id : {CameraID_OrrinB, CameraID_OrrinE, CameraID_OrrinF})
        QVERIFY(isUsbCameraId(id));
    // Nibbet cameras have IDs but don't count as USB ones. 301 lies next to the 300 used for
    // OrrinB, so a range check such as id >= 300 would fail here.
    for (int id : {CameraID_None, CameraID_NibbetLaser, CameraID_NibbetLaserV2,
                   CameraID_NibbetLaserPro, -1, 301})
        QVERIFY(!isUsbCameraId(id));
}

// Runs the slots under a QCoreApplication, without a GUI. The include after it brings in the moc
// output, needed because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_MachineMapping)
#include "tst_machinemapping.moc"

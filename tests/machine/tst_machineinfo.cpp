/*
 * Pins down the MachineInfo tables: names, lasers and top speed per model, the way back from text
 * to model or laser, and which controller kinds fit a model. Most slots come in pairs, where a
 * _data function fills rows and its partner runs once per row. Unknown text reads back as the
 * first model or laser, so a caller can't tell a bad name from a real TolvarLaserMini or
 * TolvarDL1_6W. Two laser display names are shared by two lasers each, which is why reading a
 * laser back also takes the model.
 */
#include <machine/machineinfo.h>

#include <QTest>

// Lets the enums travel as typed columns through the meta-type system that addColumn() and QFETCH
// use.
Q_DECLARE_METATYPE(MachineType)
Q_DECLARE_METATYPE(LaserType)
Q_DECLARE_METATYPE(FirmType)

namespace {

// An enumeration value from outside its range, as a corrupt settings file or a cast yields it.
template<typename Enum>
Enum outOfRange(int value)
{
    return static_cast<Enum>(value);
}

} // namespace

class tst_MachineInfo : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds the rows for models() by the _data suffix, so the two names have to change
    // together.
    void models_data();
    void models();
    void modelOutOfRange_data();
    void modelOutOfRange();
    void machineTypeFromText_data();
    void machineTypeFromText();
    void lasers_data();
    void lasers();
    void laserOutOfRange();
    void laserTypeFromText_data();
    void laserTypeFromText();
    void everyLaserNameRoundTrips();
    void correctMachineType_data();
    void correctMachineType();
    void grblNames();
    void perModelConstants();
};

void tst_MachineInfo::models_data()
{
    // Each row must stream its values in this column order and with these types. A string literal
    // is accepted for a QString column, but an enum column needs the enum itself.
    QTest::addColumn<MachineType>("type");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QList<LaserType>>("lasers");
    QTest::addColumn<int>("maxSpeed");

    using L = LaserType;
    // The list order counts as well, since models() compares whole lists: the 1.6 W laser comes
    // before the 3.5 W one.
    QTest::newRow("tolvar-mini") << MachineType::TolvarLaserMini << "TolvarLaserMini"
                                 << "TOLVAR Laser Mini"
                                 << QList<L>{L::TolvarDL1_6W, L::TolvarDL3_5W} << 8000;
    QTest::newRow("tolvar-co2") << MachineType::TolvarLaserCo2 << "TolvarLaserCo2"
                                << "TOLVAR Laser CO2" << QList<L>{L::TolvarCO2L_TCO2} << 8000;
    QTest::newRow("tolvar-ds") << MachineType::TolvarLaserDS << "TolvarLaserDS"
                               << "TOLVAR Laser DS" << QList<L>{L::TolvarCO2L_KWM} << 8000;
    QTest::newRow("nibbet") << MachineType::NibbetLaser << "NibbetLaser"
                            << "Nibbet Laser" << QList<L>{L::NibbetDL1_6W, L::NibbetDL3_5W} << 8000;
    QTest::newRow("nibbet-pro") << MachineType::NibbetLaserPro << "NibbetLaserPro"
                                << "Nibbet Laser Pro" << QList<L>{L::NibbetProCO2_30W} << 20000;
    // From here on the stored word and the display name are the same text, so both reverse lookups
    // in models() get the same input.
    QTest::newRow("pellam") << MachineType::Pellam << "Pellam"
                            << "Pellam" << QList<L>{L::Pellam_20W} << 10000;
    QTest::newRow("dunmore") << MachineType::Dunmore << "Dunmore"
                             << "Dunmore" << QList<L>{L::DunmoreCO2_80W} << 48000;
    QTest::newRow("orrin-a") << MachineType::OrrinA << "OrrinA"
                             << "OrrinA" << QList<L>{L::OrrinARFCO2_40W} << 72000;
    QTest::newRow("orrin-b") << MachineType::OrrinB << "OrrinB"
                             << "OrrinB" << QList<L>{L::OrrinBCO2_80W} << 48000;
    QTest::newRow("orrin-c") << MachineType::OrrinC << "OrrinC"
                             << "OrrinC" << QList<L>{L::OrrinCRFCO2_60W} << 90000;
    QTest::newRow("orrin-d") << MachineType::OrrinD << "OrrinD"
                             << "OrrinD" << QList<L>{L::OrrinDRFCO2_80W} << 90000;
}

// Both directions: the stored and the shown name lead back to their model.
void tst_MachineInfo::models()
{
    QFETCH(MachineType, type);
    QFETCH(QString, word);
    QFETCH(QString, display);
    QFETCH(QList<LaserType>, lasers);
    QFETCH(int, maxSpeed);

    QCOMPARE(MachineInfo::getMachineName(type), word);
    QCOMPARE(MachineInfo::getMachineDisplayName(type), display);
    QCOMPARE(MachineInfo::getLaserTypeList(type), lasers);
    QCOMPARE(MachineInfo::getMaxSpeed(type), maxSpeed);
    // Stored and shown names go through one lookup with no hint which kind is passed, so no name
    // of one model may equal a name of another.
    QCOMPARE(MachineInfo::getMachineType(word), type);
    QCOMPARE(MachineInfo::getMachineType(display), type);
}

void tst_MachineInfo::modelOutOfRange_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("negative") << -1;
    // The models run from 0 to 10, so 11 is the first value after the table and catches a bound
    // check that is off by one.
    QTest::newRow("one-past-last") << 11;
    QTest::newRow("large") << 1000;
}

void tst_MachineInfo::modelOutOfRange()
{
    QFETCH(int, value);
    const auto type = outOfRange<MachineType>(value);
    QCOMPARE(MachineInfo::getMachineName(type), QStringLiteral("TolvarLaserMini"));
    QCOMPARE(MachineInfo::getMachineDisplayName(type), QStringLiteral("TOLVAR Laser Mini"));
    // The fallback is not uniform: names and speed are those of TolvarLaserMini, but the laser
    // list is empty and not the two lasers of that model. Code that takes the first entry has to
    // check for an empty list.
    QVERIFY(MachineInfo::getLaserTypeList(type).isEmpty());
    QCOMPARE(MachineInfo::getMaxSpeed(type), 8000);
}

void tst_MachineInfo::machineTypeFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<MachineType>("type");
    // Matching is on the whole text, with case and blanks significant. Whatever doesn't match
    // exactly ends as TolvarLaserMini.
    QTest::newRow("display-name-of-pro") << "Nibbet Laser Pro" << MachineType::NibbetLaserPro;
    // NibbetLaserPro begins with NibbetLaser, so a lookup that stops at the first matching prefix
    // would return the wrong model here.
    QTest::newRow("word-of-pro-not-prefix") << "NibbetLaserPro" << MachineType::NibbetLaserPro;
    QTest::newRow("lower-case-word") << "nibbetlaser" << MachineType::TolvarLaserMini;
    // The reverse case: the input is longer than a known word. OrrinD is its beginning, yet it
    // must not match.
    QTest::newRow("prefix-of-word") << "OrrinDX" << MachineType::TolvarLaserMini;
    QTest::newRow("trailing-blank") << "Pellam " << MachineType::TolvarLaserMini;
    QTest::newRow("leading-blank") << " Dunmore" << MachineType::TolvarLaserMini;
    QTest::newRow("empty") << QString() << MachineType::TolvarLaserMini;
}

void tst_MachineInfo::machineTypeFromText()
{
    QFETCH(QString, text);
    QFETCH(MachineType, type);
    QCOMPARE(MachineInfo::getMachineType(text), type);
}

void tst_MachineInfo::lasers_data()
{
    // The key is the text that identifies one laser; the display name may be shared. The spelling
    // of the keys is mixed, TOLVAR_DL1_6W beside Pellam_20W, and has to be kept because reading
    // back is case-sensitive.
    QTest::addColumn<LaserType>("type");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("display");

    using L = LaserType;
    QTest::newRow("tolvar-1.6w") << L::TolvarDL1_6W << "TOLVAR_DL1_6W"
                                 << "1.6W";
    QTest::newRow("tolvar-3.5w") << L::TolvarDL3_5W << "TOLVAR_DL3_5W"
                                 << "3.5W";
    QTest::newRow("tolvar-tco2") << L::TolvarCO2L_TCO2 << "TOLVAR_CO2L_TCO2"
                                 << "TCO2";
    QTest::newRow("tolvar-kwm") << L::TolvarCO2L_KWM << "TOLVAR_CO2L_KWM"
                                << "KWM";
    // Same display text as tolvar-1.6w above, so 1.6W alone doesn't name a laser. The 3.5W rows
    // form the second such pair.
    QTest::newRow("nibbet-1.6w") << L::NibbetDL1_6W << "NIBBET_DL1_6W"
                                 << "1.6W";
    QTest::newRow("nibbet-3.5w") << L::NibbetDL3_5W << "NIBBET_DL3_5W"
                                 << "3.5W";
    QTest::newRow("nibbet-pro") << L::NibbetProCO2_30W << "NIBBETPRO_CO2_30W"
                                << "NBLP";
    QTest::newRow("pellam") << L::Pellam_20W << "Pellam_20W"
                            << "20W";
    QTest::newRow("dunmore") << L::DunmoreCO2_80W << "Dunmore_CO2_80W"
                             << "Dunmore";
    QTest::newRow("orrin-a") << L::OrrinARFCO2_40W << "OrrinA_RFCO2_40W"
                             << "OrrinA";
    QTest::newRow("orrin-b") << L::OrrinBCO2_80W << "OrrinB_CO2_80W"
                             << "OrrinB";
    QTest::newRow("orrin-c") << L::OrrinCRFCO2_60W << "OrrinC_RFCO2_60W"
                             << "OrrinC";
    QTest::newRow("orrin-d") << L::OrrinDRFCO2_80W << "OrrinD_RFCO2_80W"
                             << "OrrinD";
}

void tst_MachineInfo::lasers()
{
    QFETCH(LaserType, type);
    QFETCH(QString, key);
    QFETCH(QString, display);

    QCOMPARE(MachineInfo::getLaserName(type), key);
    QCOMPARE(MachineInfo::getLaserDisplayName(type), display);
}

void tst_MachineInfo::laserOutOfRange()
{
    // Lasers run from 0 to 12, so 13 is the first value past the end.
    for (const int value : {-1, 13, 100}) {
        const auto type = outOfRange<LaserType>(value);
        QCOMPARE(MachineInfo::getLaserName(type), QStringLiteral("TOLVAR_DL1_6W"));
        // Unlike the key, which falls back to the first laser, the display name stays empty.
        QVERIFY(MachineInfo::getLaserDisplayName(type).isEmpty());
    }
}

void tst_MachineInfo::laserTypeFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<MachineType>("machine");
    QTest::addColumn<LaserType>("type");

    using L = LaserType;
    using M = MachineType;
    // A shared name means the Tolvar laser on TolvarLaserMini and the Nibbet laser on any other
    // model.
    QTest::newRow("shared-1.6w-on-mini") << "1.6W" << M::TolvarLaserMini << L::TolvarDL1_6W;
    QTest::newRow("shared-1.6w-on-nibbet") << "1.6W" << M::NibbetLaser << L::NibbetDL1_6W;
    // OrrinD offers neither 1.6 W laser, and the answer is still the Nibbet one: the lookup
    // doesn't check the result against the laser list of the model.
    QTest::newRow("shared-1.6w-on-other") << "1.6W" << M::OrrinD << L::NibbetDL1_6W;
    QTest::newRow("shared-3.5w-on-mini") << "3.5W" << M::TolvarLaserMini << L::TolvarDL3_5W;
    QTest::newRow("shared-3.5w-on-co2") << "3.5W" << M::TolvarLaserCo2 << L::NibbetDL3_5W;
    // A model value outside the range counts as not being TolvarLaserMini, so it takes the Nibbet
    // branch too.
    QTest::newRow("shared-3.5w-on-bad-model") << "3.5W" << outOfRange<M>(42) << L::NibbetDL3_5W;
    QTest::newRow("pellam-key") << "Pellam_20W" << M::Pellam << L::Pellam_20W;
    QTest::newRow("pellam-display") << "20W" << M::Pellam << L::Pellam_20W;
    // A key is unique, so it wins over the model, even for a laser that the model doesn't offer.
    QTest::newRow("key-ignores-model") << "NIBBET_DL1_6W" << M::TolvarLaserMini << L::NibbetDL1_6W;
    QTest::newRow("lower-case-key") << "pellam_20w" << M::Pellam << L::TolvarDL1_6W;
    // One blank too many loses the match, and the result is the first laser, not the one laser of
    // the given model.
    QTest::newRow("trailing-blank") << "NBLP " << M::NibbetLaserPro << L::TolvarDL1_6W;
    QTest::newRow("empty") << QString() << M::Dunmore << L::TolvarDL1_6W;
}

void tst_MachineInfo::laserTypeFromText()
{
    QFETCH(QString, text);
    QFETCH(MachineType, machine);
    QFETCH(LaserType, type);
    QCOMPARE(MachineInfo::getLaserType(text, machine), type);
}

// The settings store writes keys and the setting dialog feeds back display names: every one of
// them, on every model, must come back to its laser.
void tst_MachineInfo::everyLaserNameRoundTrips()
{
    // Walks 11 models times 13 lasers, 143 pairs. Both upper bounds are written out, so a model or
    // laser added at the end is not covered until they are raised.
    for (int m = 0; m <= 10; ++m) {
        const auto machine = static_cast<MachineType>(m);
        for (int l = 0; l <= 12; ++l) {
            const auto laser = static_cast<LaserType>(l);
            // Keys have to come back on all models, including those that don't offer the laser.
            QCOMPARE(MachineInfo::getLaserType(MachineInfo::getLaserName(laser), machine), laser);

            const QString display = MachineInfo::getLaserDisplayName(laser);
            // These are the two names that two lasers share; a further shared name would have to
            // be added here, or the strict comparison below would fail for it.
            const bool shared
                    = display == QLatin1String("1.6W") || display == QLatin1String("3.5W");
            const LaserType back = MachineInfo::getLaserType(display, machine);
            // A name that belongs to one laser must give that laser whatever the model is.
            if (!shared) {
                QCOMPARE(back, laser);
                continue;
            }
            const bool tolvar
                    = laser == LaserType::TolvarDL1_6W || laser == LaserType::TolvarDL3_5W;
            // The model decides; the shared name keeps its wattage.
            QCOMPARE(MachineInfo::getLaserDisplayName(back), display);
            // The laser comes back exactly when its family fits the model. NibbetDL1_6W on
            // TolvarLaserMini gives false == true, so back must differ, and it is TolvarDL1_6W; on
            // OrrinD it gives false == false, so back must be the same laser.
            QCOMPARE(back == laser, tolvar == (machine == MachineType::TolvarLaserMini));
        }
        // Every laser a model offers comes back from its display name on that model.
        for (const LaserType laser : MachineInfo::getLaserTypeList(machine))
            QCOMPARE(MachineInfo::getLaserType(MachineInfo::getLaserDisplayName(laser), machine),
                     laser);
    }
}

void tst_MachineInfo::correctMachineType_data()
{
    QTest::addColumn<MachineType>("machine");
    // Holds FirmType values as plain numbers, so inserting a controller kind in the middle of that
    // enum shifts the meaning of the sets below.
    QTest::addColumn<QList<int>>("accepted");

    using M = MachineType;
    QTest::newRow("tolvar-mini") << M::TolvarLaserMini << QList<int>{0, 2};
    // This model and the next accept the same four kinds, so the controller kind alone doesn't
    // settle which of the two is in use.
    QTest::newRow("tolvar-co2") << M::TolvarLaserCo2 << QList<int>{1, 3, 4, 5};
    QTest::newRow("tolvar-ds") << M::TolvarLaserDS << QList<int>{1, 3, 4, 5};
    // From here down each model accepts a single kind, one number higher per row, from 6 to 13.
    QTest::newRow("nibbet") << M::NibbetLaser << QList<int>{6};
    QTest::newRow("nibbet-pro") << M::NibbetLaserPro << QList<int>{7};
    QTest::newRow("pellam") << M::Pellam << QList<int>{8};
    QTest::newRow("dunmore") << M::Dunmore << QList<int>{9};
    QTest::newRow("orrin-a") << M::OrrinA << QList<int>{10};
    QTest::newRow("orrin-b") << M::OrrinB << QList<int>{11};
    QTest::newRow("orrin-c") << M::OrrinC << QList<int>{12};
    QTest::newRow("orrin-d") << M::OrrinD << QList<int>{13};
    // With a model outside the range nothing is accepted; there is no fallback to TolvarLaserMini
    // as there is for the names.
    QTest::newRow("model-out-of-range") << outOfRange<M>(11) << QList<int>{};
    QTest::newRow("model-negative") << outOfRange<M>(-1) << QList<int>{};
}

// Every controller kind, None and one past it included, against the accepted set.
void tst_MachineInfo::correctMachineType()
{
    QFETCH(MachineType, machine);
    QFETCH(QList<int>, accepted);
    // The sets go up to 13, so -1, 14 and 15 must be refused for all models.
    for (int firm = -1; firm <= 15; ++firm) {
        // One row covers 17 values, so the message names the one that failed.
        QVERIFY2(MachineInfo::isCorrectMachineType(machine, static_cast<FirmType>(firm))
                         == accepted.contains(firm),
                 qPrintable(QStringLiteral("firm type %1").arg(firm)));
    }
}

void tst_MachineInfo::grblNames()
{
    // Longer words contain shorter ones; discovery relies on each constant being exactly its word.
    QCOMPARE(GrblName::GrblFirstString_PyrelleMini, QStringLiteral("PyrelleMini"));
    QCOMPARE(GrblName::GrblFirstString_PyrelleCo2, QStringLiteral("PyrelleCo2"));
    QCOMPARE(GrblName::GrblFirstString_TolvarLaserMini, QStringLiteral("TolvarLaserMini"));
    // Starts with the whole of TolvarLaserCo2, so a search for the shorter word also hits this
    // one; code that tells them apart by substring has to try the longer word first.
    QCOMPARE(GrblName::GrblFirstString_TolvarLaserCo2DS, QStringLiteral("TolvarLaserCo2DS"));
    QCOMPARE(GrblName::GrblFirstString_TolvarLaserCo2, QStringLiteral("TolvarLaserCo2"));
    QCOMPARE(GrblName::GrblFirstString_TolvarLaserDS, QStringLiteral("TolvarLaserDS"));
    QCOMPARE(GrblName::GrblFirstString_NibbetLaser, QStringLiteral("NibbetLaser"));
    // The same holds for this pair: NibbetLaser is the beginning of NibbetLaserPro.
    QCOMPARE(GrblName::GrblFirstString_NibbetLaserPro, QStringLiteral("NibbetLaserPro"));
    QCOMPARE(GrblName::GrblFirstString_Pellam, QStringLiteral("Pellam"));
    QCOMPARE(GrblName::GrblFirstString_Dunmore, QStringLiteral("Dunmore"));
    QCOMPARE(GrblName::GrblFirstString_OrrinA, QStringLiteral("OrrinA"));
    QCOMPARE(GrblName::GrblFirstString_OrrinB, QStringLiteral("OrrinB"));
    QCOMPARE(GrblName::GrblFirstString_OrrinC, QStringLiteral("OrrinC"));
    QCOMPARE(GrblName::GrblFirstString_OrrinD, QStringLiteral("OrrinD"));
}

void tst_MachineInfo::perModelConstants()
{
    // Discovery tells the controller boards apart by these areas.
    QCOMPARE(Dunmore::DefaultWorkArea, std::make_pair(950, 650));
    QCOMPARE(OrrinA::DefaultWorkArea, std::make_pair(450, 350));
    // Equal areas mean that OrrinB and OrrinC can't be separated by size alone, unlike OrrinA with
    // 450 x 350 and OrrinD with 1050 x 650.
    QCOMPARE(OrrinB::DefaultWorkArea, OrrinC::DefaultWorkArea);
    QCOMPARE(OrrinD::DefaultWorkArea, std::make_pair(1050, 650));
    QCOMPARE(TolvarLaserCO2::DefaultDriverPower, std::make_pair(400, 980));
    QCOMPARE(NibbetLaser::DefaultWorkArea, std::make_pair(300, 198));
    // Ties the lookup to the constant, so that changing one without the other is noticed; the
    // models table expects 20000 for this model.
    QCOMPARE(MachineInfo::getMaxSpeed(MachineType::NibbetLaserPro), NibbetLaserPro::MaxSpeed);
    // Strictly less, so that the range between the two limits is not empty.
    QVERIFY(MachineInfo::MinDriverPower < MachineInfo::MaxDriverPower);
}

QTEST_GUILESS_MAIN(tst_MachineInfo)
#include "tst_machineinfo.moc"

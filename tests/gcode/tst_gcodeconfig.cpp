/*
 * Tests the starting values of GCodeConfig, its setters and getters, and its conversions between
 * enum values and text. The conversions are table-driven: Qt Test fills the rows in the _data
 * slot, then runs the matching slot once for each row. Unrecognised text and out-of-range numbers
 * are expected to fall back to the default enum value rather than report an error. The last test
 * checks that changing a copy leaves the original as it was.
 */
#include <gcode/gcodeconfig.h>

#include <QTest>

using namespace Qt::StringLiterals;

class tst_GCodeConfig : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void settersStoreAsGiven();
    void seekModeFromString_data();
    void seekModeFromString();
    void seekModeAsString_data();
    void seekModeAsString();
    void engraveVerDirectionFromString_data();
    void engraveVerDirectionFromString();
    void engraveVerDirectionAsString_data();
    void engraveVerDirectionAsString();
    void copiesAreIndependent();
};

void tst_GCodeConfig::defaults()
{
    const GCodeConfig config;
    QCOMPARE(config.version(), GCode::Gen1);
    QCOMPARE(config.seekMode(), GCodeConfig::Default);
    QCOMPARE(config.defaultModeSeekSpeed(), 5500);
    QCOMPARE(config.maintenanceSeekSpeed(), 5500);
    // Compared with the literal and with the constant, so changing DefaultSeekSpeed alone makes
    // this test fail and shows that the default moved.
    QCOMPARE(config.defaultModeSeekSpeed(), GCode::DefaultSeekSpeed);
    QVERIFY(config.remediationTransform().isIdentity());
    QCOMPARE(config.engraveVerDirection(), GCodeConfig::TopToBottom);
    QVERIFY(!config.scanCorrectionValue().enabled());
    QVERIFY(config.scanCorrectionValue().x().isEmpty());
    QVERIFY(!config.useSubpathIteration());
    QCOMPARE(config.scanAcceleration(), QPointF(50000.0, 2000.0));
}

void tst_GCodeConfig::settersStoreAsGiven()
{
    GCodeConfig config;
    ScanCorrectionValue correction;
    correction.setEnabled(true);
    correction.x().insert(1000, 9.0); // beyond MaxValue: nothing here clamps
    // Every value set here differs from the one checked in defaults(), so a setter that did
    // nothing could not pass. The negative speed and the zero also show that no range check is
    // applied.
    config.setVersion(GCode::Kestro);
    config.setSeekMode(GCodeConfig::Quality);
    config.setDefaultModeSeekSpeed(-3);
    config.setMaintenanceSeekSpeed(0);
    config.setUseSubpathIteration(true);
    config.setEngraveVerDirection(GCodeConfig::BottomToTop);
    // The arguments are m11, m12, m21, m22, dx, dy, so x' = 1.01x + 0.002y and y' = 0.99y. The
    // point (100, 50) maps to (101.1, 49.5).
    config.setRemediationTransform(QTransform(1.01, 0.0, 0.002, 0.99, 0.0, 0.0));
    config.setScanCorrectionValue(correction);
    config.setScanAcceleration(QPointF(-1.0, 0.0));

    // Reading starts only after the last setter, so a later setter that overwrote an earlier value
    // would be noticed.
    QCOMPARE(config.version(), GCode::Kestro);
    QCOMPARE(config.seekMode(), GCodeConfig::Quality);
    QCOMPARE(config.defaultModeSeekSpeed(), -3);
    QCOMPARE(config.maintenanceSeekSpeed(), 0);
    QVERIFY(config.useSubpathIteration());
    QCOMPARE(config.engraveVerDirection(), GCodeConfig::BottomToTop);
    QCOMPARE(config.remediationTransform(), QTransform(1.01, 0.0, 0.002, 0.99, 0.0, 0.0));
    QCOMPARE(config.scanCorrectionValue(), correction);
    QCOMPARE(config.scanAcceleration(), QPointF(-1.0, 0.0));
}

void tst_GCodeConfig::seekModeFromString_data()
{
    QTest::addColumn<QString>("text");
    // Enum values travel as int in these tables; QFETCH must name the same type as the column, or
    // the test aborts.
    QTest::addColumn<int>("mode");
    QTest::newRow("quality") << u"Quality"_s << int(GCodeConfig::Quality);
    QTest::newRow("quality-lower") << u"quality"_s << int(GCodeConfig::Quality);
    QTest::newRow("quality-mixed") << u"qUaLiTy"_s << int(GCodeConfig::Quality);
    QTest::newRow("default") << u"Default"_s << int(GCodeConfig::Default);
    QTest::newRow("empty") << QString() << int(GCodeConfig::Default);
    QTest::newRow("unknown-word") << u"fast"_s << int(GCodeConfig::Default);
    // Letter case is ignored but blanks are not trimmed, so one trailing blank is enough to fall
    // back to Default.
    QTest::newRow("quality-with-blank") << u"quality "_s << int(GCodeConfig::Default);
}

void tst_GCodeConfig::seekModeFromString()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    QCOMPARE(int(GCodeConfig::seekModeFromString(text)), mode);
}

void tst_GCodeConfig::seekModeAsString_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::newRow("default") << int(GCodeConfig::Default) << u"Default"_s;
    QTest::newRow("quality") << int(GCodeConfig::Quality) << u"Quality"_s;
    // 7 matches neither mode used in these tests; the conversion must still return a usable name,
    // not an empty text.
    QTest::newRow("out-of-range") << 7 << u"Default"_s;
}

void tst_GCodeConfig::seekModeAsString()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QCOMPARE(GCodeConfig::seekModeAsString(GCodeConfig::SeekMode(mode)), text);
}

void tst_GCodeConfig::engraveVerDirectionFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("direction");
    QTest::newRow("bottom-to-top") << u"BottomToTop"_s << int(GCodeConfig::BottomToTop);
    QTest::newRow("bottom-to-top-lower") << u"bottomtotop"_s << int(GCodeConfig::BottomToTop);
    QTest::newRow("bottom-to-top-upper") << u"BOTTOMTOTOP"_s << int(GCodeConfig::BottomToTop);
    QTest::newRow("top-to-bottom") << u"TopToBottom"_s << int(GCodeConfig::TopToBottom);
    // The whole word has to match; a mere beginning of BottomToTop gives TopToBottom.
    QTest::newRow("shortened") << u"bottom"_s << int(GCodeConfig::TopToBottom);
    QTest::newRow("empty") << QString() << int(GCodeConfig::TopToBottom);
}

void tst_GCodeConfig::engraveVerDirectionFromString()
{
    QFETCH(QString, text);
    QFETCH(int, direction);
    QCOMPARE(int(GCodeConfig::engraveVerDirectionFromString(text)), direction);
}

void tst_GCodeConfig::engraveVerDirectionAsString_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("text");
    QTest::newRow("top-to-bottom") << int(GCodeConfig::TopToBottom) << u"TopToBottom"_s;
    QTest::newRow("bottom-to-top") << int(GCodeConfig::BottomToTop) << u"BottomToTop"_s;
    // A negative number takes the same fallback as the too-large one in the seek mode table.
    QTest::newRow("out-of-range") << -1 << u"TopToBottom"_s;
}

void tst_GCodeConfig::engraveVerDirectionAsString()
{
    QFETCH(int, direction);
    QFETCH(QString, text);
    QCOMPARE(GCodeConfig::engraveVerDirectionAsString(GCodeConfig::EngraveVerDirection(direction)),
             text);
}

void tst_GCodeConfig::copiesAreIndependent()
{
    GCodeConfig original;
    ScanCorrectionValue correction;
    correction.x().insert(1000, 0.2);
    original.setScanCorrectionValue(correction);

    GCodeConfig copy = original;
    // A local copy is edited here, so the new entry reaches the config only through the setter
    // call below.
    ScanCorrectionValue changed = copy.scanCorrectionValue();
    changed.x().insert(2000, 0.4);
    copy.setScanCorrectionValue(changed);
    copy.setVersion(GCode::Gen2);

    QCOMPARE(original.version(), GCode::Gen1);
    // Exactly 1 covers two failures: 0 would mean the entry at 1000 was never stored, and 2 that
    // the entry at 2000 leaked from the copy into the original.
    QCOMPARE(original.scanCorrectionValue().x().size(), 1);
}

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc include
// after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_GCodeConfig)
#include "tst_gcodeconfig.moc"

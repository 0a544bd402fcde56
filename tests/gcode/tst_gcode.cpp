/*
 * Tests how GCode stores job figures, joins its lines into one text and recognises a version. Qt
 * Test calls the private slots in declaration order; a slot ending in _data fills a table first,
 * and the slot it is named after then runs once per row. Each run builds its own GCode, so no
 * state passes between rows.
 */
#include <gcode/gcode.h>

#include <QTest>

using namespace Qt::StringLiterals;

class tst_GCode : public QObject
{
    Q_OBJECT

private slots:
    void newJobDefaults();
    void boundsAndLayers();
    void data_data();
    void data();
    void version_data();
    void version();
};

void tst_GCode::newJobDefaults()
{
    const GCode job({u"G0"_s});
    QCOMPARE(job.seekBounds(), QRectF(0, 0, 0, 0));
    QCOMPARE(job.feedBounds(), QRectF(0, 0, 0, 0));
    // Before any setTotalLayerNumber call a job reports -1, which stays distinct from a job set to
    // 0 layers.
    QCOMPARE(job.totalLayerNumber(), -1);
}

void tst_GCode::boundsAndLayers()
{
    GCode job({});
    // All eight numbers differ, so swapped rectangles or mixed-up coordinates would fail the
    // comparisons below.
    job.setBounds(QRectF(1, 2, 3, 4), QRectF(5, 6, 7, 8));
    job.setTotalLayerNumber(12);
    QCOMPARE(job.seekBounds(), QRectF(1, 2, 3, 4));
    QCOMPARE(job.feedBounds(), QRectF(5, 6, 7, 8));
    QCOMPARE(job.totalLayerNumber(), 12);
}

void tst_GCode::data_data()
{
    QTest::addColumn<QList<QString>>("lines");
    QTest::addColumn<QString>("text");
    QTest::newRow("no-lines") << QList<QString>() << QString();
    QTest::newRow("one-empty-line") << QList<QString>{QString()} << QString();
    QTest::newRow("two-lines") << QList<QString>{u"G0 X1"_s, u"G1 Y2"_s} << u"G0 X1\nG1 Y2"_s;
    QTest::newRow("empty-line-in-between")
            << QList<QString>{u"a"_s, QString(), u"b"_s} << u"a\n\nb"_s;
    // Feeds go between lines only: two lines need one feed, so the empty last line shows up as a
    // trailing one.
    QTest::newRow("trailing-empty-line") << QList<QString>{u"a"_s, QString()} << u"a\n"_s;
    QTest::newRow("two-empty-lines") << QList<QString>{QString(), u""_s} << u"\n"_s;
    // The emoji takes two UTF-16 units, so the joined text is 5 + 1 + 2 = 8 units long.
    QTest::newRow("beyond-latin1") << QList<QString>{u"(\u00e9\u65e5\u672c)"_s, u"\U0001F600"_s}
                                   << u"(\u00e9\u65e5\u672c)\n\U0001F600"_s;
}

void tst_GCode::data()
{
    QFETCH(QList<QString>, lines);
    QFETCH(QString, text);
    const QString data = GCode(lines).data();
    QCOMPARE(data, text);
    // Exactly what Qt's join gives, down to a null text where it gives one.
    QCOMPARE(data, lines.join(QLatin1Char('\n')));
    // QCOMPARE treats a null and an empty QString as equal, so nullness needs its own check.
    QCOMPARE(data.isNull(), lines.join(QLatin1Char('\n')).isNull());
}

void tst_GCode::version_data()
{
    QTest::addColumn<QList<QString>>("lines");
    QTest::addColumn<int>("version");

    QTest::newRow("gen1") << QList<QString>{u"# TOLVAR GCode Gen1.0"_s} << int(GCode::Gen1);
    // The first line alone decides; the Kestro comment in second place must not change the result.
    QTest::newRow("gen2-whatever-follows")
            << QList<QString>{u"# TOLVAR GCode Gen2.0"_s, u"# Kestro GCode Gen1.0"_s, u"G0"_s}
            << int(GCode::Gen2);
    QTest::newRow("kestro") << QList<QString>{u"# Kestro GCode Gen1.0"_s, u"%1"_s}
                            << int(GCode::Kestro);
    QTest::newRow("constants-match")
            << QList<QString>{GCode::VersionCommentKestro} << int(GCode::Kestro);
    QTest::newRow("trailing-blank")
            << QList<QString>{u"# TOLVAR GCode Gen2.0 "_s} << int(GCode::Unknown);
    QTest::newRow("leading-blank")
            << QList<QString>{u" # TOLVAR GCode Gen1.0"_s} << int(GCode::Unknown);
    QTest::newRow("other-letter-case")
            << QList<QString>{u"# tolvar gcode gen1.0"_s} << int(GCode::Unknown);
    QTest::newRow("comment-on-second-line")
            << QList<QString>{u"G0"_s, u"# TOLVAR GCode Gen1.0"_s} << int(GCode::Unknown);
    // A list element counts as one whole line, so text after an embedded feed spoils the match.
    QTest::newRow("comment-with-line-feed")
            << QList<QString>{u"# TOLVAR GCode Gen1.0\nG0"_s} << int(GCode::Unknown);
    QTest::newRow("no-lines") << QList<QString>() << int(GCode::Unknown);
    QTest::newRow("empty-first-line")
            << QList<QString>{QString(), u"# TOLVAR GCode Gen1.0"_s} << int(GCode::Unknown);
}

void tst_GCode::version()
{
    QFETCH(QList<QString>, lines);
    QFETCH(int, version);
    // Must be registered before version() runs; the test also fails if this exact message never
    // arrives.
    if (version == GCode::Unknown)
        QTest::ignoreMessage(QtDebugMsg, "[Caution] Unknown GCode version!");
    QCOMPARE(int(GCode(lines).version()), version);
}

QTEST_GUILESS_MAIN(tst_GCode)
#include "tst_gcode.moc"

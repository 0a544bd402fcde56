/*
 * Checks the text GCodeCreatorGen1 writes, down to single characters. Whole jobs are built with
 * DocumentBuilder, generated and compared with stored files, while smaller tests call one method
 * of the writer and compare its lines with literals or with a reference put together from its
 * other methods. Table rows for whole jobs carry a Scenario, a function that runs only inside the
 * test, so a test can change static limits before the document is built. Besides the exact text,
 * two rules are held: polygons match Qt's flattening to the last bit, and no line outgrows the
 * controller's budget.
 */
#include "support/documentfixture.h"
#include "support/golden.h"

#include <gcode/gcodecreator.h>
#include <gcode/gcodecreatorgen1.h>
#include <gcode/gcodesink.h>

#include <document/laserparameter.h>
#include <document/rasterimagedata.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QPainterPath>
#include <QTest>
#include <QTransform>

#include <functional>

using namespace fixture;

namespace {

GCodeConfig gen1Config()
{
    return configFor(GCode::Gen1);
}

// Horizontal scans at 1200 mm/min are shifted by 0.5 mm.
GCodeConfig offsetConfig()
{
    GCodeConfig config = gen1Config();
    ScanCorrectionValue correction;
    correction.setEnabled(true);
    correction.x().insert(1200, 0.5);
    config.setScanCorrectionValue(correction);
    return config;
}

// The text as the machine receives it: elements may hold two lines.
QStringList textLines(const GCode &code)
{
    // Element count and line count differ: the empty job in jobFrame has six elements but seven
    // lines, since "~G30" and "G90" share one element. A check on line length has to split the
    // text this way, or two short lines would be measured as one long one.
    return code.data().split(QLatin1Char('\n'));
}

using Scenario = std::function<GCode()>;

// A line in dashes of two points each, and between them subpaths of a single point.
QPainterPath dashes(int count)
{
    QPainterPath path;
    for (int d = 0; d < count; ++d) {
        // Steps of 0.37 and 0.11 have no exact binary form, so doing the same arithmetic in
        // another order can change the last bits. That makes these points a sharp input for
        // sameBits.
        path.moveTo(d * 0.37, d * 0.11);
        path.lineTo(d * 0.37 + 0.2, d * 0.11 - 0.05);
        if (d % 7 == 3)
            path.moveTo(d * 0.5, 1.0 / 3.0);
    }
    return path;
}

// Coordinate for coordinate, to the last bit.
bool sameBits(const QList<QPolygonF> &a, const QList<QPolygonF> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return false;
        for (qsizetype j = 0; j < a[i].size(); ++j) {
            // Comparing QPointF or QPolygonF directly allows a small tolerance, which would hide a
            // difference in the last bits. Comparing the plain doubles does not. A NaN coordinate
            // makes the result false even against itself.
            if (a[i][j].x() != b[i][j].x() || a[i][j].y() != b[i][j].y())
                return false;
        }
    }
    return true;
}

} // namespace

// Lets QVariant hold a Scenario, which addColumn and QFETCH need. The macro has to stand at global
// scope, after the alias is declared and before its first use in a table.
Q_DECLARE_METATYPE(Scenario)

class tst_GCodeCreatorGen1 : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test, except that a slot ending in _data fills the table
    // for the test of the same name and runs before it. Renaming one of a pair without the other
    // leaves the test without its rows.
    void golden_data();
    void golden();

    void jobFrame();
    void placementWithoutItemGivesNoText();
    void parameterLines_data();
    void parameterLines();
    void strokePolygon_data();
    void strokePolygon();
    void flattenedAsQtFlattens_data();
    void flattenedAsQtFlattens();
    void strokePassesAfterOneParameterBlock();
    void strokePassesAsTheirPolygons_data();
    void strokePassesAsTheirPolygons();
    void hatchPassesStartWithTravelFeed();
    void narrowRasterStaysFinite();
    void everyLineFitsTheSmallestBudget_data();
    void everyLineFitsTheSmallestBudget();
};

void tst_GCodeCreatorGen1::golden_data()
{
    // Each row's tag is also the name of the folder that holds its expected file, so a row and its
    // folder have to be renamed together. Nothing is generated while the table is filled; the
    // stored function runs later, in golden().
    QTest::addColumn<Scenario>("scenario");

    QTest::newRow("empty") << Scenario([] { return DocumentBuilder().generate(gen1Config()); });

    QTest::newRow("square-stroke") << Scenario([] {
        DocumentBuilder doc;
        doc.place(doc.addItem(new VectorStrokeImageData({square()}, Qt::black)));
        return doc.generate(gen1Config());
    });

    // Scan lines land on y = 5.0 and 5.1 and cross the two bars at x = 2, 4, 6 and 8.
    QTest::newRow("hatch-offset") << Scenario([] {
        DocumentBuilder doc;
        QPainterPath bars = rect(2, 4.9, 2, 0.25);
        bars.addPath(rect(6, 4.9, 2, 0.25));
        doc.place(doc.addItem(new VectorFillImageData({bars}, Qt::black)));
        return doc.generate(offsetConfig());
    });

    // The returned scenario outlives both this function and the call that made it, so rows and
    // config are captured by value. Capturing them by reference would leave it reading dead
    // objects when golden() runs it.
    const auto raster = [](const QStringList &rows, GCodeConfig config = gen1Config()) {
        return Scenario([rows, config] {
            DocumentBuilder doc;
            doc.place(doc.addItem(new RasterImageData(dots(rows))), RasterPlacement);
            return doc.generate(config);
        });
    };
    QTest::newRow("raster-two-rows") << raster({"11110000", "11110000"});
    QTest::newRow("raster-gap") << raster({"11110000", "00000000", "11110000"});
    GCodeConfig bottomToTop = gen1Config();
    // The rows given to this config differ, four dots against two, so burning them in the wrong
    // order changes the row data as well as the positions.
    bottomToTop.setEngraveVerDirection(GCodeConfig::BottomToTop);
    QTest::newRow("raster-bottom-to-top") << raster({"11110000", "11000000"}, bottomToTop);
    QTest::newRow("raster-130") << raster({QString(130, QLatin1Char('1'))});
    // 200 mm at 254 dpi would need 2000 dots.
    QTest::newRow("raster-2000-capped") << raster({QString(2000, QLatin1Char('1'))});

    QTest::newRow("mixed-document") << Scenario([] {
        DocumentBuilder doc;
        return mixedDocument(doc).generate(gen1Config());
    });

    // Under the machine's correction: the scan pitch, the row pitch and the resampled rows
    // follow the corrected axes.
    const auto bars = [](const GCodeConfig &config, Hatch hatch) {
        return Scenario([config, hatch] {
            DocumentBuilder doc;
            QPainterPath shape = rect(2, 4.9, 2, 0.25);
            shape.addPath(rect(6, 4.9, 2, 0.25));
            doc.place(doc.addItem(new VectorFillImageData({shape}, Qt::black), 1200, 50, 1, hatch));
            return doc.generate(config);
        });
    };
    QTest::newRow("hatch-corrected")
            << bars(corrected(gen1Config()), Hatch(Hatch::Horizontal, 0.1));
    QTest::newRow("hatch-vertical-corrected")
            << bars(corrected(gen1Config()), Hatch(Hatch::Vertical, 0.5));
    QTest::newRow("raster-corrected")
            << raster({"11110000", "11110000", "00111100"}, corrected(gen1Config()));
    // The second row runs back: its offset is undone and applied the other way ("G91X").
    QTest::newRow("raster-reverse-offset")
            << raster({"11110000", "11100000"}, withScanOffset(gen1Config(), 1200, 0.5));
}

void tst_GCodeCreatorGen1::golden()
{
    QFETCH(Scenario, scenario);

    const GCode code = scenario();
    QCOMPARE(code.version(), GCode::Gen1);
    const QString path = QStringLiteral(TEST_DATA_DIR "/gen1/%1/expected.gcode")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()));
    // The helper hands back a description of the first argument's mismatch with the text, and an
    // empty one means they agree. It goes out as the failure message.
    const QString difference = golden::compare(path, code.data());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void tst_GCodeCreatorGen1::jobFrame()
{
    GCodeConfig config = gen1Config();
    config.setMaintenanceSeekSpeed(3000);
    const GCode code = GCodeCreatorGen1(config).create({});
    // With no placements the job is only its frame, and the maintenance seek speed of 3000 turns
    // up in it as "G0F3000". The other six-element expectations in this class rest on this list.
    QCOMPARE(code.lines(),
             QStringList({"# TOLVAR GCode Gen1.0", "~G30\nG90", "M80", "M81", "G0F3000", "S0"}));
    QCOMPARE(textLines(code).size(), 7);
    QCOMPARE(code.totalLayerNumber(), -1);
    QVERIFY(code.seekBounds().isNull());
}

void tst_GCodeCreatorGen1::placementWithoutItemGivesNoText()
{
    DocumentBuilder doc;
    const SymbolPtr item = doc.addItem(new VectorStrokeImageData({square()}, Qt::black));
    const auto valid = GraphicDataPtr::create(item, QTransform());
    const auto orphan = GraphicDataPtr::create(SymbolPtr(), QTransform());

    const GCodeCreatorGen1 writer(gen1Config());
    // One placement without an item voids the whole job, wherever it stands in the list: even the
    // frame is left out. This differs from an empty or fully disabled job, which still gives the
    // six frame elements.
    QVERIFY(writer.create({valid.data(), orphan.data()}).lines().isEmpty());
    QVERIFY(writer.create({nullptr, valid.data()}).lines().isEmpty());

    // A disabled item leaves no trace, not even its label.
    item->laserParameter()->setEnable(false);
    QCOMPARE(writer.create({valid.data()}).lines().size(), 6);
}

void tst_GCodeCreatorGen1::parameterLines_data()
{
    QTest::addColumn<int>("power");
    QTest::addColumn<int>("seekMode");
    QTest::addColumn<QStringList>("lines");

    // Power is scaled from percent to 0..255 and truncated: 50 % is 127.5 and gives S127, and 30 %
    // is 76.5 and gives S76. Rounding to nearest would break both rows.
    QTest::newRow("half-power-truncated")
            << 50 << int(GCodeConfig::Default) << QStringList({"S127", "G1F1200", "G0F4000"});
    QTest::newRow("full-power") << 100 << int(GCodeConfig::Default)
                                << QStringList({"S255", "G1F1200", "G0F4000"});
    QTest::newRow("no-power") << 0 << int(GCodeConfig::Default)
                              << QStringList({"S0", "G1F1200", "G0F4000"});
    QTest::newRow("quality-travels-at-item-speed")
            << 30 << int(GCodeConfig::Quality) << QStringList({"S76", "G1F1200", "G0F1200"});
    // The test configures a default-mode speed of 4000, yet a mode outside the known ones gives
    // 5500. The configured speed therefore belongs to the Default mode and is no general fallback.
    QTest::newRow("unknown-mode-default-speed")
            << 30 << 7 << QStringList({"S76", "G1F1200", "G0F5500"});
}

void tst_GCodeCreatorGen1::parameterLines()
{
    QFETCH(int, power);
    QFETCH(int, seekMode);
    QFETCH(QStringList, lines);

    GCodeConfig config = gen1Config();
    config.setSeekMode(GCodeConfig::SeekMode(seekMode));
    config.setDefaultModeSeekSpeed(4000);
    const LaserParameter parameter(1200, power, 1, 254, Hatch(), Blow::High);
    QCOMPARE(GCodeCreatorGen1(config).createParameterGcode(parameter), lines);

    // One writer asked again and again, between settings that differ in one number each, gives
    // the lines a fresh writer gives.
    const GCodeCreatorGen1 writer(config);
    // At 100 % the neighbour is 99, because 101 would leave the percent range. One percent is 2.55
    // steps of S, so neighbouring powers in range give different S values even after truncation,
    // for instance 127 for 50 and 130 for 51.
    const LaserParameter otherPower(1200, power == 100 ? 99 : power + 1, 1, 254, Hatch(),
                                    Blow::High);
    const LaserParameter otherSpeed(1300, power, 1, 254, Hatch(), Blow::High);
    // The order covers a repeat, a change of power alone, a change of speed alone, and a return
    // after each. If the writer kept lines from an earlier call and matched them on only part of
    // the settings, one of these steps would give stale text.
    for (const LaserParameter *each :
         {&parameter, &parameter, &otherPower, &parameter, &otherSpeed, &otherSpeed, &parameter}) {
        QCOMPARE(writer.createParameterGcode(*each),
                 GCodeCreatorGen1(config).createParameterGcode(*each));
    }
    QCOMPARE(writer.createParameterGcode(parameter), lines);
}

void tst_GCodeCreatorGen1::strokePolygon_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("square") << QPolygonF({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}})
                            << QStringList({"G0X0.00Y0.00", "G1X10.00Y0.00", "G1X10.00Y10.00",
                                            "G1X0.00Y10.00", "G1X0.00Y0.00"});
    // Points are compared as they are written, with two decimals: (1.001, 1.004) becomes
    // X1.00Y1.00, the same as the point before it, and is dropped. Only the move to (5, 1) is left
    // after the travel.
    QTest::newRow("second-point-equal-dropped") << QPolygonF({{1, 1}, {1.001, 1.004}, {5, 1}})
                                                << QStringList({"G0X1.00Y1.00", "G1X5.00Y1.00"});
    QTest::newRow("repeats-dropped")
            << QPolygonF({{0, 0}, {3, 0}, {3, 0}, {3, 4}})
            << QStringList({"G0X0.00Y0.00", "G1X3.00Y0.00", "G1X3.00Y4.00"});
    // A polygon with nothing to draw gives a list with one empty string, not an empty list, so
    // callers that count elements see one.
    QTest::newRow("single-point") << QPolygonF({{1, 1}}) << QStringList{QString()};
}

void tst_GCodeCreatorGen1::strokePolygon()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(QStringList, lines);
    QCOMPARE(GCodeCreatorGen1(gen1Config()).createStrokeGcode(polygon), lines);
}

void tst_GCodeCreatorGen1::flattenedAsQtFlattens_data()
{
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<QTransform>("transform");

    QPainterPath closed;
    closed.addPolygon(QPolygonF({{0.1, 0.2}, {10.3, 0.7}, {5.5, 8.9}}));
    closed.closeSubpath();
    closed.moveTo(3, 3);
    closed.lineTo(3, 3);
    QPainterPath curved = dashes(20);
    curved.addEllipse(QRectF(1, 2, 7.3, 4.1));
    curved.cubicTo(1, 1, 2, 5, 9, 9);
    QPainterPath single;
    single.moveTo(4, 5);

    // QTransform applies the last call first: points are scaled, then moved, then rotated. The
    // unequal scale factors also stretch the curves differently in x and y.
    const QTransform turned = QTransform().rotate(33).translate(1.7, -2.3).scale(1.3, 0.7);
    QTest::newRow("dashes") << dashes(500) << QTransform();
    QTest::newRow("dashes-turned") << dashes(500) << turned;
    QTest::newRow("dashes-sheared") << dashes(50) << QTransform(1, 0.3, 0.2, 1, 5, 7);
    // The third and sixth numbers make this a perspective transform: each point is divided by 1 +
    // 0.001x + 0.002y. Code that handles only the affine part of the matrix would fail here and
    // pass the rows above.
    QTest::newRow("dashes-in-perspective")
            << dashes(50) << QTransform(1, 0.1, 0.001, 0.2, 1, 0.002, 3, 4, 1);
    QTest::newRow("closed-and-a-point-twice") << closed << turned;
    QTest::newRow("with-curves") << curved << turned;
    QTest::newRow("one-point") << single << QTransform();
    QTest::newRow("empty") << QPainterPath() << turned;
}

// A job is made of the polygons Qt's flattening gives at a hundred times the size, scaled back.
void tst_GCodeCreatorGen1::flattenedAsQtFlattens()
{
    QFETCH(QPainterPath, path);
    QFETCH(QTransform, transform);

    // The placement is applied first, then the enlargement. Qt flattens curves to a fixed
    // tolerance in target units, so working at a hundred times the size leaves chords about a
    // hundred times closer to the curve once scaled back.
    const QTransform up = QTransform::fromScale(100, 100);
    QList<QPolygonF> expected = path.toSubpathPolygons(transform * up);
    // Scaling up and back is not free of rounding, even for straight lines under the identity. The
    // reference has to take the same round trip, or the last bits would differ from the writer's.
    for (QPolygonF &polygon : expected)
        polygon = up.inverted().map(polygon);
    const QList<QPolygonF> flattened
            = GCodeCreatorGen1(gen1Config()).toSimpledPolygons(path, transform);
    QVERIFY(sameBits(flattened, expected));
}

void tst_GCodeCreatorGen1::strokePassesAfterOneParameterBlock()
{
    DocumentBuilder doc;
    QPainterPath two = rect(0, 0, 2, 2);
    two.addPath(rect(50, 0, 2, 2));
    doc.place(doc.addItem(new VectorStrokeImageData({two}, Qt::black), 1200, 50, 2));

    const QStringList lines = doc.generate(gen1Config()).lines();
    QCOMPARE(lines.count(QStringLiteral("S127")), 1);
    QString seen;
    for (const QString &line : lines) {
        // Each subpath opens with a "G0X" travel to its first point, while the travel feed starts
        // with "G0F" and is not counted. Two passes over the squares at x = 0 and x = 50 give
        // ABAB, the whole set run twice.
        if (line.startsWith(QLatin1String("G0X")))
            seen += line == QLatin1String("G0X0.00Y0.00") ? QLatin1Char('A') : QLatin1Char('B');
    }
    QCOMPARE(seen, QStringLiteral("ABAB"));
}

void tst_GCodeCreatorGen1::strokePassesAsTheirPolygons_data()
{
    QTest::addColumn<QPainterPath>("path");

    QPainterPath open;
    open.moveTo(1, 1);
    open.lineTo(4, 1);
    open.lineTo(4, 1); // the same point twice
    open.lineTo(4, 6);
    QPainterPath nested = rect(0, 0, 10, 10);
    nested.addPath(rect(2, 2, 3, 3));
    nested.addPath(rect(20, 0, 1, 1));
    QPainterPath curve;
    curve.moveTo(0, 0);
    curve.cubicTo(10, 0, 10, 10, 0, 10);
    QPainterPath lonePoints;
    lonePoints.moveTo(3, 3);
    lonePoints.moveTo(5, 5);
    lonePoints.lineTo(6, 5);
    lonePoints.moveTo(8, 8);

    QTest::newRow("empty") << QPainterPath();
    QTest::newRow("open") << open;
    QTest::newRow("nested-and-apart") << nested;
    QTest::newRow("curve") << curve;
    QTest::newRow("lone-points") << lonePoints;
}

// Every pass count, with and without repeating each subpath on its own: the parameter lines,
// then the lines of the ordered polygons, each polygon repeated or the whole of them repeated.
void tst_GCodeCreatorGen1::strokePassesAsTheirPolygons()
{
    QFETCH(QPainterPath, path);

    const QTransform transform = QTransform::fromTranslate(12.345, 6.789).rotate(30);
    for (const bool subpathIteration : {false, true}) {
        for (const int times : {0, 1, 2, 3}) {
            GCodeConfig config = gen1Config();
            config.setUseSubpathIteration(subpathIteration);
            const GCodeCreatorGen1 writer(config);
            const LaserParameter parameter(1200, 50, times, 254, LaserParameter::DefaultHatch,
                                           Blow::High);

            // The machine's correction comes after the placement, in the same order the writer
            // must use. The sort below works in place and has to run before any lines are
            // collected, since it decides the order of the polygons.
            QList<QPolygonF> polygons
                    = writer.toSimpledPolygons(path, transform * config.remediationTransform());
            GCodeCreator::sortByHierarchy(polygons);
            QStringList expected = writer.createParameterGcode(parameter);
            QStringList whole;
            for (const QPolygonF &polygon : std::as_const(polygons)) {
                const QStringList own = writer.createStrokeGcode(polygon);
                whole += own;
                // With polygons A and B and two passes, repeating each subpath gives A A B B here,
                // while the loop further down gives A B A B. The flag in each loop condition lets
                // only one of them add lines. At zero passes neither runs, and the parameter lines
                // stand alone.
                for (int pass = 0; subpathIteration && pass < times; ++pass)
                    expected += own;
            }
            for (int pass = 0; !subpathIteration && pass < times; ++pass)
                expected += whole;

            const QString row = QStringLiteral("times %1, subpaths %2")
                                        .arg(times)
                                        .arg(subpathIteration ? "repeated" : "whole");
            QVERIFY2(writer.createStrokeGcode(path, transform, parameter) == expected,
                     qPrintable(row));
            // A line already in the collector shows that writing appends and leaves earlier output
            // in place. The sink version must otherwise give exactly the lines of the version that
            // returns a list.
            GCodeLineCollector written;
            written.write(QStringLiteral("before"));
            writer.writeStrokeGcode(written, path, transform, parameter);
            QVERIFY2(written.lines == QStringList{QStringLiteral("before")} + expected,
                     qPrintable(row));
        }
    }
}

void tst_GCodeCreatorGen1::hatchPassesStartWithTravelFeed()
{
    const GCodeCreatorGen1 writer(gen1Config());
    const LaserParameter grid(1200, 50, 2, 254, Hatch(Hatch::Grid, 1.0), Blow::High);
    const QStringList lines = writer.createFillGcode(rect(0, 0, 4, 4), QTransform(), grid);

    // Parameter lines once, then each pass: its run-up, the travel feed, its moves.
    QCOMPARE(lines.mid(0, 3), QStringList({"S127", "G1F1200", "G0F5500"}));
    QStringList passes;
    // "G0F1200" marks a pass because the parameter block writes its travel feed as G0F5500, so the
    // block is not mistaken for one. The line two further on is the first burning move, and its
    // axis tells the direction.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i) == QLatin1String("G0F1200"))
            passes << (lines.at(i + 2).startsWith(QLatin1String("G1Y")) ? QStringLiteral("V")
                                                                        : QStringLiteral("H"));
    }
    QCOMPARE(passes, QStringList({"H", "H", "V", "V"}));

    // A pass over nothing is its run-out line, and the travel feed follows it.
    const LaserParameter horizontal(1200, 50, 1, 254, Hatch(Hatch::Horizontal, 0.5), Blow::High);
    QPainterPath point(QPointF(1, 1));
    point.lineTo(1, 1);
    QCOMPARE(writer.createFillGcode(point, QTransform(), horizontal),
             QStringList({"S127", "G1F1200", "G0F5500", "G0X6.00Y1.00", "G0F1200"}));
}

// A picture narrower than one dot at the dpi has no dot count of its own; it burns as one
// dot, and the dot pitch stays a number.
void tst_GCodeCreatorGen1::narrowRasterStaysFinite()
{
    // The picture is one dot of 0.02 mm wide. At 254 dpi a dot is 0.1 mm, so the width comes to
    // 0.2 dots, which is no whole dot. Burning it as one dot makes the pitch 0.02 / 1, written as
    // 0.0200, where zero dots would mean a division by zero.
    const LaserParameter parameter(1200, 50, 1, 254, Hatch(), Blow::High);
    const QStringList lines
            = GCodeCreatorGen1(gen1Config())
                      .createRasterGcodeWithDpi(dots({"1", "1"}),
                                                QTransform(0.02, 0, 0, 0.1, 10, 20), parameter);
    QCOMPARE(lines.first(), QStringLiteral("G8P0.0200"));
    QVERIFY(lines.contains(QStringLiteral("G8D1")));

    const QStringList empty = GCodeCreatorGen1(gen1Config())
                                      .createRasterGcodeWithDpi(QImage(), QTransform(), parameter);
    // Without a picture the pitch is that of the dpi, 25.4 / 254 = 0.1 mm.
    QCOMPARE(empty, QStringList({"G8P0.1000", "G8X5.00Z0", "G8N0", "G0X0.00Y0.00"}));
}

void tst_GCodeCreatorGen1::everyLineFitsTheSmallestBudget_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<int>("longest");

    // Full rows of the widest raster: every data line is at its longest.
    QTest::newRow("widest-raster") << Scenario([] {
        DocumentBuilder doc;
        doc.place(doc.addItem(new RasterImageData(dots(
                          {QString(2000, QLatin1Char('1')), QString(2000, QLatin1Char('1'))}))),
                  QTransform(0.1, 0, 0, 0.1, -9999.99, -9999.99));
        return doc.generate(offsetConfig());
    }) << 63;
    // Coordinates far beyond any bed, negative, with the scan offset, at the fastest settings.
    QTest::newRow("far-coordinates") << Scenario([] {
        DocumentBuilder doc;
        mixedDocument(doc);
        const SymbolPtr ring = doc.addItem(new VectorFillImageData({rect(0, 0, 3, 3)}, Qt::black),
                                           90000, 100, 30, Hatch(Hatch::Grid, 0.5));
        doc.place(ring, QTransform::fromTranslate(-99999.99, -99999.99));
        doc.place(doc.addItem(new VectorStrokeImageData({square()}, Qt::black), 90000, 100),
                  QTransform::fromTranslate(-99999.99, -99999.99));
        GCodeConfig config = offsetConfig();
        config.setMaintenanceSeekSpeed(90000);
        config.setDefaultModeSeekSpeed(90000);
        return doc.generate(config);
    }) << 23;
}

// The Gen1 streaming controller never sends a line that alone reaches the 64-character budget
// of the smallest machines (line feed included), so a longer line would stall the job.
void tst_GCodeCreatorGen1::everyLineFitsTheSmallestBudget()
{
    QFETCH(Scenario, scenario);
    QFETCH(int, longest);

    // The limit is static and shared by the whole process, and these scenarios ask for a speed of
    // 90000. It is raised only while the scenario builds and generates its job, and put back
    // before the first check, because a failing check leaves the function at once.
    const int savedMaxSpeed = LaserParameter::MaxSpeed;
    LaserParameter::MaxSpeed = 90000;
    const QStringList lines = textLines(scenario());
    LaserParameter::MaxSpeed = savedMaxSpeed;

    qsizetype seen = 0;
    for (const QString &line : lines) {
        QVERIFY2(line.size() + 1 <= GCode::ChunkSize, qPrintable(line));
        seen = std::max(seen, line.size());
    }
    // The longest line must match exactly, not just stay under the limit. If a change shortens the
    // lines, the scenario no longer shows the worst case the table claims, and the number has to
    // be looked at again.
    QCOMPARE(seen, qsizetype(longest));
}

// The Q_OBJECT class is defined in a source file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(tst_GCodeCreatorGen1)
#include "tst_gcodecreatorgen1.moc"

/*
 * Checks the Kestro dialect of the job writer, from painter paths and dot patterns to the finished
 * lines of text. Most tests fill a DocumentBuilder, generate a job with kestroConfig() and look at
 * its lines, layer total and bounds; others call the stroke, fill and flattening methods of the
 * writer directly. golden() compares whole jobs with stored files, found by the name of the data
 * row. Vertical hatching is switched by a static of LaserParameter, so init() and cleanup() save
 * and restore it around each test.
 */
#include "support/documentfixture.h"
#include "support/golden.h"

#include <gcode/gcodecreator.h>
#include <gcode/gcodecreatorgen2.h>
#include <gcode/gcodecreatorkestro.h>

#include <document/laserparameter.h>
#include <document/rasterimagedata.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QTest>

#include <functional>

using namespace fixture;

namespace {

// Returned by value, so a test can change its own configuration, as strokePasses() does, before
// handing it to the writer.
GCodeConfig kestroConfig()
{
    return configFor(GCode::Kestro);
}

// The layer metadata of one kind, in layer order ("%[LayerType:0] Raster" gives "Raster").
QStringList layerField(const QStringList &lines, const QString &field)
{
    QStringList values;
    // The prefix ends at the colon, so it fits every layer number but no longer field name that
    // merely begins alike.
    const QString prefix = QStringLiteral("%[") + field + QLatin1Char(':');
    // section() from part 1 keeps all text after the first space, so a value with spaces of its
    // own, such as "P:50 S:1200 B:High", comes back whole.
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            values << line.section(QLatin1Char(' '), 1);
    }
    return values;
}

// The tolerance is absolute, because the bounds come out of divisions and sums, such as a run-up
// of 0.1 + 1, and need not match to the last bit.
bool fuzzyRect(const QRectF &a, const QRectF &b)
{
    return qAbs(a.x() - b.x()) < 1e-9 && qAbs(a.y() - b.y()) < 1e-9
           && qAbs(a.width() - b.width()) < 1e-9 && qAbs(a.height() - b.height()) < 1e-9;
}

using Scenario = std::function<GCode()>;

} // namespace

// Lets a QTest column hold a Scenario. The macro specializes a Qt template, so it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Scenario)

class tst_GCodeCreatorKestro : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void golden_data();
    void golden();

    void emptyJob();
    void placementWithoutItemGivesNoText();
    void polylineDropsRepeatedLaterPoints();
    void flattenedAsQtFlattens_data();
    void flattenedAsQtFlattens();
    void strokePasses_data();
    void strokePasses();
    void fillLayersByHatch_data();
    void fillLayersByHatch();
    void textFillThenStroke();
    void layersOpenAndCloseInOrder();
    void runUpWidensSeekBounds_data();
    void runUpWidensSeekBounds();
    void rasterBoundsIncludeRunUp();
    void verticalFillMirrorsHorizontal();
    void packingMatchesGen2();

private:
    // init() overwrites this before cleanup() reads it, so the initial true is never written back.
    bool m_savedVerticalHatching = true;
};

void tst_GCodeCreatorKestro::init()
{
    m_savedVerticalHatching = LaserParameter::EnableVerticalHatching;
}

// QTest also calls this after a failed check. A failing QCOMPARE returns from the test at once, so
// a restore at the end of fillLayersByHatch() itself would be skipped and the next row would start
// with the wrong setting.
void tst_GCodeCreatorKestro::cleanup()
{
    LaserParameter::EnableVerticalHatching = m_savedVerticalHatching;
}

void tst_GCodeCreatorKestro::flattenedAsQtFlattens_data()
{
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<QTransform>("transform");
    // Short strokes, some of them a lone move Qt leaves out.
    QPainterPath strokes;
    // Steps such as 0.29 and 1/3 have no exact binary form, so scaling up and back leaves rounding
    // in the points. A flattening that does its arithmetic in another order shows up in the exact
    // comparison.
    for (int i = 0; i < 400; ++i) {
        strokes.moveTo(i * 0.29, i % 13 * 0.17);
        strokes.lineTo(i * 0.29 + 0.1, i % 13 * 0.17 + 1.0 / 3.0);
        if (i % 9 == 4)
            strokes.moveTo(i * 0.3, 0.7);
    }
    // An ellipse in a painter path is made of cubic curves, and the number of points they flatten
    // to depends on the scale. The straight strokes alone could not tell at which size the
    // flattening was done.
    QPainterPath curved = strokes;
    curved.addEllipse(QRectF(2, 1, 6.1, 3.3));
    QTest::newRow("strokes") << strokes << QTransform();
    QTest::newRow("strokes-turned")
            << strokes << QTransform().rotate(21).translate(-3.1, 4.7).scale(0.9, 1.7);
    // The third and sixth numbers make mapping divide by 0.002x + 0.001y + 1, so this row covers a
    // transform that is not affine.
    QTest::newRow("strokes-in-perspective")
            << strokes << QTransform(1, 0.2, 0.002, 0.1, 1, 0.001, 5, 6, 1);
    QTest::newRow("with-curves") << curved << QTransform().rotate(-40);
}

// A job is made of the polygons Qt's flattening gives at a hundred times the size in the
// artwork's own units, scaled back and then placed, to the last bit.
void tst_GCodeCreatorKestro::flattenedAsQtFlattens()
{
    QFETCH(QPainterPath, path);
    QFETCH(QTransform, transform);
    const QTransform up = QTransform::fromScale(100, 100);
    QList<QPolygonF> expected = path.toSubpathPolygons(up);
    // The two maps stay separate and in this order. Multiplying the matrices into one first would
    // round differently and spoil the exact match below.
    for (QPolygonF &polygon : expected)
        polygon = transform.map(up.inverted().map(polygon));
    const QList<QPolygonF> flattened
            = GCodeCreatorKestro(kestroConfig()).toSimpledPolygons(path, transform);
    // The sizes are compared before the loops index both lists; a mismatch returns here instead of
    // reading past the end of the shorter one.
    QCOMPARE(flattened.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(flattened[i].size(), expected[i].size());
        for (qsizetype j = 0; j < expected[i].size(); ++j) {
            // Plain == is used because QCOMPARE lets doubles differ slightly, while here the last
            // bit counts.
            QVERIFY(flattened[i][j].x() == expected[i][j].x());
            QVERIFY(flattened[i][j].y() == expected[i][j].y());
        }
    }
}

void tst_GCodeCreatorKestro::golden_data()
{
    // The column holds functions, not finished jobs, so each job is generated inside golden() for
    // its own row, between init() and cleanup().
    QTest::addColumn<Scenario>("scenario");

    QTest::newRow("empty") << Scenario([] { return DocumentBuilder().generate(kestroConfig()); });

    QTest::newRow("polyline") << Scenario([] {
        DocumentBuilder doc;
        QPainterPath open(QPointF(0, 0));
        open.lineTo(10, 0);
        open.lineTo(10, 5);
        doc.place(doc.addItem(new VectorStrokeImageData({open}, Qt::black)));
        return doc.generate(kestroConfig());
    });

    QTest::newRow("two-stroke-paths") << Scenario([] {
        DocumentBuilder doc;
        doc.place(doc.addItem(
                new VectorStrokeImageData({rect(0, 0, 2, 2), rect(5, 0, 2, 1)}, Qt::red)));
        return doc.generate(kestroConfig());
    });

    // Scan lines land on y = 5.0 and 5.1 and cross the two bars at x = 2, 4, 6 and 8.
    QTest::newRow("hatch-reverse") << Scenario([] {
        DocumentBuilder doc;
        QPainterPath bars = rect(2, 4.9, 2, 0.25);
        bars.addPath(rect(6, 4.9, 2, 0.25));
        doc.place(doc.addItem(new VectorFillImageData({bars}, Qt::black)));
        return doc.generate(kestroConfig());
    });

    // Ten dots a row; the blank middle row does not turn the direction.
    QTest::newRow("raster-row-base64") << Scenario([] {
        DocumentBuilder doc;
        doc.place(doc.addItem(new RasterImageData(dots({"1111000011", "0000000000", "1111000011"})),
                              6000),
                  RasterPlacement);
        return doc.generate(kestroConfig());
    });

    QTest::newRow("mixed-document") << Scenario([] {
        DocumentBuilder doc;
        return mixedDocument(doc).generate(kestroConfig());
    });

    // Scan offset and row order, and the machine's correction.
    const auto raster = [](const QStringList &rows, const GCodeConfig &config) {
        // Rows and configuration are captured by value: the inner function runs in golden(), when
        // golden_data() has returned and its local variables are gone.
        return Scenario([rows, config] {
            DocumentBuilder doc;
            doc.place(doc.addItem(new RasterImageData(dots(rows)), 6000), RasterPlacement);
            return doc.generate(config);
        });
    };
    const QStringList rows{"1111000011", "0011110000", "1100000011"};
    // The offset is entered for 6000, the same speed the raster items are given, so that the entry
    // applies to them.
    const GCodeConfig offset = withScanOffset(kestroConfig(), 6000, 0.4);
    QTest::newRow("raster-offset") << raster(rows, offset);
    // Copied from the offset configuration, so the two rows differ only in the order in which the
    // raster rows are engraved.
    GCodeConfig bottomToTop = offset;
    bottomToTop.setEngraveVerDirection(GCodeConfig::BottomToTop);
    QTest::newRow("raster-bottom-to-top-offset") << raster(rows, bottomToTop);
    QTest::newRow("raster-corrected") << raster(rows, corrected(kestroConfig()));
    QTest::newRow("hatch-corrected") << Scenario([] {
        DocumentBuilder doc;
        QPainterPath bars = rect(2, 4.9, 2, 0.25);
        bars.addPath(rect(6, 4.9, 2, 0.25));
        doc.place(doc.addItem(new VectorFillImageData({bars}, Qt::black)));
        return doc.generate(corrected(kestroConfig()));
    });
}

void tst_GCodeCreatorKestro::golden()
{
    QFETCH(Scenario, scenario);

    const GCode code = scenario();
    QCOMPARE(code.version(), GCode::Kestro);
    // The row name is also the folder name; renaming a row means renaming its folder of test data.
    const QString path = QStringLiteral(TEST_DATA_DIR "/kestro/%1/expected.gcode")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()));
    // An empty text means the job matches the stored file. Otherwise the text becomes the failure
    // message.
    const QString difference = golden::compare(path, code.data());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A job without placements still gets its four header lines. Index 2 holds the bounds and index 3
// the layer total, as other tests here rely on.
void tst_GCodeCreatorKestro::emptyJob()
{
    const GCode code = GCodeCreatorKestro(kestroConfig()).create({});
    QCOMPARE(code.lines().size(), 4);
    QCOMPARE(code.totalLayerNumber(), 0);
    QVERIFY(code.seekBounds().isNull());
    QVERIFY(code.feedBounds().isNull());
}

// One placement without an item voids the whole job: even next to a valid one the result has no
// lines, not even the header that an empty job gets.
void tst_GCodeCreatorKestro::placementWithoutItemGivesNoText()
{
    DocumentBuilder doc;
    const SymbolPtr item = doc.addItem(new VectorStrokeImageData({square()}, Qt::black));
    // Both placements stay in local variables because create() is handed the bare pointers from
    // data().
    const auto valid = GraphicDataPtr::create(item, QTransform());
    const auto orphan = GraphicDataPtr::create(SymbolPtr(), QTransform());

    QVERIFY(GCodeCreatorKestro(kestroConfig())
                    .create({valid.data(), orphan.data()})
                    .lines()
                    .isEmpty());
    QVERIFY(GCodeCreatorKestro(kestroConfig()).create({nullptr}).lines().isEmpty());

    // A disabled item makes no layer.
    item->laserParameter()->setEnable(false);
    QCOMPARE(GCodeCreatorKestro(kestroConfig()).create({valid.data()}).totalLayerNumber(), 0);
}

void tst_GCodeCreatorKestro::polylineDropsRepeatedLaterPoints()
{
    const LaserParameter parameter(1200, 50, 1, 254, Hatch(), Blow::High);
    const GCodeCreatorKestro writer(kestroConfig());
    // The third point equals the second and gives no line. Speed 1200 and power 50 become F1200
    // and S500 on the first G1 alone; the later G1 relies on them staying in force.
    QCOMPARE(writer.createStrokeGcode(QPolygonF({{0, 0}, {10, 0}, {10, 0}, {10, 5}}), parameter),
             QStringList({"G0X0.00Y0.00 F5500", "G1X10.00Y0.00 F1200 S500", "G1X10.00Y5.00"}));
    // The second point is written even when it equals the first.
    QCOMPARE(writer.createStrokeGcode(QPolygonF({{1, 1}, {1, 1}}), parameter),
             QStringList({"G0X1.00Y1.00 F5500", "G1X1.00Y1.00 F1200 S500"}));
    // A single point makes no move. The result is then a list with one empty string, not an empty
    // list.
    QCOMPARE(writer.createStrokeGcode(QPolygonF({{1, 1}}), parameter), QStringList{QString()});
}

void tst_GCodeCreatorKestro::strokePasses_data()
{
    QTest::addColumn<bool>("subpathIteration");
    QTest::addColumn<QString>("order");

    QTest::newRow("contour-by-contour") << true << "AAABBB";
    QTest::newRow("whole-set-repeated") << false << "ABABAB";
}

// Three passes over contour A at x = 0 and contour B at x = 50. With subpath iteration each
// contour is finished before the next (AAABBB); without it the whole set is run three times
// (ABABAB).
void tst_GCodeCreatorKestro::strokePasses()
{
    QFETCH(bool, subpathIteration);
    QFETCH(QString, order);

    GCodeConfig config = kestroConfig();
    config.setUseSubpathIteration(subpathIteration);
    DocumentBuilder doc;
    QPainterPath two = rect(0, 0, 2, 2);
    two.addPath(rect(50, 0, 2, 2));
    doc.place(doc.addItem(new VectorStrokeImageData({two}, Qt::black), 1200, 50, 3));

    const GCode code = doc.generate(config);
    QString seen;
    for (const QString &line : code.lines()) {
        // A contour is entered by one G0 move to its start, so these lines alone show the order of
        // visits.
        if (line.startsWith(QLatin1String("G0X")))
            seen += line.startsWith(QLatin1String("G0X0.00")) ? QLatin1Char('A') : QLatin1Char('B');
    }
    QCOMPARE(seen, order);
    // The passes repeat the moves, not the area.
    QCOMPARE(code.feedBounds(), QRectF(0, 0, 52, 2));
}

void tst_GCodeCreatorKestro::fillLayersByHatch_data()
{
    QTest::addColumn<bool>("verticalHatching");
    QTest::addColumn<int>("pattern");
    QTest::addColumn<QStringList>("types");

    // The controller-board models hatch horizontally only: the settings copy turns vertical
    // and grid hatches horizontal, so the item is engraved.
    QTest::newRow("board-vertical-becomes-horizontal")
            << false << int(Hatch::Vertical) << QStringList{"VectorFillHorizontal"};
    QTest::newRow("board-grid-becomes-horizontal")
            << false << int(Hatch::Grid) << QStringList{"VectorFillHorizontal"};
    // Where vertical hatching is allowed, this dialect still writes horizontal lines only.
    QTest::newRow("vertical-makes-no-layer") << true << int(Hatch::Vertical) << QStringList();
    QTest::newRow("grid-horizontal-only")
            << true << int(Hatch::Grid) << QStringList{"VectorFillHorizontal"};
    QTest::newRow("horizontal") << true << int(Hatch::Horizontal)
                                << QStringList{"VectorFillHorizontal"};
}

void tst_GCodeCreatorKestro::fillLayersByHatch()
{
    QFETCH(bool, verticalHatching);
    QFETCH(int, pattern);
    QFETCH(QStringList, types);

    DocumentBuilder doc;
    doc.place(doc.addItem(new VectorFillImageData({rect(0, 0, 4, 4)}, Qt::black), 1200, 50, 1,
                          Hatch(Hatch::Pattern(pattern), 1.0)));
    // The flag changes after the item is built and before the job is generated, so the rows show
    // its effect on generating, not on creating an item.
    LaserParameter::EnableVerticalHatching = verticalHatching;
    const GCode code = doc.generate(kestroConfig());

    QCOMPARE(code.totalLayerNumber(), int(types.size()));
    QCOMPARE(layerField(code.lines(), QStringLiteral("LayerType")), types);
    // A vertical burn would be a G1 with Y alone; none may appear, not even for the grid pattern.
    for (const QString &line : code.lines())
        QVERIFY2(!line.startsWith(QLatin1String("G1Y")), qPrintable(line));
    // The square is 4 mm wide, so its hatch lines going right end at x = 4.
    if (!types.isEmpty())
        QVERIFY(code.lines().contains(QStringLiteral("G1X4.00")));
}

// The "o" is filled and stroked, the "x" only stroked, which makes three layers. The fill comes
// before the stroke of the same text and has a colour of its own, while both strokes share one.
void tst_GCodeCreatorKestro::textFillThenStroke()
{
    DocumentBuilder doc;
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(10);
    doc.place(
            doc.addItem(new TextImageData(QStringLiteral("o"), layout, ProcessType::FillAndStroke)),
            QTransform::fromTranslate(30, 30));
    doc.place(doc.addItem(new TextImageData(QStringLiteral("x"), layout, ProcessType::Stroke)),
              QTransform::fromTranslate(60, 30));

    const QStringList lines = doc.generate(kestroConfig()).lines();
    QCOMPARE(layerField(lines, QStringLiteral("LayerType")),
             QStringList({"VectorFillHorizontal", "VectorStroke", "VectorStroke"}));
    QCOMPARE(layerField(lines, QStringLiteral("LayerColor")),
             QStringList({"#0000ff", "#000080", "#000080"}));
    QCOMPARE(lines.at(3), QStringLiteral("%[TotalLayerNumber] 3"));
}

void tst_GCodeCreatorKestro::layersOpenAndCloseInOrder()
{
    DocumentBuilder doc;
    mixedDocument(doc);
    const GCode code = doc.generate(kestroConfig());

    // Raster, fill and two strokes per placement of the mixed document, text fill and stroke.
    QCOMPARE(code.totalLayerNumber(), 2 + 2 + 4 + 2);
    // Number of the layer now open, or -1 between layers. A start is accepted only at -1, so
    // layers cannot nest, and an end must name the open one.
    int open = -1;
    int next = 0;
    for (const QString &line : code.lines()) {
        if (line.startsWith(QLatin1String("%[LayerStart:"))) {
            QCOMPARE(open, -1);
            QCOMPARE(line, QStringLiteral("%[LayerStart:%1]").arg(next));
            open = next++;
        } else if (line.startsWith(QLatin1String("%[LayerEnd:"))) {
            QCOMPARE(line, QStringLiteral("%[LayerEnd:%1]").arg(open));
            open = -1;
        }
    }
    // Starts are numbered from 0 without gaps, so the next free number equals the total; open at
    // -1 shows that the last layer was closed too.
    QCOMPARE(next, code.totalLayerNumber());
    QCOMPARE(open, -1);
}

void tst_GCodeCreatorKestro::runUpWidensSeekBounds_data()
{
    QTest::addColumn<double>("acceleration");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("runUp");
    QTest::addColumn<double>("layerWidening");

    // (6000 / 60)^2 / (2 * 50000) + offset + 6000 / 6000
    QTest::newRow("default-acceleration") << 50000.0 << 0.0 << 1.1 << 0.0;
    // (6000 / 60)^2 / (2 * 2000) = 2.5, and 1 more gives 3.5.
    QTest::newRow("slow-acceleration") << 2000.0 << 0.0 << 3.5 << 0.0;
    // Zero cannot be divided by and a negative value would turn the distance round; both rows
    // expect the same 1.1 as an acceleration of 50000.
    QTest::newRow("zero-acceleration-uses-default") << 0.0 << 0.0 << 1.1 << 0.0;
    QTest::newRow("negative-acceleration-uses-default") << -300.0 << 0.0 << 1.1 << 0.0;
    QTest::newRow("scan-offset") << 50000.0 << 0.4 << 1.5 << 0.4;
    // The run-up takes the offset with its sign, 0.1 - 0.4 + 1 = 0.7, while the layer bounds widen
    // by its size, 0.4.
    QTest::newRow("negative-scan-offset") << 50000.0 << -0.4 << 0.7 << 0.4;
}

void tst_GCodeCreatorKestro::runUpWidensSeekBounds()
{
    QFETCH(double, acceleration);
    QFETCH(double, offset);
    QFETCH(double, runUp);
    QFETCH(double, layerWidening);

    GCodeConfig config = kestroConfig();
    config.setScanAcceleration(QPointF(acceleration, 2000));
    ScanCorrectionValue correction;
    // Rows with offset 0 run with the correction switched off, although an entry is still made for
    // their speed.
    correction.setEnabled(offset != 0);
    correction.x().insert(6000, offset);
    config.setScanCorrectionValue(correction);
    DocumentBuilder doc;
    doc.place(doc.addItem(new VectorFillImageData({rect(0, 0, 10, 4)}, Qt::black), 6000),
              QTransform::fromTranslate(20, 30));

    GCodeCreatorKestro writer(config);
    // The writer is called directly, not through the builder, so that its layers can be inspected
    // afterwards. The temporary snapshot lives until this statement ends, which covers the whole
    // call.
    const GCode code = writer.create(doc.project.placementSnapshot().placements());
    QVERIFY(fuzzyRect(code.feedBounds(), QRectF(20, 30, 10, 4)));
    // The run-up is added at both ends of a scan line, hence twice in the width; y and height stay
    // as burned.
    QVERIFY2(fuzzyRect(code.seekBounds(), QRectF(20 - runUp, 30, 10 + 2 * runUp, 4)),
             qPrintable(QStringLiteral("%1 %2")
                                .arg(code.seekBounds().x())
                                .arg(code.seekBounds().width())));
    QCOMPARE(writer.layers().size(), std::size_t(1));
    QVERIFY(fuzzyRect(writer.layers().front()->bounds,
                      QRectF(20 - layerWidening, 30, 10 + 2 * layerWidening, 4)));
    // The header gives the burned area, without the run-up.
    QCOMPARE(code.lines().at(2), QStringLiteral("%[Bounds] X:20.000 Y:30.000 W:10.000 H:4.000"));
}

void tst_GCodeCreatorKestro::rasterBoundsIncludeRunUp()
{
    DocumentBuilder doc;
    doc.place(doc.addItem(new RasterImageData(dots({"1111000011", "0000000000", "1111000011"})),
                          6000),
              RasterPlacement);
    const GCode code = doc.generate(kestroConfig());
    QVERIFY(fuzzyRect(code.feedBounds(), QRectF(10, 20.5, 1, 0.3)));
    // Ten dots make 1 mm. With a run-up of 1.1 mm on each side, x starts at 10 - 1.1 = 8.9 and the
    // width is 1 + 2.2 = 3.2.
    QVERIFY(fuzzyRect(code.seekBounds(), QRectF(8.9, 20.5, 3.2, 0.3)));
    QCOMPARE(code.totalLayerNumber(), 1);
}

// Nothing in a job reaches the vertical fill; called directly it is the horizontal fill turned
// by a quarter, with the run-up of the Y acceleration above and below.
void tst_GCodeCreatorKestro::verticalFillMirrorsHorizontal()
{
    GCodeCreatorKestro writer(kestroConfig());
    const LaserParameter parameter(1200, 50, 2, 254, Hatch(Hatch::Vertical, 1.0), Blow::High);
    // The layer is opened by hand because create() is not used here.
    writer.createNewLayer(parameter, QStringLiteral("VectorFillVertical"), Qt::black);
    const QStringList once
            = writer.createFillGcodeVertical(rect(0, 0, 4, 4), QTransform(), parameter);
    // Burning and travelling moves get the same speed, so the head does not change pace within a
    // scan line.
    QCOMPARE(once.mid(0, 2), QStringList({"G1F1200", "G0F1200"}));
    QVERIFY(once.size() > 4);
    for (const QString &line : once.mid(2))
        QVERIFY2(line.startsWith(QLatin1String("G0X")) || line.startsWith(QLatin1String("G0Y"))
                         || line.startsWith(QLatin1String("G1Y")),
                 qPrintable(line));
    // (1200 / 60)^2 / (2 * 2000) = 0.1 mm above and below.
    QVERIFY(fuzzyRect(writer.seekBounds(), QRectF(0, -0.1, 4, 4.2)));
    QVERIFY(fuzzyRect(writer.feedBounds(), QRectF(0, 0, 4, 4)));
    // The parameter asks for two passes. createFillGcodeVertical() writes one of them, and
    // createFillVerticalGcode() repeats it as a whole.
    QCOMPARE(writer.createFillVerticalGcode(rect(0, 0, 4, 4), QTransform(), parameter),
             once + once);
}

void tst_GCodeCreatorKestro::packingMatchesGen2()
{
    // Covers no dots, one dot, ten dots that do not fill their last byte, and characters other
    // than 0 and 1. Both packers must agree on each.
    for (const QByteArray &text :
         {QByteArray(), QByteArray("1"), QByteArray("1111000011"), QByteArray("1x1 00011")})
        QCOMPARE(convertLineToBytesKestro(text), convertLineToBytes(text));
}

// This main creates a GUI application, which the fonts of the text items need. The moc file is
// included after the class because the class is defined in this source file.
QTEST_MAIN(tst_GCodeCreatorKestro)
#include "tst_gcodecreatorkestro.moc"

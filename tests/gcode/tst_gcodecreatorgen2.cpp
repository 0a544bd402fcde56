/*
 * Checks the text GCodeCreatorGen2 writes, and the placement ordering and snapshots that
 * GCodeCreator offers. Whole jobs are compared with stored files, and single writer methods with
 * literal lines. The ordering is compared with a plain step-by-step walk on generated positions.
 * The last tests generate from a PlacementSnapshot while the document or the static machine limits
 * change, and expect the text to stay as it was. Because those limits are shared by the process,
 * they are saved before and restored after every test.
 */
#include "support/documentfixture.h"
#include "support/golden.h"

#include <gcode/gcodecreator.h>
#include <gcode/gcodecreatorgen2.h>

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/laserparameter.h>
#include <document/placementsnapshot.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QFontInfo>
#include <QRandomGenerator>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <functional>
#include <random>

using namespace fixture;

namespace {

GCodeConfig gen2Config()
{
    return configFor(GCode::Gen2);
}

using Scenario = std::function<GCode()>;

} // namespace

// Needed for addColumn and QFETCH to carry a Scenario in a QVariant.
Q_DECLARE_METATYPE(Scenario)

class tst_GCodeCreatorGen2 : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test function, and for each row of a table.
    // Cleanup also runs after a failed check, which would skip any restoring done at the end of
    // the test itself.
    void init();
    void cleanup();

    void golden_data();
    void golden();

    void jobFrame();
    void disabledAndZeroPassItems();
    void placementWithoutItemGivesNoText();
    void labelsPerPathAndTextOrder();
    void strokePasses_data();
    void strokePasses();
    void repeatedPointsDropped();
    void gridRunsHorizontalThenVertical();
    void fillWithoutArea();
    void emptyRasterWritesPositioningOnly();
    void rasterLinesNeverExceed79();
    void convertLineToBytes_data();
    void convertLineToBytes();

    void processOrder();
    void greedyWalk();
    void greedyWalkMatchesPlainWalk_data();
    void greedyWalkMatchesPlainWalk();
    void processOrderMatchesPlainWalks_data();
    void processOrderMatchesPlainWalks();
    void unknownDialectGivesNoLines();

    void generatesOnWorkerWhileDocumentChanges();
    void snapshotFreezesMachineLimits();

private:
    // Hold the static limits of LaserParameter between init and cleanup. A test that changes
    // another static setting needs a field here as well, or the change leaks into the tests that
    // follow.
    int m_savedMaxSpeed = 0;
    bool m_savedVerticalHatching = true;
};

void tst_GCodeCreatorGen2::init()
{
    m_savedMaxSpeed = LaserParameter::MaxSpeed;
    m_savedVerticalHatching = LaserParameter::EnableVerticalHatching;
}

void tst_GCodeCreatorGen2::cleanup()
{
    LaserParameter::MaxSpeed = m_savedMaxSpeed;
    LaserParameter::EnableVerticalHatching = m_savedVerticalHatching;
}

void tst_GCodeCreatorGen2::golden_data()
{
    QTest::addColumn<Scenario>("scenario");

    QTest::newRow("empty") << Scenario([] { return DocumentBuilder().generate(gen2Config()); });

    QTest::newRow("square-stroke") << Scenario([] {
        DocumentBuilder doc;
        doc.place(doc.addItem(new VectorStrokeImageData({square()}, Qt::black)));
        return doc.generate(gen2Config());
    });

    QTest::newRow("square-stroke-quality") << Scenario([] {
        DocumentBuilder doc;
        doc.place(doc.addItem(new VectorStrokeImageData({square()}, Qt::black)));
        GCodeConfig config = gen2Config();
        config.setSeekMode(GCodeConfig::Quality);
        return doc.generate(config);
    });

    // Scan lines land on y = 5.0 and 5.1 and cross the two bars at x = 2, 4, 6 and 8.
    QTest::newRow("hatch-reverse") << Scenario([] {
        DocumentBuilder doc;
        QPainterPath bars = rect(2, 4.9, 2, 0.25);
        bars.addPath(rect(6, 4.9, 2, 0.25));
        doc.place(doc.addItem(new VectorFillImageData({bars}, Qt::black)));
        return doc.generate(gen2Config());
    });

    const auto raster = [](const QStringList &rows, GCodeConfig config = gen2Config()) {
        // Captured by value, since golden() runs the scenario long after this table function has
        // returned.
        return Scenario([rows, config] {
            DocumentBuilder doc;
            doc.place(doc.addItem(new RasterImageData(dots(rows))), RasterPlacement);
            return doc.generate(config);
        });
    };
    QTest::newRow("raster-two-rows") << raster({"11110000", "11110000"});
    QTest::newRow("raster-blank-rows") << raster({"11110000", "00000000", "00000000", "11110000"});
    QTest::newRow("raster-600") << raster({QString(600, QLatin1Char('1'))});
    QTest::newRow("raster-601") << raster({QString(601, QLatin1Char('1'))});
    GCodeConfig bottomToTop = gen2Config();
    bottomToTop.setEngraveVerDirection(GCodeConfig::BottomToTop);
    // Both rows hold the same dots, so the direction can show only in the positions written for
    // them.
    QTest::newRow("raster-bottom-to-top") << raster({"11110000", "11110000"}, bottomToTop);

    QTest::newRow("mixed-document") << Scenario([] {
        DocumentBuilder doc;
        return mixedDocument(doc).generate(gen2Config());
    });

    // Scan offsets: the run-ups of the hatch lines and the raster rows shift with the scan
    // direction, the sign turning with it.
    const auto bars = [](const GCodeConfig &config, Hatch hatch) {
        return Scenario([config, hatch] {
            DocumentBuilder doc;
            QPainterPath shape = rect(2, 4.9, 2, 0.25);
            shape.addPath(rect(6, 4.9, 2, 0.25));
            doc.place(doc.addItem(new VectorFillImageData({shape}, Qt::black), 1200, 50, 1, hatch));
            return doc.generate(config);
        });
    };
    const Hatch horizontal(Hatch::Horizontal, 0.1);
    QTest::newRow("hatch-offset") << bars(withScanOffset(gen2Config(), 1200, 0.5), horizontal);
    QTest::newRow("hatch-negative-offset")
            << bars(withScanOffset(gen2Config(), 1200, -0.3), horizontal);
    QTest::newRow("raster-offset") << raster({"11110000", "00111100", "11000011"},
                                             withScanOffset(gen2Config(), 1200, 0.5));
    // Under the machine's correction.
    QTest::newRow("hatch-corrected") << bars(corrected(gen2Config()), horizontal);
    QTest::newRow("hatch-vertical-corrected")
            << bars(corrected(gen2Config()), Hatch(Hatch::Vertical, 0.5));
    QTest::newRow("raster-corrected")
            << raster({"11110000", "11110000", "00111100"}, corrected(gen2Config()));
}

void tst_GCodeCreatorGen2::golden()
{
    QFETCH(Scenario, scenario);

    const GCode code = scenario();
    QCOMPARE(code.version(), GCode::Gen2);
    // The row's tag picks the folder, so each new row needs a folder of the same name.
    const QString path = QStringLiteral(TEST_DATA_DIR "/gen2/%1/expected.gcode")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()));
    const QString difference = golden::compare(path, code.data());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void tst_GCodeCreatorGen2::jobFrame()
{
    const GCode code = GCodeCreatorGen2(gen2Config()).create({});
    // Eleven lines are the frame of a job without items, and the zero-pass test below counts on
    // that number. The text has no line feed after its last line.
    QCOMPARE(code.lines().size(), 11);
    QCOMPARE(code.lines().first(), GCode::VersionCommentGen2);
    QVERIFY(!code.data().endsWith(QLatin1Char('\n')));
}

void tst_GCodeCreatorGen2::disabledAndZeroPassItems()
{
    DocumentBuilder doc;
    const SymbolPtr disabled = doc.addItem(new VectorStrokeImageData({square()}, Qt::black));
    disabled->laserParameter()->setEnable(false);
    doc.place(disabled);
    doc.place(doc.addItem(new VectorFillImageData({square()}, Qt::black), 1200, 50, 0));

    const QStringList lines = doc.generate(gen2Config()).lines();
    // Twelve is the frame's eleven lines plus one label. The disabled item leaves nothing, while
    // the item with zero passes still writes its label but no moves. The label stands at index 7,
    // so seven frame lines come before the items and four after.
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines.at(7), QStringLiteral("(VectorFill)"));
}

void tst_GCodeCreatorGen2::placementWithoutItemGivesNoText()
{
    DocumentBuilder doc;
    const SymbolPtr item = doc.addItem(new VectorStrokeImageData({square()}, Qt::black));
    const auto valid = GraphicDataPtr::create(item, QTransform());
    const auto orphan = GraphicDataPtr::create(SymbolPtr(), QTransform());

    const GCodeCreatorGen2 writer(gen2Config());
    // A placement without an item empties the whole job, frame included, and is not skipped. Its
    // place in the list does not matter.
    QVERIFY(writer.create({valid.data(), orphan.data()}).lines().isEmpty());
    QVERIFY(writer.create({valid.data(), nullptr}).lines().isEmpty());
    QCOMPARE(writer.create({valid.data()}).version(), GCode::Gen2);
}

void tst_GCodeCreatorGen2::labelsPerPathAndTextOrder()
{
    DocumentBuilder doc;
    doc.place(doc.addItem(new VectorStrokeImageData(
            {rect(0, 0, 1, 1), rect(5, 5, 1, 1), rect(9, 9, 1, 1)}, Qt::black)));
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(10);
    doc.place(
            doc.addItem(new TextImageData(QStringLiteral("o"), layout, ProcessType::FillAndStroke)),
            QTransform::fromTranslate(30, 30));

    const QStringList lines = doc.generate(gen2Config()).lines();
    QStringList labels;
    for (const QString &line : lines)
        if (line.startsWith(QLatin1Char('(')))
            labels << line;
    // The first item has three paths and gets a label for each, not one for the item. The text is
    // filled before it is stroked, so its outline is burned last, over the edge of the fill.
    QCOMPARE(labels, QStringList({"(VectorStroke)", "(VectorStroke)", "(VectorStroke)",
                                  "(VectorFill)", "(VectorStroke)"}));
    const qsizetype fill = lines.indexOf(QStringLiteral("(VectorFill)"));
    QCOMPARE(lines.at(fill + 1), QStringLiteral("G1F1200"));
}

void tst_GCodeCreatorGen2::strokePasses_data()
{
    QTest::addColumn<bool>("subpathIteration");
    QTest::addColumn<QString>("order");

    QTest::newRow("contour-by-contour") << true << "AABB";
    QTest::newRow("whole-set-repeated") << false << "ABAB";
}

void tst_GCodeCreatorGen2::strokePasses()
{
    QFETCH(bool, subpathIteration);
    QFETCH(QString, order);

    GCodeConfig config = gen2Config();
    config.setUseSubpathIteration(subpathIteration);
    DocumentBuilder doc;
    QPainterPath two = rect(0, 0, 2, 2);
    two.addPath(rect(50, 0, 2, 2));
    doc.place(doc.addItem(new VectorStrokeImageData({two}, Qt::black), 1200, 50, 2));

    QString seen;
    for (const QString &line : doc.generate(config).lines()) {
        // The travel to a contour is the line with the travel feed and S0, so the beam is off. One
        // letter is noted per travel: two passes give AABB when each contour is finished first,
        // and ABAB when the whole set is run twice.
        if (line.contains(QLatin1String(" F5500 S0")))
            seen += line.startsWith(QLatin1String("G1X0.00")) ? QLatin1Char('A') : QLatin1Char('B');
    }
    QCOMPARE(seen, order);
}

void tst_GCodeCreatorGen2::repeatedPointsDropped()
{
    LaserParameter parameter(1200, 50, 1, 254, Hatch(), Blow::High);
    const GCodeCreatorGen2 writer(gen2Config());
    // The fourth point is written as X5.00Y5.00 like the third, so it is dropped. The two lines at
    // the origin do different work: the first travels with S0, the second sets feed 1200 and
    // power, 50 % being S500. The later moves carry neither, because feed and power stay in force
    // until changed.
    const QPolygonF polygon({{0, 0}, {0, 0}, {5, 5}, {5.001, 5.004}, {9, 9}});
    QCOMPARE(writer.createStrokeGcode(polygon, parameter),
             QStringList({"G1X0.00Y0.00 F5500 S0", "G1X0.00Y0.00 F1200 S500", "G1X5.00Y5.00",
                          "G1X9.00Y9.00"}));
    // With nothing to draw the result is one empty string, not an empty list.
    QCOMPARE(writer.createStrokeGcode(QPolygonF({{1, 1}}), parameter), QStringList{QString()});
}

void tst_GCodeCreatorGen2::gridRunsHorizontalThenVertical()
{
    DocumentBuilder doc;
    doc.place(doc.addItem(new VectorFillImageData({rect(0, 0, 4, 4)}, Qt::black), 1200, 50, 2,
                          Hatch(Hatch::Grid, 1.0)));
    const QStringList lines = doc.generate(gen2Config()).lines();

    // Each pass opens with the feed line; horizontal passes move in X, vertical ones in Y.
    QStringList passes;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i) != QLatin1String("G1F1200"))
            continue;
        // The line after the feed line brings the head to the start of the first scan line, and
        // the next one is the first cut. Its axis tells the direction. Both horizontal passes are
        // finished before the first vertical one.
        const QString firstCut = lines.at(i + 2);
        passes << (firstCut.startsWith(QLatin1String("G1Y")) ? QStringLiteral("V")
                                                             : QStringLiteral("H"));
    }
    QCOMPARE(passes, QStringList({"H", "H", "V", "V"}));
}

void tst_GCodeCreatorGen2::fillWithoutArea()
{
    LaserParameter parameter(1200, 50, 1, 254, Hatch(Hatch::Horizontal, 0.5), Blow::High);
    const GCodeCreatorGen2 writer(gen2Config());
    QPainterPath line(QPointF(1, 1));
    line.lineTo(1, 1);
    // A shape without area has no scan lines, and what remains of the pass is the feed line and
    // one move with the beam off. It ends 5 mm past the shape along the scan direction: x = 1 + 5
    // here, y = 1 + 5 in the vertical case.
    QCOMPARE(writer.createFillGcodeHorizontal(line, QTransform(), parameter),
             QStringList({"G1F1200", "G1X6.00Y1.00 S0"}));
    QCOMPARE(writer.createFillGcodeVertical(line, QTransform(), parameter),
             QStringList({"G1F1200", "G1X1.00Y6.00 S0"}));
}

void tst_GCodeCreatorGen2::emptyRasterWritesPositioningOnly()
{
    LaserParameter parameter(1200, 50, 2, 254, Hatch(), Blow::High);
    const GCodeCreatorGen2 writer(gen2Config());
    const QStringList transparent
            = writer.createRasterGcode(dots({"0000", "0000"}), RasterPlacement, parameter);
    // Each of the two passes writes its travel and its feed line, and no row data follows because
    // no dot is set. A null image takes the same way and gives the same number of lines.
    QCOMPARE(transparent, QStringList({"G1X10.00Y20.50 F5500 S0", "G1F1200",
                                       "G1X10.00Y20.50 F5500 S0", "G1F1200"}));
    const QStringList empty = writer.createRasterGcode(QImage(), RasterPlacement, parameter);
    QCOMPARE(empty.size(), 4);
}

void tst_GCodeCreatorGen2::rasterLinesNeverExceed79()
{
    // A dithered grey ramp gives every kind of Base64 piece and end text.
    QImage ramp(1500, 6, QImage::Format_ARGB32);
    // The colour is black throughout and only the alpha changes. It grows by 7 per dot modulo 256,
    // and since 7 and 256 share no factor, each row of 1500 dots meets all 256 levels. The 31 per
    // row shifts the pattern, so rows differ.
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgba(0, 0, 0, (x * 7 + y * 31) % 256));
    LaserParameter parameter(8000, 100, 1, 254, Hatch(), Blow::High);
    const GCodeCreatorGen2 writer(gen2Config());
    const QStringList lines
            = writer.createRasterGcode(ramp, QTransform(0.1, 0, 0, 0.1, 250, 300), parameter);
    // Guards the loop below, which would pass without checking anything if the raster came out
    // empty.
    QVERIFY(lines.size() > 20);
    for (const QString &line : lines)
        QVERIFY2(line.size() <= 79, qPrintable(line));
}

void tst_GCodeCreatorGen2::convertLineToBytes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("first-four") << QByteArray("11110000") << QByteArray("\xF0", 1);
    QTest::newRow("single") << QByteArray("1") << QByteArray("\x80", 1);
    // Eight characters fill a byte from the highest bit down, so 10100000 is A0. The ninth starts
    // a new byte, whose seven missing bits are clear: 10000000 is 80.
    QTest::newRow("partial-byte-padded") << QByteArray("101000001") << QByteArray("\xA0\x80", 2);
    // Anything but '1' counts as a clear bit and still takes up its place: the eight characters
    // read as 10100001, which is A1.
    QTest::newRow("other-characters-clear") << QByteArray("1x1 0001") << QByteArray("\xA1", 1);
}

void tst_GCodeCreatorGen2::convertLineToBytes()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    // The leading colons are needed because the test slot has the same name and would hide the
    // free function.
    QCOMPARE(::convertLineToBytes(text), bytes);
}

void tst_GCodeCreatorGen2::processOrder()
{
    DocumentBuilder doc;
    const SymbolPtr a = doc.addItem(new VectorStrokeImageData({rect(0, 0, 1, 1)}, Qt::black));
    const SymbolPtr b = doc.addItem(new VectorStrokeImageData({rect(0, 0, 1, 1)}, Qt::black));
    const auto b1 = GraphicDataPtr::create(b, QTransform::fromTranslate(1, 1));
    const auto a1 = GraphicDataPtr::create(a, QTransform::fromTranslate(50, 50));
    const auto b2 = GraphicDataPtr::create(b, QTransform::fromTranslate(60, 60));
    const auto a2 = GraphicDataPtr::create(a, QTransform::fromTranslate(2, 2));
    QCOMPARE(a->processOrder(), 0);
    QCOMPARE(b->processOrder(), 1);

    // Placements are grouped by process order first, and each group is then walked from the origin
    // again. After a1 at (50, 50) the nearest of the b group is b2 at (60, 60), but b1 comes
    // first, being nearer to the origin.
    QCOMPARE(GCodeCreator::sortSameSymbolItems({b1.data(), a1.data(), b2.data(), a2.data()}),
             QList<GraphicData *>({a2.data(), a1.data(), b1.data(), b2.data()}));

    // An order beyond every other still comes, last; negative orders and orphans never do.
    b->setProcessOrder(5);
    const auto orphan = GraphicDataPtr::create(SymbolPtr(), QTransform());
    const SymbolPtr loose
            = SymbolPtr::create(new VectorStrokeImageData({}, Qt::black), QStringLiteral("loose"));
    const auto unordered = GraphicDataPtr::create(loose, QTransform());
    // Sorting silently leaves out null placements, those without an item and those whose item was
    // never given an order. The result can therefore be shorter than the input, unlike create,
    // which gives no text at all for such a list.
    QCOMPARE(GCodeCreator::sortSameSymbolItems(
                     {b1.data(), orphan.data(), nullptr, a1.data(), unordered.data()}),
             QList<GraphicData *>({a1.data(), b1.data()}));
}

void tst_GCodeCreatorGen2::greedyWalk()
{
    // The square is centred on its own origin, so the centre of a placement is exactly its
    // translation and the distances can be worked out from the positions.
    const SymbolPtr item = SymbolPtr::create(
            new VectorStrokeImageData({rect(-1, -1, 2, 2)}, Qt::black), QStringLiteral("dot"));
    const auto at = [&item](double x, double y) {
        return GraphicDataPtr::create(item, QTransform::fromTranslate(x, y));
    };
    const auto p10 = at(10, 10);
    const auto p1 = at(1, 1);
    const auto p30 = at(2, 30);
    // By Manhattan distance from the origin the three lie at 20, 2 and 32, so the walk starts at
    // (1, 1). From there (10, 10) is 18 away and (2, 30) is 30 away, which settles the rest.
    QCOMPARE(GCodeCreator::sortByGreedyAlgorithm({p10.data(), p1.data(), p30.data()}),
             QList<GraphicData *>({p1.data(), p10.data(), p30.data()}));

    // From (0, 0) the two at Manhattan distance 10 tie: the earlier one in the list wins.
    const auto start = at(0, 0);
    const auto east = at(10, 0);
    const auto south = at(0, 10);
    QCOMPARE(GCodeCreator::sortByGreedyAlgorithm({start.data(), east.data(), south.data()}),
             QList<GraphicData *>({start.data(), east.data(), south.data()}));
    QVERIFY(GCodeCreator::sortByGreedyAlgorithm({}).isEmpty());
}

void tst_GCodeCreatorGen2::greedyWalkMatchesPlainWalk_data()
{
    QTest::addColumn<QList<QPointF>>("positions");

    // A fixed seed gives the same positions on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    QList<QPointF> spread;
    QList<QPointF> ties;
    QList<QPointF> clusters;
    QList<QPointF> thinLine;
    for (int i = 0; i < 700; ++i) {
        spread << QPointF(random.bounded(300.0), random.bounded(200.0));
        // Integer positions on a small grid: many equal distances.
        ties << QPointF(random.bounded(12), random.bounded(9));
        // Neighbours in the list alternate between two groups 5000 apart, so the walk has to
        // finish one group and then cross a wide empty stretch to find the next placement.
        clusters << QPointF((i % 2) * 5000 + random.bounded(3.0), random.bounded(3.0));
        // The y values are 0, 1e-7 or 2e-7, so the whole set has nearly no height, but not exactly
        // none. The same-place row below has no extent at all.
        thinLine << QPointF(random.bounded(300.0), 1e-7 * random.bounded(3));
    }
    QTest::newRow("spread") << spread;
    QTest::newRow("ties") << ties;
    QTest::newRow("far-clusters") << clusters;
    QTest::newRow("thin-line") << thinLine;
    QTest::newRow("one") << QList<QPointF>{{3, 4}};
    QTest::newRow("same-place") << QList<QPointF>(50, QPointF(7, 7));
}

// The nearest-neighbour walk of the ordering, step by step on the remaining list, as the
// reference for the faster search.
static QList<GraphicData *> plainWalk(QList<GraphicData *> remaining)
{
    const auto centre = [](GraphicData *p) {
        return p->sceneBoundingRect().center();
    };
    const auto distance = [](QPointF a, QPointF b) {
        return qAbs(a.x() - b.x()) + qAbs(a.y() - b.y());
    };
    // The stable sort puts the placement nearest to the origin first and keeps list order among
    // equals. This order also settles later ties, so the faster search has to follow it too.
    std::stable_sort(remaining.begin(), remaining.end(), [&](GraphicData *a, GraphicData *b) {
        return distance(centre(a), QPointF()) < distance(centre(b), QPointF());
    });
    // Takes an element without looking, so the list must not be empty. The callers see to that:
    // the tables of the greedy test have no empty row, and the process order test skips empty
    // groups.
    QList<GraphicData *> result{remaining.takeFirst()};
    while (!remaining.isEmpty()) {
        qsizetype nearest = 0;
        // Only a strictly smaller distance replaces the candidate, so among equals the first in
        // the remaining list wins. That list is sorted by distance from the origin, so the tie
        // goes to the placement nearer to it, and only then to the earlier one in the input.
        for (qsizetype i = 1; i < remaining.size(); ++i)
            if (distance(centre(result.last()), centre(remaining.at(i)))
                < distance(centre(result.last()), centre(remaining.at(nearest))))
                nearest = i;
        result << remaining.takeAt(nearest);
    }
    return result;
}

void tst_GCodeCreatorGen2::greedyWalkMatchesPlainWalk()
{
    QFETCH(QList<QPointF>, positions);

    const SymbolPtr item = SymbolPtr::create(
            new VectorStrokeImageData({rect(-1, -1, 2, 2)}, Qt::black), QStringLiteral("dot"));
    // Keeps the placements alive, since the list passed to the sort holds bare pointers.
    QList<GraphicDataPtr> held;
    QList<GraphicData *> placements;
    for (const QPointF &position : std::as_const(positions)) {
        held << GraphicDataPtr::create(item, QTransform::fromTranslate(position.x(), position.y()));
        placements << held.last().data();
    }
    QCOMPARE(GCodeCreator::sortByGreedyAlgorithm(placements), plainWalk(placements));
}

void tst_GCodeCreatorGen2::processOrderMatchesPlainWalks_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("placements");

    QTest::newRow("many-items-few-placements") << 300 << 300;
    QTest::newRow("few-items-many-placements") << 4 << 300;
    QTest::newRow("one-item") << 1 << 50;
    QTest::newRow("mixed") << 60 << 150;
    QTest::newRow("nothing") << 3 << 0;
}

// Items in a shuffled process order with gaps, some negative, placements of them in no order
// among placements without an item and null ones: the order is that of each process order's
// placements taken in list order and walked one by one.
void tst_GCodeCreatorGen2::processOrderMatchesPlainWalks()
{
    QFETCH(int, items);
    QFETCH(int, placements);

    QRandomGenerator random(uint(items * 1000 + placements));
    QList<SymbolPtr> symbols;
    QList<int> orders;
    for (int i = 0; i < items; ++i) {
        symbols << SymbolPtr::create(new VectorStrokeImageData({rect(-1, -1, 2, 2)}, Qt::black),
                                     QStringLiteral("dot"));
        // Every seventh item gets -1 and must not appear in the result. The others get even
        // numbers, so each odd order is a gap. With 60 items the highest order is 116, for i = 58.
        orders << (i % 7 == 6 ? -1 : i * 2);
    }
    std::shuffle(orders.begin(), orders.end(), std::mt19937(items));
    for (int i = 0; i < items; ++i)
        symbols.at(i)->setProcessOrder(orders.at(i));

    QList<GraphicDataPtr> held;
    QList<GraphicData *> list;
    for (int i = 0; i < placements; ++i) {
        // The draw runs from 0 to items inclusive, and the value equal to items stands for a
        // placement without an item.
        const int pick = int(random.bounded(items + 1));
        held << GraphicDataPtr::create(
                pick < items ? symbols.at(pick) : SymbolPtr(),
                QTransform::fromTranslate(random.bounded(300), random.bounded(200)));
        list << held.last().data();
        if (i % 50 == 25)
            list << nullptr;
    }

    QList<GraphicData *> expected;
    // The highest order is at most 2 * (items - 1), so this range covers each one, gaps included,
    // and starting at 0 leaves out the negative ones. Each order gets its own walk, which starts
    // again at the origin.
    for (int order = 0; order < 2 * items; ++order) {
        QList<GraphicData *> same;
        for (GraphicData *placement : std::as_const(list)) {
            if (placement && placement->symbol() && placement->symbol()->processOrder() == order)
                same << placement;
        }
        if (!same.isEmpty())
            expected += plainWalk(same);
    }
    QCOMPARE(GCodeCreator::sortSameSymbolItems(list), expected);
}

void tst_GCodeCreatorGen2::unknownDialectGivesNoLines()
{
    DocumentBuilder doc;
    doc.place(doc.addItem(new VectorStrokeImageData({square()}, Qt::black)));
    GCodeConfig config;
    // The cast gives a version for which there is no writer. The result is a GCode without lines,
    // even though the document holds a valid item.
    config.setVersion(GCode::Version(3));
    QVERIFY(doc.generate(config).lines().isEmpty());
}

// The time estimate generates on a pool worker while the user goes on editing: the worker
// reads a snapshot taken on the GUI thread, never the live document.
void tst_GCodeCreatorGen2::generatesOnWorkerWhileDocumentChanges()
{
    DocumentBuilder doc;
    QList<SymbolPtr> items;
    for (int i = 0; i < 6; ++i) {
        items << doc.addItem(new VectorFillImageData({rect(0, 0, 20, 20)}, Qt::black));
        doc.place(items.last(), QTransform::fromTranslate(i * 25, 0));
    }
    items << doc.addItem(new RasterImageData(dots({"1010", "0101"})));
    doc.place(items.last(), RasterPlacement);

    const GCodeConfig config = gen2Config();
    // Generated on this thread before any worker starts and before any edit, so it is the text of
    // the untouched document.
    const QString expected = doc.generate(config).data();

    QList<QFuture<QString>> runs;
    for (int round = 0; round < 4; ++round) {
        // Taken on this thread, before the job is handed over. The worker's function holds its own
        // copies of the snapshot and config, because both local objects may be gone before it
        // runs.
        const PlacementSnapshot snapshot = doc.project.placementSnapshot();
        runs << QtConcurrent::run(
                [snapshot, config] { return GCodeCreator::create(config, snapshot).data(); });
    }
    // Edit and delete while the workers run.
    for (const SymbolPtr &item : std::as_const(items))
        item->laserParameter()->setPower(90);
    // Goes further than the change of power: the project lets go of its items, and the list below
    // drops the test's own references. The snapshot must hold for itself whatever the workers
    // still read.
    doc.project.clear();
    items.clear();

    // Asking for the result waits for the worker. All four must give the text with the old power,
    // however their work overlapped the edits.
    for (QFuture<QString> &run : runs)
        QCOMPARE(run.result(), expected);
}

void tst_GCodeCreatorGen2::snapshotFreezesMachineLimits()
{
    // The limits have to be in place before the item is built and the snapshot taken. At 8000 the
    // item's speed of 7000 fits, so F7000 appears in the text and can serve as a marker.
    LaserParameter::MaxSpeed = 8000;
    LaserParameter::EnableVerticalHatching = true;
    DocumentBuilder doc;
    doc.place(doc.addItem(new VectorFillImageData({rect(2, 2, 3, 3)}, Qt::black), 7000, 50, 1,
                          Hatch(Hatch::Vertical, 0.5)));
    const PlacementSnapshot snapshot = doc.project.placementSnapshot();
    const GCode taken = GCodeCreator::create(gen2Config(), snapshot);
    QVERIFY(taken.data().contains(QStringLiteral("F7000")));

    // The settings change the machine model while a worker still generates from the snapshot:
    // it writes the document as it was when the snapshot was taken.
    LaserParameter::MaxSpeed = 3000;
    LaserParameter::EnableVerticalHatching = false;
    // The same snapshot generates the same text again, although 7000 is now above the limit and
    // vertical hatching is off. The document was not touched in between, so the missing F7000 in
    // the live text below comes from the limits alone.
    QCOMPARE(GCodeCreator::create(gen2Config(), snapshot).data(), taken.data());
    // Live placements are written under the limits of the moment.
    QVERIFY(!doc.generate(gen2Config()).data().contains(QStringLiteral("F7000")));
}

// The text item needs fonts, and so a GUI application object, which this macro creates when the
// test is built with Qt Gui.
QTEST_MAIN(tst_GCodeCreatorGen2)
#include "tst_gcodecreatorgen2.moc"

/*
 * Tests the steps that turn a picture into line and curve segments: layering by palette colour,
 * walking the outlines of each layer, moving their points to step midpoints, and fitting segments
 * to the result. Small pictures drawn as text or as plain squares go through scan() and trace(),
 * and the outcome is compared with points, hole lists and segments worked out by hand. Other tests
 * call single functions with indexes, boxes or layers that a normal run would not give them.
 * Scanning alters the layers it is given, so the tests build them anew unless they are after that
 * very effect.
 */
#include <trace/pathtracing.h>
#include <trace/quantization.h>

#include <QRandomGenerator>
#include <QTest>

using namespace ImageTracer;

namespace {

using Grid = QList<QList<int>>;

// '#' pixels black, the rest white.
QImage picture(const QStringList &rows)
{
    // The first row sets the width, so there must be at least one row and no row may be shorter
    // than the first.
    QImage image(int(rows.first().size()), int(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, rows[y][x] == u'#' ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
    return image;
}

// The outline of such a square runs from left to left + side, since outline points lie on pixel
// corners and not on pixel centres.
QImage square(int imageSize, int left, int top, int side)
{
    QImage image(imageSize, imageSize, QImage::Format_ARGB32);
    image.fill(Qt::white);
    for (int y = top; y < top + side; ++y) {
        for (int x = left; x < left + side; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    }
    return image;
}

// The order of the palette decides the order of the layers: index 0 is black and index 1 is white
// throughout the tests.
TraceOptions preset()
{
    TraceOptions options;
    options.palette = {QColor(0, 0, 0, 255), QColor(255, 255, 255, 255)};
    return options;
}

// The outlines of the black (0) and white (1) layers with the preset.
QList<QList<Path>> scan(const QImage &image, int minPathPoints = 8)
{
    // Held in a variable of its own because the scan writes to the layers while it walks them.
    QList<Grid> layers = layering(colorquantization(image, preset()));
    return batchpathscan(layers, minPathPoints);
}

QList<QPoint> points(const Path &path)
{
    QList<QPoint> result;
    for (const PathPoint &p : path.points)
        result.append(QPoint(p.x, p.y));
    return result;
}

// Runs a single path through both later steps, with 1.0 as the limit for lines and for curves
// alike.
TracedPath trace(const Path &path)
{
    return tracepath(internodes({path}, preset()).first(), 1.0, 1.0);
}

// Writes a curve as Q with start, control and end point, and a line as L with start and end. A
// line has to leave x3 and y3 at 0; if it does not, an extra part is added so that the comparison
// with the expected text fails.
QString describe(const TracedPath &path)
{
    QStringList parts;
    for (const TraceSegment &s : path.segments) {
        if (s.kind == 1) {
            parts.append(QStringLiteral("Q %1,%2 %3,%4 %5,%6")
                                 .arg(s.x1)
                                 .arg(s.y1)
                                 .arg(s.x2)
                                 .arg(s.y2)
                                 .arg(s.x3)
                                 .arg(s.y3));
        } else {
            parts.append(QStringLiteral("L %1,%2 %3,%4").arg(s.x1).arg(s.y1).arg(s.x2).arg(s.y2));
            if (s.x3 != 0 || s.y3 != 0)
                parts.append(QStringLiteral("line with an end point in x3, y3"));
        }
    }
    return parts.join(u" | ");
}

// Signed area with y downwards: positive for a clockwise outline on the screen.
double screenArea(const Path &path)
{
    double area = 0;
    const qsizetype n = path.points.size();
    // Sums the cross products of neighbouring points, with the modulo joining the last point to
    // the first. For (0,0), (1,0), (1,1), (0,1) the terms are 0, 1, 1 and 0, which gives an area
    // of 1. A path without points gives 0.
    for (qsizetype i = 0; i < n; ++i) {
        const PathPoint &a = path.points[i];
        const PathPoint &b = path.points[(i + 1) % n];
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    return area / 2;
}

// Builds a closed path by hand: each node gets the direction to its successor, and the last one
// points back to the first. The bounding box and hole data keep their defaults.
InterPath interPath(const QList<QPointF> &points)
{
    InterPath path;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF &p = points[i];
        const QPointF &q = points[(i + 1) % points.size()];
        path.nodes.append({p.x(), p.y(), getdirection(p.x(), p.y(), q.x(), q.y())});
    }
    return path;
}

} // namespace

// Where a slot has a partner ending in _data, Qt Test runs it once for each row the partner adds.
class TestPathTracing : public QObject
{
    Q_OBJECT

private slots:
    void blockInTheCorner();
    void blocksFitAsCurvesOrLines_data();
    void blocksFitAsCurvesOrLines();
    void shortOutlinesDropped_data();
    void shortOutlinesDropped();
    void holes_data();
    void holes();
    void nestedHolesFindTheInnermostParent();
    void holeParentsMatchTheRayTest_data();
    void holeParentsMatchTheRayTest();
    void outlinesRunClockwise();
    void saddleNodesPassedTwice();
    void rescanFindsNothing();
    void lastNodeOfRightAngleStart();
    void rightAngleTest();
    void directions_data();
    void directions();
    void boxInclusionIsStrict_data();
    void boxInclusionIsStrict();
    void pointInPolygon_data();
    void pointInPolygon();
    void fitseqLimits();
    void fitseqSplitsAtWorstNode();
    void negativeThresholdsEnd();
    void tinyInterpolatedPaths();
    void foreignLayers_data();
    void foreignLayers();
    void batchesKeepOrder();
};

void TestPathTracing::blockInTheCorner()
{
    const QList<QList<Path>> layers = scan(picture({"##.", "##.", "..."}));
    QCOMPARE(layers.size(), 2);
    QCOMPARE(layers[0].size(), 1);
    const Path &block = layers[0][0];
    // The 2 by 2 block gives a point for every unit step around it, 8 in all, starting at its top
    // left corner and going right along the top.
    QCOMPARE(points(block),
             (QList<QPoint>{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}));
    // An outer outline starts on a node of type 4; holes() expects 11 for the start of a hole.
    QCOMPARE(block.points.first().nodeType, 4);
    QCOMPARE(block.boundingBox, (QList<int>{0, 0, 2, 2}));
    QVERIFY(!block.isHole);
    QVERIFY(block.holeIndices.isEmpty());

    const QList<InterPath> inter = internodes({block}, preset());
    QCOMPARE(inter.size(), 1);
    // Eight step midpoints plus the four corners that are kept as nodes of their own. With
    // enhanceRightAngles off, as further down, only the 8 midpoints remain.
    QCOMPARE(inter[0].nodes.size(), 12);
    // The corner is kept, then the midpoint of its step.
    QCOMPARE(inter[0].nodes[0].x, 0.0);
    QCOMPARE(inter[0].nodes[0].y, 0.0);
    QCOMPARE(inter[0].nodes[0].direction, 0);
    QCOMPARE(inter[0].nodes[1].x, 0.5);
    QCOMPARE(inter[0].nodes[1].y, 0.0);
    QCOMPARE(inter[0].boundingBox, block.boundingBox);

    TraceOptions corners = preset();
    corners.enhanceRightAngles = false;
    QCOMPARE(internodes({block}, corners)[0].nodes.size(), 8);

    // A curve must pass through the middle node of its run at half its length of parameter, so the
    // control point is twice that node minus the mean of the ends. For the run from (0,0) over the
    // corner (2,0) to (2,2) this is (4,0) - (1,1) = (3,-1).
    QCOMPARE(describe(trace(block)), QStringLiteral("Q 0,0 3,-1 2,2 | Q 2,2 -1,3 0,0"));
}

void TestPathTracing::blocksFitAsCurvesOrLines_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("expected");
    // Up to side 5 one parabola over a corner stays within the limit of 1 at every node; from side
    // 6 on it does not. Taken at even steps, the curve for side 5 misses a node by about 0.91 at
    // most, the one for side 6 by about 1.09, so there each side becomes a line. The control point
    // for this row is 2 * (5,1) - (3,3) = (7,-1).
    QTest::newRow("4x4-at-1") << 1 << 4 << QStringLiteral("Q 1,1 7,-1 5,5 | Q 5,5 -1,7 1,1");
    QTest::newRow("6x6-at-1") << 1 << 6
                              << QStringLiteral("L 1,1 7,1 | L 7,1 7,7 | L 7,7 1,7 | L 1,7 1,1");
    QTest::newRow("3x3-at-2") << 2 << 3 << QStringLiteral("Q 2,2 6.5,0.5 5,5 | Q 5,5 0.5,6.5 2,2");
    QTest::newRow("5x5-at-0") << 0 << 5
                              << QStringLiteral("Q 0,0 7.5,-2.5 5,5 | Q 5,5 -2.5,7.5 0,0");
    QTest::newRow("9x9-at-3") << 3 << 9
                              << QStringLiteral("L 3,3 12,3 | L 12,3 12,12 | L 12,12 3,12 | "
                                                "L 3,12 3,3");
}

void TestPathTracing::blocksFitAsCurvesOrLines()
{
    QFETCH(int, offset);
    QFETCH(int, side);
    QFETCH(QString, expected);
    const QList<QList<Path>> layers = scan(square(14, offset, offset, side));
    QCOMPARE(layers[0].size(), 1);
    QCOMPARE(describe(trace(layers[0][0])), expected);
}

// The number of points equals the perimeter in pixels: 4 for one pixel, 6 for a bar of two, 8 for
// a bar of three or a 2 by 2 block. The limit is inclusive, so 8 points pass at 8 and fail at 9.
void TestPathTracing::shortOutlinesDropped_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("minPathPoints");
    QTest::addColumn<int>("kept");
    QTest::newRow("pixel-4-points") << QStringList{"...", ".#.", "..."} << 8 << 0;
    QTest::newRow("bar-1x2-6-points") << QStringList{"....", ".##.", "...."} << 8 << 0;
    QTest::newRow("bar-1x3-8-points") << QStringList{".....", ".###.", "....."} << 8 << 1;
    QTest::newRow("block-2x2-8-points") << QStringList{"....", ".##.", ".##.", "...."} << 8 << 1;
    QTest::newRow("pixel-kept-at-4") << QStringList{"...", ".#.", "..."} << 4 << 1;
    QTest::newRow("bar-kept-at-0") << QStringList{"....", ".##.", "...."} << 0 << 1;
    QTest::newRow("block-dropped-at-9") << QStringList{"....", ".##.", ".##.", "...."} << 9 << 0;
}

void TestPathTracing::shortOutlinesDropped()
{
    QFETCH(QStringList, rows);
    QFETCH(int, minPathPoints);
    QFETCH(int, kept);
    QCOMPARE(scan(picture(rows), minPathPoints)[0].size(), kept);
}

// The limit applies to holes as well: a hole of one pixel has 4 points and is dropped at 8, one of
// 2 by 2 pixels has 8 and stays. Hole indices are positions in the list of the same layer, where
// the outer outline comes first.
void TestPathTracing::holes_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("outlines");
    QTest::addColumn<QList<int>>("holeIndices");
    QTest::newRow("one-pixel-hole-dropped")
            << QStringList{"#####", "#####", "##.##", "#####", "#####"} << 1 << QList<int>{};
    QTest::newRow("two-by-two-hole-kept")
            << QStringList{"######", "######", "##..##", "##..##", "######", "######"} << 2
            << QList<int>{1};
    QTest::newRow("two-holes-in-one-outline")
            << QStringList{"########", "#..##..#", "#..##..#", "########"} << 3 << QList<int>{1, 2};
}

void TestPathTracing::holes()
{
    QFETCH(QStringList, rows);
    QFETCH(int, outlines);
    QFETCH(QList<int>, holeIndices);
    const QList<Path> black = scan(picture(rows))[0];
    QCOMPARE(black.size(), outlines);
    QVERIFY(!black[0].isHole);
    QCOMPARE(black[0].holeIndices, holeIndices);
    for (const int hole : holeIndices) {
        QVERIFY(black[hole].isHole);
        QCOMPARE(black[hole].points.first().nodeType, 11);
        QVERIFY(black[hole].holeIndices.isEmpty());
    }
}

void TestPathTracing::nestedHolesFindTheInnermostParent()
{
    // Black frame, white ring, black island with a white hole: the island's hole belongs to the
    // island, not to the outer frame, although both enclose it.
    const QStringList rows = {"############", "#..........#", "#..........#", "#..######..#",
                              "#..######..#", "#..##..##..#", "#..##..##..#", "#..######..#",
                              "#..######..#", "#..........#", "#..........#", "############"};
    // Outlines are listed in the order their starts are met, row by row from the top: frame, its
    // hole, island, the island's hole. A hole therefore comes after the outline it belongs to.
    const QList<Path> black = scan(picture(rows))[0];
    QCOMPARE(black.size(), 4);
    QCOMPARE(points(black[0]).first(), QPoint(0, 0));
    QVERIFY(black[1].isHole);
    QCOMPARE(points(black[1]).first(), QPoint(1, 1));
    QVERIFY(!black[2].isHole);
    QCOMPARE(points(black[2]).first(), QPoint(3, 3));
    QVERIFY(black[3].isHole);
    QCOMPARE(black[0].holeIndices, QList<int>{1});
    QCOMPARE(black[2].holeIndices, QList<int>{3});
}

void TestPathTracing::holeParentsMatchTheRayTest_data()
{
    QTest::addColumn<quint32>("seed");
    // Fixed seeds keep the pictures the same from run to run.
    for (quint32 seed = 1; seed <= 6; ++seed)
        QTest::addRow("seed-%u", seed) << seed;
}

void TestPathTracing::holeParentsMatchTheRayTest()
{
    // Nested random rings: the parents found by the scan must be the ones the general even-odd
    // test picks by the rule of the innermost enclosing outline.
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    QImage image(60, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    for (int i = 0; i < 40; ++i) {
        // Leaves room for a width and height of at least 2. The largest width is 2 + (59 - x - 1)
        // = 60 - x, so a rectangle reaches the image border at most and does not pass it.
        const int x = random.bounded(56), y = random.bounded(56);
        const int w = 2 + random.bounded(60 - x - 1), h = 2 + random.bounded(60 - y - 1);
        const QRgb color = i % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        for (int yy = y; yy < std::min(60, y + h); ++yy) {
            for (int xx = x; xx < std::min(60, x + w); ++xx) {
                // Draws the border of the rectangle and about one in nine of the pixels within,
                // which adds many small holes and islands. The random draw is made only for inner
                // pixels, because the border tests come first.
                if (yy == y || xx == x || yy == y + h - 1 || xx == x + w - 1
                    || random.bounded(9) == 0)
                    image.setPixel(xx, yy, color);
            }
        }
    }
    int holes = 0;
    // A limit of 4 keeps even single pixels, which have the shortest outlines there are.
    for (const QList<Path> &layer : scan(image, 4)) {
        // Stays -1 for outer outlines, which the counts at the end rely on.
        QList<int> expectedParent(layer.size(), -1);
        for (qsizetype h = 0; h < layer.size(); ++h) {
            if (!layer[h].isHole)
                continue;
            ++holes;
            const QPointF start(layer[h].points.first().x, layer[h].points.first().y);
            int parent = 0;
            // Starts out larger than any outline of the picture, whose points lie between 0 and
            // 60, so the first candidate is not turned away by the strict comparison.
            QList<int> box = {-1, -1, 62 + 1, 62 + 1};
            // Only outlines before the hole can be its parent. A candidate must strictly enclose
            // the hole's box, contain its start point and lie strictly within the best box so far;
            // each replacement is thus further in, and the last one left is the innermost.
            for (qsizetype k = 0; k < h; ++k) {
                QList<QPointF> polygon;
                for (const PathPoint &p : layer[k].points)
                    polygon.append(QPointF(p.x, p.y));
                if (!layer[k].isHole
                    && boundingboxincludes(layer[k].boundingBox, layer[h].boundingBox)
                    && boundingboxincludes(box, layer[k].boundingBox)
                    && pointinpoly(start, polygon)) {
                    parent = int(k);
                    box = layer[k].boundingBox;
                }
            }
            expectedParent[h] = parent;
        }
        // Checks every listed hole against the expected parent. An outer outline listed by mistake
        // fails too, since its entry is -1.
        for (qsizetype k = 0; k < layer.size(); ++k) {
            for (const int hole : layer[k].holeIndices)
                QCOMPARE(expectedParent.value(hole), int(k));
        }
        // Outer outlines plus listed holes must make up the whole layer. The loop above sees only
        // holes that are listed; a hole that no path lists shows up here, as the sum falls short.
        QCOMPARE(
                expectedParent.count(-1) +
                        [&] {
                            int listed = 0;
                            for (const Path &path : layer)
                                listed += int(path.holeIndices.size());
                            return listed;
                        }(),
                int(layer.size()));
    }
    // Makes sure the random picture held holes at all, counted over both layers; without them the
    // checks above would pass on nothing.
    QVERIFY(holes > 3);
}

void TestPathTracing::outlinesRunClockwise()
{
    // The block at the lower right reaches the right and bottom borders of the picture, so it cuts
    // into the white frame's outline and does not form a hole in it.
    const QStringList rows
            = {"..........", ".######...", ".#....#...", ".#....#.##", ".######.##", "........##"};
    const QList<QList<Path>> layers = scan(picture(rows), 4);
    int checked = 0;
    for (const QList<Path> &layer : layers) {
        for (const Path &path : layer) {
            // Holes run the same way round as outer outlines, so the direction cannot tell them
            // apart; that is what isHole is for.
            QVERIFY(screenArea(path) > 0);
            // It starts along the top edge of its region, going right.
            QCOMPARE(path.points[1].y, path.points[0].y);
            QCOMPARE(path.points[1].x, path.points[0].x + 1);
            ++checked;
        }
    }
    QCOMPARE(checked, 6); // black: ring, its hole, block; white: frame, ring hole, ring inside
}

void TestPathTracing::saddleNodesPassedTwice()
{
    // Two 2 by 2 blocks meet only at the corner (3,3). The black layer joins them into one outline
    // of 8 + 8 = 16 points that passes the corner twice, while the white layer sees two separate
    // holes of 8 points each.
    const QStringList rows = {"......", ".##...", ".##...", "...##.", "...##.", "......"};
    const QList<QList<Path>> layers = scan(picture(rows));
    QCOMPARE(layers[0].size(), 1);
    const QList<QPoint> outline = points(layers[0][0]);
    QCOMPARE(outline.size(), 16);
    QCOMPARE(outline.count(QPoint(3, 3)), 2);

    const QList<Path> &white = layers[1];
    QCOMPARE(white.size(), 3);
    QVERIFY(!white[0].isHole);
    QCOMPARE(white[0].holeIndices, (QList<int>{1, 2}));
    for (int k = 1; k <= 2; ++k) {
        QVERIFY(white[k].isHole);
        QCOMPARE(white[k].points.size(), 8);
    }
}

void TestPathTracing::rescanFindsNothing()
{
    QList<Grid> layers = layering(colorquantization(square(10, 2, 2, 5), preset()));
    // Walking an outline changes the node types it passes. The second scan of the same layer
    // therefore finds no start, and only the types 0 and 15 are left in it.
    QCOMPARE(pathscan(layers[0], 8).size(), 1);
    QCOMPARE(pathscan(layers[0], 8).size(), 0);
    for (const QList<int> &row : layers[0]) {
        for (const int type : row)
            QVERIFY(type == 0 || type == 15);
    }
}

void TestPathTracing::lastNodeOfRightAngleStart()
{
    // The square spans 2 to 8, so its top side gives the corner, six midpoints from 2.5 to 7.5,
    // and then the next corner as node 7.
    const Path block = scan(square(10, 2, 2, 6))[0][0];
    const InterPath inter = internodes({block}, preset())[0];
    // The outline starts at a corner, so its first node is the corner itself; the last node
    // (midpoint of the step back up the left side) still points at the first midpoint, up and
    // right, not at the corner.
    QCOMPARE(inter.nodes.first().x, 2.0);
    QCOMPARE(inter.nodes.first().y, 2.0);
    const InterNode &last = inter.nodes.last();
    QCOMPARE(last.x, 2.0);
    QCOMPARE(last.y, 2.5);
    QCOMPARE(last.direction, getdirection(2.0, 2.5, 2.5, 2.0));
    // The step to the corner (2,2) itself would be straight up, code 6.
    QCOMPARE(last.direction, 7);
    // A corner reached later does fix the node before it.
    QCOMPARE(inter.nodes[6].x, 7.5);
    // Right, towards the corner (8,2). Aimed at the midpoint after the corner, (8,2.5), it would
    // be 1, right and down.
    QCOMPARE(inter.nodes[6].direction, 0);
    QCOMPARE(inter.nodes[7].x, 8.0);
    QCOMPARE(inter.nodes[7].y, 2.0);
}

void TestPathTracing::rightAngleTest()
{
    Path path;
    // A right angle with its corner at index 2: two steps up along x 0, then two to the right
    // along y 0.
    for (const QPoint &p : {QPoint(0, 2), QPoint(0, 1), QPoint(0, 0), QPoint(1, 0), QPoint(2, 0)})
        path.points.append({p.x(), p.y(), 0});
    // Holds in both directions of travel. Moving the middle index off the corner must fail, and so
    // must an index below 0 or past the last point, which has to be refused before the points are
    // read.
    QVERIFY(testrightangle(path, 0, 1, 2, 3, 4));
    QVERIFY(testrightangle(path, 4, 3, 2, 1, 0));
    QVERIFY(!testrightangle(path, 0, 1, 3, 3, 4));
    QVERIFY(!testrightangle(path, 0, 1, 2, 3, 5));
    QVERIFY(!testrightangle(path, -1, 1, 2, 3, 4));
    QVERIFY(!testrightangle(Path(), 0, 0, 0, 0, 0));
}

void TestPathTracing::directions_data()
{
    // The codes go clockwise on the screen from right, 0, to right-up, 7, with 8 for no movement.
    // Only the signs of the differences count: (-1, 2) is no exact diagonal but still gives 3.
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<int>("code");
    QTest::newRow("right") << QPointF(1, 0) << 0;
    QTest::newRow("right-down") << QPointF(1, 1) << 1;
    QTest::newRow("down") << QPointF(0, 0.5) << 2;
    QTest::newRow("left-down") << QPointF(-1, 2) << 3;
    QTest::newRow("left") << QPointF(-0.5, 0) << 4;
    QTest::newRow("left-up") << QPointF(-1, -1) << 5;
    QTest::newRow("up") << QPointF(0, -3) << 6;
    QTest::newRow("right-up") << QPointF(2, -1) << 7;
    QTest::newRow("none") << QPointF(0, 0) << 8;
}

void TestPathTracing::directions()
{
    QFETCH(QPointF, to);
    QFETCH(int, code);
    QCOMPARE(getdirection(0, 0, to.x(), to.y()), code);
    // The same step from another start, so that the result depends on the difference and not on
    // the target's position.
    QCOMPARE(getdirection(5, 7, 5 + to.x(), 7 + to.y()), code);
}

void TestPathTracing::boxInclusionIsStrict_data()
{
    // Boxes are left, top, right, bottom, tested against 0, 0, 10, 10. One shared side is enough
    // for a no, so a box does not include itself. A list without four entries is never included.
    QTest::addColumn<QList<int>>("inner");
    QTest::addColumn<bool>("included");
    QTest::newRow("inside") << QList<int>{1, 1, 9, 9} << true;
    QTest::newRow("same-left") << QList<int>{0, 1, 9, 9} << false;
    QTest::newRow("same-top") << QList<int>{1, 0, 9, 9} << false;
    QTest::newRow("same-right") << QList<int>{1, 1, 10, 9} << false;
    QTest::newRow("same-bottom") << QList<int>{1, 1, 9, 10} << false;
    QTest::newRow("larger") << QList<int>{-1, -1, 11, 11} << false;
    QTest::newRow("short-list") << QList<int>{1, 1, 9} << false;
}

void TestPathTracing::boxInclusionIsStrict()
{
    QFETCH(QList<int>, inner);
    QFETCH(bool, included);
    QCOMPARE(boundingboxincludes({0, 0, 10, 10}, inner), included);
    // The outer box needs its four entries as well.
    QVERIFY(!boundingboxincludes({}, {1, 1, 2, 2}));
}

void TestPathTracing::pointInPolygon_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("inside");
    QTest::newRow("centre") << QPointF(5, 5) << true;
    QTest::newRow("outside-right") << QPointF(11, 5) << false;
    QTest::newRow("outside-above") << QPointF(5, -1) << false;
    QTest::newRow("in-the-notch") << QPointF(5, 8) << false;
    QTest::newRow("beside-the-notch") << QPointF(2, 8) << true;
}

void TestPathTracing::pointInPolygon()
{
    QFETCH(QPointF, point);
    QFETCH(bool, inside);
    // A square of 10 with a notch cut from the bottom between x 4 and 6 up to y 6.
    const QList<QPointF> polygon
            = {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 6}, {4, 6}, {4, 10}, {0, 10}};
    QCOMPARE(pointinpoly(point, polygon), inside);
    QVERIFY(!pointinpoly(point, {}));
}

void TestPathTracing::fitseqLimits()
{
    const InterPath path = interPath({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}});
    // Equal ends make no run, and both indexes must lie between 0 and 5, the last node; 6, the
    // number of nodes, is already too large.
    QVERIFY(fitseq(path, 1, 1, 2, 2).isEmpty());
    QVERIFY(fitseq(path, 1, 1, 0, 7).isEmpty());
    QVERIFY(fitseq(path, 1, 1, 0, 6).isEmpty());
    QVERIFY(fitseq(path, 1, 1, 0, -1).isEmpty());
    QVERIFY(fitseq(path, 1, 1, -1, 2).isEmpty());
    QVERIFY(fitseq(InterPath(), 1, 1, 0, 0).isEmpty());

    // Neighbours give a line; a straight run gives one line with x3, y3 left at 0.
    QList<TraceSegment> one = fitseq(path, 1, 1, 4, 5);
    QCOMPARE(one.size(), 1);
    QCOMPARE(one[0].kind, 0);
    QCOMPARE(QPointF(one[0].x2, one[0].y2), QPointF(3, 2));
    one = fitseq(path, 1, 1, 0, 3);
    QCOMPARE(one.size(), 1);
    QCOMPARE(QPointF(one[0].x1, one[0].y1), QPointF(0, 0));
    QCOMPARE(QPointF(one[0].x2, one[0].y2), QPointF(3, 0));
    QCOMPARE(QPointF(one[0].x3, one[0].y3), QPointF(0, 0));

    // A run may wrap past the last node; this one bends through (0, 0) at its middle.
    one = fitseq(path, 1, 1, 5, 1);
    QCOMPARE(one.size(), 1);
    QCOMPARE(one[0].kind, 1);
    QCOMPARE(QPointF(one[0].x1, one[0].y1), QPointF(3, 2));
    QCOMPARE(QPointF(one[0].x2, one[0].y2), QPointF(-2, -1));
    QCOMPARE(QPointF(one[0].x3, one[0].y3), QPointF(1, 0));
}

void TestPathTracing::fitseqSplitsAtWorstNode()
{
    // A sharp tooth: neither a line nor a parabola through its tip fits within 0.1, so the run
    // is split at the tip (index 3) and each half is a straight line.
    const InterPath path
            = interPath({{0, 0}, {1, 0}, {2, 0}, {3, 4}, {4, 0}, {5, 0}, {6, 0}, {6, 9}});
    // A curve from (0,0) over the tip to (6,0) would have its control point at (3,8) and stand
    // about 2.2 above node 1, far over the limit. Node 7 lies outside the run and must not be
    // reached.
    const QList<TraceSegment> segments = fitseq(path, 0.1, 0.1, 0, 6);
    QVERIFY(segments.size() >= 2);
    QCOMPARE(QPointF(segments.first().x1, segments.first().y1), QPointF(0, 0));
    // Split runs must join without a gap: each segment starts exactly where the one before ends,
    // which is x3, y3 for a curve and x2, y2 for a line.
    for (qsizetype k = 1; k < segments.size(); ++k) {
        const TraceSegment &before = segments[k - 1];
        const QPointF end
                = before.kind == 1 ? QPointF(before.x3, before.y3) : QPointF(before.x2, before.y2);
        QCOMPARE(QPointF(segments[k].x1, segments[k].y1), end);
    }
    const TraceSegment &last = segments.last();
    QCOMPARE(last.kind == 1 ? QPointF(last.x3, last.y3) : QPointF(last.x2, last.y2), QPointF(6, 0));
    bool tipIsAnEnd = false;
    for (const TraceSegment &s : segments)
        tipIsAnEnd = tipIsAnEnd || QPointF(s.x1, s.y1) == QPointF(3, 4);
    QVERIFY(tipIsAnEnd);
}

void TestPathTracing::negativeThresholdsEnd()
{
    // Limits that nothing can meet must still end, with segments that close the outline.
    const Path block = scan(square(12, 2, 2, 7))[0][0];
    const InterPath inter = internodes({block}, preset())[0];
    // An error cannot be below 0, so no run with nodes between its ends can meet a limit of -1.
    // Splitting goes on until only neighbours are left, which have no node between them to miss.
    const TracedPath traced = tracepath(inter, -1, -1);
    QVERIFY(!traced.segments.isEmpty());
    const TraceSegment &last = traced.segments.last();
    QCOMPARE(last.kind == 1 ? QPointF(last.x3, last.y3) : QPointF(last.x2, last.y2),
             QPointF(traced.segments.first().x1, traced.segments.first().y1));
}

void TestPathTracing::tinyInterpolatedPaths()
{
    // Fewer than three nodes enclose nothing and give no segments.
    QVERIFY(tracepath(InterPath(), 1, 1).segments.isEmpty());
    QVERIFY(tracepath(interPath({{1, 1}}), 1, 1).segments.isEmpty());
    QVERIFY(tracepath(interPath({{1, 1}, {2, 1}}), 1, 1).segments.isEmpty());
    // The first run takes in the whole outline and so ends where it starts: no segment.
    QVERIFY(tracepath(interPath({{0, 0}, {1, 0}, {1, 1}}), 1, 1).segments.isEmpty());
    // A path without points still yields an entry, empty but in its place, so positions in the
    // list remain valid for hole indices.
    QVERIFY(internodes({Path()}, preset())[0].nodes.isEmpty());
}

// Layers made by hand, some with walks that cannot close, unknown node types or rows of unequal
// length. The scan has to end without reading outside the grid, and only the last row leaves an
// outline.
void TestPathTracing::foreignLayers_data()
{
    QTest::addColumn<Grid>("layer");
    QTest::addColumn<int>("outlines");
    // A start whose next node is a dash for its direction: the walk is abandoned.
    QTest::newRow("dash-after-start") << Grid{{0, 0, 0}, {0, 4, 0}, {0, 0, 0}} << 0;
    // Walks off the layer.
    QTest::newRow("walks-off-the-edge") << Grid{{4, 12}, {0, 0}} << 0;
    QTest::newRow("types-out-of-range") << Grid{{0, 0, 0}, {0, 4, 99}, {0, -7, 0}} << 0;
    QTest::newRow("ragged") << Grid{{0, 0, 0}, {0, 4}, {0, 0, 0}} << 0;
    QTest::newRow("empty") << Grid{} << 0;
    QTest::newRow("empty-rows") << Grid{{}, {}} << 0;

    // A ring whose outer start node is gone: its hole comes before any outline is kept, so it
    // is kept without a parent.
    QList<Grid> ring = layering(colorquantization(
            picture({"......", ".####.", ".#..#.", ".#..#.", ".####.", "......"}), preset()));
    // Layer nodes are shifted by one against outline points: the ring's outer corner (1,1) is
    // found at row 2, column 2. The check makes sure that the node cleared next really is a start.
    QCOMPARE(ring[0][2][2], 4);
    ring[0][2][2] = 0;
    QTest::newRow("hole-without-parent") << ring[0] << 1;
}

void TestPathTracing::foreignLayers()
{
    QFETCH(Grid, layer);
    QFETCH(int, outlines);
    // With a limit of 0 no outline is dropped for its length, so an empty result means the walk
    // itself was given up.
    const QList<Path> paths = pathscan(layer, 0);
    QCOMPARE(paths.size(), outlines);
    if (outlines == 1)
        QVERIFY(paths[0].isHole);
    // A hole without a parent must not be entered in the hole list of any path, its own included.
    for (const Path &path : paths)
        QVERIFY(path.holeIndices.isEmpty());
}

void TestPathTracing::batchesKeepOrder()
{
    // The black square gives one outline; the white layer gives the frame and the hole around the
    // square, which spans 1 to 7.
    QList<Grid> layers = layering(colorquantization(square(8, 1, 1, 6), preset()));
    const QList<QList<Path>> paths = batchpathscan(layers, 8);
    QCOMPARE(paths.size(), 2);
    QCOMPARE(paths[0].size(), 1);
    QCOMPARE(paths[1].size(), 2);
    const QList<QList<InterPath>> inter = batchinternodes(paths, preset());
    QCOMPARE(inter.size(), 2);
    QCOMPARE(inter[1].size(), 2);
    const QList<QList<TracedPath>> traced = batchtracelayers(inter, 1, 1);
    QCOMPARE(traced.size(), 2);
    QCOMPARE(traced[1].size(), 2);
    // Hole lists, the hole mark and the box have to survive both later steps, as the segments
    // alone do not tell which outline is a hole of which.
    QCOMPARE(traced[1][0].holeIndices, QList<int>{1});
    QVERIFY(traced[1][1].isHole);
    QCOMPARE(traced[1][1].boundingBox, (QList<int>{1, 1, 7, 7}));
    // Tracing all layers at once and tracing one layer by itself must give the same segments.
    QCOMPARE(describe(traced[0][0]), describe(batchtracepaths(inter[0], 1, 1)[0]));
}

QTEST_GUILESS_MAIN(TestPathTracing)
#include "tst_pathtracing.moc"

#include <gcode/gcodecreator.h>

#include <QFont>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using Lines = QList<QList<QPointF>>;

namespace {

QPainterPath rectPath(const QRectF &rect, Qt::FillRule rule = Qt::OddEvenFill)
{
    QPainterPath path;
    path.setFillRule(rule);
    path.addRect(rect);
    return path;
}

QPainterPath twoRects(const QRectF &a, const QRectF &b, Qt::FillRule rule)
{
    QPainterPath path = rectPath(a, rule);
    path.addRect(b); // same direction as the first
    return path;
}

// Crossing points compared to 1e-9: the outline goes through Qt's path simplification.
bool sameLines(const Lines &actual, const Lines &expected)
{
    if (actual.size() != expected.size()) {
        qWarning() << "line count" << actual.size() << "expected" << expected.size();
        return false;
    }
    for (qsizetype i = 0; i < actual.size(); ++i) {
        if (actual[i].size() != expected[i].size()) {
            qWarning() << "line" << i << actual[i] << "expected" << expected[i];
            return false;
        }
        for (qsizetype k = 0; k < actual[i].size(); ++k) {
            const QPointF d = actual[i][k] - expected[i][k];
            if (std::abs(d.x()) > 1e-9 || std::abs(d.y()) > 1e-9) {
                qWarning() << "line" << i << actual[i] << "expected" << expected[i];
                return false;
            }
        }
    }
    return true;
}

// The scan lines as they were made before the hatch worked on the outline's own edges: the
// outline cleaned by Qt's path clipper, its edges put into buckets by line, each line crossed
// with the edges of its bucket. Kept here to show that the sweep gives the same lines.
Lines clippedReference(const QPainterPath &path, const QTransform &transform, const QRectF &rect,
                       double pitch, bool forward, bool horizontal)
{
    Lines result;
    const double start = horizontal ? rect.top() : rect.left();
    const double end = start + (horizontal ? rect.height() : rect.width());
    const double crossFrom = (horizontal ? rect.left() : rect.top()) - 1.0;
    const double crossTo = (horizontal ? rect.right() : rect.bottom()) + 1.0;
    const QList<QLineF> edges = GCodeCreator::toSimpledLinesForFill(path, transform);
    const int n = int((end - start) / pitch);
    QList<QList<const QLineF *>> buckets(n + 2);
    for (const QLineF &edge : edges) {
        const double low
                = horizontal ? std::min(edge.y1(), edge.y2()) : std::min(edge.x1(), edge.x2());
        const double high
                = horizontal ? std::max(edge.y1(), edge.y2()) : std::max(edge.x1(), edge.x2());
        const int lo = std::max(0, int((low - start) / pitch) - 1);
        const int highIndex = int((high - start) / pitch);
        const int hi = highIndex > n ? n + 1 : highIndex + 1;
        for (int i = lo; i <= hi; ++i)
            buckets[i].append(&edge);
    }
    double along = forward ? start : end;
    while (forward ? along < end : along > start) {
        along = forward ? along + pitch : along - pitch;
        const QList<const QLineF *> &bucket
                = buckets.at(std::clamp(int((along - start) / pitch), 0, n + 1));
        if (bucket.isEmpty())
            result.append(QList<QPointF>());
        else if (horizontal)
            result.append(GCodeCreator::findCrossPointsHorizontalLine(
                    QLineF(crossFrom, along, crossTo, along), bucket));
        else
            result.append(GCodeCreator::findCrossPointsVerticalLine(
                    QLineF(along, crossFrom, along, crossTo), bucket));
    }
    return result;
}

// The lines with each pair of stretches whose ends meet to within 1e-9 mm made one, as the laser
// engraves them: left on across the meeting point.
Lines joinedStretches(Lines lines)
{
    for (QList<QPointF> &line : lines) {
        QList<QPointF> joined;
        for (qsizetype k = 0; k + 1 < line.size(); k += 2) {
            if (!joined.isEmpty() && QLineF(joined.constLast(), line[k]).length() <= 1e-9)
                joined.last() = line[k + 1];
            else
                joined << line[k] << line[k + 1];
        }
        line = joined;
    }
    return lines;
}

// Same lines, each point within tolerance of the other's: the two ways round a corner land
// a ten-thousandth of a millimetre apart at most, far below what a job writes.
bool closeLines(const Lines &actual, const Lines &expected, double tolerance)
{
    if (actual.size() != expected.size()) {
        qWarning() << "line count" << actual.size() << "expected" << expected.size();
        return false;
    }
    for (qsizetype i = 0; i < actual.size(); ++i) {
        bool same = actual[i].size() == expected[i].size();
        for (qsizetype k = 0; same && k < actual[i].size(); ++k) {
            const QPointF d = actual[i][k] - expected[i][k];
            same = std::abs(d.x()) <= tolerance && std::abs(d.y()) <= tolerance;
        }
        if (!same) {
            qWarning() << "line" << i << actual[i] << "expected" << expected[i];
            return false;
        }
    }
    return true;
}

QPainterPath polygonPath(const QList<QPointF> &points, Qt::FillRule rule)
{
    QPainterPath path;
    path.setFillRule(rule);
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

QPainterPath star(Qt::FillRule rule)
{
    QList<QPointF> points;
    for (int i = 0; i < 5; ++i) {
        const double angle = (-90 + i * 144) * M_PI / 180;
        points.append(QPointF(20 + 18 * std::cos(angle), 20 + 18 * std::sin(angle)));
    }
    return polygonPath(points, rule);
}

// A square with a square hole drawn the other way round: a hole under both rules.
QPainterPath reversedHole(Qt::FillRule rule)
{
    QPainterPath path = polygonPath({{0, 0}, {30, 0}, {30, 30}, {0, 30}}, rule);
    path.addPolygon(QPolygonF({{10, 10}, {10, 20}, {20, 20}, {20, 10}}));
    path.closeSubpath();
    // An island in the hole, drawn as the outer square.
    path.addPolygon(QPolygonF({{13, 13}, {17, 13}, {17, 17}, {13, 17}}));
    path.closeSubpath();
    return path;
}

// Rows of round blobs of four curves each, drawn from their tops as a traced picture draws
// them: each curve spans several lines, and the blobs of a row reach the same lines.
QPainterPath rowsOfBlobs(Qt::FillRule rule)
{
    QPainterPath path;
    path.setFillRule(rule);
    for (int row = 0; row < 4; ++row) {
        for (int i = 0; i < 6; ++i) {
            const double x = 1.2 * i;
            const double y = 1.2 * row;
            path.moveTo(x, y);
            path.cubicTo(x + 0.3, y, x + 0.5, y + 0.2, x + 0.5, y + 0.5);
            path.cubicTo(x + 0.5, y + 0.8, x + 0.3, y + 1, x, y + 1);
            path.cubicTo(x - 0.3, y + 1, x - 0.5, y + 0.8, x - 0.5, y + 0.5);
            path.cubicTo(x - 0.5, y + 0.2, x - 0.3, y, x, y);
            path.closeSubpath();
        }
    }
    return path;
}

// One curve across every line, closed by a straight edge, beside a hole of one curve.
QPainterPath oneCurveAcrossAllLines(Qt::FillRule rule)
{
    QPainterPath path;
    path.setFillRule(rule);
    path.moveTo(0, 0);
    path.cubicTo(40, 0, 40, 30, 0, 30);
    path.closeSubpath();
    path.moveTo(5, 10);
    path.cubicTo(5, 22, 20, 18, 5, 10);
    return path;
}

// A spiky wheel of 90 straight edges, each spanning several lines: the edges of a long run of
// lines, with the run's first point its highest or lowest.
QPainterPath spikyWheel(Qt::FillRule rule)
{
    QList<QPointF> points;
    for (int i = 0; i < 90; ++i) {
        const double angle = i * 4 * M_PI / 180;
        const double radius = i % 2 == 0 ? 20 : 9 + (i % 7);
        points.append(QPointF(25 + radius * std::cos(angle), 25 + radius * std::sin(angle)));
    }
    return polygonPath(points, rule);
}

QPainterPath glyphs()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    QPainterPath path;
    path.addText(QPointF(0, 10), font, QStringLiteral("Hatch&8%@gB"));
    return path;
}

} // namespace

class tst_HatchLines : public QObject
{
    Q_OBJECT

private slots:
    void horizontal_data();
    void horizontal();
    void vertical_data();
    void vertical();
    void pointsShareTheLine();
    void curvedOutlinePairsUp();
    void unusablePitchGivesNoLines_data();
    void unusablePitchGivesNoLines();
    void cornerMovesRepeat();
    void outlineEdgesAreOpenPolygons();
    void sameLinesAsTheClippedOutline_data();
    void sameLinesAsTheClippedOutline();
    void stretchesByTheFillRule_data();
    void stretchesByTheFillRule();
    void piecesSideBySideMakeOneStretch_data();
    void piecesSideBySideMakeOneStretch();
};

void tst_HatchLines::horizontal_data()
{
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<QTransform>("transform");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<bool>("topToBottom");
    QTest::addColumn<Lines>("expected");

    const QPainterPath square = rectPath(QRectF(0, 0, 10, 10));
    const QRectF rect(0, 0, 10, 10);
    QTest::newRow("square-top-to-bottom-last-line-on-edge")
            << square << QTransform() << rect << 2.5 << true
            << Lines{{{0, 2.5}, {10, 2.5}}, {{0, 5}, {10, 5}}, {{0, 7.5}, {10, 7.5}}, {}};
    QTest::newRow("square-bottom-to-top-moved-off-corners")
            << square << QTransform() << rect << 2.5 << false
            << Lines{{{0, 7.5}, {10, 7.5}},
                     {{0, 5}, {10, 5}},
                     {{0, 2.5}, {10, 2.5}},
                     {{0, 0.0001}, {10, 0.0001}}};
    QTest::newRow("pitch-not-dividing-last-line-beyond")
            << square << QTransform() << rect << 3.0 << false
            << Lines{{{0, 7}, {10, 7}}, {{0, 4}, {10, 4}}, {{0, 1}, {10, 1}}, {}};
    QTest::newRow("outline-mapped-by-transform")
            << rectPath(QRectF(0, 0, 1, 1)) << QTransform::fromScale(10, 10) << rect << 2.5 << true
            << Lines{{{0, 2.5}, {10, 2.5}}, {{0, 5}, {10, 5}}, {{0, 7.5}, {10, 7.5}}, {}};

    QPainterPath triangle;
    triangle.moveTo(0, 0);
    triangle.lineTo(10, 5);
    triangle.lineTo(0, 10);
    triangle.closeSubpath();
    QTest::newRow("triangle-corner-two-points-not-three")
            << triangle << QTransform() << rect << 5.0 << true
            << Lines{{{0, 5.0001}, {10 - 0.0002, 5.0001}}, {}};

    QTest::newRow("zero-height-rect-no-lines")
            << square << QTransform() << QRectF(0, 3, 10, 0) << 2.5 << true << Lines{};
    QTest::newRow("empty-path-one-empty-list-per-line")
            << QPainterPath() << QTransform() << rect << 2.5 << true << Lines{{}, {}, {}, {}};

    const QRectF a(0, 0, 10, 10);
    const QRectF b(5, 2, 10, 6);
    QTest::newRow("overlap-winding-union")
            << twoRects(a, b, Qt::WindingFill) << QTransform() << QRectF(0, 0, 15, 10) << 5.0
            << true << Lines{{{0, 5}, {15, 5}}, {}};
    QTest::newRow("overlap-odd-even-leaves-overlap-out")
            << twoRects(a, b, Qt::OddEvenFill) << QTransform() << QRectF(0, 0, 15, 10) << 5.0
            << true << Lines{{{0, 5}, {5, 5}, {10, 5}, {15, 5}}, {}};
    QTest::newRow("square-with-hole")
            << twoRects(a, QRectF(3, 3, 4, 4), Qt::OddEvenFill) << QTransform() << rect << 5.0
            << true << Lines{{{0, 5}, {3, 5}, {7, 5}, {10, 5}}, {}};
}

void tst_HatchLines::horizontal()
{
    QFETCH(QPainterPath, path);
    QFETCH(QTransform, transform);
    QFETCH(QRectF, rect);
    QFETCH(double, pitch);
    QFETCH(bool, topToBottom);
    QFETCH(Lines, expected);
    QVERIFY(sameLines(
            GCodeCreator::createHorizontalHatchPoints(path, transform, rect, pitch, topToBottom),
            expected));
}

void tst_HatchLines::vertical_data()
{
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<bool>("leftToRight");
    QTest::addColumn<Lines>("expected");

    const QPainterPath square = rectPath(QRectF(0, 0, 10, 10));
    QTest::newRow("square-left-to-right")
            << square << QRectF(0, 0, 10, 10) << 2.5 << true
            << Lines{{{2.5, 0}, {2.5, 10}}, {{5, 0}, {5, 10}}, {{7.5, 0}, {7.5, 10}}, {}};
    QTest::newRow("square-right-to-left") << square << QRectF(0, 0, 10, 10) << 2.5 << false
                                          << Lines{{{7.5, 0}, {7.5, 10}},
                                                   {{5, 0}, {5, 10}},
                                                   {{2.5, 0}, {2.5, 10}},
                                                   {{0.0001, 0}, {0.0001, 10}}};
    QTest::newRow("zero-width-rect-no-lines")
            << square << QRectF(3, 0, 0, 10) << 2.5 << true << Lines{};
    QPainterPath holed = rectPath(QRectF(0, 0, 10, 10));
    holed.addRect(QRectF(3, 3, 4, 4));
    QTest::newRow("square-with-hole") << holed << QRectF(0, 0, 10, 10) << 5.0 << true
                                      << Lines{{{5, 0}, {5, 3}, {5, 7}, {5, 10}}, {}};
}

void tst_HatchLines::vertical()
{
    QFETCH(QPainterPath, path);
    QFETCH(QRectF, rect);
    QFETCH(double, pitch);
    QFETCH(bool, leftToRight);
    QFETCH(Lines, expected);
    QVERIFY(sameLines(
            GCodeCreator::createVerticalHatchPoints(path, QTransform(), rect, pitch, leftToRight),
            expected));
}

// The writers rely on the points of one horizontal line sharing its y exactly.
void tst_HatchLines::pointsShareTheLine()
{
    QPainterPath path;
    path.addEllipse(QPointF(20, 20), 15, 9);
    path.addRect(QRectF(12, 14, 6, 30));
    const Lines lines = GCodeCreator::createHorizontalHatchPoints(
            path, QTransform().rotate(17), QRectF(-20, 0, 60, 60), 0.37, true);
    QVERIFY(!lines.isEmpty());
    for (const QList<QPointF> &line : lines) {
        for (qsizetype i = 1; i < line.size(); ++i) {
            QCOMPARE(line[i].y(), line[0].y());
            QVERIFY(line[i - 1].x() <= line[i].x());
        }
    }
}

void tst_HatchLines::curvedOutlinePairsUp()
{
    QPainterPath circle;
    circle.addEllipse(QPointF(0, 0), 10, 10);
    const Lines lines = GCodeCreator::createHorizontalHatchPoints(
            circle, QTransform(), QRectF(-10, -10, 20, 20), 0.05, true);
    QCOMPARE(lines.size(), 400);
    int crossed = 0;
    for (const QList<QPointF> &line : lines) {
        QVERIFY2(line.size() % 2 == 0, qPrintable(QString::number(line.size())));
        for (const QPointF &p : line)
            QVERIFY(std::abs(std::hypot(p.x(), p.y()) - 10) < 0.01);
        crossed += line.isEmpty() ? 0 : 1;
    }
    QVERIFY(crossed >= 398);
}

void tst_HatchLines::unusablePitchGivesNoLines_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<double>("pitch");
    const QRectF rect(0, 0, 10, 10);
    QTest::newRow("zero") << rect << 0.0;
    QTest::newRow("negative") << rect << -0.5;
    QTest::newRow("negative-zero") << rect << -0.0;
    QTest::newRow("not-a-number") << rect << std::nan("");
    QTest::newRow("too-fine-for-int") << rect << 1e-12;
    QTest::newRow("lost-in-rounding-far-out") << QRectF(0, 1e16, 10, 1) << 0.5;
}

void tst_HatchLines::unusablePitchGivesNoLines()
{
    QFETCH(QRectF, rect);
    QFETCH(double, pitch);
    const QPainterPath square = rectPath(rect);
    QVERIFY(GCodeCreator::createHorizontalHatchPoints(square, QTransform(), rect, pitch, true)
                    .isEmpty());
    QVERIFY(GCodeCreator::createHorizontalHatchPoints(square, QTransform(), rect, pitch, false)
                    .isEmpty());
    const QRectF turned(rect.y(), rect.x(), rect.height(), rect.width());
    QVERIFY(GCodeCreator::createVerticalHatchPoints(rectPath(turned), QTransform(), turned, pitch,
                                                    true)
                    .isEmpty());
}

// A line moved off one corner onto another is moved again.
void tst_HatchLines::cornerMovesRepeat()
{
    const QLineF first(QPointF(0, 0), QPointF(5, 1));
    const QLineF second(QPointF(10, 0.0001), QPointF(12, 1));
    const QList<const QLineF *> edges{&first, &second};
    const QList<QPointF> points
            = GCodeCreator::findCrossPointsHorizontalLine(QLineF(-1, 0, 20, 0), edges);
    QCOMPARE(points.size(), 2);
    QCOMPARE(points[0].y(), 0.0002);
    QCOMPARE(points[1].y(), 0.0002);
    QVERIFY(points[0].x() < points[1].x());

    const QLineF upright(QPointF(0, 0), QPointF(1, 5));
    const QList<QPointF> across
            = GCodeCreator::findCrossPointsVerticalLine(QLineF(0, -1, 0, 6), {&upright});
    QCOMPARE(across.size(), 1);
    QCOMPARE(across[0].x(), 0.0001);
}

void tst_HatchLines::outlineEdgesAreOpenPolygons()
{
    const QList<QLineF> edges = GCodeCreator::toSimpledLinesForFill(rectPath(QRectF(0, 0, 1, 1)),
                                                                    QTransform::fromScale(2, 3));
    QCOMPARE(edges.size(), 4);
    QRectF extent;
    for (const QLineF &edge : edges) {
        extent = extent.united(QRectF(edge.p1(), edge.p2()).normalized());
        QVERIFY(edge.p1() != edge.p2());
    }
    QCOMPARE(extent, QRectF(0, 0, 2, 3));
    // Consecutive edges connect: each starts where the previous ended.
    for (qsizetype i = 1; i < edges.size(); ++i)
        QCOMPARE(edges[i].p1(), edges[i - 1].p2());
}

void tst_HatchLines::sameLinesAsTheClippedOutline_data()
{
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<QTransform>("transform");
    QTest::addColumn<double>("pitch");

    const QTransform none;
    for (const Qt::FillRule rule : {Qt::OddEvenFill, Qt::WindingFill}) {
        const char *name = rule == Qt::OddEvenFill ? "odd-even" : "winding";
        QTest::addRow("%s-self-intersecting-star", name) << star(rule) << none << 0.37;
        QTest::addRow("%s-nested-holes", name) << reversedHole(rule) << none << 0.7;
        QTest::addRow("%s-overlapping-squares", name)
                << twoRects(QRectF(0, 0, 10, 10), QRectF(5, 2, 10, 6), rule) << none << 0.3;
        QTest::addRow("%s-star-turned-30", name) << star(rule) << QTransform().rotate(30) << 0.41;
        // Edges whose lines come a few, a few hundred and thousands of lines after their
        // piece's.
        QTest::addRow("%s-star-fine-pitch", name) << star(rule) << QTransform().rotate(7) << 0.011;
        QTest::addRow("%s-rows-of-blobs-turned-30", name)
                << rowsOfBlobs(rule) << QTransform().rotate(30) << 0.07;
        QTest::addRow("%s-one-curve-across-all-lines-sheared-and-mirrored", name)
                << oneCurveAcrossAllLines(rule) << QTransform(-1, 0.2, 0.3, 1, 5, 5) << 0.3;
        QTest::addRow("%s-spiky-wheel-turned-10", name)
                << spikyWheel(rule) << QTransform().rotate(10) << 0.23;
        QTest::addRow("%s-glyphs", name) << [&] {
            QPainterPath path = glyphs();
            path.setFillRule(rule);
            return path;
        }() << none << 0.05;
    }
    // Lines through vertices: a diamond whose corners lie on the lines, and a staircase of
    // horizontal edges on them.
    QTest::newRow("diamond-corners-on-lines")
            << polygonPath({{10, 0}, {20, 10}, {10, 20}, {0, 10}}, Qt::OddEvenFill) << none << 2.5;
    QTest::newRow("staircase-horizontal-edges-on-lines") << polygonPath(
            {{0, 0}, {4, 0}, {4, 2}, {8, 2}, {8, 4}, {12, 4}, {12, 8}, {0, 8}}, Qt::WindingFill)
                                                         << none << 1.0;
    QTest::newRow("ellipse-and-rect-turned-17") << [] {
        QPainterPath path;
        path.addEllipse(QPointF(20, 20), 15, 9);
        path.addRect(QRectF(12, 14, 6, 30));
        return path;
    }() << QTransform().rotate(17) << 0.37;
    QTest::newRow("hatch-at-45-degrees")
            << reversedHole(Qt::OddEvenFill) << QTransform().rotate(45) << 0.5;
    QTest::newRow("mirrored-and-scaled")
            << star(Qt::WindingFill) << QTransform::fromScale(-1.5, 0.75) << 0.2;
}

// Wherever the outline has no shapes that touch or coincide, the sweep over the outline's own
// edges gives the lines that the clipped outline gave, in every direction; where glyphs touch,
// the stretches that meet are one.
void tst_HatchLines::sameLinesAsTheClippedOutline()
{
    QFETCH(QPainterPath, path);
    QFETCH(QTransform, transform);
    QFETCH(double, pitch);
    const QRectF rect = transform.mapRect(path.boundingRect());
    for (const bool forward : {true, false}) {
        QVERIFY(closeLines(
                GCodeCreator::createHorizontalHatchPoints(path, transform, rect, pitch, forward),
                joinedStretches(clippedReference(path, transform, rect, pitch, forward, true)),
                2e-4));
        QVERIFY(closeLines(
                GCodeCreator::createVerticalHatchPoints(path, transform, rect, pitch, forward),
                joinedStretches(clippedReference(path, transform, rect, pitch, forward, false)),
                2e-4));
    }
}

void tst_HatchLines::stretchesByTheFillRule_data()
{
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<Lines>("expected");

    // Lines at y = 2.5 and 5 over (0, 0, 10, 5); the second runs along the bottom edges.
    const QRectF left(0, 0, 5, 5);
    const QRectF right(5, 0, 5, 5);
    QTest::newRow("side-by-side-odd-even-one-stretch")
            << twoRects(left, right, Qt::OddEvenFill) << Lines{{{0, 2.5}, {10, 2.5}}, {}};
    QTest::newRow("side-by-side-winding-one-stretch")
            << twoRects(left, right, Qt::WindingFill) << Lines{{{0, 2.5}, {10, 2.5}}, {}};
    QTest::newRow("same-square-twice-odd-even-cancels")
            << twoRects(QRectF(0, 0, 10, 5), QRectF(0, 0, 10, 5), Qt::OddEvenFill) << Lines{{}, {}};
    QTest::newRow("same-square-twice-winding-fills")
            << twoRects(QRectF(0, 0, 10, 5), QRectF(0, 0, 10, 5), Qt::WindingFill)
            << Lines{{{0, 2.5}, {10, 2.5}}, {}};
    QPainterPath open;
    open.moveTo(0, 0);
    open.lineTo(10, 0);
    open.lineTo(10, 5);
    open.lineTo(0, 5);
    QTest::newRow("open-subpath-filled-as-closed") << open << Lines{{{0, 2.5}, {10, 2.5}}, {}};
    QPainterPath hair = rectPath(QRectF(0, 0, 10, 5));
    hair.moveTo(3, 1);
    hair.lineTo(3, 4);
    QTest::newRow("hairline-without-area-changes-nothing")
            << hair << Lines{{{0, 2.5}, {10, 2.5}}, {}};
    QPainterPath broken = rectPath(QRectF(0, 0, 10, 5));
    broken.moveTo(2, 1);
    broken.lineTo(std::numeric_limits<double>::quiet_NaN(), 4);
    broken.lineTo(3, std::numeric_limits<double>::infinity());
    QTest::newRow("edges-that-are-no-numbers-left-out")
            << broken << Lines{{{0, 2.5}, {10, 2.5}}, {}};
}

// Crossings become stretches by the fill rule: stretches that meet are one, and edges that
// enclose nothing draw nothing. Every line pairs up.
void tst_HatchLines::stretchesByTheFillRule()
{
    QFETCH(QPainterPath, path);
    QFETCH(Lines, expected);
    QVERIFY(sameLines(GCodeCreator::createHorizontalHatchPoints(path, QTransform(),
                                                                QRectF(0, 0, 10, 5), 2.5, true),
                      expected));
}

void tst_HatchLines::piecesSideBySideMakeOneStretch_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<Qt::FillRule>("rule");
    QTest::newRow("runs by column, horizontal lines, odd-even") << true << Qt::OddEvenFill;
    QTest::newRow("runs by column, horizontal lines, winding") << true << Qt::WindingFill;
    QTest::newRow("runs by row, vertical lines, odd-even") << false << Qt::OddEvenFill;
    QTest::newRow("runs by row, vertical lines, winding") << false << Qt::WindingFill;
}

// A traced picture is an outline of runs of pixels side by side on the pixel grid. Where two
// runs of different lengths share an edge, its crossings come out a few 1e-15 mm apart; the
// stretches still meet, and the laser stays on across them.
void tst_HatchLines::piecesSideBySideMakeOneStretch()
{
    QFETCH(bool, horizontal);
    QFETCH(Qt::FillRule, rule);
    // A blob whose runs grow and shrink, so that every line across the runs meets one stretch
    // of the shape; each run is a rectangle of its own, as a trace by runs gives it.
    const QList<int> lengths{3, 5, 8, 12, 15, 20, 23, 18, 14, 9, 6, 4, 2};
    QPainterPath path;
    path.setFillRule(rule);
    for (qsizetype i = 0; i < lengths.size(); ++i) {
        const int from = (23 - lengths[i]) / 2;
        path.addRect(horizontal ? QRectF(qreal(i), from, 1, lengths[i])
                                : QRectF(from, qreal(i), lengths[i], 1));
    }
    // Pixels of 0.1 mm, somewhere on the work area.
    const QTransform transform = QTransform::fromTranslate(3.7, 2.9).scale(0.1, 0.1);
    const QRectF rect = transform.mapRect(path.boundingRect());
    const Lines lines = horizontal ? GCodeCreator::createHorizontalHatchPoints(path, transform,
                                                                               rect, 0.0125, true)
                                   : GCodeCreator::createVerticalHatchPoints(path, transform, rect,
                                                                             0.0125, true);
    QVERIFY(lines.size() > 100);
    for (const QList<QPointF> &line : lines)
        QVERIFY2(line.isEmpty() || line.size() == 2, qPrintable(QDebug::toString(line)));
}

QTEST_MAIN(tst_HatchLines)
#include "tst_hatchlines.moc"

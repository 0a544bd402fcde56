#include <gcode/gcodecreator.h>

#include <QTest>

#include <cmath>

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

QTEST_GUILESS_MAIN(tst_HatchLines)
#include "tst_hatchlines.moc"

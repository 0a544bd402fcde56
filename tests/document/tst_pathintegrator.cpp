#include <document/pathintegrator.h>

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <numeric>

using Polyline = QList<QPointF>;
using Polylines = QList<Polyline>;
Q_DECLARE_METATYPE(Polylines)

namespace {

QPainterPath pathOf(const Polylines &lines)
{
    QPainterPath path;
    for (const Polyline &line : lines) {
        path.moveTo(line.first());
        for (qsizetype i = 1; i < line.size(); ++i)
            path.lineTo(line.at(i));
    }
    return path;
}

// The subpaths as their points, a closed one ending on its first point again.
Polylines linesOf(const QPainterPath &path)
{
    Polylines lines;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo())
            lines.append(Polyline());
        lines.last().append(QPointF(e.x, e.y));
    }
    return lines;
}

Polyline square(const QPointF &at)
{
    return {at, at + QPointF(10, 0), at + QPointF(10, 10), at + QPointF(0, 10), at};
}

} // namespace

class tst_PathIntegrator : public QObject
{
    Q_OBJECT

private slots:
    void join_data();
    void join();
    void squareSidesInAnyOrderAndDirection_data();
    void squareSidesInAnyOrderAndDirection();
    void curvesReverse();
    void listFormKeepsOrder();
    void manyLooseSegmentsJoin();
    void manySeparateSegmentsStayApart();
};

void tst_PathIntegrator::join_data()
{
    QTest::addColumn<Polylines>("pieces");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<Polylines>("expected");

    QTest::newRow("end-meets-start") << Polylines{{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}} << 0.1
                                     << Polylines{{{0, 0}, {10, 0}, {10, 10}}};
    QTest::newRow("reversed-neighbour") << Polylines{{{0, 0}, {10, 0}}, {{10, 10}, {10, 0}}} << 0.1
                                        << Polylines{{{10, 10}, {10, 0}, {0, 0}}};
    QTest::newRow("start-meets-start") << Polylines{{{0, 0}, {10, 0}}, {{0, 0}, {0, 10}}} << 0.1
                                       << Polylines{{{10, 0}, {0, 0}, {0, 10}}};
    // connectPath bridges the small gap with a line.
    QTest::newRow("gap-within-tolerance")
            << Polylines{{{0, 0}, {10, 0}}, {{10.05, 0}, {20, 0}}} << 0.1
            << Polylines{{{0, 0}, {10, 0}, {10.05, 0}, {20, 0}}};
    QTest::newRow("farther-than-tolerance-stay-apart")
            << Polylines{{{0, 0}, {10, 0}}, {{10.2, 0}, {20, 0}}} << 0.1
            << Polylines{{{10.2, 0}, {20, 0}}, {{0, 0}, {10, 0}}};
    QTest::newRow("zero-tolerance-exact-ends-join")
            << Polylines{{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}} << 0.0
            << Polylines{{{0, 0}, {10, 0}, {10, 10}}};
    QTest::newRow("zero-tolerance-near-ends-apart")
            << Polylines{{{0, 0}, {10, 0}}, {{10, 1e-9}, {10, 10}}} << 0.0
            << Polylines{{{10, 1e-9}, {10, 10}}, {{0, 0}, {10, 0}}};
    QTest::newRow("own-ends-meet-closes")
            << Polylines{{{0, 0}, {10, 0}, {10, 10}, {0.05, 0}}} << 0.1
            << Polylines{{{0, 0}, {10, 0}, {10, 10}, {0.05, 0}, {0, 0}}};
    QTest::newRow("move-only-pieces-dropped") << Polylines{{{5, 5}}, {{0, 0}, {1, 0}}, {{7, 7}}}
                                              << 0.1 << Polylines{{{0, 0}, {1, 0}}};
    // A pass walks downward with the chain as it grows; the piece above the one that made the
    // chain reach it joins in the next pass.
    QTest::newRow("later-pass-picks-up-skipped")
            << Polylines{{{0, 0}, {10, 0}}, {{-10, 0}, {0, 0}}, {{10, 0}, {20, 0}}} << 0.1
            << Polylines{{{-10, 0}, {0, 0}, {10, 0}, {20, 0}}};
    QTest::newRow("two-chains-last-first")
            << Polylines{{{0, 0}, {1, 0}}, {{50, 0}, {51, 0}}, {{1, 0}, {2, 0}}, {{51, 0}, {52, 0}}}
            << 0.1 << Polylines{{{50, 0}, {51, 0}, {52, 0}}, {{0, 0}, {1, 0}, {2, 0}}};
    QTest::newRow("empty") << Polylines{} << 0.1 << Polylines{};
}

void tst_PathIntegrator::join()
{
    QFETCH(Polylines, pieces);
    QFETCH(double, tolerance);
    QFETCH(Polylines, expected);
    const QPainterPath path = pieces.isEmpty() ? QPainterPath() : pathOf(pieces);
    QCOMPARE(linesOf(PathIntegrator::integrate(path, tolerance)), expected);
}

void tst_PathIntegrator::squareSidesInAnyOrderAndDirection_data()
{
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<QList<bool>>("reversed");
    QTest::newRow("in-order") << QList<int>{0, 1, 2, 3} << QList<bool>{false, false, false, false};
    QTest::newRow("backwards") << QList<int>{3, 2, 1, 0} << QList<bool>{false, false, false, false};
    QTest::newRow("shuffled") << QList<int>{2, 0, 3, 1} << QList<bool>{false, false, false, false};
    QTest::newRow("all-reversed") << QList<int>{0, 1, 2, 3} << QList<bool>{true, true, true, true};
    QTest::newRow("mixed") << QList<int>{1, 3, 0, 2} << QList<bool>{true, false, true, false};
}

void tst_PathIntegrator::squareSidesInAnyOrderAndDirection()
{
    QFETCH(QList<int>, order);
    QFETCH(QList<bool>, reversed);
    const Polyline corners = square(QPointF(0, 0));
    Polylines sides;
    for (int i = 0; i < 4; ++i) {
        Polyline side{corners.at(order.at(i)), corners.at(order.at(i) + 1)};
        if (reversed.at(i))
            std::reverse(side.begin(), side.end());
        sides.append(side);
    }
    const Polylines joined = linesOf(PathIntegrator::integrate(pathOf(sides), 0.1));
    QCOMPARE(joined.size(), 1);
    QCOMPARE(joined.first().size(), 5);
    QCOMPARE(joined.first().first(), joined.first().last());
    Polyline visited = joined.first();
    visited.removeLast();
    std::sort(visited.begin(), visited.end(), [](const QPointF &a, const QPointF &b) {
        return std::pair(a.x(), a.y()) < std::pair(b.x(), b.y());
    });
    QCOMPARE(visited, (Polyline{{0, 0}, {0, 10}, {10, 0}, {10, 10}}));
}

void tst_PathIntegrator::curvesReverse()
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(10, 0);
    path.moveTo(20, 10);
    path.cubicTo(20, 5, 15, 0, 10, 0);
    const QPainterPath joined = PathIntegrator::integrate(path, 0.01);
    // The curve piece is last, so the chain grows from it and takes the line reversed.
    QCOMPARE(joined.elementCount(), 5);
    QCOMPARE(joined.elementAt(1).type, QPainterPath::CurveToElement);
    QCOMPARE(joined.elementAt(4).type, QPainterPath::LineToElement);
    QCOMPARE(QPointF(joined.elementAt(4)), QPointF(0, 0));
}

void tst_PathIntegrator::listFormKeepsOrder()
{
    const QList<QPainterPath> paths{pathOf({{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}}), QPainterPath(),
                                    pathOf({square({5, 5})})};
    const QList<QPainterPath> joined = PathIntegrator::integrate(paths, 0.1);
    QCOMPARE(joined.size(), 3);
    QCOMPARE(linesOf(joined.at(0)), (Polylines{{{0, 0}, {1, 0}, {1, 1}}}));
    QVERIFY(joined.at(1).isEmpty());
    QCOMPARE(linesOf(joined.at(2)), Polylines{square({5, 5})});
}

// A polyline of 20,000 segments given in random order and directions joins into one.
void tst_PathIntegrator::manyLooseSegmentsJoin()
{
    const int count = 20000;
    QRandomGenerator random(7);
    QList<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    const auto point = [](int i) {
        return QPointF(i % 200, (i / 200) * 2 + (i % 2) * 0.5);
    };
    Polylines pieces;
    for (int i : order) {
        Polyline piece{point(i), point(i + 1)};
        if (random.bounded(2))
            std::reverse(piece.begin(), piece.end());
        pieces.append(piece);
    }
    const Polylines joined = linesOf(PathIntegrator::integrate(pathOf(pieces), 0.01));
    QCOMPARE(joined.size(), 1);
    QCOMPARE(joined.first().size(), count + 1);
    const bool forward = joined.first().first() == point(0);
    for (int i = 0; i <= count; ++i)
        QCOMPARE(joined.first().at(i), point(forward ? i : count - i));
}

void tst_PathIntegrator::manySeparateSegmentsStayApart()
{
    Polylines pieces;
    for (int i = 0; i < 20000; ++i)
        pieces.append({QPointF(i, 0), QPointF(i + 0.5, 0)});
    const Polylines joined = linesOf(PathIntegrator::integrate(pathOf(pieces), 0.1));
    QCOMPARE(joined.size(), 20000);
    QCOMPARE(joined.first(), pieces.last());
    QCOMPARE(joined.last(), pieces.first());
}

QTEST_MAIN(tst_PathIntegrator)
#include "tst_pathintegrator.moc"

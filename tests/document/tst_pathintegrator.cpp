/*
 * Checks PathIntegrator::integrate, which joins a path's loose pieces into chains where their ends
 * lie within a tolerance. Small cases go in as lists of points, are turned into a path, joined,
 * and turned back into points to compare with results written out by hand. Larger drawings,
 * stacked on one spot or drawn from seeded random numbers, are joined twice, by integrate and by
 * the plain walk in walkedJoin, and both results must agree element by element. The last test
 * compares the step counts integrate reports, so it judges growth without depending on the
 * machine's speed.
 */
#include <document/pathintegrator.h>

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <array>
#include <numeric>
#include <tuple>

using Polyline = QList<QPointF>;
using Polylines = QList<Polyline>;
Q_DECLARE_METATYPE(Polylines)

namespace {

// Each polyline opens with a moveTo, so it stays a piece of its own even where it starts on the
// point the one before ended on. Every polyline needs at least one point, since first() is called
// without a check.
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
    // A curve adds three points here, two control points and its end, with nothing to mark them as
    // a curve; elementsOf keeps that difference. An empty path gives an empty list.
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo())
            lines.append(Polyline());
        lines.last().append(QPointF(e.x, e.y));
    }
    return lines;
}

// Five points, the first repeated at the end, so side i runs from corner i to corner i + 1 for i
// from 0 to 3 without wrapping round.
Polyline square(const QPointF &at)
{
    return {at, at + QPointF(10, 0), at + QPointF(10, 10), at + QPointF(0, 10), at};
}

// Drawings of pieces lying on one another: a figure drawn again and again on one spot, or for
// comparison with each copy at its own spot.
enum class Stack {
    // One curve.
    Coinciding,
    // One line, every other copy drawn backwards.
    Reversed,
    // A line drawn whole and in two halves.
    Overlapping,
    // A square's four sides.
    RepeatedSquare,
    // A chain of ten curves end to end, as a path placed many times by reference gives it.
    RepeatedChain,
    // One curve, its ends shifted by less than the tolerance, as rounding in different
    // transforms leaves them.
    NearlyCoinciding,
};

// The count is of pieces, not of figures, so the last figure may be incomplete: 61 pieces of
// Overlapping are twenty whole figures and one more full-length line.
QPainterPath stacked(Stack kind, int count, bool apart = false)
{
    // Must have an entry for each Stack value: a missing one would read as 0, and the division
    // below would be by zero.
    static const QHash<Stack, int> PiecesOfFigure{
            {Stack::Coinciding, 1},     {Stack::Reversed, 2},       {Stack::Overlapping, 3},
            {Stack::RepeatedSquare, 4}, {Stack::RepeatedChain, 10}, {Stack::NearlyCoinciding, 1}};
    QPainterPath path;
    for (int i = 0; i < count; ++i) {
        const int copy = i / PiecesOfFigure.value(kind);
        // Copies go on a grid 100 wide with 50 between them. No figure reaches beyond 10 to 40
        // across, so the ends of neighbouring copies stay at least 20 apart. Piece 23 of
        // RepeatedChain is in copy 2, placed at (100, 0).
        const QPointF at = apart ? QPointF((copy % 100) * 50, (copy / 100) * 50) : QPointF();
        const auto line = [&path, at](const QPointF &from, const QPointF &to) {
            path.moveTo(at + from);
            path.lineTo(at + to);
        };
        const auto curve = [&path, at](const QPointF &from, const QPointF &to) {
            path.moveTo(at + from);
            path.cubicTo(at + from + QPointF(1, -1), at + to + QPointF(-1, 1), at + to);
        };
        switch (kind) {
        case Stack::Coinciding:
            curve({10, 10}, {40, 10});
            break;
        case Stack::Reversed:
            line(i % 2 ? QPointF(40, 10) : QPointF(10, 10),
                 i % 2 ? QPointF(10, 10) : QPointF(40, 10));
            break;
        case Stack::Overlapping: {
            // Read in pairs, from and to: the whole line, its left half, its right half. Piece 4
            // has 4 % 3 = 1 and takes entries 2 and 3, from (10, 10) to (25, 10).
            const QPointF stops[] = {{10, 10}, {40, 10}, {10, 10}, {25, 10}, {25, 10}, {40, 10}};
            line(stops[(i % 3) * 2], stops[(i % 3) * 2 + 1]);
            break;
        }
        case Stack::RepeatedSquare: {
            const Polyline corners = square({10, 10});
            line(corners.at(i % 4), corners.at(i % 4 + 1));
            break;
        }
        case Stack::RepeatedChain:
            // Link k runs from 10 + 3k to 13 + 3k, so each link starts exactly where the one
            // before ends, and the tenth ends at 40.
            curve(QPointF(10 + (i % 10) * 3, 10), QPointF(13 + (i % 10) * 3, 10));
            break;
        case Stack::NearlyCoinciding: {
            // The start moves by the shift and the end by its opposite. The factors 7 and 5 make
            // the shifts repeat every 35 pieces, so pieces i and i + 35 are exactly equal; the
            // largest distance between two shifted starts is about 7.2e-6.
            const QPointF shift((i % 7) * 1e-6, (i % 5) * -1e-6);
            curve(QPointF(10, 10) + shift, QPointF(40, 10) - shift);
            break;
        }
        }
    }
    return path;
}

// The join as its contract tells it, walked one piece after the other: each chain grows from
// the last piece left; a pass walks the pieces left from the top down, joining each that meets
// the chain as it then is (forwards where it can, else reversed; at the chain's start before
// its end); a pass that joins nothing ends the chain.
QPainterPath walkedJoin(const QPainterPath &path, double tolerance)
{
    // Splits the path at its moves, so that each subpath can be taken, reversed and connected as a
    // whole.
    QList<QPainterPath> pieces;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            pieces.append(QPainterPath());
            pieces.last().moveTo(e);
        } else if (e.isLineTo()) {
            pieces.last().lineTo(e);
        } else if (e.isCurveTo()) {
            // A curve is stored as three elements in a row, of which only the first answers to
            // isCurveTo; the index then skips the other two.
            pieces.last().cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
            i += 2;
        }
    }
    // A move with nothing drawn after it has no two ends to join. It has to go before the walk, or
    // it would become a chain of its own.
    pieces.removeIf([](const QPainterPath &piece) { return piece.elementCount() < 2; });
    const auto meets = [tolerance](const QPointF &p, const QPointF &q) {
        const double dx = p.x() - q.x();
        const double dy = p.y() - q.y();
        // The edge counts as meeting, and comparing squares avoids a root. With tolerance 0, ends
        // 1e-9 apart do not meet, as 1e-18 is greater than 0.
        return dx * dx + dy * dy <= tolerance * tolerance;
    };
    const auto first = [](const QPainterPath &piece) {
        return QPointF(piece.elementAt(0));
    };
    QList<bool> taken(pieces.size(), false);
    QPainterPath result;
    // Chains come out in the order of their last pieces, from the back of the path. Every piece
    // above this one is already taken, either as the start of a chain or by joining one.
    for (qsizetype last = pieces.size() - 1; last >= 0; --last) {
        if (taken.at(last))
            continue;
        taken[last] = true;
        QList<QPainterPath> chain{pieces.at(last)};
        // The chain's two free ends are tracked apart from the list of pieces, because the pieces
        // are only connected into one path once the chain is complete.
        QPointF start = first(pieces.at(last));
        QPointF end = pieces.at(last).currentPosition();
        // The first pass can start just below the last piece, since all above it are taken. Later
        // passes begin at the top of the list and skip what is taken. The loop ends because a pass
        // is only followed by another if it took at least one piece.
        for (qsizetype top = last; true; top = pieces.size()) {
            bool joined = false;
            for (qsizetype i = top - 1; i >= 0; --i) {
                const QPainterPath &p = pieces.at(i);
                if (taken.at(i))
                    continue;
                // The order of these four tests decides the result when several fit. Take three
                // equal curves from (10, 10) to (40, 10) and a small tolerance: the second is
                // prepended reversed, which moves start to (40, 10); the first then fits forwards
                // and brings start back to (10, 10).
                if (meets(p.currentPosition(), start)) {
                    chain.prepend(p);
                    start = first(p);
                } else if (meets(end, first(p))) {
                    chain.append(p);
                    end = p.currentPosition();
                } else if (meets(first(p), start)) {
                    chain.prepend(p.toReversed());
                    start = p.currentPosition();
                } else if (meets(p.currentPosition(), end)) {
                    chain.append(p.toReversed());
                    end = first(p);
                } else {
                    continue;
                }
                taken[i] = true;
                joined = true;
            }
            if (!joined)
                break;
        }
        // connectPath draws a line across a gap between two pieces and keeps a shared point only
        // once, so two segments meeting at a corner give three points rather than four.
        QPainterPath whole = chain.takeFirst();
        for (const QPainterPath &piece : std::as_const(chain))
            whole.connectPath(piece);
        // This also closes a chain of a single piece whose own ends meet. closeSubpath adds a line
        // back to the start if the ends differ.
        if (meets(start, end))
            whole.closeSubpath();
        result.addPath(whole);
    }
    return result;
}

// The elements of a path, each its type and point.
QList<std::tuple<int, double, double>> elementsOf(const QPainterPath &path)
{
    // Tuples compare their doubles exactly, while QPointF's own comparison forgives tiny
    // differences. A join that picked the wrong one of several nearly equal copies therefore shows
    // up here, as does a line in place of a curve.
    QList<std::tuple<int, double, double>> elements;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        elements.append({int(e.type), e.x, e.y});
    }
    return elements;
}

} // namespace

// QTest runs the slot ending in _data first to fill the table, then calls the slot of the same
// name without that ending once for each row. As the class is declared in a source file, its moc
// output is included at the end.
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
    void stackedPiecesJoinAsWalked_data();
    void stackedPiecesJoinAsWalked();
    void clustersJoinAsWalked();
    void workGrowsWithThePiecesWhereverTheyLie_data();
    void workGrowsWithThePiecesWhereverTheyLie();
};

void tst_PathIntegrator::join_data()
{
    QTest::addColumn<Polylines>("pieces");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<Polylines>("expected");

    // The chain grows from the second segment, whose start (10, 0) is met by the first one's end,
    // so the first is prepended as drawn.
    QTest::newRow("end-meets-start") << Polylines{{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}} << 0.1
                                     << Polylines{{{0, 0}, {10, 0}, {10, 10}}};
    QTest::newRow("reversed-neighbour") << Polylines{{{0, 0}, {10, 0}}, {{10, 10}, {10, 0}}} << 0.1
                                        << Polylines{{{10, 10}, {10, 0}, {0, 0}}};
    // Only the two starts meet, so the first segment is turned round and put in front, and the
    // result begins at (10, 0).
    QTest::newRow("start-meets-start") << Polylines{{{0, 0}, {10, 0}}, {{0, 0}, {0, 10}}} << 0.1
                                       << Polylines{{{10, 0}, {0, 0}, {0, 10}}};
    // connectPath bridges the small gap with a line.
    QTest::newRow("gap-within-tolerance")
            << Polylines{{{0, 0}, {10, 0}}, {{10.05, 0}, {20, 0}}} << 0.1
            << Polylines{{{0, 0}, {10, 0}, {10.05, 0}, {20, 0}}};
    // The gap of 0.2 exceeds 0.1. The two pieces come out in reverse order, because the first
    // chain starts from the last piece.
    QTest::newRow("farther-than-tolerance-stay-apart")
            << Polylines{{{0, 0}, {10, 0}}, {{10.2, 0}, {20, 0}}} << 0.1
            << Polylines{{{10.2, 0}, {20, 0}}, {{0, 0}, {10, 0}}};
    QTest::newRow("zero-tolerance-exact-ends-join")
            << Polylines{{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}} << 0.0
            << Polylines{{{0, 0}, {10, 0}, {10, 10}}};
    QTest::newRow("zero-tolerance-near-ends-apart")
            << Polylines{{{0, 0}, {10, 0}}, {{10, 1e-9}, {10, 10}}} << 0.0
            << Polylines{{{10, 1e-9}, {10, 10}}, {{0, 0}, {10, 0}}};
    // The last point is 0.05 from the first, within the tolerance, so a closing line back to (0,
    // 0) is added as a fifth point.
    QTest::newRow("own-ends-meet-closes")
            << Polylines{{{0, 0}, {10, 0}, {10, 10}, {0.05, 0}}} << 0.1
            << Polylines{{{0, 0}, {10, 0}, {10, 10}, {0.05, 0}, {0, 0}}};
    // The lone move at (5, 5) is already overwritten by the next moveTo when the path is built;
    // the trailing one at (7, 7) does reach the join.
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
        // The value in order can be 3, which needs corner 4, the repeated first corner.
        Polyline side{corners.at(order.at(i)), corners.at(order.at(i) + 1)};
        if (reversed.at(i))
            std::reverse(side.begin(), side.end());
        sides.append(side);
    }
    const Polylines joined = linesOf(PathIntegrator::integrate(pathOf(sides), 0.1));
    QCOMPARE(joined.size(), 1);
    // Four sides have eight ends; each corner shared inside the chain is kept once, which leaves
    // five points with the first and last equal.
    QCOMPARE(joined.first().size(), 5);
    QCOMPARE(joined.first().first(), joined.first().last());
    // Where the loop begins and which way it runs depend on the order of the sides, so the
    // repeated point is dropped and the corners are sorted before comparing.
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
    // Element 0 is the move, 1 to 3 are the curve and 4 is the line, which ends at (0, 0) because
    // it was appended from its far end.
    QCOMPARE(joined.elementAt(1).type, QPainterPath::CurveToElement);
    QCOMPARE(joined.elementAt(4).type, QPainterPath::LineToElement);
    QCOMPARE(QPointF(joined.elementAt(4)), QPointF(0, 0));
}

void tst_PathIntegrator::listFormKeepsOrder()
{
    // Each path is joined by itself and keeps its place in the list: the empty one stays empty at
    // index 1, and the square, already closed, comes back unchanged.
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
    // A zigzag in rows of 200 points, the rows 2 apart. No two points are closer than 1, far
    // beyond the tolerance of 0.01, so a segment's end can meet only the neighbour sharing its
    // point and just one chain is possible.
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
    // The direction of the chain follows from whichever segment happens to come last, so it is
    // read from the first point, and the expected points are then counted up or down.
    const bool forward = joined.first().first() == point(0);
    for (int i = 0; i <= count; ++i)
        QCOMPARE(joined.first().at(i), point(forward ? i : count - i));
}

void tst_PathIntegrator::manySeparateSegmentsStayApart()
{
    Polylines pieces;
    // Each segment is 0.5 long with a gap of 0.5 to the next, both above the tolerance of 0.1, so
    // none joins another and none closes on itself.
    for (int i = 0; i < 20000; ++i)
        pieces.append({QPointF(i, 0), QPointF(i + 0.5, 0)});
    const Polylines joined = linesOf(PathIntegrator::integrate(pathOf(pieces), 0.1));
    QCOMPARE(joined.size(), 20000);
    QCOMPARE(joined.first(), pieces.last());
    QCOMPARE(joined.last(), pieces.first());
}

void tst_PathIntegrator::stackedPiecesJoinAsWalked_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<bool>("apart");
    QTest::newRow("coinciding") << int(Stack::Coinciding) << 41 << 0.001 << false;
    // 150 pieces make fifteen chains of ten links, each on its own spot, which also checks the
    // order in which separate chains come out.
    QTest::newRow("apart") << int(Stack::RepeatedChain) << 150 << 0.001 << true;
    // The tolerance exceeds the curve's length of 30, so every end meets every other. Each further
    // piece passes the first test in walkedJoin and is prepended forwards, with a line bridging
    // the gap.
    QTest::newRow("coinciding-wide-tolerance") << int(Stack::Coinciding) << 40 << 50.0 << false;
    QTest::newRow("reversed") << int(Stack::Reversed) << 31 << 0.001 << false;
    QTest::newRow("overlapping") << int(Stack::Overlapping) << 60 << 0.001 << false;
    QTest::newRow("overlapping-exact") << int(Stack::Overlapping) << 61 << 0.0 << false;
    QTest::newRow("repeated-square") << int(Stack::RepeatedSquare) << 42 << 0.001 << false;
    QTest::newRow("repeated-chain") << int(Stack::RepeatedChain) << 100 << 0.001 << false;
    QTest::newRow("nearly-coinciding") << int(Stack::NearlyCoinciding) << 70 << 0.001 << false;
    // The shifts are larger than the tolerance: the copies stay apart but for equal ones.
    QTest::newRow("nearly-coinciding-apart") << int(Stack::NearlyCoinciding) << 70 << 1e-7 << false;
    // The tolerance's edge runs through the shifted ends.
    QTest::newRow("nearly-coinciding-edge")
            << int(Stack::NearlyCoinciding) << 70 << 4.5e-6 << false;
}

void tst_PathIntegrator::stackedPiecesJoinAsWalked()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(double, tolerance);
    QFETCH(bool, apart);
    const QPainterPath path = stacked(Stack(kind), count, apart);
    QCOMPARE(elementsOf(PathIntegrator::integrate(path, tolerance)),
             elementsOf(walkedJoin(path, tolerance)));
}

// Pieces between a few spots, some ends shifted within the tolerance, some onto its edge and
// some just beyond it, in seeded random orders and directions.
void tst_PathIntegrator::clustersJoinAsWalked()
{
    for (quint32 seed = 1; seed <= 300; ++seed) {
        QRandomGenerator random(seed);
        // With 1.0, ends on different spots can meet as well, since the spots lie on a grid of
        // 0.5; with 0.0, cases 1 to 3 below all give the spot itself.
        const double tolerance = std::array{0.0, 0.001, 0.1, 1.0}[random.bounded(4)];
        QList<QPointF> spots;
        // The upper bound is exclusive, so there are one to seven spots, and the same spot may be
        // drawn more than once.
        for (int i = random.bounded(1, 8); i > 0; --i)
            spots.append(QPointF(random.bounded(4) * 0.5, random.bounded(4) * 0.5));
        const auto end = [&]() {
            QPointF point = spots.at(random.bounded(int(spots.size())));
            switch (random.bounded(8)) {
            case 0:
                return point + QPointF(1e-12, -1e-12);
            case 1:
                return point + QPointF(tolerance * random.generateDouble(), 0);
            // Exactly one tolerance away, where the comparison turns on the edge being included
            // and on rounding; the next case lies just past it.
            case 2:
                return point + QPointF(tolerance, 0);
            case 3:
                return point + QPointF(0, tolerance * 1.0000001);
            default:
                return point;
            }
        };
        QPainterPath path;
        for (int i = random.bounded(1, 50); i > 0; --i) {
            path.moveTo(end());
            if (random.bounded(3) == 0)
                path.cubicTo(end(), end(), end());
            else
                path.lineTo(end());
        }
        // Both joins get the same path object, so they are compared on identical input whatever
        // the random draws produced.
        QCOMPARE(elementsOf(PathIntegrator::integrate(path, tolerance)),
                 elementsOf(walkedJoin(path, tolerance)));
    }
}

// The steps the join takes grow with the pieces as they would for the same figures apart,
// however many of them lie on one another.
void tst_PathIntegrator::workGrowsWithThePiecesWhereverTheyLie_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("coinciding") << int(Stack::Coinciding);
    QTest::newRow("reversed") << int(Stack::Reversed);
    QTest::newRow("overlapping") << int(Stack::Overlapping);
    QTest::newRow("repeated-square") << int(Stack::RepeatedSquare);
    QTest::newRow("repeated-chain") << int(Stack::RepeatedChain);
    QTest::newRow("nearly-coinciding") << int(Stack::NearlyCoinciding);
}

void tst_PathIntegrator::workGrowsWithThePiecesWhereverTheyLie()
{
    QFETCH(int, kind);
    const auto stepsFor = [kind](int count, bool apart) {
        // Starts at -1, so that a count integrate never wrote would fail the check for few > 0
        // below.
        qint64 steps = -1;
        PathIntegrator::integrate(stacked(Stack(kind), count, apart), 0.001, &steps);
        return steps;
    };
    const qint64 few = stepsFor(4000, false);
    const qint64 many = stepsFor(32000, false);
    const qint64 apart = stepsFor(32000, true);
    QVERIFY(few > 0);
    // Eight times the pieces, about eight times the steps.
    QVERIFY2(
            many <= 12 * few,
            qPrintable(
                    QStringLiteral("%1 steps for 4,000 pieces, %2 for 32,000").arg(few).arg(many)));
    // A few steps more a piece than apart, for the searches among the copies on one spot.
    QVERIFY2(many <= 8 * apart,
             qPrintable(QStringLiteral("%1 steps, %2 for the figures apart").arg(many).arg(apart)));
}

QTEST_MAIN(tst_PathIntegrator)
#include "tst_pathintegrator.moc"

#include "support/referencepointtree.h"

#include <gcode/gcodecreator.h>

#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <limits>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using Polygons = QList<QPolygonF>;

namespace {

QPolygonF square(double x, double y, double size)
{
    return QPolygonF({QPointF(x, y), QPointF(x + size, y), QPointF(x + size, y + size),
                      QPointF(x, y + size), QPointF(x, y)});
}

QPolygonF reversed(QPolygonF polygon)
{
    std::reverse(polygon.begin(), polygon.end());
    return polygon;
}

// The containment step as first written: every node against the whole top-level list.
Polygons referenceSort(Polygons polygons)
{
    std::vector<std::unique_ptr<Hierarchy>> nodes;
    for (QPolygonF &polygon : polygons)
        nodes.push_back(std::make_unique<Hierarchy>(&polygon));
    QList<Hierarchy *> sorted;
    for (const auto &node : nodes)
        sorted.append(node.get());
    std::stable_sort(sorted.begin(), sorted.end(), [](const Hierarchy *a, const Hierarchy *b) {
        return std::abs(a->boundsArea() - b->boundsArea()) >= 0.1
               && a->boundsArea() < b->boundsArea();
    });
    QList<Hierarchy *> top = sorted;
    for (Hierarchy *node : std::as_const(sorted)) {
        for (Hierarchy *candidate : std::as_const(top)) {
            if (candidate == node || !candidate->bounds().contains(node->bounds()))
                continue;
            const QPolygonF &outer = *candidate->polygon();
            const bool inside = std::all_of(
                    node->polygon()->cbegin(), node->polygon()->cend(),
                    [&](const QPointF &p) { return outer.containsPoint(p, Qt::WindingFill); });
            if (!inside)
                continue;
            candidate->addChild(node);
            node->setParent(candidate);
            top.removeOne(node);
            break;
        }
    }
    GCodeCreator::sortBySeekTime(top);
    Polygons result;
    for (Hierarchy *node : std::as_const(top)) {
        for (const Hierarchy *member : GCodeCreator::getHierarchyListByCutOrder(node))
            result.append(*member->polygon());
    }
    return result;
}

// Shapes scattered over a sheet with nesting up to four deep, lines, duplicates and open
// polylines among them.
Polygons scatteredShapes(int groups, quint32 seed)
{
    QRandomGenerator random(seed);
    Polygons result;
    for (int g = 0; g < groups; ++g) {
        const double x = random.bounded(400);
        const double y = random.bounded(300);
        double size = 5 + random.bounded(30);
        const int depth = 1 + random.bounded(4);
        for (int d = 0; d < depth; ++d) {
            const double inset = (size - size * 0.6) / 2;
            switch (random.bounded(5)) {
            case 0:
                result.append(reversed(square(x + d * inset, y + d * inset, size)));
                break;
            case 1:
                result.append(QPolygonF({QPointF(x + d * inset, y + d * inset + size / 2),
                                         QPointF(x + d * inset + size, y + d * inset + size / 2)}));
                break;
            case 2:
                result.append(square(x + d * inset, y + d * inset, size));
                result.append(square(x + d * inset, y + d * inset, size));
                break;
            default:
                result.append(square(x + d * inset, y + d * inset, size));
                break;
            }
            size *= 0.6;
        }
    }
    // Listed in an order that does not follow the nesting.
    for (qsizetype i = result.size() - 1; i > 0; --i)
        result.swapItemsAt(i, random.bounded(i + 1));
    return result;
}

// One list of sibling contours walked as the rule states it, on the recursive point tree: two
// points per contour in list order, then from (0, 0) always the nearest free point, its
// contour entered there.
Polygons referenceWalk(Polygons contours)
{
    std::unique_ptr<reference::PointNode> root;
    for (int i = 0; i < contours.size(); ++i) {
        reference::insert(root, contours[i].constFirst(), 2 * i);
        reference::insert(root, contours[i].constLast(), 2 * i + 1);
    }
    std::vector<bool> used(std::size_t(contours.size()), false);
    Polygons result;
    QPointF current(0, 0);
    for (int step = 0; step < 2 * contours.size(); ++step) {
        reference::PointNode *found = reference::nearest(*root, current, true).first;
        if (!found)
            break;
        found->used = true;
        const int owner = found->index / 2;
        if (used[std::size_t(owner)])
            continue;
        used[std::size_t(owner)] = true;
        QPolygonF polygon = contours[owner];
        if (found->index % 2)
            std::reverse(polygon.begin(), polygon.end());
        result.append(polygon);
        current = polygon.constLast();
    }
    return result;
}

// Exact coordinates, one contour a line: a different order or direction shows.
QStringList coordinates(const Polygons &polygons)
{
    QStringList result;
    for (const QPolygonF &polygon : polygons) {
        QString line;
        for (const QPointF &point : polygon)
            line += QString::number(point.x(), 'g', 17) + u',' + QString::number(point.y(), 'g', 17)
                    + u' ';
        result.append(line);
    }
    return result;
}

Polygons shuffled(Polygons polygons, quint32 seed)
{
    QRandomGenerator random(seed);
    for (qsizetype i = polygons.size() - 1; i > 0; --i)
        polygons.swapItemsAt(i, random.bounded(i + 1));
    return polygons;
}

// Closed squares on a lattice, row by row as drawings list them: from any corner several
// others lie exactly as far.
Polygons latticeSquares(int columns, int rows, double pitch, int copies)
{
    Polygons result;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            for (int c = 0; c < copies; ++c)
                result.append(square(x * pitch, y * pitch, pitch * 0.8));
        }
    }
    return result;
}

// Open polylines between points of a small integer lattice: many ends coincide, many lie
// equally far, and some polylines begin and end at the same point.
Polygons latticePolylines(int count, int span, quint32 seed)
{
    QRandomGenerator random(seed);
    Polygons result;
    for (int i = 0; i < count; ++i) {
        const QPointF from(random.bounded(span), random.bounded(span));
        const QPointF to(random.bounded(span), random.bounded(span));
        result.append(QPolygonF({from, (from + to) / 2 + QPointF(0.25, 0), to}));
    }
    return result;
}

Polygons randomPolylines(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    Polygons result;
    for (int i = 0; i < count; ++i) {
        const QPointF from(random.generateDouble() * 300, random.generateDouble() * 200);
        const QPointF to
                = from + QPointF(random.generateDouble() * 20, random.generateDouble() * 20);
        result.append(QPolygonF({from, to}));
    }
    return result;
}

// Copies of a few strokes among others, as a path that repeats the same subpaths gives:
// most ends stand in heaps of equal points, some of them closed contours.
Polygons repeatedStrokes(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    const Polygons strokes{QPolygonF({QPointF(10, 10), QPointF(11, 10)}),
                           QPolygonF({QPointF(11, 10), QPointF(10, 10)}),
                           QPolygonF({QPointF(40, 5), QPointF(40, 9), QPointF(44, 9)}),
                           QPolygonF({QPointF(2, 2), QPointF(6, 2), QPointF(6, 6), QPointF(2, 2)})};
    Polygons result;
    for (int i = 0; i < count; ++i) {
        if (random.bounded(10) == 0)
            result.append(randomPolylines(1, seed + quint32(i)).constFirst());
        else
            result.append(strokes.at(random.bounded(int(strokes.size()))));
    }
    return result;
}

// Every end on one line, in ascending order or not: the point tree becomes a long chain.
Polygons collinearSegments(int count, bool vertical, bool ascending)
{
    Polygons result;
    for (int i = 0; i < count; ++i) {
        const double at = ascending ? i * 3.0 : (i * 37 % count) * 3.0;
        const QPointF from = vertical ? QPointF(5, at) : QPointF(at, 5);
        const QPointF to = vertical ? QPointF(5, at + 2) : QPointF(at + 2, 5);
        result.append(QPolygonF({from, to}));
    }
    return result;
}

// Strokes in rows, some drawn backwards, some closed back on themselves, some single points:
// none has an inside.
Polygons strokesAlone()
{
    Polygons strokes;
    for (int i = 0; i < 300; ++i) {
        const double x = (i % 20) * 2.0;
        const double y = (i / 20) * 1.5;
        const QPointF from(x, y);
        const QPointF to(x + 1 + (i % 7) * 0.01, y + (i % 5 == 0 ? 0.5 : 0.0));
        if (i % 9 == 0)
            strokes.append(QPolygonF({from, to, from}));
        else if (i % 13 == 0)
            strokes.append(QPolygonF({to}));
        else if (i % 2 == 0)
            strokes.append(QPolygonF({to, from}));
        else
            strokes.append(QPolygonF({from, to}));
    }
    return strokes;
}

// One list of sibling nodes over polygons, in their order, for the contour walk to order.
class Siblings
{
public:
    explicit Siblings(Polygons &polygons)
    {
        m_nodes.reserve(std::size_t(polygons.size()));
        for (QPolygonF &polygon : polygons) {
            m_nodes.emplace_back(&polygon);
            m_list.append(&m_nodes.back());
        }
    }

    // The polygons in the order and direction a walk over the list leaves them.
    Polygons walk()
    {
        GCodeCreator::sortBySeekTime(m_list);
        Polygons result;
        for (const Hierarchy *node : std::as_const(m_list))
            result.append(*node->polygon());
        return result;
    }

private:
    std::vector<Hierarchy> m_nodes;
    QList<Hierarchy *> m_list;
};

} // namespace

class tst_ContourOrder : public QObject
{
    Q_OBJECT

private slots:
    void sortByHierarchy_data();
    void sortByHierarchy();
    void sameAsWholeListScan_data();
    void sameAsWholeListScan();
    void sortsOneAfterAnotherSameAsReference_data();
    void sameAsReferenceWhateverTheLayout_data();
    void sameAsReferenceWhateverTheLayout();
    void sortsOneAfterAnotherSameAsReference();
    void walkSameAsReference_data();
    void walkSameAsReference();
    void strokesTurnRoundInTheirStore_data();
    void strokesTurnRoundInTheirStore();
    void contoursWithoutPointsFollowTheWalk_data();
    void contoursWithoutPointsFollowTheWalk();
    void deepNesting();
    void twoThreadsSortAtOnce();
    void cutOrderIsPostOrder();
    void degenerateBoundsAreWidened_data();
    void degenerateBoundsAreWidened();
    void compareQPointF_data();
    void compareQPointF();
};

void tst_ContourOrder::sortByHierarchy_data()
{
    QTest::addColumn<Polygons>("input");
    QTest::addColumn<Polygons>("expected");

    QTest::newRow("empty") << Polygons() << Polygons();
    const QPolygonF lone({QPointF(10, 0), QPointF(0, 0)});
    QTest::newRow("single-open-polyline-never-reversed") << Polygons{lone} << Polygons{lone};

    const QPolygonF outer = square(20, 20, 20);
    const QPolygonF inner = square(25, 25, 5);
    const QPolygonF apart = square(50, 0, 10);
    QTest::newRow("inner-square-first")
            << Polygons{outer, apart, inner} << Polygons{inner, outer, apart};
    const QPolygonF nearApart = square(5, 0, 10);
    QTest::newRow("nearer-top-level-square-first")
            << Polygons{outer, nearApart, inner} << Polygons{nearApart, inner, outer};

    const QPolygonF a({QPointF(10, 0), QPointF(0, 0)});
    const QPolygonF b({QPointF(20, 0), QPointF(30, 0)});
    QTest::newRow("open-polyline-entered-at-nearest-end")
            << Polygons{b, a} << Polygons{reversed(a), b};
    const QPolygonF c({QPointF(40, 0), QPointF(31, 0)});
    QTest::newRow("walk-continues-from-reversed-end")
            << Polygons{c, b, a} << Polygons{reversed(a), b, reversed(c)};

    // O holds the hole H1, which holds the island J, and the hole H2.
    const QPolygonF o = square(0, 0, 100);
    const QPolygonF h1 = square(10, 10, 40);
    const QPolygonF j = square(20, 20, 10);
    const QPolygonF h2 = square(60, 60, 30);
    QTest::newRow("nested-holes-lone-outline-keeps-area-order")
            << Polygons{o, h1, j, h2} << Polygons{h2, j, h1, o};
    const QPolygonF beside = square(200, 0, 10);
    QTest::newRow("nested-holes-walked-beside-another-outline")
            << Polygons{beside, o, h1, j, h2} << Polygons{j, h1, h2, o, beside};

    const QPolygonF line({QPointF(2, 5), QPointF(8, 5)});
    const QPolygonF frame = square(0, 0, 10);
    const QPolygonF far = square(50, 50, 1);
    QTest::newRow("horizontal-line-inside-outline")
            << Polygons{frame, far, line} << Polygons{line, frame, far};

    // Bounds contain, outline does not: an L shape around a square in its notch.
    const QPolygonF ell({QPointF(0, 0), QPointF(30, 0), QPointF(30, 10), QPointF(10, 10),
                         QPointF(10, 30), QPointF(0, 30), QPointF(0, 0)});
    const QPolygonF notch = square(15, 15, 5);
    QTest::newRow("rectangle-inside-but-outline-outside")
            << Polygons{ell, notch} << Polygons{ell, notch};
}

void tst_ContourOrder::sortByHierarchy()
{
    QFETCH(Polygons, input);
    QFETCH(Polygons, expected);
    GCodeCreator::sortByHierarchy(input);
    QCOMPARE(input, expected);
}

void tst_ContourOrder::sameAsWholeListScan_data()
{
    QTest::addColumn<int>("groups");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("few") << 20 << 1u;
    QTest::newRow("crowded") << 400 << 2u;
    QTest::newRow("crowded-other-seed") << 400 << 3u;
}

// The containment index must choose exactly the container the whole-list scan chooses.
void tst_ContourOrder::sameAsWholeListScan()
{
    QFETCH(int, groups);
    QFETCH(quint32, seed);
    Polygons polygons = scatteredShapes(groups, seed);
    const Polygons expected = referenceSort(polygons);
    GCodeCreator::sortByHierarchy(polygons);
    QCOMPARE(polygons.size(), expected.size());
    QCOMPARE(polygons, expected);
}

void tst_ContourOrder::sortsOneAfterAnotherSameAsReference_data()
{
    QTest::addColumn<Polygons>("input");
    QTest::newRow("nested-shapes") << scatteredShapes(1200, 21);
    QTest::newRow("repeated-strokes-among-squares")
            << shuffled(repeatedStrokes(2500, 24) + latticeSquares(10, 10, 12, 1), 25);
    // Enough ends at the top level for the point tree to be filled place by place.
    QTest::newRow("many-lattice-squares-shuffled") << shuffled(latticeSquares(92, 92, 12, 1), 22);
    QTest::newRow("many-random-polylines") << randomPolylines(8400, 23);
}

// The memory one sort leaves behind is taken up by the next, of another size, and a walk of
// nested lists reuses what the walk of the list before it took: none of it may show in
// the order.
void tst_ContourOrder::sortsOneAfterAnotherSameAsReference()
{
    QFETCH(Polygons, input);
    const Polygons expected = referenceSort(input);
    const Polygons other = scatteredShapes(60, 24);
    const Polygons otherExpected = referenceSort(other);
    for (int round = 0; round < 2; ++round) {
        Polygons polygons = input;
        GCodeCreator::sortByHierarchy(polygons);
        QCOMPARE(coordinates(polygons), coordinates(expected));
        polygons = other;
        GCodeCreator::sortByHierarchy(polygons);
        QCOMPARE(coordinates(polygons), coordinates(otherExpected));
    }
}

void tst_ContourOrder::sameAsReferenceWhateverTheLayout_data()
{
    QTest::addColumn<Polygons>("input");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("empty") << Polygons();
    QTest::newRow("one-contour") << Polygons{square(3, 4, 5)};
    QTest::newRow("contours-without-points")
            << Polygons{QPolygonF(), square(0, 0, 10), QPolygonF(), square(2, 2, 3)};
    // Equal rectangles are containers of each other, and an earlier one in sorted order may
    // have left the top level before a later one looks at it.
    Polygons identical;
    for (int i = 0; i < 200; ++i)
        identical.append(i % 3 == 0 ? reversed(square(0, 0, 10)) : square(0, 0, 10));
    QTest::newRow("identical-squares") << identical;
    QTest::newRow("identical-squares-around-and-inside")
            << shuffled(identical + latticeSquares(3, 3, 3, 4) + Polygons{square(-5, -5, 30)}, 31);
    // Areas closer than the sort tells apart keep list order, so an outline can come before
    // an outline inside it; whether it still stands at the top level when the inner one
    // looks at it must be settled first, wherever the two lie.
    Polygons nearlyEqual;
    for (int i = 0; i < 30; ++i) {
        const double x = (i % 6) * 25.0;
        const double y = (i / 6) * 25.0;
        nearlyEqual.append(square(x, y, 10));
        nearlyEqual.append(square(x + 0.0005, y + 0.0005, 9.998));
        nearlyEqual.append(square(x, y, 20));
    }
    QTest::newRow("nearly-equal-areas-outer-listed-first") << nearlyEqual.mid(0, 3);
    QTest::newRow("nearly-equal-areas-on-a-lattice") << nearlyEqual;
    Polygons nested;
    for (int i = 0; i < 60; ++i)
        nested.append(square(i, i, 200 - 2 * i));
    QTest::newRow("nested-outermost-first") << nested;
    QTest::newRow("nested-shuffled") << shuffled(nested, 32);
    QTest::newRow("lattice-row-by-row") << latticeSquares(40, 30, 12, 2);
    QTest::newRow("lattice-shuffled") << shuffled(latticeSquares(40, 30, 12, 2), 33);
    QTest::newRow("scattered-shapes") << scatteredShapes(300, 34);
    QTest::newRow("not-numbers-and-huge")
            << shuffled(Polygons{square(nan, 0, 5), square(0, nan, 5), square(1e300, 1e300, 1e299),
                                 square(-1e300, 5, 1e300), square(inf, 0, 1), square(0, 0, inf),
                                 QPolygonF({QPointF(nan, nan), QPointF(1, 1)}), square(0, 0, 50),
                                 square(10, 10, 5), square(10, 10, 5), square(-inf, -inf, 3)}
                                + latticeSquares(5, 5, 4, 1),
                        35);
    QTest::newRow("all-centres-equal")
            << Polygons{square(0, 0, 10), square(4, 4, 2), square(2, 2, 6), square(4.5, 4.5, 1)};
    // Lines drawn over each other: each one's bounds hold the shorter ones', but a line has no
    // inside, closed back on itself or not. A contour without points lies inside whatever holds
    // its bounds, a line too.
    Polygons overEachOther;
    for (int i = 0; i < 90; ++i) {
        const QPointF from(i % 3, 0);
        const QPointF to(i % 3, 1 + i * 0.5);
        if (i % 4 == 0)
            overEachOther.append(QPolygonF({from, to, from}));
        else if (i % 4 == 1)
            overEachOther.append(QPolygonF({from, to, QPointF(i % 3, 0.5)}));
        else
            overEachOther.append(QPolygonF({from, to}));
    }
    overEachOther += latticeSquares(3, 3, 10, 1);
    overEachOther.append(QPolygonF({QPointF(-1, -1), QPointF(5, -1), QPointF(-1, 60)}));
    QTest::newRow("lines-over-each-other") << shuffled(overEachOther, 36);
    QTest::newRow("lines-over-each-other-and-contours-without-points")
            << shuffled(overEachOther + Polygons(5, QPolygonF()), 37);
    // Strokes and dashes alone: no contour goes inside another, and the walk takes them as
    // one list.
    const Polygons strokes = strokesAlone();
    QTest::newRow("strokes-alone-row-by-row") << strokes;
    QTest::newRow("strokes-alone-shuffled") << shuffled(strokes, 38);
    QTest::newRow("strokes-alone-repeated")
            << Polygons(50, QPolygonF({QPointF(1, 1), QPointF(2, 1)}));
    Polygons pointsOnALine;
    for (int i = 0; i < 40; ++i)
        pointsOnALine.append(QPolygonF({QPointF(0, i * 0.25 - 5), QPointF(0, 5 - i * 0.25)}));
    pointsOnALine.append(QPolygonF({QPointF(0, 1)}));
    pointsOnALine.append(QPolygonF());
    QTest::newRow("lines-around-a-point-and-a-contour-without-points") << pointsOnALine;
    // A line whose ends differ by less than QPointF tells apart is not closed back on itself,
    // and winds around a hair-thin band.
    QTest::newRow("hair-thin-contours-hold-points") << Polygons{
            QPolygonF({QPointF(0.00001, 0), QPointF(0.00002, 0.5e-13)}),
            QPolygonF({QPointF(0, 0), QPointF(0, 1e-13)}), QPolygonF({QPointF(2.5, 2.5 - 1e-15)}),
            QPolygonF({QPointF(0, 0), QPointF(5, 5), QPointF(1e-13, 0)})};
}

// Wherever the sort lays its nodes out, the hierarchy, the order and the directions are those
// of the whole-list scan in list order.
void tst_ContourOrder::sameAsReferenceWhateverTheLayout()
{
    QFETCH(Polygons, input);
    const Polygons expected = referenceSort(input);
    Polygons polygons = input;
    GCodeCreator::sortByHierarchy(polygons);
    QCOMPARE(coordinates(polygons), coordinates(expected));
}

void tst_ContourOrder::walkSameAsReference_data()
{
    QTest::addColumn<Polygons>("contours");
    QTest::newRow("few-lattice-polylines") << latticePolylines(12, 4, 1);
    QTest::newRow("lattice-squares-row-by-row") << latticeSquares(30, 20, 12, 1);
    QTest::newRow("lattice-squares-shuffled") << shuffled(latticeSquares(30, 20, 12, 1), 2);
    QTest::newRow("lattice-squares-duplicated") << latticeSquares(15, 12, 5, 3);
    QTest::newRow("lattice-squares-duplicated-shuffled")
            << shuffled(latticeSquares(15, 12, 5, 3), 3);
    QTest::newRow("lattice-polylines-crowded") << latticePolylines(600, 8, 4);
    QTest::newRow("lattice-polylines-sparse") << latticePolylines(600, 40, 5);
    QTest::newRow("random-polylines") << randomPolylines(800, 6);
    QTest::newRow("collinear-ascending") << collinearSegments(500, false, true);
    QTest::newRow("collinear-vertical-ascending") << collinearSegments(500, true, true);
    QTest::newRow("collinear-scattered") << collinearSegments(500, false, false);
    QTest::newRow("squares-and-polylines")
            << shuffled(latticeSquares(12, 10, 6, 1) + latticePolylines(300, 70, 7), 8);
    QTest::newRow("repeated-strokes") << repeatedStrokes(2500, 14);
    // Lists large enough for the point tree to be filled place by place.
    QTest::newRow("many-random-polylines") << randomPolylines(12000, 9);
    QTest::newRow("many-lattice-squares-shuffled") << shuffled(latticeSquares(100, 90, 12, 1), 10);
    QTest::newRow("many-lattice-polylines-crowded") << latticePolylines(10000, 60, 11);
}

// The order and direction of the contours must be exactly those of the rule's own walk,
// including every choice between equally near ends.
void tst_ContourOrder::walkSameAsReference()
{
    QFETCH(Polygons, contours);
    const Polygons expected = referenceWalk(contours);

    Polygons polygons = contours;
    Siblings siblings(polygons);
    Polygons actual = siblings.walk();
    QCOMPARE(actual.size(), contours.size());
    QCOMPARE(coordinates(actual), coordinates(expected));

    // A second walk over the same nodes enters each contour at the ends the first one left it
    // with, reversed ones included.
    actual = siblings.walk();
    QCOMPARE(coordinates(actual), coordinates(referenceWalk(expected)));
}

void tst_ContourOrder::strokesTurnRoundInTheirStore_data()
{
    QTest::addColumn<Polygons>("contours");
    QTest::addColumn<bool>("nested");
    QTest::newRow("collinear-scattered") << collinearSegments(500, false, false) << false;
    QTest::newRow("strokes-alone") << strokesAlone() << false;
    QTest::newRow("strokes-alone-shuffled") << shuffled(strokesAlone(), 16) << false;
    QTest::newRow("repeated-strokes") << repeatedStrokes(2500, 14) << true;
    QTest::newRow("squares-and-strokes")
            << shuffled(latticeSquares(12, 10, 6, 1) + collinearSegments(300, false, false), 15)
            << true;
}

// Polygons that look at points they do not own are sorted as their copies are; where no
// contour holds another, those the walk turns round are turned round where they lie, without
// a copy each.
void tst_ContourOrder::strokesTurnRoundInTheirStore()
{
    QFETCH(Polygons, contours);
    QFETCH(bool, nested);
    QList<QPointF> store;
    for (const QPolygonF &contour : std::as_const(contours))
        store += contour;
    QPointF *const points = store.data();
    Polygons views;
    qsizetype at = 0;
    for (const QPolygonF &contour : std::as_const(contours)) {
        views.append(QList<QPointF>(
                QArrayDataPointer<QPointF>::fromRawData(points + at, contour.size())));
        at += contour.size();
    }
    GCodeCreator::sortByHierarchy(views, {points, std::size_t(store.size())});
    const Polygons expected = referenceSort(contours);
    QCOMPARE(coordinates(views), coordinates(expected));
    QVERIFY(views != contours);
    if (nested)
        return;
    const std::less<const QPointF *> before;
    for (const QPolygonF &view : std::as_const(views)) {
        QVERIFY(!before(view.constData(), points)
                && !before(points + store.size(), view.constData() + view.size()));
    }
}

void tst_ContourOrder::contoursWithoutPointsFollowTheWalk_data()
{
    QTest::addColumn<Polygons>("contours");
    QTest::addColumn<int>("emptyEvery");
    QTest::newRow("few") << randomPolylines(30, 12) << 7;
    QTest::newRow("many") << randomPolylines(9000, 13) << 1000;
}

// A contour without points has no end to be walked to: the others are walked as if it were not
// there, and it follows them.
void tst_ContourOrder::contoursWithoutPointsFollowTheWalk()
{
    QFETCH(Polygons, contours);
    QFETCH(int, emptyEvery);

    Polygons polygons;
    int empty = 0;
    for (int i = 0; i < contours.size(); ++i) {
        if (i % emptyEvery == 0) {
            polygons.append(QPolygonF());
            ++empty;
        }
        polygons.append(contours[i]);
    }
    QCOMPARE(coordinates(Siblings(polygons).walk()),
             coordinates(referenceWalk(contours) + Polygons(empty, QPolygonF())));
}

// Concentric outlines nest as deep as the drawing goes; nothing may recurse along them.
void tst_ContourOrder::deepNesting()
{
    const int count = 3000;
    Polygons polygons;
    for (int i = 0; i < count; ++i)
        polygons.append(square(-i, -i, 1 + 2 * i));
    polygons.append(square(-5000, 0, 1)); // a second outline starts the walk at the top
    GCodeCreator::sortByHierarchy(polygons);
    QCOMPARE(polygons.size(), count + 1);
    for (int i = 0; i < count; ++i)
        QCOMPARE(polygons.at(i).boundingRect(), QRectF(-i, -i, 1 + 2 * i, 1 + 2 * i));
}

void tst_ContourOrder::twoThreadsSortAtOnce()
{
    const Polygons first = scatteredShapes(1500, 11);
    const Polygons second = scatteredShapes(1500, 12);
    const Polygons expectedFirst = referenceSort(first);
    const Polygons expectedSecond = referenceSort(second);

    for (int round = 0; round < 3; ++round) {
        Polygons a = first;
        Polygons b = second;
        std::unique_ptr<QThread> one(QThread::create([&a] { GCodeCreator::sortByHierarchy(a); }));
        std::unique_ptr<QThread> two(QThread::create([&b] { GCodeCreator::sortByHierarchy(b); }));
        one->start();
        two->start();
        QVERIFY(one->wait(60000));
        QVERIFY(two->wait(60000));
        QCOMPARE(a, expectedFirst);
        QCOMPARE(b, expectedSecond);
    }
}

void tst_ContourOrder::cutOrderIsPostOrder()
{
    QPolygonF p[5];
    Hierarchy root(&p[0]), a(&p[1]), b(&p[2]), a1(&p[3]), a2(&p[4]);
    root.addChild(&a);
    root.addChild(&b);
    a.addChild(&a1);
    a.addChild(&a2);
    QCOMPARE(GCodeCreator::getHierarchyListByCutOrder(&root),
             (QList<Hierarchy *>{&a1, &a2, &a, &b, &root}));
    QCOMPARE(GCodeCreator::getHierarchyListByCutOrder(&b), (QList<Hierarchy *>{&b}));
    QVERIFY(!a1.parent()); // addChild leaves the parent to the caller
}

void tst_ContourOrder::degenerateBoundsAreWidened_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<QRectF>("bounds");
    QTest::newRow("horizontal-line")
            << QPolygonF({QPointF(1, 2), QPointF(5, 2)}) << QRectF(1, 1.9999, 4, 0.0002);
    QTest::newRow("vertical-line")
            << QPolygonF({QPointF(3, 0), QPointF(3, 4)}) << QRectF(2.9999, 0, 0.0002, 4);
    QTest::newRow("point") << QPolygonF({QPointF(3, 4)}) << QRectF(2.9999, 3.9999, 0.0002, 0.0002);
    QTest::newRow("square") << square(0, 0, 2) << QRectF(0, 0, 2, 2);
}

void tst_ContourOrder::degenerateBoundsAreWidened()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(QRectF, bounds);
    const Hierarchy node(&polygon);
    QCOMPARE(node.bounds(), bounds);
    QCOMPARE(node.boundsArea(), node.bounds().width() * node.bounds().height());
}

void tst_ContourOrder::compareQPointF_data()
{
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("rounds-down-to-same") << QPointF(1.004, 2.0) << QPointF(1.0, 2.0) << true;
    QTest::newRow("rounds-up-apart") << QPointF(1.006, 2.0) << QPointF(1.0, 2.0) << false;
    QTest::newRow("negative-same") << QPointF(-1.006, 0) << QPointF(-1.01, 0) << true;
    QTest::newRow("around-zero") << QPointF(0.004, 0) << QPointF(-0.004, 0) << true;
    QTest::newRow("y-differs") << QPointF(5, 1.0) << QPointF(5, 1.02) << false;
    QTest::newRow("half-away-from-zero") << QPointF(0.125, 0) << QPointF(0.13, 0) << true;
}

void tst_ContourOrder::compareQPointF()
{
    QFETCH(QPointF, a);
    QFETCH(QPointF, b);
    QFETCH(bool, equal);
    QCOMPARE(GCodeCreator::compareQPointF(a, b), equal);
    QCOMPARE(GCodeCreator::compareQPointF(b, a), equal);
}

QTEST_GUILESS_MAIN(tst_ContourOrder)
#include "tst_contourorder.moc"

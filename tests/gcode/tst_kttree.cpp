#include "support/referencepointtree.h"

#include <gcode/kttree.h>

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

using Points = QList<QPointF>;

namespace {

using RefNode = reference::PointNode;

// Same shape: same points at the same places, walked side by side.
bool sameShape(kt::Tree &tree, const kt::Node *node, const RefNode *ref, int depth)
{
    std::vector<std::tuple<const kt::Node *, const RefNode *, int>> pending{{node, ref, depth}};
    while (!pending.empty()) {
        const auto [n, r, d] = pending.back();
        pending.pop_back();
        if (!n || !r) {
            if (n || r)
                return false;
            continue;
        }
        const bool samePoint = (n->point.x() == r->point.x()
                                || (std::isnan(n->point.x()) && std::isnan(r->point.x())))
                               && (n->point.y() == r->point.y()
                                   || (std::isnan(n->point.y()) && std::isnan(r->point.y())));
        if (!samePoint || n->axis != r->axis || tree.depth(n) != d)
            return false;
        // Subtree boxes; those holding a coordinate that is not a number are left out.
        auto same = [](double a, double b) {
            return a == b || std::isnan(a) || std::isnan(b);
        };
        const kt::Bounds bounds = tree.bounds(n);
        if (!same(bounds.minX, r->minX) || !same(bounds.maxX, r->maxX)
            || !same(bounds.minY, r->minY) || !same(bounds.maxY, r->maxY))
            return false;
        pending.emplace_back(tree.left(n), r->left.get(), d + 1);
        pending.emplace_back(tree.right(n), r->right.get(), d + 1);
    }
    return true;
}

Points randomPoints(int count, quint32 seed, bool integerGrid)
{
    QRandomGenerator random(seed);
    Points points;
    for (int i = 0; i < count; ++i) {
        if (integerGrid)
            points.append(QPointF(random.bounded(8), random.bounded(8)));
        else
            points.append(
                    QPointF(random.generateDouble() * 200 - 100, random.generateDouble() * 50));
    }
    return points;
}

Points sortedPoints(int count, double dx, double dy)
{
    Points points;
    for (int i = 0; i < count; ++i)
        points.append(QPointF(i * dx, i * dy));
    return points;
}

// Clusters far apart, each a few hundredths across: many points share the top's free places.
Points clusteredPoints(int count, int clusters, quint32 seed)
{
    QRandomGenerator random(seed);
    Points centres;
    for (int c = 0; c < clusters; ++c)
        centres.append(QPointF(random.generateDouble() * 1000, random.generateDouble() * 1000));
    Points points;
    for (int i = 0; i < count; ++i) {
        const QPointF centre = centres[random.bounded(clusters)];
        points.append(centre
                      + QPointF(random.generateDouble() * 0.02, random.generateDouble() * 0.02));
    }
    return points;
}

// A grid listed row by row, each point twice, as the two ends of closed contours come.
Points rowsOfPoints(int columns, int rows, quint32 shuffleSeed)
{
    Points points;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x)
            points << QPointF(x * 3.0, y * 2.0) << QPointF(x * 3.0, y * 2.0);
    }
    if (shuffleSeed) {
        QRandomGenerator random(shuffleSeed);
        for (qsizetype i = points.size() - 1; i > 0; --i)
            points.swapItemsAt(i, random.bounded(i + 1));
    }
    return points;
}

Points withPointAt(Points points, qsizetype at, const QPointF &point)
{
    points[at] = point;
    return points;
}

// Each of values copies times, copies of a point apart or side by side.
Points repeated(const Points &values, int copies, bool sideBySide)
{
    Points points;
    for (int c = 0; c < copies * int(values.size()); ++c) {
        const int value = sideBySide ? c / copies : c % int(values.size());
        points.append(values[value]);
    }
    return points;
}

// Points on one line through the origin at random steps along direction, some equal.
Points onLine(int count, const QPointF &direction, quint32 seed)
{
    QRandomGenerator random(seed);
    Points points;
    for (int i = 0; i < count; ++i)
        points.append(direction * double(random.bounded(count / 2)));
    return points;
}

// A line in dashes: each dash's end is where the next begins, as in a polyline cut up.
Points dashesEndToEnd(int dashes, const QPointF &step)
{
    Points points;
    for (int d = 0; d < dashes; ++d)
        points << step * double(d) << step * double(d + 1);
    return points;
}

bool samePoint(const QPointF &a, const QPointF &b)
{
    auto same = [](double x, double y) {
        return x == y || (std::isnan(x) && std::isnan(y));
    };
    return same(a.x(), b.x()) && same(a.y(), b.y());
}

// Every third point comes without payload, as the far end of a closed contour does: it
// shapes the tree but is never an answer.
std::optional<kt::Data> payloadOf(int i)
{
    if (i % 3 == 2)
        return std::nullopt;
    return kt::Data{i, i % 3 == 1};
}

} // namespace

class tst_KtTree : public QObject
{
    Q_OBJECT

private slots:
    void emptyTree();
    void allUsedTree();
    void duplicateGoesRight();
    void sameAsRecursiveTree_data();
    void sameAsRecursiveTree();
    void nearestEqualsBruteForce_data();
    void nearestEqualsBruteForce();
    void sortedPointsDoNotExhaustStack_data();
    void sortedPointsDoNotExhaustStack();
    void insertAllSameAsOneByOne_data();
    void insertAllSameAsOneByOne();
    void degenerateSetsEqualBruteForce_data();
    void degenerateSetsEqualBruteForce();
};

void tst_KtTree::emptyTree()
{
    kt::Tree tree;
    for (bool skipUsed : {false, true}) {
        const kt::Tuple answer = tree.nearest(QPointF(1, 2), skipUsed);
        QVERIFY(!answer.node);
        QVERIFY(std::isinf(answer.distsq) && answer.distsq > 0);
        QCOMPARE(answer.distsq, kt::Tuple::DistsqUndefined);
    }
}

void tst_KtTree::allUsedTree()
{
    kt::Tree tree;
    std::vector<kt::Node *> nodes;
    for (const QPointF &p : {QPointF(0, 0), QPointF(1, 1), QPointF(-1, 3), QPointF(2, -2)})
        nodes.push_back(tree.insert(p, kt::Data{0, false}));
    // One cleared through the tree, the others by hand as a caller may do.
    tree.clearData(nodes[0]);
    for (std::size_t i = 1; i < nodes.size(); ++i)
        nodes[i]->markUsed();
    const kt::Tuple skipped = tree.nearest(QPointF(0.5, 0.5), true);
    QVERIFY(!skipped.node);
    QCOMPARE(skipped.distsq, kt::Tuple::DistsqUndefined);
    const kt::Tuple any = tree.nearest(QPointF(0.9, 0.9), false);
    QCOMPARE(any.node, nodes[1]);
}

void tst_KtTree::duplicateGoesRight()
{
    kt::Tree tree;
    kt::Node *first = tree.insert(QPointF(3, 4), kt::Data{1, false});
    kt::Node *second = tree.insert(QPointF(3, 4), kt::Data{2, true});
    QCOMPARE(tree.root, first);
    QCOMPARE(tree.right(first), second);
    QVERIFY(!tree.left(first));
    QCOMPARE(int(second->axis), 1);
    QCOMPARE(tree.depth(second), 1);
    QCOMPARE(second->data().index, 2);
    // The node met first wins a tie: the parent before its subtree.
    QCOMPARE(tree.nearest(QPointF(3, 4), true).node, first);
    tree.clearData(first);
    QCOMPARE(tree.nearest(QPointF(3, 4), true).node, second);
}

void tst_KtTree::sameAsRecursiveTree_data()
{
    QTest::addColumn<Points>("points");
    // Small trees are searched node by node, large ones through a balanced index.
    QTest::newRow("small-integer-grid") << randomPoints(40, 31, true);
    QTest::newRow("random") << randomPoints(3000, 7, false);
    QTest::newRow("integer-grid-many-ties") << randomPoints(3000, 11, true);
    QTest::newRow("sorted-diagonal") << sortedPoints(1500, 1, 1);
    QTest::newRow("sorted-horizontal") << sortedPoints(1500, 0.5, 0);
    QTest::newRow("sorted-descending") << sortedPoints(1500, -1, -0.25);
    Points grid; // row by row, as drawings often list their end points
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            grid << QPointF(x, y) << QPointF(x, y);
    QTest::newRow("row-major-grid-with-duplicates") << grid;
    // Rows walked to and fro with every other point back at the row's start: an insertion
    // lands now beside the one before, now far from it.
    Points zigzag;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const double at = y % 2 ? 39 - x : x;
            zigzag << QPointF(at, y) << QPointF(at + 0.5, y + 0.25) << QPointF(0, y);
        }
    }
    QTest::newRow("zigzag-rows-and-returns") << zigzag;
    Points mixed = sortedPoints(800, 1, 0) + randomPoints(800, 3, false) + sortedPoints(800, -1, 2);
    QTest::newRow("sorted-then-random-then-sorted") << mixed;
    // Distances that overflow or are not numbers take the node-by-node search.
    QTest::newRow("far-outlier") << (randomPoints(500, 13, true) << QPointF(1e200, 3));
    QTest::newRow("not-a-number") << (randomPoints(500, 17, true) << QPointF(std::nan(""), 1));
}

// Shape and every answer of a full ordering walk (query, clear, query from the answer) must
// match the recursive tree, including which of several equally near points is chosen.
void tst_KtTree::sameAsRecursiveTree()
{
    QFETCH(Points, points);

    kt::Tree tree;
    std::unique_ptr<RefNode> ref;
    std::vector<RefNode *> refByIndex(points.size());
    for (int i = 0; i < points.size(); ++i) {
        tree.insert(points[i], kt::Data{i, false});
        reference::insert(ref, points[i], i);
    }
    QVERIFY(sameShape(tree, tree.root, ref.get(), 0));
    std::vector<RefNode *> pending{ref.get()};
    while (!pending.empty()) {
        RefNode *r = pending.back();
        pending.pop_back();
        refByIndex[std::size_t(r->index)] = r;
        if (r->left)
            pending.push_back(r->left.get());
        if (r->right)
            pending.push_back(r->right.get());
    }

    QRandomGenerator random(5);
    QPointF current(0, 0);
    for (int step = 0; step < points.size(); ++step) {
        const kt::Tuple answer = tree.nearest(current, true);
        const auto expected = reference::nearest(*ref, current, true);
        QVERIFY(answer.node);
        QCOMPARE(answer.node->data().index, expected.first->index);
        QCOMPARE(answer.distsq, expected.second);
        // Searches without skipping see used points as well.
        const QPointF probe(std::round(random.generateDouble() * 20),
                            std::round(random.generateDouble() * 20));
        const kt::Tuple plain = tree.nearest(probe, false);
        const auto plainExpected = reference::nearest(*ref, probe, false);
        QCOMPARE(plain.node->order, plainExpected.first->index);
        QCOMPARE(plain.distsq, plainExpected.second);

        current = answer.node->point + QPointF(0.5, 0.0) * (step % 3);
        refByIndex[std::size_t(expected.first->index)]->used = true;
        tree.clearData(answer.node);
    }
    QVERIFY(!tree.nearest(current, true).node);
}

void tst_KtTree::nearestEqualsBruteForce_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<bool>("skipUsed");
    QTest::addColumn<bool>("byHandAfterSearch");
    QTest::newRow("random") << randomPoints(2000, 21, false) << false << false;
    QTest::newRow("random-half-used") << randomPoints(2000, 22, false) << true << false;
    QTest::newRow("ties-half-used") << randomPoints(500, 23, true) << true << false;
    QTest::newRow("single-point") << Points{QPointF(5, 5)} << false << false;
    // Payloads let go of by hand once the tree has been searched: the search keeps what it
    // learnt of the used points from before, and must still pass over these.
    QTest::newRow("random-half-used-by-hand") << randomPoints(2000, 24, false) << true << true;
    QTest::newRow("ties-half-used-by-hand") << randomPoints(500, 25, true) << true << true;
}

void tst_KtTree::nearestEqualsBruteForce()
{
    QFETCH(Points, points);
    QFETCH(bool, skipUsed);
    QFETCH(bool, byHandAfterSearch);

    kt::Tree tree;
    std::vector<kt::Node *> nodes;
    for (int i = 0; i < points.size(); ++i)
        nodes.push_back(tree.insert(points[i], kt::Data{i, false}));
    std::vector<bool> used(points.size(), false);
    if (byHandAfterSearch)
        QVERIFY(tree.nearest(QPointF(0, 0), skipUsed).node);
    if (skipUsed) {
        for (std::size_t i = 0; i < nodes.size(); i += 2) {
            if (byHandAfterSearch) {
                nodes[i]->markUsed();
            } else {
                tree.clearData(nodes[i]);
            }
            used[i] = true;
        }
    }

    QRandomGenerator random(99);
    for (int q = 0; q < 500; ++q) {
        const QPointF query(random.generateDouble() * 240 - 120, random.generateDouble() * 70 - 10);
        double best = INFINITY;
        for (int i = 0; i < points.size(); ++i) {
            if (skipUsed && used[std::size_t(i)])
                continue;
            const double dx = query.x() - points[i].x();
            const double dy = query.y() - points[i].y();
            best = std::min(best, dx * dx + dy * dy);
        }
        const kt::Tuple answer = tree.nearest(query, skipUsed);
        QVERIFY(answer.node);
        QCOMPARE(answer.distsq, best);
        const QPointF d = answer.node->point - query;
        QCOMPARE(d.x() * d.x() + d.y() * d.y(), best);
        if (skipUsed)
            QVERIFY(!answer.node->isUsed());
    }
}

void tst_KtTree::sortedPointsDoNotExhaustStack_data()
{
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::newRow("ascending-x") << 0.01 << 0.0;
    QTest::newRow("diagonal") << 0.01 << 0.01;
    QTest::newRow("descending-y") << 0.0 << -0.01;
}

// End points in sorted order make the tree one long chain; insertion, search and
// destruction must not recurse along it.
void tst_KtTree::sortedPointsDoNotExhaustStack()
{
    QFETCH(double, dx);
    QFETCH(double, dy);
    const int count = 200000;

    auto tree = std::make_unique<kt::Tree>();
    kt::Node *last = nullptr;
    for (int i = 0; i < count; ++i)
        last = tree->insert(QPointF(i * dx, i * dy), kt::Data{i, false});
    QCOMPARE(tree->depth(last), count - 1);

    for (int i : {0, 1, count / 2, count - 2, count - 1}) {
        const QPointF query(i * dx + dx * 0.25, i * dy + dy * 0.25);
        const kt::Tuple answer = tree->nearest(query, true);
        QVERIFY(answer.node);
        QCOMPARE(answer.node->data().index, i);
    }
    const kt::Tuple beyond = tree->nearest(QPointF(count * dx * 2, count * dy * 2), false);
    QCOMPARE(beyond.node, last);
    tree.reset();
}

void tst_KtTree::insertAllSameAsOneByOne_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<int>("oneByOneFirst");
    // Whether the nodes must come out in another order than the points: the rows that have to
    // take the way by place, so that it is compared at all.
    QTest::addColumn<bool>("byPlace");
    // Points inserted one by one after the others, which find their places without what the
    // tree kept while it was filled.
    QTest::addColumn<int>("later");
    // Whether the tree is searched before the later points go in.
    QTest::addColumn<bool>("searched");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("empty") << Points() << 0 << false << 0 << false;
    QTest::newRow("few") << randomPoints(300, 41, false) << 0 << false << 0 << false;
    QTest::newRow("random") << randomPoints(24000, 42, false) << 0 << true << 0 << false;
    QTest::newRow("just-over-the-batch-size")
            << randomPoints(16390, 43, false) << 0 << true << 0 << false;
    QTest::newRow("rows") << rowsOfPoints(150, 80, 0) << 0 << false << 0 << false;
    QTest::newRow("rows-shuffled") << rowsOfPoints(150, 80, 44) << 0 << true << 0 << false;
    QTest::newRow("many-duplicates") << randomPoints(17000, 45, true) << 0 << true << 0 << false;
    QTest::newRow("clustered") << clusteredPoints(24000, 25, 46) << 0 << true << 0 << false;
    QTest::newRow("not-a-number-among-the-first")
            << withPointAt(randomPoints(20000, 47, false), 7, QPointF(nan, 1)) << 0 << false << 0
            << false;
    QTest::newRow("infinity-among-the-later")
            << withPointAt(randomPoints(20000, 48, false), 15000, QPointF(3, inf)) << 0 << false
            << 0 << false;
    QTest::newRow("not-a-number-last")
            << withPointAt(randomPoints(20000, 49, false), 19999, QPointF(nan, nan)) << 0 << false
            << 0 << false;
    QTest::newRow("tree-not-empty") << randomPoints(20000, 50, false) << 100 << false << 0 << false;
    QTest::newRow("points-after-a-fill")
            << randomPoints(24000, 52, false) << 0 << true << 300 << false;
    QTest::newRow("rows-after-a-search") << rowsOfPoints(150, 80, 0) << 0 << false << 3000 << true;
}

// Node for node the tree that insertion point by point makes, with the same payloads and the
// same answers, ties included.
void tst_KtTree::insertAllSameAsOneByOne()
{
    QFETCH(Points, points);
    QFETCH(int, oneByOneFirst);
    QFETCH(bool, byPlace);
    QFETCH(int, later);
    QFETCH(bool, searched);
    const auto count = std::size_t(points.size());

    kt::Tree expected;
    std::vector<kt::Node *> expectedNodes;
    for (std::size_t i = 0; i < count; ++i)
        expectedNodes.push_back(expected.insert(points[qsizetype(i)], payloadOf(int(i))));

    kt::Tree tree;
    std::vector<kt::Node *> nodes;
    for (int i = 0; i < oneByOneFirst; ++i)
        nodes.push_back(tree.insert(points[i], payloadOf(i)));
    const std::size_t first = nodes.size();
    const std::vector<kt::Node *> rest = tree.insertAll(
            count - first - std::size_t(later),
            [&](std::size_t i) { return points[qsizetype(first + i)]; },
            [&](std::size_t i) { return payloadOf(int(first + i)); });
    nodes.insert(nodes.end(), rest.begin(), rest.end());
    if (searched)
        QVERIFY(tree.nearest(points.constFirst(), false).node);
    for (std::size_t i = count - std::size_t(later); i < count; ++i)
        nodes.push_back(tree.insert(points[qsizetype(i)], payloadOf(int(i))));
    QCOMPARE(nodes.size(), count);
    if (byPlace) {
        bool reordered = false;
        for (std::size_t i = 0; i < count && !reordered; ++i)
            reordered = nodes[i]->order != int(i);
        QVERIFY(reordered);
    }

    // Side by side from the roots; the pairing must be the one of the points.
    std::unordered_map<const kt::Node *, kt::Node *> counterpart;
    std::vector<std::pair<kt::Node *, kt::Node *>> pending{{expected.root, tree.root}};
    while (!pending.empty()) {
        const auto [e, n] = pending.back();
        pending.pop_back();
        QCOMPARE(!n, !e);
        if (!e)
            continue;
        QVERIFY(samePoint(n->point, e->point));
        QCOMPARE(n->axis, e->axis);
        QCOMPARE(tree.depth(n), expected.depth(e));
        QCOMPARE(n->isUsed(), e->isUsed());
        if (!e->isUsed()) {
            QCOMPARE(n->data().index, e->data().index);
            QCOMPARE(n->data().isEnd, e->data().isEnd);
        }
        QCOMPARE(!tree.parent(n), !expected.parent(e));
        if (expected.parent(e))
            QCOMPARE(tree.parent(n), counterpart.at(expected.parent(e)));
        counterpart.emplace(e, n);
        pending.emplace_back(expected.left(e), tree.left(n));
        pending.emplace_back(expected.right(e), tree.right(n));
    }
    QCOMPARE(counterpart.size(), count);
    for (std::size_t i = 0; i < count; ++i)
        QCOMPARE(nodes[i], counterpart.at(expectedNodes[i]));

    // A stretch of the ordering walk, each answer taken, and searches that see used points.
    QRandomGenerator random(51);
    QPointF current(0, 0);
    for (std::size_t step = 0; step < std::min<std::size_t>(count, 1500); ++step) {
        const kt::Tuple e = expected.nearest(current, true);
        const kt::Tuple n = tree.nearest(current, true);
        QCOMPARE(!n.node, !e.node);
        if (!e.node)
            break;
        QCOMPARE(n.node, counterpart.at(e.node));
        QCOMPARE(n.distsq, e.distsq);
        const QPointF probe(random.generateDouble() * 240 - 120, random.generateDouble() * 70);
        const kt::Tuple ePlain = expected.nearest(probe, false);
        QCOMPARE(tree.nearest(probe, false).node, counterpart.at(ePlain.node));
        current = e.node->point;
        expected.clearData(e.node);
        tree.clearData(n.node);
    }
}

void tst_KtTree::degenerateSetsEqualBruteForce_data()
{
    QTest::addColumn<Points>("points");
    const Points few{QPointF(1, 2), QPointF(-3, 0.5), QPointF(4, 4), QPointF(0, 0)};
    QTest::newRow("one-point-many-times") << repeated({QPointF(2, 3)}, 300, true);
    QTest::newRow("duplicates-apart") << repeated(few, 80, false);
    QTest::newRow("duplicates-side-by-side") << repeated(few, 80, true);
    QTest::newRow("duplicates-of-random") << repeated(randomPoints(100, 61, false), 4, false);
    QTest::newRow("signed-zeros") << repeated(
            {QPointF(0.0, 1), QPointF(-0.0, 1), QPointF(1, -0.0), QPointF(1, 0.0)}, 60, false);
    QTest::newRow("x-axis") << onLine(800, QPointF(0.5, 0), 62);
    QTest::newRow("y-axis") << onLine(800, QPointF(0, -0.5), 63);
    QTest::newRow("diagonal") << onLine(800, QPointF(0.25, 0.25), 64);
    QTest::newRow("x-axis-sorted") << sortedPoints(800, 0.5, 0);
    QTest::newRow("y-axis-sorted") << sortedPoints(800, 0, 0.5);
    QTest::newRow("x-axis-dashes-end-to-end") << dashesEndToEnd(400, QPointF(0.25, 0));
    QTest::newRow("y-axis-dashes-end-to-end") << dashesEndToEnd(400, QPointF(0, 0.25));
}

// The ordering walk over sets that are all on one line or all copies of a few points: every
// answer as near as the nearest that a look at every point finds, never a used one, and the
// very point the recursive tree picks among equally near ones; payloads are let go of through
// the tree and by hand.
void tst_KtTree::degenerateSetsEqualBruteForce()
{
    QFETCH(Points, points);

    kt::Tree tree;
    std::unique_ptr<RefNode> ref;
    std::vector<kt::Node *> nodes;
    std::vector<RefNode *> refNodes;
    for (int i = 0; i < points.size(); ++i) {
        nodes.push_back(tree.insert(points[i], kt::Data{i, false}));
        refNodes.push_back(reference::insert(ref, points[i], i));
    }
    std::vector<bool> used(points.size(), false);
    auto bruteForce = [&](const QPointF &query, bool skipUsed) {
        double best = INFINITY;
        for (int i = 0; i < points.size(); ++i) {
            if (skipUsed && used[std::size_t(i)])
                continue;
            const QPointF d = points[i] - query;
            best = std::min(best, d.x() * d.x() + d.y() * d.y());
        }
        return best;
    };
    auto take = [&](int i, bool byHand) {
        if (byHand) {
            nodes[std::size_t(i)]->markUsed();
        } else {
            tree.clearData(nodes[std::size_t(i)]);
        }
        used[std::size_t(i)] = true;
        refNodes[std::size_t(i)]->used = true;
    };

    QRandomGenerator random(65);
    QPointF current(0, 0);
    for (int step = 0;; ++step) {
        const kt::Tuple answer = tree.nearest(current, true);
        const double best = bruteForce(current, true);
        if (!answer.node) {
            QVERIFY(std::isinf(best));
            break;
        }
        QVERIFY(!answer.node->isUsed());
        const int index = answer.node->data().index;
        QVERIFY(!used[std::size_t(index)]);
        QCOMPARE(answer.distsq, best);
        QCOMPARE(index, reference::nearest(*ref, current, true).first->index);

        // Searches that see used points as well, from points on the set and off it.
        const QPointF probe = random.bounded(2)
                                      ? points[random.bounded(int(points.size()))]
                                      : QPointF(random.bounded(40) - 20, random.bounded(40) - 20);
        const kt::Tuple plain = tree.nearest(probe, false);
        QCOMPARE(plain.distsq, bruteForce(probe, false));
        QCOMPARE(plain.node->order, reference::nearest(*ref, probe, false).first->index);

        current = answer.node->point;
        take(index, false);
        // Now and then a point nobody has found yet is let go of by hand.
        const int other = random.bounded(int(points.size()));
        if (step % 5 == 0 && !used[std::size_t(other)])
            take(other, true);
    }
}

QTEST_GUILESS_MAIN(tst_KtTree)
#include "tst_kttree.moc"

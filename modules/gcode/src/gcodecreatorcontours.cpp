// Contour hierarchy and cut order of stroke items.
#include "gcodecreator.h"

#include "containmentindex_p.h"
#include "kttree.h"
#include "workingmemory_p.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <memory_resource>
#include <utility>
#include <vector>

namespace {

// The GUI thread and the worker that generates for the time estimate may both sort; they
// take turns.
QMutex _sortingMutex;

// The sort's large arrays, kept from one sort to the next like the freed heap; guarded by
// the lock above.
WorkingMemory &workingMemory()
{
    static WorkingMemory memory;
    return memory;
}
// About what the largest drawings' sorts take, beyond the polygons themselves.
constexpr std::size_t KeptWorkingBytes = std::size_t(256) << 20;

// Lets everything go that a sort took from the working memory once its arrays are gone.
struct WorkingMemoryReset
{
    WorkingMemory &memory;
    ~WorkingMemoryReset() { memory.reset(KeptWorkingBytes); }
};

bool liesInside(const QPolygonF &inner, const QPolygonF &outer)
{
    return std::all_of(inner.cbegin(), inner.cend(), [&outer](const QPointF &point) {
        return outer.containsPoint(point, Qt::WindingFill);
    });
}

void walkList(QList<Hierarchy *> &list, std::pmr::memory_resource *memory)
{
    const int count = int(list.size());
    kt::Tree tree(memory);
    // The two ends of each contour, contour i's at 2 i and 2 i + 1, to be cleared together
    // once it is taken: a point whose contour is taken would only be found and passed over
    // later. The ends come from the nodes, so the walk reads no closed contour's polygon,
    // one more place in memory for every contour of a large drawing. The last point of a
    // closed contour lands right below its first point, so the first always wins between
    // them: it goes in as used from the start, where it still shapes the tree. It equals
    // the first point, which stands in for it; only an open contour's polygon is read for
    // its other end.
    auto endAt = [&list](std::size_t end) {
        const Hierarchy *node = list.at(qsizetype(end / 2));
        return end % 2 == 0 || node->isClosed() ? node->firstPoint() : node->polygon()->constLast();
    };
    auto dataAt = [&list](std::size_t end) -> kt::Data * {
        const int i = int(end / 2);
        if (end % 2 == 0)
            return new kt::Data{i, false};
        return list.at(i)->isClosed() ? nullptr : new kt::Data{i, true};
    };
    std::vector<kt::Node *> ends;
    const bool allHavePoints = std::all_of(list.cbegin(), list.cend(),
                                           [](const Hierarchy *node) { return node->hasPoints(); });
    if (allHavePoints) {
        ends = tree.insertAll(2 * std::size_t(count), endAt, dataAt);
    } else {
        ends.assign(2 * std::size_t(count), nullptr);
        for (std::size_t end = 0; end < ends.size(); ++end) {
            if (list.at(qsizetype(end / 2))->hasPoints())
                ends[end] = tree.insert(endAt(end), dataAt(end));
        }
    }

    std::pmr::vector<bool> used(std::size_t(count), false, memory);
    QList<Hierarchy *> ordered;
    ordered.reserve(count);
    QPointF current(0.0, 0.0);
    for (int step = 0; step < 2 * count; ++step) {
        const kt::Tuple found = tree.nearest(current, true);
        if (!found.node)
            break;
        const kt::Data data = *found.node->data;
        kt::Node *const firstEnd = ends[2 * std::size_t(data.index)];
        kt::Node *const lastEnd = ends[2 * std::size_t(data.index) + 1];
        tree.clearData(firstEnd);
        tree.clearData(lastEnd);
        if (used[std::size_t(data.index)])
            continue;
        used[std::size_t(data.index)] = true;
        ordered.append(list.at(data.index));
        // The walk leaves a contour at its other end, which the tree holds as well.
        if (data.isEnd)
            list.at(data.index)->reverse();
        current = (data.isEnd ? firstEnd : lastEnd)->point;
    }
    // A polygon without points has no end to enter it at; it keeps its place after the
    // walked ones.
    for (int i = 0; i < count; ++i) {
        if (!used[std::size_t(i)])
            ordered.append(list.at(i));
    }
    list = std::move(ordered);
}

void walkSiblings(QList<Hierarchy *> &nodes, WorkingMemory *memory)
{
    std::pmr::memory_resource *const resource
            = memory ? static_cast<std::pmr::memory_resource *>(memory)
                     : std::pmr::get_default_resource();
    // Nesting comes from the drawing and may be deep: sibling lists wait on a work list
    // instead of the call stack. Each list starts its own walk from (0, 0), so the order in
    // which lists are taken does not matter.
    std::vector<QList<Hierarchy *> *> pending{&nodes};
    while (!pending.empty()) {
        QList<Hierarchy *> &list = *pending.back();
        pending.pop_back();
        // A single contour is left as it is, and so is everything inside it.
        if (list.size() < 2)
            continue;

        // What one list's walk takes is free again for the next.
        const WorkingMemory::Mark mark = memory ? memory->mark() : WorkingMemory::Mark{};
        walkList(list, resource);
        if (memory)
            memory->rewind(mark);

        for (auto it = list.rbegin(); it != list.rend(); ++it)
            pending.push_back(&(*it)->children());
    }
}

} // namespace

void GCodeCreator::sortByHierarchy(QList<QPolygonF> &polygons)
{
    QMutexLocker locker(&_sortingMutex);
    // Before the arrays, so that it runs after they are gone.
    const WorkingMemoryReset resetAfterwards{workingMemory()};
    WorkingMemory *const memory = &resetAfterwards.memory;

    // The nodes point into the list, so it must not move while they exist.
    QPolygonF *base = polygons.data();
    const int count = int(polygons.size());
    // One block for all nodes; reserved up front, so the pointers below stay valid.
    std::pmr::vector<Hierarchy> owned(memory);
    owned.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        owned.emplace_back(base + i);

    // Areas closer than 0.1 mm^2 count as equal and keep their order. The areas are sorted
    // beside their nodes, so that the sort does not reach into a node at every comparison.
    struct ByArea
    {
        double area;
        Hierarchy *node;
    };
    std::pmr::vector<ByArea> byArea(memory);
    byArea.reserve(owned.size());
    for (Hierarchy &node : owned)
        byArea.push_back({node.boundsArea(), &node});
    std::stable_sort(byArea.begin(), byArea.end(), [](const ByArea &a, const ByArea &b) {
        return std::abs(a.area - b.area) >= 0.1 && a.area < b.area;
    });
    std::pmr::vector<Hierarchy *> sorted(memory);
    sorted.reserve(owned.size());
    for (const ByArea &entry : byArea)
        sorted.push_back(entry.node);
    std::pmr::vector<ByArea>(memory).swap(byArea);

    // Every node goes into the first node, in sorted order, that still stands at the top level
    // and encloses it. Rather than walking the whole top level for every node, the index
    // yields the nodes whose rectangle holds the node's rectangle, which are then tried in
    // sorted order.
    std::pmr::vector<QRectF> rects(memory);
    rects.reserve(sorted.size());
    for (const Hierarchy *node : sorted)
        rects.push_back(node->bounds());
    const ContainmentIndex index(rects, memory);
    std::pmr::vector<bool> topLevel(sorted.size(), true, memory);
    for (int i = 0; i < int(sorted.size()); ++i) {
        Hierarchy *node = sorted[std::size_t(i)];
        for (int candidate : index.containersOf(i)) {
            Hierarchy *container = sorted[std::size_t(candidate)];
            if (!topLevel[std::size_t(candidate)]
                || !liesInside(*node->polygon(), *container->polygon()))
                continue;
            container->addChild(node);
            node->setParent(container);
            topLevel[std::size_t(i)] = false;
            break;
        }
    }

    QList<Hierarchy *> top;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (topLevel[i])
            top.append(sorted[i]);
    }
    walkSiblings(top, memory);

    // Every polygon is taken exactly once and the list is replaced, so each moves over
    // rather than being shared and let go again, which would reach into every polygon's data.
    QList<QPolygonF> result;
    result.reserve(count);
    for (Hierarchy *node : std::as_const(top)) {
        const QList<Hierarchy *> cutOrder = getHierarchyListByCutOrder(node);
        for (const Hierarchy *member : cutOrder)
            result.append(std::move(*member->polygon()));
    }
    polygons = std::move(result);
}

void GCodeCreator::sortBySeekTime(QList<Hierarchy *> &nodes)
{
    // Not under the lock, so the working memory is not for this one.
    walkSiblings(nodes, nullptr);
}

QList<Hierarchy *> GCodeCreator::getHierarchyListByCutOrder(Hierarchy *top)
{
    QList<Hierarchy *> result;
    if (!top)
        return result;
    // Post-order without recursion: a node is emitted once all its children are.
    std::vector<std::pair<Hierarchy *, qsizetype>> stack{{top, 0}};
    while (!stack.empty()) {
        auto &[node, next] = stack.back();
        if (next < node->children().size()) {
            Hierarchy *child = node->children().at(next++);
            stack.emplace_back(child, 0);
            continue;
        }
        result.append(node);
        stack.pop_back();
    }
    return result;
}

bool GCodeCreator::compareQPointF(const QPointF &a, const QPointF &b)
{
    auto onGrid = [](double value) {
        return std::round(value * 100.0) / 100.0;
    };
    return onGrid(a.x()) == onGrid(b.x()) && onGrid(a.y()) == onGrid(b.y());
}

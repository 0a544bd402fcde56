// Contour hierarchy and cut order of stroke items.
#include "gcodecreator.h"

#include "containmentindex_p.h"
#include "kttree.h"
#include "workingmemory_p.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory_resource>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace {

// The GUI thread and the worker that generates for the time estimate may both sort; they
// take turns.
QMutex _sortingMutex;

// The sort's large arrays; guarded by the lock above.
WorkingMemory &workingMemory()
{
    static WorkingMemory memory;
    return memory;
}
// Only the first chunk is kept between sorts. For a large sort, faulting the pages in again
// costs less than measuring could tell apart, while its large chunks would hold a large
// drawing's working memory for as long as the program runs; but a job of many small items
// sorts once per item, and mapping and faulting in a fresh huge page for each took most of
// the job's time.
constexpr std::size_t KeptWorkingBytes = std::size_t(4) << 20;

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

// Whether a contour ends where it starts, as its containment node tells it.
bool closedPolygon(const QPolygonF &polygon)
{
    if (polygon.isEmpty())
        return false;
    const QPointF first = polygon.constFirst();
    const QPointF last = polygon.constLast();
    return first.x() == last.x() && first.y() == last.y();
}

// A contour whose edges only run along a line and back has no inside: QPolygonF closes a
// contour with an edge back to its first point unless the last one compares equal to it, and
// an edge run back exactly cancels the one out. So a single point, two points the closing edge
// joins, and two points with a third exactly on the first hold no other contour that has
// points, however many lie along them: strokes and dashes mostly.
bool holdsNoPoints(const QPolygonF &polygon, bool closed)
{
    return polygon.size() < 2
           || (polygon.size() == 2 && polygon.constFirst() != polygon.constLast())
           || (polygon.size() == 3 && closed);
}

// Areas closer than 0.1 mm^2 count as equal and keep their order. The areas are sorted beside
// their list indexes, so that the sort does not reach into a polygon at every comparison. The
// comparison does not order strictly, so the sort starts from list order.
struct ByArea
{
    double area;
    int index;
};

void sortByArea(std::pmr::vector<ByArea> &byArea)
{
    std::stable_sort(byArea.begin(), byArea.end(), [](const ByArea &a, const ByArea &b) {
        return std::abs(a.area - b.area) >= 0.1 && a.area < b.area;
    });
}

// Sorts words that hold a key in their upper half and an index in their lower half: by key,
// ties by index. Large counts go by digits of the key, from the lowest, a few passes over the
// words instead of the comparisons of a sort.
void sortByKey(std::pmr::vector<std::uint64_t> &keyed, std::pmr::memory_resource *memory)
{
    constexpr std::size_t RadixFrom = 4096;
    constexpr int DigitBits = 11;
    if (keyed.size() < RadixFrom) {
        std::sort(keyed.begin(), keyed.end());
        return;
    }
    std::uint64_t highest = 0;
    for (const std::uint64_t word : keyed)
        highest = std::max(highest, word >> 32);
    const int keyBits = int(std::bit_width(highest));
    std::pmr::vector<std::uint64_t> other(keyed.size(), 0, memory);
    std::pmr::vector<std::size_t> start(std::size_t(1) << DigitBits, 0, memory);
    const std::uint64_t mask = (std::uint64_t(1) << DigitBits) - 1;
    for (int shift = 32; shift < 32 + keyBits; shift += DigitBits) {
        std::fill(start.begin(), start.end(), 0);
        for (const std::uint64_t word : keyed)
            ++start[std::size_t((word >> shift) & mask)];
        std::size_t sum = 0;
        for (std::size_t &bucket : start)
            sum += std::exchange(bucket, sum);
        for (const std::uint64_t word : keyed)
            other[start[std::size_t((word >> shift) & mask)]++] = word;
        keyed.swap(other);
    }
}

// The indexes 0 .. count - 1 by the key keyOf gives each, ties in index order.
template<typename KeyOf>
std::pmr::vector<int> orderByKey(std::size_t count, KeyOf keyOf, std::pmr::memory_resource *memory)
{
    std::pmr::vector<int> result(memory);
    result.reserve(count);
    // The words are let go of once the order is known: memory that only moves a mark forward
    // would hold them, four times the answer, through everything the sort does after.
    std::pmr::memory_resource *const scratch = std::pmr::new_delete_resource();
    // The key above the index: sorting the words sorts by key, ties by index.
    std::pmr::vector<std::uint64_t> keyed(scratch);
    keyed.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        keyed.push_back((std::uint64_t(std::uint32_t(keyOf(i))) << 32) | std::uint32_t(i));
    sortByKey(keyed, scratch);
    for (const std::uint64_t word : keyed)
        result.push_back(int(word & 0xFFFFFFFFu));
    return result;
}

// The indexes 0 .. count - 1 in the order of the addresses addressOf gives them, ties in
// index order. Which order it is never changes a result, only how memory is read.
template<typename AddressOf>
std::pmr::vector<int> memoryOrder(int count, AddressOf addressOf, std::pmr::memory_resource *memory)
{
    std::uintptr_t lowest = std::numeric_limits<std::uintptr_t>::max();
    std::uintptr_t highest = 0;
    for (int i = 0; i < count; ++i) {
        lowest = std::min(lowest, addressOf(i));
        highest = std::max(highest, addressOf(i));
    }
    // Keys of 32 bits at most; addresses that then share a key keep index order among them.
    int shift = 0;
    while (count > 0 && ((highest - lowest) >> shift) > 0xFFFFFFFFu)
        ++shift;
    return orderByKey(
            std::size_t(count),
            [&](std::size_t i) { return std::uint32_t((addressOf(int(i)) - lowest) >> shift); },
            memory);
}

// The rectangles' order along a curve that fills the plane (Morton order of their centres):
// nodes near each other in the drawing mostly come near each other in it. The answer lists the
// index of the rectangle at each place. Which order it is never changes a result, only where in
// memory the sort finds what it reads next.
std::pmr::vector<int> spaceOrder(const std::pmr::vector<QRectF> &rects,
                                 std::pmr::memory_resource *memory)
{
    const std::size_t count = rects.size();
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (const QRectF &rect : rects) {
        const QPointF centre = rect.center();
        if (std::isfinite(centre.x()) && std::isfinite(centre.y())) {
            minX = std::min(minX, centre.x());
            maxX = std::max(maxX, centre.x());
            minY = std::min(minY, centre.y());
            maxY = std::max(maxY, centre.y());
        }
    }
    // 16 bits a side; a centre that is not a finite number goes to one end.
    auto cell = [](double value, double min, double max) -> std::uint32_t {
        const double span = max - min;
        if (!(span > 0.0) || !std::isfinite(span) || !std::isfinite(value))
            return 0;
        return std::uint32_t(std::clamp((value - min) / span * 65535.0, 0.0, 65535.0));
    };
    auto spread = [](std::uint32_t v) {
        v = (v | (v << 8)) & 0x00FF00FFu;
        v = (v | (v << 4)) & 0x0F0F0F0Fu;
        v = (v | (v << 2)) & 0x33333333u;
        return (v | (v << 1)) & 0x55555555u;
    };
    return orderByKey(
            count,
            [&](std::size_t i) {
                const QPointF centre = rects[i].center();
                return spread(cell(centre.x(), minX, maxX))
                       | (spread(cell(centre.y(), minY, maxY)) << 1);
            },
            memory);
}

// For every node the place of the node it goes into, or -1 at the top level: the first of its
// containers, in sorted order, that lies around it and still stands at the top level when the
// nodes are taken in sorted order. Only a container earlier in sorted order than the node can
// have left the top level by then, and whether it did is settled first; so the nodes are taken
// in place order instead, and each container's polygon is read while its neighbours' are near.
std::pmr::vector<int> containers(std::pmr::vector<Hierarchy> &nodes,
                                 const std::pmr::vector<int> &sortedRank,
                                 const ContainmentIndex &holders, const ContainmentIndex *all,
                                 std::pmr::memory_resource *memory)
{
    ContainmentIndex::Search aroundPoints(holders);
    std::optional<ContainmentIndex::Search> aroundNothing;
    if (all)
        aroundNothing.emplace(*all);
    constexpr int Unsettled = -2;
    std::pmr::vector<int> parentOf(nodes.size(), Unsettled, memory);
    // A node waiting for an earlier container to be settled, and the rank its search goes on
    // above.
    std::pmr::vector<std::pair<int, int>> pending(memory);
    for (int place = 0; place < int(nodes.size()); ++place) {
        if (parentOf[std::size_t(place)] != Unsettled)
            continue;
        pending.emplace_back(place, -1);
        while (!pending.empty()) {
            auto &[self, above] = pending.back();
            const int rank = sortedRank[std::size_t(self)];
            int found = -1;
            int waitFor = -1;
            // A contour without points lies inside any container; one with points only inside
            // one that can hold a point.
            ContainmentIndex::Search &search
                    = nodes[std::size_t(self)].hasPoints() ? aroundPoints : *aroundNothing;
            search.start(self, above);
            for (int candidate = search.next(); candidate >= 0; candidate = search.next()) {
                const int candidateRank = sortedRank[std::size_t(candidate)];
                const int settled = parentOf[std::size_t(candidate)];
                if (candidateRank < rank) {
                    if (settled == Unsettled) {
                        // Asked again once it is settled.
                        above = candidateRank - 1;
                        waitFor = candidate;
                        break;
                    }
                    if (settled >= 0)
                        continue;
                }
                if (liesInside(*nodes[std::size_t(self)].polygon(),
                               *nodes[std::size_t(candidate)].polygon())) {
                    found = candidate;
                    break;
                }
            }
            if (waitFor >= 0) {
                // Ranks fall along the waiting nodes, so they never wait in a circle.
                pending.emplace_back(waitFor, -1);
                continue;
            }
            parentOf[std::size_t(self)] = found;
            pending.pop_back();
        }
    }
    return parentOf;
}

// The contours of one sibling list as the walk reads and reorders them: nodes of the
// containment tree.
class NodeList
{
public:
    using Handle = Hierarchy *;

    explicit NodeList(QList<Hierarchy *> &list)
        : m_list(list)
    {}
    int size() const { return int(m_list.size()); }
    Handle at(int i) const { return m_list.at(i); }
    static std::uintptr_t address(Handle node) { return reinterpret_cast<std::uintptr_t>(node); }
    static bool hasPoints(Handle node) { return node->hasPoints(); }
    static bool isClosed(Handle node) { return node->isClosed(); }
    static QPointF first(Handle node) { return node->firstPoint(); }
    static QPointF last(Handle node) { return node->polygon()->constLast(); }
    static void reverse(Handle node) { node->reverse(); }
    void startOrder() { m_ordered.reserve(m_list.size()); }
    void append(Handle node) { m_ordered.append(node); }
    void finishOrder() { m_list = std::move(m_ordered); }

private:
    QList<Hierarchy *> &m_list;
    QList<Hierarchy *> m_ordered;
};

// ... or polygons by index, where no contour goes inside another: a drawing of millions of
// short strokes then needs no node of the containment tree for each. The walk's order is
// written to cutOrder.
class PolygonList
{
public:
    using Handle = int;

    PolygonList(QPolygonF *base, const std::pmr::vector<int> &list, std::vector<int> &cutOrder,
                std::span<QPointF> store)
        : m_base(base)
        , m_list(list)
        , m_cutOrder(cutOrder)
        , m_store(store)
    {}
    int size() const { return int(m_list.size()); }
    Handle at(int i) const { return m_list[std::size_t(i)]; }
    std::uintptr_t address(Handle index) const
    {
        return reinterpret_cast<std::uintptr_t>(m_base[index].constData());
    }
    bool hasPoints(Handle index) const { return !m_base[index].isEmpty(); }
    bool isClosed(Handle index) const { return closedPolygon(m_base[index]); }
    QPointF first(Handle index) const { return m_base[index].constFirst(); }
    QPointF last(Handle index) const { return m_base[index].constLast(); }
    // A polygon that looks at the store is turned round there, without a copy.
    void reverse(Handle index)
    {
        QPolygonF &polygon = m_base[index];
        const QPointF *points = polygon.constData();
        const std::less<const QPointF *> before;
        if (!m_store.empty() && !before(points, m_store.data())
            && !before(m_store.data() + m_store.size(), points + polygon.size())) {
            QPointF *const own = m_store.data() + (points - m_store.data());
            std::reverse(own, own + polygon.size());
            return;
        }
        std::reverse(polygon.begin(), polygon.end());
    }
    void startOrder() { m_cutOrder.reserve(m_list.size()); }
    void append(Handle index) { m_cutOrder.push_back(index); }
    void finishOrder() {}

private:
    QPolygonF *m_base;
    const std::pmr::vector<int> &m_list;
    std::vector<int> &m_cutOrder;
    std::span<QPointF> m_store;
};

template<typename Contours>
void walkList(Contours &contours, std::pmr::memory_resource *memory)
{
    using Handle = typename Contours::Handle;
    const int count = contours.size();
    kt::Tree tree(memory);
    // The two ends of each contour, contour i's at 2 i and 2 i + 1, to be cleared together
    // once it is taken: a point whose contour is taken would only be found and passed over
    // later. The ends come from the nodes, so the walk reads no closed contour's polygon,
    // one more place in memory for every contour of a large drawing. The last point of a
    // closed contour lands right below its first point, so the first always wins between
    // them: it goes in as used from the start, where it still shapes the tree. It equals
    // the first point, which stands in for it; only an open contour's polygon is read for
    // its other end.
    // The walk goes from a contour to one near it, and what it reads of a contour is kept in
    // one record, laid out in the order the nodes lie in memory, which the sort made space
    // order: a step then mostly reads a record near the one before rather than one place in
    // each of several arrays by list order. A point's payload numbers its record. The ends are
    // told by the tree's order of their nodes, half the size of an address: a large drawing
    // has millions.
    struct Record
    {
        Handle contour;
        int firstEnd = -1;
        int lastEnd = -1;
    };
    std::pmr::vector<Record> records(memory);
    records.reserve(std::size_t(count));
    std::pmr::vector<int> recordOf(std::size_t(count), 0, memory);
    {
        // From the heap, which takes it back at once.
        const std::pmr::vector<int> listIndexOf = memoryOrder(
                count, [&contours](int i) { return contours.address(contours.at(i)); },
                std::pmr::new_delete_resource());
        for (int r = 0; r < count; ++r) {
            const int i = listIndexOf[std::size_t(r)];
            records.push_back({contours.at(i)});
            recordOf[std::size_t(i)] = r;
        }
    }
    auto endAt = [&contours](std::size_t end) {
        const Handle contour = contours.at(int(end / 2));
        return end % 2 == 0 || contours.isClosed(contour) ? contours.first(contour)
                                                          : contours.last(contour);
    };
    auto dataAt = [&contours, &recordOf](std::size_t end) -> std::optional<kt::Data> {
        const int i = int(end / 2);
        const int record = recordOf[std::size_t(i)];
        if (end % 2 == 0)
            return kt::Data{record, false};
        if (contours.isClosed(contours.at(i)))
            return std::nullopt;
        return kt::Data{record, true};
    };
    auto placed = [&records, &recordOf](std::size_t end, const kt::Node *node) {
        Record &record = records[std::size_t(recordOf[end / 2])];
        (end % 2 == 0 ? record.firstEnd : record.lastEnd) = node->order;
    };
    bool allHavePoints = true;
    for (int i = 0; i < count && allHavePoints; ++i)
        allHavePoints = contours.hasPoints(contours.at(i));
    if (allHavePoints) {
        tree.insertAll(2 * std::size_t(count), endAt, dataAt, placed);
    } else {
        for (std::size_t end = 0; end < 2 * std::size_t(count); ++end) {
            if (contours.hasPoints(contours.at(int(end / 2))))
                placed(end, tree.insert(endAt(end), dataAt(end)));
        }
    }

    std::pmr::vector<bool> used(std::size_t(count), false, memory); // by record
    contours.startOrder();
    QPointF current(0.0, 0.0);
    for (int step = 0; step < 2 * count; ++step) {
        const kt::Tuple found = tree.nearest(current, true);
        if (!found.node)
            break;
        const kt::Data data = found.node->data();
        const Record &record = records[std::size_t(data.index)];
        // A contour that was found has points, so both its ends have nodes.
        kt::Node *const firstEnd = tree.nodeAt(record.firstEnd);
        kt::Node *const lastEnd = tree.nodeAt(record.lastEnd);
        tree.clearData(firstEnd);
        tree.clearData(lastEnd);
        if (used[std::size_t(data.index)])
            continue;
        used[std::size_t(data.index)] = true;
        contours.append(record.contour);
        // The walk leaves a contour at its other end, which the tree holds as well.
        if (data.isEnd)
            contours.reverse(record.contour);
        current = (data.isEnd ? firstEnd : lastEnd)->point;
    }
    // A polygon without points has no end to enter it at; it keeps its place after the
    // walked ones.
    for (int i = 0; i < count; ++i) {
        if (!used[std::size_t(recordOf[std::size_t(i)])])
            contours.append(contours.at(i));
    }
    contours.finishOrder();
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
        NodeList contours(list);
        walkList(contours, resource);
        if (memory)
            memory->rewind(mark);

        for (auto it = list.rbegin(); it != list.rend(); ++it)
            pending.push_back(&(*it)->children());
    }
}

} // namespace

void GCodeCreator::sortByHierarchy(QList<QPolygonF> &polygons)
{
    sortByHierarchy(polygons, {});
}

void GCodeCreator::sortByHierarchy(QList<QPolygonF> &polygons, std::span<QPointF> store)
{
    // One contour has nothing to go inside of and no sibling to walk to: it stays as it is.
    if (polygons.size() < 2)
        return;
    QMutexLocker locker(&_sortingMutex);
    // Before the arrays, so that it runs after they are gone.
    const WorkingMemoryReset resetAfterwards{workingMemory()};
    WorkingMemory *const memory = &resetAfterwards.memory;

    // The nodes point into the list, so it must not move while they exist.
    QPolygonF *base = polygons.data();
    const int count = int(polygons.size());
    // Which polygon goes where, by index: known before the list is rebuilt, so that all the
    // sort held is let go of first and the new list does not come on top of it.
    std::vector<int> cutOrder;
    const bool noneHolds = std::all_of(base, base + count, [](const QPolygonF &polygon) {
        return !polygon.isEmpty() && holdsNoPoints(polygon, closedPolygon(polygon));
    });
    if (noneHolds) {
        // No contour goes inside another: they are all one list, in order of area, which the
        // walk takes polygon by polygon.
        std::pmr::vector<int> listed(memory);
        {
            // From the heap, which takes it back before the walk.
            std::pmr::vector<ByArea> byArea(std::pmr::new_delete_resource());
            byArea.reserve(std::size_t(count));
            for (int i = 0; i < count; ++i) {
                const QRectF rect = Hierarchy::boundsOf(base[i]);
                byArea.push_back({rect.width() * rect.height(), i});
            }
            sortByArea(byArea);
            listed.reserve(std::size_t(count));
            for (const ByArea &entry : byArea)
                listed.push_back(entry.index);
        }
        PolygonList contours(base, listed, cutOrder, store);
        walkList(contours, memory);
    } else {
        cutOrder.reserve(std::size_t(count));
        // The nodes are all that the walk needs of what the nesting is found with: they come
        // first, and everything after them is free again before the walk, which takes more than
        // all of it on a drawing of many short contours.
        std::pmr::vector<Hierarchy> owned(memory);
        owned.reserve(std::size_t(count));
        const WorkingMemory::Mark nodesEnd = memory->mark();
        QList<Hierarchy *> top;
        {
            // Made in the order the polygons' points lie in memory, which reads them as they lie.
            const std::pmr::vector<int> readOrder = memoryOrder(
                    count,
                    [base](int i) { return reinterpret_cast<std::uintptr_t>(base[i].constData()); },
                    memory);
            // From the heap: the nodes are moved into their place below and these go back at once,
            // where memory that moves a mark forward would hold them through the nesting.
            std::pmr::vector<Hierarchy> made(std::pmr::new_delete_resource());
            made.reserve(std::size_t(count));
            // The nodes' rectangles, which the nodes do not keep: by the nodes' place below.
            std::pmr::vector<QRectF> madeRects(std::pmr::new_delete_resource());
            madeRects.reserve(std::size_t(count));
            for (const int i : readOrder) {
                made.emplace_back(base + i);
                madeRects.push_back(Hierarchy::boundsOf(base[i]));
            }

            std::pmr::vector<ByArea> byArea(std::size_t(count), ByArea{0.0, 0}, memory);
            for (std::size_t k = 0; k < made.size(); ++k)
                byArea[std::size_t(readOrder[k])].area
                        = madeRects[k].width() * madeRects[k].height();
            for (int i = 0; i < count; ++i)
                byArea[std::size_t(i)].index = i;
            sortByArea(byArea);

            // From here on the nodes lie in space order, and every array of the sort is kept by
            // that place: neighbouring contours, which the steps below take one after the other,
            // then lie side by side in memory rather than wherever the list put them. Only where
            // the order decides something is the sorted order asked for. A node's place is its
            // space rank.
            const std::pmr::vector<int> madeAt = spaceOrder(madeRects, memory);
            std::pmr::vector<QRectF> rects(memory);
            rects.reserve(std::size_t(count));
            for (const int k : madeAt) {
                owned.push_back(std::move(made[std::size_t(k)]));
                rects.push_back(madeRects[std::size_t(k)]);
            }
            std::pmr::vector<Hierarchy>(made.get_allocator()).swap(made);
            std::pmr::vector<QRectF>(madeRects.get_allocator()).swap(madeRects);
            std::pmr::vector<int> placeOfListed(std::size_t(count), 0, memory);
            for (int place = 0; place < count; ++place)
                placeOfListed[std::size_t(readOrder[std::size_t(madeAt[std::size_t(place)])])]
                        = place;
            std::pmr::vector<int> placeBySorted(std::size_t(count), 0, memory);
            std::pmr::vector<int> sortedRank(std::size_t(count), 0, memory);
            for (int rank = 0; rank < count; ++rank) {
                const int place = placeOfListed[std::size_t(byArea[std::size_t(rank)].index)];
                placeBySorted[std::size_t(rank)] = place;
                sortedRank[std::size_t(place)] = rank;
            }
            std::pmr::vector<ByArea>(memory).swap(byArea);
            std::pmr::vector<int>(memory).swap(placeOfListed);

            // Every node goes into the first node, in sorted order, that still stands at the top
            // level and encloses it. Rather than walking the whole top level for every node, the
            // index yields the nodes whose rectangle holds the node's rectangle, in sorted order.
            //
            std::pmr::vector<std::uint8_t> holdsPoints(owned.size(), 0, memory);
            bool anyEmpty = false;
            for (std::size_t place = 0; place < owned.size(); ++place) {
                const Hierarchy &node = owned[place];
                anyEmpty = anyEmpty || !node.hasPoints();
                holdsPoints[place] = !holdsNoPoints(*node.polygon(), node.isClosed());
            }
            const ContainmentIndex holders(rects, sortedRank, holdsPoints, memory);
            std::optional<ContainmentIndex> all;
            if (anyEmpty)
                all.emplace(rects, sortedRank, std::span<const std::uint8_t>(), memory);
            const std::pmr::vector<int> parentOf
                    = containers(owned, sortedRank, holders, all ? &*all : nullptr, memory);

            // The children of a node and the top level keep sorted order.
            for (const int place : placeBySorted) {
                Hierarchy *node = &owned[std::size_t(place)];
                const int parent = parentOf[std::size_t(place)];
                if (parent < 0) {
                    top.append(node);
                    continue;
                }
                Hierarchy *container = &owned[std::size_t(parent)];
                container->addChild(node);
                node->setParent(container);
            }
        }
        memory->rewind(nodesEnd);
        walkSiblings(top, memory);
        for (Hierarchy *node : std::as_const(top)) {
            for (const Hierarchy *member : getHierarchyListByCutOrder(node))
                cutOrder.push_back(int(member->polygon() - base));
        }
    }
    memory->reset(KeptWorkingBytes);

    // Every polygon is taken exactly once and the list is replaced, so each moves over
    // rather than being shared and let go again, which would reach into every polygon's data.
    QList<QPolygonF> result;
    result.reserve(count);
    for (const int index : cutOrder)
        result.append(std::move(base[index]));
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

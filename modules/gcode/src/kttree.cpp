#include "kttree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kt {

const double Tuple::DistsqUndefined = std::numeric_limits<double>::infinity();

namespace {

// Runs of a tree of this many entries and more are many small blocks, which the allocator
// keeps for the program once they are let go of, though nothing of the search reuses them.
constexpr std::size_t ManyRunEntries = std::size_t(1) << 18;

// Hands the pages of what was let go of back to the system where the allocator would keep
// them: the search comes next and takes its memory elsewhere, so on a large drawing they
// would only add to the program's peak.
void giveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

double coordinate(const QPointF &point, int axis)
{
    return axis == 0 ? point.x() : point.y();
}

bool cornerGoesRight(int corner, int axis)
{
    return axis == 0 ? (corner & 1) != 0 : (corner & 2) != 0;
}

// Coordinates whose squared distances are ordinary finite numbers.
bool isOrdinary(const QPointF &point)
{
    constexpr double limit = 1e150;
    return std::abs(point.x()) < limit && std::abs(point.y()) < limit;
}

double distanceSquared(const QPointF &a, const QPointF &b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

} // namespace

void Bounds::reset(const QPointF &point)
{
    minX = maxX = point.x();
    minY = maxY = point.y();
}

void Bounds::include(const QPointF &point)
{
    minX = std::min(minX, point.x());
    minY = std::min(minY, point.y());
    maxX = std::max(maxX, point.x());
    maxY = std::max(maxY, point.y());
}

void Bounds::include(const Bounds &other)
{
    minX = std::min(minX, other.minX);
    minY = std::min(minY, other.minY);
    maxX = std::max(maxX, other.maxX);
    maxY = std::max(maxY, other.maxY);
}

double Bounds::distanceSquared(const QPointF &point) const
{
    double dx = 0.0;
    if (point.x() < minX)
        dx = minX - point.x();
    else if (point.x() > maxX)
        dx = point.x() - maxX;
    double dy = 0.0;
    if (point.y() < minY)
        dy = minY - point.y();
    else if (point.y() > maxY)
        dy = point.y() - maxY;
    return dx * dx + dy * dy;
}

Node::Node(const QPointF &point, const std::optional<Data> &data)
    : point(point)
    , m_index(data ? data->index : 0)
    , m_isEnd(data && data->isEnd)
    , m_used(!data)
{}

// The tree keeps the shape its insertion order gives it, since that shape decides which of
// several equally near points a search returns. Points inserted in sorted order, common in
// drawings, make it one long chain, and a search along a chain costs as much as a scan. So
// searches go through this balanced index instead and reproduce the tree's answer: the
// nearest points are found here, and a tie goes to the point the tree's own search meets
// first: the ancestor of the two, or else the one on the query's side of their nearest common
// ancestor.
//
// Equal points share one slot of the index. Each later one lies below the one before in the
// tree, since an insertion walks the way the earlier one took and goes right at it, so the
// first of them wins every tie among them: a slot stands for its first point, or its first
// with a payload, and a search meets a heap of equal points once, not once for each.
// Each range is split on the axis along which its points spread the most: the points of a
// dashed line all lie on one line, and ranges split across it would leave both halves as near
// as each other, and every search would go down both.
//
// Large drawings make large trees, and on a large tree the time goes into fetching memory
// more than into comparing: the index keeps a few words per point, in one array laid out as
// the balanced tree, and works out its ranges, bounds and paths as it goes.
class Tree::Index
{
public:
    explicit Index(Tree &tree)
        : m_tree(tree)
        , m_dimensions(tree.dimensions)
        , m_up(tree.m_memory)
        , m_slots(tree.m_memory)
        , m_members(tree.m_memory)
        , m_memberOf(tree.m_memory)
        , m_ties(tree.m_memory)
        , m_stack(tree.m_memory)
    {
        buildBalanced();
        buildJumps();
    }

    void cleared(const Node *node)
    {
        Member &member = m_members[std::size_t(m_memberOf[std::size_t(node->order)])];
        if (!member.live)
            return;
        member.live = 0;
        // The slot's range holds one payload less, and so do the ranges around it: the way
        // down to the slot, found by its place.
        const int target = int(member.slot);
        int begin = 0;
        int end = int(m_slots.size());
        for (;;) {
            const int mid = (begin + end) / 2;
            Slot &slot = m_slots[std::size_t(mid)];
            slot.live -= LiveStep;
            if (mid == target) {
                while (slot.first < slot.end && !m_members[std::size_t(slot.first)].live)
                    ++slot.first;
                return;
            }
            if (target < mid)
                end = mid;
            else
                begin = mid + 1;
        }
    }

    Tuple nearest(const QPointF &point, bool skipUsed)
    {
        for (;;) {
            const auto [winner, distsq] = search(point, skipUsed);
            if (winner < 0)
                return {};
            Node *node = m_tree.nodeAt(m_members[std::size_t(winner)].order);
            // A point marked used by hand is seen here, only where it would have won; the
            // search is then made again without it.
            if (skipUsed && node->isUsed()) {
                cleared(node);
                continue;
            }
            return {node, distsq};
        }
    }

private:
    // The lowest bit of Slot::live gives the axis the slot splits its range on; the rest
    // counts the payloads of its range.
    static constexpr int AxisY = 1;
    static constexpr int LiveStep = 2;

    struct Slot
    {
        QPointF point;
        // The members of the slot's point: begin is the first inserted, first the first that
        // the index still counts with a payload (end when none is left).
        int begin = 0;
        int end = 0;
        int first = 0;
        int live = 0;
    };
    // One node of the tree, beside those at the same point, in the order of their insertion.
    // Two words: a large drawing has millions.
    struct Member
    {
        int order = 0;
        std::uint32_t slot : 31 = 0;
        std::uint32_t live : 1 = 0; // counted in the slots' payloads
    };
    static_assert(sizeof(Member) == 8);
    struct Range
    {
        int begin;
        int end;
        // Distance along each axis from the query to the cell that holds the range.
        double offX;
        double offY;
    };

    // The search reads nothing but the slots and, for ties, the ancestry beside the members:
    // both are laid out by place, so the neighbourhood of the query is a neighbourhood in
    // memory, while the nodes lie in the order the caller inserted them.
    std::pair<int, double> search(const QPointF &point, bool skipUsed)
    {
        double best = std::numeric_limits<double>::infinity();
        m_ties.clear();
        m_stack.clear();
        m_stack.push_back({0, int(m_slots.size()), 0.0, 0.0});
        while (!m_stack.empty()) {
            const Range range = m_stack.back();
            m_stack.pop_back();
            if (range.begin >= range.end)
                continue;
            // Nothing in the range lies nearer than its cell. Ties must all be found, so only
            // ranges strictly farther than the best are left.
            if (range.offX * range.offX + range.offY * range.offY > best)
                continue;
            const int mid = (range.begin + range.end) / 2;
            const Slot &slot = m_slots[std::size_t(mid)];
            if (skipUsed && slot.live < LiveStep)
                continue;
            const double d = distanceSquared(point, slot.point);
            const bool selfLive = slot.first < slot.end;
            if (d <= best && (!skipUsed || selfLive)) {
                if (d < best) {
                    best = d;
                    m_ties.clear();
                }
                m_ties.push_back(skipUsed ? slot.first : slot.begin);
            }
            // The low range holds coordinates up to the split, the high range from it on; the
            // far one is at least as far from the query as the split is.
            const int axis = (slot.live & AxisY) ? 1 : 0;
            const double split = coordinate(slot.point, axis);
            const double query = coordinate(point, axis);
            const bool nearIsLow = query < split;
            Range low{range.begin, mid, range.offX, range.offY};
            Range high{mid + 1, range.end, range.offX, range.offY};
            Range &far = nearIsLow ? high : low;
            (axis == 0 ? far.offX : far.offY) = std::abs(query - split);
            m_stack.push_back(nearIsLow ? high : low);
            m_stack.push_back(nearIsLow ? low : high);
        }
        if (m_ties.empty())
            return {-1, best};
        int winner = m_ties.front();
        for (std::size_t i = 1; i < m_ties.size(); ++i) {
            if (comesFirst(m_ties[i], winner, point))
                winner = m_ties[i];
        }
        return {winner, best};
    }

    // One more ancestor per node beside its parent, chosen so that any ancestor is reached in
    // a number of steps that grows with the logarithm of the depth, however deep the tree.
    // Kept by member, so that a climb from neighbouring points reads neighbouring records.
    void buildJumps()
    {
        // From the heap, since the index's memory may keep all it handed out until the end.
        std::pmr::vector<Ancestry> byOrder(m_tree.m_count, std::pmr::new_delete_resource());
        // Insertion order puts every parent before its children.
        for (int order = 0; order < int(byOrder.size()); ++order) {
            Ancestry &self = byOrder[std::size_t(order)];
            const int parent = m_tree.nodeAt(order)->m_parent;
            if (parent == Node::NoNode) {
                self.parent = self.jump = order;
                continue;
            }
            const Ancestry &above = byOrder[std::size_t(parent)];
            self.depth = above.depth + 1;
            const Ancestry &up = byOrder[std::size_t(above.jump)];
            const Ancestry &upUp = byOrder[std::size_t(up.jump)];
            const bool evenSteps = above.depth - up.depth == up.depth - upUp.depth;
            self.parent = parent;
            self.jump = evenSteps ? up.jump : parent;
        }
        m_up.resize(byOrder.size());
        for (std::size_t order = 0; order < byOrder.size(); ++order) {
            const Ancestry &self = byOrder[order];
            m_up[std::size_t(m_memberOf[order])] = {m_memberOf[std::size_t(self.parent)],
                                                    m_memberOf[std::size_t(self.jump)], self.depth};
        }
    }

    int ancestorAt(int node, int depth) const
    {
        while (m_up[std::size_t(node)].depth > depth) {
            const Ancestry &self = m_up[std::size_t(node)];
            node = m_up[std::size_t(self.jump)].depth >= depth ? self.jump : self.parent;
        }
        return node;
    }

    int commonAncestor(int a, int b) const
    {
        a = ancestorAt(a, m_up[std::size_t(b)].depth);
        b = ancestorAt(b, m_up[std::size_t(a)].depth);
        // At equal depths the jumps of both lead to equal depths.
        while (a != b) {
            const Ancestry &ua = m_up[std::size_t(a)];
            const Ancestry &ub = m_up[std::size_t(b)];
            if (ua.jump != ub.jump) {
                a = ua.jump;
                b = ub.jump;
            } else {
                a = ua.parent;
                b = ub.parent;
            }
        }
        return a;
    }

    const QPointF &pointOf(int member) const
    {
        return m_slots[std::size_t(m_members[std::size_t(member)].slot)].point;
    }

    // Whether the tree's own search meets member a before member b: the ancestor of the two,
    // or else the one on the query's side of their nearest common ancestor.
    bool comesFirst(int a, int b, const QPointF &point) const
    {
        const int ancestor = commonAncestor(a, b);
        if (ancestor == a)
            return true;
        if (ancestor == b)
            return false;
        // Axes take turns from the root on, so depth gives the axis the node splits on.
        const int axis = m_up[std::size_t(ancestor)].depth % m_dimensions;
        const double split = coordinate(pointOf(ancestor), axis);
        const bool nearIsLeft = coordinate(point, axis) - split <= 0;
        // The insertion walk sent a left at the common ancestor when strictly less.
        const bool aIsLeft = coordinate(pointOf(a), axis) < split;
        return aIsLeft == nearIsLeft;
    }

    void buildBalanced()
    {
        const int count = int(m_tree.m_count);
        // Sorted so that equal points stand together, each heap in the order of insertion. The
        // nodes are read in the order they lie in memory, the sorted points never reach them.
        // Sorted on the heap, and only the heaps kept in the index's memory, which may keep
        // all it handed out until the end: many points are often equal.
        struct Sorted
        {
            QPointF point;
            int order;
            int live;
        };
        std::pmr::vector<Sorted> points(std::size_t(count), std::pmr::new_delete_resource());
        for (int i = 0; i < count; ++i) {
            const Node *node = m_tree.nodeAt(i);
            points[std::size_t(i)] = Sorted{node->point, i, node->isUsed() ? 0 : 1};
        }
        std::sort(points.begin(), points.end(), [](const Sorted &a, const Sorted &b) {
            if (a.point.x() != b.point.x())
                return a.point.x() < b.point.x();
            if (a.point.y() != b.point.y())
                return a.point.y() < b.point.y();
            return a.order < b.order;
        });
        // One slot per heap, its live counting the payloads of its own members for now.
        std::size_t slotCount = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Exactly equal: points that merely lie close are told apart by the tree.
            slotCount += i == 0 || points[i].point.x() != points[i - 1].point.x()
                         || points[i].point.y() != points[i - 1].point.y();
        }
        m_slots.resize(slotCount);
        m_members.resize(std::size_t(count));
        m_memberOf.assign(std::size_t(count), 0);
        slotCount = 0;
        for (int i = 0; i < count; ++i) {
            const Sorted sorted = points[std::size_t(i)];
            m_memberOf[std::size_t(sorted.order)] = i;
            m_members[std::size_t(i)].order = sorted.order;
            m_members[std::size_t(i)].live = sorted.live != 0;
            // Exactly equal: points that merely lie close are told apart by the tree.
            Slot *heap = slotCount > 0 ? &m_slots[slotCount - 1] : nullptr;
            if (!heap || heap->point.x() != sorted.point.x()
                || heap->point.y() != sorted.point.y()) {
                heap = &m_slots[slotCount++];
                *heap = Slot{sorted.point, i, i, i, 0};
            }
            ++heap->end;
            if (sorted.live) {
                if (heap->live == 0)
                    heap->first = i;
                heap->live += LiveStep;
            } else if (heap->live == 0) {
                heap->first = i + 1;
            }
        }
        std::pmr::vector<Sorted>(points.get_allocator()).swap(points);

        struct Task
        {
            int begin;
            int end;
        };
        std::vector<Task> tasks{{0, int(slotCount)}};
        while (!tasks.empty()) {
            const Task task = tasks.back();
            tasks.pop_back();
            if (task.end - task.begin < 2)
                continue;
            double minX = m_slots[std::size_t(task.begin)].point.x();
            double maxX = minX;
            double minY = m_slots[std::size_t(task.begin)].point.y();
            double maxY = minY;
            for (int i = task.begin + 1; i < task.end; ++i) {
                const QPointF &point = m_slots[std::size_t(i)].point;
                minX = std::min(minX, point.x());
                maxX = std::max(maxX, point.x());
                minY = std::min(minY, point.y());
                maxY = std::max(maxY, point.y());
            }
            const int axis = maxY - minY > maxX - minX ? 1 : 0;
            const int mid = (task.begin + task.end) / 2;
            std::nth_element(m_slots.begin() + task.begin, m_slots.begin() + mid,
                             m_slots.begin() + task.end, [axis](const Slot &a, const Slot &b) {
                                 return coordinate(a.point, axis) < coordinate(b.point, axis);
                             });
            if (axis == 1)
                m_slots[std::size_t(mid)].live |= AxisY;
            tasks.push_back({task.begin, mid});
            tasks.push_back({mid + 1, task.end});
        }

        // The payloads of each slot's own members, summed over the ranges.
        std::pmr::vector<int> livePrefix(slotCount + 1, 0, m_slots.get_allocator());
        for (std::size_t s = 0; s < slotCount; ++s) {
            const Slot &slot = m_slots[s];
            for (int m = slot.begin; m < slot.end; ++m)
                m_members[std::size_t(m)].slot = std::uint32_t(s);
            livePrefix[s + 1] = livePrefix[s] + slot.live / LiveStep;
        }
        tasks.push_back({0, int(slotCount)});
        while (!tasks.empty()) {
            const Task task = tasks.back();
            tasks.pop_back();
            if (task.begin >= task.end)
                continue;
            const int mid = (task.begin + task.end) / 2;
            const int live
                    = livePrefix[std::size_t(task.end)] - livePrefix[std::size_t(task.begin)];
            Slot &slot = m_slots[std::size_t(mid)];
            slot.live = live * LiveStep + (slot.live & AxisY);
            tasks.push_back({task.begin, mid});
            tasks.push_back({mid + 1, task.end});
        }
    }

    struct Ancestry
    {
        int parent = 0; // the root's own member for the root
        int jump = 0;
        int depth = 0;
    };

    const Tree &m_tree;
    const int m_dimensions;
    std::pmr::vector<Ancestry> m_up; // by member
    std::pmr::vector<Slot> m_slots;
    std::pmr::vector<Member> m_members; // by point, equal points by order
    std::pmr::vector<int> m_memberOf;   // by order
    std::pmr::vector<int> m_ties;       // members
    std::pmr::vector<Range> m_stack;
};

Tree::Tree(std::pmr::memory_resource *memory)
    : m_memory(memory)
    , m_cells(std::pmr::new_delete_resource())
    , m_bounds(std::pmr::new_delete_resource())
{}

Tree::~Tree()
{
    static_assert(std::is_trivially_destructible_v<Node>);
    for (std::size_t b = 0; b < m_blocks.size(); ++b) {
        const std::size_t size = b < std::size_t(MaxBlockWidth - FirstBlockWidth)
                                         ? FirstBlockNodes << b
                                         : MaxBlockNodes;
        m_memory->deallocate(m_blocks[b], size * sizeof(NodeStorage), alignof(NodeStorage));
    }
}

int Tree::depth(const Node *node) const
{
    int depth = 0;
    for (; node->m_parent != Node::NoNode; node = nodeAt(node->m_parent))
        ++depth;
    return depth;
}

void Tree::attach(Node *parent, Node *node, bool toLeft)
{
    parent->m_child[toLeft ? 0 : 1] = node->order;
    node->m_parent = parent->order;
    node->axis = std::uint8_t((parent->axis + 1) % dimensions);
    if (m_fillingCells) {
        Bounds cell = *cellOf(parent);
        const double split = coordinate(parent->point, parent->axis);
        if (parent->axis == 0)
            (toLeft ? cell.maxX : cell.minX) = split;
        else
            (toLeft ? cell.maxY : cell.minY) = split;
        (m_batchCells ? *m_batchCells : m_cells).push_back(cell);
    }
}

const Bounds *Tree::cellOf(const Node *node) const
{
    const auto order = std::size_t(node->order);
    if (order < m_cells.size())
        return &m_cells[order];
    if (m_batchCells && order >= m_batchBase && order - m_batchBase < m_batchCells->size())
        return &(*m_batchCells)[order - m_batchBase];
    return nullptr;
}

bool Tree::cellHolds(const Node *node, const QPointF &point) const
{
    const Bounds *cell = cellOf(node);
    if (!cell)
        return false;
    const Bounds &c = *cell;
    return point.x() >= c.minX && point.x() < c.maxX && point.y() >= c.minY && point.y() < c.maxY;
}

Tree::Run *Tree::findRun(const Node *head, int corner)
{
    const auto it = m_runOf.find(qint64(head->order) * 4 + corner);
    return it == m_runOf.end() ? nullptr : it->second;
}

Tree::Run *Tree::makeRun(Node *head, int corner)
{
    auto run = std::make_unique<Run>();
    run->corner = corner;
    run->nodes.push_back(head);
    const double none = std::numeric_limits<double>::infinity();
    const bool xRight = cornerGoesRight(corner, 0);
    const bool yRight = cornerGoesRight(corner, 1);
    run->limits.push_back({head->axis == 0 ? head->point.x() : (xRight ? -none : none),
                           head->axis == 1 ? head->point.y() : (yRight ? -none : none)});
    ++m_runEntries;
    extendRun(*run);
    Run *result = run.get();
    m_runOf.emplace(qint64(head->order) * 4 + corner, result);
    m_runs.push_back(std::move(run));
    return result;
}

void Tree::extendRun(Run &run)
{
    const bool xRight = cornerGoesRight(run.corner, 0);
    const bool yRight = cornerGoesRight(run.corner, 1);
    for (;;) {
        const Node *end = run.nodes.back();
        Node *next = child(end, cornerGoesRight(run.corner, end->axis));
        if (!next)
            return;
        double x = run.limits.back().x;
        double y = run.limits.back().y;
        if (next->axis == 0)
            x = xRight ? std::max(x, next->point.x()) : std::min(x, next->point.x());
        else
            y = yRight ? std::max(y, next->point.y()) : std::min(y, next->point.y());
        run.nodes.push_back(next);
        run.limits.push_back({x, y});
        ++m_runEntries;
    }
}

Node *Tree::insert(const QPointF &point, const std::optional<Data> &data)
{
    return insertBelow(point, data, nullptr);
}

Node *Tree::insertBelow(const QPointF &point, const std::optional<Data> &data, Node *start)
{
    if (m_blockUsed == m_blockSize) {
        m_blockSize = m_blocks.empty() ? FirstBlockNodes : std::min(MaxBlockNodes, 2 * m_blockSize);
        void *nodes = m_memory->allocate(m_blockSize * sizeof(NodeStorage), alignof(NodeStorage));
        m_blocks.push_back(static_cast<NodeStorage *>(nodes));
        m_blockUsed = 0;
    }
    Node *node = new (&m_blocks.back()[m_blockUsed++]) Node(point, data);
    node->order = int(m_count++);
    m_index.reset();
    // Bounds are brought up to date by the search that needs them, in one pass.
    m_boundsStale = true;
    const bool ordinary = isOrdinary(point);
    m_allOrdinary = m_allOrdinary && ordinary;
    Node *const previous = m_last;
    m_last = node;
    if (!root) {
        const double none = std::numeric_limits<double>::infinity();
        if (m_fillingCells)
            m_cells.push_back({-none, -none, none, none});
        root = node;
        return node;
    }
    const auto [parent, toLeft] = findPlace(point, start ? start : root, previous, m_allOrdinary);
    attach(parent, node, toLeft);
    return node;
}

std::pair<Node *, bool> Tree::findPlace(const QPointF &point, Node *start, Node *previous,
                                        bool useRuns)
{
    // The walk: strictly less goes left, greater or equal right, down to a free place.
    auto goesRight = [&point](const Node *at) {
        return !(coordinate(point, at->axis) < coordinate(at->point, at->axis));
    };
    // Comparisons with coordinates that are not numbers do not order, so bisection over their
    // extremes would not match the walk; such trees are walked step by step.
    constexpr int runLength = 32;
    // Recorded runs never hold more entries than this, whatever the input.
    const std::size_t runBudget = 4 * m_count + 1024;

    // Drawings list their points in order, so a point mostly lands beside the one before: the
    // walk starts at the lowest node on the way there whose cell holds the point, which is on
    // the point's own way down from the root. Comparisons with coordinates that are not
    // numbers do not follow cells; such trees are walked from the root.
    Node *head = start;
    if (useRuns && previous && m_fillingCells) {
        // A few steps up at most: further up, the runs from the root are the quicker way. A
        // drawing listed in no order puts the point anywhere, and the climb then reads the
        // cells of ancestors that no recent insertion touched, only to fail: after a failed
        // climb the next insertions look at the node before and its parent alone, the more of
        // them the more climbs failed in a row. Where the walk starts does not change the tree.
        const int climbLimit = m_climbSkips > 0 ? 1 : 8;
        m_climbSkips = std::max(0, m_climbSkips - 1);
        Node *finger = previous;
        int step = 0;
        for (; finger && step < climbLimit && !cellHolds(finger, point); ++step)
            finger = parent(finger);
        if (finger && cellHolds(finger, point)) {
            head = finger;
            if (step > 1)
                m_climbBackoff = 1;
        } else if (climbLimit > 1) {
            m_climbSkips = m_climbBackoff;
            m_climbBackoff = std::min(2 * m_climbBackoff, 1024);
        }
    }
    for (;;) {
        const bool rightAtHead = goesRight(head);
        Node *next = child(head, rightAtHead);
        if (!next) {
            return {head, !rightAtHead};
        }
        const bool rightAtNext = goesRight(next);
        const bool xRight = head->axis == 0 ? rightAtHead : rightAtNext;
        const bool yRight = head->axis == 0 ? rightAtNext : rightAtHead;
        const int corner = (xRight ? 1 : 0) | (yRight ? 2 : 0);

        if (Run *run = useRuns ? findRun(head, corner) : nullptr) {
            extendRun(*run);
            auto follows = [&](std::size_t i) {
                const Run::Limit &limit = run->limits[i];
                const bool x = xRight ? point.x() >= limit.x : point.x() < limit.x;
                const bool y = yRight ? point.y() >= limit.y : point.y() < limit.y;
                return x && y;
            };
            std::size_t lo = 0;
            std::size_t hi = run->nodes.size();
            while (lo < hi) {
                const std::size_t mid = (lo + hi) / 2;
                if (follows(mid))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            if (lo == run->nodes.size()) {
                Node *end = run->nodes.back();
                return {end, !cornerGoesRight(corner, end->axis)};
            }
            // The first node of the run where the walk turns the other way.
            Node *turn = run->nodes[lo];
            const bool right = !cornerGoesRight(corner, turn->axis);
            Node *other = child(turn, right);
            if (!other) {
                return {turn, !right};
            }
            head = other;
            continue;
        }

        // Step by step along the run from head; a long one is recorded, and the next round
        // bisects it from the same head.
        Node *current = head;
        for (int length = 0;; ++length) {
            if (length == runLength && useRuns && m_runEntries < runBudget) {
                makeRun(head, corner);
                break;
            }
            const bool right = goesRight(current);
            Node *below = child(current, right);
            if (!below) {
                return {current, !right};
            }
            if (right != cornerGoesRight(corner, current->axis)) {
                head = below;
                break;
            }
            current = below;
        }
    }
}

std::vector<Node *> Tree::insertAll(std::size_t count,
                                    const std::function<QPointF(std::size_t)> &pointAt,
                                    const std::function<std::optional<Data>(std::size_t)> &dataAt)
{
    std::vector<Node *> nodes(count);
    insertAll(count, pointAt, dataAt, [&nodes](std::size_t i, Node *node) { nodes[i] = node; });
    return nodes;
}

void Tree::insertAll(std::size_t count, const std::function<QPointF(std::size_t)> &pointAt,
                     const std::function<std::optional<Data>(std::size_t)> &dataAt,
                     const std::function<void(std::size_t, Node *)> &placed)
{
    // Grown in one step: memory that hands out by moving a mark forward would keep every
    // size a growing array passed through. At least doubled, so that many calls with a few
    // points each still copy each array a few times only.
    auto makeRoom = [count](auto &array) {
        if (array.capacity() < array.size() + count)
            array.reserve(std::max(array.size() + count, 2 * array.capacity()));
    };
    constexpr std::size_t MinBatch = 16384;
    const bool mayBatch = !root && m_fillingCells && count >= MinBatch;
    // Points inserted place by place need only the cells of the top and of their own place.
    if (m_fillingCells && !mayBatch)
        makeRoom(m_cells);
    // The first points make the top of the tree; every later point leaves it through one free
    // place below a node of the top, and what grows there follows from those points alone, in
    // their order. So the points are taken place by place: the nodes of one place sit side by
    // side in memory, and each point walks a small subtree instead of a path through the whole
    // tree. The top is small enough to stay in the cache while each point finds its place. A
    // tree that fits in the cache anyway is quicker made point by point, and one that is not
    // empty has places of its own.
    const std::size_t top = std::clamp<std::size_t>(count / 32, 64, 2048);
    std::size_t next = 0;
    auto insertRest = [&]() {
        // The cells of every node, when the places were to be filled one by one.
        if (m_fillingCells)
            makeRoom(m_cells);
        for (; next < count; ++next)
            placed(next, insert(pointAt(next), dataAt(next)));
    };
    if (!mayBatch)
        return insertRest();
    for (; next < top; ++next)
        placed(next, insert(pointAt(next), dataAt(next)));
    // Runs and cells, which find the places quickly, need ordinary coordinates. Points listed
    // in order, as drawings often list them, make long runs down the top and go on making them
    // below it: one by one, each point then lands beside the one before, which is quicker than
    // finding its place first.
    // The top is made first, each of its nodes after its parent.
    std::vector<int> topDepth(top, 0);
    int deepest = 0;
    for (std::size_t i = 1; i < top; ++i) {
        topDepth[i] = topDepth[std::size_t(nodeAt(int(i))->m_parent)] + 1;
        deepest = std::max(deepest, topDepth[i]);
    }
    if (!m_allOrdinary || deepest > 4 * int(std::bit_width(top)))
        return insertRest();

    // Place 2 * order + side of the top node a later point leaves the top through.
    // Two places per node of the top: 16 bits hold them, and on a large drawing every byte
    // per point counts in what the sort takes from the allocator at its peak.
    static_assert(2 * 2048 <= 65536);
    // Let go of before the tree is searched, unlike what comes from the tree's memory.
    std::pmr::memory_resource *const scratch = std::pmr::new_delete_resource();
    std::pmr::vector<std::uint16_t> placeOf(count - top, scratch);
    Node *previous = m_last;
    for (std::size_t i = top; i < count; ++i) {
        const QPointF point = pointAt(i);
        if (!isOrdinary(point))
            return insertRest();
        const auto [parent, toLeft] = findPlace(point, root, previous, true);
        placeOf[i - top] = std::uint16_t(2 * parent->order + (toLeft ? 0 : 1));
        previous = parent;
    }
    // Grouped by place, each group in the order of the points.
    std::pmr::vector<int> begin(2 * top + 1, 0, scratch);
    for (const std::uint16_t place : placeOf)
        ++begin[std::size_t(place) + 1];
    for (std::size_t place = 0; place < 2 * top; ++place)
        begin[place + 1] += begin[place];
    std::pmr::vector<int> byPlace(placeOf.size(), scratch);
    for (std::size_t i = 0; i < placeOf.size(); ++i) {
        const std::size_t place = placeOf[i];
        byPlace[std::size_t(begin[place]++)] = int(i + top);
    }
    std::pmr::vector<std::uint16_t>(scratch).swap(placeOf);
    // Only the cells of the top and of the place being filled are kept: a point of one place
    // never lands below a node of another, and a node whose cell is gone is merely passed over
    // where an insertion looks for a node near the one before to start from.
    std::pmr::vector<Bounds> batchCells(scratch);
    struct BatchEnd
    {
        Tree &tree;
        ~BatchEnd()
        {
            tree.m_batchCells = nullptr;
            // Later insertions would need the cells of every node: they walk from the root.
            tree.m_fillingCells = false;
            std::pmr::vector<Bounds>(tree.m_cells.get_allocator()).swap(tree.m_cells);
        }
    } batchEnd{*this};
    m_batchCells = &batchCells;
    // begin[place] now stands where the next place begins.
    int from = 0;
    for (std::size_t place = 0; place < 2 * top; ++place) {
        Node *start = nodeAt(int(place / 2));
        batchCells.clear();
        m_batchBase = m_count;
        for (; from < begin[place]; ++from) {
            const auto i = std::size_t(byPlace[std::size_t(from)]);
            placed(i, insertBelow(pointAt(i), dataAt(i), start));
        }
    }
}

void Tree::updateBounds()
{
    m_bounds.resize(m_count);
    // Children are inserted after their parent, so the reverse of insertion order finishes
    // every subtree before the node above it.
    for (int order = int(m_count) - 1; order >= 0; --order) {
        const Node *node = nodeAt(order);
        Bounds &bounds = m_bounds[std::size_t(order)];
        bounds.reset(node->point);
        for (const int child : node->m_child) {
            if (child != Node::NoNode)
                bounds.include(m_bounds[std::size_t(child)]);
        }
    }
    m_boundsStale = false;
}

Bounds Tree::bounds(const Node *node)
{
    if (m_boundsStale || m_bounds.size() != m_count)
        updateBounds();
    return m_bounds[std::size_t(node->order)];
}

void Tree::clearData(Node *node)
{
    if (!node || node->isUsed())
        return;
    node->markUsed();
    if (m_index)
        m_index->cleared(node);
}

Tuple Tree::nearest(const QPointF &point, bool skipUsed)
{
    if (!root)
        return {};
    if (m_fillingCells) {
        m_fillingCells = false;
        std::pmr::vector<Bounds>(m_cells.get_allocator()).swap(m_cells);
    }
    // Runs only find where an insertion goes, and a tree is filled before it is searched: on a
    // large drawing listed in order they hold about as much as the nodes do. A later insertion
    // records them again where it needs them.
    if (!m_runs.empty()) {
        const bool many = m_runEntries > ManyRunEntries;
        std::vector<std::unique_ptr<Run>>().swap(m_runs);
        std::unordered_map<qint64, Run *>().swap(m_runOf);
        m_runEntries = 0;
        if (many)
            giveBackFreedMemory();
    }
    // A small tree is searched faster node by node than an index is built for it.
    constexpr std::size_t smallTree = 48;
    if (m_count <= smallTree || !m_allOrdinary || !isOrdinary(point))
        return walkNearest(point, skipUsed);
    if (!m_index)
        m_index = std::make_unique<Index>(*this);
    return m_index->nearest(point, skipUsed);
}

// The search as the tree defines it, node by node: for small trees, and for coordinates where
// distances are not plain numbers (infinite, not a number, or overflowing), whose comparisons
// the side index cannot reproduce.
Tuple Tree::walkNearest(const QPointF &point, bool skipUsed)
{
    if (m_boundsStale || m_bounds.size() != m_count)
        updateBounds();

    // One frame per node on the way down, as the recursive form would have: the node's own
    // candidate first, then the side of the query point, then the other side.
    struct Frame
    {
        Node *node;
        Node *far;
        Tuple best;
        bool searchedFar;
    };
    auto open = [&](Node *node) {
        Frame frame{node, nullptr, {}, false};
        if (!(skipUsed && node->isUsed())) {
            const double dx = point.x() - node->point.x();
            const double dy = point.y() - node->point.y();
            frame.best = {node, dx * dx + dy * dy};
        }
        const bool nearIsLeft
                = coordinate(point, node->axis) - coordinate(node->point, node->axis) <= 0;
        frame.far = child(node, nearIsLeft);
        Node *nearSide = child(node, !nearIsLeft);
        return std::pair<Frame, Node *>(frame, nearSide);
    };
    // A subtree is searched only when it could still win: an answer is taken only when it is
    // strictly nearer than the candidate, and nothing in a box is nearer than the box.
    auto worthSearching = [&](const Frame &frame, const Node *side) {
        if (!side)
            return false;
        return !frame.best.node
               || frame.best.distsq > m_bounds[std::size_t(side->order)].distanceSquared(point);
    };
    auto merge = [](Frame &frame, const Tuple &answer) {
        if (!frame.best.node)
            frame.best = answer;
        else if (std::isfinite(answer.distsq) && answer.distsq < frame.best.distsq)
            frame.best = answer;
    };

    std::vector<Frame> stack;
    // Pushes node and then, as long as it is worth it, the side of the query point below it.
    auto descend = [&](Node *node) {
        while (node) {
            auto [frame, nearSide] = open(node);
            stack.push_back(frame);
            node = worthSearching(stack.back(), nearSide) ? nearSide : nullptr;
        }
    };

    descend(root);
    Tuple answer;
    bool haveAnswer = false;
    // Every frame on the stack has finished its near side (or skipped it); what remains is
    // its far side and the hand-back of its answer to the frame below.
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (haveAnswer) {
            merge(top, answer);
            haveAnswer = false;
        }
        if (!top.searchedFar) {
            top.searchedFar = true;
            if (worthSearching(top, top.far)) {
                descend(top.far);
                continue;
            }
        }
        answer = top.best;
        haveAnswer = true;
        stack.pop_back();
    }
    return answer;
}

} // namespace kt

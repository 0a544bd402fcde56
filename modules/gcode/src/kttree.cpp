#include "kttree.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace kt {

const double Tuple::DistsqUndefined = std::numeric_limits<double>::infinity();

namespace {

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

Node::Node(const QPointF &point, Data *data)
    : point(point)
    , data(data)
{
    bounds.reset(point);
}

Node::~Node()
{
    delete data;
}

// The tree keeps the shape its insertion order gives it, since that shape decides which of
// several equally near points a search returns. Points inserted in sorted order, common in
// drawings, make it one long chain, and a search along a chain costs as much as a scan. So
// searches go through this balanced index instead and reproduce the tree's answer: the
// nearest points are found here, and a tie goes to the point the tree's own search meets
// first, which is the one that comes first in the tree's pre-order when, at every node, the
// query's side is taken before the other side. That is the ancestor of the two, or else the
// one on the query's side of their nearest common ancestor.
class Tree::Index
{
public:
    explicit Index(Tree &tree)
        : m_nodes(tree.m_nodes)
    {
        buildOrder(tree.root);
        buildBalanced();
    }

    void cleared(const Node *node)
    {
        for (int slot = m_slotOf[std::size_t(node->order)]; slot >= 0;
             slot = m_slots[std::size_t(slot)].parent)
            --m_slots[std::size_t(slot)].live;
    }

    Tuple nearest(const QPointF &point, bool skipUsed)
    {
        double best = std::numeric_limits<double>::infinity();
        m_ties.clear();
        m_stack.clear();
        m_stack.push_back({0, int(m_slots.size())});
        while (!m_stack.empty()) {
            const Range range = m_stack.back();
            m_stack.pop_back();
            if (range.begin >= range.end)
                continue;
            const int mid = (range.begin + range.end) / 2;
            const Slot &slot = m_slots[std::size_t(mid)];
            if (skipUsed && slot.live <= 0)
                continue;
            // Ties must all be found, so only boxes strictly farther than the best are left.
            if (slot.box.distanceSquared(point) > best)
                continue;
            // The node itself is read only for a point that could win: in a large tree it is
            // one more place in memory for every slot the search passes.
            const double d = distanceSquared(point, slot.point);
            if (d <= best && (!skipUsed || slot.node->data)) {
                if (d < best) {
                    best = d;
                    m_ties.clear();
                }
                m_ties.push_back(slot.node);
            }
            const bool nearIsLow = coordinate(point, slot.axis) < coordinate(slot.point, slot.axis);
            const Range low{range.begin, mid};
            const Range high{mid + 1, range.end};
            m_stack.push_back(nearIsLow ? high : low);
            m_stack.push_back(nearIsLow ? low : high);
        }
        if (m_ties.empty())
            return {};
        Node *winner = m_ties.front();
        for (std::size_t i = 1; i < m_ties.size(); ++i) {
            if (comesFirst(m_ties[i], winner, point))
                winner = m_ties[i];
        }
        return {winner, best};
    }

private:
    struct Slot
    {
        Node *node = nullptr;
        QPointF point; // the node's
        Bounds box;    // of the range this slot splits
        int live = 0;  // payloads in that range
        int parent = -1;
        int axis = 0;
    };
    struct Range
    {
        int begin;
        int end;
    };

    // Pre-order numbers (left before right) and subtree sizes of the tree, and the ancestors
    // of every node at distances 1, 2, 4, ... for finding common ancestors.
    void buildOrder(Node *root)
    {
        const std::size_t count = m_nodes.size();
        m_pre.assign(count, 0);
        m_size.assign(count, 1);
        std::vector<Node *> preorder;
        preorder.reserve(count);
        std::vector<Node *> pending{root};
        int maxDepth = 0;
        while (!pending.empty()) {
            Node *node = pending.back();
            pending.pop_back();
            m_pre[std::size_t(node->order)] = int(preorder.size());
            preorder.push_back(node);
            maxDepth = std::max(maxDepth, node->depth);
            if (node->right)
                pending.push_back(node->right);
            if (node->left)
                pending.push_back(node->left);
        }
        for (auto it = preorder.rbegin(); it != preorder.rend(); ++it) {
            if (Node *parent = (*it)->parent)
                m_size[std::size_t(parent->order)] += m_size[std::size_t((*it)->order)];
        }
        std::vector<int> up(count);
        for (const Node *node : m_nodes)
            up[std::size_t(node->order)] = node->parent ? node->parent->order : node->order;
        m_up.push_back(std::move(up));
        for (int reach = 2; reach <= maxDepth; reach *= 2) {
            const std::vector<int> &previous = m_up.back();
            std::vector<int> next(count);
            for (std::size_t i = 0; i < count; ++i)
                next[i] = previous[std::size_t(previous[i])];
            m_up.push_back(std::move(next));
        }
    }

    bool isAncestor(int a, int b) const
    {
        const int pa = m_pre[std::size_t(a)];
        const int pb = m_pre[std::size_t(b)];
        return pa <= pb && pb < pa + m_size[std::size_t(a)];
    }

    bool comesFirst(const Node *a, const Node *b, const QPointF &point) const
    {
        const int ia = a->order;
        const int ib = b->order;
        if (isAncestor(ia, ib))
            return true;
        if (isAncestor(ib, ia))
            return false;
        int below = ia; // climbs to the child of the common ancestor on a's side
        for (auto level = m_up.rbegin(); level != m_up.rend(); ++level) {
            const int up = (*level)[std::size_t(below)];
            if (!isAncestor(up, ib))
                below = up;
        }
        const Node *common = m_nodes[std::size_t(m_up.front()[std::size_t(below)])];
        const bool nearIsLeft
                = coordinate(point, common->axis) - coordinate(common->point, common->axis) <= 0;
        // Left comes before right in pre-order.
        const bool aIsLeft = m_pre[std::size_t(ia)] < m_pre[std::size_t(ib)];
        return aIsLeft == nearIsLeft;
    }

    void buildBalanced()
    {
        const int count = int(m_nodes.size());
        m_slots.assign(std::size_t(count), Slot());
        m_slotOf.assign(std::size_t(count), -1);
        std::vector<Node *> items(m_nodes.begin(), m_nodes.end());
        struct Task
        {
            int begin;
            int end;
            int depth;
            int parent;
        };
        std::vector<Task> tasks{{0, count, 0, -1}};
        std::vector<int> order; // slots in the order they were split, parents first
        order.reserve(std::size_t(count));
        while (!tasks.empty()) {
            const Task task = tasks.back();
            tasks.pop_back();
            if (task.begin >= task.end)
                continue;
            const int axis = task.depth % 2;
            const int mid = (task.begin + task.end) / 2;
            std::nth_element(items.begin() + task.begin, items.begin() + mid,
                             items.begin() + task.end, [axis](const Node *a, const Node *b) {
                                 return coordinate(a->point, axis) < coordinate(b->point, axis);
                             });
            Slot &slot = m_slots[std::size_t(mid)];
            slot.node = items[std::size_t(mid)];
            slot.point = slot.node->point;
            slot.axis = axis;
            slot.parent = task.parent;
            m_slotOf[std::size_t(slot.node->order)] = mid;
            order.push_back(mid);
            tasks.push_back({task.begin, mid, task.depth + 1, mid});
            tasks.push_back({mid + 1, task.end, task.depth + 1, mid});
        }
        for (int slotIndex : order) {
            Slot &slot = m_slots[std::size_t(slotIndex)];
            slot.box.reset(slot.node->point);
            slot.live = slot.node->data ? 1 : 0;
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const Slot &slot = m_slots[std::size_t(*it)];
            if (slot.parent >= 0) {
                Slot &parent = m_slots[std::size_t(slot.parent)];
                parent.box.include(slot.box);
                parent.live += slot.live;
            }
        }
    }

    const std::vector<Node *> &m_nodes;
    std::vector<int> m_pre;
    std::vector<int> m_size;
    std::vector<std::vector<int>> m_up;
    std::vector<Slot> m_slots;
    std::vector<int> m_slotOf;
    std::vector<Node *> m_ties;
    std::vector<Range> m_stack;
};

Tree::Tree() = default;

Tree::~Tree()
{
    for (Node *node : m_nodes)
        node->~Node();
}

void Tree::attach(Node *parent, Node *node, bool toLeft)
{
    (toLeft ? parent->left : parent->right) = node;
    node->parent = parent;
    node->cell = parent->cell;
    const double split = coordinate(parent->point, parent->axis);
    if (parent->axis == 0)
        (toLeft ? node->cell.maxX : node->cell.minX) = split;
    else
        (toLeft ? node->cell.maxY : node->cell.minY) = split;
    node->axis = (parent->axis + 1) % dimensions;
    node->depth = parent->depth + 1;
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
        Node *next = cornerGoesRight(run.corner, end->axis) ? end->right : end->left;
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

Node *Tree::insert(const QPointF &point, Data *data)
{
    // Nodes live in blocks of the tree, growing from a few to a thousand: one allocation for
    // many points instead of one each, and a small tree stays small.
    if (m_blocks.empty() || m_blockUsed == m_blockSize) {
        m_blockSize = std::min(MaxBlockNodes, m_blockSize * 2);
        m_blocks.emplace_back(new NodeStorage[m_blockSize]);
        m_blockUsed = 0;
    }
    Node *node = new (&m_blocks.back()[m_blockUsed++]) Node(point, data);
    node->order = int(m_nodes.size());
    m_nodes.push_back(node);
    m_index.reset();
    // Bounds are brought up to date by the search that needs them, in one pass.
    m_boundsStale = true;
    const bool ordinary = isOrdinary(point);
    m_allOrdinary = m_allOrdinary && ordinary;
    Node *const previous = m_last;
    m_last = node;
    if (!root) {
        const double none = std::numeric_limits<double>::infinity();
        node->cell = {-none, -none, none, none};
        root = node;
        return node;
    }

    // The walk: strictly less goes left, greater or equal right, down to a free place.
    auto goesRight = [&point](const Node *at) {
        return !(coordinate(point, at->axis) < coordinate(at->point, at->axis));
    };
    // Comparisons with coordinates that are not numbers do not order, so bisection over their
    // extremes would not match the walk; such trees are walked step by step.
    const bool useRuns = m_allOrdinary;
    constexpr int runLength = 32;
    // Recorded runs never hold more entries than this, whatever the input.
    const std::size_t runBudget = 4 * m_nodes.size() + 1024;

    // Drawings list their points in order, so a point mostly lands beside the one before: the
    // walk starts at the lowest node on the way there whose cell holds the point, which is on
    // the point's own way down from the root. Comparisons with coordinates that are not
    // numbers do not follow cells; such trees are walked from the root.
    Node *head = root;
    if (useRuns && previous) {
        auto holds = [&point](const Node *at) {
            const Bounds &c = at->cell;
            return point.x() >= c.minX && point.x() < c.maxX && point.y() >= c.minY
                   && point.y() < c.maxY;
        };
        // A few steps up at most: further up, the runs from the root are the quicker way.
        constexpr int climbLimit = 8;
        Node *finger = previous;
        for (int step = 0; finger && step < climbLimit && !holds(finger); ++step)
            finger = finger->parent;
        if (finger && holds(finger))
            head = finger;
    }
    for (;;) {
        const bool rightAtHead = goesRight(head);
        Node *next = rightAtHead ? head->right : head->left;
        if (!next) {
            attach(head, node, !rightAtHead);
            return node;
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
                attach(end, node, !cornerGoesRight(corner, end->axis));
                return node;
            }
            // The first node of the run where the walk turns the other way.
            Node *turn = run->nodes[lo];
            const bool right = !cornerGoesRight(corner, turn->axis);
            Node *other = right ? turn->right : turn->left;
            if (!other) {
                attach(turn, node, !right);
                return node;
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
            Node *child = right ? current->right : current->left;
            if (!child) {
                attach(current, node, !right);
                return node;
            }
            if (right != cornerGoesRight(corner, current->axis)) {
                head = child;
                break;
            }
            current = child;
        }
    }
}

void Tree::updateBounds()
{
    std::vector<Node *> order;
    std::vector<Node *> pending{root};
    while (!pending.empty()) {
        Node *node = pending.back();
        pending.pop_back();
        order.push_back(node);
        if (node->left)
            pending.push_back(node->left);
        if (node->right)
            pending.push_back(node->right);
    }
    // Children come after their parent in order, so walking it backwards finishes every
    // subtree before the node above it.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Node *node = *it;
        node->bounds.reset(node->point);
        if (node->left)
            node->bounds.include(node->left->bounds);
        if (node->right)
            node->bounds.include(node->right->bounds);
    }
    m_boundsStale = false;
}

void Tree::clearData(Node *node)
{
    if (!node || !node->data)
        return;
    delete node->data;
    node->data = nullptr;
    if (m_index)
        m_index->cleared(node);
}

Tuple Tree::nearest(const QPointF &point, bool skipUsed)
{
    if (!root)
        return {};
    if (m_boundsStale)
        updateBounds();
    // A small tree is searched faster node by node than an index is built for it.
    constexpr std::size_t smallTree = 48;
    if (m_nodes.size() <= smallTree || !m_allOrdinary || !isOrdinary(point))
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
    if (m_boundsStale)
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
        if (!(skipUsed && !node->data)) {
            const double dx = point.x() - node->point.x();
            const double dy = point.y() - node->point.y();
            frame.best = {node, dx * dx + dy * dy};
        }
        const bool nearIsLeft
                = coordinate(point, node->axis) - coordinate(node->point, node->axis) <= 0;
        frame.far = nearIsLeft ? node->right : node->left;
        Node *nearSide = nearIsLeft ? node->left : node->right;
        return std::pair<Frame, Node *>(frame, nearSide);
    };
    // A subtree is searched only when it could still win: an answer is taken only when it is
    // strictly nearer than the candidate, and nothing in a box is nearer than the box.
    auto worthSearching = [&](const Frame &frame, const Node *side) {
        if (!side)
            return false;
        return !frame.best.node || frame.best.distsq > side->bounds.distanceSquared(point);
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

#pragma once

#include <QPointF>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <memory_resource>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// Two-dimensional point tree with nearest-neighbour search, used to find the nearest free end
// point of a contour while cut order is decided. Filled once, then only searched; a point is
// marked as used once it is taken.
namespace kt {

// Caller's payload of one point; the tree never reads it.
struct Data
{
    int index = 0;
    bool isEnd = false;
};

// Smallest axis-aligned box around every point of a subtree.
struct Bounds
{
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;

    void reset(const QPointF &point);
    void include(const QPointF &point);
    void include(const Bounds &other);
    // 0 inside the box, else the squared distance to its nearest edge or corner.
    double distanceSquared(const QPointF &point) const;
};

class Node
{
public:
    // Without data the point is used from the start: it shapes the tree but is never an answer.
    Node(const QPointF &point, const std::optional<Data> &data);
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;

    // The caller's payload, as given.
    Data data() const { return {m_index, m_isEnd}; }
    bool isUsed() const { return m_used; }
    // Marks the point as used without telling the tree: it works as clearData() does, but
    // searches then keep looking at the used point.
    void markUsed() { m_used = true; }

    // A large drawing makes millions of nodes, so a node holds only what inserting and
    // searching read: the payload lives inside it, the links are orders rather than addresses
    // (the tree finds a node by its order), the depth is counted where it is needed, and the
    // boxes of the subtrees, which only the node by node search reads, are kept apart
    // (Tree::bounds).
    QPointF point;
    // Bookkeeping of the tree, not of the caller: position in the order the nodes were made,
    // which puts every node after its parent.
    int order = 0;

private:
    friend class Tree;
    static constexpr int NoNode = -1;

    // By order: below this node's coordinate on its axis, then at or above it.
    int m_child[2] = {NoNode, NoNode};
    int m_parent = NoNode;
    int m_index = 0;

public:
    // Last, beside the flags, so that the bytes share one word.
    std::uint8_t axis = 0;

private:
    bool m_isEnd = false;
    bool m_used = false;
};

static_assert(sizeof(Node) <= 40, "a large drawing makes two nodes per contour");

// Answer of a search: the nearest node and its squared distance, or null and +infinity.
struct Tuple
{
    static const double DistsqUndefined;

    Node *node = nullptr;
    double distsq = DistsqUndefined;
};

class Tree
{
public:
    // The nodes and the search's records come from memory, which must outlive the tree.
    explicit Tree(std::pmr::memory_resource *memory = std::pmr::get_default_resource());
    ~Tree();
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;

    // Adds a point with its payload, or used from the start without one. The tree is never
    // rebalanced: its shape, and with it the choice among equally near points, follows the
    // order of insertion.
    Node *insert(const QPointF &point, const std::optional<Data> &data);

    // Adds count points, point i at pointAt(i) with payload dataAt(i); the tree is the one insert()
    // called for each in turn makes, and element i of the answer is the node of point i. Each
    // payload is asked for once, a point up to twice. On a large tree this is the quicker way,
    // since the nodes of neighbouring points then lie near each other in memory; the order of the
    // nodes (Node::order) is then that of their creation, not of i.
    std::vector<Node *> insertAll(std::size_t count,
                                  const std::function<QPointF(std::size_t)> &pointAt,
                                  const std::function<std::optional<Data>(std::size_t)> &dataAt);
    // The same, telling placed(i, node) of the node of point i once it is made instead of
    // answering with all of them at once.
    void insertAll(std::size_t count, const std::function<QPointF(std::size_t)> &pointAt,
                   const std::function<std::optional<Data>(std::size_t)> &dataAt,
                   const std::function<void(std::size_t, Node *)> &placed);

    // The stored point nearest to point. With skipUsed, used nodes are never returned. Among
    // equally near points the node met first wins: a node before its subtrees, the side of the
    // query point before the other side.
    Tuple nearest(const QPointF &point, bool skipUsed);

    // Marks node as used.
    void clearData(Node *node);

    // The node made order-th (Node::order).
    Node *nodeAt(int order) const
    {
        // The blocks hold FirstBlockNodes, twice as many, and so on up to MaxBlockNodes, then
        // MaxBlockNodes each: counted from FirstBlockNodes before the first node, the small
        // blocks begin at powers of two and the large ones at multiples of MaxBlockNodes.
        const std::size_t at = std::size_t(order) + FirstBlockNodes;
        if (at < MaxBlockNodes) {
            const int width = std::bit_width(at);
            return nodeIn(m_blocks[std::size_t(width - FirstBlockWidth)]
                          + (at - (std::size_t(1) << (width - 1))));
        }
        return nodeIn(m_blocks[at / MaxBlockNodes + (MaxBlockWidth - FirstBlockWidth - 1)]
                      + at % MaxBlockNodes);
    }
    // The node's children and parent, or null.
    Node *left(const Node *node) const { return linked(node->m_child[0]); }
    Node *right(const Node *node) const { return linked(node->m_child[1]); }
    Node *parent(const Node *node) const { return linked(node->m_parent); }
    // Steps from the root, counted along the parents.
    int depth(const Node *node) const;

    // Smallest box around every point of the subtree of node.
    Bounds bounds(const Node *node);

    Node *root = nullptr;
    int dimensions = 2;

private:
    // Sorted input makes long runs down the tree in one fixed way: on nodes that split by x
    // always the left or always the right child, and likewise on nodes that split by y. A run
    // that a walk went down once is recorded with the extremes of the coordinates it compared
    // against, so later walks find by bisection where they leave it instead of stepping
    // through it. The shape of the tree stays exactly what the walk would give.
    struct Run
    {
        int corner = 0; // bit 0: right on x nodes, bit 1: right on y nodes
        std::vector<Node *> nodes;
        // Over the x and the y nodes of nodes[0..i]: max (right) or min (left). Side by side,
        // so that a step of the bisection over a long run reads one place in memory.
        struct Limit
        {
            double x;
            double y;
        };
        std::vector<Limit> limits;
    };

    // insert() with the walk starting at start, which must lie on the point's way down; null
    // for the root.
    Node *insertBelow(const QPointF &point, const std::optional<Data> &data, Node *start);
    // The node the walk of point down from start ends at and whether the point goes to its
    // left; previous is a node near which the point may lie.
    std::pair<Node *, bool> findPlace(const QPointF &point, Node *start, Node *previous,
                                      bool useRuns);
    Run *findRun(const Node *head, int corner);
    Run *makeRun(Node *head, int corner);
    void extendRun(Run &run);
    class Index;

    struct alignas(Node) NodeStorage
    {
        std::byte bytes[sizeof(Node)];
    };
    static constexpr std::size_t FirstBlockNodes = 16;
    static constexpr std::size_t MaxBlockNodes = 1024;
    static constexpr int FirstBlockWidth = std::bit_width(FirstBlockNodes);
    static constexpr int MaxBlockWidth = std::bit_width(MaxBlockNodes);
    static_assert(std::has_single_bit(FirstBlockNodes) && std::has_single_bit(MaxBlockNodes));
    static Node *nodeIn(NodeStorage *storage)
    {
        return std::launder(reinterpret_cast<Node *>(storage));
    }
    Node *linked(int order) const { return order == Node::NoNode ? nullptr : nodeAt(order); }
    Node *child(const Node *of, bool toRight) const { return linked(of->m_child[toRight]); }

    void attach(Node *parent, Node *node, bool toLeft);
    // The node's cell, or null where it is no longer kept.
    const Bounds *cellOf(const Node *node) const;
    bool cellHolds(const Node *node, const QPointF &point) const;
    void updateBounds();
    Tuple walkNearest(const QPointF &point, bool skipUsed);

    std::vector<std::unique_ptr<Run>> m_runs;
    std::unordered_map<qint64, Run *> m_runOf; // by head order * 4 + corner
    std::size_t m_runEntries = 0;
    std::pmr::memory_resource *m_memory;
    // The nodes in insertion order, all owned by the tree: block b holds FirstBlockNodes << b
    // of them, at most MaxBlockNodes (nodeAt). One allocation for many points instead of one
    // each, and a small tree stays small.
    std::vector<NodeStorage *> m_blocks;
    std::size_t m_blockSize = 0; // of the last block
    std::size_t m_blockUsed = 0;
    std::size_t m_count = 0;
    Node *m_last = nullptr; // the node inserted last
    int m_climbSkips = 0;   // insertions left that climb from the node before by one step only
    int m_climbBackoff = 1; // the skips after the next failed climb
    // By insertion order, while the tree is being filled: where the points lie that an
    // insertion leads to each node, from min (included) to max (left out) on each axis, the
    // bounds the splits of its ancestors set. Dropped by the first search, since a tree is
    // filled first and then searched, and once insertAll() has filled it place by place;
    // later insertions start at the root. From the heap
    // rather than the tree's memory, which may hold all it handed out until the tree is gone.
    std::pmr::vector<Bounds> m_cells;
    // While insertAll() fills the tree place by place: the cells of the nodes made from
    // m_batchBase on, beside those of m_cells.
    std::pmr::vector<Bounds> *m_batchCells = nullptr;
    std::size_t m_batchBase = 0;
    // By insertion order: the boxes of the subtrees, for the node by node search only.
    std::pmr::vector<Bounds> m_bounds;
    bool m_fillingCells = true;
    bool m_boundsStale = false;
    bool m_allOrdinary = true;      // every coordinate finite and far from overflowing a square
    std::unique_ptr<Index> m_index; // null after an insertion until the next search
};

} // namespace kt

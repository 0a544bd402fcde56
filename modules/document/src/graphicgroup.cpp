#include "graphicgroup.h"

#include <algorithm>
#include <utility>
#include <vector>

GraphicGroup::GraphicGroup(const QList<GraphicNodePtr> &children, const QTransform &transform)
    : GraphicNode(transform)
    , m_children(children)
{
    // The list holds the children before their former groups let go of them.
    for (const GraphicNodePtr &child : children) {
        if (!child)
            continue;
        if (GraphicGroup *former = child->parent())
            former->removeChild(child.data());
        child->setParent(this);
    }
    m_children.removeAll(GraphicNodePtr());
}

GraphicGroup::~GraphicGroup()
{
    for (const GraphicNodePtr &child : std::as_const(m_children)) {
        if (child->parent() == this)
            child->setParent(nullptr);
    }
}

GraphicGroupPtr GraphicGroup::createGroup(GraphicGroup *parent, const QList<GraphicNodePtr> &nodes)
{
    auto group = GraphicGroupPtr::create(QList<GraphicNodePtr>(), QTransform());
    for (const GraphicNodePtr &node : nodes)
        group->addChild(node);
    if (parent)
        parent->addChild(group);
    return group;
}

int GraphicGroup::levelsBelow(const GraphicNode &node)
{
    // Walked with a stack of its own: the tree it measures may be the one too deep to take.
    int deepest = 0;
    std::vector<std::pair<const GraphicNode *, int>> pending{{&node, 0}};
    while (!pending.empty()) {
        const auto [current, levels] = pending.back();
        pending.pop_back();
        if (!current->isGroup())
            continue;
        const auto &children = static_cast<const GraphicGroup *>(current)->m_children;
        if (!children.isEmpty())
            deepest = std::max(deepest, levels + 1);
        for (const GraphicNodePtr &child : children) {
            if (child)
                pending.emplace_back(child.data(), levels + 1);
        }
    }
    return deepest;
}

bool GraphicGroup::canGroup(const QList<GraphicNodePtr> &nodes)
{
    return std::all_of(nodes.cbegin(), nodes.cend(), [](const GraphicNodePtr &node) {
        return !node || levelsBelow(*node) < MaxDepth;
    });
}

int GraphicGroup::indexOf(const GraphicNode *node) const
{
    for (int i = 0; i < m_children.size(); ++i) {
        if (m_children.at(i).data() == node)
            return i;
    }
    return -1;
}

bool GraphicGroup::addChild(const GraphicNodePtr &node)
{
    return place(int(m_children.size()), node);
}

bool GraphicGroup::insertChild(int index, const GraphicNodePtr &node)
{
    return place(index, node);
}

bool GraphicGroup::canPlace(const GraphicNodePtr &node) const
{
    // A child is a node whose parent is this group: no search through the children, which
    // made filling a group of n nodes cost n squared.
    return node && node->parent() != this && !isDescendantOf(node.data());
}

bool GraphicGroup::place(int index, const GraphicNodePtr &node)
{
    if (!canPlace(node))
        return false;
    // Our caller holds node, so taking it from its former group cannot delete it.
    if (GraphicGroup *former = node->parent())
        former->removeChild(node.data());
    m_children.insert(std::clamp(index, 0, int(m_children.size())), node);
    node->setParent(this);
    return true;
}

GraphicNodePtr GraphicGroup::removeChild(const GraphicNode *node)
{
    const int index = indexOf(node);
    if (index < 0)
        return {};
    GraphicNodePtr taken = m_children.takeAt(index);
    if (taken->parent() == this)
        taken->setParent(nullptr);
    return taken;
}

void GraphicGroup::removeChildren(QSet<const GraphicNode *> nodes)
{
    if (nodes.isEmpty())
        return;
    QList<GraphicNodePtr> kept;
    kept.reserve(m_children.size());
    for (const GraphicNodePtr &child : std::as_const(m_children)) {
        // Each listed node leaves once: were it held twice, its second place would stay.
        if (!nodes.remove(child.data())) {
            kept.append(child);
            continue;
        }
        if (child->parent() == this)
            child->setParent(nullptr);
    }
    // Whatever the nodes held only through this group dies when the old list goes.
    const QList<GraphicNodePtr> former = std::exchange(m_children, kept);
}

namespace {

// What stays of children once each node is met in one walk, the walk reading nodes from
// the front or from the back. A node met out of that order ends the walk unmatched: the
// list names the children in some other order, or names a node that is not there.
bool keptInOrder(const QList<GraphicNodePtr> &children, const QList<const GraphicNode *> &nodes,
                 bool fromBack, QList<GraphicNodePtr> &kept)
{
    kept.clear();
    kept.reserve(std::max<qsizetype>(children.size() - nodes.size(), 0));
    qsizetype met = 0;
    for (const GraphicNodePtr &child : children) {
        if (met < nodes.size()
            && child.data() == nodes.at(fromBack ? nodes.size() - 1 - met : met)) {
            ++met;
            continue;
        }
        kept.append(child);
    }
    return met == nodes.size();
}

} // namespace

void GraphicGroup::removeListedChildren(const QList<const GraphicNode *> &nodes)
{
    if (nodes.isEmpty())
        return;
    // A few nodes go by moves of the children after them, not by a copy of every child:
    // groups dissolved one by one at the top level of a large document would cost its square.
    constexpr qsizetype FewNodes = 8;
    if (nodes.size() <= FewNodes) {
        for (const GraphicNode *node : nodes) {
            for (qsizetype i = m_children.size() - 1; i >= 0; --i) {
                if (m_children.at(i).data() != node)
                    continue;
                // Whatever the node held only through this group dies when it goes.
                const GraphicNodePtr taken = m_children.takeAt(i);
                if (taken->parent() == this)
                    taken->setParent(nullptr);
                break;
            }
        }
        return;
    }
    QList<GraphicNodePtr> kept;
    if (!keptInOrder(m_children, nodes, false, kept)
        && !(nodes.size() > 1 && keptInOrder(m_children, nodes, true, kept))) {
        removeChildren(QSet<const GraphicNode *>(nodes.cbegin(), nodes.cend()));
        return;
    }
    // Each listed node was met among the children, which this group holds as its own.
    for (const GraphicNode *node : nodes) {
        if (node->parent() == this)
            const_cast<GraphicNode *>(node)->setParent(nullptr);
    }
    // Whatever the nodes held only through this group dies when the old list goes.
    const QList<GraphicNodePtr> former = std::exchange(m_children, kept);
}

void GraphicGroup::insertChildren(const QList<std::pair<int, GraphicNodePtr>> &entries)
{
    // One node is moved in, the children after it moved on: no copy of the whole list.
    if (entries.size() == 1) {
        place(entries.constFirst().first, entries.constFirst().second);
        return;
    }
    // One merge when the positions rise strictly; an insertion at an index already used by
    // an earlier entry pushes that one on, which only inserting in turn gives.
    for (qsizetype i = 1; i < entries.size(); ++i) {
        if (entries.at(i).first <= entries.at(i - 1).first) {
            for (const auto &[index, node] : entries)
                place(index, node);
            return;
        }
    }
    QList<GraphicNodePtr> merged;
    merged.reserve(m_children.size() + entries.size());
    qsizetype next = 0;
    for (const auto &[index, node] : entries) {
        if (!canPlace(node))
            continue;
        if (GraphicGroup *former = node->parent())
            former->removeChild(node.data());
        while (merged.size() < index && next < m_children.size())
            merged.append(m_children.at(next++));
        merged.append(node);
        node->setParent(this);
    }
    while (next < m_children.size())
        merged.append(m_children.at(next++));
    m_children = merged;
}

GraphicNodePtr GraphicGroup::copy() const
{
    auto group = GraphicGroupPtr::create(QList<GraphicNodePtr>(), QTransform());
    for (const GraphicNodePtr &child : m_children)
        group->addChild(child->copy());
    return group;
}

void GraphicGroup::setSceneTransform(const QTransform &transform)
{
    // Children are placed absolutely: carry each one from the old frame into the new one.
    const QTransform inverse = sceneTransform().inverted();
    for (const GraphicNodePtr &child : std::as_const(m_children))
        child->setSceneTransform(child->sceneTransform() * inverse * transform);
    GraphicNode::setSceneTransform(transform);
}

QRectF GraphicGroup::sceneBoundingRect() const
{
    return confrontationBoundingRect();
}

QRectF GraphicGroup::confrontationBoundingRect() const
{
    QRectF bounds;
    for (const GraphicNodePtr &child : m_children)
        bounds = bounds.united(child->confrontationBoundingRect());
    return bounds;
}

#include "graphicgroup.h"

#include <algorithm>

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

bool GraphicGroup::place(int index, const GraphicNodePtr &node)
{
    if (!node || indexOf(node.data()) >= 0 || isDescendantOf(node.data()))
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

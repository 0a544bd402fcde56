/*
 * Keeps a node's scene transform and turned angle, and walks the tree: up through parents to find
 * ancestors, down through groups to gather leaves. The walks down take any node that is not a
 * group for a GraphicData, by a cast without a check at run time. Nodes handed out from a bare
 * this must already live in a QSharedPointer.
 */
#include "graphicnode.h"

#include "graphicdata.h"
#include "graphicgroup.h"

#include <QDebug>

GraphicNode::GraphicNode(const QTransform &transform)
    : m_sceneTransform(transform)
{}

GraphicNode::~GraphicNode() = default;

bool GraphicNode::isDescendantOf(const GraphicNode *node) const
{
    // The walk starts at this node, so a node counts as its own descendant;
    // GraphicGroup::canPlace() relies on that to refuse a group as its own child.
    for (const GraphicNode *walk = this; walk; walk = walk->parent()) {
        if (walk == node)
            return true;
    }
    return false;
}

bool GraphicNode::isPrimaryNode() const
{
    if (isRootNode()) {
        qWarning() << "GraphicNode::isPrimaryNode() called by root node";
        return false;
    }
    return !m_parent || m_parent->isRootNode();
}

GraphicNodePtr GraphicNode::getPrimaryNode()
{
    if (isRootNode()) {
        qWarning() << "GraphicNode::isPrimaryNode() called by root node";
        return {};
    }
    GraphicNode *walk = this;
    // From a leaf in group B in group A under the root, this stops at A; without a root it stops
    // at the topmost node.
    while (walk->parent() && !walk->parent()->isRootNode())
        walk = walk->parent();
    return walk->sharedFromThis();
}

QList<GraphicDataPtr> GraphicNode::childrenGraphicDatas(bool recursive) const
{
    if (!isGroup()) {
        // The tree hands out shared holds only; a node outside a QSharedPointer breaks that.
        auto self = const_cast<GraphicNode *>(this)->sharedFromThis();
        Q_ASSERT_X(self, "GraphicNode", "placement nodes must live in a QSharedPointer");
        return {qSharedPointerCast<GraphicData>(self)};
    }
    QList<GraphicDataPtr> result;
    for (const GraphicNodePtr &child : static_cast<const GraphicGroup *>(this)->children()) {
        // Without recursion, nested groups are passed over along with their contents.
        if (recursive)
            result += child->childrenGraphicDatas(true);
        else if (!child->isGroup())
            result.append(qSharedPointerCast<GraphicData>(child));
    }
    return result;
}

QList<GraphicNodePtr> GraphicNode::childrenGraphicNodes(bool recursive) const
{
    if (!isGroup()) {
        auto self = const_cast<GraphicNode *>(this)->sharedFromThis();
        Q_ASSERT_X(self, "GraphicNode", "placement nodes must live in a QSharedPointer");
        return {self};
    }
    const QList<GraphicNodePtr> children = static_cast<const GraphicGroup *>(this)->children();
    if (!recursive)
        return children;
    // Only leaves are gathered here: groups give way to their contents and an empty one adds
    // nothing, whereas the direct list above keeps groups as entries.
    QList<GraphicNodePtr> result;
    for (const GraphicNodePtr &child : children)
        result += child->childrenGraphicNodes(true);
    return result;
}

QList<GraphicDataPtr> GraphicNode::getChildrenGraphicDatas(const GraphicNode *node)
{
    return node ? node->childrenGraphicDatas(true) : QList<GraphicDataPtr>();
}

bool GraphicNode::isRootNode() const
{
    return false;
}

QTransform GraphicNode::sceneTransform() const
{
    return m_sceneTransform;
}

void GraphicNode::setSceneTransform(const QTransform &transform)
{
    m_sceneTransform = transform;
}

double GraphicNode::rotatedAngle() const
{
    return m_rotatedAngle;
}

void GraphicNode::addRotateAngle(double angle)
{
    // The sum is not wrapped, so 270 and then 180 give 450, and the scene transform stays as it
    // is.
    m_rotatedAngle += angle;
}

QRectF GraphicNode::sceneBoundingRect() const
{
    return {};
}

QRectF GraphicNode::confrontationBoundingRect() const
{
    return {};
}

#include "transformcommand.h"

#include "canvasgraphicsitem.h"
#include "canvasitemcontroller.h"

#include <document/graphicnode.h>

#include <QGraphicsScene>
#include <QSet>

#include <utility>

TransformCommand::TransformCommand(ItemController *controller)
    : m_after(controller->controlTransform())
    , m_before(controller->lastControlTransform())
    , m_controller(controller)
    , m_afterAngle(m_after.angle())
    , m_beforeAngle(m_before.angle())
    , m_nodes(fetchNodesFromItems(controller->selectedItems()))
{
    // Every item has its placement, in the same order, unless some were left out.
    if (m_nodes.size() == controller->selectedItems().size())
        m_held = controller->selectedItems();
}

TransformCommand::~TransformCommand() = default;

QList<GraphicNodePtr> TransformCommand::fetchNodesFromItems(const QList<GraphicsItem *> &items)
{
    QList<GraphicNodePtr> nodes;
    nodes.reserve(items.size());
    for (const GraphicsItem *item : items) {
        if (!item || !item->graphicNode())
            continue;
        if (GraphicNodePtr node = item->graphicNode()->sharedFromThis())
            nodes.append(node);
    }
    return nodes;
}

QList<GraphicsItem *> TransformCommand::fetchItemsFromNodes(const QGraphicsScene *scene,
                                                            const QList<GraphicNodePtr> &nodes)
{
    QList<GraphicsItem *> items;
    if (!scene || nodes.isEmpty())
        return items;
    QSet<const GraphicNode *> wanted;
    wanted.reserve(nodes.size());
    for (const GraphicNodePtr &node : nodes)
        wanted.insert(node.data());
    for (QGraphicsItem *item : scene->items(Qt::DescendingOrder)) {
        if (item->type() != GraphicsItem::Type)
            continue;
        auto *canvasItem = static_cast<GraphicsItem *>(item);
        if (wanted.contains(canvasItem->graphicNode()))
            items.append(canvasItem);
    }
    return items;
}

bool TransformCommand::holdsExactly(const ItemController *controller,
                                    const QList<GraphicNodePtr> &nodes)
{
    const QList<GraphicsItem *> items = controller->selectedItems();
    if (items.size() != nodes.size())
        return false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i)->graphicNode() != nodes.at(i).data())
            return false;
    }
    return true;
}

bool TransformCommand::holdsExactly(const ItemController *controller,
                                    const QList<GraphicNodePtr> &nodes, QList<GraphicsItem *> *seen)
{
    // The controller replaces its list whenever the selection changes, so a list it still
    // shares with the one seen holds the same items: reading every item again would touch
    // all of a large selection only to find what is known.
    const QList<GraphicsItem *> items = controller->selectedItems();
    if (!items.isEmpty() && items.isSharedWith(*seen))
        return true;
    if (!holdsExactly(controller, nodes))
        return false;
    *seen = items;
    return true;
}

bool TransformCommand::reselect(const Transform &frame)
{
    // Right after the edit, and whenever the user kept the selection, the controller holds
    // exactly these placements' items already: handing every item back and taking it again
    // would only re-index the scene twice.
    const bool held = holdsExactly(m_controller, m_nodes, &m_held);
    if (!held) {
        m_controller->removeItems();
        m_controller->selectItems(fetchItemsFromNodes(m_controller->scene(), m_nodes));
    }
    // The frame the edit starts from, whatever frame the selection measured.
    if (!(m_controller->controlTransform() == frame))
        m_controller->setFrameKeepingItems(frame);
    return held;
}

void TransformCommand::follow(bool held, double turn, const QTransform &d)
{
    const auto change = [turn, &d](GraphicNode *node) {
        node->addRotateAngle(turn);
        node->setSceneTransform(node->sceneTransform() * d);
    };
    // The placements are changed and measured in one walk when they are the selection's own,
    // in its order.
    if (held) {
        m_controller->remeasure(m_nodes, change);
    } else {
        for (const GraphicNodePtr &node : std::as_const(m_nodes))
            change(node.data());
        m_controller->remeasure();
    }
    m_controller->setVisible(true);
}

void TransformCommand::redo()
{
    // The push finds the selection already standing where the gesture left it, which is where
    // the placements go: the frame stays, and only the placements follow.
    const bool fresh = std::exchange(m_fresh, false);
    bool held = true;
    if (!fresh || !(m_controller->controlTransform() == m_after)
        || !holdsExactly(m_controller, m_nodes, &m_held)) {
        if (fresh)
            m_controller->setControlTransform(m_before);
        held = reselect(m_before);
    }
    m_controller->setControlTransform(m_after);
    follow(held, m_afterAngle - m_beforeAngle,
           m_before.calcQTransform().inverted() * m_after.calcQTransform());
}

void TransformCommand::undo()
{
    const bool held = reselect(m_after);
    m_controller->setControlTransform(m_before);
    follow(held, m_beforeAngle - m_afterAngle,
           m_after.calcQTransform().inverted() * m_before.calcQTransform());
}

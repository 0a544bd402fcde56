#include "transformcommand.h"

#include "canvasgraphicsitem.h"
#include "canvasitemcontroller.h"

#include <document/graphicnode.h>

#include <QGraphicsScene>

TransformCommand::TransformCommand(ItemController *controller)
    : m_after(controller->controlTransform())
    , m_before(controller->lastControlTransform())
    , m_controller(controller)
    , m_afterAngle(m_after.angle())
    , m_beforeAngle(m_before.angle())
    , m_nodes(fetchNodesFromItems(controller->selectedItems()))
{
    // Show the state before the edit until the push runs redo(), so nothing jumps.
    m_controller->setControlTransform(m_before);
}

TransformCommand::~TransformCommand() = default;

QList<GraphicNodePtr> TransformCommand::fetchNodesFromItems(const QList<GraphicsItem *> &items)
{
    QList<GraphicNodePtr> nodes;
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
    if (!scene)
        return items;
    for (QGraphicsItem *item : scene->items(Qt::DescendingOrder)) {
        if (item->type() != GraphicsItem::Type)
            continue;
        auto *canvasItem = static_cast<GraphicsItem *>(item);
        for (const GraphicNodePtr &node : nodes) {
            if (node.data() == canvasItem->graphicNode()) {
                items.append(canvasItem);
                break;
            }
        }
    }
    return items;
}

QList<GraphicsItem *> TransformCommand::reselect()
{
    m_controller->removeItems();
    const QList<GraphicsItem *> items = fetchItemsFromNodes(m_controller->scene(), m_nodes);
    m_controller->selectItems(items);
    return items;
}

void TransformCommand::redo()
{
    const QList<GraphicsItem *> items = reselect();
    const QTransform d = m_before.calcQTransform().inverted() * m_after.calcQTransform();
    for (const GraphicNodePtr &node : std::as_const(m_nodes)) {
        node->addRotateAngle(m_afterAngle - m_beforeAngle);
        node->setSceneTransform(node->sceneTransform() * d);
    }
    m_controller->setControlTransform(m_after);
    m_controller->removeItems();
    m_controller->selectItems(items);
    m_controller->setVisible(true);
}

void TransformCommand::undo()
{
    const QList<GraphicsItem *> items = reselect();
    // Make the group's frame exactly `after`, whatever frame the fresh selection measured.
    for (GraphicsItem *item : items)
        m_controller->removeFromGroup(item);
    m_controller->setControlTransform(m_after);
    for (GraphicsItem *item : items)
        m_controller->addToGroup(item);
    m_controller->setControlTransform(m_before);
    const QTransform d = m_after.calcQTransform().inverted() * m_before.calcQTransform();
    for (const GraphicNodePtr &node : std::as_const(m_nodes)) {
        node->addRotateAngle(m_beforeAngle - m_afterAngle);
        node->setSceneTransform(node->sceneTransform() * d);
    }
    m_controller->removeItems();
    m_controller->selectItems(items);
    m_controller->setVisible(true);
}

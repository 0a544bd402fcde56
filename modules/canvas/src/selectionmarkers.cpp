#include "selectionmarkers_p.h"

#include "canvasgraphicsitem.h"
#include "canvasitemcontroller.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

SelectionMarkers::SelectionMarkers(ItemController *controller)
    : QGraphicsItem(controller)
    , m_controller(controller)
{
    setAcceptedMouseButtons(Qt::NoButton);
    // The exposed part comes in the style option, so a repaint of a small area draws only
    // the markers within it.
    setFlag(ItemUsesExtendedStyleOption);
    // Above the selected items, below the grips.
    setZValue(999);
}

QList<QPointF> SelectionMarkers::scenePositions() const
{
    QList<QPointF> result;
    for (const GraphicsItem *item : m_controller->selectedItems()) {
        if (item->isVisible())
            result.append(item->mapToScene(item->markerCentre()));
    }
    return result;
}

QRectF SelectionMarkers::boundingRect() const
{
    // The items' centres lie within the controller's frame; the view repaints a couple of
    // device pixels around whatever changed, which takes in the rest of each marker.
    return m_controller->boundingRect();
}

void SelectionMarkers::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QList<GraphicsItem *> items = m_controller->selectedItems();
    if (items.isEmpty())
        return;
    const QTransform device = painter->worldTransform();
    const double half = Side / 2;
    const QRectF shown = device.mapRect(option->exposedRect).adjusted(-Side, -Side, Side, Side);
    painter->save();
    painter->resetTransform();
    painter->setPen(QPen(Qt::transparent));
    painter->setBrush(QBrush(GraphicsItem::ShapeDrawColor, Qt::SolidPattern));
    // In the order the items are drawn, each as faint as its item.
    for (const GraphicsItem *item : items) {
        if (!item->isVisible())
            continue;
        const QPointF at = device.map(item->mapToParent(item->markerCentre()));
        if (!shown.contains(at))
            continue;
        painter->setOpacity(item->effectiveOpacity());
        painter->drawRect(QRectF(at.x() - half, at.y() - half, Side, Side));
    }
    painter->restore();
}

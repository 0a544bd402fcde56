#include "selectioncarrier_p.h"

#include "canvasgraphicsitem.h"

SelectionCarrier::SelectionCarrier(QGraphicsItem *controller)
    : QGraphicsItem(controller)
{
    // Not without contents: Qt would then neither cull its children with its bounds nor let
    // its own repaint stand for theirs. It paints nothing all the same.
    setFlag(ItemContainsChildrenInShape);
    // A press where no selected item is belongs to whatever lies under the carrier.
    setAcceptedMouseButtons(Qt::NoButton);
}

void SelectionCarrier::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}

QRectF SelectionCarrier::paintedBy(const QGraphicsItem *item)
{
    return item->boundingRect() | item->childrenBoundingRect();
}

void SelectionCarrier::remeasure(const QList<GraphicsItem *> &items)
{
    QRectF united;
    for (const GraphicsItem *item : items)
        united |= item->mapRectToParent(paintedBy(item));
    setBounds(united);
}

void SelectionCarrier::follow(const QGraphicsItem *item)
{
    for (QGraphicsItem *above = item->parentItem(); above; above = above->parentItem()) {
        if (above->type() != Type)
            continue;
        auto *carrier = static_cast<SelectionCarrier *>(above);
        const QRectF painted = item->mapRectToItem(carrier, paintedBy(item));
        if (!carrier->m_bounds.contains(painted))
            carrier->setBounds(carrier->m_bounds | painted);
        return;
    }
}

void SelectionCarrier::setBounds(const QRectF &bounds)
{
    if (bounds == m_bounds)
        return;
    // Before the change, so that the view repaints where the old bounds were: the children's
    // own repaints are clipped to the carrier.
    prepareGeometryChange();
    m_bounds = bounds;
}

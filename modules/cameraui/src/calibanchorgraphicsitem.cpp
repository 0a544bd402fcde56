/*
 * Builds the marker from two child items, a circle and a cross, which draw themselves, so the
 * item's own paint() is empty. Rebuilding the shape also refreshes the cached bounding rectangle,
 * while QGraphicsItem does the dragging.
 */
#include "calibanchorgraphicsitem.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QPen>

#include <cmath>

CalibAnchorGraphicsItem::CalibAnchorGraphicsItem()
{
    setFlags(QGraphicsItem::ItemIsMovable);
    createPath(70, 50);
}

void CalibAnchorGraphicsItem::createPath(double crossHalfLength, double radius)
{
    QPen pen(QColor(255, 0, 0, 100));
    // A tenth of the radius, rounded up: radius 50 gives a pen 5 wide.
    pen.setWidth(int(std::ceil(radius / 10)));

    // The scene has to hear of the change before m_boundingRect is altered, or its index would
    // keep the old extent.
    prepareGeometryChange();
    const QList<QGraphicsItem *> old = childItems();
    qDeleteAll(old);

    // Centred on the origin, so that pos() is the marked point.
    auto *circle = new QGraphicsEllipseItem(int(-radius), int(-radius), int(2 * radius),
                                            int(2 * radius), this);
    QPainterPath cross;
    cross.moveTo(-crossHalfLength, 0);
    cross.lineTo(crossHalfLength, 0);
    cross.moveTo(0, -crossHalfLength);
    cross.lineTo(0, crossHalfLength);
    auto *crossItem = new QGraphicsPathItem(cross, this);
    for (QAbstractGraphicsShapeItem *child :
         {static_cast<QAbstractGraphicsShapeItem *>(circle),
          static_cast<QAbstractGraphicsShapeItem *>(crossItem)}) {
        child->setPen(pen);
        child->setBrush(Qt::NoBrush);
        // Presses anywhere on the anchor start a drag of the anchor itself.
        child->setAcceptedMouseButtons(Qt::NoButton);
    }
    // Presses are caught within this rectangle only; cross arms longer than the radius stick out
    // of it.
    m_boundingRect = circle->boundingRect();
}

void CalibAnchorGraphicsItem::setSizeFromGridScale(double scale)
{
    // A scale of 120 gives cross arms of 40 and a radius of 30.
    createPath(scale / 3, scale * 0.25);
}

void CalibAnchorGraphicsItem::updatePosition(QPointF position)
{
    setPos(position);
    emit positionUpdated(position);
}

QRectF CalibAnchorGraphicsItem::boundingRect() const
{
    return m_boundingRect;
}

void CalibAnchorGraphicsItem::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}

void CalibAnchorGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsItem::mousePressEvent(event);
    emit onMousePressed();
}

void CalibAnchorGraphicsItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // Sent after a plain click too, even if the marker has not moved.
    emit positionUpdated(pos());
    QGraphicsItem::mouseReleaseEvent(event);
}

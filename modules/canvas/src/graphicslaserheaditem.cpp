#include "graphicslaserheaditem.h"

#include <QGraphicsSvgItem>

#include <algorithm>

namespace {

// Places the picture so that the centre of its rectangle lies on the parent's origin.
void centre(QGraphicsSvgItem *picture)
{
    const QRectF r = picture->boundingRect();
    picture->setPos(-(r.topLeft() + QPointF(r.width() / 2.0, r.height() / 2.0)));
}

} // namespace

GraphicsLaserHeadItem::GraphicsLaserHeadItem(HeadType type)
{
    setFlag(ItemIsMovable);
    m_head = new QGraphicsSvgItem(headPicture(type), this);
    m_head->setOpacity(0.3);
    centre(m_head);
    m_origin = new QGraphicsSvgItem(QStringLiteral(":/machine/machine/laserhead_origin.svg"), this);
    m_origin->setOpacity(0.8);
    centre(m_origin);
    m_bounds = m_head->mapRectToParent(m_head->boundingRect());
}

// The pictures are child items and go with the item.
GraphicsLaserHeadItem::~GraphicsLaserHeadItem() = default;

QString GraphicsLaserHeadItem::headPicture(int type)
{
    switch (type) {
    case TolvarMini:
        return QStringLiteral(":/machine/machine/laserhead_tolvar_mini.svg");
    case Nibbet:
        return QStringLiteral(":/machine/machine/laserhead_nibbet.svg");
    case NibbetPro:
        return QStringLiteral(":/machine/machine/laserhead_nibbet_pro.svg");
    case TolvarCo2:
    default:
        return QStringLiteral(":/machine/machine/laserhead_tolvar_co2ds.svg");
    }
}

void GraphicsLaserHeadItem::setWorkArea(const QRectF &area)
{
    m_workArea = area;
}

QPointF GraphicsLaserHeadItem::validatePosition(const QPointF &position) const
{
    // The far edges are places the head can reach, so they are kept, not excluded.
    const double x = std::min(std::max(position.x(), m_workArea.left()),
                              m_workArea.left() + m_workArea.width());
    const double y = std::min(std::max(position.y(), m_workArea.top()),
                              m_workArea.top() + m_workArea.height());
    return QPointF(x, y);
}

void GraphicsLaserHeadItem::updatePosition(const QPointF &position)
{
    const QPointF p = validatePosition(position);
    setPos(p);
    emit positionUpdated(p);
}

QRectF GraphicsLaserHeadItem::boundingRect() const
{
    return m_bounds;
}

void GraphicsLaserHeadItem::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}

void GraphicsLaserHeadItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // While dragged the marker follows the pointer anywhere; only where it is let go counts.
    updatePosition(pos());
    QGraphicsItem::mouseReleaseEvent(event);
}

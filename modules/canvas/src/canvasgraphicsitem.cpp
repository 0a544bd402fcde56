#include "canvasgraphicsitem.h"

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/graphicnode.h>
#include <document/imagedata.h>
#include <document/laserparameter.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>

#include <algorithm>

const QColor GraphicsItem::ShapeDrawColor = QColor(0, 125, 255, 255);

namespace {

QRectF atLeastTiny(QRectF rect)
{
    // A straight line still needs an extent, or it could be neither hit nor framed.
    rect.setWidth(std::max(rect.width(), 1e-7));
    rect.setHeight(std::max(rect.height(), 1e-7));
    return rect;
}

} // namespace

GraphicsItem::GraphicsItem(GraphicNode *node, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_node(node)
{
    setFlags(ItemIsSelectable | ItemIsFocusable);
    setAcceptHoverEvents(true);
    m_pen = QPen(ShapeDrawColor, 1);
    m_pen.setCosmetic(true);
    if (node && !node->isGroup()) {
        m_data = static_cast<GraphicData *>(node);
        if (Symbol *s = symbol())
            connect(s->laserParameter(), &LaserParameter::valueChanged, this,
                    &GraphicsItem::updateItemSelectable);
    }
    updateItemSelectable();
    m_marker = new QGraphicsRectItem(QRectF(-2, -2, 4, 4), this);
    m_marker->setFlag(ItemIgnoresTransformations);
    m_marker->setBrush(QBrush(ShapeDrawColor, Qt::SolidPattern));
    m_marker->setPen(QPen(Qt::transparent));
    m_marker->hide();
}

Symbol *GraphicsItem::symbol() const
{
    return m_data ? m_data->symbol().data() : nullptr;
}

double GraphicsItem::rotatedAngle() const
{
    return m_node ? m_node->rotatedAngle() : 0.0;
}

void GraphicsItem::addRotateAngle(double angle)
{
    if (m_node)
        m_node->addRotateAngle(angle);
}

bool GraphicsItem::laserEnabled() const
{
    const Symbol *s = symbol();
    return s && s->laserParameter()->enable();
}

void GraphicsItem::setItemSelectable(bool selectable)
{
    bool flag = selectable;
    if (!m_node || !m_node->isPrimaryNode())
        flag = false;
    else if (!m_node->isGroup())
        flag = selectable && laserEnabled();
    setFlag(ItemIsSelectable, flag);
    updateOpacity();
}

void GraphicsItem::updateItemSelectable()
{
    if (!m_node || !m_node->isPrimaryNode()) {
        setItemSelectable(false);
        return;
    }
    if (m_node->isGroup())
        return;
    setItemSelectable(laserEnabled());
}

void GraphicsItem::setDrawMode(DrawMode mode)
{
    m_drawMode = mode;
    updateOpacity();
    update(boundingRect());
}

void GraphicsItem::updateOpacity()
{
    if (!m_node || m_node->isGroup() || !symbol())
        return;
    if (!laserEnabled()) {
        setOpacity(0.1);
        return;
    }
    switch (m_drawMode) {
    case HighLight:
    case Normal:
        setOpacity(1.0);
        break;
    case LowLight:
        setOpacity(0.2);
        break;
    }
}

void GraphicsItem::setDrawGuideEnable(bool enable)
{
    m_drawGuide = enable && (!m_data || laserEnabled());
}

void GraphicsItem::setSelectedByController(bool selected)
{
    m_selectedByController = selected;
    m_marker->setPos(m_rect.center());
    m_marker->setVisible(selected);
}

bool GraphicsItem::compareOreder(GraphicsItem *lhs, GraphicsItem *rhs)
{
    const Symbol *l = lhs ? lhs->symbol() : nullptr;
    const Symbol *r = rhs ? rhs->symbol() : nullptr;
    if (!l)
        return false;
    if (!r)
        return true;
    return l->processOrder() < r->processOrder();
}

void GraphicsItem::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}

void GraphicsItem::paintGuide(QPainter *painter)
{
    if (!m_drawGuide)
        return;
    painter->setPen(m_pen);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::transparent);
    painter->drawPath(m_path);
}

QRectF GraphicsItem::confrontationBoundingRect() const
{
    return sceneBoundingRect();
}

QRectF GraphicsItem::boundingRect() const
{
    return m_rect;
}

QVariant GraphicsItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    return QGraphicsObject::itemChange(change, value);
}

void GraphicsItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsObject::hoverEnterEvent(event);
    m_drawGuide = m_data ? laserEnabled() : true;
}

void GraphicsItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsObject::hoverLeaveEvent(event);
    m_drawGuide = false;
}

GraphicsItem *GraphicsItem::createFromNode(GraphicNode *node)
{
    if (!node)
        return nullptr;
    if (node->isGroup()) {
        auto *group = static_cast<GraphicGroup *>(node);
        QList<GraphicsItem *> items;
        for (const GraphicNodePtr &child : group->children()) {
            if (GraphicsItem *item = createFromNode(child.data()))
                items.append(item);
        }
        return new GraphicsItemGroup(group, items);
    }
    auto *data = static_cast<GraphicData *>(node);
    const Symbol *s = data->symbol().data();
    if (!s || !s->imageData())
        return nullptr;
    GraphicsItem *item = nullptr;
    switch (s->imageData()->type()) {
    case ImageData::Raster:
        item = new GraphicsRasterItem(data);
        break;
    case ImageData::VectorFill:
    case ImageData::VectorStroke:
        item = new GraphicsPathItem(data);
        break;
    case ImageData::Text:
        item = new GraphicsTextItem(data);
        break;
    default:
        return nullptr;
    }
    item->setTransform(data->sceneTransform());
    return item;
}

// ---------------------------------------------------------------------------------------------

GraphicsRasterItem::GraphicsRasterItem(GraphicData *data)
    : GraphicsItem(data)
{
    m_imageData = data->symbol()->imageData();
    m_raster = static_cast<RasterImageData *>(m_imageData);
    m_rect = m_imageData->boundingRect();
    m_path.addRect(m_rect);
    setTransform(data->sceneTransform());
}

void GraphicsRasterItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QPixmap pixmap = m_raster->pixmap();
    painter->drawPixmap(m_imageData->boundingRect(), pixmap,
                        QRectF(0, 0, pixmap.width(), pixmap.height()));
    paintGuide(painter);
}

// ---------------------------------------------------------------------------------------------

GraphicsPathItem::GraphicsPathItem(GraphicData *data)
    : GraphicsItem(data)
{
    m_imageData = data->symbol()->imageData();
    m_vector = static_cast<VectorImageData *>(m_imageData);
    QColor colour = m_vector->color();
    if (m_vector->style() == VectorImageData::StrokeStyle) {
        m_artworkPen = QPen(colour, 1);
        m_artworkPen.setCosmetic(true);
        m_brush = QBrush(Qt::transparent);
    } else {
        m_artworkPen = QPen(Qt::transparent);
        colour.setAlphaF(0.8f);
        m_brush = QBrush(colour, Qt::SolidPattern);
    }
    for (const QPainterPath &path : m_vector->painterPaths())
        m_ownPath.addPath(path);
    m_rect = atLeastTiny(m_ownPath.boundingRect());
    m_path = m_ownPath;
    setTransform(data->sceneTransform());
}

void GraphicsPathItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(m_artworkPen);
    painter->setBrush(m_brush);
    for (const QPainterPath &path : m_vector->painterPaths())
        painter->drawPath(path);
    paintGuide(painter);
}

QRectF GraphicsPathItem::confrontationBoundingRect() const
{
    return atLeastTiny(sceneTransform().map(m_ownPath).boundingRect());
}

QPainterPath GraphicsPathItem::shape() const
{
    return QGraphicsItem::shape();
}

// ---------------------------------------------------------------------------------------------

GraphicsTextItem::GraphicsTextItem(GraphicData *data)
    : GraphicsItem(data)
{
    m_imageData = data->symbol()->imageData();
    m_text = static_cast<TextImageData *>(m_imageData);
    m_ownPath = m_text->painterPath();
    m_rect = m_imageData->boundingRect();
    m_path = m_ownPath;
    setTransform(data->sceneTransform());
    connect(m_text, &ImageData::dataChanged, this, &GraphicsTextItem::updateTextPath);
}

void GraphicsTextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(m_text->pen());
    painter->setBrush(m_text->brush());
    painter->drawPath(m_text->painterPath());
    paintGuide(painter);
}

QRectF GraphicsTextItem::confrontationBoundingRect() const
{
    return atLeastTiny(sceneTransform().map(m_ownPath).boundingRect());
}

void GraphicsTextItem::updateTextPath()
{
    prepareGeometryChange();
    m_ownPath = m_text->painterPath();
    m_rect = m_imageData->boundingRect();
    m_path.clear();
    m_path = m_ownPath;
}

// ---------------------------------------------------------------------------------------------

GraphicsItemGroup::GraphicsItemGroup(GraphicGroup *group, const QList<GraphicsItem *> &items)
    : GraphicsItem(group)
{
    if (!items.isEmpty())
        setGroupItems(items);
}

void GraphicsItemGroup::setGroupItems(const QList<GraphicsItem *> &items)
{
    if (items.isEmpty())
        return;
    m_items = items;
    for (GraphicsItem *item : items) {
        item->setParentItem(this);
        item->setItemSelectable(false);
        item->setAcceptHoverEvents(false);
    }
    updateBoundingRect();
}

void GraphicsItemGroup::removeGroupItems()
{
    for (GraphicsItem *item : std::as_const(m_items)) {
        if (!item->scene())
            continue;
        const QTransform t = item->sceneTransform();
        item->setParentItem(nullptr);
        item->setTransform(t);
        item->setPos(0, 0);
        item->setItemSelectable(true);
        item->setAcceptHoverEvents(true);
    }
    prepareGeometryChange();
    m_items.clear();
    m_rect = QRectF();
    m_path.clear();
}

QList<GraphicsItem *> GraphicsItemGroup::getChildItemList(bool recursive) const
{
    if (!recursive)
        return m_items;
    QList<GraphicsItem *> leaves;
    for (GraphicsItem *item : m_items) {
        if (item->itemType() == GroupItemType)
            leaves += static_cast<GraphicsItemGroup *>(item)->getChildItemList(true);
        else
            leaves.append(item);
    }
    return leaves;
}

void GraphicsItemGroup::updateBoundingRect()
{
    prepareGeometryChange();
    QTransform r;
    r.rotate(-rotatedAngle(), Qt::ZAxis);
    QRectF united;
    for (GraphicsItem *child : std::as_const(m_items))
        united = united.united((child->sceneTransform() * r).mapRect(child->boundingRect()));
    m_path.clear();
    m_path.addRect(united);
    m_path = r.inverted().map(m_path);
    m_rect = m_path.boundingRect();
}

void GraphicsItemGroup::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paintGuide(painter);
}

QRectF GraphicsItemGroup::confrontationBoundingRect() const
{
    QRectF united;
    for (GraphicsItem *child : m_items)
        united = united | child->confrontationBoundingRect();
    return united;
}

QRectF GraphicsItemGroup::boundingRect() const
{
    return m_rect;
}

QPainterPath GraphicsItemGroup::shape() const
{
    return m_path;
}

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
#include <QHash>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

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

// Painting a vector artwork path by path costs a paint-engine call per path, and the engine
// flattens every curve again on every paint. The artwork never changes, so what can be worked
// out ahead is worked out once per artwork and shared by its placements:
// - paths that cannot touch each other are drawn as one path: a fill covers the same pixels
//   and blends each pixel as often as before, so the picture is the same;
// - the curves of fills are flattened in advance, to a quarter of a device pixel, for the last
//   few zoom levels and turns, so a pan or a repaint at the same zoom flattens nothing;
// - a large artwork is drawn at the detail the zoom can show: seen whole, a drawing of tens of
//   thousands of outlines has several points to a pixel, and the engine's time goes by points.
struct VectorPaintCache
{
    struct Flattened
    {
        QTransform linear;
        QList<QPainterPath> batches;
        bool tooLarge = false; // drawn from the curves at this zoom
    };

    QPointer<const VectorImageData> artwork;
    QPainterPath ownPath;
    QList<QPainterPath> batches;
    bool hasCurves = false;
    bool stroked = false;
    // Of a large artwork (else 0): the mean distance between neighbouring points.
    double meanStep = 0.0;
    QList<Flattened> flattened; // most recent first

    explicit VectorPaintCache(const VectorImageData *vector);
    const QList<QPainterPath> &batchesFor(const QTransform &device);

    static QSharedPointer<VectorPaintCache> of(const VectorImageData *vector);
};

namespace {

// How many zoom levels and turns keep their flattened paths: a few views and zoom steps.
constexpr int FlattenedScales = 4;
// Past this many points a flattened artwork is not kept: at a deep zoom a large drawing
// would hold far more memory as lines than as curves.
constexpr qsizetype FlattenedPointLimit = 1000000;
// Work bound of the batching (rectangle tests); past it the remaining paths go one by one.
constexpr qint64 BatchingBudget = 4000000;
// From this many points on, an artwork is drawn at the detail of the zoom.
constexpr qsizetype LargeArtworkPoints = 200000;

bool hasCurve(const QPainterPath &path)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        if (path.elementAt(i).type == QPainterPath::CurveToElement)
            return true;
    }
    return false;
}

// Groups the paths so that no two of a group can share a pixel and all have one fill rule.
// Paths are taken left to right; a group keeps only the members still reaching the current
// left edge, since those alone can meet the paths to come.
QList<QPainterPath> batchPaths(const QList<QPainterPath> &paths)
{
    struct Entry
    {
        QRectF box;
        int index;
    };
    struct Batch
    {
        Qt::FillRule rule;
        QList<int> members;
        QList<QRectF> active;
    };
    QList<Entry> entries;
    entries.reserve(paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        // A margin of its own size around each box keeps boundary pixels out of the question.
        QRectF box = paths.at(i).controlPointRect();
        const double margin = 1e-6
                              * std::max({1.0, std::abs(box.left()), std::abs(box.top()),
                                          std::abs(box.right()), std::abs(box.bottom())});
        box.adjust(-margin, -margin, margin, margin);
        entries.append({box, i});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.box.left() < b.box.left(); });

    QList<Batch> batches;
    qint64 work = 0;
    for (const Entry &entry : std::as_const(entries)) {
        const Qt::FillRule rule = paths.at(entry.index).fillRule();
        Batch *home = nullptr;
        if (work < BatchingBudget) {
            for (Batch &batch : batches) {
                if (batch.rule != rule)
                    continue;
                batch.active.removeIf(
                        [&](const QRectF &r) { return r.right() < entry.box.left(); });
                work += batch.active.size() + 1;
                const bool apart
                        = std::none_of(batch.active.cbegin(), batch.active.cend(),
                                       [&](const QRectF &r) { return r.intersects(entry.box); });
                if (apart) {
                    home = &batch;
                    break;
                }
                if (work >= BatchingBudget)
                    break;
            }
        }
        if (!home) {
            batches.append({rule, {}, {}});
            home = &batches.last();
        }
        home->members.append(entry.index);
        home->active.append(entry.box);
    }

    QList<QPainterPath> merged;
    merged.reserve(batches.size());
    for (Batch &batch : batches) {
        // Members in the artwork's order, so a batch of one is the path itself.
        std::sort(batch.members.begin(), batch.members.end());
        QPainterPath path = paths.at(batch.members.first());
        for (int k = 1; k < batch.members.size(); ++k)
            path.addPath(paths.at(batch.members.at(k)));
        path.setFillRule(batch.rule);
        merged.append(path);
    }
    return merged;
}

// The paths as polygons flattened to a quarter of a device pixel under the transform's linear
// part, in item coordinates again. The engine itself flattens fills far more finely than a
// pixel can show; the filled pixels differ at most along the edges.
QList<QPainterPath> flatten(const QList<QPainterPath> &paths, const QTransform &linear)
{
    const QTransform there = linear * QTransform::fromScale(2.0, 2.0);
    const QTransform back = there.inverted();
    QList<QPainterPath> flat;
    flat.reserve(paths.size());
    for (const QPainterPath &path : paths) {
        QPainterPath lines;
        lines.setFillRule(path.fillRule());
        for (const QPolygonF &polygon : path.toSubpathPolygons(there))
            lines.addPolygon(back.map(polygon));
        flat.append(lines);
    }
    return flat;
}

} // namespace

VectorPaintCache::VectorPaintCache(const VectorImageData *vector)
    : artwork(vector)
{
    const QList<QPainterPath> paths = vector->painterPaths();
    // Shared with the artwork: a large drawing's union is as large as the drawing.
    ownPath = vector->unitedPath();
    hasCurves = hasCurve(ownPath);
    stroked = vector->style() == VectorImageData::StrokeStyle;
    if (ownPath.elementCount() >= LargeArtworkPoints) {
        // A plain square root: std::hypot guards against overflow no drawing comes near, and
        // over millions of points it cost a tenth of the first paint.
        double length = 0.0;
        qsizetype steps = 0;
        for (int i = 1; i < ownPath.elementCount(); ++i) {
            const QPainterPath::Element e = ownPath.elementAt(i);
            if (e.isMoveTo())
                continue;
            const double dx = e.x - ownPath.elementAt(i - 1).x;
            const double dy = e.y - ownPath.elementAt(i - 1).y;
            length += std::sqrt(dx * dx + dy * dy);
            ++steps;
        }
        meanStep = steps > 0 ? length / double(steps) : 0.0;
    }
    if (stroked) {
        // A cosmetic outline of a set of paths is the outlines of each path.
        batches = {ownPath};
    } else {
        batches = batchPaths(paths);
    }
}

const QList<QPainterPath> &VectorPaintCache::batchesFor(const QTransform &device)
{
    const QTransform linear(device.m11(), device.m12(), device.m21(), device.m22(), 0.0, 0.0);
    // Points a pixel or more apart are all worth drawing; a zoom that shows them so is left
    // to the engine, like a cosmetic pen, which follows curves as finely as any flattening.
    const bool reduced
            = meanStep > 0.0 && meanStep * std::sqrt(std::abs(linear.determinant())) < 1.0;
    const bool worked = reduced || (hasCurves && !stroked);
    if (!worked || device.type() > QTransform::TxShear || !linear.isInvertible())
        return batches;
    for (int i = 0; i < flattened.size(); ++i) {
        if (flattened.at(i).linear == linear) {
            if (i > 0)
                flattened.move(i, 0);
            return flattened.first().tooLarge ? batches : flattened.first().batches;
        }
    }
    if (flattened.size() >= FlattenedScales)
        flattened.removeLast();
    Flattened entry{linear, reduced ? VectorImageData::atDeviceDetail(batches, linear)
                                    : flatten(batches, linear)};
    qsizetype points = 0;
    for (const QPainterPath &path : std::as_const(entry.batches))
        points += path.elementCount();
    // A reduction that leaves most points would only double the memory the artwork takes.
    if (points
        > std::max<qsizetype>(FlattenedPointLimit, reduced ? ownPath.elementCount() / 4 : 0)) {
        entry.batches.clear();
        entry.tooLarge = true;
    }
    flattened.prepend(entry);
    return entry.tooLarge ? batches : flattened.first().batches;
}

QSharedPointer<VectorPaintCache> VectorPaintCache::of(const VectorImageData *vector)
{
    // GUI thread only, like every canvas item. Entries die with their last item; the table
    // is swept of them as it grows.
    static QHash<const VectorImageData *, QWeakPointer<VectorPaintCache>> table;
    static qsizetype sweepAt = 1024;
    if (QSharedPointer<VectorPaintCache> cache = table.value(vector).toStrongRef()) {
        // A deleted artwork's address may come back for a new one.
        if (cache->artwork == vector)
            return cache;
    }
    auto cache = QSharedPointer<VectorPaintCache>::create(vector);
    table.insert(vector, cache);
    if (table.size() >= sweepAt) {
        table.removeIf([](const auto &entry) { return entry.value().isNull(); });
        sweepAt = std::max<qsizetype>(1024, 2 * table.size());
    }
    return cache;
}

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
}

GraphicsItem::~GraphicsItem()
{
    if (m_marker && !m_marker->parentItem())
        delete m_marker;
}

QGraphicsRectItem *GraphicsItem::marker() const
{
    // The marker joins the item only while it is selected: the scene's index keeps every item
    // that ignores transformations, shown or not, in a list that each lookup searches once per
    // such item, so a marker on every item made painting a large drawing quadratic. It is made
    // when first asked for, since most items of a large drawing are never selected and
    // rebuilding the canvas made and threw away one for each of them.
    if (!m_marker) {
        m_marker = new QGraphicsRectItem(QRectF(-2, -2, 4, 4));
        m_marker->setFlag(ItemIgnoresTransformations);
        m_marker->setBrush(QBrush(ShapeDrawColor, Qt::SolidPattern));
        m_marker->setPen(QPen(Qt::transparent));
        m_marker->hide();
    }
    return m_marker;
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
    if (!selected && !m_marker)
        return;
    marker();
    m_marker->setVisible(selected);
    if (selected) {
        m_marker->setParentItem(this);
    } else {
        m_marker->setParentItem(nullptr);
        if (QGraphicsScene *scene = m_marker->scene())
            scene->removeItem(m_marker);
    }
    m_marker->setPos(m_rect.center());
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
    m_cache = VectorPaintCache::of(m_vector);
    m_ownPath = m_cache->ownPath;
    m_rect = atLeastTiny(m_ownPath.boundingRect());
    m_path = m_ownPath;
    setTransform(data->sceneTransform());
}

void GraphicsPathItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing, false);
    // A fully transparent pen or brush draws nothing; leaving it out spares the engine a pass.
    if (m_vector->style() == VectorImageData::StrokeStyle) {
        painter->setPen(m_artworkPen);
        painter->setBrush(Qt::NoBrush);
        for (const QPainterPath &path : m_cache->batchesFor(painter->deviceTransform()))
            painter->drawPath(path);
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_brush);
        for (const QPainterPath &path : m_cache->batchesFor(painter->deviceTransform()))
            painter->drawPath(path);
    }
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

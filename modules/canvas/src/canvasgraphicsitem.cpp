#include "canvasgraphicsitem.h"

#include "canvasscene.h"
#include "canvasview.h"
#include "coverageraster_p.h"
#include "selectioncarrier_p.h"
#include "textpictures.h"

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/graphicnode.h>
#include <document/imagedata.h>
#include <document/laserparameter.h>
#include <document/rasterimagedata.h>
#include <document/stripfill.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QGraphicsScene>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

const QColor GraphicsItem::ShapeDrawColor = QColor(0, 125, 255, 255);

namespace {

// Boxes as closed ranges: a straight line's box has no height, and QRectF's own union and
// intersection pass over such boxes.
QRectF unite(const QRectF &a, const QRectF &b)
{
    return QRectF(QPointF(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                  QPointF(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

bool overlap(const QRectF &a, const QRectF &b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom()
           && b.top() <= a.bottom();
}

QRectF atLeastTiny(QRectF rect)
{
    // A straight line still needs an extent, or it could be neither hit nor framed.
    rect.setWidth(std::max(rect.width(), 1e-7));
    rect.setHeight(std::max(rect.height(), 1e-7));
    return rect;
}

// A shift and a scale keep a path's extremes where they were: its own tight box, which the
// path keeps once worked out, carries over without mapping every point.
QRectF pathBoundsUnder(const QPainterPath &path, const QTransform &transform)
{
    if (transform.type() <= QTransform::TxScale)
        return atLeastTiny(transform.mapRect(path.boundingRect()));
    return atLeastTiny(transform.map(path).boundingRect());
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
//   thousands of outlines has several points to a pixel, and the engine's time goes by points
//   (its own copy of a path's points, its stroke or fill). Its paths are joined at full detail
//   only once a zoom shows every point, since copying millions of points is itself a cost.
struct VectorPaintCache
{
    struct Group
    {
        Qt::FillRule rule;
        QList<int> members; // in the artwork's order
    };
    struct Flattened
    {
        QTransform linear;
        QList<QPainterPath> batches;
        bool tooLarge = false; // drawn from the full paths at this zoom
    };

    // A large artwork seen at a zoom that cannot show its points, as the device shows it; `at`
    // is where its top left pixel goes, counted from the whole pixel the placement's origin
    // falls in. A pan, a move or another placement at the same zoom and turn whose origin lies
    // at about the same fraction of a pixel finds it again, placed to the nearest whole pixel.
    struct Picture
    {
        QTransform linear;
        QPointF fraction; // of the origin's device position when made
        QRgb colour;
        bool outlines;
        QPoint at;
        QImage image;
    };

    QPointer<const VectorImageData> artwork;
    QList<QPainterPath> paths;
    QPainterPath ownPath;
    bool stroked = false;
    // Of a large artwork (else 0): the mean distance between neighbouring points.
    double meanStep = 0.0;
    QList<Flattened> flattened; // most recent first
    QList<Picture> pictures;    // most recent first

    explicit VectorPaintCache(const VectorImageData *vector);
    const QList<QPainterPath> &batchesFor(const QTransform &device);
    const QList<QPainterPath> &fullBatches();
    // Of a large artwork, the bounds of each of fullBatches() (else empty): its paths are
    // joined by where they lie, so that a zoom showing part of it draws only that part.
    const QList<QRectF> &fullBounds() const { return m_bounds; }
    // Null where the zoom shows the points or the picture would take too much memory.
    const Picture *pictureFor(const QTransform &device, const QRectF &bounds, bool outlines,
                              const QColor &colour);
    bool isLarge() const { return meanStep > 0.0; }
    bool hasCurves();

    static QSharedPointer<VectorPaintCache> of(const VectorImageData *vector);

private:
    const QList<Group> &groups();
    bool showsDetail(const QTransform &linear) const;
    void joinByPlace();

    int m_curved = -1;     // see hasCurves()
    QList<Group> m_groups; // see groups()
    bool m_grouped = false;
    QList<QPainterPath> m_batches; // see fullBatches()
    QList<QRectF> m_bounds;
    bool m_joined = false;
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
// Device pixels between neighbouring points from which on a large artwork is drawn as it is.
constexpr double DetailedStep = 4.0;
// Largest picture of a large artwork, in pixels (a few screens): beyond it the artwork is
// drawn at the zoom's detail by the engine, which draws only what is exposed.
constexpr double PictureLimit = 8.0 * 1024 * 1024;
// Pictures kept per artwork: the artwork and its guide at one zoom, placed at two fractions of
// a pixel, and more.
constexpr int PicturesKept = 6;
// How far a picture may be placed off where it was made for, in device pixels: an edge moved
// by a quarter pixel changes few pixels, while placements, pans and drags at any fraction of a
// pixel find one of a few pictures.
constexpr double MaxPictureShift = 0.25;

// Groups the paths so that no two of a group can share a pixel and all have one fill rule.
// Paths are taken left to right; a group keeps only the members still reaching the current
// left edge, since those alone can meet the paths to come.
QList<VectorPaintCache::Group> groupPaths(const QList<QPainterPath> &paths)
{
    struct Entry
    {
        QRectF box;
        int index;
    };
    struct Batch
    {
        VectorPaintCache::Group group;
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
                if (batch.group.rule != rule)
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
            batches.append(Batch{VectorPaintCache::Group{rule, {}}, {}});
            home = &batches.last();
        }
        home->group.members.append(entry.index);
        home->active.append(entry.box);
    }

    QList<VectorPaintCache::Group> groups;
    groups.reserve(batches.size());
    for (Batch &batch : batches) {
        // Members in the artwork's order, so a group of one is the path itself.
        std::sort(batch.group.members.begin(), batch.group.members.end());
        groups.append(std::move(batch.group));
    }
    return groups;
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
    , paths(vector->painterPaths())
{
    // Shared with the artwork: a large drawing's union is as large as the drawing.
    ownPath = vector->unitedPath();
    stroked = vector->style() == VectorImageData::StrokeStyle;
    const int count = ownPath.elementCount();
    if (count < LargeArtworkPoints) {
        fullBatches();
        return;
    }
    // The spacing of a large artwork's points is taken from runs spread evenly over it: reading
    // every point cost a quarter of the first paint it decides on. A plain square root:
    // std::hypot guards against overflow no drawing comes near.
    constexpr int Runs = 128;
    constexpr int RunLength = 512;
    double length = 0.0;
    qsizetype steps = 0;
    for (int run = 0; run < Runs; ++run) {
        const int from = int(qint64(count) * run / Runs);
        const int to = std::min(count, from + RunLength);
        for (int i = from + 1; i < to; ++i) {
            const QPainterPath::Element &e = ownPath.elementAt(i);
            if (e.isMoveTo())
                continue;
            const QPainterPath::Element &before = ownPath.elementAt(i - 1);
            const double dx = e.x - before.x;
            const double dy = e.y - before.y;
            length += std::sqrt(dx * dx + dy * dy);
            ++steps;
        }
    }
    meanStep = steps > 0 ? length / double(steps) : 0.0;
}

bool VectorPaintCache::hasCurves()
{
    if (m_curved < 0) {
        m_curved = 0;
        for (int i = 0; i < ownPath.elementCount() && !m_curved; ++i)
            m_curved = ownPath.elementAt(i).type == QPainterPath::CurveToElement;
    }
    return m_curved > 0;
}

const QList<VectorPaintCache::Group> &VectorPaintCache::groups()
{
    // A cosmetic outline of a set of paths is the outlines of each path.
    if (!m_grouped && !stroked)
        m_groups = groupPaths(paths);
    m_grouped = true;
    return m_groups;
}

bool VectorPaintCache::showsDetail(const QTransform &linear) const
{
    // Points a few pixels apart are mostly worth drawing; a zoom that shows them so is left to
    // the engine, like a cosmetic pen, which follows curves as finely as any flattening.
    return !isLarge() || meanStep * std::sqrt(std::abs(linear.determinant())) >= DetailedStep;
}

const VectorPaintCache::Picture *VectorPaintCache::pictureFor(const QTransform &device,
                                                              const QRectF &bounds, bool outlines,
                                                              const QColor &colour)
{
    const QTransform linear(device.m11(), device.m12(), device.m21(), device.m22(), 0.0, 0.0);
    if (showsDetail(linear) || device.type() > QTransform::TxShear || !linear.isInvertible())
        return nullptr;
    const QPointF origin(device.dx(), device.dy());
    const QPointF whole(std::floor(origin.x()), std::floor(origin.y()));
    const QPointF fraction = origin - whole;
    for (int i = 0; i < pictures.size(); ++i) {
        const Picture &picture = pictures.at(i);
        QPointF off = fraction - picture.fraction;
        off -= QPointF(std::round(off.x()), std::round(off.y()));
        if (picture.linear == linear && picture.outlines == outlines
            && picture.colour == colour.rgba() && std::abs(off.x()) <= MaxPictureShift
            && std::abs(off.y()) <= MaxPictureShift) {
            pictures.move(i, 0);
            return &pictures.first();
        }
    }
    // Relative to the whole pixel of the origin, so that a picture far out still has sizes
    // and places in range; a pixel of margin takes the lines along the edges.
    const QRectF area = linear.mapRect(bounds).translated(fraction);
    if (!((area.width() + 3) * (area.height() + 3) <= PictureLimit) || std::abs(area.left()) > 1e8
        || std::abs(area.top()) > 1e8)
        return nullptr;
    const QPoint topLeft(int(std::floor(area.left())) - 1, int(std::floor(area.top())) - 1);
    const QSize size(int(std::ceil(area.right())) + 1 - topLeft.x(),
                     int(std::ceil(area.bottom())) + 1 - topLeft.y());
    const QTransform toPicture
            = linear
              * QTransform::fromTranslate(fraction.x() - topLeft.x(), fraction.y() - topLeft.y());
    CoverageRaster raster(size);
    if (outlines) {
        raster.addOutlines(ownPath, toPicture);
    } else {
        for (const QPainterPath &path : std::as_const(paths))
            raster.addFill(path, toPicture);
    }
    if (pictures.size() >= PicturesKept)
        pictures.removeLast();
    pictures.prepend({linear, fraction, colour.rgba(), outlines, topLeft, raster.picture(colour)});
    return &pictures.first();
}

const QList<QPainterPath> &VectorPaintCache::fullBatches()
{
    if (m_joined)
        return m_batches;
    m_joined = true;
    if (isLarge()) {
        joinByPlace();
        return m_batches;
    }
    if (stroked) {
        m_batches = {ownPath};
        return m_batches;
    }
    m_batches.reserve(groups().size());
    for (const Group &group : groups()) {
        QPainterPath path = paths.at(group.members.first());
        if (group.members.size() > 1) {
            qsizetype points = 0;
            for (int member : group.members)
                points += paths.at(member).elementCount();
            path.reserve(points);
            for (int k = 1; k < group.members.size(); ++k)
                path.addPath(paths.at(group.members.at(k)));
        }
        path.setFillRule(group.rule);
        m_batches.append(path);
    }
    return m_batches;
}

void VectorPaintCache::joinByPlace()
{
    // Each path goes to the tile of a grid over the artwork its box's centre lies in; a fill's
    // paths stay in their groups, so that no two of a joined path meet.
    constexpr int Tiles = 8;
    const QRectF area = ownPath.boundingRect();
    const double width = std::max(area.width(), 1e-9);
    const double height = std::max(area.height(), 1e-9);
    QHash<qint64, qsizetype> joined;
    const auto add = [&](int member, qint64 group, Qt::FillRule rule) {
        const QPainterPath &path = paths.at(member);
        const QRectF box = path.controlPointRect();
        const int column
                = std::clamp(int((box.center().x() - area.left()) / width * Tiles), 0, Tiles - 1);
        const int row
                = std::clamp(int((box.center().y() - area.top()) / height * Tiles), 0, Tiles - 1);
        const qint64 key = (group * Tiles + row) * Tiles + column;
        auto at = joined.find(key);
        const bool begun = at != joined.end();
        if (!begun) {
            at = joined.insert(key, m_batches.size());
            m_batches.append(QPainterPath());
            m_batches.last().setFillRule(rule);
            m_bounds.append(box);
        }
        QPainterPath &batch = m_batches[*at];
        if (begun || path.isEmpty()) {
            batch.addPath(path);
        } else {
            // What adding it to the fresh batch gives, but shared: a drawing of one large path
            // would otherwise be copied whole.
            batch = path;
            batch.setFillRule(rule);
        }
        m_bounds[*at] = unite(m_bounds.at(*at), box);
    };
    if (stroked) {
        // A stroke's batches are only ever outlined, where no fill rule plays a part: each
        // keeps its first path's own, so that it need not be copied to change it.
        for (int i = 0; i < paths.size(); ++i)
            add(i, 0, paths.at(i).fillRule());
        return;
    }
    for (qsizetype g = 0; g < groups().size(); ++g) {
        for (int member : groups().at(g).members)
            add(member, g, groups().at(g).rule);
    }
}

const QList<QPainterPath> &VectorPaintCache::batchesFor(const QTransform &device)
{
    const QTransform linear(device.m11(), device.m12(), device.m21(), device.m22(), 0.0, 0.0);
    const bool reduced = !showsDetail(linear);
    const bool worked = reduced || (!stroked && hasCurves());
    if (!worked || device.type() > QTransform::TxShear || !linear.isInvertible())
        return fullBatches();
    for (int i = 0; i < flattened.size(); ++i) {
        if (flattened.at(i).linear == linear) {
            if (i > 0)
                flattened.move(i, 0);
            return flattened.first().tooLarge ? fullBatches() : flattened.first().batches;
        }
    }
    if (flattened.size() >= FlattenedScales)
        flattened.removeLast();
    Flattened entry{linear, {}};
    if (!reduced) {
        entry.batches = flatten(fullBatches(), linear);
    } else if (stroked) {
        entry.batches = VectorImageData::atDeviceDetail({ownPath}, linear);
    } else {
        // Straight from the artwork's paths, so that the full-detail groups are never joined.
        entry.batches.reserve(groups().size());
        for (const Group &group : groups()) {
            QPainterPath lines;
            lines.setFillRule(group.rule);
            for (int member : group.members)
                VectorImageData::appendAtDeviceDetail(lines, paths.at(member), linear);
            entry.batches.append(lines);
        }
    }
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
    return entry.tooLarge ? fullBatches() : flattened.first().batches;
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

namespace {

// Pens and brushes are shared by colour among all items, whatever their artwork: one of its own
// is a heap block per item, made again for every item at every rebuild. The tables are emptied
// when a drawing of many colours fills them; items keep the copies they hold.
constexpr qsizetype SharedColours = 256;

// The table's entry for the colour, made by `make` when there is none yet.
template<typename T, typename Make>
T sharedByColour(QHash<QRgb, T> &table, const QColor &colour, Make make)
{
    const auto found = table.constFind(colour.rgba());
    if (found != table.cend())
        return *found;
    if (table.size() >= SharedColours)
        table.clear();
    const T made = make();
    table.insert(colour.rgba(), made);
    return made;
}

QPen sharedStrokePen(const QColor &colour)
{
    static QHash<QRgb, QPen> pens;
    return sharedByColour(pens, colour, [&colour] {
        QPen pen(colour, 1);
        pen.setCosmetic(true);
        return pen;
    });
}

QBrush sharedFillBrush(const QColor &colour)
{
    static QHash<QRgb, QBrush> brushes;
    return sharedByColour(brushes, colour, [&colour] { return QBrush(colour, Qt::SolidPattern); });
}

QPen sharedTransparentPen()
{
    static const QPen pen(Qt::transparent);
    return pen;
}

QBrush sharedTransparentBrush()
{
    static const QBrush brush(Qt::transparent);
    return brush;
}

} // namespace

GraphicsItem::GraphicsItem(GraphicNode *node, QGraphicsItem *parent)
    : QGraphicsItem(parent)
    , m_node(node)
{
    setFlags(ItemIsSelectable | ItemIsFocusable);
    setAcceptHoverEvents(true);
    // Shared by every item, as it never changes.
    static const QPen guide = [] {
        QPen pen(ShapeDrawColor, 1);
        pen.setCosmetic(true);
        return pen;
    }();
    m_pen = guide;
    if (node && !node->isGroup()) {
        m_data = static_cast<GraphicData *>(node);
        if (Symbol *s = symbol())
            m_settingsConnection
                    = QObject::connect(s->laserParameter(), &LaserParameter::valueChanged,
                                       [this] { updateItemSelectable(); });
    }
    updateItemSelectable();
}

GraphicsItem::~GraphicsItem()
{
    QObject::disconnect(m_settingsConnection);
    // QGraphicsItem's own destructor takes the item out of the scene after this class is
    // gone, when itemChange() no longer reaches it.
    if (m_stackingScene)
        m_stackingScene->unlinkTopLevel(this);
}

Symbol *GraphicsItem::symbol() const
{
    return m_data ? m_data->symbol().data() : nullptr;
}

void GraphicsItem::setPlacement(const QTransform &placement)
{
    // A transform of its own is a block of about 150 bytes in every item, which the items of a
    // large drawing placed where they were drawn would hold for nothing.
    if (placement.type() <= QTransform::TxTranslate) {
        if (!transform().isIdentity())
            setTransform(QTransform());
        setPos(placement.dx(), placement.dy());
        return;
    }
    setPos(0, 0);
    setTransform(placement);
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
    // The scene appends an item that joins it or its top level to its list of top-level
    // items, and that order is the stacking of items of equal Z value.
    if (change == ItemSceneHasChanged || change == ItemParentHasChanged)
        followStacking(!parentItem() && scene());
    return QGraphicsItem::itemChange(change, value);
}

void GraphicsItem::followStacking(bool joinedTopLevel)
{
    if (m_stackingScene)
        m_stackingScene->unlinkTopLevel(this);
    if (m_stackDepth != 0.0)
        setZValue(joinedTopLevel ? m_stackDepth : 0.0);
    if (!joinedTopLevel)
        return;
    if (auto *canvas = qobject_cast<GraphicsScene *>(scene()))
        canvas->linkTopLevel(this);
}

void GraphicsItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsItem::hoverEnterEvent(event);
    m_drawGuide = m_data ? laserEnabled() : true;
}

void GraphicsItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsItem::hoverLeaveEvent(event);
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
    setPlacement(data->sceneTransform());
}

void GraphicsRasterItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QPixmap pixmap = m_raster->pixmap();
    painter->drawPixmap(m_imageData->boundingRect(), pixmap,
                        QRectF(0, 0, pixmap.width(), pixmap.height()));
    paintGuide(painter);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Whether an artwork is drawn from its own path at every zoom, with nothing to work out for
// it: a small outline, or a small fill of one path of straight lines. Such artwork is most of
// a large drawing's items, which would each hold a paint cache of a few hundred bytes.
bool drawnAsItIs(const VectorImageData *vector)
{
    const QPainterPath &united = vector->unitedPath();
    if (united.elementCount() >= LargeArtworkPoints)
        return false;
    if (vector->style() == VectorImageData::StrokeStyle)
        return true;
    if (vector->painterPaths().size() != 1)
        return false;
    for (int i = 0; i < united.elementCount(); ++i) {
        if (united.elementAt(i).type == QPainterPath::CurveToElement)
            return false;
    }
    return true;
}

} // namespace

GraphicsPathItem::GraphicsPathItem(GraphicData *data)
    : GraphicsItem(data)
{
    m_imageData = data->symbol()->imageData();
    m_vector = static_cast<VectorImageData *>(m_imageData);
    if (!drawnAsItIs(m_vector))
        m_cache = VectorPaintCache::of(m_vector);
    if (m_vector->style() == VectorImageData::StrokeStyle) {
        m_artworkPen = sharedStrokePen(m_vector->color());
        m_brush = sharedTransparentBrush();
    } else {
        QColor colour = m_vector->color();
        colour.setAlphaF(0.8f);
        m_artworkPen = sharedTransparentPen();
        m_brush = sharedFillBrush(colour);
    }
    // Shared with the artwork: a large drawing's union is as large as the drawing.
    m_ownPath = m_cache ? m_cache->ownPath : m_vector->unitedPath();
    m_rect = atLeastTiny(m_ownPath.boundingRect());
    m_path = m_ownPath;
    setPlacement(data->sceneTransform());
}

namespace {

void drawPicture(QPainter *painter, const VectorPaintCache::Picture &picture)
{
    const QTransform device = painter->deviceTransform();
    const QPointF whole = QPointF(device.dx(), device.dy()) - picture.fraction;
    const QPointF at(std::round(whole.x()) + picture.at.x(),
                     std::round(whole.y()) + picture.at.y());
    // One picture pixel to a device pixel, through whatever the device adds beyond the world
    // transform (a widget's offset, a screen's pixel ratio).
    const QTransform beyond = painter->worldTransform().inverted() * device;
    painter->save();
    painter->setWorldTransform(QTransform::fromTranslate(at.x(), at.y()) * beyond.inverted());
    painter->drawImage(QPointF(0, 0), picture.image);
    painter->restore();
}

// Paths of at most this many points are drawn from a copy made for the drawing.
constexpr int TransientPathPoints = 256;

// Drawn without antialiasing, a path keeps the engine's converted form of it for as long as the
// path lives: 3 KB at least, however few its points. Many small items would hold many times
// their own artwork that way, so a small path is drawn from a copy, whose converted form goes
// with it; a large one keeps it, about as large as the path, and is not copied at every paint.
void drawPathUnkept(QPainter *painter, const QPainterPath &path)
{
    if (path.elementCount() > TransientPathPoints) {
        painter->drawPath(path);
        return;
    }
    QPainterPath transient;
    transient.addPath(path);
    transient.setFillRule(path.fillRule());
    painter->drawPath(transient);
}

// An outline of one straight segment, as most items of a large drawing are, is drawn as the
// line it is: the engine strokes the same two points with the same cosmetic pen, from the
// caller's points instead of a converted form of a path, so neither a copy of the path nor a
// converted form is made. Longer lines of points are left to the path: where several points
// fall within a pixel, the engine steps from one segment to the next differently.
void drawOutlineUnkept(QPainter *painter, const QPainterPath &path)
{
    if (path.elementCount() != 2 || !path.elementAt(1).isLineTo()) {
        drawPathUnkept(painter, path);
        return;
    }
    const QPainterPath::Element &from = path.elementAt(0);
    const QPainterPath::Element &to = path.elementAt(1);
    const QPointF points[2] = {QPointF(from.x, from.y), QPointF(to.x, to.y)};
    painter->drawPolyline(points, 2);
}

} // namespace

void GraphicsPathItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const bool stroked = m_vector->style() == VectorImageData::StrokeStyle;
    if (!m_cache) {
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(stroked ? m_artworkPen : QPen(Qt::NoPen));
        painter->setBrush(stroked ? QBrush(Qt::NoBrush) : m_brush);
        if (stroked)
            drawOutlineUnkept(painter, m_ownPath);
        else
            drawPathUnkept(painter, m_ownPath);
        paintGuide(painter);
        return;
    }
    if (const VectorPaintCache::Picture *picture
        = m_cache->pictureFor(painter->deviceTransform(), m_rect, stroked,
                              stroked ? m_artworkPen.color() : m_brush.color())) {
        drawPicture(painter, *picture);
        paintGuide(painter);
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing, false);
    // A fully transparent pen or brush draws nothing; leaving it out spares the engine a pass.
    if (stroked) {
        painter->setPen(m_artworkPen);
        painter->setBrush(Qt::NoBrush);
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_brush);
    }
    const QList<QPainterPath> &batches = m_cache->batchesFor(painter->deviceTransform());
    const QList<QRectF> &bounds = m_cache->fullBounds();
    // The engine goes through every point of a path it is given, shown or not.
    const bool placed
            = bounds.size() == batches.size() && painter->deviceTransform().isInvertible();
    QRectF shown;
    if (placed) {
        const QPaintDevice *device = painter->device();
        const double ratio = std::max(1.0, device->devicePixelRatio());
        shown = painter->deviceTransform().inverted().mapRect(
                QRectF(-2, -2, device->width() * ratio + 4, device->height() * ratio + 4));
        if (painter->hasClipping())
            shown &= painter->clipBoundingRect();
    }
    for (qsizetype i = 0; i < batches.size(); ++i) {
        if (!placed || overlap(bounds.at(i), shown))
            drawPathUnkept(painter, batches.at(i));
    }
    paintGuide(painter);
}

void GraphicsPathItem::paintGuide(QPainter *painter)
{
    if (!m_drawGuide || !m_cache || !m_cache->isLarge()) {
        GraphicsItem::paintGuide(painter);
        return;
    }
    // Along every point of a large drawing the guide would cost more than the drawing, at a
    // detail no pixel shows.
    if (const VectorPaintCache::Picture *picture
        = m_cache->pictureFor(painter->deviceTransform(), m_rect, true, m_pen.color())) {
        drawPicture(painter, *picture);
        return;
    }
    painter->setPen(m_pen);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    for (const QPainterPath &path : m_cache->batchesFor(painter->deviceTransform()))
        painter->drawPath(path);
}

QRectF GraphicsPathItem::confrontationBoundingRect() const
{
    return pathBoundsUnder(m_ownPath, sceneTransform());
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
    // A text still being laid out shows nothing until it has its outline (dataChanged).
    m_ownPath = m_text->outlineSoFar();
    m_rect = m_text->boundsSoFar();
    m_path = m_ownPath;
    setPlacement(data->sceneTransform());
    m_textConnection
            = QObject::connect(m_text, &ImageData::dataChanged, [this] { updateTextPath(); });
}

GraphicsTextItem::~GraphicsTextItem()
{
    QObject::disconnect(m_textConnection);
    letPicturesGo();
}

// A page of text is filled antialiased from an outline of millions of points, which the engine
// works through again at every paint, however little of it changed: a few such texts held the
// window for seconds, and each text added made every later paint longer. From this many points
// on, the fill is drawn on worker threads into square tiles for the zoom and turn and the
// fraction of a pixel it is placed at (TextPictures), or for the whole transform of a view in
// perspective, and a paint only places the tiles it shows, which have the pixels the engine
// would give there. Until they are made, the tiles of the zoom before stand in, scaled.
constexpr int TextPicturePoints = 20000;
// An outline is stroked on the tiles from far fewer points: a cosmetic stroke costs as many
// pixels as the outline is long at the zoom, and a text of a few glyphs is long at a large one.
// Its antialiased segments blend over one another, and blended on a transparent tile first they
// come out a few levels apart from the engine's stroke on the canvas on some edge pixels.
constexpr int TextStrokePicturePoints = 64;

// A tile that comes in repaints only its own square where the item painted last, on that
// widget: a repaint of the whole item, let alone of the whole view (the canvas repaints all it
// shows on any change of an item), places every tile of every text there again, once for each
// tile that arrives. Once the last tile is in, the tiles of the zoom before, which stood in
// for them all over the item, go with one repaint of the item.
struct TextPaint final : TextTileWaiter
{
    explicit TextPaint(QGraphicsItem *item)
        : item(item)
    {}

    void tileReady(const TextTile &, QWidget *widget, const QRect &shownAt) override
    {
        bool othersMissing = false;
        for (const QSharedPointer<TextTile> &tile : std::as_const(tiles)) {
            if (!tile->ready) {
                othersMissing = true;
                break;
            }
        }
        if (widget && !shownAt.isEmpty() && (othersMissing || previous.isEmpty())) {
            auto *view = qobject_cast<GraphicsView *>(widget->parentWidget());
            if (view && view->viewport() == widget)
                view->repaintSoon(shownAt);
            else
                widget->update(shownAt);
        } else {
            item->update();
        }
    }

    ~TextPaint() { setContent(QString()); }

    // Counts this placement among those of content.
    void setContent(const QString &to)
    {
        if (pictures && !content.isEmpty())
            pictures->removePlacement(content);
        content = to;
        pictures = content.isEmpty() ? nullptr : TextPictures::instance();
        if (pictures)
            pictures->addPlacement(content);
    }

    QGraphicsItem *item;
    // Of the text as it is now: the part of a tile's key that no paint changes.
    QString content;
    QPointer<TextPictures> pictures;
    // The zoom, turn, fraction and colour of the tiles asked for last, and those tiles.
    TextTileKey placement;
    bool placed = false;
    QTransform linear;
    QHash<QPoint, QSharedPointer<TextTile>> tiles;
    // Finished tiles of an earlier placement, shown where those of this one are being made.
    QTransform previousLinear;
    QList<QSharedPointer<TextTile>> previous;
};

namespace {

// The device pixels a paint can change of an item within bounds: those of the device, within
// the clip, with a margin for antialiased edges.
QRect shownDeviceArea(const QPainter *painter, const QRectF &bounds, int margin = 2)
{
    const QPaintDevice *device = painter->device();
    const QTransform transform = painter->deviceTransform();
    // A widget is painted into its window's buffer: its pixels start at its place in the window
    // (and are scaled by the screen's pixel ratio), which the device transform carries beyond
    // the world transform. Counted from the buffer's corner at the widget's size, a band along
    // the far edges as wide as the widget's offset (a row of texts) was never painted.
    QRectF area(0, 0, device->width(), device->height());
    if (device->devType() == QInternal::Widget) {
        bool invertible = false;
        const QTransform toWorld = painter->worldTransform().inverted(&invertible);
        if (invertible)
            area = (toWorld * transform)
                           .mapRect(QRectF(static_cast<const QWidget *>(device)->rect()));
    }
    if (painter->hasClipping())
        area &= transform.mapRect(painter->clipBoundingRect()).adjusted(-1, -1, 1, 1);
    // A widget painted in part (a tile that came in) has what it repaints as the system clip:
    // the canvas paints without a clip of its own.
    if (const QRegion exposed = painter->paintEngine()->systemClip(); !exposed.isEmpty())
        area &= QRectF(exposed.boundingRect());
    area &= transform.mapRect(bounds).adjusted(-margin, -margin, margin, margin);
    return area.toAlignedRect();
}

// What gives a text its outline: the same words in the same font and layout give the same
// outline, whichever text item holds them.
QString contentKey(const TextImageData *text, const QPainterPath &path)
{
    const TextLayout layout = text->textLayout();
    const QRectF bounds = path.boundingRect();
    const QChar gap(u'\x1f');
    return layout.font.toString() + gap + QString::number(layout.lineHeight, 'g', 17) + gap
           + QString::number(int(layout.alignment)) + gap + QString::number(int(path.fillRule()))
           + gap + QString::number(path.elementCount()) + gap + QString::number(bounds.x(), 'g', 17)
           + gap + QString::number(bounds.y(), 'g', 17) + gap
           + QString::number(bounds.width(), 'g', 17) + gap
           + QString::number(bounds.height(), 'g', 17) + gap + text->text();
}

void stopWaiting(const TextTileWaiter *waiter, TextTile &tile)
{
    tile.waiting.removeIf(
            [waiter](const TextTile::Waiting &entry) { return entry.waiter == waiter; });
}

// Waits for tile to be ready, where it shows on widget at shownAt (the whole item where not
// on a widget).
void waitFor(TextTileWaiter *waiter, TextTile &tile, QWidget *widget, const QRect &shownAt)
{
    for (TextTile::Waiting &entry : tile.waiting) {
        if (entry.waiter != waiter)
            continue;
        if (entry.widget != widget) {
            // Shown on two devices: the item repaints itself everywhere.
            entry.widget = nullptr;
            entry.shownAt = QRect();
        } else if (entry.widget) {
            entry.shownAt |= shownAt;
        }
        return;
    }
    tile.waiting.append({waiter, widget, widget ? shownAt : QRect()});
}

} // namespace

void GraphicsTextItem::letPicturesGo()
{
    if (!m_paint)
        return;
    for (const QSharedPointer<TextTile> &tile : std::as_const(m_paint->tiles))
        stopWaiting(m_paint.get(), *tile);
    m_paint->tiles.clear();
    m_paint->previous.clear();
    m_paint->placed = false;
}

void GraphicsTextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    QBrush brush = m_text->brush();
    const bool fills = brush.style() != Qt::NoBrush && brush.color().alpha() != 0;
    if (!fills)
        brush = QBrush(Qt::NoBrush);
    QPen pen = m_text->penDraws() ? m_text->pen() : QPen(Qt::NoPen);
    // An outline is stroked on the pictures, with the fill beneath it, whatever the text's
    // length: stroked at every paint it cost the window as much as the outline is long, and
    // converted again each time.
    const bool stroked = pen.style() == Qt::SolidLine && pen.isCosmetic()
                         && pen.brush().style() == Qt::SolidPattern
                         && m_ownPath.elementCount() >= TextStrokePicturePoints;
    const bool pictured = stroked || (fills && m_ownPath.elementCount() >= TextPicturePoints);
    if (pictured) {
        if (paintPictures(painter, brush, stroked ? pen : QPen(Qt::NoPen), pen.widthF())) {
            brush = QBrush(Qt::NoBrush);
            if (stroked)
                pen = QPen(Qt::NoPen);
        } else if (fills) {
            // Beyond what a picture takes (zoomed in too far, or seen across the horizon):
            // only what the device shows is filled, a band of rows at a time.
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(Qt::NoPen);
            painter->setBrush(brush);
            StripFill::fill(painter, m_ownPath, shownDeviceArea(painter, m_rect));
            brush = QBrush(Qt::NoBrush);
        }
    } else {
        letPicturesGo();
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Given the whole outline, the engine converts it and keeps the converted form, as large
    // as the outline, for as long as the path lives, even where a pen draws nothing.
    if (pen.style() != Qt::NoPen || brush.style() != Qt::NoBrush) {
        painter->setPen(pen);
        painter->setBrush(brush);
        painter->drawPath(m_ownPath);
    }
    paintGuide(painter);
}

bool GraphicsTextItem::paintPictures(QPainter *painter, const QBrush &brush, const QPen &pen,
                                     double penWidth)
{
    const QTransform device = painter->deviceTransform();
    // In perspective the origin does not come apart from the rest: the pictures are of the
    // whole transform, placed from the device's origin.
    const bool projective = device.type() == QTransform::TxProject;
    const QTransform linear = projective ? device
                                         : QTransform(device.m11(), device.m12(), device.m21(),
                                                      device.m22(), 0.0, 0.0);
    if (!linear.isInvertible())
        return false;
    if (projective) {
        // Every corner in front of the eye, so that the whole item is.
        for (const QPointF &corner :
             {m_rect.topLeft(), m_rect.topRight(), m_rect.bottomLeft(), m_rect.bottomRight()}) {
            const double w = device.m13() * corner.x() + device.m23() * corner.y() + device.m33();
            if (!(w > 1e-6))
                return false;
        }
    }
    // The picture's pixels, counted from the whole pixel of the origin; a margin takes the
    // antialiased edges and the fraction of a pixel the origin is placed at.
    const QRectF area = linear.mapRect(m_rect);
    if (!(std::abs(area.left()) < 1e8 && std::abs(area.top()) < 1e8 && area.width() < 1e8
          && area.height() < 1e8)) {
        return false;
    }
    // A cosmetic line reaches half its width beyond the outline, and its antialiasing a pixel.
    const int margin = pen.style() == Qt::NoPen ? 2 : 3 + int(std::ceil(penWidth));
    const QPoint wholeTopLeft(int(std::floor(area.left())) - margin,
                              int(std::floor(area.top())) - margin);
    const QRect whole(wholeTopLeft, QPoint(int(std::ceil(area.right())) + margin,
                                           int(std::ceil(area.bottom())) + margin));
    const QPointF origin = projective ? QPointF() : QPointF(device.dx(), device.dy());
    const QPoint originPixel(int(std::floor(origin.x())), int(std::floor(origin.y())));
    QPointF fraction = origin - QPointF(originPixel);

    if (!m_paint)
        m_paint = std::make_unique<TextPaint>(this);
    TextPaint &paint = *m_paint;
    if (paint.content.isEmpty())
        paint.setContent(contentKey(m_text, m_ownPath));
    TextPictures *pictures = TextPictures::instance();
    // A text placed many times would have tiles of its own for every placement, each as costly
    // as the text: they share those of the nearest quarter of a pixel, placed within an eighth
    // of a pixel of where they belong.
    if (!projective && pictures->placements(paint.content) > TextPictures::ManyPlacements) {
        fraction = QPointF(std::fmod(std::round(fraction.x() * 4) / 4, 1.0),
                           std::fmod(std::round(fraction.y() * 4) / 4, 1.0));
    }
    TextTileKey key;
    key.content = paint.content;
    key.m11 = linear.m11();
    key.m12 = linear.m12();
    key.m21 = linear.m21();
    key.m22 = linear.m22();
    if (projective) {
        key.m13 = linear.m13();
        key.m23 = linear.m23();
        key.m33 = linear.m33();
        key.dx = linear.dx();
        key.dy = linear.dy();
    }
    key.fraction = QPoint(qRound(fraction.x() * 1024) & 1023, qRound(fraction.y() * 1024) & 1023);
    key.colour = brush.style() == Qt::NoBrush ? 0 : brush.color().rgba();
    if (pen.style() != Qt::NoPen) {
        key.stroke = pen.color().rgba();
        key.strokeWidth = penWidth;
    }
    if (!paint.placed || !(paint.placement == key)) {
        QList<QSharedPointer<TextTile>> finished;
        for (const QSharedPointer<TextTile> &tile : std::as_const(paint.tiles)) {
            if (tile->ready)
                finished.append(tile);
            else
                stopWaiting(&paint, *tile);
        }
        // What shows best until the new tiles are made: the tiles last shown, or those shown
        // before them when none of the last were made.
        if (!finished.isEmpty()) {
            paint.previous = std::move(finished);
            paint.previousLinear = paint.linear;
        }
        paint.tiles.clear();
        paint.placement = key;
        paint.placed = true;
        paint.linear = linear;
    }

    const QRect shown = shownDeviceArea(painter, m_rect, margin).translated(-originPixel) & whole;
    if (shown.isEmpty())
        return true;
    constexpr int Side = TextPictures::TileSide;
    const int firstColumn = (shown.left() - whole.left()) / Side;
    const int lastColumn = (shown.right() - whole.left()) / Side;
    const int firstRow = (shown.top() - whole.top()) / Side;
    const int lastRow = (shown.bottom() - whole.top()) / Side;
    // One picture pixel to a device pixel, through whatever the device adds beyond the world
    // transform (a widget's offset, a screen's pixel ratio).
    const QTransform toWorld = (painter->worldTransform().inverted() * device).inverted();
    QPaintDevice *target = painter->device();
    QWidget *widget = target && target->devType() == QInternal::Widget
                              ? static_cast<QWidget *>(target)
                              : nullptr;
    QVarLengthArray<const TextTile *, 16> ready;
    bool missing = false;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            QSharedPointer<TextTile> &tile = paint.tiles[QPoint(column, row)];
            const QRect pixels
                    = QRect(whole.left() + column * Side, whole.top() + row * Side, Side, Side)
                      & whole;
            if (!tile) {
                key.square = QPoint(column, row);
                tile = pictures->tile(key, m_ownPath, brush, pen, linear, fraction, pixels);
            }
            pictures->touch(*tile);
            if (tile->ready) {
                ready.append(tile.data());
            } else {
                missing = true;
                // Where its pixels go on the widget, with a pixel for rounding.
                const QRect shownAt
                        = widget ? toWorld.mapRect(QRectF(pixels.translated(originPixel)))
                                           .toAlignedRect()
                                           .adjusted(-1, -1, 1, 1)
                                 : QRect();
                waitFor(&paint, *tile, widget, shownAt);
            }
        }
    }
    // Panned at a large zoom, an item keeps the tiles about what it shows, not all it showed.
    const qsizetype asked = qsizetype(lastRow - firstRow + 1) * (lastColumn - firstColumn + 1);
    if (paint.tiles.size() > 4 * asked + 16) {
        for (auto it = paint.tiles.begin(); it != paint.tiles.end();) {
            const QPoint square = it.key();
            if (square.x() < firstColumn - 1 || square.x() > lastColumn + 1
                || square.y() < firstRow - 1 || square.y() > lastRow + 1) {
                stopWaiting(&paint, **it);
                it = paint.tiles.erase(it);
            } else {
                ++it;
            }
        }
    }

    painter->save();
    // The stand-ins are scaled from the zoom they were made at; from or into perspective they
    // would have to be drawn again.
    if (missing && !paint.previous.isEmpty() && !projective
        && paint.previousLinear.type() <= QTransform::TxShear) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        const QTransform toDevice = paint.previousLinear.inverted() * linear
                                    * QTransform::fromTranslate(origin.x(), origin.y());
        for (const QSharedPointer<TextTile> &tile : std::as_const(paint.previous)) {
            painter->setWorldTransform(QTransform::fromTranslate(tile->at.x() - tile->fraction.x(),
                                                                 tile->at.y() - tile->fraction.y())
                                       * toDevice * toWorld);
            painter->drawImage(QPointF(0, 0), tile->image);
        }
    }
    // Only the parts that meet what this paint can change are blended.
    const QRect shownOnDevice = shown.translated(originPixel);
    for (const TextTile *tile : ready) {
        const QPointF placed = origin - tile->fraction;
        const QPoint at(int(std::round(placed.x())) + tile->at.x(),
                        int(std::round(placed.y())) + tile->at.y());
        painter->setWorldTransform(QTransform::fromTranslate(at.x(), at.y()) * toWorld);
        for (const QRect &part : tile->inked) {
            if (part.translated(at).intersects(shownOnDevice))
                painter->drawImage(QPointF(part.topLeft()), tile->image, QRectF(part));
        }
    }
    painter->restore();
    if (!missing)
        paint.previous.clear();
    return true;
}

QRectF GraphicsTextItem::confrontationBoundingRect() const
{
    return pathBoundsUnder(m_ownPath, sceneTransform());
}

void GraphicsTextItem::updateTextPath()
{
    if (m_paint) {
        // The tiles of the text as it was stand in until those of the new text are made.
        m_paint->setContent(QString());
        m_paint->placed = false;
    }
    // A text not laid out yet has no bounds: the scene takes the null place it was at for
    // all it shows (it repaints everything for a null rectangle), and an empty one for none.
    // The taller place holds every cell of the index the null one did.
    if (m_rect.isNull())
        m_rect.setHeight(1e-7);
    const QRectF before = sceneBoundingRect();
    prepareGeometryChange();
    m_ownPath = m_text->outlineSoFar();
    m_rect = m_text->boundsSoFar();
    m_path.clear();
    m_path = m_ownPath;
    // Only what the text draws changed, where it was and where it is now: the views repaint
    // only there, not all they show (with every tile of every text) for each text laid out.
    if (auto *canvas = qobject_cast<GraphicsScene *>(scene())) {
        canvas->noteChangeWithin(before);
        canvas->noteChangeWithin(sceneBoundingRect());
    }
    SelectionCarrier::follow(this);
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
    SelectionCarrier::follow(this);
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

#include "canvasitemcontroller.h"

#include "canvasgraphicsitem.h"
#include "canvasitemgrip.h"
#include "canvasscene.h"
#include "scenesettle_p.h"
#include "selectioncarrier_p.h"
#include "selectionmarkers_p.h"
#include "transformcommand.h"

#include <document/graphicdata.h>
#include <document/graphicnode.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsTransform>
#include <QHash>
#include <QMatrix4x4>
#include <QSet>
#include <QSignalBlocker>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// The tight scene box of a placement under another transform. A straight line keeps the width
// of its hairline outline: a frame with a side of nothing could never be scaled back.
QRectF frameBoxUnder(const GraphicData *leaf, const QTransform &transform)
{
    constexpr double Thin = 1e-6;
    const QRectF box = leaf->confrontationBoundsUnder(transform);
    if (box.width() >= Thin && box.height() >= Thin)
        return box;
    const Symbol *symbol = leaf->symbol().data();
    if (const auto *vector
        = qobject_cast<const VectorImageData *>(symbol ? symbol->imageData() : nullptr))
        return transform.map(vector->shapePath()).boundingRect();
    return box;
}

// The boxes of a selection's placements under one turn of the frame. Placements of one drawing
// turned alike differ only by where they stand, and a box moves with its placement: each
// drawing is mapped once per turn instead of once per placement. Shifts and scales map a box
// without touching the outlines and need no memory.
class FrameBoxes
{
public:
    QRectF under(const GraphicData *leaf, const QTransform &transform)
    {
        if (transform.type() <= QTransform::TxScale)
            return frameBoxUnder(leaf, transform);
        const Key key{leaf->symbol().data(), transform.m11(), transform.m12(), transform.m21(),
                      transform.m22()};
        auto known = m_boxes.constFind(key);
        if (known == m_boxes.cend()) {
            const QTransform turn(key.m11, key.m12, key.m21, key.m22, 0, 0);
            known = m_boxes.insert(key, frameBoxUnder(leaf, turn));
        }
        return known->translated(transform.dx(), transform.dy());
    }

private:
    struct Key
    {
        const Symbol *symbol;
        double m11, m12, m21, m22;
        bool operator==(const Key &other) const
        {
            return symbol == other.symbol && m11 == other.m11 && m12 == other.m12
                   && m21 == other.m21 && m22 == other.m22;
        }
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.symbol, key.m11, key.m12, key.m21, key.m22);
        }
    };
    QHash<Key, QRectF> m_boxes;
};

// Equal but for rounding, measured against the largest entry: a turn by a right angle leaves
// entries of 1e-16 where an upright frame has exact zeros.
bool sameUpToRounding(const QTransform &a, const QTransform &b)
{
    const double left[]
            = {a.m11(), a.m12(), a.m13(), a.m21(), a.m22(), a.m23(), a.m31(), a.m32(), a.m33()};
    const double right[]
            = {b.m11(), b.m12(), b.m13(), b.m21(), b.m22(), b.m23(), b.m31(), b.m32(), b.m33()};
    double scale = 1.0;
    for (int i = 0; i < 9; ++i)
        scale = std::max({scale, std::abs(left[i]), std::abs(right[i])});
    for (int i = 0; i < 9; ++i) {
        if (!(std::abs(left[i] - right[i]) <= 1e-12 * scale))
            return false;
    }
    return true;
}

} // namespace

ItemController::ItemController(QUndoStack *undoStack)
    : m_undoStack(undoStack)
{
    setFlags(ItemIsSelectable | ItemIsFocusable | ItemHasNoContents);
    // First among the children, so that the grips and markers stack above the selected items.
    m_carrier = new SelectionCarrier(this);
    m_holding = new SelectionStandIn(this, false);
    m_staging = new SelectionStandIn(this, true);
    m_parking = new SelectionStandIn(this, false);
    createGrips();
    m_markers = new SelectionMarkers(this);
    setHandlesChildEvents(false);
    removeItems();
}

ItemController::~ItemController()
{
    // The selected items are child items only on loan; as children they would die with the
    // controller and leave the scene holding freed items. Nobody is told: the controller is
    // going, and a listener asking it anything now would reach a half-destroyed object.
    const QSignalBlocker blocker(this);
    removeItems();
}

QPointF ItemController::originPosition(Origin origin) const
{
    switch (origin) {
    case TopCenter:
        return QPointF(50, 0);
    case TopRight:
        return QPointF(100, 0);
    case RightCenter:
        return QPointF(100, 50);
    case BottomRight:
        return QPointF(100, 100);
    case BottomCenter:
        return QPointF(50, 100);
    case BottomLeft:
        return QPointF(0, 100);
    case LeftCenter:
        return QPointF(0, 50);
    case Center:
        return QPointF(50, 50);
    default:
        return QPointF(0, 0);
    }
}

void ItemController::createGrips()
{
    for (int anchor = 0; anchor < 8; ++anchor)
        m_grips.append(new ItemControlGrip(this, ItemControlGrip::Anchor(anchor),
                                           ItemControlGrip::RotateRole));
    for (int anchor = 0; anchor < 8; ++anchor)
        m_grips.append(new ItemControlGrip(this, ItemControlGrip::Anchor(anchor),
                                           ItemControlGrip::ScaleRole));
    m_grips.append(new ItemControlGrip(this, ItemControlGrip::Body, ItemControlGrip::MoveRole));
}

namespace {

GraphicNode *nodeOf(const GraphicsItem *item)
{
    return item->graphicNode();
}

GraphicNode *nodeOf(const GraphicNodePtr &node)
{
    return node.data();
}

// Adds a placement's box, as it would be turned by `r`, to `united`. Measured on the placement
// so that the document is never written, not even for a moment: a worker may be taking a
// snapshot of it.
void uniteUnder(const GraphicNode *node, const QTransform &r, FrameBoxes &boxes, QRectF *united)
{
    // A placement is its own only leaf; listing it would cost a list per item.
    if (!node->isGroup()) {
        const auto *leaf = static_cast<const GraphicData *>(node);
        *united = *united | boxes.under(leaf, leaf->sceneTransform() * r);
        return;
    }
    for (const GraphicDataPtr &leaf : node->childrenGraphicDatas(true))
        *united = *united | boxes.under(leaf.data(), leaf->sceneTransform() * r);
}

// The frame turns with the placements when they all share one angle, and stands upright when
// they do not. They are measured under the first one's angle while the others are checked in
// the same walk: a large selection is read once, and a second time only when a placement turns
// out to differ. An upright first one needs no check, as either way the frame is upright.
// `change` (when given) is made to each placement before it is read, in the same walk.
template<typename Entries>
Transform frameAround(const Entries &entries,
                      const std::function<void(GraphicNode *)> &change = nullptr)
{
    double commonAngle = 0.0;
    bool checking = false;
    bool shared = true;
    QTransform r;
    QRectF united;
    FrameBoxes boxes;
    bool first = true;
    for (const auto &entry : entries) {
        GraphicNode *node = nodeOf(entry);
        if (change && node)
            change(node);
        if (!shared)
            continue;
        const double angle = node ? node->rotatedAngle() : 0.0;
        if (std::exchange(first, false)) {
            commonAngle = angle;
            checking = !(commonAngle == 0.0 && !std::signbit(commonAngle));
            r.rotate(-commonAngle, Qt::ZAxis);
        } else if (checking && angle != commonAngle) {
            // Only the changes are still to be made; the measure starts again upright.
            shared = false;
            continue;
        }
        if (node)
            uniteUnder(node, r, boxes, &united);
    }
    if (!shared) {
        commonAngle = 0.0;
        r.reset();
        united = QRectF();
        for (const auto &entry : entries) {
            if (const GraphicNode *node = nodeOf(entry))
                uniteUnder(node, r, boxes, &united);
        }
    }
    const QPointF centre = r.inverted().map(united.center());
    QRectF frame(0, 0, united.width(), united.height());
    frame.moveCenter(centre);

    Transform t;
    t.setRect(frame);
    t.setPosition(0, 0);
    t.setAngle(commonAngle);
    t.updateRotateOrigin();
    t.updateFixedAspectRatio();
    return t;
}

} // namespace

Transform ItemController::measureFrame(const QList<GraphicsItem *> &items)
{
    return frameAround(items);
}

void ItemController::selectItems(const QList<GraphicsItem *> &items)
{
    removeItems();
    if (items.isEmpty())
        return;
    m_items = items;
    m_controlTransform = measureFrame(items);
    applyTransform();

    // Shown before it takes the items: items joining a hidden group are hidden one by one,
    // and showing the group afterwards walks every one of them again.
    setControllerVisible(true);
    adopt();
    m_markers->update();
    updateActiveGrips();
    emit targetItemsChanged();
}

QList<QPointF> ItemController::markerPositions() const
{
    return m_markers->scenePositions();
}

void ItemController::removeItems()
{
    // Items that joined the scene since the last pass of the event loop would otherwise be
    // searched for one by one.
    if (!m_items.isEmpty())
        scenesettle::settle(scene());
    release();
    m_items.clear();
    m_controlTransform.reset();
    setTransform(QTransform());
    setControllerVisible(false);
    emit targetItemsChanged();
}

void ItemController::discardItems()
{
    if (!m_items.isEmpty())
        scenesettle::settle(scene());
    // Deleted where they are: handing each back to the top level first would move it in the
    // scene's index only for it to be taken out again. Each leaves the carrier from the end
    // of its list, bottom first.
    m_items.clear();
    const QList<QGraphicsItem *> carried = m_carrier->childItems();
    for (auto each = carried.crbegin(); each != carried.crend(); ++each)
        delete *each;
    removeItems();
}

bool ItemController::carries(const QGraphicsItem *item) const
{
    return item && item->parentItem() == m_carrier;
}

bool ItemController::takesPressOn(const QGraphicsItem *item) const
{
    return carries(item) || (item && item != m_carrier && item->parentItem() == this);
}

// What QGraphicsItemGroup::addToGroup does, item by item, without the group's own bounds: the
// group measures all its children again after every single change, which made taking n items
// cost n squared.
void ItemController::adopt()
{
    if (!adoptAllAtOnce()) {
        if (scenesettle::forgetIndexBeforeMoving(scene(), m_items.size())) {
            // The controller and its own children were filed before any drawing and so head
            // the index's list, and taking an item from behind them moves the whole rest of
            // the list up. A change of whether the controller clips its children takes it and
            // them from the list and puts them at its end; changed back at once, it changes
            // nothing else.
            setFlag(ItemClipsChildrenToShape, true);
            setFlag(ItemClipsChildrenToShape, false);
        }
        // Qt takes each item it moves out of a list: the scene's list of top-level items, the
        // list of children of the item it leaves, and, on entering the carrier, the index's
        // list of items waiting to be filed; each is cheap only for the first or the last
        // entry of its list. So the items move three times, each time in the order one list
        // wants: topmost first to a holder outside the carrier, leaving the top level from its
        // end; bottom first to a stand-in that contains its children as the carrier does,
        // leaving the holder from its end and the index's list, once it forgot its items, from
        // its front, where it holds them in the order they were first filed, from the bottom
        // up; and topmost first to the carrier, leaving the stand-in from its end.
        QList<GraphicsItem *> topmostFirst = m_items;
        GraphicsScene::sortTopmostFirst(topmostFirst);
        for (GraphicsItem *item : std::as_const(topmostFirst)) {
            const QTransform itemTransform = item->itemTransform(m_carrier);
            const QPointF position = m_carrier->mapFromItem(item, 0, 0);
            item->setParentItem(m_holding);
            place(item, position, itemTransform);
        }
        for (auto each = topmostFirst.crbegin(); each != topmostFirst.crend(); ++each)
            (*each)->setParentItem(m_staging);
        for (GraphicsItem *item : std::as_const(topmostFirst))
            carry(item);
    }
    // The carrier holds them topmost first, and they are drawn in that order while held: Qt
    // works through a large selection up to a third faster in this order than in their
    // stacking (a drag or a nudge of 100,000 items, and its undo).
    m_carrier->remeasure(m_items);
    // Qt repaints a carrier that moves or changes where it was last drawn and lets that stand
    // for its children; the items were drawn here on their own, and the carrier never was with
    // them. Without this, a move before the next paint would leave them behind on the screen.
    if (QGraphicsScene *shown = scene())
        shown->update(m_carrier->sceneBoundingRect());
}

// Taking a large part of a drawing one item at a time costs n squared whatever the order: the
// selected items lie scattered through Qt's list of top-level items and through its index.
// This takes them in passes that each cost one step per item of the drawing, with the index
// paused. The top level gives up its items cheaply only from its end, where the item that
// joined it last stands, so every top-level item from the topmost down to the lowest selected
// one leaves it in that order: a selected one to the holder, any other to a stand-in that keeps
// it where it is on the scene and from which it goes back in its own order. The selection then
// enters the carrier from the holder's front, topmost first.
bool ItemController::adoptAllAtOnce()
{
    auto *canvas = qobject_cast<GraphicsScene *>(scene());
    if (!canvas)
        return false;
    // Taken one by one, an item costs about 2.3 microseconds and a sixth of a nanosecond for
    // each item of the drawing, which Qt's lists search; the walk costs about 0.6 microseconds
    // for each item of the drawing. Whichever costs less.
    const qsizetype count = m_items.size();
    const double drawing = double(scenesettle::roughItemCount(canvas));
    if (double(count) * (2.3 + drawing / 6000.0) < 0.6 * drawing)
        return false;
    bool invertible = false;
    const QTransform keepInPlace = sceneTransform().inverted(&invertible);
    if (!invertible)
        return false;
    const QList<GraphicsItem *> topmostFirst = canvas->topLevelGraphicsItems();
    // The whole drawing leaves the top level from its end item by item, with nothing to walk
    // past, and the index, made to forget its items, gives them all up from the front of its
    // list: no pause, which sorts every item, is needed.
    if (topmostFirst.size() == count)
        return false;
    QSet<const QGraphicsItem *> chosen;
    chosen.reserve(count);
    for (const GraphicsItem *item : std::as_const(m_items)) {
        if (item->parentItem() || item->scene() != canvas)
            return false;
        chosen.insert(item);
    }

    const scenesettle::IndexPause pause(canvas, canvas->announcedSceneRect());
    // An item joining the top level first puts Qt's list of top-level items back in the order
    // they joined it, which is the order the scene keeps; leaving it again at once from its
    // end, it changes nothing else.
    m_parking->setParentItem(nullptr);
    m_parking->setParentItem(this);
    m_parking->setTransform(keepInPlace);

    QList<GraphicsItem *> held;
    QList<GraphicsItem *> parked;
    held.reserve(count);
    for (GraphicsItem *item : topmostFirst) {
        if (held.size() == count)
            break;
        if (!chosen.contains(item)) {
            item->setParentItem(m_parking);
            parked.append(item);
            continue;
        }
        const QTransform itemTransform = item->itemTransform(m_carrier);
        const QPointF position = m_carrier->mapFromItem(item, 0, 0);
        item->setParentItem(m_holding);
        place(item, position, itemTransform);
        held.append(item);
    }
    for (auto each = parked.crbegin(); each != parked.crend(); ++each)
        (*each)->setParentItem(nullptr);
    for (GraphicsItem *item : std::as_const(held))
        carry(item);
    m_parking->setTransform(QTransform());
    return true;
}

// Marked as it enters, while at hand: a second walk over a large selection would fetch every
// item from memory again.
void ItemController::carry(GraphicsItem *item)
{
    item->setParentItem(m_carrier);
    item->setSelectedByController(true);
}

// The counterpart of QGraphicsItemGroup::removeFromGroup, for all items at once.
void ItemController::release()
{
    // The controller is a top-level item: its items go back to the top level from the bottom
    // up, so that they keep their stacking among themselves, each leaving the carrier from the
    // end of its list. Each is unmarked as it leaves, as `carry` marks it.
    const QList<QGraphicsItem *> carried = m_carrier->childItems();
    for (auto each = carried.crbegin(); each != carried.crend(); ++each) {
        auto *item = static_cast<GraphicsItem *>(*each);
        const QTransform kept = item->sceneTransform();
        const QPointF oldPos = item->mapToScene(0, 0);
        item->setParentItem(nullptr);
        place(item, oldPos, kept);
        item->setEnabled(true);
        item->setSelected(false);
        item->setSelectedByController(false);
    }
    m_carrier->remeasure({});
}

// Puts an item at `position` in its parent, `transform` being the whole of its placement there:
// the position and the item's own transformations are taken off what its transform keeps.
void ItemController::place(QGraphicsItem *item, const QPointF &position, QTransform transform)
{
    item->setPos(position);
    if (!item->pos().isNull())
        transform *= QTransform::fromTranslate(-item->x(), -item->y());
    item->setTransform(withoutItemTransformations(item, transform));
}

QTransform ItemController::withoutItemTransformations(const QGraphicsItem *item,
                                                      QTransform transform)
{
    const QPointF origin = item->transformOriginPoint();
    // Canvas items carry their whole placement in their transform: nothing to take off, and
    // no matrix to build and invert for each of them.
    if (item->transformations().isEmpty() && item->rotation() == 0.0 && item->scale() == 1.0
        && origin.isNull())
        return transform;
    QMatrix4x4 m;
    for (const QGraphicsTransform *each : item->transformations())
        each->applyTo(&m);
    transform *= m.toTransform().inverted();
    transform.translate(origin.x(), origin.y());
    transform.rotate(-item->rotation());
    transform.scale(1 / item->scale(), 1 / item->scale());
    transform.translate(-origin.x(), -origin.y());
    return transform;
}

void ItemController::setFrameKeepingItems(const Transform &frame)
{
    // The items stay children: handing them back and taking them again would move each to
    // the end of the scene's list of top-level items and out of it again from the front.
    // Each keeps its place on the scene when its transform within the controller takes on
    // the change of the controller's own, worked out once for all of them. A frame measured
    // where the controller already stands, as after a move or a turn of the whole selection,
    // differs by rounding only: the items stay as they are.
    if (sameUpToRounding(frame.calcQTransform(), transform())) {
        m_controlTransform = frame;
        updateGripPositions();
        emit transformChanged();
        return;
    }
    const QTransform before = sceneTransform();
    setControlTransform(frame);
    const QTransform change = before * sceneTransform().inverted();
    for (GraphicsItem *item : std::as_const(m_items)) {
        const QTransform itemTransform = item->itemTransform(m_carrier) * change;
        place(item, itemTransform.map(QPointF(0, 0)), itemTransform);
    }
    m_carrier->remeasure(m_items);
}

void ItemController::remeasure()
{
    if (m_items.isEmpty())
        return;
    takeFrame(measureFrame(m_items));
}

void ItemController::remeasure(const QList<GraphicNodePtr> &nodes,
                               const std::function<void(GraphicNode *)> &change)
{
    if (m_items.isEmpty() || nodes.size() != m_items.size()) {
        for (const GraphicNodePtr &node : nodes)
            change(node.data());
        remeasure();
        return;
    }
    takeFrame(frameAround(nodes, change));
}

void ItemController::takeFrame(const Transform &frame)
{
    setFrameKeepingItems(frame);
    setControllerVisible(true);
    updateActiveGrips();
    emit targetItemsChanged();
}

void ItemController::shiftItems(const QList<QPointF> &shifts)
{
    if (m_items.isEmpty() || shifts.size() != m_items.size())
        return;
    // The frame is measured on the placements, which have moved already, before any item
    // does: each item then takes its shift and the change of the frame in one step, instead
    // of moving first and being kept in place under the new frame in a second walk.
    const Transform frame = measureFrame(m_items);
    const QTransform before = sceneTransform();
    const bool same = sameUpToRounding(frame.calcQTransform(), transform());
    m_controlTransform = frame;
    if (same) {
        updateGripPositions();
        emit transformChanged();
    } else {
        showTransform(frame.calcQTransform());
    }
    const QTransform fromScene = sceneTransform().inverted();
    const QPointF origin = fromScene.map(QPointF(0, 0));
    const QTransform change = before * sceneTransform().inverted();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        GraphicsItem *item = m_items.at(i);
        const QPointF shift = fromScene.map(shifts.at(i)) - origin;
        if (same) {
            item->setPos(item->pos() + shift);
            continue;
        }
        const QTransform itemTransform = item->itemTransform(m_carrier) * change
                                         * QTransform::fromTranslate(shift.x(), shift.y());
        place(item, itemTransform.map(QPointF(0, 0)), itemTransform);
    }
    m_carrier->remeasure(m_items);
    setControllerVisible(true);
    updateActiveGrips();
    emit targetItemsChanged();
}

void ItemController::setControllerVisible(bool visible)
{
    for (ItemControlGrip *grip : std::as_const(m_grips))
        grip->setVisible(visible);
    setVisible(visible);
    if (visible)
        setZValue(std::numeric_limits<qint32>::max());
}

void ItemController::setControlTransform(const Transform &transform)
{
    m_controlTransform = transform;
    applyTransform();
}

void ItemController::applyTransform()
{
    showTransform(m_controlTransform.calcQTransform());
}

void ItemController::showTransform(const QTransform &transform)
{
    setTransform(transform);
    updateGripPositions();
    emit transformChanged();
}

void ItemController::setPosition(double x, double y)
{
    setPosition(QPointF(x, y));
}

void ItemController::setPosition(const QPointF &position)
{
    m_controlTransform.setPosition(position);
    applyTransform();
}

void ItemController::setSize(const QSizeF &size, Origin origin)
{
    m_controlTransform.setSize(size, origin);
    applyTransform();
}

void ItemController::setRotation(double angle)
{
    m_controlTransform.updateRotateOrigin();
    m_controlTransform.setAngle(angle);
    applyTransform();
}

void ItemController::beginEdit()
{
    m_lastControlTransform = m_controlTransform;
}

void ItemController::moveSelectedItemPosition(const QPointF &delta)
{
    if (!hasItem())
        return;
    beginEdit();
    m_controlTransform.setPosition(delta);
    applyTransform();
    transformEnd();
}

void ItemController::setSelectedItemPosition(double x, double y)
{
    if (!hasItem())
        return;
    beginEdit();
    const QRectF box = sceneBoundingRect();
    m_controlTransform.setPosition(x - box.left(), y - box.top());
    applyTransform();
    transformEnd();
}

void ItemController::setSelectedItemSize(double width, double height)
{
    if (!hasItem() || width == 0.0 || height == 0.0)
        return;
    beginEdit();
    m_controlTransform.setSize(QSizeF(width, height), TopLeft);
    applyTransform();
    transformEnd();
}

void ItemController::setSelectedItemRotation(double angle)
{
    if (!hasItem())
        return;
    beginEdit();
    m_controlTransform.updateRotateOrigin();
    m_controlTransform.setAngle(angle);
    applyTransform();
    transformEnd();
}

void ItemController::addSelectedItemsTransformation(Transformation transformation)
{
    if (!hasItem())
        return;
    double width = m_controlTransform.rect().width();
    double height = m_controlTransform.rect().height();
    double angle = m_controlTransform.angle();
    switch (transformation) {
    case FlipHorizontal:
        width = -width;
        break;
    case FlipVertical:
        height = -height;
        break;
    case Rotate90Clockwise:
        angle += 90.0;
        break;
    case Rotate180:
        angle += 180.0;
        break;
    case Rotate90CounterClockwise:
        angle -= 90.0;
        break;
    }
    beginEdit();
    m_controlTransform.setSize(QSizeF(width, height), Center);
    applyTransform();
    m_controlTransform.updateRotateOrigin();
    m_controlTransform.setAngle(angle);
    applyTransform();
    // The command measures the frame afresh around the changed outlines, so it is upright and
    // positive; without one the frame is measured here.
    if (!transformEnd())
        remeasure();
}

void ItemController::transformStart()
{
    beginEdit();
}

bool ItemController::transformEnd()
{
    if (m_lastControlTransform == m_controlTransform)
        return false;
    const QRectF rect = m_controlTransform.rect();
    QRectF frame(0, 0, rect.width(), rect.height());
    frame.moveCenter(mapToScene(QPointF(50, 50)));
    m_controlTransform.setRect(frame);
    m_controlTransform.setPosition(0, 0);
    m_controlTransform.updateRotateOrigin();
    m_controlTransform.updateFixedAspectRatio();
    if (!m_undoStack)
        return false;
    m_undoStack->push(new TransformCommand(this));
    return true;
}

void ItemController::updateGripPositions()
{
    const QRectF rect = m_controlTransform.rect();
    for (ItemControlGrip *grip : std::as_const(m_grips)) {
        if (grip->role() == ItemControlGrip::MoveRole) {
            grip->setTransform(transform().inverted());
            QRectF frame(0, 0, rect.width(), rect.height());
            frame.moveCenter(mapToScene(QPointF(50, 50)));
            grip->setRect(frame);
            grip->setTransformOriginPoint(frame.center());
            grip->setRotation(m_controlTransform.angle());
            grip->update();
            continue;
        }
        grip->setPos(originPosition(Origin(grip->anchor())));
    }
}

void ItemController::updateActiveGrips()
{
    for (ItemControlGrip *grip : std::as_const(m_grips))
        grip->show();
    const QRectF rect = m_controlTransform.rect();
    const double width = rect.width();
    const double height = rect.height();
    if (width >= 3.0 && height >= 3.0)
        return;
    for (ItemControlGrip *grip : std::as_const(m_grips)) {
        if (grip->role() == ItemControlGrip::MoveRole)
            continue;
        const int anchor = grip->anchor();
        const bool corner = anchor % 2 == 1;
        const bool side = anchor == ItemControlGrip::Right || anchor == ItemControlGrip::Left;
        const bool topBottom = anchor == ItemControlGrip::Top || anchor == ItemControlGrip::Bottom;
        if (corner || (side && width < 0.01) || (topBottom && height < 0.01))
            grip->hide();
    }
}

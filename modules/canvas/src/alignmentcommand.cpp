#include "alignmentcommand.h"

#include "canvasgraphicsitem.h"
#include "canvasitemcontroller.h"
#include "scenesettle_p.h"
#include "transformcommand.h"

#include <document/graphicnode.h>

#include <QGraphicsItem>
#include <QHash>
#include <QTransform>

#include <algorithm>

namespace {

// `transform` with its translation replaced.
QTransform translatedTo(const QTransform &transform, const QPointF &translation)
{
    return QTransform(transform.m11(), transform.m12(), transform.m13(), transform.m21(),
                      transform.m22(), transform.m23(), translation.x(), translation.y(),
                      transform.m33());
}

QPointF translationOf(const QTransform &transform)
{
    return QPointF(transform.dx(), transform.dy());
}

} // namespace

AlignmentCommand::AlignmentCommand(const QList<GraphicsItem *> &items, ItemController *controller,
                                   Align align, const QRectF &reference)
    : m_align(align)
    , m_reference(reference)
    , m_nodes(TransformCommand::fetchNodesFromItems(items))
    , m_controller(controller)
{
    // Every item has its placement, in the same order, unless some were left out.
    if (m_nodes.size() == items.size() && items.isSharedWith(controller->selectedItems()))
        m_held = items;
}

AlignmentCommand::~AlignmentCommand() = default;

bool AlignmentCommand::takeItems()
{
    // Right after the edit, and whenever the user kept the selection, the items are moved
    // where they are: handing every item back and taking it again would re-index the scene
    // twice.
    const bool kept = TransformCommand::holdsExactly(m_controller, m_nodes, &m_held);
    if (kept) {
        // The controller moves them.
        m_items = m_controller->selectedItems();
        return true;
    }
    m_items = TransformCommand::fetchItemsFromNodes(m_controller->scene(), m_nodes);
    m_controller->removeItems();
    // Each item is about to move on its own.
    scenesettle::forgetIndexBeforeMoving(m_controller->scene(), m_items.size());
    return false;
}

QList<qsizetype> AlignmentCommand::placesOfItems(bool kept) const
{
    // Items held all along stand in the order of the placements, which needs no list; items
    // found again on the scene come in the scene's order and are matched through a table.
    if (kept)
        return {};
    QHash<const GraphicNode *, qsizetype> recorded;
    recorded.reserve(m_nodes.size());
    for (qsizetype i = m_nodes.size() - 1; i >= 0; --i)
        recorded.insert(m_nodes.at(i).data(), i);
    QList<qsizetype> places(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i)
        places[i] = recorded.value(m_items.at(i)->graphicNode(), -1);
    return places;
}

GraphicNode *AlignmentCommand::placementOf(qsizetype item, bool kept) const
{
    // The kept items' placements are at hand without reading the items.
    return kept ? m_nodes.at(item).data() : m_items.at(item)->graphicNode();
}

void AlignmentCommand::shiftItems(const QList<QPointF> &shifts, bool kept)
{
    if (kept) {
        m_controller->shiftItems(shifts);
        return;
    }
    // Items found again stand on the top level, where a shift on the scene is a shift of
    // their position.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        GraphicsItem *item = m_items.at(i);
        QPointF shift = shifts.at(i);
        if (const QGraphicsItem *parent = item->parentItem()) {
            const QTransform fromParent = parent->sceneTransform().inverted();
            shift = fromParent.map(shift) - fromParent.map(QPointF(0, 0));
        }
        item->setPos(item->pos() + shift);
    }
    m_controller->selectItems(m_items);
}

void AlignmentCommand::redo()
{
    const bool kept = takeItems();
    const QList<QPointF> shifts = m_align == DistributeHorizontal || m_align == DistributeVertical
                                          ? distributionShifts()
                                          : alignmentShifts();
    const QList<qsizetype> places = placesOfItems(kept);
    m_translations.resize(m_nodes.size());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        GraphicNode *node = placementOf(i, kept);
        if (!node)
            continue;
        const QTransform now = node->sceneTransform();
        const qsizetype at = kept ? i : places.at(i);
        if (at >= 0)
            m_translations[at] = translationOf(now);
        const QPointF &shift = shifts.at(i);
        node->setSceneTransform(now * QTransform::fromTranslate(shift.x(), shift.y()));
    }
    shiftItems(shifts, kept);
}

void AlignmentCommand::undo()
{
    const bool kept = takeItems();
    const QList<qsizetype> places = placesOfItems(kept);
    QList<QPointF> shifts(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const qsizetype at = kept ? i : places.at(i);
        GraphicNode *node = placementOf(i, kept);
        if (at < 0 || at >= m_translations.size() || !node)
            continue;
        // The move was a translation: a rebuilt item shows the placement's current transform,
        // an old one its position on top, so both are brought back by the same difference.
        const QTransform now = node->sceneTransform();
        shifts[i] = m_translations.at(at) - translationOf(now);
        node->setSceneTransform(translatedTo(now, m_translations.at(at)));
    }
    shiftItems(shifts, kept);
}

QList<QPointF> AlignmentCommand::alignmentShifts() const
{
    const QRectF &r = m_reference;
    QList<QPointF> shifts;
    shifts.reserve(m_items.size());
    for (const GraphicsItem *item : std::as_const(m_items)) {
        const QRectF box = item->confrontationBoundingRect();
        QPointF delta;
        switch (m_align) {
        case AlignTop:
            delta.setY(r.top() - box.top());
            break;
        case AlignBottom:
            delta.setY((r.y() + r.height()) - (box.y() + box.height()));
            break;
        case AlignLeft:
            delta.setX(r.left() - box.left());
            break;
        case AlignRight:
            delta.setX((r.x() + r.width()) - (box.x() + box.width()));
            break;
        case AlignCenter:
            delta = r.center() - box.center();
            break;
        case AlignVCenter:
            delta.setY(r.center().y() - box.center().y());
            break;
        case AlignHCenter:
            delta.setX(r.center().x() - box.center().x());
            break;
        default:
            break;
        }
        shifts.append(delta);
    }
    return shifts;
}

QList<QPointF> AlignmentCommand::distributionShifts() const
{
    QList<QPointF> shifts(m_items.size());
    if (m_items.size() < 3)
        return shifts;
    const bool horizontal = m_align == DistributeHorizontal;
    struct Entry
    {
        qsizetype index;
        QRectF box;
    };
    QList<Entry> entries;
    entries.reserve(m_items.size());
    double extent = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QRectF box = m_items.at(i)->confrontationBoundingRect();
        entries.append({i, box});
        extent += horizontal ? box.width() : box.height();
    }
    std::sort(entries.begin(), entries.end(), [horizontal](const Entry &a, const Entry &b) {
        return horizontal ? a.box.center().x() < b.box.center().x()
                          : a.box.center().y() < b.box.center().y();
    });
    const double room = horizontal ? m_reference.width() : m_reference.height();
    const double gap = (room - extent) / double(entries.size() - 1);
    double cursor = horizontal ? m_reference.x() : m_reference.y();
    for (const Entry &entry : std::as_const(entries)) {
        if (horizontal) {
            shifts[entry.index] = QPointF(cursor - entry.box.x(), 0);
            cursor += entry.box.width() + gap;
        } else {
            shifts[entry.index] = QPointF(0, cursor - entry.box.y());
            cursor += entry.box.height() + gap;
        }
    }
    return shifts;
}

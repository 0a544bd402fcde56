#include "alignmentcommand.h"

#include "canvasgraphicsitem.h"
#include "canvasitemcontroller.h"
#include "scenesettle_p.h"
#include "transformcommand.h"

#include <document/graphicnode.h>

#include <QGraphicsItem>
#include <QHash>

#include <algorithm>

AlignmentCommand::AlignmentCommand(const QList<GraphicsItem *> &items, ItemController *controller,
                                   Align align, const QRectF &reference)
    : m_align(align)
    , m_reference(reference)
    , m_nodes(TransformCommand::fetchNodesFromItems(items))
    , m_controller(controller)
{}

AlignmentCommand::~AlignmentCommand() = default;

void AlignmentCommand::move(GraphicsItem *item, const QPointF &delta)
{
    // A selected item sits in the controller's frame, which may be scaled or turned: the
    // shift on the scene becomes the matching shift in its parent's coordinates.
    QPointF shift = delta;
    if (const QGraphicsItem *parent = item->parentItem()) {
        if (parent != m_shiftParent) {
            m_shiftParent = parent;
            m_fromShiftParent = parent->sceneTransform().inverted();
        }
        shift = m_fromShiftParent.map(delta) - m_fromShiftParent.map(QPointF(0, 0));
    }
    item->setPos(item->pos() + shift);
    if (GraphicNode *node = item->graphicNode())
        node->setSceneTransform(node->sceneTransform()
                                * QTransform::fromTranslate(delta.x(), delta.y()));
}

bool AlignmentCommand::takeItems()
{
    // The parent may have moved since the last step.
    m_shiftParent = nullptr;
    // Right after the edit, and whenever the user kept the selection, the items are moved
    // where they are: handing every item back and taking it again would re-index the scene
    // twice.
    const bool kept = TransformCommand::holdsExactly(m_controller, m_nodes);
    if (kept) {
        m_items = m_controller->selectedItems();
    } else {
        m_items = TransformCommand::fetchItemsFromNodes(m_controller->scene(), m_nodes);
        m_controller->removeItems();
    }
    // Each item is about to move on its own.
    scenesettle::forgetIndexBeforeMoving(m_controller->scene(), m_items.size());
    return kept;
}

void AlignmentCommand::giveItemsBack(bool kept)
{
    if (kept)
        m_controller->remeasure();
    else
        m_controller->selectItems(m_items);
}

void AlignmentCommand::redo()
{
    m_transforms.clear();
    m_transforms.reserve(m_nodes.size());
    for (const GraphicNodePtr &node : std::as_const(m_nodes))
        m_transforms.append(node->sceneTransform());
    const bool kept = takeItems();
    if (m_align == DistributeHorizontal || m_align == DistributeVertical)
        applyDistribute();
    else
        applyAlignment();
    giveItemsBack(kept);
}

void AlignmentCommand::undo()
{
    const bool kept = takeItems();
    // Items held all along stand in the order of the placements; items found again on the
    // scene come in the scene's order and are matched through a table.
    QHash<const GraphicNode *, qsizetype> recorded;
    if (!kept) {
        recorded.reserve(m_nodes.size());
        for (qsizetype i = m_nodes.size() - 1; i >= 0; --i)
            recorded.insert(m_nodes.at(i).data(), i);
    }
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        GraphicsItem *item = m_items.at(i);
        GraphicNode *node = item->graphicNode();
        qsizetype at = i;
        if (!kept) {
            const auto it = recorded.constFind(node);
            at = it == recorded.cend() ? -1 : it.value();
        }
        if (at < 0 || at >= m_transforms.size())
            continue;
        const QTransform &before = m_transforms.at(at);
        // The move was a translation: a rebuilt item shows the placement's current transform,
        // an old one its position on top, so both are brought back by the same difference.
        const QTransform now = node->sceneTransform();
        move(item, QPointF(before.dx() - now.dx(), before.dy() - now.dy()));
        node->setSceneTransform(before);
    }
    giveItemsBack(kept);
}

void AlignmentCommand::applyAlignment()
{
    const QRectF &r = m_reference;
    for (GraphicsItem *item : std::as_const(m_items)) {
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
        move(item, delta);
    }
}

void AlignmentCommand::applyDistribute()
{
    if (m_items.size() < 3)
        return;
    const bool horizontal = m_align == DistributeHorizontal;
    struct Entry
    {
        GraphicsItem *item;
        QRectF box;
    };
    QList<Entry> entries;
    double extent = 0;
    for (GraphicsItem *item : std::as_const(m_items)) {
        const QRectF box = item->confrontationBoundingRect();
        entries.append({item, box});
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
            move(entry.item, QPointF(cursor - entry.box.x(), 0));
            cursor += entry.box.width() + gap;
        } else {
            move(entry.item, QPointF(0, cursor - entry.box.y()));
            cursor += entry.box.height() + gap;
        }
    }
}

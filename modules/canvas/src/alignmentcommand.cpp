#include "alignmentcommand.h"

#include "canvasgraphicsitem.h"
#include "canvasitemcontroller.h"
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
        const QTransform fromScene = parent->sceneTransform().inverted();
        shift = fromScene.map(delta) - fromScene.map(QPointF(0, 0));
    }
    item->setPos(item->pos() + shift);
    if (GraphicNode *node = item->graphicNode())
        node->setSceneTransform(node->sceneTransform()
                                * QTransform::fromTranslate(delta.x(), delta.y()));
}

bool AlignmentCommand::takeItems()
{
    // Right after the edit, and whenever the user kept the selection, the items are moved
    // where they are: handing every item back and taking it again would re-index the scene
    // twice.
    if (TransformCommand::holdsExactly(m_controller, m_nodes)) {
        m_items = m_controller->selectedItems();
        return true;
    }
    m_items = TransformCommand::fetchItemsFromNodes(m_controller->scene(), m_nodes);
    m_controller->removeItems();
    return false;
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
    QHash<const GraphicNode *, qsizetype> recorded;
    recorded.reserve(m_nodes.size());
    for (qsizetype i = m_nodes.size() - 1; i >= 0; --i)
        recorded.insert(m_nodes.at(i).data(), i);
    for (GraphicsItem *item : std::as_const(m_items)) {
        GraphicNode *node = item->graphicNode();
        const auto it = recorded.constFind(node);
        if (it == recorded.cend() || it.value() >= m_transforms.size())
            continue;
        const QTransform &before = m_transforms.at(it.value());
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

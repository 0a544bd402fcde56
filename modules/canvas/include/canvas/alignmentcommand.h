#pragma once

#include <document/documentptr.h>

#include <QList>
#include <QRectF>
#include <QTransform>
#include <QUndoCommand>

class GraphicsItem;
class QGraphicsItem;
class ItemController;

// Lines the selected items up against a reference rectangle, or spreads them evenly across it,
// by pure translations of their placements. Like the transform command it keeps placements,
// not canvas items: items are rebuilt on every change of structure (a paste between align and
// undo), so each redo and undo finds the current items again.
class AlignmentCommand : public QUndoCommand
{
public:
    enum Align {
        AlignTop = 0,
        AlignBottom = 1,
        AlignLeft = 2,
        AlignRight = 3,
        AlignCenter = 4,
        AlignVCenter = 5,
        AlignHCenter = 6,
        DistributeHorizontal = 7,
        DistributeVertical = 8,
    };

    AlignmentCommand(const QList<GraphicsItem *> &items, ItemController *controller, Align align,
                     const QRectF &reference);
    ~AlignmentCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return 100; }

    Align align() const { return m_align; }
    QRectF reference() const { return m_reference; }

private:
    void applyAlignment();
    void applyDistribute();
    // Moves the canvas item and its placement together by `delta` on the scene.
    void move(GraphicsItem *item, const QPointF &delta);
    // The items of the placements, in m_items; whether the controller keeps holding them.
    bool takeItems();
    void giveItemsBack(bool kept);

    Align m_align;
    QRectF m_reference;
    QList<GraphicsItem *> m_items;
    QList<GraphicNodePtr> m_nodes;
    ItemController *m_controller;
    // Each placement's scene transform before the latest redo, in the order of m_nodes.
    QList<QTransform> m_transforms;
    // The way back from the scene into the parent the latest moved item had: the items of a
    // selection share one, which need not be inverted for each of them.
    const QGraphicsItem *m_shiftParent = nullptr;
    QTransform m_fromShiftParent;
};

#pragma once

#include <document/documentptr.h>

#include <QList>
#include <QRectF>
#include <QUndoCommand>

class GraphicsItem;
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
    // Where each item of m_items goes on the scene.
    QList<QPointF> alignmentShifts() const;
    QList<QPointF> distributionShifts() const;
    // Moves the canvas items by their shifts on the scene, their placements having moved.
    void shiftItems(const QList<QPointF> &shifts, bool kept);
    // The items of the placements, in m_items; whether the controller keeps holding them.
    bool takeItems();
    // For each item of m_items, the index of its placement in m_nodes, or -1; nothing when
    // the items are the ones kept, which stand in the order of the placements.
    QList<qsizetype> placesOfItems(bool kept) const;
    GraphicNode *placementOf(qsizetype item, bool kept) const;

    Align m_align;
    QRectF m_reference;
    QList<GraphicsItem *> m_items;
    QList<GraphicNodePtr> m_nodes;
    ItemController *m_controller;
    // The controller's list of items when it last held exactly the placements.
    QList<GraphicsItem *> m_held;
    // Each placement's translation before the latest redo, in the order of m_nodes: a move
    // changes nothing else of a scene transform, so this brings back the transform exactly.
    QList<QPointF> m_translations;
};

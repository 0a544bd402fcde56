#pragma once

#include "transform.h"

#include <document/documentptr.h>

#include <QList>
#include <QTransform>
#include <QUndoCommand>

class GraphicsItem;
class ItemController;
class QGraphicsScene;

// Moves, resizes, mirrors or turns the placements of a selection. It keeps the placements, not
// canvas items: those are rebuilt on every change of structure, so redo and undo find the
// current items again through the scene.
class TransformCommand : public QUndoCommand
{
public:
    explicit TransformCommand(ItemController *controller);
    ~TransformCommand() override;

    void undo() override;
    void redo() override;
    int id() const override { return 90; }

    static QList<GraphicNodePtr> fetchNodesFromItems(const QList<GraphicsItem *> &items);
    static QList<GraphicsItem *> fetchItemsFromNodes(const QGraphicsScene *scene,
                                                     const QList<GraphicNodePtr> &nodes);
    // Whether the controller holds exactly the items of `nodes`, in that order.
    static bool holdsExactly(const ItemController *controller, const QList<GraphicNodePtr> &nodes);
    // The same, answered at once while the controller still holds the very list `*seen` that
    // passed the check last time; a list that passes is kept in `*seen`.
    static bool holdsExactly(const ItemController *controller, const QList<GraphicNodePtr> &nodes,
                             QList<GraphicsItem *> *seen);

    Transform after() const { return m_after; }
    Transform before() const { return m_before; }

private:
    // Selects the placements' items with the controller's frame exactly `frame`; whether the
    // controller held them, in the order of the placements, all along.
    bool reselect(const Transform &frame);
    // The placements turn by `turn` and take on `d`; the frame is measured around them again.
    void follow(bool held, double turn, const QTransform &d);

    Transform m_after;
    Transform m_before;
    ItemController *m_controller;
    double m_afterAngle;
    double m_beforeAngle;
    QList<GraphicNodePtr> m_nodes;
    // The controller's list of items when it last held exactly the placements.
    QList<GraphicsItem *> m_held;
    // Until the first redo, the selection shows the edit the gesture made.
    bool m_fresh = true;
};

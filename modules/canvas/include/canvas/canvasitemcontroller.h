#pragma once

#include "transform.h"

#include <document/documentptr.h>

#include <QGraphicsItemGroup>
#include <QList>
#include <QObject>

#include <functional>

class GraphicsItem;
class ItemControlGrip;
class SelectionCarrier;
class SelectionMarkers;
class QUndoStack;

// Holds the canvas selection as the child items of one child of its own, the carrier, so that its
// own transform carries them through a gesture. The frame is a Transform; a finished edit that
// changed it becomes one TransformCommand, which is the only way the change reaches the document.
class ItemController
    : public QObject
    , public QGraphicsItemGroup
{
    Q_OBJECT

public:
    enum { Type = QGraphicsItem::UserType + 400 };
    enum Transformation {
        FlipHorizontal = 0,
        FlipVertical = 1,
        Rotate90Clockwise = 2,
        Rotate180 = 3,
        Rotate90CounterClockwise = 4,
    };

    explicit ItemController(QUndoStack *undoStack);
    ~ItemController() override;

    int type() const override { return Type; }
    QRectF boundingRect() const override { return m_baseRect; }

    QUndoStack *undoStack() const { return m_undoStack; }
    bool hasItem() const { return !m_items.isEmpty(); }
    QList<GraphicsItem *> selectedItems() const { return m_items; }
    Transform controlTransform() const { return m_controlTransform; }
    Transform lastControlTransform() const { return m_lastControlTransform; }
    double currentRotate() const { return m_controlTransform.angle(); }
    QRectF currentRect() const { return m_controlTransform.rect(); }
    QPointF originPosition(Origin origin) const;
    QList<ItemControlGrip *> grips() const { return m_grips; }
    // Whether `item` is one of the selected items, held as the controller holds them.
    bool carries(const QGraphicsItem *item) const;
    // Whether a press on `item` belongs to the selection as a whole: a selected item or a grip.
    bool takesPressOn(const QGraphicsItem *item) const;
    // Where the selected items are marked, in scene coordinates.
    QList<QPointF> markerPositions() const;

    void selectItems(const QList<GraphicsItem *> &items);
    void removeItems();
    // Lets go of the selection and deletes its items, for when they are about to be thrown
    // away anyway.
    void discardItems();
    void setControllerVisible(bool visible);
    // The selected items stay where they are on the scene while the frame becomes `frame`.
    void setFrameKeepingItems(const Transform &frame);
    // Measures the frame afresh around the selected items, as selecting them again would.
    void remeasure();
    // The same for a caller that knows the placements of the selected items, in their order:
    // `change` is made to each placement just before it is measured, in one walk.
    void remeasure(const QList<GraphicNodePtr> &nodes,
                   const std::function<void(GraphicNode *)> &change);
    // Each selected item moves on the scene by its shift, given in the order of
    // selectedItems(), after its placement moved; then the frame is measured afresh around
    // them as remeasure() would.
    void shiftItems(const QList<QPointF> &shifts);

    // Live operations of a gesture: no undo command.
    void setControlTransform(const Transform &transform);
    void applyTransform();
    void setPosition(double x, double y);
    void setPosition(const QPointF &position);
    void setSize(const QSizeF &size, Origin origin);
    void setRotation(double angle);

    // Complete edits: each one undo command when the frame changed.
    void moveSelectedItemPosition(const QPointF &delta);
    void setSelectedItemPosition(double x, double y);
    void setSelectedItemSize(double width, double height);
    void setSelectedItemRotation(double angle);
    void addSelectedItemsTransformation(Transformation transformation);

    void transformStart();
    // Whether the edit became a command.
    bool transformEnd();

    void updateGripPositions();
    void updateActiveGrips();

signals:
    void targetItemsChanged();
    void transformChanged();

private:
    void createGrips();
    static Transform measureFrame(const QList<GraphicsItem *> &items);
    void adopt();
    void carry(GraphicsItem *item);
    bool adoptAllAtOnce();
    void release();
    static QTransform withoutItemTransformations(const QGraphicsItem *item, QTransform transform);
    static void place(QGraphicsItem *item, const QPointF &position, QTransform transform);
    void beginEdit();
    void takeFrame(const Transform &frame);
    // Takes on `transform` without looking at what it moves.
    void showTransform(const QTransform &transform);

    QUndoStack *m_undoStack = nullptr;
    QList<GraphicsItem *> m_items;
    SelectionCarrier *m_carrier = nullptr;
    // Where the items wait on their way into the carrier, so that each list Qt takes them
    // from gives them up in the order that costs least.
    QGraphicsItem *m_holding = nullptr;
    QGraphicsItem *m_staging = nullptr;
    // Where the items above a large selection wait while it leaves the top level.
    QGraphicsItem *m_parking = nullptr;
    QList<ItemControlGrip *> m_grips;
    SelectionMarkers *m_markers = nullptr;
    Transform m_controlTransform;
    Transform m_lastControlTransform;
    const QRectF m_baseRect{0.0, 0.0, 100.0, 100.0};
};

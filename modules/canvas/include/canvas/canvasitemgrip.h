/*
 * Lets the user drag parts of the selection frame to rotate, scale or move the selection. Each
 * grip gets its controller, anchor and role at construction, and no setter replaces them later.
 */
#pragma once

#include <QColor>
#include <QCursor>
#include <QGraphicsRectItem>

class ItemController;

// One handle of the selection frame: turns pointer motion into a new frame for the controller.
class ItemControlGrip : public QGraphicsRectItem
{
public:
    // The values 0 to 7 run clockwise in steps of 45 degrees, so the opposite handle is (anchor +
    // 4) % 8: TopRight, 1, gives BottomLeft, 5. Body lies outside that ring and must stay out of
    // such arithmetic.
    enum Anchor : qint32 {
        Top = 0,
        TopRight = 1,
        Right = 2,
        BottomRight = 3,
        Bottom = 4,
        BottomLeft = 5,
        Left = 6,
        TopLeft = 7,
        Body = 10,
    };
    enum Role : qint32 { RotateRole = 0, ScaleRole = 1, MoveRole = 2 };

    static const QColor GripColor;

    ItemControlGrip(ItemController *controller, Anchor anchor, Role role);

    Anchor anchor() const { return m_anchor; }
    Role role() const { return m_role; }

    QRectF boundingRect() const override;
    // Qt hit-tests presses and hovering against this shape, which must lie within boundingRect().
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void changeCursor();
    void resetCursor();
    double calcAngleFromCenterTo(const QPointF &point) const;
    // The cursor shown while hovering: the rotate cursor or a resize arrow along the edge.
    QCursor hoverCursor() const;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    // Qt sends the moves and the release here only if this press is accepted.
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void setRotateByMouseEvent(QGraphicsSceneMouseEvent *event);
    void setPositionByMouseEvent(QGraphicsSceneMouseEvent *event);
    void setSizeByMouseEvent(QGraphicsSceneMouseEvent *event);

    Anchor m_anchor;
    Role m_role;
    ItemController *m_controller;
    QCursor m_cursor;
    bool m_keepRatio = false;
};

#pragma once

#include <QGraphicsItem>
#include <QObject>

// A marker the user drags onto a feature of a camera picture: a red translucent circle with a
// cross through its centre. Its owner learns where it was dropped, not every step of a drag.
class CalibAnchorGraphicsItem
    : public QObject
    , public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    CalibAnchorGraphicsItem();

    void createPath(double crossHalfLength, double radius);
    void setSizeFromGridScale(double scale);
    void updatePosition(QPointF position);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void onMousePressed();
    void positionUpdated(QPointF position);

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QRectF m_boundingRect;
};

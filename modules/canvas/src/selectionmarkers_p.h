#pragma once

#include <QGraphicsItem>
#include <QList>
#include <QPainterPath>
#include <QPointF>

class ItemController;

// The small square on the centre of every selected item, all painted by one item inside the
// controller, above the selected items and below the grips. A marker item of its own per
// selected item made selecting a large drawing create and index one scene item per item, and
// the scene's index searches its list of items that ignore transformations once per such item.
class SelectionMarkers : public QGraphicsItem
{
public:
    // Side of a marker in device pixels, whatever the zoom.
    static constexpr double Side = 4.0;

    explicit SelectionMarkers(ItemController *controller);

    // Where each marker is drawn, in scene coordinates, in the order they are painted.
    QList<QPointF> scenePositions() const;

    QRectF boundingRect() const override;
    // Never hit: a press on a marker belongs to what lies under it.
    QPainterPath shape() const override { return {}; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    ItemController *m_controller = nullptr;
};

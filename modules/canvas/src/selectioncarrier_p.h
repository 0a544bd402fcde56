#pragma once

#include <QGraphicsItem>
#include <QList>
#include <QRectF>

class GraphicsItem;

// The selected items' own parent inside the controller, at the controller's origin and
// unturned, so that a place in the one is the same place in the other. Qt keeps the children of
// an item that contains them in its shape out of the scene's index and reaches them through
// that item, so moving a large selection, item by item or with the frame that carries it,
// re-files the carrier in the index instead of every selected item. In return the carrier's
// bounds take in all its children paint: Qt culls their painting and clips their repaints to
// the carrier, and finds them under a point only where the carrier is.
class SelectionCarrier : public QGraphicsItem
{
public:
    enum { Type = QGraphicsItem::UserType + 401 };

    explicit SelectionCarrier(QGraphicsItem *controller);

    int type() const override { return Type; }
    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Measures the bounds afresh around `items`, which are all its children.
    void remeasure(const QList<GraphicsItem *> &items);
    // For an item that has just changed its bounds: when it is carried, or belongs to a group
    // that is, the carrier widens as far as it has to to take in what the item paints now.
    static void follow(const QGraphicsItem *item);

private:
    // What an item and its children paint, in the item's own coordinates.
    static QRectF paintedBy(const QGraphicsItem *item);
    void setBounds(const QRectF &bounds);

    QRectF m_bounds;
};

// Where selected items wait, inside the controller, on their way into the carrier; empty but for
// that moment. One that contains its children, as the carrier does, holds the items out of the
// scene's index as the carrier would.
class SelectionStandIn : public QGraphicsItem
{
public:
    SelectionStandIn(QGraphicsItem *controller, bool containing)
        : QGraphicsItem(controller)
    {
        setFlag(ItemHasNoContents);
        setFlag(ItemContainsChildrenInShape, containing);
    }
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
};

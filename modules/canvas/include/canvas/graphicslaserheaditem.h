#pragma once

#include <QGraphicsItem>
#include <QObject>
#include <QPointF>
#include <QRectF>

class QGraphicsSvgItem;

// The machine's laser head on the canvas during the position check: a picture of the head and
// an origin mark, centred on the item's position, which is the head's position in millimetres.
// The user drags it; on release it snaps back into the work area and reports where it is.
class GraphicsLaserHeadItem
    : public QObject
    , public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    enum HeadType {
        TolvarMini = 0,
        TolvarCo2 = 1,
        Nibbet = 2,
        NibbetPro = 3,
        Other = 4,
    };

    explicit GraphicsLaserHeadItem(HeadType type);
    ~GraphicsLaserHeadItem() override;

    static QString headPicture(int type);

    QRectF workArea() const { return m_workArea; }
    void setWorkArea(const QRectF &area);
    QPointF validatePosition(const QPointF &position) const;
    void updatePosition(const QPointF &position);

    QGraphicsSvgItem *headItem() const { return m_head; }
    QGraphicsSvgItem *originItem() const { return m_origin; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void positionUpdated(const QPointF &position);

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QGraphicsSvgItem *m_head = nullptr;
    QGraphicsSvgItem *m_origin = nullptr;
    QRectF m_workArea{0.0, 0.0, 0.0, 0.0};
    QRectF m_bounds;
};

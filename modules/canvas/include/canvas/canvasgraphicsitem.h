#pragma once

#include <QBrush>
#include <QColor>
#include <QGraphicsItem>
#include <QList>
#include <QMetaObject>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QSharedPointer>

#include <memory>

class GraphicData;
class GraphicGroup;
class GraphicsScene;
class GraphicNode;
class ImageData;
class RasterImageData;
class Symbol;
class TextImageData;
class VectorImageData;

// One canvas item per placement of the document. Items are views: the scene makes them again
// whenever placements are added or removed (all of them, or only those concerned), so nothing
// that must outlive such a change (undo commands in particular) may keep them; keep
// graphicNode() and find the item again.
// Not a QObject: a drawing has one item per placement, and an object's own heap block, its
// connection lists and the index of its signals are a large part of what a simple item costs.
class GraphicsItem : public QGraphicsItem
{
public:
    enum { Type = QGraphicsItem::UserType + 500 };
    enum ItemType {
        BaseItemType = QGraphicsItem::UserType + 30000,
        RasterItemType = QGraphicsItem::UserType + 30010,
        PathItemType = QGraphicsItem::UserType + 30011,
        TextItemType = QGraphicsItem::UserType + 30012,
        GroupItemType = QGraphicsItem::UserType + 30013,
    };
    enum DrawMode : qint32 { HighLight = 0, Normal = 1, LowLight = 2 };

    static const QColor ShapeDrawColor;

    GraphicsItem(GraphicNode *node, QGraphicsItem *parent = nullptr);
    ~GraphicsItem() override;

    // The item tree of one placement, without parent and outside any scene; null for an
    // artwork kind the canvas does not know.
    static GraphicsItem *createFromNode(GraphicNode *node);
    // Less-than on the symbols' process order; items without a symbol sort last.
    static bool compareOreder(GraphicsItem *lhs, GraphicsItem *rhs);

    int type() const override { return Type; }
    virtual int itemType() const { return BaseItemType; }

    GraphicNode *graphicNode() const { return m_node; }
    Symbol *symbol() const;
    ImageData *imageData() const { return m_imageData; }
    double rotatedAngle() const;
    void addRotateAngle(double angle);
    // Places the item in its parent: a placement that only moves it goes into its position,
    // any other into its transform, the position then at the origin.
    void setPlacement(const QTransform &placement);

    void setItemSelectable(bool selectable);
    void updateItemSelectable();
    void setDrawMode(DrawMode mode);
    DrawMode drawMode() const { return m_drawMode; }
    void updateOpacity();
    void setDrawGuideEnable(bool enable);
    bool drawGuide() const { return m_drawGuide; }
    void setSelectedByController(bool selected);
    bool isSelectedByController() const { return m_selectedByController; }
    // Where the selection marks the item, in its own coordinates.
    QPointF markerCentre() const { return m_rect.center(); }
    QPainterPath guidePath() const { return m_path; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    virtual void paintGuide(QPainter *painter);
    virtual QRectF confrontationBoundingRect() const;
    QRectF boundingRect() const override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

    bool laserEnabled() const;

    bool m_drawGuide = false;
    QPen m_pen;
    ImageData *m_imageData = nullptr;
    DrawMode m_drawMode = Normal;
    QPainterPath m_path;
    GraphicNode *m_node = nullptr;
    GraphicData *m_data = nullptr;
    QRectF m_rect;
    bool m_selectedByController = false;

private:
    friend class GraphicsScene;
    // To the symbol's laser settings; ends with the item.
    QMetaObject::Connection m_settingsConnection;
    void followStacking(bool joinedTopLevel);

    // Links of the canvas scene's own list of its top-level items (see GraphicsScene).
    GraphicsScene *m_stackingScene = nullptr;
    GraphicsItem *m_above = nullptr;
    GraphicsItem *m_below = nullptr;
    // Grows with each item that joins the top level: of two items there, the one with the
    // larger number joined later and, with equal Z values, is drawn above the other.
    quint64 m_stackSerial = 0;
    // 0 for the items the scene's last rebuild made. An item placed below all of them since
    // (a placement appended to the document) has a lower number, the lower the later in the
    // document; one placed above them all (a placement put in front) a higher number, the
    // higher the later. Qt stacks it by that Z value while it is at the top level. Held by
    // another item (the selection), it takes Z value 0 there, so that its holder's children
    // keep the order they joined in.
    qreal m_stackDepth = 0;
};

class GraphicsRasterItem : public GraphicsItem
{
public:
    explicit GraphicsRasterItem(GraphicData *data);

    int itemType() const override { return RasterItemType; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    RasterImageData *m_raster = nullptr;
};

struct VectorPaintCache;
struct TextPaint;

class GraphicsPathItem : public GraphicsItem
{
public:
    explicit GraphicsPathItem(GraphicData *data);

    int itemType() const override { return PathItemType; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void paintGuide(QPainter *painter) override;
    QRectF confrontationBoundingRect() const override;
    QPainterPath shape() const override;

    QPen pen() const { return m_artworkPen; }
    QBrush brush() const { return m_brush; }

private:
    VectorImageData *m_vector = nullptr;
    QPen m_artworkPen;
    QBrush m_brush;
    QPainterPath m_ownPath;
    // Worked out once per artwork and shared by all its placements; none for small artwork
    // drawn from its own path at every zoom.
    QSharedPointer<VectorPaintCache> m_cache;
};

class GraphicsTextItem : public GraphicsItem
{
public:
    explicit GraphicsTextItem(GraphicData *data);
    ~GraphicsTextItem() override;

    int itemType() const override { return TextItemType; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    QRectF confrontationBoundingRect() const override;

    void updateTextPath();

private:
    // Whether the fill with brush and the stroke with pen (either may draw nothing) were placed
    // from pictures, made away from this thread; false where the engine draws them at this
    // paint.
    bool paintPictures(QPainter *painter, const QBrush &brush, const QPen &pen, double penWidth);
    void letPicturesGo();

    TextImageData *m_text = nullptr;
    QPainterPath m_ownPath;
    QMetaObject::Connection m_textConnection;
    // The pictures of a large filled text or an outlined one this item shows, and what it shows
    // until they are made; none for a small filled text, drawn from its outline at every paint.
    std::unique_ptr<TextPaint> m_paint;
};

class GraphicsItemGroup : public GraphicsItem
{
public:
    GraphicsItemGroup(GraphicGroup *group, const QList<GraphicsItem *> &items);

    int itemType() const override { return GroupItemType; }
    void setGroupItems(const QList<GraphicsItem *> &items);
    QList<GraphicsItem *> groupItems() const { return m_items; }
    void removeGroupItems();
    QList<GraphicsItem *> getChildItemList(bool recursive) const;
    void updateBoundingRect();

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    QRectF confrontationBoundingRect() const override;
    QRectF boundingRect() const override;
    QPainterPath shape() const override;

private:
    QList<GraphicsItem *> m_items;
};

#pragma once

#include <QColor>
#include <QGraphicsRectItem>
#include <QList>

class ImageCropGuide;
class QGraphicsScene;

// A corner handle of the crop guide. It keeps its screen size at every zoom.
class ImageCropGuideGrip : public QGraphicsRectItem
{
public:
    enum Anchor { TopLeft = 0, TopRight = 1, BottomRight = 2, BottomLeft = 3 };

    static constexpr double GripSize = 10.0;
    static const QColor GripColor;

    ImageCropGuideGrip(Anchor anchor, ImageCropGuide *guide);
    ~ImageCropGuideGrip() override;

    Anchor gripAnchor() const { return m_anchor; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget = nullptr) override;

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;

private:
    Anchor m_anchor;
    ImageCropGuide *m_guide;
};

// The crop rectangle laid over a picture: dashed outline, four corner grips and a dark mask
// outside. The rectangle never leaves the base rectangle (the picture's bounds). Grips and
// mask are top-level scene items so that the mask can lie above the outline; the guide owns
// them all the same.
class ImageCropGuide : public QGraphicsRectItem
{
public:
    explicit ImageCropGuide(const QRectF &rect, QGraphicsItem *parent = nullptr);
    ~ImageCropGuide() override;

    void setBaseAndCropRect(const QRectF &base, const QRectF &crop);
    void setCropRect(const QRectF &crop);
    void addToScene(QGraphicsScene *scene);
    void updateGripPositions();
    void updateDarkAred();

    QRectF baseRect() const { return m_baseRect; }
    const QList<ImageCropGuideGrip *> &grips() const { return m_grips; }
    QGraphicsPathItem *darkArea() const { return m_darkArea; }

private:
    friend class ImageCropGuideGrip;
    void createGrips();
    void dragGrip(ImageCropGuideGrip *grip);

    QList<ImageCropGuideGrip *> m_grips;
    QRectF m_baseRect;
    QGraphicsPathItem *m_darkArea = nullptr;
};

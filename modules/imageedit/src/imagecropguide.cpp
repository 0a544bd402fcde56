/*
 * Turns drags of four corner grips into a crop rectangle and keeps the grips and the dark mask in
 * line with it. A grip first moves itself, then the guide reads its position, works out a limited
 * rectangle and sets every grip again. The guide's rect() is the source; grips and mask are
 * derived from it, so code that changes it must refresh both. Grip positions are compared directly
 * with rect(), which holds while the guide stays at the scene's origin.
 */
#include "imagecropguide.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPen>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

namespace {

constexpr double MinimumSide = 5.0;
constexpr double MaskHalfSide = 5120.0;

QPen cosmeticPen(const QColor &color)
{
    QPen pen(color);
    pen.setCosmetic(true);
    return pen;
}

} // namespace

const QColor ImageCropGuideGrip::GripColor = QColor(Qt::black);

// The square is centred on the item's origin, so pos() is the crop corner itself and needs no
// offset in either direction.
ImageCropGuideGrip::ImageCropGuideGrip(Anchor anchor, ImageCropGuide *guide)
    : QGraphicsRectItem(-GripSize / 2, -GripSize / 2, GripSize, GripSize)
    , m_anchor(anchor)
    , m_guide(guide)
{
    setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable | ItemIgnoresTransformations
             | ItemIsPanel);
    setAcceptHoverEvents(true);
    setPen(cosmeticPen(GripColor));
    setBrush(Qt::white);
    setZValue(1001);
}

ImageCropGuideGrip::~ImageCropGuideGrip() = default;

void ImageCropGuideGrip::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                               QWidget *widget)
{
    // With the selected state left in, the base class would draw its dashed selection frame around
    // the grip.
    QStyleOptionGraphicsItem plain(*option);
    plain.state &= ~QStyle::State_Selected;
    QGraphicsRectItem::paint(painter, &plain, widget);
}

void ImageCropGuideGrip::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsRectItem::mouseMoveEvent(event);
    m_guide->dragGrip(this);
}

ImageCropGuide::ImageCropGuide(const QRectF &rect, QGraphicsItem *parent)
    : QGraphicsRectItem(rect, parent)
    , m_baseRect(rect)
{
    createGrips();
    updateGripPositions();
    QPen pen = cosmeticPen(ImageCropGuideGrip::GripColor);
    pen.setDashPattern({4, 4, 4, 4});
    setPen(pen);
    m_darkArea = new QGraphicsPathItem;
    m_darkArea->setBrush(QColor(0, 0, 0, 172));
    m_darkArea->setPen(Qt::NoPen);
    updateDarkAred();
}

ImageCropGuide::~ImageCropGuide()
{
    // The grips and the mask may still be in a scene; deleting an item removes it from there.
    for (ImageCropGuideGrip *grip : std::as_const(m_grips)) {
        grip->setParentItem(nullptr);
        delete grip;
    }
    m_darkArea->setParentItem(nullptr);
    delete m_darkArea;
}

void ImageCropGuide::createGrips()
{
    // Appended in enum order, because an Anchor value also serves as the index into m_grips.
    for (int anchor = ImageCropGuideGrip::TopLeft; anchor <= ImageCropGuideGrip::BottomLeft;
         ++anchor)
        m_grips.append(new ImageCropGuideGrip(ImageCropGuideGrip::Anchor(anchor), this));
}

void ImageCropGuide::setBaseAndCropRect(const QRectF &base, const QRectF &crop)
{
    m_baseRect = base;
    // A crop that misses the base entirely leaves an empty rectangle.
    setRect(base & crop);
    updateGripPositions();
    updateDarkAred();
}

void ImageCropGuide::setCropRect(const QRectF &crop)
{
    setRect(m_baseRect & crop);
    updateGripPositions();
    updateDarkAred();
}

void ImageCropGuide::addToScene(QGraphicsScene *scene)
{
    scene->addItem(this);
    for (ImageCropGuideGrip *grip : std::as_const(m_grips))
        scene->addItem(grip);
    // Added after the guide: at equal Z the later item is painted on top.
    scene->addItem(m_darkArea);
    updateDarkAred();
}

void ImageCropGuide::updateGripPositions()
{
    const QRectF r = rect();
    m_grips[ImageCropGuideGrip::TopLeft]->setPos(r.x(), r.y());
    m_grips[ImageCropGuideGrip::TopRight]->setPos(r.x() + r.width(), r.y());
    m_grips[ImageCropGuideGrip::BottomRight]->setPos(r.x() + r.width(), r.y() + r.height());
    m_grips[ImageCropGuideGrip::BottomLeft]->setPos(r.x(), r.y() + r.height());
}

void ImageCropGuide::updateDarkAred()
{
    QPainterPath path;
    // The path's default odd-even rule leaves the inner rectangle unpainted, as it lies inside
    // both outlines.
    path.addRect(-MaskHalfSide, -MaskHalfSide, 2 * MaskHalfSide, 2 * MaskHalfSide);
    path.moveTo(rect().topLeft());
    path.addRect(rect());
    m_darkArea->setPath(path);
}

void ImageCropGuide::dragGrip(ImageCropGuideGrip *grip)
{
    const QPointF p = grip->pos();
    const QRectF r = rect();
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // Each moved edge stops MinimumSide short of the opposite one, so a grip cannot turn the
    // rectangle inside out. For a crop at 0,0 of 100 by 80, the top left grip dragged to 98,10
    // gives dx 95 and dy 10, hence a rectangle at 95,10 of 5 by 70.
    const double dx = std::min(p.x(), x + w - MinimumSide) - x;
    const double dy = std::min(p.y(), y + h - MinimumSide) - y;
    const double width = std::max(p.x(), x + MinimumSide) - x;
    const double height = std::max(p.y(), y + MinimumSide) - y;

    QRectF next = r;
    switch (grip->gripAnchor()) {
    case ImageCropGuideGrip::TopLeft:
        next = QRectF(x + dx, y + dy, w - dx, h - dy);
        break;
    case ImageCropGuideGrip::TopRight:
        next = QRectF(x, y + dy, width, h - dy);
        break;
    case ImageCropGuideGrip::BottomRight:
        next = QRectF(x, y, width, height);
        break;
    case ImageCropGuideGrip::BottomLeft:
        next = QRectF(x + dx, y, w - dx, height);
        break;
    }
    setRect(m_baseRect & next);
    // This also pulls the dragged grip back onto its corner when the pointer went past a limit.
    updateGripPositions();
    updateDarkAred();
}

/*
 * Turns mouse drags on the handles around a controller into rotating, moving or scaling, with the
 * role given at construction choosing which. A press calls transformStart() on the controller,
 * each move computes a new angle, position or rectangle and hands it straight back, and a release
 * calls transformEnd(). Free drags add the latest pointer step to controlTransform(), while
 * Shift-snapped rotations and moves measure the whole drag since the press and add it to
 * lastControlTransform(). Hovering pushes and pops an application-wide override cursor, so those
 * calls must stay paired.
 */
#include "canvasitemgrip.h"

#include "canvasitemcontroller.h"

#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QLineF>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionGraphicsItem>

#include <cmath>

const QColor ItemControlGrip::GripColor = QColor(0, 125, 255);

namespace {

QCursor rotateCursor()
{
    const QPixmap pixmap(QStringLiteral(":/cursor/cursor/cursor_itemRotate.svg"));
    // Without the application's resources (tests, tools) a standard cursor stands in.
    if (pixmap.isNull())
        return QCursor(Qt::CrossCursor);
    return QCursor(pixmap, 6, 6);
}

// Half away from zero, as the snapping of rotation and Shift-moves expects.
double roundToMultipleOf45(double degrees)
{
    // Adding half a step with the sign of q and then truncating rounds symmetrically: 67.5 gives
    // 1.5, then 2, so 90, and -22.5 gives -0.5, then -1, so -45.
    const double q = degrees / 45.0;
    return std::trunc(q + std::copysign(0.5, q)) * 45.0;
}

QPointF turned(const QPointF &point, double degrees)
{
    QTransform r;
    r.rotate(degrees, Qt::ZAxis);
    return r.map(point);
}

} // namespace

ItemControlGrip::ItemControlGrip(ItemController *controller, Anchor anchor, Role role)
    : QGraphicsRectItem(controller)
    , m_anchor(anchor)
    , m_role(role)
    , m_controller(controller)
    , m_cursor(rotateCursor())
{
    // Not a panel: the scene activates a panel that is shown and, when it hides, tells every
    // top-level item that the scene is active again, which made selecting a large drawing
    // grow with the drawing. A grip takes every press it gets, so nothing passes through it.
    setFlags(ItemIsSelectable | ItemIsFocusable | ItemIgnoresTransformations);
    setAcceptHoverEvents(true);
    QPen pen(GripColor, 0);
    pen.setCosmetic(true);
    switch (role) {
    case RotateRole:
        // The rotation zone is invisible and has the lowest Z of the three roles, so it gets the
        // pointer only where neither the move grip nor a scale grip covers it. Its size, like that
        // of the scale grip, is in view pixels because transformations are ignored.
        setRect(-12.5, -12.5, 25, 25);
        setBrush(Qt::transparent);
        setPen(QPen(Qt::transparent));
        setZValue(1000);
        break;
    case ScaleRole:
        setRect(-3, -3, 6, 6);
        setBrush(QBrush(Qt::white, Qt::SolidPattern));
        setPen(pen);
        setZValue(1002);
        break;
    case MoveRole:
        // The move grip has to follow the view's zoom and the controller's transform, unlike the
        // fixed-size handles. Its rectangle is not set here and stays empty until a caller sets
        // one.
        setFlag(ItemIgnoresTransformations, false);
        setBrush(Qt::transparent);
        setPen(pen);
        setZValue(1001);
        break;
    }
}

QRectF ItemControlGrip::boundingRect() const
{
    // A flat or very thin item would leave almost nothing to grab, so the area grows by 2 on every
    // side: 100 x 0 becomes 104 x 4.
    if (m_role == MoveRole && (rect().width() < 2 || rect().height() < 2))
        return rect().adjusted(-2, -2, 2, 2);
    return QGraphicsRectItem::boundingRect();
}

QPainterPath ItemControlGrip::shape() const
{
    // For the move grip, hit testing uses the widened bounding rectangle, so thin items can be
    // grabbed.
    if (m_role != MoveRole)
        return QGraphicsRectItem::shape();
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void ItemControlGrip::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                            QWidget *widget)
{
    // Clearing the selected state on a copy keeps the base class from drawing its dashed selection
    // outline.
    QStyleOptionGraphicsItem plain(*option);
    plain.state &= ~QStyle::State_Selected;
    if (m_role == MoveRole)
        painter->setRenderHint(QPainter::Antialiasing, true);
    QGraphicsRectItem::paint(painter, &plain, widget);
}

QCursor ItemControlGrip::hoverCursor() const
{
    if (m_role == RotateRole)
        return m_cursor;
    // Turns the rotation into eighths of a circle and shifts the anchor by them, so the arrow
    // matches the direction seen on screen. Anchor value 2 at 90 degrees: 112.5 / 45 truncates to
    // 2, and (2 + 2 + 8) % 8 is 4, the vertical arrow. Adding 8 keeps the remainder from going
    // negative for small negative steps.
    const int step = int((m_controller->currentRotate() + 22.5) / 45.0);
    switch ((int(m_anchor) + step + 8) % 8) {
    case 0:
    case 4:
        return QCursor(Qt::SizeVerCursor);
    case 1:
    case 5:
        return QCursor(Qt::SizeBDiagCursor);
    case 2:
    case 6:
        return QCursor(Qt::SizeHorCursor);
    default:
        return QCursor(Qt::SizeFDiagCursor);
    }
}

void ItemControlGrip::changeCursor()
{
    if (m_role != MoveRole)
        QGuiApplication::setOverrideCursor(hoverCursor());
}

// Pops without checking the role, so it needs an earlier push from changeCursor() to match.
void ItemControlGrip::resetCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

double ItemControlGrip::calcAngleFromCenterTo(const QPointF &point) const
{
    return QLineF(m_controller->mapToScene(QPointF(50, 50)), point).angle();
}

void ItemControlGrip::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsRectItem::hoverEnterEvent(event);
    changeCursor();
}

void ItemControlGrip::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsRectItem::hoverLeaveEvent(event);
    // The move grip pushed nothing; popping here would take the view's tool cursor away.
    if (m_role != MoveRole)
        QGuiApplication::restoreOverrideCursor();
}

void ItemControlGrip::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsRectItem::mousePressEvent(event);
    // Keep the grab even though the base handling ignores presses of unmovable items.
    event->accept();
    m_controller->transformStart();
}

void ItemControlGrip::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsRectItem::mouseMoveEvent(event);
    switch (m_role) {
    case RotateRole:
        setRotateByMouseEvent(event);
        break;
    case ScaleRole:
        setSizeByMouseEvent(event);
        break;
    case MoveRole:
        setPositionByMouseEvent(event);
        break;
    }
}

void ItemControlGrip::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsRectItem::mouseReleaseEvent(event);
    m_controller->transformEnd();
}

void ItemControlGrip::setRotateByMouseEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF centre = m_controller->mapToScene(QPointF(50, 50));
    // QLineF angles grow anticlockwise while item rotation grows clockwise, hence the start angle
    // minus the current one below. With Shift, a press at 90 and a pointer now at 40 give 50,
    // which snaps to 45.
    const double now = QLineF(centre, event->scenePos()).angle();
    double angle = 0.0;
    // Compares for equality, so Shift together with another modifier rotates freely.
    if (event->modifiers() == Qt::ShiftModifier) {
        const double pressed = QLineF(centre, event->buttonDownScenePos(Qt::LeftButton)).angle();
        angle = m_controller->lastControlTransform().angle() + roundToMultipleOf45(pressed - now);
    } else {
        const double last = QLineF(centre, event->lastScenePos()).angle();
        angle = m_controller->controlTransform().angle() + (last - now);
    }
    m_controller->setRotation(angle);
}

void ItemControlGrip::setPositionByMouseEvent(QGraphicsSceneMouseEvent *event)
{
    QPointF position;
    if (event->modifiers() == Qt::ShiftModifier) {
        const QLineF line(event->buttonDownScenePos(Qt::LeftButton), event->scenePos());
        // Only the direction snaps; the length of the drag is kept. A drag of (30, 10) has an
        // angle of about 341.6, which rounds to 360, so the item moves about 31.6 straight to the
        // right. The sine is negated because scene y grows downwards.
        const double a = roundToMultipleOf45(line.angle()) * M_PI / 180.0;
        const double length = line.length();
        position = m_controller->lastControlTransform().position()
                   + QPointF(length * std::cos(a), length * std::sin(-a));
    } else {
        const double angle = m_controller->currentRotate();
        // Both points are in the grip's own axes, so they are turned by the current rotation
        // before being subtracted: at 90 degrees a local step of (1, 0) moves the item by (0, 1).
        position = m_controller->controlTransform().position() + turned(event->pos(), angle)
                   - turned(event->lastPos(), angle);
    }
    m_controller->setPosition(position);
}

void ItemControlGrip::setSizeByMouseEvent(QGraphicsSceneMouseEvent *event)
{
    const bool corner = m_anchor == TopRight || m_anchor == BottomRight || m_anchor == BottomLeft
                        || m_anchor == TopLeft;
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    // Corners keep the aspect ratio and sides do not, unless Shift swaps the two.
    m_keepRatio = shift ? !corner : corner;

    Transform t = m_controller->controlTransform();
    const QRectF last = m_controller->lastControlTransform().rect();
    // Turns the pointer step back into the item's unrotated axes. At 90 degrees a scene step of
    // (0, 10) becomes (10, 0), which widens the item from its right grip.
    const QPointF d = turned(event->scenePos() - event->lastScenePos(), -t.angle());
    const double dx = d.x();
    const double dy = d.y();

    // Growth is positive when the pointer moves outwards, so left and top grips negate their step.
    // The origin is the point opposite the grip, which stays put; the leading :: selects the
    // global Origin values over the grip's own anchors of the same name.
    double gx = 0.0;
    double gy = 0.0;
    Origin origin = ::Center;
    switch (m_anchor) {
    case Top:
        gy = -dy;
        origin = ::BottomCenter;
        break;
    case TopRight:
        gx = dx;
        gy = -dy;
        origin = ::BottomLeft;
        break;
    case Right:
        gx = dx;
        origin = ::LeftCenter;
        break;
    case BottomRight:
        gx = dx;
        gy = dy;
        origin = ::TopLeft;
        break;
    case Bottom:
        gy = dy;
        origin = ::TopCenter;
        break;
    case BottomLeft:
        gx = -dx;
        gy = dy;
        origin = ::TopRight;
        break;
    case Left:
        gx = -dx;
        origin = ::RightCenter;
        break;
    case TopLeft:
        gx = -dx;
        gy = -dy;
        origin = ::BottomRight;
        break;
    default:
        return;
    }

    // Pin the fixed point where it was at the press, so that rounding cannot make it drift.
    QRectF rect = t.rect();
    if (event->modifiers().testFlag(Qt::AltModifier)) {
        origin = ::Center;
        rect.moveCenter(last.center());
    } else {
        // Resizing the earlier rectangle around the origin to the current size gives the current
        // size at the original fixed point.
        Transform pin;
        pin.setRect(last);
        pin.setSize(rect.size(), origin);
        rect = pin.rect();
    }
    t.setRect(rect);

    double width = rect.width() + gx;
    double height = rect.height() + gy;
    if (m_keepRatio) {
        // The ratio is width over height. On a side grip the dragged dimension leads: with a ratio
        // of 2, a width of 220 gives a height of 110.
        const double ratio = t.fixedAspectRatio();
        if (m_anchor == Right || m_anchor == Left) {
            height = width / ratio;
        } else if (m_anchor == Top || m_anchor == Bottom) {
            width = ratio * height;
        } else {
            const float sum = float(ratio) * float(gx) + float(gy);
            width = rect.width() + double(sum) / 2.0;
            height = width / ratio;
        }
    }
    t.setSize(QSizeF(width, height), origin);
    m_controller->setControlTransform(t);
}

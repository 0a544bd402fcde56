/*
 * Holds the arithmetic of a frame described by a position, a rectangle, an angle and a rotation
 * origin, and turns it into a QTransform that maps a 100 by 100 square onto that frame. Setting
 * the size or the angle changes only that value: the rotation origin and the stored proportion
 * stay as they were until their update methods run. Two frames can be compared, with a small
 * tolerance for coordinates and none for angle and proportion.
 */
#include "transform.h"

#include <algorithm>
#include <cmath>

// Measured from the rectangle's own top left corner: x and y are left out, unlike in
// updateRotateOrigin().
QPointF Transform::centerPoint() const
{
    return QPointF(m_rect.width() / 2.0, m_rect.height() / 2.0);
}

void Transform::updateRotateOrigin()
{
    m_rotateOrigin = QPointF(m_rect.x() + m_rect.width() / 2.0, m_rect.y() + m_rect.height() / 2.0);
}

void Transform::updateFixedAspectRatio()
{
    // A frame without extent (an empty group) has no proportion. 0 / 0 would be NaN, which
    // equals nothing, so every untouched gesture on it would count as an edit.
    if (m_rect.width() == 0.0 && m_rect.height() == 0.0) {
        m_fixedAspectRatio = 1.0;
        return;
    }
    m_fixedAspectRatio = m_rect.width() / m_rect.height();
}

// Resizes the rectangle while the point named by origin stays in place. With x = 10, width 100 and
// a new width of 60, TopRight gives x = 10 + 100 - 60 = 50, so the right edge stays at 110.
void Transform::setSize(const QSizeF &size, Origin origin)
{
    const double x = m_rect.x();
    const double y = m_rect.y();
    const double w = m_rect.width();
    const double h = m_rect.height();
    const double nw = size.width();
    const double nh = size.height();
    double nx = 0.0;
    double ny = 0.0;
    switch (origin) {
    case TopCenter:
        nx = x + w / 2 - nw / 2;
        ny = y;
        break;
    case TopRight:
        nx = x + w - nw;
        ny = y;
        break;
    case RightCenter:
        nx = x + w - nw;
        ny = y + h / 2 - nh / 2;
        break;
    case BottomRight:
        nx = x + w - nw;
        ny = y + h - nh;
        break;
    case BottomCenter:
        nx = x + w / 2 - nw / 2;
        ny = y + h - nh;
        break;
    case BottomLeft:
        nx = x;
        ny = y + h - nh;
        break;
    case LeftCenter:
        nx = x;
        ny = y + h / 2 - nh / 2;
        break;
    case TopLeft:
        nx = x;
        ny = y;
        break;
    case Center:
        nx = x + w / 2 - nw / 2;
        ny = y + h / 2 - nh / 2;
        break;
    }
    m_rect = QRectF(nx, ny, nw, nh);
}

// Corrects by a single turn, so -30 becomes 330 and 400 becomes 40, while 360 stays 360. Input
// from -360 to 720 ends up within 0 to 360.
void Transform::setAngle(double angle)
{
    if (angle < 0.0)
        angle += 360.0;
    if (angle > 360.0)
        angle -= 360.0;
    m_angle = angle;
}

QTransform Transform::calcQTransform() const
{
    // Each QTransform call takes effect before the earlier ones, so read upwards: a point is
    // scaled, moved to the rectangle, turned about the origin, then moved by the position.
    // Unrotated at position 0, a rectangle at (10, 20) sized 50 by 200 sends (100, 100) to (60,
    // 220).
    QTransform t;
    t.translate(m_position.x(), m_position.y());
    t.translate(m_rotateOrigin.x(), m_rotateOrigin.y());
    t.rotate(m_angle, Qt::ZAxis);
    t.translate(-m_rotateOrigin.x(), -m_rotateOrigin.y());
    t.translate(m_rect.x(), m_rect.y());
    t.scale(m_rect.width() / 100.0, m_rect.height() / 100.0);
    return t;
}

namespace {

// Qt's fuzzy comparison of point and rectangle coordinates.
bool fuzzyEqual(double a, double b)
{
    // A tolerance relative to zero would be zero, so tiny rounding residue needs an absolute
    // limit.
    if (a == 0.0 || b == 0.0)
        return std::abs(a - b) <= 1e-12;
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

} // namespace

bool operator==(const Transform &lhs, const Transform &rhs)
{
    const QRectF a = lhs.rect();
    const QRectF b = rhs.rect();
    return fuzzyEqual(lhs.position().x(), rhs.position().x())
           && fuzzyEqual(lhs.position().y(), rhs.position().y()) && fuzzyEqual(a.x(), b.x())
           && fuzzyEqual(a.y(), b.y()) && fuzzyEqual(a.width(), b.width())
           && fuzzyEqual(a.height(), b.height()) && lhs.angle() == rhs.angle()
           && fuzzyEqual(lhs.rotateOrigin().x(), rhs.rotateOrigin().x())
           && fuzzyEqual(lhs.rotateOrigin().y(), rhs.rotateOrigin().y())
           && lhs.fixedAspectRatio() == rhs.fixedAspectRatio();
}

bool operator!=(const Transform &lhs, const Transform &rhs)
{
    return !(lhs == rhs);
}

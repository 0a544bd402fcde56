#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

// The point of the selection frame that keeps its place when the frame is resized; clockwise
// from the top centre, in the order of the grip anchors.
enum Origin {
    TopCenter = 0,
    TopRight = 1,
    RightCenter = 2,
    BottomRight = 3,
    BottomCenter = 4,
    BottomLeft = 5,
    LeftCenter = 6,
    TopLeft = 7,
    Center = 8,
};

// The selection frame as a plain value: a rectangle in scene millimetres, turned clockwise by
// angle about rotateOrigin and then shifted by position. calcQTransform() maps the selection
// controller's 100 x 100 base square onto that frame. A negative width or height is a mirrored
// frame.
class Transform
{
public:
    Transform() = default;

    void reset() { *this = Transform(); }

    QPointF position() const { return m_position; }
    QRectF rect() const { return m_rect; }
    double angle() const { return m_angle; }
    QPointF rotateOrigin() const { return m_rotateOrigin; }
    double fixedAspectRatio() const { return m_fixedAspectRatio; }

    // The centre relative to the rect's top-left corner.
    QPointF centerPoint() const;
    void updateRotateOrigin();
    void updateFixedAspectRatio();

    void setPosition(double x, double y) { m_position = QPointF(x, y); }
    void setPosition(const QPointF &position) { m_position = position; }
    void translate(double dx, double dy) { m_position += QPointF(dx, dy); }
    void setRect(const QRectF &rect) { m_rect = rect; }
    void setSize(const QSizeF &size, Origin origin);
    // Brings the angle one turn towards 0 .. 360; rotate() adds without that.
    void setAngle(double angle);
    void rotate(double delta) { m_angle += delta; }

    QTransform calcQTransform() const;

private:
    QPointF m_position;
    QRectF m_rect{0.0, 0.0, 1.0, 1.0};
    double m_angle = 0.0;
    QPointF m_rotateOrigin;
    double m_fixedAspectRatio = 1.0;
};

// Geometry compares as Qt compares points and rectangles (relative 1e-12); angle and aspect
// ratio compare exactly, so any turn counts as a change.
bool operator==(const Transform &lhs, const Transform &rhs);
bool operator!=(const Transform &lhs, const Transform &rhs);

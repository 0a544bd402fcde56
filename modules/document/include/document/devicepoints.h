#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QTransform>

#include <algorithm>
#include <cmath>

// The points of a painter path as a device sees them, for code that turns a large drawing into
// pixels or into the detail pixels can show without building a path of the points first.
namespace DevicePoints {

// How many chords follow a cubic within `tolerance`: a cubic strays from its chords by at
// most 3/4 of its largest second difference over the square of their number. Bounded, so
// that no zoom makes a curve cost more than a thousand points.
inline int curveSteps(const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &p3,
                      double tolerance)
{
    const QPointF a = p0 - 2 * p1 + p2;
    const QPointF b = p1 - 2 * p2 + p3;
    const double bend
            = std::sqrt(std::max(a.x() * a.x() + a.y() * a.y(), b.x() * b.x() + b.y() * b.y()));
    const double steps = std::ceil(std::sqrt(0.75 * bend / tolerance));
    return steps < 1.0 ? 1 : steps > 1024.0 ? 1024 : int(steps);
}

// Hands every point of path, mapped by the affine transform, to sink.moveTo(QPointF) and
// sink.lineTo(QPointF) in order, curves as chords within `tolerance` device pixels. Subpaths
// end where the next moveTo begins or where the walk ends; closing segments are the path's own
// line elements.
template<typename Sink>
void walk(const QPainterPath &path, const QTransform &transform, double tolerance, Sink &sink)
{
    const double m11 = transform.m11();
    const double m12 = transform.m12();
    const double m21 = transform.m21();
    const double m22 = transform.m22();
    const double dx = transform.dx();
    const double dy = transform.dy();
    const auto device = [&](const QPainterPath::Element &e) {
        return QPointF(m11 * e.x + m21 * e.y + dx, m12 * e.x + m22 * e.y + dy);
    };
    QPointF current;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element &e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            current = device(e);
            sink.moveTo(current);
            break;
        case QPainterPath::LineToElement:
            current = device(e);
            sink.lineTo(current);
            break;
        case QPainterPath::CurveToElement: {
            if (i + 2 >= count)
                return;
            const QPointF p0 = current;
            const QPointF p1 = device(e);
            const QPointF p2 = device(path.elementAt(i + 1));
            const QPointF p3 = device(path.elementAt(i + 2));
            i += 2;
            const int steps = curveSteps(p0, p1, p2, p3, tolerance);
            for (int k = 1; k < steps; ++k) {
                const double t = double(k) / steps;
                const double u = 1.0 - t;
                sink.lineTo(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2
                            + t * t * t * p3);
            }
            current = p3;
            sink.lineTo(current);
            break;
        }
        case QPainterPath::CurveToDataElement:
            break; // only ever read with its curve
        }
    }
}

} // namespace DevicePoints

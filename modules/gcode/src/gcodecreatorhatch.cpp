// Fill scan lines: where each hatch line enters and leaves a filled outline.
#include "gcodecreator.h"

#include "scanlinehatcher_p.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double CornerShift = 0.0001; // mm

enum class Axis { Horizontal, Vertical };

// Gathers what the hatcher reports into one inner list per reported scan line. The callback
// returns true for each of them, so nothing here cuts the scan short.
QList<QList<QPointF>> createHatchPoints(const QPainterPath &path, const QTransform &transform,
                                        const QRectF &rect, double pitch, bool forward, Axis axis)
{
    QList<QList<QPointF>> result;
    const ScanlineHatcher hatcher(path, transform,
                                  axis == Axis::Horizontal ? ScanlineHatcher::Axis::Horizontal
                                                           : ScanlineHatcher::Axis::Vertical);
    hatcher.scan(rect, pitch, forward, [&result](const QList<QPointF> &points) {
        result.append(points);
        return true;
    });
    return result;
}

// Finds where a scan line meets the edges, in ascending order along the line. A line through a
// corner would meet both edges that join there and upset the alternation of entering and leaving,
// so it is moved sideways by CornerShift until no crossing is a corner. For a square with corners
// at (0,0) and (10,10), the line y = 0 moves to y = 0.0001 and crosses at x = 0 and x = 10. The
// returned points lie on the moved line.
QList<QPointF> findCrossPoints(QLineF line, const QList<const QLineF *> &edges, Axis axis)
{
    const QPointF shift
            = axis == Axis::Horizontal ? QPointF(0.0, CornerShift) : QPointF(CornerShift, 0.0);
    QList<QPointF> points;
    // Moving the line off one corner may land it on another; each move is one more pass.
    for (;;) {
        points.clear();
        bool onCorner = false;
        for (const QLineF *edge : edges) {
            QPointF point;
            // Only crossings within both segments count, so the line must reach across the whole
            // shape. Edges parallel to it give none.
            if (line.intersects(*edge, &point) != QLineF::BoundedIntersection)
                continue;
            // Qt compares points approximately, so a crossing that misses the corner by a rounding
            // error is caught as well.
            if (point == edge->p1() || point == edge->p2()) {
                onCorner = true;
                break;
            }
            points.append(point);
        }
        if (!onCorner)
            break;
        const QLineF moved = line.translated(shift);
        // So far from the origin that the move is lost in rounding: keep the line where it is
        // and count its corners as they come.
        const bool lost = axis == Axis::Horizontal
                                  ? moved.y1() == line.y1() && moved.y2() == line.y2()
                                  : moved.x1() == line.x1() && moved.x2() == line.x2();
        // Without this exit the loop would never end: near 1e13 neighbouring doubles are about
        // 0.002 apart, and adding 0.0001 changes nothing.
        if (lost) {
            // The pass stopped at the first corner, so its points are incomplete and are gathered
            // again.
            points.clear();
            for (const QLineF *edge : edges) {
                QPointF point;
                if (line.intersects(*edge, &point) == QLineF::BoundedIntersection)
                    points.append(point);
            }
            break;
        }
        line = moved;
    }
    // Crossings arrive in the order of the edges, which follows the outlines. Only after sorting
    // do neighbours in the list form the stretches inside the shape.
    if (axis == Axis::Horizontal) {
        std::sort(points.begin(), points.end(),
                  [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    } else {
        std::sort(points.begin(), points.end(),
                  [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
    }
    return points;
}

} // namespace

QList<QLineF> GCodeCreator::toSimpledLinesForFill(const QPainterPath &path,
                                                  const QTransform &transform)
{
    // Flattened at 100 times the scale, so curves are divided finely enough for engraving.
    const QTransform scaleUp = QTransform::fromScale(100.0, 100.0);
    const QTransform scaleDown = scaleUp.inverted();
    QPainterPath flattened;
    // A new path uses the odd-even rule; without this, overlaps in a path with the winding rule
    // would turn into holes.
    flattened.setFillRule(path.fillRule());
    const QList<QPolygonF> polygons = path.toSubpathPolygons(scaleUp);
    for (const QPolygonF &polygon : polygons)
        flattened.addPolygon(scaleDown.map(polygon));

    // Merging overlaps by the fill rule makes the crossings of any line alternate between
    // entering and leaving the shape.
    const QPainterPath simplified = flattened.simplified();
    QList<QLineF> edges;
    // The transform is applied only now, after the merging, which works in the path's own
    // coordinates.
    const QList<QPolygonF> outlines = simplified.toSubpathPolygons(transform);
    for (const QPolygonF &outline : outlines) {
        // Joins neighbouring points and adds no closing edge, so it relies on each outline ending
        // at its starting point: a square comes as five points and gives four edges.
        for (qsizetype i = 1; i < outline.size(); ++i)
            edges.append(QLineF(outline.at(i - 1), outline.at(i)));
    }
    return edges;
}

QList<QList<QPointF>> GCodeCreator::createHorizontalHatchPoints(const QPainterPath &path,
                                                                const QTransform &transform,
                                                                QRectF rect, double pitch,
                                                                bool topToBottom)
{
    return createHatchPoints(path, transform, rect, pitch, topToBottom, Axis::Horizontal);
}

QList<QList<QPointF>> GCodeCreator::createVerticalHatchPoints(const QPainterPath &path,
                                                              const QTransform &transform,
                                                              QRectF rect, double pitch,
                                                              bool leftToRight)
{
    return createHatchPoints(path, transform, rect, pitch, leftToRight, Axis::Vertical);
}

// The line is taken by value, so moving it off a corner does not alter the caller's copy.
QList<QPointF> GCodeCreator::findCrossPointsHorizontalLine(QLineF line,
                                                           const QList<const QLineF *> &edges)
{
    return findCrossPoints(line, edges, Axis::Horizontal);
}

QList<QPointF> GCodeCreator::findCrossPointsVerticalLine(QLineF line,
                                                         const QList<const QLineF *> &edges)
{
    return findCrossPoints(line, edges, Axis::Vertical);
}

// Fill scan lines: where each hatch line enters and leaves a filled outline.
#include "gcodecreator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double CornerShift = 0.0001; // mm

// int() of a quotient, truncated toward zero, kept in a range where the bucket arithmetic
// cannot overflow.
int truncated(double value)
{
    constexpr double limit = double(std::numeric_limits<int>::max() / 4);
    if (std::isnan(value))
        return 0;
    return int(std::clamp(value, -limit, limit));
}

enum class Axis { Horizontal, Vertical };

// The scan-line loop of both directions. Lines run across the rectangle; "along" is the
// coordinate that changes from line to line (y for horizontal lines).
QList<QList<QPointF>> createHatchPoints(const QPainterPath &path, const QTransform &transform,
                                        const QRectF &rect, double pitch, bool forward, Axis axis)
{
    QList<QList<QPointF>> result;
    const bool horizontal = axis == Axis::Horizontal;
    const double start = horizontal ? rect.top() : rect.left();
    const double end = start + (horizontal ? rect.height() : rect.width());
    const double crossFrom = (horizontal ? rect.left() : rect.top()) - 1.0;
    const double crossTo = (horizontal ? rect.right() : rect.bottom()) + 1.0;

    // A pitch of zero (or one that a degenerate transform made negative) would never leave
    // the loop below; such a hatch has no scan lines.
    const double lineCount = (end - start) / pitch;
    if (!(pitch > 0.0) || !std::isfinite(lineCount) || !std::isfinite(crossFrom)
        || !std::isfinite(crossTo) || lineCount < 0.0
        || lineCount >= double(std::numeric_limits<int>::max() / 4))
        return result;

    const QList<QLineF> edges = GCodeCreator::toSimpledLinesForFill(path, transform);
    const int n = int(lineCount);
    QList<QList<const QLineF *>> buckets(n + 2);
    for (const QLineF &edge : edges) {
        const double low
                = horizontal ? std::min(edge.y1(), edge.y2()) : std::min(edge.x1(), edge.x2());
        const double high
                = horizontal ? std::max(edge.y1(), edge.y2()) : std::max(edge.x1(), edge.x2());
        const int lo = std::max(0, truncated((low - start) / pitch) - 1);
        const int highIndex = truncated((high - start) / pitch);
        const int hi = highIndex > n ? n + 1 : highIndex + 1;
        for (int i = lo; i <= hi; ++i)
            buckets[i].append(&edge);
    }

    double along = forward ? start : end;
    for (;;) {
        if (forward ? !(along < end) : !(along > start))
            break;
        const double next = forward ? along + std::abs(pitch) : along - std::abs(pitch);
        // Far from the origin a fine pitch no longer moves the line; stop rather than spin.
        if (next == along)
            break;
        along = next;
        const int index = std::clamp(truncated((along - start) / pitch), 0, n + 1);
        const QList<const QLineF *> &bucket = buckets.at(index);
        if (bucket.isEmpty()) {
            result.append(QList<QPointF>());
        } else if (horizontal) {
            result.append(GCodeCreator::findCrossPointsHorizontalLine(
                    QLineF(crossFrom, along, crossTo, along), bucket));
        } else {
            result.append(GCodeCreator::findCrossPointsVerticalLine(
                    QLineF(along, crossFrom, along, crossTo), bucket));
        }
    }
    return result;
}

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
            if (line.intersects(*edge, &point) != QLineF::BoundedIntersection)
                continue;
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
        if (lost) {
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
    flattened.setFillRule(path.fillRule());
    const QList<QPolygonF> polygons = path.toSubpathPolygons(scaleUp);
    for (const QPolygonF &polygon : polygons)
        flattened.addPolygon(scaleDown.map(polygon));

    // Merging overlaps by the fill rule makes the crossings of any line alternate between
    // entering and leaving the shape.
    const QPainterPath simplified = flattened.simplified();
    QList<QLineF> edges;
    const QList<QPolygonF> outlines = simplified.toSubpathPolygons(transform);
    for (const QPolygonF &outline : outlines) {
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

#include "scanlinehatcher_p.h"

#include <QLineF>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double CornerShift = 0.0001; // mm
// A line moved off one corner may land on another; so many moves in a row only come from an
// outline drawn in steps of the shift itself, and there the line stays and counts its corners.
constexpr int MaxCornerMoves = 100;
// How far around a line the sweep keeps edges: the moves off corners, and a margin for edges
// whose end lies on the line within rounding.
constexpr double Reach = (MaxCornerMoves + 2) * CornerShift;

} // namespace

namespace {

// The points of one curve of path.toSubpathPolygons(matrix) after its start, flattened by the
// same code from a path of that curve alone: the element before i and the three from i on.
class CurveFlattener
{
public:
    CurveFlattener()
    {
        m_curve.moveTo(0, 0);
        m_curve.cubicTo(1, 0, 2, 1, 3, 3);
    }

    QPolygonF flatten(const QPainterPath &path, int i, const QTransform &matrix)
    {
        for (int k = 0; k < 4; ++k) {
            const QPainterPath::Element &point = path.elementAt(i - 1 + k);
            m_curve.setElementPositionAt(k, point.x, point.y);
        }
        const QList<QPolygonF> flat = m_curve.toSubpathPolygons(matrix);
        return flat.isEmpty() ? QPolygonF() : flat.constFirst();
    }

private:
    QPainterPath m_curve;
};

// The polygons of path.toSubpathPolygons(matrix), point for point, handed to visit one at a
// time and never all at once: a large fill's flattened outline would stand beside its edges.
template<typename Visit>
void forEachSubpathPolygon(const QPainterPath &path, const QTransform &matrix, Visit &&visit)
{
    CurveFlattener curves;
    QPolygonF current;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element &e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            if (current.size() > 1)
                visit(current);
            current.clear();
            current.append(QPointF(e.x, e.y) * matrix);
            break;
        case QPainterPath::LineToElement:
            current.append(QPointF(e.x, e.y) * matrix);
            break;
        case QPainterPath::CurveToElement: {
            if (i == 0 || i + 2 >= count)
                break;
            const QPolygonF flat = curves.flatten(path, i, matrix);
            for (qsizetype k = 1; k < flat.size(); ++k)
                current.append(flat.at(k));
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    if (current.size() > 1)
        visit(current);
}

} // namespace

ScanlineHatcher::ScanlineHatcher(const QPainterPath &path, const QTransform &transform, Axis axis)
    : m_axis(axis)
    , m_fillRule(path.fillRule())
{
    // Flattened at 100 times the scale, so curves are divided finely enough for engraving;
    // each point then goes back down and through the transform, as the hatch has always
    // placed them.
    const QTransform scaleUp = QTransform::fromScale(100.0, 100.0);
    const QTransform scaleDown = scaleUp.inverted();
    forEachSubpathPolygon(path, scaleUp, [&](const QPolygonF &polygon) {
        QPolygonF placed = scaleDown.map(polygon);
        for (QPointF &point : placed)
            point = transform.map(point);
        addPolygon(placed);
    });
}

void ScanlineHatcher::addPolygon(const QPolygonF &polygon)
{
    if (polygon.size() < 2)
        return;
    for (qsizetype i = 1; i < polygon.size(); ++i)
        addEdge(polygon.at(i - 1), polygon.at(i));
    // Filling closes an open subpath with a straight edge back to its start.
    if (polygon.constLast() != polygon.constFirst())
        addEdge(polygon.constLast(), polygon.constFirst());
}

void ScanlineHatcher::addEdge(const QPointF &from, const QPointF &to)
{
    const bool swap = m_axis == Axis::Vertical;
    const QPointF p1 = swap ? QPointF(from.y(), from.x()) : from;
    const QPointF p2 = swap ? QPointF(to.y(), to.x()) : to;
    // An edge along the lines never crosses one; its ends are the ends of its neighbours. An
    // edge with a coordinate that is no number crosses nothing either, and would break the
    // sort below.
    if (p1.y() == p2.y() || !std::isfinite(p1.x()) || !std::isfinite(p1.y())
        || !std::isfinite(p2.x()) || !std::isfinite(p2.y()))
        return;
    if (m_edges.size() >= std::numeric_limits<quint32>::max())
        return;
    m_edges.push_back({p1, p2});
}

bool ScanlineHatcher::crossLine(double y, double crossFrom, double crossTo,
                                const std::vector<quint32> &active, bool countCorners,
                                std::vector<Crossing> &crossings, QList<QPointF> &points) const
{
    crossings.clear();
    points.clear();
    const QLineF line(crossFrom, y, crossTo, y);
    for (const quint32 index : active) {
        const Edge &edge = m_edges[index];
        if (edge.high() < y - Reach || edge.low() > y + Reach)
            continue;
        QPointF point;
        if (line.intersects(QLineF(edge.p1, edge.p2), &point) != QLineF::BoundedIntersection)
            continue;
        if (!countCorners && (point == edge.p1 || point == edge.p2))
            return false;
        crossings.push_back({point.x(), edge.direction()});
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing &a, const Crossing &b) { return a.x < b.x; });

    // Stretches by the fill rule; a stretch that ends where the next begins (two shapes side
    // by side, or edges that coincide) is one, and one of no length is none.
    const bool swap = m_axis == Axis::Vertical;
    bool inside = false;
    int winding = 0;
    double start = 0.0;
    double last = 0.0;
    for (const Crossing &crossing : crossings) {
        const bool wasInside = inside;
        if (m_fillRule == Qt::WindingFill) {
            winding += crossing.direction;
            inside = winding != 0;
        } else {
            inside = !inside;
        }
        if (!wasInside && inside) {
            start = crossing.x;
        } else if (wasInside && !inside && crossing.x != start) {
            if (!points.isEmpty() && last == start) {
                points.removeLast();
            } else {
                points.append(swap ? QPointF(y, start) : QPointF(start, y));
            }
            points.append(swap ? QPointF(y, crossing.x) : QPointF(crossing.x, y));
            last = crossing.x;
        }
    }
    return true;
}

bool ScanlineHatcher::scan(const QRectF &rect, double pitch, bool forward, const Visit &visit) const
{
    const bool horizontal = m_axis == Axis::Horizontal;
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
        return true;

    // Edges in the order the sweep meets them: by their near end in the direction of travel.
    // Sorted beside their ends rather than reaching into the edges at every comparison; the
    // comparisons come out as they would there, so ties keep the order they always had.
    struct Keyed
    {
        double end;
        quint32 index;
    };
    std::vector<Keyed> order(m_edges.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = {forward ? m_edges[i].low() : m_edges[i].high(), quint32(i)};
    if (forward) {
        std::sort(order.begin(), order.end(),
                  [](const Keyed &a, const Keyed &b) { return a.end < b.end; });
    } else {
        std::sort(order.begin(), order.end(),
                  [](const Keyed &a, const Keyed &b) { return a.end > b.end; });
    }

    std::vector<quint32> active;
    std::vector<Crossing> crossings;
    QList<QPointF> points;
    std::size_t next = 0;
    double along = forward ? start : end;
    for (;;) {
        if (forward ? !(along < end) : !(along > start))
            break;
        const double step = forward ? along + std::abs(pitch) : along - std::abs(pitch);
        // Far from the origin a fine pitch no longer moves the line; stop rather than spin.
        if (step == along)
            break;
        along = step;

        // The edges within reach of this line: those the sweep has come to, less those it has
        // left behind.
        if (forward) {
            while (next < order.size() && order[next].end <= along + Reach)
                active.push_back(order[next++].index);
            std::erase_if(active, [this, along](quint32 index) {
                return m_edges[index].high() < along - Reach;
            });
        } else {
            while (next < order.size() && order[next].end >= along - Reach)
                active.push_back(order[next++].index);
            std::erase_if(active, [this, along](quint32 index) {
                return m_edges[index].low() > along + Reach;
            });
        }

        double y = along;
        for (int moves = 0;; ++moves) {
            if (crossLine(y, crossFrom, crossTo, active, false, crossings, points))
                break;
            const double moved = y + CornerShift;
            // So far from the origin that the move is lost in rounding, or on a staircase of
            // corners: the line stays where it is and counts its corners as they come.
            if (moved == y || moves >= MaxCornerMoves) {
                crossLine(y, crossFrom, crossTo, active, true, crossings, points);
                break;
            }
            y = moved;
        }
        if (!visit(points))
            return false;
    }
    return true;
}

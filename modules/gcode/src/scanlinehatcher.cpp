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
// Stretches whose ends lie closer than this are one: where an outline is made of pieces side by
// side (the runs of a traced picture), the crossings of a shared edge differ in the last bits,
// and the laser would otherwise be switched off and on again in the same place.
constexpr double JoinGap = 1e-9; // mm
// How far around a line the sweep keeps edges: the moves off corners, and a margin for edges
// whose end lies on the line within rounding.
constexpr double Reach = (MaxCornerMoves + 2) * CornerShift;

} // namespace

namespace {

// A path of one curve, whose points the flattening sets to each curve in turn.
QPainterPath curveScratch()
{
    QPainterPath curve;
    curve.moveTo(0, 0);
    curve.cubicTo(1, 0, 2, 1, 3, 3);
    return curve;
}

// The points of the curve of path at element i, as path.toSubpathPolygons(matrix) gives them,
// its start included: the same code flattens a path of that curve alone, the element before i
// and the three from i on.
QPolygonF flattenCurve(QPainterPath &curve, const QPainterPath &path, int i,
                       const QTransform &matrix)
{
    for (int k = 0; k < 4; ++k) {
        const QPainterPath::Element &point = path.elementAt(i - 1 + k);
        curve.setElementPositionAt(k, point.x, point.y);
    }
    const QList<QPolygonF> flat = curve.toSubpathPolygons(matrix);
    return flat.isEmpty() ? QPolygonF() : flat.constFirst();
}

// The nearest float at or below value, and at or above it: a piece's bounds may take in a
// little more than its edges, never less.
float floatAtOrBelow(double value)
{
    if (std::isnan(value) || value < -double(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    if (value > double(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::max();
    const auto rounded = float(value);
    return double(rounded) > value
                   ? std::nextafter(rounded, -std::numeric_limits<float>::infinity())
                   : rounded;
}

float floatAtOrAbove(double value)
{
    if (std::isnan(value) || value > double(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (value < -double(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::max();
    const auto rounded = float(value);
    return double(rounded) < value ? std::nextafter(rounded, std::numeric_limits<float>::infinity())
                                   : rounded;
}

// QLineF::intersects(QLineF(p1, p2), &point) == QLineF::BoundedIntersection, worked out with
// the same operations in the same order, so the same point, without the call for each edge of
// each line.
inline bool boundedIntersection(const QLineF &line, const QPointF &p1, const QPointF &p2,
                                QPointF &point)
{
    const QPointF a = line.p2() - line.p1();
    const QPointF b = p1 - p2;
    const QPointF c = line.p1() - p1;

    const qreal denominator = a.y() * b.x() - a.x() * b.y();
    if (denominator == 0 || !qIsFinite(denominator))
        return false;

    const qreal reciprocal = 1 / denominator;
    const qreal na = (b.y() * c.x() - b.x() * c.y()) * reciprocal;
    point = line.p1() + a * na;

    if (na < 0 || na > 1)
        return false;

    const qreal nb = (a.x() * c.y() - a.y() * c.x()) * reciprocal;
    return !(nb < 0 || nb > 1);
}

} // namespace

ScanlineHatcher::ScanlineHatcher(const QPainterPath &path, const QTransform &transform, Axis axis)
    : m_path(path)
    , m_transform(transform)
    // Flattened at 100 times the scale, so curves are divided finely enough for engraving;
    // each point then goes back down and through the transform, as the hatch has always
    // placed them.
    , m_scaleUp(QTransform::fromScale(100.0, 100.0))
    , m_scaleDown(m_scaleUp.inverted())
    , m_axis(axis)
    // Worked out once: the placement of every point asks for them.
    , m_transformType(m_transform.type())
    , m_scaleUpType(m_scaleUp.type())
    , m_scaleDownType(m_scaleDown.type())
{
    // Counted first, so that the pieces take what they need and are never moved.
    std::size_t count = 0;
    forEachPiece([&count](int, int, const QRectF &) { ++count; });
    m_pieces.reserve(count);
    forEachPiece([this](int from, int to, const QRectF &box) { addPiece(from, to, box); });
}

template<typename Add>
void ScanlineHatcher::forEachPiece(const Add &add) const
{
    // Straight edges go together in runs of this many: a piece for each would cost as much as
    // the edge itself, a longer run holds its edges longer.
    constexpr int RunLength = 16;
    // The subpaths as path.toSubpathPolygons() flattens them: first and last are the elements
    // whose points start and (so far) end the current subpath, and run the line elements not
    // yet given, after their start point last - run.
    const int count = m_path.elementCount();
    int first = -1;
    int last = -1;
    int run = 0;
    QRectF runBox;
    const auto point = [this](int index) {
        const QPainterPath::Element &e = m_path.elementAt(index);
        return QPointF(e.x, e.y);
    };
    const auto unite = [](const QRectF &box, const QPointF &p) {
        return QRectF(QPointF(std::min(box.left(), p.x()), std::min(box.top(), p.y())),
                      QPointF(std::max(box.right(), p.x()), std::max(box.bottom(), p.y())));
    };
    const auto endRun = [&] {
        if (run > 0)
            add(last - run, last, runBox);
        run = 0;
    };
    const auto closeSubpath = [&] {
        endRun();
        // Filling closes an open subpath with a straight edge back to its start.
        if (last != first && placed(last) != placed(first))
            add(last, first, unite(QRectF(point(last), QSizeF(0, 0)), point(first)));
    };
    for (int i = 0; i < count; ++i) {
        switch (m_path.elementAt(i).type) {
        case QPainterPath::MoveToElement:
            closeSubpath();
            first = last = i;
            break;
        case QPainterPath::LineToElement:
            if (first < 0) {
                first = last = i;
                break;
            }
            if (run == RunLength)
                endRun();
            if (run == 0)
                runBox = QRectF(point(last), QSizeF(0, 0));
            runBox = unite(runBox, point(i));
            ++run;
            last = i;
            break;
        case QPainterPath::CurveToElement: {
            if (i == 0 || i + 2 >= count)
                break;
            endRun();
            if (first < 0)
                first = i - 1;
            QRectF box(point(i - 1), QSizeF(0, 0));
            for (int k = 0; k < 3; ++k)
                box = unite(box, point(i + k));
            add(i - 1, i + 2, box);
            last = i + 2;
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    closeSubpath();
}

namespace {

// The point as QTransform::map places it, the same products and sums in the same order, without
// the call for the placements that only move and scale, which are most.
QPointF mapped(const QTransform &transform, QTransform::TransformationType type,
               const QPointF &point)
{
    switch (type) {
    case QTransform::TxNone:
        return point;
    case QTransform::TxTranslate:
        return {point.x() + transform.dx(), point.y() + transform.dy()};
    case QTransform::TxScale:
        return {transform.m11() * point.x() + transform.dx(),
                transform.m22() * point.y() + transform.dy()};
    default:
        return transform.map(point);
    }
}

} // namespace

QPointF ScanlineHatcher::placed(int index) const
{
    const QPainterPath::Element &e = m_path.elementAt(index);
    return mapped(m_transform, m_transformType,
                  mapped(m_scaleDown, m_scaleDownType,
                         mapped(m_scaleUp, m_scaleUpType, QPointF(e.x, e.y))));
}

void ScanlineHatcher::addPiece(int from, int to, const QRectF &box)
{
    // The points of a line, and the flattened points of a curve (each made of midpoints of its
    // control points), lie within box, so the placed corners of box bound them but for the
    // rounding of the placement, which a margin far above it takes in. A projective placement
    // may throw points anywhere, and so may points that are no numbers: such a piece is made
    // into edges at the first line.
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    if (m_transform.type() != QTransform::TxProject) {
        const bool vertical = m_axis == Axis::Vertical;
        const double a = vertical ? m_transform.m11() : m_transform.m12();
        const double b = vertical ? m_transform.m21() : m_transform.m22();
        const double d = vertical ? m_transform.dx() : m_transform.dy();
        const double a1 = a * box.left();
        const double a2 = a * box.right();
        const double b1 = b * box.top();
        const double b2 = b * box.bottom();
        const double margin = Reach
                              + 1e-9
                                        * (std::max(std::abs(a1), std::abs(a2))
                                           + std::max(std::abs(b1), std::abs(b2)) + std::abs(d));
        const double least = d + std::min(a1, a2) + std::min(b1, b2) - margin;
        const double most = d + std::max(a1, a2) + std::max(b1, b2) + margin;
        if (std::isfinite(least) && std::isfinite(most)) {
            low = least;
            high = most;
        }
    }
    m_pieces.push_back({floatAtOrBelow(low), floatAtOrAbove(high), quint32(from), quint32(to)});
}

void ScanlineHatcher::makeEdges(const Piece &piece, QPainterPath &curve,
                                std::vector<Edge> &out) const
{
    const int from = int(piece.from);
    const int to = int(piece.to);
    if (to < from) {
        addEdge(placed(from), placed(to), out);
        return;
    }
    if (m_path.elementAt(from + 1).type != QPainterPath::CurveToElement) {
        QPointF start = placed(from);
        for (int k = from + 1; k <= to; ++k) {
            const QPointF end = placed(k);
            addEdge(start, end, out);
            start = end;
        }
        return;
    }
    QPolygonF points = m_scaleDown.map(flattenCurve(curve, m_path, from + 1, m_scaleUp));
    for (QPointF &point : points)
        point = m_transform.map(point);
    for (qsizetype k = 1; k < points.size(); ++k)
        addEdge(points.at(k - 1), points.at(k), out);
}

void ScanlineHatcher::addEdge(const QPointF &from, const QPointF &to, std::vector<Edge> &out) const
{
    const bool swap = m_axis == Axis::Vertical;
    const QPointF p1 = swap ? QPointF(from.y(), from.x()) : from;
    const QPointF p2 = swap ? QPointF(to.y(), to.x()) : to;
    // An edge along the lines never crosses one; its ends are the ends of its neighbours. An
    // edge with a coordinate that is no number crosses nothing either, and would break the
    // order of the sweep.
    if (p1.y() == p2.y() || !std::isfinite(p1.x()) || !std::isfinite(p1.y())
        || !std::isfinite(p2.x()) || !std::isfinite(p2.y()))
        return;
    out.push_back({p1, p2});
}

bool ScanlineHatcher::crossLine(double y, double crossFrom, double crossTo,
                                const std::vector<Edge> &active, bool countCorners,
                                std::vector<Crossing> &crossings, QList<QPointF> &points) const
{
    crossings.clear();
    points.clear();
    const QLineF line(crossFrom, y, crossTo, y);
    for (const Edge &edge : active) {
        if (edge.high() < y - Reach || edge.low() > y + Reach)
            continue;
        QPointF point;
        if (!boundedIntersection(line, edge.p1, edge.p2, point))
            continue;
        if (!countCorners && (point == edge.p1 || point == edge.p2))
            return false;
        crossings.push_back({point.x(), edge.direction()});
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing &a, const Crossing &b) { return a.x < b.x; });

    // Stretches by the fill rule; a stretch that ends where the next begins (two shapes side
    // by side, or edges that coincide), to within JoinGap, is one, and one of no length is
    // none.
    const bool swap = m_axis == Axis::Vertical;
    bool inside = false;
    int winding = 0;
    double start = 0.0;
    double last = 0.0;
    for (const Crossing &crossing : crossings) {
        const bool wasInside = inside;
        if (m_path.fillRule() == Qt::WindingFill) {
            winding += crossing.direction;
            inside = winding != 0;
        } else {
            inside = !inside;
        }
        if (!wasInside && inside) {
            start = crossing.x;
        } else if (wasInside && !inside && crossing.x != start) {
            if (!points.isEmpty() && start - last <= JoinGap) {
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

    // Pieces in the order the sweep meets them: by their near end in the direction of travel.
    // Sorted beside their ends rather than reaching into the pieces at every comparison.
    struct Keyed
    {
        float end;
        quint32 index;
    };
    std::vector<Keyed> order(m_pieces.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = {forward ? m_pieces[i].low : m_pieces[i].high, quint32(i)};
    if (forward) {
        std::sort(order.begin(), order.end(),
                  [](const Keyed &a, const Keyed &b) { return a.end < b.end; });
    } else {
        std::sort(order.begin(), order.end(),
                  [](const Keyed &a, const Keyed &b) { return a.end > b.end; });
    }

    // An edge is within reach of the line at along once its near end is, and until its far
    // end is left behind. The edges of the pieces the sweep has come to wait, nearest first,
    // until they are within reach; the sweep then crosses the same edges as over all the
    // outline's edges at once, and so puts the points where they always were.
    const auto reached = [forward](const Edge &edge, double along) {
        return forward ? edge.low() <= along + Reach : edge.high() >= along - Reach;
    };
    // Edges not yet within reach wait for the line they come within reach of: those due within
    // a few hundred lines in a ring of one list per line, the others in a heap by their near end.
    // An edge may join the lines' edges a line or two early (its line is worked out from the
    // pitch, which the lines' positions follow only to within rounding): until it is within
    // reach it crosses no line, so the lines meet the same edges as over all the outline's edges
    // at once. The order edges join in does not matter: crossings at one place make the same
    // stretches in any order, since stretches that meet are one.
    const auto nearer = [forward](const Edge &a, const Edge &b) {
        return forward ? a.low() > b.low() : a.high() < b.high();
    };
    constexpr std::size_t RingLines = 256;
    std::vector<std::vector<Edge>> ring(RingLines);
    // Each step of the lines is rounded to the doubles around them; where that rounding could
    // add up to a line over the ring, every edge waits in the heap.
    const bool ringHolds = std::abs(pitch) > 1e-9 * std::max(std::abs(start), std::abs(end));
    std::size_t lineIndex = 0;
    QPainterPath curve = curveScratch();
    std::vector<Edge> made;
    std::vector<Edge> waiting;
    std::vector<Edge> active;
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
        ++lineIndex;

        while (next < order.size()
               && (forward ? double(order[next].end) <= along + Reach
                           : double(order[next].end) >= along - Reach)) {
            made.clear();
            makeEdges(m_pieces[order[next++].index], curve, made);
            for (const Edge &edge : made) {
                if (reached(edge, along)) {
                    active.push_back(edge);
                    continue;
                }
                // Whole lines until the edge is within reach, less one for the rounding of
                // the lines' positions.
                const double ahead
                        = (forward ? edge.low() - Reach - along : along - Reach - edge.high())
                          / std::abs(pitch);
                if (ringHolds && ahead < double(RingLines - 2)) {
                    const std::size_t lines = ahead >= 2.0 ? std::size_t(ahead) - 1 : 1;
                    ring[(lineIndex + lines) % RingLines].push_back(edge);
                } else {
                    waiting.push_back(edge);
                    std::push_heap(waiting.begin(), waiting.end(), nearer);
                }
            }
        }
        std::vector<Edge> &due = ring[lineIndex % RingLines];
        active.insert(active.end(), due.begin(), due.end());
        due.clear();
        while (!waiting.empty() && reached(waiting.front(), along)) {
            std::pop_heap(waiting.begin(), waiting.end(), nearer);
            active.push_back(waiting.back());
            waiting.pop_back();
        }
        if (forward) {
            std::erase_if(active,
                          [along](const Edge &edge) { return edge.high() < along - Reach; });
        } else {
            std::erase_if(active, [along](const Edge &edge) { return edge.low() > along + Reach; });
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

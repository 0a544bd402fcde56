/*
 * Finds the outlines of a path that touch or cross, and sends only those through simplified().
 * Each outline is flattened to edges for testing, the edges are filed in a grid of square cells,
 * and edges sharing a cell are compared. A hit between two outlines joins their groups; a hit
 * within one marks it as crossed. The output is then put together from the original elements, so
 * the flattened points never reach it. Input the grid cannot handle goes whole through
 * simplified().
 */
#include "outlineunion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

namespace ImageTracer {

namespace {

struct Point
{
    double x;
    double y;
};

// An outline as it stands in the path: its elements, and its edges once flattened for the
// crossing test only (the output keeps the elements).
struct Outline
{
    // The range of elements is half open: endElement is the first element of the next outline.
    int firstElement = 0;
    int endElement = 0;
    int firstEdge = 0; // edges are points[firstEdge + k] -> points[firstEdge + k + 1]
    int edgeCount = 0;
    // Twice the signed area, as only zero or not zero matters: a unit square gives 2 or -2
    // depending on its direction.
    double area = 0;
};

// Curves are cut into chords no farther than this from the curve (in path units; the tracer's
// are pixels), so outlines farther apart than twice this cannot touch.
constexpr double Tolerance = 0.01;

double distanceToSegment(const Point &p, const Point &a, const Point &b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    // The foot of the perpendicular is clamped to the segment. For p (5, 4) and the segment (0, 0)
    // to (2, 0), t is 2.5, becomes 1, and the distance to (2, 0) is 5. A segment of no length uses
    // t = 0 and so its single point.
    double t = length > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x;
    const double ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

double cross(const Point &o, const Point &a, const Point &b)
{
    // The sign tells on which side of the line from o to a the point b lies; 0 means on the line.
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool segmentsWithin(const Point &a, const Point &b, const Point &c, const Point &d, double limit)
{
    const double d1 = cross(a, b, c);
    const double d2 = cross(a, b, d);
    const double d3 = cross(c, d, a);
    const double d4 = cross(c, d, b);
    // A true crossing has the ends of each segment on opposite sides of the other. It needs its
    // own test because the ends may be far away: (0, 0) to (2, 2) and (0, 2) to (2, 0) cross, yet
    // each end is 1.41 from the other segment. Without a crossing the smallest distance lies at an
    // end, so four distances are enough; they also catch touching ends and overlap along one line.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    return distanceToSegment(a, c, d) <= limit || distanceToSegment(b, c, d) <= limit
           || distanceToSegment(c, a, b) <= limit || distanceToSegment(d, a, b) <= limit;
}

// Disjoint sets of outline numbers. The root of a set is its smallest number, so it is also the
// outline that comes first in the path.
class Groups
{
public:
    explicit Groups(std::size_t count)
        : m_parent(count)
    {
        std::iota(m_parent.begin(), m_parent.end(), 0);
    }
    int find(int i)
    {
        while (m_parent[std::size_t(i)] != i) {
            // Links the entry to its grandparent, which shortens the chain for later lookups.
            m_parent[std::size_t(i)] = m_parent[std::size_t(m_parent[std::size_t(i)])];
            i = m_parent[std::size_t(i)];
        }
        return i;
    }
    void join(int a, int b)
    {
        a = find(a);
        b = find(b);
        // The smaller root wins. The output order depends on this, because a group is written when
        // its first member comes up.
        if (a != b)
            m_parent[std::size_t(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<int> m_parent;
};

void appendElements(QPainterPath &target, const QPainterPath &source, const Outline &outline)
{
    for (int i = outline.firstElement; i < outline.endElement; ++i) {
        const QPainterPath::Element e = source.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            target.moveTo(e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            target.lineTo(e.x, e.y);
            break;
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element c2 = source.elementAt(i + 1);
            const QPainterPath::Element end = source.elementAt(i + 2);
            target.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
            // A cubic takes three elements, the first control point and two data elements, so the
            // loop has to step over the other two.
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
}

} // namespace

QPainterPath unitedOutlines(const QPainterPath &path)
{
    if (path.isEmpty() || path.fillRule() != Qt::OddEvenFill)
        return path.simplified();

    // Outlines and their flattened edges.
    std::vector<Outline> outlines;
    std::vector<Point> points;
    const int elementCount = path.elementCount();
    // The inner loop moves i on to the next move element, so each round handles one outline.
    for (int i = 0; i < elementCount;) {
        Outline outline;
        outline.firstElement = i;
        outline.firstEdge = int(points.size());
        const QPainterPath::Element start = path.elementAt(i);
        points.push_back({start.x, start.y});
        for (++i; i < elementCount; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.type == QPainterPath::MoveToElement)
                break;
            if (e.type == QPainterPath::LineToElement) {
                points.push_back({e.x, e.y});
                continue;
            }
            if (e.type != QPainterPath::CurveToElement || i + 2 >= elementCount)
                continue;
            const Point p0 = points.back();
            const Point p1{e.x, e.y};
            const Point p2{path.elementAt(i + 1).x, path.elementAt(i + 1).y};
            const Point p3{path.elementAt(i + 2).x, path.elementAt(i + 2).y};
            // Chords of a cubic cut into k even steps stray at most 3/4 of its largest second
            // difference over k squared.
            const double bend
                    = std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                               std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
            // A bend of 3 gives the square root of 225, so 15 chords. A straight curve gives 0 and
            // is raised to 1. A bend that is not finite also gets one chord; the test of the total
            // length then catches it.
            const double steps = std::ceil(std::sqrt(0.75 * bend / Tolerance));
            const int k = std::isfinite(steps) ? int(std::clamp(steps, 1.0, 1024.0)) : 1;
            // Starts at 1 because the curve's first point is already stored. At s = k the weights
            // are 0, 0, 0 and 1, so the last point is exactly p3 and the next edge joins on
            // without a gap.
            for (int s = 1; s <= k; ++s) {
                const double t = double(s) / k;
                const double u = 1 - t;
                const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                points.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                                  a * p0.y + b * p1.y + c * p2.y + d * p3.y});
            }
            i += 2;
        }
        // Filled outlines are closed whether or not the path says so.
        const Point first = points[std::size_t(outline.firstEdge)];
        if (points.back().x != first.x || points.back().y != first.y)
            points.push_back(first);
        outline.endElement = i;
        // There is one edge fewer than points. An outline of a single point has no edges and an
        // area of 0.
        outline.edgeCount = int(points.size()) - outline.firstEdge - 1;
        for (int k = 0; k < outline.edgeCount; ++k) {
            const Point &a = points[std::size_t(outline.firstEdge + k)];
            const Point &b = points[std::size_t(outline.firstEdge + k + 1)];
            outline.area += a.x * b.y - b.x * a.y;
        }
        outlines.push_back(outline);
    }

    // Every edge, cut into pieces no longer than a cell, is filed in the cells its pieces
    // touch, grown by the touching distance; only edges that share a cell are compared.
    struct EdgeRef
    {
        int outline;
        int index; // within the outline
    };
    std::vector<EdgeRef> edges;
    double totalLength = 0;
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    for (int o = 0; o < int(outlines.size()); ++o) {
        const Outline &outline = outlines[std::size_t(o)];
        for (int k = 0; k < outline.edgeCount; ++k) {
            const Point &a = points[std::size_t(outline.firstEdge + k)];
            const Point &b = points[std::size_t(outline.firstEdge + k + 1)];
            totalLength += std::hypot(b.x - a.x, b.y - a.y);
            minX = std::min({minX, a.x, b.x});
            minY = std::min({minY, a.y, b.y});
            edges.push_back({o, k});
        }
    }
    const double limit = 2 * Tolerance;
    std::vector<bool> crossed(outlines.size(), false);
    // Outlines without area vanish from simplified()'s answer; they go that way.
    for (std::size_t o = 0; o < outlines.size(); ++o)
        crossed[o] = !(std::abs(outlines[o].area) > 0);
    if (!std::isfinite(totalLength) || !std::isfinite(minX) || !std::isfinite(minY))
        return path.simplified();
    // The mean edge length keeps both the cells per edge and the edges per cell low. The lower
    // bound of 0.08 stops very short edges from making cells smaller than the distance they are
    // grown by.
    const double cell
            = std::max(totalLength / double(std::max<std::size_t>(edges.size(), 1)), 4 * limit);
    // Cell numbers must fit their integers; outlines that far apart are no traced picture.
    double maxX = minX, maxY = minY;
    for (const Point &p : points) {
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // The negated comparisons also hold for values that are not numbers.
    if (!((maxX - minX) / cell < 1e15) || !((maxY - minY) / cell < 1e15))
        return path.simplified();
    std::vector<std::pair<std::uint64_t, int>> filed; // (cell, edge)
    auto key = [](std::int64_t cx, std::int64_t cy) {
        // Columns 2^32 apart would share a key. That only adds comparisons, since the real
        // coordinates decide about a hit.
        return (std::uint64_t(cy) << 32) ^ std::uint64_t(std::uint32_t(cx));
    };
    for (int e = 0; e < int(edges.size()); ++e) {
        const Outline &outline = outlines[std::size_t(edges[std::size_t(e)].outline)];
        const Point &a = points[std::size_t(outline.firstEdge + edges[std::size_t(e)].index)];
        const Point &b = points[std::size_t(outline.firstEdge + edges[std::size_t(e)].index + 1)];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        // The bounding box of a long slanted edge would cover many cells it never comes near;
        // short pieces keep to the cells along it. An edge of 2.5 cells is cut into 4 pieces.
        const int pieces = int(std::min(std::ceil(length / cell), 1e6)) + 1;
        std::uint64_t last = ~std::uint64_t(0);
        for (int p = 0; p < pieces; ++p) {
            const double t0 = double(p) / pieces;
            const double t1 = double(p + 1) / pieces;
            const double x0 = a.x + (b.x - a.x) * t0, x1 = a.x + (b.x - a.x) * t1;
            const double y0 = a.y + (b.y - a.y) * t0, y1 = a.y + (b.y - a.y) * t1;
            // The cast cuts towards zero, which is rounding down only for positive values. The
            // added 1 ensures that: limit is at most a quarter of a cell, so the smallest value is
            // 0.75.
            const auto cx0 = std::int64_t((std::min(x0, x1) - limit - minX) / cell + 1);
            const auto cx1 = std::int64_t((std::max(x0, x1) + limit - minX) / cell + 1);
            const auto cy0 = std::int64_t((std::min(y0, y1) - limit - minY) / cell + 1);
            const auto cy1 = std::int64_t((std::max(y0, y1) + limit - minY) / cell + 1);
            for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
                for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
                    const std::uint64_t k = key(cx, cy);
                    if (k != last)
                        filed.emplace_back(k, e);
                    last = k;
                }
            }
        }
    }
    // Sorting brings the edges of a cell together and puts duplicates side by side, which unique()
    // needs to remove them.
    std::sort(filed.begin(), filed.end());
    filed.erase(std::unique(filed.begin(), filed.end()), filed.end());

    Groups groups(outlines.size());
    for (std::size_t run = 0; run < filed.size();) {
        std::size_t end = run + 1;
        while (end < filed.size() && filed[end].first == filed[run].first)
            ++end;
        for (std::size_t i = run; i < end; ++i) {
            const EdgeRef &e = edges[std::size_t(filed[i].second)];
            const Outline &oe = outlines[std::size_t(e.outline)];
            const Point &a = points[std::size_t(oe.firstEdge + e.index)];
            const Point &b = points[std::size_t(oe.firstEdge + e.index + 1)];
            for (std::size_t j = i + 1; j < end; ++j) {
                const EdgeRef &f = edges[std::size_t(filed[j].second)];
                const Outline &of = outlines[std::size_t(f.outline)];
                const Point &c = points[std::size_t(of.firstEdge + f.index)];
                const Point &d = points[std::size_t(of.firstEdge + f.index + 1)];
                if (e.outline != f.outline) {
                    // Outlines already in one group are united anyway, so their edges need no
                    // further test.
                    if (groups.find(e.outline) == groups.find(f.outline))
                        continue;
                    if (segmentsWithin(a, b, c, d, limit))
                        groups.join(e.outline, f.outline);
                    continue;
                }
                if (crossed[std::size_t(e.outline)])
                    continue;
                const int gap = std::abs(e.index - f.index);
                // The last edge ends where the first begins, so these two are neighbours as well.
                // In a square, edges 3 and 0 have a gap of 3, which is the edge count less 1.
                if (gap == 1 || gap == oe.edgeCount - 1) {
                    // Neighbours share a point; they meet elsewhere only when one turns back
                    // along the other.
                    const bool eFirst = gap == 1 ? e.index < f.index : e.index > f.index;
                    const Point &from = eFirst ? a : c;
                    const Point &joint = eFirst ? b : d;
                    const Point &to = eFirst ? d : b;
                    const double turn = cross(from, joint, to);
                    const double dot = (joint.x - from.x) * (to.x - joint.x)
                                       + (joint.y - from.y) * (to.y - joint.y);
                    const double lengths = std::hypot(joint.x - from.x, joint.y - from.y)
                                           * std::hypot(to.x - joint.x, to.y - joint.y);
                    // Turned back means opposite direction on the same line: (0, 0), (2, 0), (1,
                    // 0) gives dot -2 and turn 0. Dividing by the lengths would give the sine of
                    // the angle, so the bound does not depend on edge size. An edge of no length
                    // gives dot 0 and is not marked.
                    if (dot < 0 && std::abs(turn) <= 1e-9 * lengths)
                        crossed[std::size_t(e.outline)] = true;
                    continue;
                }
                // Nearness alone is enough. An outline marked without a real crossing loses its
                // curves but keeps its area to within the flattening.
                if (segmentsWithin(a, b, c, d, limit))
                    crossed[std::size_t(e.outline)] = true;
            }
        }
        run = end;
    }

    // Groups of more than one outline, and outlines that cross themselves, are united.
    std::vector<int> members(outlines.size(), 0);
    for (int o = 0; o < int(outlines.size()); ++o)
        ++members[std::size_t(groups.find(o))];
    std::vector<QPainterPath> united(outlines.size());
    for (int o = 0; o < int(outlines.size()); ++o) {
        const int group = groups.find(o);
        if (members[std::size_t(group)] > 1 || crossed[std::size_t(o)]) {
            // Raises a crossed outline that stands alone to a count of 2, so the output loop takes
            // its simplified form instead of copying it.
            members[std::size_t(group)] = std::max(members[std::size_t(group)], 2);
            appendElements(united[std::size_t(group)], path, outlines[std::size_t(o)]);
        }
    }
    // Under the odd-even rule a point is filled by the parity of all outlines around it.
    // Simplifying a group keeps the parity of that group, so the groups can be treated apart and
    // put side by side.
    QPainterPath result;
    std::vector<bool> written(outlines.size(), false);
    for (int o = 0; o < int(outlines.size()); ++o) {
        const int group = groups.find(o);
        if (members[std::size_t(group)] == 1) {
            appendElements(result, path, outlines[std::size_t(o)]);
        } else if (!written[std::size_t(group)]) {
            // The first member writes the whole group; later members find the flag set and add
            // nothing.
            written[std::size_t(group)] = true;
            result.addPath(united[std::size_t(group)].simplified());
        }
    }
    return result;
}

} // namespace ImageTracer

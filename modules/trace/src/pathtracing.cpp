#include "pathtracing.h"
#include "pathtracing_p.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace ImageTracer {

namespace {

// Per node type and incoming direction: the type left behind, the new direction and the step.
// -1 marks a pair that no walk over a layer of colorquantization meets.
// Directions: 0 right, 1 up, 2 left, 3 down. The saddle types 5 and 10 leave a type behind that
// lets the second outline through them pass as well.
constexpr int Dash[4] = {-1, -1, -1, -1};
constexpr int pathscan_combined_lookup[16][4][4] = {
        {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}},
        {{0, 1, 0, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {0, 2, -1, 0}},
        {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {0, 1, 0, -1}, {0, 0, 1, 0}},
        {{0, 0, 1, 0}, {-1, -1, -1, -1}, {0, 2, -1, 0}, {-1, -1, -1, -1}},
        {{-1, -1, -1, -1}, {0, 0, 1, 0}, {0, 3, 0, 1}, {-1, -1, -1, -1}},
        {{13, 3, 0, 1}, {13, 2, -1, 0}, {7, 1, 0, -1}, {7, 0, 1, 0}},
        {{-1, -1, -1, -1}, {0, 1, 0, -1}, {-1, -1, -1, -1}, {0, 3, 0, 1}},
        {{0, 3, 0, 1}, {0, 2, -1, 0}, {-1, -1, -1, -1}, {-1, -1, -1, -1}},
        {{0, 3, 0, 1}, {0, 2, -1, 0}, {-1, -1, -1, -1}, {-1, -1, -1, -1}},
        {{-1, -1, -1, -1}, {0, 1, 0, -1}, {-1, -1, -1, -1}, {0, 3, 0, 1}},
        {{11, 1, 0, -1}, {14, 0, 1, 0}, {14, 3, 0, 1}, {11, 2, -1, 0}},
        {{-1, -1, -1, -1}, {0, 0, 1, 0}, {0, 3, 0, 1}, {-1, -1, -1, -1}},
        {{0, 0, 1, 0}, {-1, -1, -1, -1}, {0, 2, -1, 0}, {-1, -1, -1, -1}},
        {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {0, 1, 0, -1}, {0, 0, 1, 0}},
        {{0, 1, 0, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {0, 2, -1, 0}},
        {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}},
};

// Even-odd ray test over any vertex list, so the scan tests its own points without copying them.
template<typename PointAt>
bool containsPoint(double px, double py, qsizetype count, PointAt pointAt)
{
    bool inside = false;
    for (qsizetype i = 0, j = count - 1; i < count; j = i++) {
        const auto [xi, yi] = pointAt(i);
        const auto [xj, yj] = pointAt(j);
        if (((yi > py) != (yj > py)) && (px < (xj - xi) * (py - yi) / (yj - yi) + xi))
            inside = !inside;
    }
    return inside;
}

// The outlines of a scan step by one grid unit, so the ray test of a grid point only meets
// the vertical steps whose lower end lies on the point's row, and each meets the ray at its own
// x. Sorted by (row, x), those steps answer the test with two binary searches instead of a walk
// around the whole outline, which matters when thousands of holes lie inside a long outline.
class VerticalSteps
{
public:
    explicit VerticalSteps(const QList<PathPoint> &points)
    {
        const qsizetype count = points.size();
        for (qsizetype i = 0, j = count - 1; i < count; j = i++) {
            const PathPoint &a = points.at(i);
            const PathPoint &b = points.at(j);
            if (a.y != b.y)
                m_steps.emplace_back(std::min(a.y, b.y), a.x);
        }
        std::sort(m_steps.begin(), m_steps.end());
    }

    // The same answer as the general ray test for a point on the grid and unit steps.
    bool contains(int x, int y) const
    {
        const auto first
                = std::lower_bound(m_steps.begin(), m_steps.end(), std::pair<int, int>(y, x + 1));
        const auto last = std::lower_bound(
                first, m_steps.end(), std::pair<int, int>(y + 1, std::numeric_limits<int>::min()));
        return (last - first) % 2 == 1;
    }

private:
    std::vector<std::pair<int, int>> m_steps;
};

struct Point
{
    double x;
    double y;
};

Point nodeAt(const QList<InterNode> &nodes, qsizetype index)
{
    return {nodes.at(index).x, nodes.at(index).y};
}

TraceSegment line(const Point &from, const Point &to)
{
    TraceSegment segment;
    segment.kind = 0;
    segment.x1 = from.x;
    segment.y1 = from.y;
    segment.x2 = to.x;
    segment.y2 = to.y;
    return segment;
}

enum class Fit { Line, Curve, Split };

struct FitResult
{
    Fit fit = Fit::Line;
    TraceSegment segment;
    int split = 0;
};

FitResult fitRun(const QList<InterNode> &nodes, double lineThreshold, double curveThreshold,
                 int start, int end)
{
    const int count = int(nodes.size());
    int length = end - start;
    if (length < 0)
        length += count;
    const Point first = nodeAt(nodes, start);
    const Point last = nodeAt(nodes, end);
    if ((start + 1) % count == end)
        return {Fit::Line, line(first, last), 0};

    const double vx = (last.x - first.x) / length;
    const double vy = (last.y - first.y) / length;
    bool straight = true;
    int errorIndex = start;
    double errorDistance = 0;
    for (int k = (start + 1) % count; k != end; k = (k + 1) % count) {
        int offset = k - start;
        if (offset < 0)
            offset += count;
        const Point p = nodeAt(nodes, k);
        const double dx = p.x - (first.x + vx * offset);
        const double dy = p.y - (first.y + vy * offset);
        const double distance = dx * dx + dy * dy;
        if (distance > lineThreshold)
            straight = false;
        if (distance > errorDistance) {
            errorIndex = k;
            errorDistance = distance;
        }
    }
    // Without a point off the line only a negative limit fails the test; a line is the best fit
    // there is, and splitting at the start would never end.
    if (straight || errorIndex == start)
        return {Fit::Line, line(first, last), 0};

    int errorOffset = errorIndex - start;
    if (errorOffset < 0)
        errorOffset += count;
    double t = double(errorOffset) / length;
    double a = (1 - t) * (1 - t), b = 2 * (1 - t) * t, c = t * t;
    const Point worst = nodeAt(nodes, errorIndex);
    const Point control = {(a * first.x + c * last.x - worst.x) / -b,
                           (a * first.y + c * last.y - worst.y) / -b};

    bool curved = true;
    for (int k = (start + 1) % count; k != end && curved; k = (k + 1) % count) {
        int offset = k - start;
        if (offset < 0)
            offset += count;
        t = double(offset) / length;
        a = (1 - t) * (1 - t);
        b = 2 * (1 - t) * t;
        c = t * t;
        const Point p = nodeAt(nodes, k);
        const double dx = a * first.x + b * control.x + c * last.x - p.x;
        const double dy = a * first.y + b * control.y + c * last.y - p.y;
        if (dx * dx + dy * dy > curveThreshold)
            curved = false;
    }
    if (curved) {
        TraceSegment segment;
        segment.kind = 1;
        segment.x1 = first.x;
        segment.y1 = first.y;
        segment.x2 = control.x;
        segment.y2 = control.y;
        segment.x3 = last.x;
        segment.y3 = last.y;
        return {Fit::Curve, segment, 0};
    }
    return {Fit::Split, {}, errorIndex};
}

} // namespace

namespace {

// The scan over rows of any node type: the lists of pathscan, or the bytes of the black-and-white
// trace. Types outside 0..15 end a walk.
template<typename Node>
QList<Path> scanRows(Node *const *line, qsizetype rows, qsizetype columns, int minPathPoints)
{
    QList<Path> paths;
    // A layer of colorquantization passes every node at most twice (saddles); this bounds a walk
    // over any other layer too.
    const qsizetype maxPoints = 2 * rows * columns + 2;
    // Built for an outline the first time a hole is tested against it.
    std::vector<std::unique_ptr<VerticalSteps>> steps;
    // Outlines (not holes) that may still enclose a hole met later, in scan order. A hole starts
    // on its top row; an outline found on that row or later cannot enclose it strictly, nor can
    // one that ends above its bottom row, so an outline leaves the list once the scan is past
    // its last row. The parent search then meets the same candidates in the same order as a
    // search over every outline.
    std::vector<int> open;

    for (qsizetype j = 0; j < rows; ++j) {
        for (qsizetype i = 0; i < columns; ++i) {
            const int startType = int(line[j][i]);
            if (startType != 4 && startType != 11)
                continue;

            Path path;
            path.isHole = startType == 11;
            int minX = std::numeric_limits<int>::max(), minY = minX;
            int maxX = std::numeric_limits<int>::min(), maxY = maxX;
            qsizetype px = i, py = j;
            int direction = 1;
            bool closed = false;
            while (path.points.size() < maxPoints) {
                const int type = int(line[py][px]);
                const int x = int(px - 1), y = int(py - 1);
                path.points.append({x, y, type});
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
                const int *step
                        = type >= 0 && type < 16 ? pathscan_combined_lookup[type][direction] : Dash;
                if (step[0] < 0)
                    break;
                line[py][px] = Node(step[0]);
                direction = step[1];
                px += step[2];
                py += step[3];
                if (px < 0 || py < 0 || px >= columns || py >= rows)
                    break;
                if (px == i && py == j) {
                    closed = true;
                    break;
                }
            }
            if (!closed || path.points.size() < minPathPoints)
                continue;
            path.boundingBox = {minX, minY, maxX, maxY};

            if (path.isHole) {
                // The innermost enclosing outline: each candidate must lie inside the one before.
                qsizetype parent = 0;
                QList<int> parentBox = {-1, -1, int(columns) + 1, int(rows) + 1};
                const PathPoint &start = path.points.first();
                steps.resize(paths.size());
                std::erase_if(open, [&](int k) { return paths.at(k).boundingBox[3] <= minY; });
                for (const int k : open) {
                    const Path &candidate = paths.at(k);
                    if (!boundingboxincludes(candidate.boundingBox, path.boundingBox)
                        || !boundingboxincludes(parentBox, candidate.boundingBox))
                        continue;
                    if (!steps[k])
                        steps[k] = std::make_unique<VerticalSteps>(candidate.points);
                    if (steps[k]->contains(start.x, start.y)) {
                        parent = k;
                        parentBox = candidate.boundingBox;
                    }
                }
                // A hole found before any outline has no one to belong to; it stays unlisted.
                if (parent < paths.size())
                    paths[parent].holeIndices.append(int(paths.size()));
            } else {
                open.push_back(int(paths.size()));
            }
            paths.append(std::move(path));
        }
    }
    return paths;
}

} // namespace

QList<Path> pathscan(QList<QList<int>> &layer, int minPathPoints)
{
    const qsizetype rows = layer.size();
    if (rows == 0)
        return {};
    const qsizetype columns = layer.first().size();
    std::vector<int *> line(rows);
    for (qsizetype j = 0; j < rows; ++j) {
        if (layer[j].size() != columns)
            return {};
        line[j] = layer[j].data();
    }
    return scanRows(line.data(), rows, columns, minPathPoints);
}

QList<Path> pathscanNodes(std::uint8_t *nodes, qsizetype rows, qsizetype columns, int minPathPoints)
{
    if (rows == 0 || columns == 0)
        return {};
    std::vector<std::uint8_t *> line(rows);
    for (qsizetype j = 0; j < rows; ++j)
        line[j] = nodes + j * columns;
    return scanRows(line.data(), rows, columns, minPathPoints);
}

QList<QList<Path>> batchpathscan(QList<QList<QList<int>>> &layers, int minPathPoints)
{
    QList<QList<Path>> result;
    result.reserve(layers.size());
    for (QList<QList<int>> &layer : layers)
        result.append(pathscan(layer, minPathPoints));
    return result;
}

bool boundingboxincludes(const QList<int> &outer, const QList<int> &inner)
{
    if (outer.size() < 4 || inner.size() < 4)
        return false;
    return outer[0] < inner[0] && outer[1] < inner[1] && inner[2] < outer[2] && inner[3] < outer[3];
}

bool pointinpoly(const QPointF &point, const QList<QPointF> &polygon)
{
    return containsPoint(point.x(), point.y(), polygon.size(), [&polygon](qsizetype n) {
        return std::pair<double, double>(polygon.at(n).x(), polygon.at(n).y());
    });
}

int getdirection(double x1, double y1, double x2, double y2)
{
    if (x1 < x2) {
        if (y1 < y2)
            return 1;
        if (y1 > y2)
            return 7;
        return 0;
    }
    if (x1 > x2) {
        if (y1 < y2)
            return 3;
        if (y1 > y2)
            return 5;
        return 4;
    }
    if (y1 < y2)
        return 2;
    if (y1 > y2)
        return 6;
    return 8;
}

bool testrightangle(const Path &path, int i1, int i2, int i3, int i4, int i5)
{
    const qsizetype count = path.points.size();
    for (const int index : {i1, i2, i3, i4, i5}) {
        if (index < 0 || index >= count)
            return false;
    }
    const QList<PathPoint> &p = path.points;
    return (p[i3].x == p[i1].x && p[i3].x == p[i2].x && p[i3].y == p[i4].y && p[i3].y == p[i5].y)
           || (p[i3].y == p[i1].y && p[i3].y == p[i2].y && p[i3].x == p[i4].x
               && p[i3].x == p[i5].x);
}

QList<InterPath> internodes(const QList<Path> &paths, const TraceOptions &options)
{
    QList<InterPath> result;
    result.reserve(paths.size());
    for (const Path &path : paths) {
        InterPath inter;
        inter.boundingBox = path.boundingBox;
        inter.holeIndices = path.holeIndices;
        inter.isHole = path.isHole;
        const QList<PathPoint> &p = path.points;
        const int n = int(p.size());
        inter.nodes.reserve(n + n / 2);
        auto midX = [&p](int a, int b) {
            return (p[a].x + p[b].x) / 2.0;
        };
        auto midY = [&p](int a, int b) {
            return (p[a].y + p[b].y) / 2.0;
        };
        for (int k = 0; k < n; ++k) {
            const int next = (k + 1) % n;
            const int next2 = (k + 2) % n;
            const int prev = (k - 1 + n) % n;
            const int prev2 = (k - 2 + n) % n;
            if (options.enhanceRightAngles && testrightangle(path, prev2, prev, k, next, next2)) {
                if (!inter.nodes.isEmpty()) {
                    InterNode &last = inter.nodes.last();
                    last.direction = getdirection(last.x, last.y, p[k].x, p[k].y);
                }
                inter.nodes.append({double(p[k].x), double(p[k].y),
                                    getdirection(p[k].x, p[k].y, midX(k, next), midY(k, next))});
            }
            inter.nodes.append({midX(k, next), midY(k, next),
                                getdirection(midX(k, next), midY(k, next), midX(next, next2),
                                             midY(next, next2))});
        }
        result.append(std::move(inter));
    }
    return result;
}

QList<QList<InterPath>> batchinternodes(const QList<QList<Path>> &layers,
                                        const TraceOptions &options)
{
    QList<QList<InterPath>> result;
    result.reserve(layers.size());
    for (const QList<Path> &layer : layers)
        result.append(internodes(layer, options));
    return result;
}

QList<TraceSegment> fitseq(const InterPath &path, double lineThreshold, double curveThreshold,
                           int start, int end)
{
    QList<TraceSegment> segments;
    const int count = int(path.nodes.size());
    if (start < 0 || start >= count || end < 0 || end >= count || start == end)
        return segments;

    // Pieces that fit neither way are split at their worst node; a stack instead of recursion
    // keeps a long outline from running deep, and popping the first half first keeps the order.
    std::vector<std::pair<int, int>> pending{{start, end}};
    while (!pending.empty()) {
        const auto [s, e] = pending.back();
        pending.pop_back();
        if (s == e)
            continue;
        const FitResult fit = fitRun(path.nodes, lineThreshold, curveThreshold, s, e);
        if (fit.fit == Fit::Split) {
            pending.emplace_back(fit.split, e);
            pending.emplace_back(s, fit.split);
        } else {
            segments.append(fit.segment);
        }
    }
    return segments;
}

TracedPath tracepath(const InterPath &path, double lineThreshold, double curveThreshold)
{
    TracedPath traced;
    traced.boundingBox = path.boundingBox;
    traced.holeIndices = path.holeIndices;
    traced.isHole = path.isHole;
    const QList<InterNode> &nodes = path.nodes;
    const int n = int(nodes.size());
    int p = 0;
    while (p < n) {
        // A run holds at most two directions; it ends before the third or at the last node.
        const int first = nodes[p].direction;
        int second = -1;
        int e = p + 1;
        for (;;) {
            const int d = nodes[e % n].direction;
            if (d == first || d == second) {
                if (e >= n - 1)
                    break;
            } else {
                if (second != -1 || e >= n - 1)
                    break;
                second = d;
            }
            ++e;
        }
        if (e == n - 1)
            e = 0;
        traced.segments.append(fitseq(path, lineThreshold, curveThreshold, p, e));
        p = e > 0 ? e : n;
    }
    return traced;
}

QList<TracedPath> batchtracepaths(const QList<InterPath> &paths, double lineThreshold,
                                  double curveThreshold)
{
    QList<TracedPath> result;
    result.reserve(paths.size());
    for (const InterPath &path : paths)
        result.append(tracepath(path, lineThreshold, curveThreshold));
    return result;
}

QList<QList<TracedPath>> batchtracelayers(const QList<QList<InterPath>> &layers,
                                          double lineThreshold, double curveThreshold)
{
    QList<QList<TracedPath>> result;
    result.reserve(layers.size());
    for (const QList<InterPath> &layer : layers)
        result.append(batchtracepaths(layer, lineThreshold, curveThreshold));
    return result;
}

} // namespace ImageTracer

#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <functional>
#include <vector>

// Scan lines of a filled outline, made straight from the outline's edges: the sweep goes over
// the outline's pieces (its straight elements, its curves, and the edges that close its
// subpaths) in the order of their near ends, flattens a piece into edges when the lines come
// within its reach, and keeps the edges that the current line can meet. The stretches inside
// the shape follow from the crossings by the path's own fill rule, so overlapping subpaths and
// self-intersections need no boolean clean-up of the whole outline first. The work grows with
// the edges plus the crossings; what a scan holds is a small record per piece and the edges of
// the pieces the lines are passing, and only one line's crossings at a time.
class ScanlineHatcher
{
public:
    enum class Axis { Horizontal, Vertical };

    // Reads the pieces of path, flattened as the hatch always has (curves at a hundred times
    // the scale), every subpath closed as filling closes it, and mapped by transform. path
    // is shared, not copied, and kept for the scans.
    ScanlineHatcher(const QPainterPath &path, const QTransform &transform, Axis axis);

    // Receives the crossings of one scan line in engraving order: ascending along the line,
    // pairing up into stretches inside the shape, empty when the line meets nothing. Returns
    // false to stop the scan.
    using Visit = std::function<bool(const QList<QPointF> &points)>;

    // Lines pitch apart across rect, starting one pitch inside the edge where they start
    // (forward: the top, or the left for vertical lines) and going on while they have not
    // passed the far edge. A line that runs through a corner of the outline is moved by
    // 0.0001 first, so that the corner is not counted twice. A pitch that is not positive, or
    // too fine to move a line, gives no lines. Returns false when visit stopped the scan.
    bool scan(const QRectF &rect, double pitch, bool forward, const Visit &visit) const;

private:
    // In scan coordinates: y is the coordinate that changes from line to line, x runs along
    // the line. Horizontal lines take the outline as it is, vertical ones with x and y swapped.
    // Two points and nothing else: what follows from the points is cheaper to work out again
    // than to keep.
    struct Edge
    {
        QPointF p1;
        QPointF p2;

        double low() const { return std::min(p1.y(), p2.y()); }
        double high() const { return std::max(p1.y(), p2.y()); }
        int direction() const { return p2.y() > p1.y() ? 1 : -1; } // +1 toward larger y
    };
    // Edges of the outline made together: the straight edges through the points of elements
    // from to to (lines, or a line's start and the lines that follow it), the edges of the
    // curve whose last control point is element to, from the point of element from, or the
    // edge that closes a subpath, from its last point (element from) back to its first (element
    // to, before from). low and high bound the scan y of all its edges, rounded outward: a
    // large fill has millions of edges but far fewer pieces, and a piece's edges are made only
    // while the lines pass it.
    struct Piece
    {
        float low;
        float high;
        quint32 from;
        quint32 to;
    };
    struct Crossing
    {
        double x;
        int direction;
    };

    // The point of element index, placed as the flattened outline places it.
    QPointF placed(int index) const;
    // Walks the outline's pieces, each given to add(from, to, box) with the box of the points
    // (of a curve, of its control points) it is made from, before the placement.
    template<typename Add>
    void forEachPiece(const Add &add) const;
    void addPiece(int from, int to, const QRectF &box);
    // curve is a path of one curve that the flattening reuses.
    void makeEdges(const Piece &piece, QPainterPath &curve, std::vector<Edge> &out) const;
    void addEdge(const QPointF &from, const QPointF &to, std::vector<Edge> &out) const;
    // The stretches of the line at y over the candidate edges, as boundary points, or false
    // when the line meets a corner there.
    bool crossLine(double y, double crossFrom, double crossTo, const std::vector<Edge> &active,
                   bool countCorners, std::vector<Crossing> &crossings,
                   QList<QPointF> &points) const;

    QPainterPath m_path;
    QTransform m_transform;
    QTransform m_scaleUp;
    QTransform m_scaleDown;
    Axis m_axis;
    QTransform::TransformationType m_transformType;
    QTransform::TransformationType m_scaleUpType;
    QTransform::TransformationType m_scaleDownType;
    std::vector<Piece> m_pieces;
};

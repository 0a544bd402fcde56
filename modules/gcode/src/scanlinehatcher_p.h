#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// Scan lines of a filled outline, made straight from the outline's edges: the outline is
// flattened once into edges, the edges are sorted along the scan direction, and a sweep keeps
// the edges that the current line can meet. The stretches inside the shape follow from the
// crossings by the path's own fill rule, so overlapping subpaths and self-intersections need no
// boolean clean-up of the whole outline first. The work grows with the edges plus the
// crossings, and only one line's crossings are held at a time.
class ScanlineHatcher
{
public:
    enum class Axis { Horizontal, Vertical };

    // Flattens path as the hatch always has (curves at a hundred times the scale), every
    // subpath closed as filling closes it, and maps it by transform.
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

    qsizetype edgeCount() const { return qsizetype(m_edges.size()); }

private:
    // In scan coordinates: y is the coordinate that changes from line to line, x runs along
    // the line. Horizontal lines take the outline as it is, vertical ones with x and y swapped.
    // Two points and nothing else: a large fill has millions of edges, and what follows from
    // the points is cheaper to work out again than to keep.
    struct Edge
    {
        QPointF p1;
        QPointF p2;

        double low() const { return std::min(p1.y(), p2.y()); }
        double high() const { return std::max(p1.y(), p2.y()); }
        int direction() const { return p2.y() > p1.y() ? 1 : -1; } // +1 toward larger y
    };
    // The edges in blocks of a fixed size: they are made one subpath at a time and their
    // number is known only at the end, and a vector grown to it would hold half as many again
    // while it moves them.
    class Edges
    {
    public:
        void push_back(const Edge &edge)
        {
            if ((m_size & (BlockSize - 1)) == 0)
                m_blocks.push_back(std::make_unique<Edge[]>(BlockSize));
            m_blocks.back()[m_size & (BlockSize - 1)] = edge;
            ++m_size;
        }
        const Edge &operator[](std::size_t index) const
        {
            return m_blocks[index >> BlockShift][index & (BlockSize - 1)];
        }
        std::size_t size() const { return m_size; }

    private:
        static constexpr int BlockShift = 12;
        static constexpr std::size_t BlockSize = std::size_t(1) << BlockShift;
        std::vector<std::unique_ptr<Edge[]>> m_blocks;
        std::size_t m_size = 0;
    };
    struct Crossing
    {
        double x;
        int direction;
    };

    void addPolygon(const QPolygonF &polygon);
    void addEdge(const QPointF &from, const QPointF &to);
    // The stretches of the line at y over the candidate edges, as boundary points, or false
    // when the line meets a corner there.
    bool crossLine(double y, double crossFrom, double crossTo, const std::vector<quint32> &active,
                   bool countCorners, std::vector<Crossing> &crossings,
                   QList<QPointF> &points) const;

    Axis m_axis;
    Qt::FillRule m_fillRule;
    Edges m_edges;
};

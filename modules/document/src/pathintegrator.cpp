#include "pathintegrator.h"

#include <QHash>

#include <cmath>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

namespace {

using Cell = std::pair<qint64, qint64>;

// The ends of the pieces by grid cell. Cells are at least as large as the tolerance, so every
// end that meets a point lies in the point's cell or one of its eight neighbours. Entries of
// pieces already taken stay in the lists and are skipped.
class EndGrid
{
public:
    explicit EndGrid(double tolerance)
    {
        // A little larger than the tolerance, so that rounding never puts two meeting ends
        // two cells apart.
        const double size = std::abs(tolerance) * (1 + 1e-6);
        m_cellSize = size >= MinCellSize ? size : MinCellSize;
    }

    void insert(const QPointF &point, int index)
    {
        QList<int> &list = m_cells[cellOf(point)];
        if (list.isEmpty() || list.constLast() != index)
            list.append(index);
    }

    template<typename Visit>
    void visitNear(const QPointF &point, Visit visit) const
    {
        const Cell centre = cellOf(point);
        for (qint64 dx = -1; dx <= 1; ++dx) {
            for (qint64 dy = -1; dy <= 1; ++dy) {
                const auto it = m_cells.constFind(Cell(centre.first + dx, centre.second + dy));
                if (it == m_cells.constEnd())
                    continue;
                for (int index : *it)
                    visit(index);
            }
        }
    }

private:
    static constexpr double MinCellSize = 1e-9;

    qint64 coordinate(double value) const
    {
        // Far-away, infinite or undefined coordinates share the outermost cells; they can
        // only meet what the exact test below lets meet.
        constexpr double Limit = double(qint64(1) << 60);
        const double cell = std::floor(value / m_cellSize);
        if (!(cell > -Limit))
            return cell < 0 ? -qint64(Limit) : 0;
        if (!(cell < Limit))
            return qint64(Limit);
        return qint64(cell);
    }

    Cell cellOf(const QPointF &point) const
    {
        return Cell(coordinate(point.x()), coordinate(point.y()));
    }

    double m_cellSize;
    QHash<Cell, QList<int>> m_cells;
};

QList<PathIntegrator::Piece> splitIntoPieces(const QPainterPath &path)
{
    QList<PathIntegrator::Piece> pieces;
    QPainterPath current;
    QPointF first;
    const auto store = [&] {
        if (!current.isEmpty())
            pieces.append({current, first, current.currentPosition()});
    };
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            store();
            current = QPainterPath();
            current.moveTo(e.x, e.y);
            first = QPointF(e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            if (current.elementCount() == 0)
                first = QPointF(0, 0);
            current.lineTo(e.x, e.y);
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 < count) {
                if (current.elementCount() == 0)
                    first = QPointF(0, 0);
                current.cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    store();
    return pieces;
}

} // namespace

QPainterPath PathIntegrator::integrate(const QPainterPath &path, double tolerance)
{
    if (path.isEmpty())
        return {};
    const QList<Piece> pieces = splitIntoPieces(path);
    if (pieces.isEmpty())
        return {};

    const double t = tolerance * tolerance;
    const auto meets = [t](const QPointF &p, const QPointF &q) {
        const double dx = p.x() - q.x();
        const double dy = p.y() - q.y();
        return dx * dx + dy * dy <= t;
    };

    const int count = int(pieces.size());
    EndGrid grid(tolerance);
    for (int i = 0; i < count; ++i) {
        grid.insert(pieces.at(i).start, i);
        grid.insert(pieces.at(i).end, i);
    }
    std::vector<bool> taken(size_t(count), false);
    int remaining = count;
    int last = count - 1;

    QPainterPath result;
    while (remaining > 0) {
        // The chain grows from the last remaining piece. A pass walks the remaining pieces
        // from the last one down and joins every piece that meets the chain as it then is;
        // a pass without a join ends the chain. Instead of walking, each step asks the grid
        // for the highest remaining index below the walk's position that meets either end,
        // which joins the same pieces in the same order.
        while (taken[size_t(last)])
            --last;
        taken[size_t(last)] = true;
        --remaining;
        std::deque<std::pair<int, bool>> chain{{last, false}};
        QPointF start = pieces.at(last).start;
        QPointF end = pieces.at(last).end;

        bool joinedInPass = false;
        int cursor = last;
        while (remaining > 0) {
            int found = -1;
            const auto consider = [&](int index) {
                if (index >= cursor || index <= found || taken[size_t(index)])
                    return;
                const Piece &p = pieces.at(index);
                if (meets(p.end, start) || meets(end, p.start) || meets(p.start, start)
                    || meets(p.end, end)) {
                    found = index;
                }
            };
            grid.visitNear(start, consider);
            grid.visitNear(end, consider);
            if (found < 0) {
                if (!joinedInPass)
                    break;
                joinedInPass = false;
                cursor = count;
                continue;
            }
            const Piece &p = pieces.at(found);
            if (meets(p.end, start)) {
                chain.emplace_front(found, false);
                start = p.start;
            } else if (meets(end, p.start)) {
                chain.emplace_back(found, false);
                end = p.end;
            } else if (meets(p.start, start)) {
                chain.emplace_front(found, true);
                start = p.end;
            } else {
                chain.emplace_back(found, true);
                end = p.start;
            }
            taken[size_t(found)] = true;
            --remaining;
            joinedInPass = true;
            cursor = found;
        }

        // Joining is associative, so the chain is assembled once from its pieces in order
        // rather than being copied at every join.
        QPainterPath joined;
        for (const auto &[index, reversed] : chain) {
            const QPainterPath &piece = pieces.at(index).path;
            if (joined.elementCount() == 0)
                joined = reversed ? piece.toReversed() : piece;
            else
                joined.connectPath(reversed ? piece.toReversed() : piece);
        }
        if (meets(start, end))
            joined.closeSubpath();
        result.addPath(joined);
    }
    return result;
}

QList<QPainterPath> PathIntegrator::integrate(const QList<QPainterPath> &paths, double tolerance)
{
    QList<QPainterPath> result;
    result.reserve(paths.size());
    for (const QPainterPath &path : paths)
        result.append(integrate(path, tolerance));
    return result;
}

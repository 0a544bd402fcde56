#include "pathintegrator.h"

#include <QHash>

#include <cmath>
#include <deque>
#include <numeric>
#include <utility>
#include <vector>

namespace {

using Cell = std::pair<qint64, qint64>;

// The ends of the pieces, gathered where they coincide. Ends are filed by cells at least as
// large as the tolerance, so every end that meets a point lies in the point's cell or one of its
// eight neighbours. Within a cell, ends in one square of a 64th of the cell form one group,
// which keeps the box they span and its pieces in rising order. A drawing holding the same line
// many times thus gives a few groups of many pieces rather than many ends to weigh one by one:
// a group whose box lies wholly within the tolerance of a point answers for all its pieces at
// once, the highest one untaken below a bound found by a search and links that skip the taken
// ones; a group wholly beyond it is passed over, and only a group the tolerance's edge crosses
// has its pieces weighed one at a time.
class EndIndex
{
public:
    EndIndex(const QList<PathIntegrator::Piece> &pieces, double tolerance)
        : m_pieces(pieces)
        , m_t(tolerance * tolerance)
    {
        // A little larger than the tolerance, so that rounding never puts two meeting ends
        // two cells apart.
        const double size = std::abs(tolerance) * (1 + 1e-6);
        m_cellSize = size >= MinCellSize ? size : MinCellSize;
        m_groupSize = m_cellSize / 64;

        // Each piece goes once into the group of each of its ends, in rising order; ends that
        // can meet nothing (undefined coordinates) go nowhere. A group is found among the few
        // of its cell: many groups in one cell cost no more here than they cost each search.
        struct Forming
        {
            Cell key;
            int nextInCell;
            int size;
            int lastPiece;
        };
        std::vector<Forming> forming;
        std::vector<int> cellFirst;
        const int count = int(pieces.size());
        std::vector<int> endGroups(size_t(count) * 2, -1);
        for (int i = 0; i < count; ++i) {
            for (size_t side = 0; side < 2; ++side) {
                const QPointF &point = side == 0 ? pieces.at(i).start : pieces.at(i).end;
                if (std::isnan(point.x()) || std::isnan(point.y()))
                    continue;
                const Cell cellKey = cellOf(point, m_cellSize);
                auto cell = m_cells.constFind(cellKey);
                if (cell == m_cells.constEnd()) {
                    cell = m_cells.insert(cellKey, int(cellFirst.size()));
                    cellFirst.push_back(-1);
                }
                const Cell key = cellOf(point, m_groupSize);
                int g = cellFirst[size_t(*cell)];
                while (g >= 0 && forming[size_t(g)].key != key)
                    g = forming[size_t(g)].nextInCell;
                if (g < 0) {
                    g = int(m_groups.size());
                    m_groups.push_back({point.x(), point.x(), point.y(), point.y(), 0, 0, 0});
                    forming.push_back({key, cellFirst[size_t(*cell)], 0, -1});
                    cellFirst[size_t(*cell)] = g;
                }
                Group &group = m_groups[size_t(g)];
                group.minX = std::min(group.minX, point.x());
                group.maxX = std::max(group.maxX, point.x());
                group.minY = std::min(group.minY, point.y());
                group.maxY = std::max(group.maxY, point.y());
                Forming &formed = forming[size_t(g)];
                if (formed.lastPiece != i) {
                    formed.lastPiece = i;
                    ++formed.size;
                    endGroups[size_t(i) * 2 + side] = g;
                }
            }
        }
        // The groups of each cell lie together; a cell's count shrinks as its groups empty.
        m_cellGroupsBegin.reserve(cellFirst.size());
        m_cellGroupCount.reserve(cellFirst.size());
        m_cellGroups.reserve(m_groups.size());
        for (int first : cellFirst) {
            m_cellGroupsBegin.push_back(int(m_cellGroups.size()));
            for (int g = first; g >= 0; g = forming[size_t(g)].nextInCell)
                m_cellGroups.push_back(g);
            m_cellGroupCount.push_back(int(m_cellGroups.size()) - m_cellGroupsBegin.back());
        }
        // Each group's slots follow a slot of its own that stands for "none below".
        int slotCount = 0;
        for (size_t g = 0; g < m_groups.size(); ++g) {
            m_groups[g].none = slotCount;
            m_groups[g].last = slotCount;
            m_groups[g].searched = slotCount;
            slotCount += forming[g].size + 1;
        }
        m_entries.assign(size_t(slotCount), -1);
        m_links.resize(size_t(slotCount));
        std::iota(m_links.begin(), m_links.end(), 0);
        m_slotsOfPiece.assign(size_t(count) * 2, -1);
        for (int i = 0; i < count; ++i) {
            for (size_t side = 0; side < 2; ++side) {
                const int g = endGroups[size_t(i) * 2 + side];
                if (g < 0)
                    continue;
                Group &group = m_groups[size_t(g)];
                m_entries[size_t(++group.last)] = i;
                m_slotsOfPiece[size_t(i) * 2 + side] = group.last;
            }
        }
    }

    // The highest index below bound of an untaken piece with an end that meets point, if it is
    // above best; best otherwise.
    int highestMeeting(const QPointF &point, int bound, int best)
    {
        const Cell centre = cellOf(point, m_cellSize);
        for (qint64 dx = -1; dx <= 1; ++dx) {
            for (qint64 dy = -1; dy <= 1; ++dy) {
                const auto it = m_cells.constFind(Cell(centre.first + dx, centre.second + dy));
                if (it == m_cells.constEnd())
                    continue;
                int *groups = m_cellGroups.data() + m_cellGroupsBegin[size_t(*it)];
                int &size = m_cellGroupCount[size_t(*it)];
                for (int k = 0; k < size;) {
                    ++m_steps;
                    Group &group = m_groups[size_t(groups[k])];
                    const int top = find(group.last);
                    // A group whose pieces are all taken leaves its cell for good.
                    if (top == group.none) {
                        groups[k] = groups[--size];
                        continue;
                    }
                    ++k;
                    if (m_entries[size_t(top)] <= best)
                        continue;
                    const Reach reach = reachOf(group, point);
                    if (reach == Reach::None)
                        continue;
                    // Pieces are mostly taken from the top down, so the search is seldom
                    // needed.
                    for (int slot = m_entries[size_t(top)] < bound ? top : below(group, bound);
                         slot != group.none; slot = find(slot - 1)) {
                        const int index = m_entries[size_t(slot)];
                        if (index <= best)
                            break;
                        if (reach == Reach::All || meetsEither(index, point)) {
                            best = index;
                            break;
                        }
                        ++m_steps;
                    }
                }
            }
        }
        return best;
    }

    void take(int piece)
    {
        for (size_t side = 0; side < 2; ++side) {
            const int slot = m_slotsOfPiece[size_t(piece) * 2 + side];
            if (slot >= 0)
                m_links[size_t(slot)] = slot - 1;
        }
    }

    bool meets(const QPointF &p, const QPointF &q) const
    {
        const double dx = p.x() - q.x();
        const double dy = p.y() - q.y();
        return dx * dx + dy * dy <= m_t;
    }

    qint64 steps() const { return m_steps; }

private:
    static constexpr double MinCellSize = 1e-9;

    struct Group
    {
        // The box the group's ends span.
        double minX, maxX, minY, maxY;
        // Its slot for "none below", and its last slot; its pieces are in the slots between.
        int none, last;
        // Where its last search ended.
        int searched;
    };

    enum class Reach { None, Some, All };

    // Whether the tolerance round point holds none, some or all of the group's ends. Rounding
    // keeps the order of distances, so the distance to the box's nearest point and what meets()
    // says of its four corners bound what meets() says of every end inside; a corner
    // infinitely far in a way meets() cannot reckon leaves the ends to be weighed one by one.
    Reach reachOf(const Group &group, const QPointF &point) const
    {
        const auto nearest = [](double v, double low, double high) {
            return v < low ? low - v : (v > high ? v - high : 0.0);
        };
        const double nx = nearest(point.x(), group.minX, group.maxX);
        const double ny = nearest(point.y(), group.minY, group.maxY);
        if (!(nx * nx + ny * ny <= m_t))
            return Reach::None;
        const bool all = meets(QPointF(group.minX, group.minY), point)
                         && meets(QPointF(group.maxX, group.minY), point)
                         && meets(QPointF(group.minX, group.maxY), point)
                         && meets(QPointF(group.maxX, group.maxY), point);
        return all ? Reach::All : Reach::Some;
    }

    bool meetsEither(int index, const QPointF &point) const
    {
        const PathIntegrator::Piece &piece = m_pieces.at(index);
        return meets(piece.start, point) || meets(piece.end, point);
    }

    // The slot of the group's highest untaken piece below bound, or its "none" slot. The search
    // starts where the group's last one ended, and bounds come mostly in falling order, so it
    // takes about as many probes as the logarithm of the distance between the two.
    int below(Group &group, int bound)
    {
        // The slot of "none" stands below every piece.
        int low = group.searched;
        int high = low;
        if (m_entries[size_t(low)] < bound) {
            for (int step = 1;; step *= 2) {
                ++m_steps;
                high = low + step;
                if (high > group.last) {
                    high = group.last + 1;
                    break;
                }
                if (!(m_entries[size_t(high)] < bound))
                    break;
                low = high;
            }
        } else {
            for (int step = 1;; step *= 2) {
                ++m_steps;
                low = std::max(high - step, group.none);
                if (m_entries[size_t(low)] < bound)
                    break;
                high = low;
            }
        }
        // Now the slot low is below bound, and high the first above it.
        while (high - low > 1) {
            ++m_steps;
            const int middle = low + (high - low) / 2;
            if (m_entries[size_t(middle)] < bound)
                low = middle;
            else
                high = middle;
        }
        group.searched = low;
        return find(low);
    }

    // The highest untaken slot at or below slot, shortening the links on the way.
    int find(int slot)
    {
        int root = slot;
        while (m_links[size_t(root)] != root) {
            ++m_steps;
            root = m_links[size_t(root)];
        }
        while (slot != root) {
            const int next = m_links[size_t(slot)];
            m_links[size_t(slot)] = root;
            slot = next;
        }
        return root;
    }

    static qint64 coordinate(double value, double size)
    {
        // Far-away, infinite or undefined coordinates share the outermost cells; they can
        // only meet what the exact test lets meet.
        constexpr double Limit = double(qint64(1) << 60);
        const double cell = std::floor(value / size);
        if (!(cell > -Limit))
            return cell < 0 ? -qint64(Limit) : 0;
        if (!(cell < Limit))
            return qint64(Limit);
        return qint64(cell);
    }

    static Cell cellOf(const QPointF &point, double size)
    {
        return Cell(coordinate(point.x(), size), coordinate(point.y(), size));
    }

    const QList<PathIntegrator::Piece> &m_pieces;
    double m_t;
    double m_cellSize;
    double m_groupSize;
    std::vector<Group> m_groups;
    // The cells holding ends, by their numbers, and the groups of each.
    QHash<Cell, int> m_cells;
    std::vector<int> m_cellGroupsBegin;
    std::vector<int> m_cellGroupCount;
    std::vector<int> m_cellGroups;
    std::vector<int> m_entries;
    std::vector<int> m_links;
    std::vector<int> m_slotsOfPiece;
    qint64 m_steps = 0;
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

QPainterPath PathIntegrator::integrate(const QPainterPath &path, double tolerance, qint64 *steps)
{
    if (steps)
        *steps = 0;
    if (path.isEmpty())
        return {};
    const QList<Piece> pieces = splitIntoPieces(path);
    if (pieces.isEmpty())
        return {};

    const int count = int(pieces.size());
    EndIndex ends(pieces, tolerance);
    std::vector<bool> taken(size_t(count), false);
    int remaining = count;
    int last = count - 1;

    QPainterPath result;
    while (remaining > 0) {
        // The chain grows from the last remaining piece. A pass walks the remaining pieces
        // from the last one down and joins every piece that meets the chain as it then is;
        // a pass without a join ends the chain. Instead of walking, each step asks for the
        // highest remaining index below the walk's position that meets either end, which
        // joins the same pieces in the same order.
        while (taken[size_t(last)])
            --last;
        taken[size_t(last)] = true;
        ends.take(last);
        --remaining;
        std::deque<std::pair<int, bool>> chain{{last, false}};
        QPointF start = pieces.at(last).start;
        QPointF end = pieces.at(last).end;

        bool joinedInPass = false;
        int cursor = last;
        while (remaining > 0) {
            const int found
                    = ends.highestMeeting(end, cursor, ends.highestMeeting(start, cursor, -1));
            if (found < 0) {
                if (!joinedInPass)
                    break;
                joinedInPass = false;
                cursor = count;
                continue;
            }
            const Piece &p = pieces.at(found);
            if (ends.meets(p.end, start)) {
                chain.emplace_front(found, false);
                start = p.start;
            } else if (ends.meets(end, p.start)) {
                chain.emplace_back(found, false);
                end = p.end;
            } else if (ends.meets(p.start, start)) {
                chain.emplace_front(found, true);
                start = p.end;
            } else {
                chain.emplace_back(found, true);
                end = p.start;
            }
            taken[size_t(found)] = true;
            ends.take(found);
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
        if (ends.meets(start, end))
            joined.closeSubpath();
        result.addPath(joined);
    }
    if (steps)
        *steps = ends.steps();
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

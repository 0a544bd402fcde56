/*
 * Turns placed artwork into G-code by picking a creator from the config's version, and either
 * returns a GCode or writes to a sink. Calls start from a project, a placement snapshot or a plain
 * list; the first two end in the list form, which copies the config with its limits, sorts the
 * placements and hands them to a fresh Gen1, Gen2 or Kestro creator. Sorting groups the placements
 * by their symbol's process order, then walks within a group from one centre to the nearest
 * remaining one. A grid of centres speeds up that walk when the positions are finite.
 */
#include "gcodecreator.h"

#include "gcodecreatorgen1.h"
#include "gcodecreatorgen2.h"
#include "gcodecreatorkestro.h"
#include "gcodesink.h"

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/placementsnapshot.h>
#include <document/project.h>
#include <document/symbol.h>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

GCode GCodeCreator::create(const GCodeConfig &config, const Project *project)
{
    // A null project is treated as a job without placements, so it still goes through the version
    // switch and gets whatever the chosen creator writes for an empty list.
    if (!project)
        return create(config, QList<GraphicData *>());
    return create(config, project->placementSnapshot());
}

GCode GCodeCreator::create(const GCodeConfig &config, const PlacementSnapshot &snapshot)
{
    // The limits were frozen with the document: the settings may change them on the GUI
    // thread while this runs on a worker.
    GCodeConfig frozen = config;
    frozen.setParameterLimits(snapshot.parameterLimits());
    return create(frozen, snapshot.placements());
}

GCode GCodeCreator::create(const GCodeConfig &config, const QList<GraphicData *> &placements)
{
    // Live placements are written on the GUI thread, under the limits of this moment.
    GCodeConfig own = config;
    // Reading the limits once into the copy gives the whole run one set of limits, and the
    // caller's config stays unchanged.
    own.setParameterLimits(config.parameterLimits());
    const QList<GraphicData *> ordered = sortSameSymbolItems(placements);
    switch (own.version()) {
    case GCode::Gen1:
        return GCodeCreatorGen1(own).create(ordered);
    case GCode::Gen2:
        return GCodeCreatorGen2(own).create(ordered);
    case GCode::Kestro:
        return GCodeCreatorKestro(own).create(ordered);
    default:
        break;
    }
    return GCode({});
}

namespace {

// Joins the lines into one text as they come.
class TextSink : public GCodeSink
{
public:
    void write(const QString &line) override
    {
        // A flag is used instead of testing for empty text, because the first line may itself be
        // empty: the lines "" and "G0" must give a newline followed by "G0".
        if (!m_first)
            text += QLatin1Char('\n');
        text += line;
        m_first = false;
    }

    QString text;

private:
    bool m_first = true;
};

} // namespace

// Gen1 and Gen2 are written straight into one string, without a list of lines in between. The
// Kestro text opens with bounds and a layer count that are known only after the layers are made,
// so it is built by create() and joined afterwards.
GCode GCodeCreator::createText(const GCodeConfig &config, const Project *project)
{
    if (config.version() != GCode::Gen1 && config.version() != GCode::Gen2) {
        GCode code = create(config, project);
        code.joinLines();
        return code;
    }
    TextSink sink;
    if (project)
        write(config, project->placementSnapshot(), sink);
    else
        write(config, QList<GraphicData *>(), sink);
    return GCode::fromText(std::move(sink.text));
}

bool GCodeCreator::write(const GCodeConfig &config, const PlacementSnapshot &snapshot,
                         GCodeSink &sink)
{
    GCodeConfig frozen = config;
    frozen.setParameterLimits(snapshot.parameterLimits());
    return write(frozen, snapshot.placements(), sink);
}

bool GCodeCreator::write(const GCodeConfig &config, const QList<GraphicData *> &placements,
                         GCodeSink &sink)
{
    GCodeConfig own = config;
    own.setParameterLimits(config.parameterLimits());
    const QList<GraphicData *> ordered = sortSameSymbolItems(placements);
    switch (own.version()) {
    case GCode::Gen1:
        return GCodeCreatorGen1(own).write(ordered, sink);
    case GCode::Gen2:
        return GCodeCreatorGen2(own).write(ordered, sink);
    case GCode::Kestro:
        return GCodeCreatorKestro(own).write(ordered, sink);
    default:
        break;
    }
    // An unknown version writes nothing and still returns true, since no sink broke the job off.
    return true;
}

// Drops null placements, those without a symbol and those with a negative process order, so the
// creators called after it get entries they can dereference.
QList<GraphicData *> GCodeCreator::sortSameSymbolItems(const QList<GraphicData *> &placements)
{
    int greatest = -1;
    for (const GraphicData *placement : placements) {
        if (placement && placement->symbol())
            greatest = std::max(greatest, placement->symbol()->processOrder());
    }
    if (greatest < 0)
        return {};

    // The placements of each process order together, in list order, by counting: the orders
    // are list indexes, so this stays linear, and a document of many items with one placement
    // each needs no list per order.
    QList<qsizetype> starts(qsizetype(greatest) + 2, 0);
    for (const GraphicData *placement : placements) {
        if (!placement || !placement->symbol())
            continue;
        const int order = placement->symbol()->processOrder();
        if (order >= 0)
            ++starts[order + 1];
    }
    for (qsizetype order = 1; order < starts.size(); ++order)
        starts[order] += starts[order - 1];
    QList<GraphicData *> grouped(starts.constLast());
    // A separate write position per order, because starts is still needed unchanged to find the
    // groups below.
    QList<qsizetype> next(starts.cbegin(), starts.cend() - 1);
    // This pass must skip exactly what the counting pass skipped; otherwise slots would stay null
    // or a group would run into the next one.
    for (GraphicData *placement : placements) {
        if (!placement || !placement->symbol())
            continue;
        const int order = placement->symbol()->processOrder();
        if (order >= 0)
            grouped[next[order]++] = placement;
    }

    QList<GraphicData *> result;
    result.reserve(grouped.size());
    for (qsizetype order = 0; order + 1 < starts.size(); ++order) {
        const qsizetype begin = starts.at(order);
        const qsizetype count = starts.at(order + 1) - begin;
        if (count == 1)
            result.append(grouped.at(begin));
        else if (count > 1)
            result += sortByGreedyAlgorithm(grouped.mid(begin, count));
    }
    return result;
}

namespace {

double manhattan(const QPointF &a, const QPointF &b)
{
    return qAbs(a.x() - b.x()) + qAbs(a.y() - b.y());
}

// The placements' centres in buckets of a uniform grid, so that the nearest remaining centre
// is found by looking at the cells around the current one instead of at every placement.
// Answers are those of a scan of the remaining list: the smallest Manhattan distance, the
// earliest entry on a tie.
class CentreGrid
{
public:
    // Needs at least one centre, and finite ones; sortByGreedyAlgorithm() sees to both before it
    // builds a grid.
    explicit CentreGrid(const QList<QPointF> &centres)
        : m_centres(centres)
        , m_alive(centres.size(), true)
    {
        double left = centres.first().x();
        double right = left;
        double top = centres.first().y();
        double bottom = top;
        for (const QPointF &centre : centres) {
            left = std::min(left, centre.x());
            right = std::max(right, centre.x());
            top = std::min(top, centre.y());
            bottom = std::max(bottom, centre.y());
        }
        const QRectF bounds(QPointF(left, top), QPointF(right, bottom));
        m_origin = bounds.topLeft();
        // About two centres per cell on evenly spread placements, and never more than about
        // 2 sqrt(n) cells along a side, so that a search that has to widen far stays linear.
        const double count = double(centres.size());
        const double side = std::max(bounds.width(), bounds.height());
        m_cell = std::max(std::sqrt(bounds.width() * bounds.height() / count * 2),
                          side / (2 * std::sqrt(count)));
        // When the centres all coincide both terms are zero, and dividing by that cell size would
        // fail; any positive size then puts them in one cell.
        if (!(m_cell > 0))
            m_cell = 1;
        m_columns = cellOf(bounds.right(), m_origin.x()) + 1;
        m_rows = cellOf(bounds.bottom(), m_origin.y()) + 1;
        for (qsizetype i = 0; i < centres.size(); ++i)
            m_cells[key(cellOf(centres.at(i).x(), m_origin.x()),
                        cellOf(centres.at(i).y(), m_origin.y()))]
                    .append(i);
    }

    // Only the flag changes. The indexes stay in their cells and visitRing() passes over them, so
    // no list has to be shifted.
    void remove(qsizetype index) { m_alive[index] = false; }

    // Searches square rings of cells outwards from the cell of the given point. Returns an index
    // into the centres, or -1 when none remains.
    qsizetype nearest(const QPointF &from) const
    {
        const qint64 cx = cellOf(from.x(), m_origin.x());
        const qint64 cy = cellOf(from.y(), m_origin.y());
        double best = std::numeric_limits<double>::infinity();
        qsizetype bestIndex = -1;
        // Large enough to reach the far side of the grid from the starting cell, even if that cell
        // lies outside the grid.
        const qint64 reach = std::max(m_columns, m_rows) + std::max(qAbs(cx), qAbs(cy)) + 1;
        for (qint64 ring = 0; ring <= reach; ++ring) {
            // A centre in ring k lies at least (k - 1) cells away along one axis.
            if (bestIndex >= 0 && double(ring - 1) * m_cell > best)
                break;
            visitRing(cx, cy, ring, [&](qsizetype index) {
                const double distance = manhattan(from, m_centres.at(index));
                // Rings do not deliver indexes in ascending order, so the tie rule has to be
                // applied here and not left to the order of visits.
                if (distance < best || (distance == best && index < bestIndex)) {
                    best = distance;
                    bestIndex = index;
                }
            });
        }
        return bestIndex;
    }

private:
    // Column in the upper half, row in the lower 32 bits. Cells in use are never negative and stay
    // within the clamp of cellOf(), so two cells cannot share a key.
    static qint64 key(qint64 column, qint64 row) { return (column << 32) ^ (row & 0xffffffff); }

    qint64 cellOf(double value, double origin) const
    {
        const double cell = std::floor((value - origin) / m_cell);
        // Clamped before the cast, because converting a double outside the integer's range is
        // undefined.
        return qint64(std::clamp(cell, -1e9, 1e9));
    }

    template<typename Visit>
    void visitRing(qint64 cx, qint64 cy, qint64 ring, Visit visit) const
    {
        const auto visitCell = [&](qint64 column, qint64 row) {
            if (column < 0 || row < 0 || column >= m_columns || row >= m_rows)
                return;
            const auto found = m_cells.constFind(key(column, row));
            if (found == m_cells.constEnd())
                return;
            for (const qsizetype index : *found) {
                if (m_alive.at(index))
                    visit(index);
            }
        };
        // Handled apart, since the loop below would visit the single cell of ring 0 twice.
        if (ring == 0) {
            visitCell(cx, cy);
            return;
        }
        for (qint64 column = cx - ring; column <= cx + ring; ++column) {
            visitCell(column, cy - ring);
            visitCell(column, cy + ring);
        }
        // The corners belong to the two horizontal sides already visited. Ring 1 takes six cells
        // there and two here, eight in total.
        for (qint64 row = cy - ring + 1; row <= cy + ring - 1; ++row) {
            visitCell(cx - ring, row);
            visitCell(cx + ring, row);
        }
    }

    QList<QPointF> m_centres;
    QList<bool> m_alive;
    QHash<qint64, QList<qsizetype>> m_cells;
    QPointF m_origin;
    double m_cell = 1;
    qint64 m_columns = 1;
    qint64 m_rows = 1;
};

} // namespace

// The walk starts at the centre nearest the scene origin. For centres (1,1), (5,0) and (2,3) it
// starts at (1,1), goes to (2,3) at distance 3 rather than (5,0) at distance 5, and ends at (5,0).
QList<GraphicData *> GCodeCreator::sortByGreedyAlgorithm(const QList<GraphicData *> &placements)
{
    if (placements.size() <= 1)
        return placements;

    struct Entry
    {
        GraphicData *placement;
        QPointF centre;
    };
    QList<Entry> sorted;
    sorted.reserve(placements.size());
    for (GraphicData *placement : placements)
        sorted.append({placement, placement->sceneBoundingRect().center()});
    // Stable, so equal distances keep list order. The position in this sorted list also decides
    // later ties in the walk.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry &a, const Entry &b) {
        return manhattan(a.centre, QPointF()) < manhattan(b.centre, QPointF());
    });

    QList<QPointF> centres;
    centres.reserve(sorted.size());
    bool finite = true;
    for (const Entry &entry : std::as_const(sorted)) {
        centres.append(entry.centre);
        finite = finite && std::isfinite(entry.centre.x()) && std::isfinite(entry.centre.y());
    }
    if (!finite) {
        // Without finite positions there is no grid; the plain walk gives the same order.
        QList<GraphicData *> result;
        QList<Entry> remaining = sorted;
        Entry current = remaining.takeFirst();
        result.append(current.placement);
        while (!remaining.isEmpty()) {
            qsizetype nearest = 0;
            // The strict comparison keeps the earliest entry on a tie, the same rule as in
            // CentreGrid.
            for (qsizetype i = 1; i < remaining.size(); ++i) {
                if (manhattan(current.centre, remaining.at(i).centre)
                    < manhattan(current.centre, remaining.at(nearest).centre))
                    nearest = i;
            }
            current = remaining.takeAt(nearest);
            result.append(current.placement);
        }
        return result;
    }
    CentreGrid grid(centres);

    QList<GraphicData *> result;
    result.reserve(sorted.size());
    qsizetype current = 0;
    grid.remove(current);
    result.append(sorted.at(current).placement);
    // Each centre is removed as it is taken, so while the result is shorter than the list there is
    // still one for nearest() to find.
    while (result.size() < sorted.size()) {
        current = grid.nearest(sorted.at(current).centre);
        grid.remove(current);
        result.append(sorted.at(current).placement);
    }
    return result;
}

/*
 * Finds, for one rectangle of a fixed set, the others that contain it, in ascending order of rank,
 * without testing the whole set. The constructor files each eligible rectangle by size and centre
 * into one cell of a grid whose levels double in cell size, and keeps those that fit no cell in a
 * separate list sorted by rank. On the finished index, Search::start() opens a cursor in each
 * nearby cell that holds a container, and next() merges these cursors with the separate list, one
 * answer per call. start() must come before next(); calling it again begins a new query.
 */
#include "containmentindex_p.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

// Goes row by row within a level, so that neighbours in a row are filed side by side and the
// blocks of edges built over them stay compact.
bool ContainmentIndex::Cell::operator<(const Cell &other) const
{
    if (level != other.level)
        return level < other.level;
    if (y != other.y)
        return y < other.y;
    return x < other.x;
}

// rank and, unless empty, eligible are read by rectangle number and need an entry for each
// rectangle. An ineligible rectangle is never an answer, but it can still be the query, and its
// size counts towards the base.
ContainmentIndex::ContainmentIndex(std::span<const QRectF> rects, std::span<const int> rank,
                                   std::span<const std::uint8_t> eligible,
                                   std::pmr::memory_resource *memory)
    : m_rects(rects)
    , m_rank(rank)
    , m_filed(memory)
    , m_filedRank(memory)
    , m_filedEdges(memory)
    , m_blocks(memory)
    , m_unfiled(memory)
    , m_cells(memory)
    , m_cellBegin(memory)
    , m_table(memory)
    , m_levelUsed(LevelCount, false, memory)
{
    const int count = int(rects.size());
    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0.0;
    for (const QRectF &rect : rects) {
        const double size = std::max(std::abs(rect.width()), std::abs(rect.height()));
        // A size of 0 must not become the base: cells would then have no width to divide by.
        if (std::isfinite(size) && size > 0.0) {
            smallest = std::min(smallest, size);
            largest = std::max(largest, size);
        }
    }

    // Grouped by cell, by rank within a cell. What only the making needs comes from the heap,
    // so that it is given back before the sort goes on.
    struct Filed
    {
        Cell cell;
        int rank;
        int rect;
        bool operator<(const Filed &other) const
        {
            // The ascending rank within a cell is what lets start() bisect and next() look only at
            // the head of each cursor.
            return cell < other.cell || (cell == other.cell && rank < other.rank);
        }
    };
    std::vector<Filed> cells;
    cells.reserve(std::size_t(count));
    if (largest > 0.0) {
        // Levels double in size; rectangles far smaller than the largest share the finest.
        m_base = std::max(smallest, std::ldexp(largest, -(LevelCount - 4)));
    }
    for (int i = 0; i < count; ++i) {
        if (!eligible.empty() && !eligible[std::size_t(i)])
            continue;
        const QRectF &rect = rects[std::size_t(i)];
        const int level = m_base > 0.0 ? levelOf(rect) : -1;
        bool placed = false;
        if (level >= 0) {
            const QPointF centre = rect.center();
            const double size = cellSize(level);
            const double cx = std::floor(centre.x() / size);
            const double cy = std::floor(centre.y() / size);
            // Also false for NaN, so a rectangle without a usable centre goes to the unfiled list
            // instead of through the cast to an integer.
            if (std::abs(cx) < CellLimit && std::abs(cy) < CellLimit) {
                cells.push_back(
                        {Cell{level, std::int64_t(cx), std::int64_t(cy)}, rank[std::size_t(i)], i});
                placed = true;
            }
        }
        if (!placed)
            m_unfiled.push_back(i);
    }
    std::sort(cells.begin(), cells.end());
    std::sort(m_unfiled.begin(), m_unfiled.end(),
              [rank](int a, int b) { return rank[std::size_t(a)] < rank[std::size_t(b)]; });

    m_filed.reserve(cells.size());
    m_filedRank.reserve(cells.size());
    m_filedEdges.reserve(cells.size());
    std::size_t cellCount = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        m_filed.push_back(cells[i].rect);
        m_filedRank.push_back(cells[i].rank);
        m_filedEdges.push_back(edgesOf(rects[std::size_t(cells[i].rect)]));
        cellCount += (i == 0 || !(cells[i].cell == cells[i - 1].cell)) ? 1 : 0;
    }

    // Half full at most, counting the cells rather than the rectangles cells in them.
    std::size_t tableSize = 16;
    // The size stays a power of two, so that a mask can wrap the slots. 20 cells need at least 40
    // slots and get 64.
    while (tableSize < cellCount * 2)
        tableSize *= 2;
    m_table.assign(tableSize, -1);
    m_cells.reserve(cellCount);
    m_cellBegin.reserve(cellCount + 1);
    // One pass per run of equal cells. Runs of 2 and 1 rectangles give m_cellBegin 0, 2 and, with
    // the closing entry, 3.
    for (std::size_t run = 0; run < cells.size();) {
        const Cell cell = cells[run].cell;
        std::size_t end = run + 1;
        while (end < cells.size() && cells[end].cell == cell)
            ++end;
        m_levelUsed[std::size_t(cell.level)] = true;
        std::size_t slot = hash(cell) & (tableSize - 1);
        while (m_table[slot] >= 0)
            slot = (slot + 1) & (tableSize - 1);
        m_table[slot] = int(m_cells.size());
        m_cells.push_back(cell);
        m_cellBegin.push_back(int(run));
        run = end;
    }
    // The closing entry gives the last cell an end too, since start() reads the entry after the
    // cell's own.
    m_cellBegin.push_back(int(cells.size()));
    std::vector<Filed>().swap(cells);

    // Each block's edges reach as far out as any of its rectangles' do.
    for (std::size_t span = m_filedEdges.size(); span > 1;
         span = (span + BlockSize - 1) / BlockSize) {
        // The reference into m_blocks holds only until the push_back below, which may move the
        // elements; the new level is therefore finished first.
        const std::pmr::vector<Edges> &below = m_blocks.empty() ? m_filedEdges : m_blocks.back();
        std::pmr::vector<Edges> level(m_blocks.get_allocator());
        level.reserve((below.size() + BlockSize - 1) / BlockSize);
        for (std::size_t first = 0; first < below.size(); first += BlockSize) {
            Edges sum = below[first];
            const std::size_t end = std::min(below.size(), first + BlockSize);
            for (std::size_t k = first + 1; k < end; ++k) {
                sum.left = std::min(sum.left, below[k].left);
                sum.right = std::max(sum.right, below[k].right);
                sum.top = std::min(sum.top, below[k].top);
                sum.bottom = std::max(sum.bottom, below[k].bottom);
            }
            level.push_back(sum);
        }
        m_blocks.push_back(std::move(level));
    }
}

ContainmentIndex::Edges ContainmentIndex::edgesOf(const QRectF &rect)
{
    Edges edges;
    edges.left = edges.right = rect.x();
    // A negative width reaches to the left: x = 10 with width -4 gives left 6 and right 10.
    if (rect.width() < 0)
        edges.left += rect.width();
    else
        edges.right += rect.width();
    edges.top = edges.bottom = rect.y();
    if (rect.height() < 0)
        edges.top += rect.height();
    else
        edges.bottom += rect.height();
    return edges;
}

// Necessary but not sufficient for a block: its edges may come from different rectangles, so a
// pass only means that the block has to be looked into. A failure rules out every rectangle in it.
bool ContainmentIndex::mayContain(const Edges &outer, const Edges &inner)
{
    // Filed rectangles and queries that reach the cells have edges that are numbers.
    return outer.left <= inner.left && outer.right >= inner.right && outer.top <= inner.top
           && outer.bottom >= inner.bottom;
}

double ContainmentIndex::cellSize(int level) const
{
    return std::ldexp(m_base, level);
}

// The finest level whose cells are at least as wide as the rectangle's longer side. With a base of
// 1, sizes 3 and 4 both give level 2, whose cells are 4 wide. A size that is not finite gives -1.
int ContainmentIndex::levelOf(const QRectF &rect) const
{
    const double size = std::max(std::abs(rect.width()), std::abs(rect.height()));
    if (!std::isfinite(size))
        return -1;
    int level = 0;
    while (level < LevelCount && cellSize(level) < size)
        ++level;
    return level < LevelCount ? level : -1;
}

std::uint64_t ContainmentIndex::hash(const Cell &cell)
{
    // splitmix64 over blocks of 4 by 2 cells, and the cell's place within its block below
    // that: a query looks at 2 by 2 neighbouring cells, and the next query at the cells
    // beside them, which then mostly share a stretch of slots instead of each costing a
    // fetch from memory. The blocks are spread, so that they do not crowd one stretch.
    auto mix = [](std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    const auto x = std::uint64_t(cell.x);
    const auto y = std::uint64_t(cell.y);
    std::uint64_t h = mix(std::uint64_t(cell.level) + 0x9E3779B97F4A7C15ull);
    h = mix(h ^ (x >> 2));
    h = mix(h ^ (y >> 1));
    // Cell x = 5, y = 3 is in block (1, 1) at place 4 + 1 = 5 of 8. Negative coordinates work as
    // well, since the unsigned value of -1 still ends in binary 11.
    return (h << 3) | ((y & 1) << 2) | (x & 3);
}

// The number of the cell, or -1 if nothing is filed there. Probes slot by slot just as the
// constructor did; the search ends because at least half of the slots are empty.
int ContainmentIndex::find(const Cell &cell) const
{
    const std::size_t mask = m_table.size() - 1;
    for (std::size_t slot = hash(cell) & mask;; slot = (slot + 1) & mask) {
        const int number = m_table[slot];
        if (number < 0 || m_cells[std::size_t(number)] == cell)
            return number;
    }
}

// The first position in [from, to) whose rectangle contains self, or to if there is none. Only
// self is left out: another rectangle with the same edges, if it has width and height, counts as a
// container.
std::size_t ContainmentIndex::firstContaining(std::size_t from, std::size_t to, int self) const
{
    const QRectF &rect = m_rects[std::size_t(self)];
    const Edges inner = edgesOf(rect);
    std::size_t at = from;
    while (at < to) {
        // The largest block starting here, within the range, that cannot hold the query is
        // passed over whole.
        std::size_t span = 1;
        // Climbs from narrow to wide blocks and stops at the first that is misaligned, runs past
        // the range or may hold the query. No wider block could do better, since it includes the
        // narrower one.
        for (const std::pmr::vector<Edges> &level : m_blocks) {
            const std::size_t wider = span * BlockSize;
            if (at % wider != 0 || at + wider > to || mayContain(level[at / wider], inner))
                break;
            span = wider;
        }
        if (span > 1) {
            at += span;
            continue;
        }
        const int candidate = m_filed[at];
        if (candidate != self && m_rects[std::size_t(candidate)].contains(rect))
            return at;
        ++at;
    }
    return to;
}

void ContainmentIndex::Search::start(int self, int above)
{
    // Containers with a rank up to and including above are skipped, here and in each cell.
    const ContainmentIndex &index = m_index;
    m_self = self;
    m_cursors.clear();
    const auto &unfiled = index.m_unfiled;
    m_unfiledAt = std::size_t(
            std::partition_point(unfiled.begin(), unfiled.end(),
                                 [&](int rect) { return index.m_rank[std::size_t(rect)] <= above; })
            - unfiled.begin());
    advanceUnfiled();

    if (!(index.m_base > 0.0))
        return;
    const QRectF &inner = index.m_rects[std::size_t(self)];
    // A container is at least as large as the query, so it cannot be filed on a finer level.
    const int first = std::max(0, index.levelOf(inner));
    const QPointF centre = inner.center();
    for (int level = first; level < LevelCount; ++level) {
        if (!index.m_levelUsed[std::size_t(level)])
            continue;
        const double size = index.cellSize(level);
        // A container's centre lies within half its size, at most half a cell, of any point
        // it contains.
        const double x0 = std::floor((centre.x() - size / 2) / size);
        // The range is one cell wide, so it touches two columns: with cells of 4 and a centre at 5
        // it runs from 0.75 to 1.75, columns 0 and 1.
        const double x1 = std::floor((centre.x() + size / 2) / size);
        const double y0 = std::floor((centre.y() - size / 2) / size);
        const double y1 = std::floor((centre.y() + size / 2) / size);
        if (!(std::abs(x0) < CellLimit && std::abs(x1) < CellLimit && std::abs(y0) < CellLimit
              && std::abs(y1) < CellLimit))
            continue;
        for (auto cy = std::int64_t(y0); cy <= std::int64_t(y1); ++cy) {
            for (auto cx = std::int64_t(x0); cx <= std::int64_t(x1); ++cx) {
                const int number = index.find(Cell{level, cx, cy});
                if (number < 0)
                    continue;
                const auto begin
                        = index.m_filedRank.begin() + index.m_cellBegin[std::size_t(number)];
                const auto end
                        = index.m_filedRank.begin() + index.m_cellBegin[std::size_t(number) + 1];
                // With ranks 2, 5, 9 and above = 5, the range begins at 9.
                const auto from = std::size_t(std::upper_bound(begin, end, above)
                                              - index.m_filedRank.begin());
                const auto to = std::size_t(end - index.m_filedRank.begin());
                const std::size_t at = index.firstContaining(from, to, self);
                if (at < to)
                    m_cursors.push_back({at, to});
            }
        }
    }
}

// Leaves m_unfiledAt on a container of the query or at the end of the list, so that next() can
// compare its rank without testing it again.
void ContainmentIndex::Search::advanceUnfiled()
{
    const ContainmentIndex &index = m_index;
    const QRectF &inner = index.m_rects[std::size_t(m_self)];
    while (m_unfiledAt < index.m_unfiled.size()) {
        const int candidate = index.m_unfiled[m_unfiledAt];
        if (candidate != m_self && index.m_rects[std::size_t(candidate)].contains(inner))
            return;
        ++m_unfiledAt;
    }
}

// Returns the number of the container with the lowest rank not yet given, or -1 when none is left,
// and again -1 on later calls.
int ContainmentIndex::Search::next()
{
    const ContainmentIndex &index = m_index;
    // Few cells hold containers of one rectangle: the lowest is found by looking at each.
    int bestRank = INT_MAX;
    Cursor *best = nullptr;
    for (Cursor &cursor : m_cursors) {
        const int rank = index.m_filedRank[cursor.at];
        // INT_MAX stands for no cursor found, so ranks have to stay below it.
        if (rank < bestRank) {
            bestRank = rank;
            best = &cursor;
        }
    }
    if (m_unfiledAt < index.m_unfiled.size()) {
        const int candidate = index.m_unfiled[m_unfiledAt];
        if (index.m_rank[std::size_t(candidate)] < bestRank) {
            ++m_unfiledAt;
            advanceUnfiled();
            return candidate;
        }
    }
    if (!best)
        return -1;
    const int candidate = index.m_filed[best->at];
    best->at = index.firstContaining(best->at + 1, best->end, m_self);
    // A spent cursor must go, since its position now belongs to another cell or lies past the end.
    // The last one takes its place; their order does not matter, as each call looks at them all.
    if (best->at == best->end) {
        *best = m_cursors.back();
        m_cursors.pop_back();
    }
    return candidate;
}

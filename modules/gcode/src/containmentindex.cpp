#include "containmentindex_p.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

bool ContainmentIndex::Cell::operator<(const Cell &other) const
{
    if (level != other.level)
        return level < other.level;
    if (y != other.y)
        return y < other.y;
    return x < other.x;
}

ContainmentIndex::ContainmentIndex(std::span<const QRectF> rects, std::span<const int> rank,
                                   std::pmr::memory_resource *memory)
    : m_rects(rects)
    , m_rank(rank)
    , m_cellOf(rects.size(), memory)
    , m_filed(memory)
    , m_unfiled(memory)
    , m_cells(memory)
    , m_cellBegin(memory)
    , m_table(memory)
    , m_levelUsed(LevelCount, false, memory)
    , m_answerBegin(memory)
    , m_answers(memory)
{
    const int count = int(rects.size());
    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0.0;
    for (const QRectF &rect : rects) {
        const double size = std::max(std::abs(rect.width()), std::abs(rect.height()));
        if (std::isfinite(size) && size > 0.0) {
            smallest = std::min(smallest, size);
            largest = std::max(largest, size);
        }
    }
    if (largest > 0.0) {
        // Levels double in size; rectangles far smaller than the largest share the finest.
        m_base = std::max(smallest, std::ldexp(largest, -(LevelCount - 4)));
        for (int i = 0; i < count; ++i) {
            const QRectF &rect = rects[std::size_t(i)];
            const int level = levelOf(rect);
            if (level < 0)
                continue;
            const QPointF centre = rect.center();
            const double size = cellSize(level);
            const double cx = std::floor(centre.x() / size);
            const double cy = std::floor(centre.y() / size);
            if (!(std::abs(cx) < CellLimit) || !(std::abs(cy) < CellLimit))
                continue;
            m_cellOf[std::size_t(i)] = Cell{level, std::int64_t(cx), std::int64_t(cy)};
        }
    }

    // Grouped by cell, in rectangle order within a cell. Each cell is sorted beside its
    // rectangle's number, so that the sort does not look each one up.
    struct Filed
    {
        Cell cell;
        int rect;
        bool operator<(const Filed &other) const
        {
            return cell < other.cell || (cell == other.cell && rect < other.rect);
        }
    };
    std::pmr::vector<Filed> filed(memory);
    filed.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        if (m_cellOf[std::size_t(i)].level < 0)
            m_unfiled.push_back(i);
        else
            filed.push_back({m_cellOf[std::size_t(i)], i});
    }
    std::sort(filed.begin(), filed.end());
    m_filed.reserve(filed.size());
    for (const Filed &entry : filed)
        m_filed.push_back(entry.rect);

    // Half full at most, counting the cells rather than the rectangles filed in them.
    std::size_t cells = 0;
    for (std::size_t i = 0; i < filed.size(); ++i)
        cells += (i == 0 || !(filed[i].cell == filed[i - 1].cell)) ? 1 : 0;
    std::pmr::vector<Filed>(memory).swap(filed);
    std::size_t tableSize = 16;
    while (tableSize < cells * 2)
        tableSize *= 2;
    m_table.assign(tableSize, -1);
    m_cells.reserve(cells);
    m_cellBegin.reserve(cells + 1);
    for (std::size_t run = 0; run < m_filed.size();) {
        const Cell cell = m_cellOf[std::size_t(m_filed[run])];
        std::size_t end = run + 1;
        while (end < m_filed.size() && m_cellOf[std::size_t(m_filed[end])] == cell)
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
    m_cellBegin.push_back(int(m_filed.size()));

    // Answer in cell order, so that neighbouring queries share the cells they look at, then
    // lay the answers out by rectangle.
    std::pmr::vector<std::pair<int, int>> pairs(memory); // (rectangle, container)
    // Most contours of a drawing lie in another one; growing from a few would copy the pairs
    // again and again.
    pairs.reserve(std::size_t(count));
    std::vector<int> found;
    auto answer = [&](int i) {
        collect(i, found);
        for (int container : found)
            pairs.emplace_back(i, container);
    };
    for (int i : m_filed)
        answer(i);
    for (int i : m_unfiled)
        answer(i);
    m_answerBegin.assign(std::size_t(count) + 1, 0);
    for (const auto &pair : pairs)
        ++m_answerBegin[std::size_t(pair.first) + 1];
    std::partial_sum(m_answerBegin.begin(), m_answerBegin.end(), m_answerBegin.begin());
    m_answers.resize(pairs.size());
    std::pmr::vector<int> next(m_answerBegin.begin(), m_answerBegin.end() - 1, memory);
    // Each rectangle's answers were collected in one go and by ascending rank; they stay so.
    for (const auto &pair : pairs)
        m_answers[std::size_t(next[std::size_t(pair.first)]++)] = pair.second;

    // Only the answers are asked for from here on; what found them goes back to the
    // allocator for the steps that follow.
    std::pmr::vector<Cell>(memory).swap(m_cellOf);
    std::pmr::vector<int>(memory).swap(m_filed);
    std::pmr::vector<int>(memory).swap(m_unfiled);
    std::pmr::vector<int>(memory).swap(m_table);
    std::pmr::vector<Cell>(memory).swap(m_cells);
    std::pmr::vector<int>(memory).swap(m_cellBegin);
}

double ContainmentIndex::cellSize(int level) const
{
    return std::ldexp(m_base, level);
}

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
    return (h << 3) | ((y & 1) << 2) | (x & 3);
}

int ContainmentIndex::find(const Cell &cell) const
{
    const std::size_t mask = m_table.size() - 1;
    for (std::size_t slot = hash(cell) & mask;; slot = (slot + 1) & mask) {
        const int number = m_table[slot];
        if (number < 0 || m_cells[std::size_t(number)] == cell)
            return number;
    }
}

void ContainmentIndex::collect(int self, std::vector<int> &result) const
{
    result.clear();
    const QRectF &inner = m_rects[std::size_t(self)];
    auto consider = [&](int candidate) {
        if (candidate != self && m_rects[std::size_t(candidate)].contains(inner))
            result.push_back(candidate);
    };
    for (int candidate : m_unfiled)
        consider(candidate);

    if (m_base > 0.0) {
        const int first = std::max(0, levelOf(inner));
        const QPointF centre = inner.center();
        for (int level = first; level < LevelCount; ++level) {
            if (!m_levelUsed[std::size_t(level)])
                continue;
            const double size = cellSize(level);
            // A container's centre lies within half its size, at most half a cell, of any
            // point it contains.
            const double x0 = std::floor((centre.x() - size / 2) / size);
            const double x1 = std::floor((centre.x() + size / 2) / size);
            const double y0 = std::floor((centre.y() - size / 2) / size);
            const double y1 = std::floor((centre.y() + size / 2) / size);
            if (!(std::abs(x0) < CellLimit && std::abs(x1) < CellLimit && std::abs(y0) < CellLimit
                  && std::abs(y1) < CellLimit))
                continue;
            for (auto cy = std::int64_t(y0); cy <= std::int64_t(y1); ++cy) {
                for (auto cx = std::int64_t(x0); cx <= std::int64_t(x1); ++cx) {
                    const int number = find(Cell{level, cx, cy});
                    if (number < 0)
                        continue;
                    const int end = m_cellBegin[std::size_t(number) + 1];
                    for (int k = m_cellBegin[std::size_t(number)]; k < end; ++k)
                        consider(m_filed[std::size_t(k)]);
                }
            }
        }
    }
    std::sort(result.begin(), result.end(),
              [this](int a, int b) { return m_rank[std::size_t(a)] < m_rank[std::size_t(b)]; });
}

std::span<const int> ContainmentIndex::containersOf(int self) const
{
    const auto begin = m_answers.begin() + m_answerBegin[std::size_t(self)];
    const auto end = m_answers.begin() + m_answerBegin[std::size_t(self) + 1];
    return {begin, end};
}

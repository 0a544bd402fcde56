#pragma once

#include <QRectF>

#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

// Finds the rectangles that contain a given rectangle without comparing it with every one.
// Each rectangle is filed in one cell of the grid level whose cells are at least as large as
// the rectangle, by its centre; a containing rectangle is at least as large as the one it
// contains, so a query looks at the few cells around the query's centre on each level from
// the query's own level up. All answers are worked out when the index is made, taking the
// rectangles cell by cell, so that neighbouring queries run one after the other.
class ContainmentIndex
{
public:
    // rects and rank (a distinct number per rectangle) must outlive the index; its records
    // come from memory.
    ContainmentIndex(std::span<const QRectF> rects, std::span<const int> rank,
                     std::pmr::memory_resource *memory);

    // Indexes of the rectangles (other than self) for which QRectF::contains(rects[self])
    // holds, by ascending rank. Valid while the index exists.
    std::span<const int> containersOf(int self) const;

private:
    static constexpr int LevelCount = 48;
    static constexpr double CellLimit = 1e15;

    struct Cell
    {
        int level = -1;
        std::int64_t x = 0;
        std::int64_t y = 0;
        bool operator==(const Cell &other) const = default;
        bool operator<(const Cell &other) const;
    };

    int levelOf(const QRectF &rect) const;
    double cellSize(int level) const;
    static std::uint64_t hash(const Cell &cell);
    // The number of the filed cell, or -1 where nothing is filed.
    int find(const Cell &cell) const;
    void collect(int self, std::vector<int> &result) const;

    std::span<const QRectF> m_rects;
    std::span<const int> m_rank;
    double m_base = 0.0;
    std::pmr::vector<Cell> m_cellOf;
    std::pmr::vector<int> m_filed;     // filed rectangles, grouped by cell
    std::pmr::vector<int> m_unfiled;   // rectangles the grid cannot place, checked on every query
    std::pmr::vector<Cell> m_cells;    // the cells that hold filed rectangles, in order
    std::pmr::vector<int> m_cellBegin; // cell k holds m_filed[m_cellBegin[k] .. m_cellBegin[k + 1])
    // Open addressing over the cells by number, -1 where free: a slot of a few bytes keeps
    // the table of a large drawing small enough to stay near.
    std::pmr::vector<int> m_table;
    std::pmr::vector<bool> m_levelUsed;
    std::pmr::vector<int>
            m_answerBegin; // answers of rectangle i: m_answers[begin[i] .. begin[i + 1])
    std::pmr::vector<int> m_answers;
};

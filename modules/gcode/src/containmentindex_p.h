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
// the query's own level up. Containers are asked for one at a time, by ascending rank: nested
// drawings (frames in frames, lines drawn over each other) can have a number of containing
// pairs that grows with the square of the count, while a sort needs only the first few of
// each rectangle's.
class ContainmentIndex
{
    struct Edges;

public:
    // rects and rank (a distinct number per rectangle) must outlive the index; its records
    // come from memory. Only the rectangles that `eligible` marks are looked at as containers;
    // an empty `eligible` marks all.
    ContainmentIndex(std::span<const QRectF> rects, std::span<const int> rank,
                     std::span<const std::uint8_t> eligible, std::pmr::memory_resource *memory);

    // The containers of one rectangle, one at a time: each one (other than the rectangle
    // itself) for which QRectF::contains(rects[self]) holds, by ascending rank. Made once and
    // started again for every rectangle, so that its records are reused.
    class Search
    {
    public:
        explicit Search(const ContainmentIndex &index)
            : m_index(index)
        {}
        // From the container of lowest rank above `above`.
        void start(int self, int above);
        // The next container, or -1 when there is none.
        int next();

    private:
        // A filed cell's run of rectangles, at the next one that contains the query.
        struct Cursor
        {
            std::size_t at;
            std::size_t end;
        };
        void advanceUnfiled();

        const ContainmentIndex &m_index;
        int m_self = -1;
        std::vector<Cursor> m_cursors;
        std::size_t m_unfiledAt = 0; // at the next unfiled container, or past the end
    };

private:
    static constexpr int LevelCount = 48;
    static constexpr double CellLimit = 1e15;
    // Filed rectangles are summed up in blocks of this many, and blocks in blocks of as many
    // again, so that a run of rectangles none of which can hold the query is passed over whole.
    static constexpr std::size_t BlockSize = 8;

    struct Cell
    {
        int level = -1;
        std::int64_t x = 0;
        std::int64_t y = 0;
        bool operator==(const Cell &other) const = default;
        bool operator<(const Cell &other) const;
    };

    // Edges as QRectF::contains works them out: a rectangle of negative size reaches back.
    struct Edges
    {
        double left = 0.0;
        double right = 0.0;
        double top = 0.0;
        double bottom = 0.0;
    };

    static Edges edgesOf(const QRectF &rect);
    // False only where no rectangle the edges sum up can contain the query.
    static bool mayContain(const Edges &outer, const Edges &inner);

    int levelOf(const QRectF &rect) const;
    double cellSize(int level) const;
    static std::uint64_t hash(const Cell &cell);
    // The number of the filed cell, or -1 where nothing is filed.
    int find(const Cell &cell) const;
    // The first place in [from, to) of m_filed whose rectangle contains rects[self], or to.
    std::size_t firstContaining(std::size_t from, std::size_t to, int self) const;

    std::span<const QRectF> m_rects;
    std::span<const int> m_rank;
    double m_base = 0.0;
    // Filed rectangles grouped by cell, by ascending rank within a cell, with their ranks and
    // edges beside them.
    std::pmr::vector<int> m_filed;
    std::pmr::vector<int> m_filedRank;
    std::pmr::vector<Edges> m_filedEdges;
    // m_blocks[k][j] sums up m_filed[j * 8^(k+1) .. (j + 1) * 8^(k+1)).
    std::pmr::vector<std::pmr::vector<Edges>> m_blocks;
    std::pmr::vector<int> m_unfiled;   // rectangles the grid cannot place, by ascending rank
    std::pmr::vector<Cell> m_cells;    // the cells that hold filed rectangles, in order
    std::pmr::vector<int> m_cellBegin; // cell k holds m_filed[m_cellBegin[k] .. m_cellBegin[k + 1])
    // Open addressing over the cells by number, -1 where free: a slot of a few bytes keeps
    // the table of a large drawing small enough to stay near.
    std::pmr::vector<int> m_table;
    std::pmr::vector<bool> m_levelUsed;
};

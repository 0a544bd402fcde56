/*
 * Shrinks a grey byte picture to floats by averaging areas and enlarges a float picture
 * bilinearly, either one for a chosen range of output rows. The constructors work out source
 * positions and weights for the two sizes, and the const methods then only read these tables, so
 * strips can be computed independently. For a strip of the reduction, sourceRows tells which grey
 * rows reduce will read. The enlargement takes its small picture whole, but its output holds just
 * the strip.
 */
#include "gridsearch_p.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// Both classes follow the library's own arithmetic step by step (the same weights, rounded to
// float the same way, summed in the same order), so that a strip gives exactly what the whole
// picture gives. This file is built without contracting a * b + c into one rounding, which the
// library's baseline code does not do either.
namespace GridSearch {

namespace {

// The library's scale: the inverse of the inverse, not from / to.
double scaleOf(int from, int to)
{
    return 1.0 / (double(to) / from);
}

} // namespace

// Lists which source elements each target element averages, and with what share: a partly covered
// one on the left, the whole ones, then a partly covered one on the right. From 5 to 2 the scale
// is 2.5: target 0 takes sources 0 and 1 at 0.4 and 2 at 0.2, target 1 takes 2 at 0.2 and 3 and 4
// at 0.4. Entries ascend by target and, within it, by source; sourceRows and the row index rely on
// that order.
std::vector<AreaReduction::Weight> AreaReduction::weights(int from, int to, double scale)
{
    std::vector<Weight> weights;
    weights.reserve(size_t(from) + size_t(to) * 2);
    for (int d = 0; d < to; ++d) {
        const double start = d * scale;
        const double end = start + scale;
        // The last cell is cut at the picture's end, so that its weights still add up to about 1.
        const double cell = std::min(scale, from - start);
        int first = int(std::ceil(start));
        int last = int(std::floor(end));
        // Keeps the index inside the source. In the 5 to 2 example target 1 ends at 5, so last
        // becomes 4 and the right-hand entry below takes that element whole.
        last = std::min(last, from - 1);
        first = std::min(first, last);
        // Overlaps up to a thousandth of an element are dropped, so rounding in start or end adds
        // no stray neighbour.
        if (first - start > 1e-3)
            weights.push_back({d, first - 1, float((first - start) / cell)});
        for (int s = first; s < last; ++s)
            weights.push_back({d, s, float(1.0 / cell)});
        if (end - last > 1e-3)
            weights.push_back({d, last, float(std::min(std::min(end - last, 1.0), cell) / cell)});
    }
    return weights;
}

AreaReduction::AreaReduction(cv::Size from, cv::Size to)
    : m_from(from)
    , m_to(to)
{
    const double scaleX = scaleOf(from.width, to.width);
    const double scaleY = scaleOf(from.height, to.height);
    const int blockX = cv::saturate_cast<int>(scaleX);
    const int blockY = cv::saturate_cast<int>(scaleY);
    // Whole-number scales on both axes take the block path, which needs no weight tables. One
    // fractional axis is enough to send both through the weights.
    if (std::abs(scaleX - blockX) < DBL_EPSILON && std::abs(scaleY - blockY) < DBL_EPSILON) {
        m_blockX = blockX;
        m_blockY = blockY;
        return;
    }
    m_columns = weights(from.width, to.width, scaleX);
    m_rows = weights(from.height, to.height, scaleY);
    // Row r owns the weights from m_firstWeight[r] up to m_firstWeight[r + 1]. The extra last
    // entry keeps the total, closing the final row, and walking backwards leaves the lowest index
    // of each row.
    m_firstWeight.assign(size_t(to.height) + 1, int(m_rows.size()));
    for (int k = int(m_rows.size()) - 1; k >= 0; --k)
        m_firstWeight[size_t(m_rows[size_t(k)].to)] = k;
}

cv::Range AreaReduction::sourceRows(cv::Range rows) const
{
    if (m_blockY > 0)
        return {rows.start * m_blockY, rows.end * m_blockY};
    // The range must not be empty here, since its last row's final weight is looked up.
    // Neighbouring strips can share a source row: from 5 to 2, row 0 needs 0 to 2 and row 1 needs
    // 2 to 4.
    return {m_rows[size_t(m_firstWeight[size_t(rows.start)])].from,
            m_rows[size_t(m_firstWeight[size_t(rows.end)] - 1)].from + 1};
}

// Row 0 of grey is source row first, while out is indexed by the row of the whole reduced picture
// and must already be allocated.
void AreaReduction::reduce(const cv::Mat &grey, int first, cv::Range rows, cv::Mat &out) const
{
    const int width = m_to.width;
    if (m_blockX > 0) {
        // Sums of whole numbers below 2^24 are exact in float in any order; the library's
        // block sum then takes the scale once.
        const float scale = 1.f / float(m_blockX * m_blockY);
        std::vector<int> sums(static_cast<size_t>(width));
        for (int r = rows.start; r < rows.end; ++r) {
            std::fill(sums.begin(), sums.end(), 0);
            for (int y = r * m_blockY; y < (r + 1) * m_blockY; ++y) {
                const uchar *source = grey.ptr<uchar>(y - first);
                for (int x = 0; x < width; ++x) {
                    int sum = 0;
                    for (int i = x * m_blockX; i < (x + 1) * m_blockX; ++i)
                        sum += source[i];
                    sums[size_t(x)] += sum;
                }
            }
            float *reduced = out.ptr<float>(r);
            for (int x = 0; x < width; ++x)
                reduced[x] = float(sums[size_t(x)]) * scale;
        }
        return;
    }
    std::vector<float> line(static_cast<size_t>(width));
    std::vector<float> sum(static_cast<size_t>(width));
    for (int r = rows.start; r < rows.end; ++r) {
        for (int k = m_firstWeight[size_t(r)]; k < m_firstWeight[size_t(r) + 1]; ++k) {
            const Weight &row = m_rows[size_t(k)];
            const uchar *source = grey.ptr<uchar>(row.from - first);
            std::fill(line.begin(), line.end(), 0.f);
            for (const Weight &column : m_columns)
                line[size_t(column.to)] += float(source[column.from]) * column.weight;
            const float beta = row.weight;
            // The first source row overwrites sum, which still holds the previous output row.
            if (k == m_firstWeight[size_t(r)])
                for (int x = 0; x < width; ++x)
                    sum[size_t(x)] = beta * line[size_t(x)];
            else
                for (int x = 0; x < width; ++x)
                    sum[size_t(x)] += beta * line[size_t(x)];
        }
        std::copy(sum.begin(), sum.end(), out.ptr<float>(r));
    }
}

LinearEnlargement::LinearEnlargement(cv::Size from, cv::Size to)
    : m_from(from)
    , m_to(to)
    , m_twoTaps(to.width)
{
    const double scaleX = scaleOf(from.width, to.width);
    const double scaleY = scaleOf(from.height, to.height);
    for (int x = 0; x < to.width; ++x) {
        // Pixel centres are matched. From 2 to 4, targets 0 to 3 fall at -0.25, 0.25, 0.75 and
        // 1.25; the outer two are moved onto columns 0 and 1 with fraction 0.
        float fraction = float((x + 0.5) * scaleX - 0.5);
        int column = int(std::floor(fraction));
        fraction -= float(column);
        if (column < 0) {
            fraction = 0.f;
            column = 0;
        }
        if (column + 1 >= from.width) {
            // Marks the first target without a right-hand neighbour. Columns never decrease with
            // x, so enlarge can read source[c + 1] before this point and must read a single column
            // from it on.
            m_twoTaps = std::min(m_twoTaps, x);
            if (column >= from.width - 1) {
                fraction = 0.f;
                column = from.width - 1;
            }
        }
        m_column.push_back(column);
        m_left.push_back(1.f - fraction);
        m_right.push_back(fraction);
    }
    // Rows are not moved inside at the edges: the rows outside are the edge rows.
    for (int y = 0; y < to.height; ++y) {
        float fraction = float((y + 0.5) * scaleY - 0.5);
        const int row = int(std::floor(fraction));
        fraction -= float(row);
        m_row.push_back(row);
        m_above.push_back(1.f - fraction);
        m_below.push_back(fraction);
    }
}

// Row 0 of out is rows.start. The caller lends widened as scratch memory, so calls running at the
// same time need one each.
void LinearEnlargement::enlarge(const cv::Mat &small, cv::Range rows, cv::Mat &out,
                                cv::Mat &widened) const
{
    const int width = m_to.width;
    out.create(rows.size(), width, CV_32FC1);
    if (rows.empty())
        return;
    const auto clamped = [this](int row) {
        return std::clamp(row, 0, m_from.height - 1);
    };
    // The small rows these rows read, each widened once.
    const int top = clamped(m_row[size_t(rows.start)]);
    // Source rows never decrease with y, so the first and last output rows bound all that is read.
    const int bottom = clamped(m_row[size_t(rows.end - 1)] + 1);
    widened.create(bottom - top + 1, width, CV_32FC1);
    for (int s = top; s <= bottom; ++s) {
        const float *source = small.ptr<float>(s);
        float *wide = widened.ptr<float>(s - top);
        int x = 0;
        for (; x < m_twoTaps; ++x) {
            const int c = m_column[size_t(x)];
            wide[x] = source[c] * m_left[size_t(x)] + source[c + 1] * m_right[size_t(x)];
        }
        for (; x < width; ++x)
            wide[x] = source[m_column[size_t(x)]];
    }
    for (int y = rows.start; y < rows.end; ++y) {
        // At an edge both can be the same row: from 2 to 4, output row 0 has m_row -1 and blends
        // row 0 with itself at 0.25 and 0.75.
        const float *above = widened.ptr<float>(clamped(m_row[size_t(y)]) - top);
        const float *below = widened.ptr<float>(clamped(m_row[size_t(y)] + 1) - top);
        const float a = m_above[size_t(y)];
        const float b = m_below[size_t(y)];
        float *enlarged = out.ptr<float>(y - rows.start);
        for (int x = 0; x < width; ++x)
            enlarged[x] = above[x] * a + below[x] * b;
    }
}

} // namespace GridSearch

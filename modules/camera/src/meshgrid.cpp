/*
 * Expands a coarse grid of control points into dense float maps, one value per output pixel, by
 * spline interpolation in two passes. A spline along each grid row is evaluated at an output
 * column; the results are the knot values of a spline down that column, which is evaluated at each
 * output row. Two-channel values are handled as two independent maps. The columns are computed in
 * parallel bands that write separate parts of the result, and on request the rectangle that
 * differs from the previous contents of the map is reported.
 */
#include "meshgrid.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cstring>

// Stores for knot k the polynomial y + b·t + c·t² + d·t³, with t measured from that knot. The
// knots must be ascending and distinct, since their distances are divisors and findClosest
// searches them by bisection. If the lists differ in length, the surplus of the longer one is
// ignored.
void Spline::setPoints(const std::vector<double> &x, const std::vector<double> &y, SplineType type)
{
    m_type = type;
    const size_t n = std::min(x.size(), y.size());
    m_x.assign(x.begin(), x.begin() + std::ptrdiff_t(n));
    m_y.assign(y.begin(), y.begin() + std::ptrdiff_t(n));
    m_b.assign(n, 0.0);
    m_c.assign(n, 0.0);
    m_d.assign(n, 0.0);
    m_c0 = 0.0;
    // A single point keeps zero coefficients and so evaluates to its y everywhere.
    if (n < 2)
        return;

    const auto h = [this](size_t i) {
        return m_x[i + 1] - m_x[i];
    };
    const auto slope = [this, &h](size_t i) {
        return (m_y[i + 1] - m_y[i]) / h(i);
    };

    switch (type) {
    case Linear:
        for (size_t i = 0; i + 1 < n; ++i)
            m_b[i] = slope(i);
        // The last knot starts no piece of its own; its slope serves values beyond it, continuing
        // the last line.
        m_b[n - 1] = m_b[n - 2];
        break;
    case Cubic: {
        cv::Mat a = cv::Mat::zeros(int(n), int(n), CV_64F);
        cv::Mat r = cv::Mat::zeros(int(n), 1, CV_64F);
        // An inner row states that the slopes of the two neighbouring pieces agree at knot i, with
        // the c values as unknowns.
        for (size_t i = 1; i + 1 < n; ++i) {
            const int row = int(i);
            a.at<double>(row, row - 1) = h(i - 1) / 3.0;
            a.at<double>(row, row) = 2.0 * (h(i - 1) + h(i)) / 3.0;
            a.at<double>(row, row + 1) = h(i) / 3.0;
            r.at<double>(row) = slope(i) - slope(i - 1);
        }
        // The end rows state that the second derivative, 2c, equals the given end value.
        a.at<double>(0, 0) = 2.0;
        a.at<double>(int(n) - 1, int(n) - 1) = 2.0;
        r.at<double>(0) = leftValue;
        r.at<double>(int(n) - 1) = rightValue;
        // The factorisation reads only the lower triangle and gives all zeros when it fails,
        // which makes the pieces straight lines between the knots. Kept as it is: the stored
        // calibrations were made with these maps.
        cv::Mat c;
        cv::solve(a, r, c, cv::DECOMP_CHOLESKY);
        for (size_t i = 0; i < n; ++i)
            m_c[i] = c.at<double>(int(i));
        // Whatever c holds, this choice of b and d makes a piece end at the next knot's y. With c
        // all zero, knots 0 and 10 and values 0 and 5 give b = 0.5 and d = 0.
        for (size_t i = 0; i + 1 < n; ++i) {
            m_d[i] = (m_c[i + 1] - m_c[i]) / (3.0 * h(i));
            m_b[i] = slope(i) - (2.0 * m_c[i] + m_c[i + 1]) * h(i) / 3.0;
        }
        const double hl = h(n - 2);
        m_d[n - 1] = 0.0;
        // The slope of the last piece at its far end. As c and d are zero there, the curve goes on
        // as a straight line without a kink.
        m_b[n - 1] = 3.0 * m_d[n - 2] * hl * hl + 2.0 * m_c[n - 2] * hl + m_b[n - 2];
        m_c[n - 1] = 0.0;
        break;
    }
    case CubicHermite:
        for (size_t i = 1; i + 1 < n; ++i) {
            const double h0 = h(i - 1);
            const double h1 = h(i);
            // The slope at the knot of the parabola through it and its two neighbours. For equal
            // distances h it reduces to (y[i + 1] - y[i - 1]) / (2h).
            m_b[i] = h0 / (h1 * (h0 + h1)) * m_y[i + 1] - h1 / (h0 * (h0 + h1)) * m_y[i - 1]
                     + (h1 - h0) / (h0 * h1) * m_y[i];
        }
        if (n == 2) {
            // No inner knot to estimate a slope from: the chord.
            m_b[0] = m_b[1] = slope(0);
        } else {
            // Solved so that the second derivative at the two ends equals leftValue and
            // rightValue. Both lines read the inner slopes, so the loop has to run first.
            m_b[0] = 0.5 * (-m_b[1] - 0.5 * leftValue * h(0) + 3.0 * slope(0));
            m_b[n - 1] = 0.5 * (3.0 * slope(n - 2) + 0.5 * rightValue * h(n - 2) - m_b[n - 2]);
        }
        // setCoeffsFromB leaves the last knot alone, so its c and d are set here; c is half the
        // second derivative.
        m_c[n - 1] = 0.5 * rightValue;
        m_d[n - 1] = 0.0;
        setCoeffsFromB();
        break;
    }
    m_c0 = m_c[0];
}

// Derives c and d of each piece from the y values and slopes at its two ends, so m_b must be
// complete before the call. For h = 1, y from 0 to 1 and slopes of 0 it gives c = 3 and d = -2.
void Spline::setCoeffsFromB()
{
    const size_t n = std::min({m_x.size(), m_y.size(), m_b.size(), m_c.size(), m_d.size()});
    for (size_t i = 0; i + 1 < n; ++i) {
        const double h = m_x[i + 1] - m_x[i];
        m_c[i] = (3.0 * (m_y[i + 1] - m_y[i]) / h - (2.0 * m_b[i] + m_b[i + 1])) / h;
        m_d[i] = ((m_b[i + 1] - m_b[i]) / (3.0 * h) - 2.0 / 3.0 * m_c[i]) / h;
    }
}

int Spline::findClosest(double x) const
{
    // upper_bound finds the first knot greater than x, and the one before it starts the piece. For
    // knots 0, 10, 20: 9.9 gives 0, 10 gives 1, 25 gives 2, and -3 is clamped to 0.
    const auto it = std::upper_bound(m_x.begin(), m_x.end(), x);
    return std::max(int(it - m_x.begin()) - 1, 0);
}

double Spline::operator()(double x) const
{
    const size_t n = m_x.size();
    if (n == 0)
        return 0.0;
    const size_t k = size_t(findClosest(x));
    const double t = x - m_x[k];
    // Outside the knots the cubic term is dropped and the curve continues from the end knot as a
    // parabola, or as a line where c is zero.
    if (x < m_x[0])
        return (m_c0 * t + m_b[0]) * t + m_y[0];
    if (x > m_x[n - 1])
        return (m_c[n - 1] * t + m_b[n - 1]) * t + m_y[n - 1];
    return ((m_d[k] * t + m_c[k]) * t + m_b[k]) * t + m_y[k];
}

namespace {

// The Cubic system of a knot list as setPoints builds it. Its matrix depends on the knots only,
// and so does whether its factorisation fails.
bool cubicFactorisationFails(const std::vector<double> &knots)
{
    const int n = int(knots.size());
    if (n < 2)
        return false;
    cv::Mat a = cv::Mat::zeros(n, n, CV_64F);
    for (int i = 1; i + 1 < n; ++i) {
        const double h0 = knots[size_t(i)] - knots[size_t(i - 1)];
        const double h1 = knots[size_t(i + 1)] - knots[size_t(i)];
        a.at<double>(i, i - 1) = h0 / 3.0;
        a.at<double>(i, i) = 2.0 * (h0 + h1) / 3.0;
        a.at<double>(i, i + 1) = h1 / 3.0;
    }
    a.at<double>(0, 0) = 2.0;
    a.at<double>(n - 1, n - 1) = 2.0;
    cv::Mat c;
    // Four or more knots 100 apart fail: the first diagonal entry is 2 and the one beside it 33.3,
    // so the next pivot would be 133.3 - 33.3² / 2, which is negative.
    return !cv::solve(a, cv::Mat::zeros(n, 1, CV_64F), c, cv::DECOMP_CHOLESKY);
}

// The coefficients of a band of column splines, knot-major: element [k * columns + i] belongs to
// knot k of column i of the band, so that one output row reads each table contiguously.
struct ColumnSplines
{
    // The stride of the tables. It stays at the full band width even for a narrower last band.
    int columns = 0;
    std::vector<double> y, b, c, d;

    double &at(std::vector<double> &table, int knot, int column)
    {
        return table[size_t(knot) * size_t(columns) + size_t(column)];
    }
};

} // namespace

cv::Mat MeshGrid::calcSingleMeshGrid(const cv::Mat &positions, const cv::Mat &values,
                                     const cv::Size &size)
{
    cv::Mat result;
    calcSingleMeshGrid(positions, values, size, result);
    return result;
}

// Without a valid grid the result is released and the changed rectangle is empty. Passing the map
// of an earlier call as result lets changed describe the difference; otherwise it covers the whole
// map.
void MeshGrid::calcSingleMeshGrid(const cv::Mat &positions, const cv::Mat &values,
                                  const cv::Size &size, cv::Mat &result, cv::Rect *changed)
{
    if (positions.empty() || positions.type() != CV_64FC2 || values.type() != CV_64FC1
        || values.size() != positions.size() || size.width <= 0 || size.height <= 0) {
        result.release();
        if (changed)
            *changed = cv::Rect();
        return;
    }
    const int rows = positions.rows;
    const int cols = positions.cols;

    std::vector<Spline> rowSplines(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        std::vector<double> x(size_t(cols), 0.0);
        std::vector<double> y(size_t(cols), 0.0);
        for (int c = 0; c < cols; ++c) {
            x[size_t(c)] = positions.at<cv::Vec2d>(r, c)[0];
            y[size_t(c)] = values.at<double>(r, c);
        }
        rowSplines[size_t(r)].setPoints(x, y, Spline::Cubic);
    }

    std::vector<double> rowY(size_t(rows), 0.0);
    // Only the first column supplies the y of a grid row; the y of its other points is not read,
    // so a row counts as level.
    for (int r = 0; r < rows; ++r)
        rowY[size_t(r)] = positions.at<cv::Vec2d>(r, 0)[1];

    // Every column spline has the same knots, so one factorisation tells for all of them
    // whether the Cubic system fails; when it does (the usual grids), each column's pieces are
    // the straight ones setPoints would give, without a solve per column. The coefficients
    // are those of setPoints either way, and so is every evaluated value.
    const bool straight = cubicFactorisationFails(rowY);

    // The piece and the offset into it depend on the output row only.
    Spline knots;
    // Serves only to look up pieces with findClosest, hence the zero values and the Linear type,
    // which needs no equation system.
    knots.setPoints(rowY, std::vector<double>(size_t(rows), 0.0), Spline::Linear);
    std::vector<int> pieces(size_t(size.height));
    std::vector<double> offsets(size_t(size.height));
    for (int row = 0; row < size.height; ++row) {
        // Rows above the first knot get piece 0 and a negative offset: with the first knot at 10,
        // row 4 has offset -6.
        pieces[size_t(row)] = knots.findClosest(row);
        offsets[size_t(row)] = double(row) - rowY[size_t(pieces[size_t(row)])];
    }
    const double firstKnot = rowY.front();
    const double lastKnot = rowY.back();

    // Telling what changed needs the values of before.
    const bool compare = changed && result.size() == size && result.type() == CV_32FC1;
    // create keeps the existing buffer when size and type already match, so the old values are
    // still there for the comparison.
    result.create(size, CV_32FC1);
    // Bands of columns: the coefficient tables of a band stay small enough to be reused memory.
    constexpr int BandWidth = 128;
    // Rounded up: a width of 300 gives 3 bands, the last one 44 columns wide.
    const int bands = (size.width + BandWidth - 1) / BandWidth;
    // One rectangle per band, so the parallel workers need no lock; they are merged after the
    // loop.
    std::vector<cv::Rect> bandChanges(static_cast<size_t>(bands));
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range &range) {
        ColumnSplines splines;
        splines.columns = BandWidth;
        const size_t tableSize = size_t(rows) * size_t(BandWidth);
        std::vector<double> columnValues(size_t(rows), 0.0);
        Spline spline;
        for (int band = range.start; band < range.end; ++band) {
            const int first = band * BandWidth;
            const int width = std::min(BandWidth, size.width - first);
            // The zeros are needed for each band: the straight branch writes neither c nor the d
            // of the last knot and relies on finding them zero.
            splines.y.assign(tableSize, 0.0);
            splines.b.assign(tableSize, 0.0);
            splines.c.assign(tableSize, 0.0);
            splines.d.assign(tableSize, 0.0);
            for (int i = 0; i < width; ++i) {
                const int x = first + i;
                for (int r = 0; r < rows; ++r)
                    columnValues[size_t(r)] = rowSplines[size_t(r)](x);
                if (straight) {
                    // setPoints after a failed solve, c being all zeros: the same expressions.
                    const double zero = 0.0;
                    for (int k = 0; k + 1 < rows; ++k) {
                        const double h = rowY[size_t(k + 1)] - rowY[size_t(k)];
                        const double slope
                                = (columnValues[size_t(k + 1)] - columnValues[size_t(k)]) / h;
                        splines.at(splines.d, k, i) = (zero - zero) / (3.0 * h);
                        splines.at(splines.b, k, i) = slope - (2.0 * zero + zero) * h / 3.0;
                    }
                    // There are at least two rows here, because cubicFactorisationFails returns
                    // false for fewer.
                    const double hl = rowY[size_t(rows - 1)] - rowY[size_t(rows - 2)];
                    splines.at(splines.b, rows - 1, i)
                            = 3.0 * splines.at(splines.d, rows - 2, i) * hl * hl + 2.0 * zero * hl
                              + splines.at(splines.b, rows - 2, i);
                } else {
                    spline.setPoints(rowY, columnValues, Spline::Cubic);
                    for (int k = 0; k < rows; ++k) {
                        splines.at(splines.b, k, i) = spline.b()[size_t(k)];
                        splines.at(splines.c, k, i) = spline.c()[size_t(k)];
                        splines.at(splines.d, k, i) = spline.d()[size_t(k)];
                    }
                }
                for (int k = 0; k < rows; ++k)
                    splines.at(splines.y, k, i) = columnValues[size_t(k)];
            }
            // The expressions of Spline's evaluation, term for term.
            for (int row = 0; row < size.height; ++row) {
                const double at = row;
                const double t = offsets[size_t(row)];
                const size_t base = size_t(pieces[size_t(row)]) * size_t(BandWidth);
                const double *y = splines.y.data() + base;
                const double *b = splines.b.data() + base;
                const double *c = splines.c.data() + base;
                const double *d = splines.d.data() + base;
                // Computed beside the result, so that the old pixels can still be compared before
                // they are overwritten.
                float fresh[BandWidth];
                if (at < firstKnot || at > lastKnot) {
                    // Outside the knots: c0 on the left is c of the first knot.
                    for (int i = 0; i < width; ++i)
                        fresh[i] = float((c[i] * t + b[i]) * t + y[i]);
                } else {
                    for (int i = 0; i < width; ++i)
                        fresh[i] = float(((d[i] * t + c[i]) * t + b[i]) * t + y[i]);
                }
                float *out = result.ptr<float>(row) + first;
                const size_t bytes = size_t(width) * sizeof(float);
                // Compares bits, not numbers: 0.0 against -0.0 counts as a change, an identical
                // NaN does not.
                if (compare && std::memcmp(out, fresh, bytes) != 0) {
                    int left = 0;
                    // Neither scan needs a bounds check, since the comparison above has already
                    // found a differing value. In the second band, differences from 3 to 5 give x
                    // = 131 and width 3.
                    while (std::memcmp(out + left, fresh + left, sizeof(float)) == 0)
                        ++left;
                    int right = width - 1;
                    while (std::memcmp(out + right, fresh + right, sizeof(float)) == 0)
                        --right;
                    cv::Rect &seen = bandChanges[size_t(band)];
                    const cv::Rect here(first + left, row, right - left + 1, 1);
                    seen = seen.empty() ? here : (seen | here);
                }
                std::memcpy(out, fresh, bytes);
            }
        }
    });
    // Without old values to compare, the whole map counts as changed; otherwise start empty and
    // add what the bands recorded.
    if (changed) {
        *changed = compare ? cv::Rect() : cv::Rect(cv::Point(), size);
        for (const cv::Rect &seen : bandChanges)
            if (!seen.empty())
                *changed = changed->empty() ? seen : (*changed | seen);
    }
}

// Writes channel 0 of values to mapX and channel 1 to mapY over the same positions. Values of
// another type release both maps.
void MeshGrid::calcMeshDeformation(const cv::Size &size, cv::Mat &positions, cv::Mat &values,
                                   cv::Mat &mapX, cv::Mat &mapY, cv::Rect *changed)
{
    if (values.type() != CV_64FC2) {
        mapX.release();
        mapY.release();
        if (changed)
            *changed = cv::Rect();
        return;
    }
    cv::Mat channels[2];
    cv::split(values, channels);
    cv::Rect changedX;
    cv::Rect changedY;
    // The null pointer is passed on, so that no comparison is made when the caller does not ask
    // for one.
    calcSingleMeshGrid(positions, channels[0], size, mapX, changed ? &changedX : nullptr);
    calcSingleMeshGrid(positions, channels[1], size, mapY, changed ? &changedY : nullptr);
    // One rectangle has to cover the changes of both maps; an empty one is left out so that it
    // does not affect the union.
    if (changed)
        *changed = changedX.empty() ? changedY
                                    : (changedY.empty() ? changedX : (changedX | changedY));
}

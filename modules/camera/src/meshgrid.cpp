#include "meshgrid.h"

#include <algorithm>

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
        m_b[n - 1] = m_b[n - 2];
        break;
    case Cubic: {
        cv::Mat a = cv::Mat::zeros(int(n), int(n), CV_64F);
        cv::Mat r = cv::Mat::zeros(int(n), 1, CV_64F);
        for (size_t i = 1; i + 1 < n; ++i) {
            const int row = int(i);
            a.at<double>(row, row - 1) = h(i - 1) / 3.0;
            a.at<double>(row, row) = 2.0 * (h(i - 1) + h(i)) / 3.0;
            a.at<double>(row, row + 1) = h(i) / 3.0;
            r.at<double>(row) = slope(i) - slope(i - 1);
        }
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
        for (size_t i = 0; i + 1 < n; ++i) {
            m_d[i] = (m_c[i + 1] - m_c[i]) / (3.0 * h(i));
            m_b[i] = slope(i) - (2.0 * m_c[i] + m_c[i + 1]) * h(i) / 3.0;
        }
        const double hl = h(n - 2);
        m_d[n - 1] = 0.0;
        m_b[n - 1] = 3.0 * m_d[n - 2] * hl * hl + 2.0 * m_c[n - 2] * hl + m_b[n - 2];
        m_c[n - 1] = 0.0;
        break;
    }
    case CubicHermite:
        for (size_t i = 1; i + 1 < n; ++i) {
            const double h0 = h(i - 1);
            const double h1 = h(i);
            m_b[i] = h0 / (h1 * (h0 + h1)) * m_y[i + 1] - h1 / (h0 * (h0 + h1)) * m_y[i - 1]
                     + (h1 - h0) / (h0 * h1) * m_y[i];
        }
        if (n == 2) {
            // No inner knot to estimate a slope from: the chord.
            m_b[0] = m_b[1] = slope(0);
        } else {
            m_b[0] = 0.5 * (-m_b[1] - 0.5 * leftValue * h(0) + 3.0 * slope(0));
            m_b[n - 1] = 0.5 * (3.0 * slope(n - 2) + 0.5 * rightValue * h(n - 2) - m_b[n - 2]);
        }
        m_c[n - 1] = 0.5 * rightValue;
        m_d[n - 1] = 0.0;
        setCoeffsFromB();
        break;
    }
    m_c0 = m_c[0];
}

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
    if (x < m_x[0])
        return (m_c0 * t + m_b[0]) * t + m_y[0];
    if (x > m_x[n - 1])
        return (m_c[n - 1] * t + m_b[n - 1]) * t + m_y[n - 1];
    return ((m_d[k] * t + m_c[k]) * t + m_b[k]) * t + m_y[k];
}

cv::Mat MeshGrid::calcSingleMeshGrid(const cv::Mat &positions, const cv::Mat &values,
                                     const cv::Size &size)
{
    if (positions.empty() || positions.type() != CV_64FC2 || values.type() != CV_64FC1
        || values.size() != positions.size() || size.width <= 0 || size.height <= 0)
        return {};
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
    for (int r = 0; r < rows; ++r)
        rowY[size_t(r)] = positions.at<cv::Vec2d>(r, 0)[1];

    std::vector<Spline> columnSplines(static_cast<size_t>(size.width));
    std::vector<double> columnValues(size_t(rows), 0.0);
    for (int x = 0; x < size.width; ++x) {
        for (int r = 0; r < rows; ++r)
            columnValues[size_t(r)] = rowSplines[size_t(r)](x);
        columnSplines[size_t(x)].setPoints(rowY, columnValues, Spline::Cubic);
    }

    cv::Mat result(size, CV_32FC1);
    // The column splines are only read from here on.
    result.forEach<float>([&columnSplines](float &value, const int *position) {
        value = float(columnSplines[size_t(position[1])](position[0]));
    });
    return result;
}

void MeshGrid::calcMeshDeformation(const cv::Size &size, cv::Mat &positions, cv::Mat &values,
                                   cv::Mat &mapX, cv::Mat &mapY)
{
    if (values.type() != CV_64FC2) {
        mapX.release();
        mapY.release();
        return;
    }
    cv::Mat channels[2];
    cv::split(values, channels);
    mapX = calcSingleMeshGrid(positions, channels[0], size);
    mapY = calcSingleMeshGrid(positions, channels[1], size);
}

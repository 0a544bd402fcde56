#pragma once

#include <opencv2/core.hpp>

#include <vector>

// One-dimensional interpolating spline over strictly increasing knots.
class Spline
{
public:
    enum SplineType { Linear = 10, Cubic = 30, CubicHermite = 31 };

    // Stores the knots (the shorter of the two lists decides their number) and computes the
    // coefficients. Fewer than two knots give a constant (or, without knots, zero).
    void setPoints(const std::vector<double> &x, const std::vector<double> &y, SplineType type);
    double operator()(double x) const;
    // Index of the piece that holds x: 0 below the first knot, the last index at or above the
    // last knot.
    int findClosest(double x) const;
    // c and d from y and b, for the Hermite kind.
    void setCoeffsFromB();

    SplineType type() const { return m_type; }
    const std::vector<double> &b() const { return m_b; }
    const std::vector<double> &c() const { return m_c; }
    const std::vector<double> &d() const { return m_d; }

    // Prescribed second derivatives at the first and the last knot.
    double leftValue = 0.0;
    double rightValue = 0.0;

private:
    SplineType m_type = Cubic;
    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<double> m_b;
    std::vector<double> m_c;
    std::vector<double> m_d;
    double m_c0 = 0.0;
};

// Dense maps from a grid of samples, by splines along the grid rows and then down each column.
class MeshGrid
{
public:
    // positions: two-channel doubles (x, y) of the samples; values: one-channel doubles of the
    // same shape. Returns a one-channel float matrix of size; empty when the inputs do not fit.
    cv::Mat calcSingleMeshGrid(const cv::Mat &positions, const cv::Mat &values,
                               const cv::Size &size);
    // The same into result, whose memory is reused when it already has that size and type.
    // With changed, and a result of that size and type passed in, *changed is set to the
    // smallest rectangle holding every element whose value differs from what result held
    // (the whole map otherwise).
    void calcSingleMeshGrid(const cv::Mat &positions, const cv::Mat &values, const cv::Size &size,
                            cv::Mat &result, cv::Rect *changed = nullptr);
    // mapX and mapY from the x and y channels of values; changed as above, for both maps.
    void calcMeshDeformation(const cv::Size &size, cv::Mat &positions, cv::Mat &values,
                             cv::Mat &mapX, cv::Mat &mapY, cv::Rect *changed = nullptr);
};

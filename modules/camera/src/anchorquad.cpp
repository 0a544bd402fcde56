/*
 * Stores four corner points as a 2 x 2 matrix of (x, y) doubles; writing and reading share the
 * same index tables, so both agree on the corner order.
 */
#include "anchorquad.h"

namespace {

// Element (row, column) of each corner in setting order.
constexpr int CornerRow[4] = {0, 1, 1, 0};
constexpr int CornerColumn[4] = {0, 0, 1, 1};

} // namespace

AnchorQuad::AnchorQuad()
    : cv::Mat(emptyQuad())
{}

AnchorQuad::AnchorQuad(const cv::Mat &matrix)
    : cv::Mat(matrix)
{}

AnchorQuad &AnchorQuad::operator=(const cv::Mat &matrix)
{
    cv::Mat::operator=(matrix);
    return *this;
}

void AnchorQuad::setPoints(cv::Point_<double> p1, cv::Point_<double> p2, cv::Point_<double> p3,
                           cv::Point_<double> p4)
{
    // A buffer that already has this shape and type is reused, so other matrices sharing it see
    // the new corners too.
    create(2, 2, CV_64FC2);
    setTo(cv::Scalar::all(0));
    const cv::Point_<double> points[4] = {p1, p2, p3, p4};
    for (int i = 0; i < 4; ++i)
        at<cv::Vec2d>(CornerRow[i], CornerColumn[i]) = cv::Vec2d(points[i].x, points[i].y);
}

bool AnchorQuad::isQuad(const cv::Mat &matrix)
{
    return matrix.dims == 2 && matrix.rows == 2 && matrix.cols == 2 && matrix.type() == CV_64FC2;
}

cv::Point2d AnchorQuad::corner(const cv::Mat &matrix, int index)
{
    // An empty quad or an index outside 0 to 3 gives (0, 0), which a real corner can equal.
    if (!isQuad(matrix) || index < 0 || index > 3)
        return {};
    const cv::Vec2d &v = matrix.at<cv::Vec2d>(CornerRow[index], CornerColumn[index]);
    return {v[0], v[1]};
}

cv::Mat AnchorQuad::emptyQuad()
{
    return cv::Mat(0, 0, CV_64FC2);
}

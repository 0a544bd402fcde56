#pragma once

#include <opencv2/core.hpp>

// Four corner points of a quadrilateral, kept as a 2 x 2 matrix of (x, y) doubles so that it is
// stored in the calibration file like any other matrix. The corners are always set and read in
// the order top-left (0, 0), top-right (1, 0), bottom-right (1, 1), bottom-left (0, 1).
// Like any matrix header, a copy shares the points with the quad it was copied from.
class AnchorQuad : public cv::Mat
{
public:
    AnchorQuad();
    AnchorQuad(const cv::Mat &matrix);
    AnchorQuad &operator=(const cv::Mat &matrix);

    // Zeroes the quad (reusing its buffer when it already is a 2 x 2 quad) and stores the corners.
    void setPoints(cv::Point_<double> p1, cv::Point_<double> p2, cv::Point_<double> p3,
                   cv::Point_<double> p4);

    // True when the matrix has the shape and element type of a quad (an empty quad is not valid).
    static bool isQuad(const cv::Mat &matrix);
    // Corner 0..3 in setting order; (0, 0) for a matrix that is not a quad.
    static cv::Point2d corner(const cv::Mat &matrix, int index);
    // An empty matrix of the quad's element type.
    static cv::Mat emptyQuad();
};

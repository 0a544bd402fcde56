#pragma once

#include <camera/undistortdata.h>

// The four derived maps of a grid calibration. Kept between builds, their memory is reused by
// the next build of the same sizes (a fresh picture-sized buffer costs more than the build).
struct GridMapBuffers
{
    cv::Mat cropX;
    cv::Mat cropY;
    cv::Mat fullX;
    cv::Mat fullY;
};

// The crop-space maps of data (the splines through its grids) into cropX and cropY; false when
// data holds no calibration that maps can be built from. With changed: the rectangle of the
// elements whose values differ from those the two maps held (MeshGrid::calcMeshDeformation).
bool buildCropMaps(const UndistortData &data, cv::Mat &cropX, cv::Mat &cropY,
                   cv::Rect *changed = nullptr);

// Element (i, j) of the full-size maps from its warped values x and y: the camera-picture
// position of the corrected content, or (j, i) itself outside the calibrated area and where
// edge says that the warped x two to the right or the warped y two below is 0.
inline cv::Point2f carriedBack(float x, float y, bool edge, int i, int j, const cv::Matx33d &inv)
{
    if (x == 0.0f || y == 0.0f || edge)
        return {float(j), float(i)};
    const double px = inv(0, 0) * x + inv(0, 1) * y + inv(0, 2);
    const double py = inv(1, 0) * x + inv(1, 1) * y + inv(1, 2);
    const double pw = inv(2, 0) * x + inv(2, 1) * y + inv(2, 2);
    return {float(px / pw), float(py / pw)};
}

// Builds the maps of data into buffers; false, with the buffers' content unspecified, when data
// holds no calibration that maps can be built from.
bool buildGridMaps(const UndistortData &data, GridMapBuffers &buffers);

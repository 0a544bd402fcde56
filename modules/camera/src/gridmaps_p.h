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

// Builds the maps of data into buffers; false, with the buffers' content unspecified, when data
// holds no calibration that maps can be built from.
bool buildGridMaps(const UndistortData &data, GridMapBuffers &buffers);

#pragma once

#include "undistortdata.h"

#include <opencv2/core.hpp>

// Turns a photograph of the printed calibration grid into the measured and ideal crossing
// grids of an UndistortData. Pure functions of their arguments, so the grid page may run them
// on a worker of the global thread pool. None of them throws: a picture or value the library
// cannot work with gives an empty result.
class LendsUndistortHelper
{
public:
    LendsUndistortHelper() = default;

    // The grid area of a colour photograph warped into the regular crop image.
    static cv::Mat crop(cv::Mat &image, UndistortData &data);
    // Line mask (lines 255, background 0) of a colour image; blockSize must be odd and above 1.
    static cv::Mat binarization(cv::Mat &image, int blockSize, int c);
    // Fills the ideal and the measured crossings, (row + 2) x (col + 2) two-channel doubles
    // with a frame of border points; both are released when the mask or grid cannot be used.
    static void findCrossPoints(cv::Mat &mask, UndistortData::Grid grid, cv::Mat &expectOut,
                                cv::Mat &actualOut);
};

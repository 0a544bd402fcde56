#pragma once

#include "undistortdata.h"

#include <QImage>

// The two long steps of the grid calibration wizard, as pure functions of values so that the
// page can run them on a worker while it waits. They return pictures, never pixmaps: pixmaps are
// made by the page on the GUI thread.
namespace GridCalibration {

struct PointSearch
{
    QImage colour;        // the grid area of the photograph, warped upright
    QImage blackAndWhite; // its line mask
    cv::Mat expectGrid;
    cv::Mat actualGrid;
};

// Crops the photograph to the data's grid quad, thresholds it (blockSize odd and above 1) and
// finds the crossings of data.grid. A photograph or quad the image library cannot use gives null
// pictures and empty grids.
PointSearch findPoints(const QImage &photograph, UndistortData data, int blockSize, int c);

struct Preview
{
    QImage uncorrected; // the photograph warped to the crop image
    QImage corrected;   // the same after the grid correction
};

// The photograph warped to the crop image, as taken and as the grid correction of data's
// current points shows it (maps built afresh on the copy, whatever maps data holds). Without
// usable grids the corrected picture is the uncorrected one.
Preview preview(const QImage &photograph, UndistortData data);

} // namespace GridCalibration

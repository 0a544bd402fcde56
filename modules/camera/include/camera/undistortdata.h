#pragma once

#include "anchorquad.h"

#include <opencv2/core.hpp>

// The grid-undistortion calibration of the USB camera: the printed grid's geometry, where its
// corners lie in the camera picture, and the measured and ideal crossings (two-channel doubles
// (x, y) in crop-image pixels, (row + 2) x (col + 2) with a frame of border points). The four
// maps are derived from those and never stored.
//
// Copies are independent: every matrix is cloned, so a worker may rebuild the maps of its own
// copy while the record it came from is being read or changed.
class UndistortData
{
public:
    struct Grid
    {
        int col = 25;     // crossings per grid row
        int row = 17;     // grid rows
        int margin = 150; // crop-image pixels from the edge to the first crossing
        int scale = 100;  // crop-image pixels between neighbouring crossings
        bool operator==(const Grid &) const = default;
    };

    UndistortData();
    UndistortData(const UndistortData &other);
    UndistortData(UndistortData &&other) noexcept = default;
    UndistortData &operator=(const UndistortData &other);
    UndistortData &operator=(UndistortData &&other) noexcept = default;
    ~UndistortData() = default;

    void setGrid(Grid grid);
    // Corners of the grid area in the camera picture: top-left, top-right, bottom-right,
    // bottom-left.
    void setGridPoints(cv::Point2d topLeft, cv::Point2d topRight, cv::Point2d bottomRight,
                       cv::Point2d bottomLeft);

    // Size of the crop image, in which the grid is perfectly regular.
    cv::Size cropSize() const;
    // Perspective transform (3 x 3 doubles) from camera-picture pixels to crop-image pixels.
    cv::Mat cropTransform() const;

    // Builds the derived maps; without force only when they are missing. Does nothing when the
    // grids or the quad are missing or do not fit the grid geometry, and leaves the maps empty
    // when they cannot be built.
    void calcFullSizeMapGrid(bool force);
    // Writes src remapped through the full-size maps into dst (which then measures the
    // calibration picture plus 2 in each direction). Without maps dst becomes src itself.
    // Pixels of a new dst whose source lies outside src are black.
    void correctDistortion(const cv::Mat &src, cv::Mat &dst);

    // True when the measured and ideal grids are present and have the grid's shape and type.
    bool hasGridPoints() const;
    // Drops the derived maps, so that the next use builds them from the stored members.
    void clearMaps();

    Grid grid;
    AnchorQuad gridQuad;
    cv::Size imageSize{0, 0};
    cv::Mat actualGrid;
    cv::Mat expectGrid;
    cv::Mat cropMapX;
    cv::Mat cropMapY;
    cv::Mat fullMapX;
    cv::Mat fullMapY;
};

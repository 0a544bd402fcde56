#pragma once

#include <camera/lendsundistorthelper.h>
#include <camera/undistortdata.h>

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>

// A photographed calibration grid with a known mild lens warp: the camera sees crop-image point
// u at the picture point p where u = M p + warp(M p), M being the record's crop transform.
struct WarpedGrid
{
    UndistortData data;
    cv::Mat picture;

    static constexpr int LineValue = 30;

    WarpedGrid()
        : WarpedGrid({13, 9, 60, 100},
                     {cv::Point2d(90, 70), cv::Point2d(1190, 95), cv::Point2d(1170, 890),
                      cv::Point2d(110, 870)},
                     cv::Size(1280, 960))
    {}

    // A grid of the given geometry whose corner crossings show at the four picture points
    // (top-left, top-right, bottom-right, bottom-left) of a picture of the given size.
    WarpedGrid(UndistortData::Grid grid, const std::array<cv::Point2d, 4> &corners, cv::Size size)
    {
        data.setGrid(grid);
        data.setGridPoints(corners[0], corners[1], corners[2], corners[3]);
        data.imageSize = size;
        picture = render(data.imageSize);
    }

    cv::Point2d warp(cv::Point2d u) const
    {
        const cv::Size crop = data.cropSize();
        const double sx = std::sin(M_PI * u.x / crop.width);
        const double sy = std::sin(M_PI * u.y / crop.height);
        return {3.0 * sx * sy, -2.5 * std::sin(2.0 * M_PI * u.x / crop.width) * sy};
    }

    // Where crossing (r, c) shows in the crop image of the picture.
    cv::Point2d trueCrossing(int r, int c) const
    {
        const UndistortData::Grid &g = data.grid;
        const cv::Point2d ideal(g.margin + c * g.scale, g.margin + r * g.scale);
        cv::Point2d u = ideal;
        for (int i = 0; i < 20; ++i)
            u = ideal - warp(u);
        return u;
    }

    // The printed grid in crop-image coordinates: dark lines five pixels wide on white.
    static cv::Mat idealGrid(const UndistortData::Grid &g, cv::Size crop)
    {
        cv::Mat image(crop, CV_8UC3, cv::Scalar::all(255));
        for (int c = 0; c < g.col; ++c) {
            const int x = g.margin + c * g.scale;
            cv::rectangle(image, cv::Point(x - 2, 0), cv::Point(x + 2, crop.height - 1),
                          cv::Scalar::all(LineValue), cv::FILLED);
        }
        for (int r = 0; r < g.row; ++r) {
            const int y = g.margin + r * g.scale;
            cv::rectangle(image, cv::Point(0, y - 2), cv::Point(crop.width - 1, y + 2),
                          cv::Scalar::all(LineValue), cv::FILLED);
        }
        return image;
    }

    cv::Mat render(cv::Size size) const
    {
        const cv::Mat grid = idealGrid(data.grid, data.cropSize());
        const cv::Matx33d m(data.cropTransform());
        cv::Mat mapX(size, CV_32FC1);
        cv::Mat mapY(size, CV_32FC1);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const cv::Vec3d h = m * cv::Vec3d(x, y, 1.0);
                const cv::Point2d u(h[0] / h[2], h[1] / h[2]);
                const cv::Point2d source = u + warp(u);
                mapX.at<float>(y, x) = float(source.x);
                mapY.at<float>(y, x) = float(source.y);
            }
        cv::Mat out;
        cv::remap(grid, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                  cv::Scalar::all(255));
        return out;
    }

    // The crossings found in a picture as the grid page finds them.
    void detect(const cv::Mat &photo, cv::Mat &expect, cv::Mat &actual)
    {
        cv::Mat copy = photo;
        cv::Mat crop = LendsUndistortHelper::crop(copy, data);
        cv::Mat mask = LendsUndistortHelper::binarization(crop, 10 * 50 - 1, 30);
        LendsUndistortHelper::findCrossPoints(mask, data.grid, expect, actual);
    }
};

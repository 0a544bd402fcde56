#include "undistortdata.h"
#include "meshgrid.h"

#include <opencv2/imgproc.hpp>

#include <cstdint>

namespace {

// Map sides beyond this are refused by the library's remap; the pixel counts keep a record
// changed by hand from asking for maps of gigabytes.
constexpr int MaxMapSide = 32000;
constexpr std::int64_t MaxCropPixels = 40'000'000;
constexpr std::int64_t MaxFullPixels = 50'000'000;

cv::Point2f quadCorner(const cv::Mat &quad, int index)
{
    const cv::Point2d corner = AnchorQuad::corner(quad, index);
    return {float(corner.x), float(corner.y)};
}

} // namespace

UndistortData::UndistortData() = default;

UndistortData::UndistortData(const UndistortData &other)
    : grid(other.grid)
    , gridQuad(other.gridQuad.clone())
    , imageSize(other.imageSize)
    , actualGrid(other.actualGrid.clone())
    , expectGrid(other.expectGrid.clone())
    , cropMapX(other.cropMapX.clone())
    , cropMapY(other.cropMapY.clone())
    , fullMapX(other.fullMapX.clone())
    , fullMapY(other.fullMapY.clone())
{}

UndistortData &UndistortData::operator=(const UndistortData &other)
{
    if (this != &other) {
        UndistortData copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void UndistortData::setGrid(Grid newGrid)
{
    grid = newGrid;
}

void UndistortData::setGridPoints(cv::Point2d topLeft, cv::Point2d topRight,
                                  cv::Point2d bottomRight, cv::Point2d bottomLeft)
{
    gridQuad.setPoints(topLeft, topRight, bottomRight, bottomLeft);
}

cv::Size UndistortData::cropSize() const
{
    return {grid.scale * (grid.col - 1) + 2 * grid.margin,
            grid.scale * (grid.row - 1) + 2 * grid.margin};
}

cv::Mat UndistortData::cropTransform() const
{
    const float m = float(grid.margin);
    const float right = float(grid.margin + grid.scale * (grid.col - 1));
    const float bottom = float(grid.margin + grid.scale * (grid.row - 1));
    const cv::Point2f source[4] = {quadCorner(gridQuad, 0), quadCorner(gridQuad, 1),
                                   quadCorner(gridQuad, 2), quadCorner(gridQuad, 3)};
    const cv::Point2f target[4] = {{m, m}, {right, m}, {right, bottom}, {m, bottom}};
    return cv::getPerspectiveTransform(source, target, cv::DECOMP_LU);
}

bool UndistortData::hasGridPoints() const
{
    const cv::Size gridSize(grid.col + 2, grid.row + 2);
    return grid.col >= 1 && grid.row >= 1 && actualGrid.type() == CV_64FC2
           && expectGrid.type() == CV_64FC2 && actualGrid.size() == gridSize
           && expectGrid.size() == gridSize;
}

void UndistortData::clearMaps()
{
    cropMapX.release();
    cropMapY.release();
    fullMapX.release();
    fullMapY.release();
}

void UndistortData::calcFullSizeMapGrid(bool force)
{
    if (!force && !fullMapX.empty() && !fullMapY.empty())
        return;
    if (actualGrid.empty() || expectGrid.empty() || gridQuad.empty())
        return;

    // A record changed by hand (or an older file) may hold grids that do not fit the geometry;
    // building from them would read outside the grids or ask for maps no library call takes.
    const cv::Size crop = cropSize();
    const std::int64_t fullWidth = std::int64_t(imageSize.width) + 2;
    const std::int64_t fullHeight = std::int64_t(imageSize.height) + 2;
    if (!hasGridPoints() || !AnchorQuad::isQuad(gridQuad) || crop.width <= 0 || crop.height <= 0
        || crop.width > MaxMapSide || crop.height > MaxMapSide || imageSize.width <= 0
        || imageSize.height <= 0 || fullWidth > MaxMapSide || fullHeight > MaxMapSide) {
        clearMaps();
        return;
    }

    try {
        cv::Mat newCropX;
        cv::Mat newCropY;
        MeshGrid().calcMeshDeformation(crop, expectGrid, actualGrid, newCropX, newCropY);
        if (newCropX.empty() || newCropY.empty()) {
            clearMaps();
            return;
        }

        const cv::Mat m = cropTransform();
        const cv::Mat minv = m.inv(cv::DECOMP_LU);
        const cv::Size fullSize(static_cast<int>(fullWidth), static_cast<int>(fullHeight));
        cv::Mat mapX;
        cv::Mat mapY;
        cv::warpPerspective(newCropX, mapX, minv, fullSize, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                            cv::Scalar(0));
        cv::warpPerspective(newCropY, mapY, minv, fullSize, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                            cv::Scalar(0));

        // Carry the crop-space positions back into the camera picture. Pixels outside the
        // calibrated area, and a band of two pixels along its right and lower edges, map to
        // themselves; the neighbours consulted still hold their warped values.
        const cv::Matx33d inv(minv);
        for (int i = 0; i < mapX.rows; ++i) {
            float *rowX = mapX.ptr<float>(i);
            float *rowY = mapY.ptr<float>(i);
            const float *belowY = i + 2 < mapY.rows ? mapY.ptr<float>(i + 2) : nullptr;
            for (int j = 0; j < mapX.cols; ++j) {
                const float x = rowX[j];
                const float y = rowY[j];
                const bool rightZero = j + 2 < mapX.cols && rowX[j + 2] == 0.0f;
                const bool belowZero = belowY && belowY[j] == 0.0f;
                if (x == 0.0f || y == 0.0f || rightZero || belowZero) {
                    rowX[j] = float(j);
                    rowY[j] = float(i);
                    continue;
                }
                const double px = inv(0, 0) * x + inv(0, 1) * y + inv(0, 2);
                const double py = inv(1, 0) * x + inv(1, 1) * y + inv(1, 2);
                const double pw = inv(2, 0) * x + inv(2, 1) * y + inv(2, 2);
                rowX[j] = float(px / pw);
                rowY[j] = float(py / pw);
            }
        }
        cropMapX = newCropX;
        cropMapY = newCropY;
        fullMapX = mapX;
        fullMapY = mapY;
    } catch (const cv::Exception &) {
        clearMaps();
    }
}

void UndistortData::correctDistortion(const cv::Mat &src, cv::Mat &dst)
{
    calcFullSizeMapGrid(false);
    if (fullMapX.empty() || fullMapY.empty() || src.empty()) {
        dst = src;
        return;
    }
    if (dst.size() != fullMapX.size() || dst.type() != src.type() || dst.data == src.data)
        dst = cv::Mat(fullMapX.size(), src.type(), cv::Scalar::all(0));
    try {
        cv::remap(src, dst, fullMapX, fullMapY, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    } catch (const cv::Exception &) {
        // A picture the maps cannot be applied to goes on as taken.
        dst = src;
    }
}

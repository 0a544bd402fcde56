#include "undistortdata.h"
#include "gridmaps_p.h"
#include "meshgrid.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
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

// Carries the crop-space positions of the warped maps back into the camera picture, in place.
// Pixels outside the calibrated area, and a band of two pixels along its right and lower edges,
// map to themselves: the test of a pixel reads its neighbours two to the right and two below
// as warped, before they are carried back themselves. Strips of rows run in parallel; the two
// rows below a strip are read from a copy taken before any strip starts.
void carryBack(cv::Mat &mapX, cv::Mat &mapY, const cv::Matx33d &inv)
{
    const int rows = mapX.rows;
    const int cols = mapX.cols;
    const int strips = std::max(1, std::min(rows / 2, 4 * cv::getNumThreads()));
    const auto stripStart = [rows, strips](int strip) {
        return int(std::int64_t(rows) * strip / strips);
    };
    // The y values of rows 0 and 1 of every strip but the first, as warped.
    cv::Mat headsY(2 * strips, cols, CV_32FC1);
    for (int strip = 1; strip < strips; ++strip)
        for (int o = 0; o < 2; ++o)
            mapY.row(stripStart(strip) + o).copyTo(headsY.row(2 * strip + o));
    cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range &range) {
        for (int strip = range.start; strip < range.end; ++strip) {
            const int end = stripStart(strip + 1);
            for (int i = stripStart(strip); i < end; ++i) {
                float *rowX = mapX.ptr<float>(i);
                float *rowY = mapY.ptr<float>(i);
                const float *belowY = nullptr;
                if (i + 2 < end)
                    belowY = mapY.ptr<float>(i + 2);
                else if (i + 2 < rows)
                    belowY = headsY.ptr<float>(2 * (strip + 1) + (i + 2 - end));
                for (int j = 0; j < cols; ++j) {
                    const bool edge = (j + 2 < cols && rowX[j + 2] == 0.0f)
                                      || (belowY && belowY[j] == 0.0f);
                    const cv::Point2f to = carriedBack(rowX[j], rowY[j], edge, i, j, inv);
                    rowX[j] = to.x;
                    rowY[j] = to.y;
                }
            }
        }
    });
}

} // namespace

bool buildCropMaps(const UndistortData &data, cv::Mat &cropX, cv::Mat &cropY, cv::Rect *changed)
{
    if (data.actualGrid.empty() || data.expectGrid.empty() || data.gridQuad.empty())
        return false;
    // A record changed by hand (or an older file) may hold grids that do not fit the geometry;
    // building from them would read outside the grids or ask for maps no library call takes.
    const cv::Size crop = data.cropSize();
    const cv::Size image = data.imageSize;
    const std::int64_t fullWidth = std::int64_t(image.width) + 2;
    const std::int64_t fullHeight = std::int64_t(image.height) + 2;
    if (!data.hasGridPoints() || !AnchorQuad::isQuad(data.gridQuad) || crop.width <= 0
        || crop.height <= 0 || crop.width > MaxMapSide || crop.height > MaxMapSide
        || image.width <= 0 || image.height <= 0 || fullWidth > MaxMapSide
        || fullHeight > MaxMapSide || std::int64_t(crop.width) * crop.height > MaxCropPixels
        || fullWidth * fullHeight > MaxFullPixels)
        return false;
    try {
        // The library's calls take the grids as writable; they only read them.
        cv::Mat expect = data.expectGrid;
        cv::Mat actual = data.actualGrid;
        MeshGrid().calcMeshDeformation(crop, expect, actual, cropX, cropY, changed);
        return !cropX.empty() && !cropY.empty();
    } catch (const cv::Exception &) {
        return false;
    }
}

bool buildGridMaps(const UndistortData &data, GridMapBuffers &buffers)
{
    if (!buildCropMaps(data, buffers.cropX, buffers.cropY))
        return false;
    try {
        const cv::Mat minv = data.cropTransform().inv(cv::DECOMP_LU);
        const cv::Size fullSize(data.imageSize.width + 2, data.imageSize.height + 2);
        cv::warpPerspective(buffers.cropX, buffers.fullX, minv, fullSize, cv::INTER_LINEAR,
                            cv::BORDER_CONSTANT, cv::Scalar(0));
        cv::warpPerspective(buffers.cropY, buffers.fullY, minv, fullSize, cv::INTER_LINEAR,
                            cv::BORDER_CONSTANT, cv::Scalar(0));
        carryBack(buffers.fullX, buffers.fullY, cv::Matx33d(minv));
        return true;
    } catch (const cv::Exception &) {
        return false;
    }
}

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
    // New matrices every time: a copy of this record taken earlier keeps the maps it had.
    GridMapBuffers maps;
    if (!buildGridMaps(*this, maps)) {
        clearMaps();
        return;
    }
    cropMapX = maps.cropX;
    cropMapY = maps.cropY;
    fullMapX = maps.fullX;
    fullMapY = maps.fullY;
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

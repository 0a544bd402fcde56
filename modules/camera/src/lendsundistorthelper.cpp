#include "lendsundistorthelper.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Half sizes of the search windows: across the line looked for, and along it.
constexpr int AcrossHalf = 15;
constexpr int AlongHalf = 18;
constexpr int RefinePasses = 2;

// Position of the line in a window from its ridge sums: the sum-weighted mean of the five
// indices around the first largest sum.
double linePosition(const std::vector<int> &sums)
{
    const int count = int(sums.size());
    const int peak = int(std::max_element(sums.begin(), sums.end()) - sums.begin());
    const int first = std::max(peak - 2, 0);
    const int last = std::min(peak + 2, count - 1);
    double weighted = 0.0;
    double total = 0.0;
    for (int i = first; i <= last; ++i) {
        weighted += double(i) * sums[size_t(i)];
        total += sums[size_t(i)];
    }
    return total == 0.0 ? double(peak) : weighted / total;
}

// Blocks up to this size are thresholded by the library itself; wider ones (the grid page asks
// for 499 pixels by default) go through the reduced-picture mean below, whose cost does not
// grow with the block.
constexpr int ExactBlockLimit = 63;

// The library's Gaussian adaptive threshold for a wide block, with the local mean taken on a
// picture reduced by an integer factor and enlarged again. The mean of a block hundreds of
// pixels wide is smooth, so it differs from the full-size one by a fraction of a grey level,
// at a small part of the cost of a kernel hundreds of taps long.
cv::Mat wideAdaptiveThreshold(const cv::Mat &grey, int blockSize, int c)
{
    const double sigma = 0.3 * ((blockSize - 1) * 0.5 - 1) + 0.8; // the library's choice
    const int factor = std::max(2, blockSize / 40);
    cv::Mat greyF;
    grey.convertTo(greyF, CV_32F);
    cv::Mat reduced;
    cv::resize(greyF, reduced,
               cv::Size((grey.cols + factor - 1) / factor, (grey.rows + factor - 1) / factor), 0, 0,
               cv::INTER_AREA);
    const int kernel = (blockSize / factor) | 1;
    cv::Mat reducedMean;
    cv::GaussianBlur(reduced, reducedMean, cv::Size(kernel, kernel), sigma / factor, sigma / factor,
                     cv::BORDER_REPLICATE);
    cv::Mat mean;
    cv::resize(reducedMean, mean, grey.size(), 0, 0, cv::INTER_LINEAR);
    mean -= double(c);
    cv::Mat thresholded;
    cv::compare(greyF, mean, thresholded, cv::CMP_GT);
    return thresholded;
}

std::vector<int> windowSums(const cv::Mat &ridge, const cv::Range &rows, const cv::Range &cols,
                            int dimension)
{
    cv::Mat reduced;
    cv::reduce(ridge(rows, cols), reduced, dimension, cv::REDUCE_SUM, CV_32S);
    return std::vector<int>(reduced.begin<int>(), reduced.end<int>());
}

} // namespace

cv::Mat LendsUndistortHelper::crop(cv::Mat &image, UndistortData &data)
{
    const cv::Size size = data.cropSize();
    if (image.empty() || size.width <= 0 || size.height <= 0)
        return {};
    try {
        cv::Mat out;
        cv::warpPerspective(image, out, data.cropTransform(), size, cv::INTER_LINEAR,
                            cv::BORDER_CONSTANT, cv::Scalar::all(0));
        return out;
    } catch (const cv::Exception &) {
        return {};
    }
}

cv::Mat LendsUndistortHelper::binarization(cv::Mat &image, int blockSize, int c)
{
    if (image.empty() || blockSize < 3 || blockSize % 2 == 0)
        return {};
    try {
        cv::Mat grey;
        if (image.channels() == 3)
            cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
        else if (image.channels() == 4)
            cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
        else
            grey = image;
        cv::Mat thresholded;
        if (blockSize <= ExactBlockLimit)
            cv::adaptiveThreshold(grey, thresholded, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C,
                                  cv::THRESH_BINARY, blockSize, c);
        else
            thresholded = wideAdaptiveThreshold(grey, blockSize, c);
        cv::Mat blurred;
        cv::blur(thresholded, blurred, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_DEFAULT);
        // At most 216 after the 3 x 3 box: two or more of the nine pixels were on a line.
        cv::Mat mask;
        cv::inRange(blurred, cv::Scalar(0), cv::Scalar(216), mask);
        return mask;
    } catch (const cv::Exception &) {
        return {};
    }
}

void LendsUndistortHelper::findCrossPoints(cv::Mat &mask, UndistortData::Grid grid,
                                           cv::Mat &expectOut, cv::Mat &actualOut)
{
    if (mask.empty() || mask.type() != CV_8UC1 || grid.col < 1 || grid.row < 1 || grid.scale < 0
        || grid.margin < 0) {
        expectOut.release();
        actualOut.release();
        return;
    }

    cv::Mat ridge;
    try {
        cv::Mat distance;
        cv::distanceTransform(mask, distance, cv::DIST_L2, cv::DIST_MASK_5, CV_32F);
        cv::Mat laplacian;
        cv::Laplacian(distance, laplacian, CV_32F, 1, 1.0, 0.0, cv::BORDER_DEFAULT);
        cv::inRange(laplacian, cv::Scalar(-255), cv::Scalar(-1), ridge);
    } catch (const cv::Exception &) {
        expectOut.release();
        actualOut.release();
        return;
    }

    const int w = mask.cols;
    const int h = mask.rows;
    const int m = grid.margin;
    const int s = grid.scale;
    std::vector<std::vector<cv::Point2f>> expectRows;
    std::vector<std::vector<cv::Point2f>> actualRows;
    for (int r = 0; r < grid.row; ++r) {
        std::vector<cv::Point2f> expectRow;
        std::vector<cv::Point2f> actualRow;
        for (int c = 0; c < grid.col; ++c) {
            const double xe = m + double(c) * s;
            const double ye = m + double(r) * s;
            double x = xe;
            double y = ye;
            for (int pass = 0; pass < RefinePasses; ++pass) {
                const int xi = int(std::trunc(x));
                const int yi = int(std::round(y));
                const cv::Range vCols(std::max(xi - AcrossHalf, 0), std::min(xi + AcrossHalf, w));
                const cv::Range vRows(std::max(yi - AlongHalf, m), std::min(yi + AlongHalf, h - m));
                if (vCols.start >= vCols.end || vRows.start >= vRows.end)
                    break;
                x = vCols.start + linePosition(windowSums(ridge, vRows, vCols, 0));

                const int xr = int(std::round(x));
                const cv::Range hCols(std::max(xr - AlongHalf, m), std::min(xr + AlongHalf, w - m));
                const cv::Range hRows(std::max(yi - AcrossHalf, 0), std::min(yi + AcrossHalf, h));
                if (hCols.start >= hCols.end || hRows.start >= hRows.end)
                    break;
                y = hRows.start + linePosition(windowSums(ridge, hRows, hCols, 1));
            }
            actualRow.emplace_back(float(x), float(y));
            expectRow.emplace_back(float(xe), float(ye));
        }
        expectRows.push_back(std::move(expectRow));
        actualRows.push_back(std::move(actualRow));
    }

    // Frame of border points on the image edges, so that the dense maps need no extrapolation.
    const auto frameRow = [w](std::vector<cv::Point2f> &row) {
        const float y0 = row.front().y;
        row.insert(row.begin(), cv::Point2f(0.0f, y0));
        row.emplace_back(float(w - 1), y0);
    };
    for (auto &row : expectRows)
        frameRow(row);
    for (auto &row : actualRows)
        frameRow(row);
    std::vector<cv::Point2f> top;
    std::vector<cv::Point2f> bottom;
    for (const cv::Point2f &point : expectRows.front()) {
        top.emplace_back(point.x, 0.0f);
        bottom.emplace_back(point.x, float(h - 1));
    }
    for (auto *rows : {&expectRows, &actualRows}) {
        rows->insert(rows->begin(), top);
        rows->push_back(bottom);
    }

    const auto fill = [&grid](const std::vector<std::vector<cv::Point2f>> &rows, cv::Mat &out) {
        out.create(grid.row + 2, grid.col + 2, CV_64FC2);
        for (int r = 0; r < out.rows; ++r)
            for (int c = 0; c < out.cols; ++c) {
                const cv::Point2f &point = rows[size_t(r)][size_t(c)];
                out.at<cv::Vec2d>(r, c) = cv::Vec2d(point.x, point.y);
            }
    };
    fill(expectRows, expectOut);
    fill(actualRows, actualOut);
}

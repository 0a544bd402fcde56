#include "lendsundistorthelper.h"
#include "gridsearch_p.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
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

// The grey picture of colour rows, blue first or (rgb) red first, or the rows themselves.
void greyOf(const cv::Mat &image, bool rgb, cv::Mat &grey)
{
    if (image.channels() == 3)
        cv::cvtColor(image, grey, rgb ? cv::COLOR_RGB2GRAY : cv::COLOR_BGR2GRAY);
    else if (image.channels() == 4)
        cv::cvtColor(image, grey, rgb ? cv::COLOR_RGBA2GRAY : cv::COLOR_BGRA2GRAY);
    else
        grey = image;
}

// Rows of the picture-sized steps go through in strips of this height: a strip's working
// pictures stay in the cache, and a picture-sized one costs more to map in than to compute.
constexpr int StripRows = 16;

// Calls body(first, end) in parallel over consecutive ranges of items, each range whole steps of
// step items (but the last), so that body goes through it step by step with one set of buffers.
// Few ranges, as each maps in buffers of its own the first time round.
template<typename Body>
void forStrips(int items, const Body &body, int step)
{
    const int steps = (items + step - 1) / step;
    cv::parallel_for_(
            cv::Range(0, steps),
            [&](const cv::Range &range) {
                body(range.start * step, std::min(range.end * step, items));
            },
            std::max(1.0, 2.0 * cv::getNumThreads()));
}

// The library's Gaussian adaptive threshold for a wide block, with the local mean taken on a
// picture reduced by an integer factor and enlarged again, then the line mask from it. The mean
// of a block hundreds of pixels wide is smooth, so it differs from the full-size one by a
// fraction of a grey level, at a small part of the cost of a kernel hundreds of taps long.
// Only the reduced pictures are held whole: the grey picture and its mean go through in
// strips, computed twice where a strip needs them.
void wideLineMask(const cv::Mat &image, bool rgb, int blockSize, int c,
                  GridSearch::ThresholdBuffers &buffers, cv::Mat &mask)
{
    const double sigma = 0.3 * ((blockSize - 1) * 0.5 - 1) + 0.8; // the library's choice
    const int factor = std::max(2, blockSize / 40);
    const int rows = image.rows;
    const cv::Size reducedSize((image.cols + factor - 1) / factor, (rows + factor - 1) / factor);
    buffers.reduced.create(reducedSize, CV_32FC1);
    const GridSearch::AreaReduction reduction(image.size(), reducedSize);
    // Reduced rows go in groups that read about a strip of the picture.
    const int group = std::max(1, StripRows / factor);
    forStrips((reducedSize.height + group - 1) / group,
              [&](int first, int end) {
                  cv::Mat grey;
                  for (int g = first; g < end; ++g) {
                      const cv::Range reduced(g * group,
                                              std::min((g + 1) * group, reducedSize.height));
                      const cv::Range read = reduction.sourceRows(reduced);
                      greyOf(image.rowRange(read), rgb, grey);
                      reduction.reduce(grey, read.start, reduced, buffers.reduced);
                  }
              },
              1);
    const int kernel = (blockSize / factor) | 1;
    cv::GaussianBlur(buffers.reduced, buffers.reducedMean, cv::Size(kernel, kernel), sigma / factor,
                     sigma / factor, cv::BORDER_REPLICATE);

    const GridSearch::LinearEnlargement enlargement(reducedSize, image.size());
    mask.create(image.size(), CV_8UC1);
    forStrips(
            rows,
            [&](int first, int end) {
                cv::Mat grey, greyF, mean, widened, thresholded, blurred;
                for (int y = first; y < end; y += StripRows) {
                    // The 3 x 3 box reads a row of the threshold above and below the strip.
                    const int last = std::min(y + StripRows, end);
                    const cv::Range read(std::max(y - 1, 0), std::min(last + 1, rows));
                    greyOf(image.rowRange(read), rgb, grey);
                    grey.convertTo(greyF, CV_32F);
                    enlargement.enlarge(buffers.reducedMean, read, mean, widened);
                    cv::subtract(mean, cv::Scalar(double(c)), mean);
                    cv::compare(greyF, mean, thresholded, cv::CMP_GT);
                    cv::blur(thresholded.rowRange(y - read.start, last - read.start), blurred,
                             cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_DEFAULT);
                    cv::Mat out = mask.rowRange(y, last);
                    cv::inRange(blurred, cv::Scalar(0), cv::Scalar(216), out);
                }
            },
            StripRows);
}

// Smallest distance-transform rim tried around an area; lines of a few pixels stay far below.
constexpr int FirstRim = 6;
// Room left around the windows of a crossing when its ridge is computed, so that the windows of
// the second pass mostly fall inside.
constexpr int Slack = 6;

cv::Rect grown(const cv::Rect &rect, int by)
{
    return {rect.x - by, rect.y - by, rect.width + 2 * by, rect.height + 2 * by};
}

// The ridge around one crossing, computed over an area that grows when a window falls outside.
class CrossingRidge
{
public:
    CrossingRidge(const cv::Mat &mask, const cv::Rect &area)
        : m_mask(mask)
        , m_image(0, 0, mask.cols, mask.rows)
        , m_area(area & m_image)
    {}

    std::vector<int> sums(const cv::Range &rows, const cv::Range &cols, int dimension)
    {
        const cv::Rect window(cols.start, rows.start, cols.size(), rows.size());
        const bool inside = (window & m_area) == window;
        if (!m_ready || !inside) {
            if (!inside)
                m_area = grown(m_area.empty() ? window : (m_area | window), Slack) & m_image;
            GridSearch::ridgeOver(m_mask, m_area, m_ridge);
            m_ready = true;
        }
        cv::Mat reduced;
        cv::reduce(m_ridge(window - m_area.tl()), reduced, dimension, cv::REDUCE_SUM, CV_32S);
        return std::vector<int>(reduced.begin<int>(), reduced.end<int>());
    }

private:
    const cv::Mat &m_mask;
    const cv::Rect m_image;
    cv::Rect m_area;
    cv::Mat m_ridge;
    bool m_ready = false;
};

} // namespace

bool GridSearch::cropInto(const cv::Mat &image, const UndistortData &data, cv::Mat &out)
{
    const cv::Size size = data.cropSize();
    if (image.empty() || size.width <= 0 || size.height <= 0)
        return false;
    try {
        cv::warpPerspective(image, out, data.cropTransform(), size, cv::INTER_LINEAR,
                            cv::BORDER_CONSTANT, cv::Scalar::all(0));
        return true;
    } catch (const cv::Exception &) {
        return false;
    }
}

bool GridSearch::binarizeInto(const cv::Mat &image, bool rgb, int blockSize, int c,
                              ThresholdBuffers &buffers, cv::Mat &mask)
{
    if (image.empty() || blockSize < 3 || blockSize % 2 == 0)
        return false;
    try {
        if (blockSize > ExactBlockLimit) {
            wideLineMask(image, rgb, blockSize, c, buffers, mask);
            return true;
        }
        cv::Mat grey = image;
        if (image.channels() != 1) {
            greyOf(image, rgb, buffers.grey);
            grey = buffers.grey;
        }
        cv::adaptiveThreshold(grey, buffers.thresholded, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C,
                              cv::THRESH_BINARY, blockSize, c);
        cv::blur(buffers.thresholded, buffers.blurred, cv::Size(3, 3), cv::Point(-1, -1),
                 cv::BORDER_DEFAULT);
        // At most 216 after the 3 x 3 box: two or more of the nine pixels were on a line.
        cv::inRange(buffers.blurred, cv::Scalar(0), cv::Scalar(216), mask);
        return true;
    } catch (const cv::Exception &) {
        return false;
    }
}

void GridSearch::ridgeOver(const cv::Mat &mask, cv::Rect area, cv::Mat &ridge)
{
    const cv::Rect image(0, 0, mask.cols, mask.rows);
    area &= image;
    if (area.empty()) {
        ridge.release();
        return;
    }
    // The Laplacian reads one pixel around the area. A distance found within the rim is the
    // distance in the whole mask as long as it does not exceed the rim's width: any line-free
    // pixel beyond the rim lies farther away than that (the transform's steps cost at least
    // one per pixel crossed). Otherwise the rim is widened, up to the whole mask.
    const cv::Rect read = grown(area, 1) & image;
    cv::Mat distance;
    for (int rim = FirstRim;; rim *= 2) {
        const cv::Rect around = grown(area, 1 + rim) & image;
        cv::distanceTransform(mask(around), distance, cv::DIST_L2, cv::DIST_MASK_5, CV_32F);
        if (around == image)
            break;
        double largest = 0.0;
        cv::minMaxLoc(distance(read - around.tl()), nullptr, &largest);
        if (largest <= rim) {
            cv::Mat laplacian;
            cv::Laplacian(distance, laplacian, CV_32F, 1, 1.0, 0.0, cv::BORDER_DEFAULT);
            cv::inRange(laplacian(area - around.tl()), cv::Scalar(-255), cv::Scalar(-1), ridge);
            return;
        }
    }
    cv::Mat laplacian;
    cv::Laplacian(distance, laplacian, CV_32F, 1, 1.0, 0.0, cv::BORDER_DEFAULT);
    cv::inRange(laplacian(area), cv::Scalar(-255), cv::Scalar(-1), ridge);
}

cv::Mat LendsUndistortHelper::crop(cv::Mat &image, UndistortData &data)
{
    cv::Mat out;
    return GridSearch::cropInto(image, data, out) ? out : cv::Mat();
}

cv::Mat LendsUndistortHelper::binarization(cv::Mat &image, int blockSize, int c)
{
    GridSearch::ThresholdBuffers buffers;
    cv::Mat mask;
    return GridSearch::binarizeInto(image, false, blockSize, c, buffers, mask) ? mask : cv::Mat();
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

    const int w = mask.cols;
    const int h = mask.rows;
    const int m = grid.margin;
    const int s = grid.scale;
    std::vector<std::vector<cv::Point2f>> expectRows(size_t(grid.row));
    std::vector<std::vector<cv::Point2f>> actualRows(size_t(grid.row));
    // Only the ridge around each crossing is ever read, so it is computed there and nowhere
    // else; the grid rows are independent of each other.
    std::atomic<bool> failed = false;
    cv::parallel_for_(cv::Range(0, grid.row), [&](const cv::Range &range) {
        try {
            for (int r = range.start; r < range.end; ++r) {
                std::vector<cv::Point2f> &expectRow = expectRows[size_t(r)];
                std::vector<cv::Point2f> &actualRow = actualRows[size_t(r)];
                for (int c = 0; c < grid.col; ++c) {
                    const double xe = m + double(c) * s;
                    const double ye = m + double(r) * s;
                    const int reach = std::max(AcrossHalf, AlongHalf);
                    CrossingRidge ridge(mask,
                                        grown(cv::Rect(int(xe), int(ye), 0, 0), reach + Slack));
                    double x = xe;
                    double y = ye;
                    for (int pass = 0; pass < RefinePasses; ++pass) {
                        const int xi = int(std::trunc(x));
                        const int yi = int(std::round(y));
                        const cv::Range vCols(std::max(xi - AcrossHalf, 0),
                                              std::min(xi + AcrossHalf, w));
                        const cv::Range vRows(std::max(yi - AlongHalf, m),
                                              std::min(yi + AlongHalf, h - m));
                        if (vCols.start >= vCols.end || vRows.start >= vRows.end)
                            break;
                        x = vCols.start + linePosition(ridge.sums(vRows, vCols, 0));

                        const int xr = int(std::round(x));
                        const cv::Range hCols(std::max(xr - AlongHalf, m),
                                              std::min(xr + AlongHalf, w - m));
                        const cv::Range hRows(std::max(yi - AcrossHalf, 0),
                                              std::min(yi + AcrossHalf, h));
                        if (hCols.start >= hCols.end || hRows.start >= hRows.end)
                            break;
                        y = hRows.start + linePosition(ridge.sums(hRows, hCols, 1));
                    }
                    actualRow.emplace_back(float(x), float(y));
                    expectRow.emplace_back(float(xe), float(ye));
                }
            }
        } catch (const cv::Exception &) {
            failed = true;
        }
    });
    if (failed) {
        expectOut.release();
        actualOut.release();
        return;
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

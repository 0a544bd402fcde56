/*
 * Reduces pictures to black and white and traces the outlines of their dark areas as polygons.
 * Tracing brings the picture to a standard size, smooths, splits and inverts it, then cuts the
 * contour tree at the requested depth and scales the simplified outlines back to the caller's
 * pixels. The functions share no state, and an empty picture gives an empty result.
 */
#include "hvip.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <utility>

namespace hvip {

cv::Mat binarize(cv::Mat picture, bool dither)
{
    if (picture.empty())
        return {};
    cv::Mat grey;
    if (picture.channels() > 1)
        cv::cvtColor(picture, grey, cv::COLOR_RGBA2GRAY);
    else
        grey = picture;

    if (!dither) {
        cv::Mat out;
        // With THRESH_OTSU the library derives the level from the histogram and ignores the 127.
        cv::threshold(grey, out, 127, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        return out;
    }

    // Diffusion changes pixels ahead of the scan, and for a one-channel input grey still shares
    // the caller's pixels, hence the copy.
    cv::Mat out = grey.clone();
    if (out.type() != CV_8UC1)
        return {};
    const int rows = out.rows;
    const int cols = out.cols;
    const auto spread = [&out](int row, int col, int share) {
        uchar &pixel = out.at<uchar>(row, col);
        pixel = uchar(std::clamp(int(pixel) + share, 0, 255));
    };
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            uchar &pixel = out.at<uchar>(y, x);
            const int value = pixel;
            const int level = value >= 128 ? 255 : 0;
            const int error = value - level;
            pixel = uchar(level);
            // Passing no error on from these pixels keeps the four targets below inside the
            // picture.
            if (y == rows - 1 || x == 0 || x == cols - 1)
                continue;
            // Integer division drops remainders: a value of 100 becomes 0 and hands on 43, 18, 31
            // and 6, together 98.
            spread(y, x + 1, error * 7 / 16);
            spread(y + 1, x - 1, error * 3 / 16);
            spread(y + 1, x, error * 5 / 16);
            spread(y + 1, x + 1, error / 16);
        }
    }
    return out;
}

std::vector<std::vector<cv::Point>> getContoursWithDepth(cv::Mat picture, int depth)
{
    std::vector<std::vector<cv::Point>> result;
    if (picture.empty())
        return result;
    // Brings the longer side to 2048 pixels: 1024 x 512 gives s = 2, and back later halves the
    // coordinates.
    const float s = 2048.0f / float(std::max(picture.cols, picture.rows));

    cv::Mat grey;
    if (picture.channels() > 1)
        cv::cvtColor(picture, grey, cv::COLOR_RGB2GRAY);
    else
        grey = picture;
    cv::Mat resized;
    cv::resize(grey, resized, cv::Size(), s, s, cv::INTER_CUBIC);
    cv::Mat blurred;
    cv::GaussianBlur(resized, blurred, cv::Size(11, 11), 0, 0);
    cv::Mat thresholded;
    cv::threshold(blurred, thresholded, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::bitwise_not(thresholded, thresholded);

    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(thresholded, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
    if (contours.empty())
        return result;

    std::vector<int> selection;
    if (depth == 0) {
        for (int i = 0; i < int(contours.size()); ++i)
            selection.push_back(i);
    } else {
        // Depth 1 keeps the top level and 2 adds its children; a negative depth selects nothing.
        getDepthList(hierarchy, selection, 0, 0, depth);
    }
    if (selection.empty())
        return result;

    // The selected outlines share one tolerance: a summed length of 20000 enlarged pixels gives 2
    // pixels, so a larger selection is simplified more coarsely.
    double total = 0.0;
    for (int index : selection)
        total += cv::arcLength(contours[size_t(index)], true);
    const cv::Matx23f back(1.0f / s, 0.0f, 0.0f, 0.0f, 1.0f / s, 0.0f);
    for (int index : selection) {
        std::vector<cv::Point> polygon;
        cv::approxPolyDP(contours[size_t(index)], polygon, total * 0.0001, true);
        std::vector<cv::Point> scaled;
        cv::transform(polygon, scaled, back);
        result.push_back(std::move(scaled));
    }
    return result;
}

void getDepthList(std::vector<cv::Vec4i> hierarchy, std::vector<int> &list, int index, int level,
                  int maxLevel)
{
    // Walked with a stack of its own rather than by recursion, so that a picture with many
    // outlines on one level cannot exhaust the call stack. Popping the next outline before the
    // first child keeps the order: an outline, the rest of its level, then its children.
    const int count = int(hierarchy.size());
    std::vector<bool> listed(size_t(count), false);
    std::vector<std::pair<int, int>> pending{{index, level}};
    while (!pending.empty()) {
        const auto [current, currentLevel] = pending.back();
        pending.pop_back();
        if (current < 0 || current >= count || currentLevel >= maxLevel || listed[size_t(current)])
            continue;
        listed[size_t(current)] = true;
        list.push_back(current);
        const cv::Vec4i &entry = hierarchy[size_t(current)];
        // entry[2] is the first child and entry[0] the next sibling, negative if there is none,
        // which the range check discards. With child 1 and sibling 2, outline 0 yields the list 0,
        // 2, 1.
        pending.emplace_back(entry[2], currentLevel + 1);
        pending.emplace_back(entry[0], currentLevel);
    }
}

} // namespace hvip

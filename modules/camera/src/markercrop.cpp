/*
 * Locates six markers in a camera picture and warps the work area they define into an upright
 * picture at a given number of pixels per millimetre. The search yields ordered centroids, which
 * are matched to a per-camera layout in millimetres to solve the camera pose; the work area's
 * corners are then projected into the picture and give the warp. Ids below CameraID_OrrinB go
 * through cropByMarkers, the others through cropByMarkersForOrrinB, which first corrects
 * distortion with a grid. Both set ok to true only after the warp; otherwise they return the
 * uncropped picture, in some cases with the candidate outlines drawn on it.
 */
#include "hvip.h"
#include "markercrop_p.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

namespace hvip {

namespace {

// Where the six markers and the work area lie in the marker plane (millimetres, y down), the
// camera the pose is solved with, and the pixel shift per millimetre of height.
struct MarkerLayout
{
    int cameraId;
    float markerX[2];   // left, right
    float markerY[3];   // top, middle, bottom
    // The area need not be centred between the markers: for CameraID_OrrinB it runs from -345 to
    // 305 in x and from -223 to 227 in y.
    cv::Point2f corner; // top-left of the work area
    cv::Size2f size;    // work area
    double focalLength;
    cv::Point2d centre;
    // In pixels of the camera picture, applied only when workAreaTransform is called with
    // shiftByHeight. For CameraID_NibbetLaser a height of 10 mm moves the corners by 1.2 in x and
    // -0.4 in y.
    cv::Point2d shiftPerMm;
};

constexpr double UsbFocalLength = 2538.3050847457625;

const MarkerLayout Layouts[] = {
        {CameraID_NibbetLaser,
         {-180.0f, 180.0f},
         {-99.0f, 0.0f, 99.0f},
         {-150.0f, -99.0f},
         {300.0f, 198.0f},
         1570.0882568359375,
         {800.0, 600.0},
         {0.12, -0.04}},
        {CameraID_NibbetLaserV2,
         {-180.0f, 180.0f},
         {-99.0f, 0.0f, 99.0f},
         {-150.0f, -99.0f},
         {300.0f, 198.0f},
         1570.0882568359375,
         {800.0, 600.0},
         {0.08, 0.0}},
        {CameraID_NibbetLaserPro,
         {-258.0f, 258.0f},
         {-155.0f, 0.0f, 155.0f},
         {-237.5f, -155.0f},
         {475.0f, 310.0f},
         1423.258544921875,
         {960.0, 540.0},
         {0.0, -0.1}},
        {CameraID_OrrinB,
         {-419.6f, 419.6f},
         {-234.0f, 0.0f, 234.0f},
         {-345.0f, -223.0f},
         {650.0f, 450.0f},
         UsbFocalLength,
         {1920.0, 1440.0},
         {0.0, 0.0}},
        {CameraID_OrrinE,
         {-319.6f, 319.6f},
         {-185.0f, 0.0f, 185.0f},
         {-245.0f, -191.5f},
         {450.0f, 350.0f},
         UsbFocalLength,
         {1920.0, 1440.0},
         {0.0, 0.0}},
        {CameraID_OrrinF,
         {-619.6f, 619.6f},
         {-335.0f, 0.0f, 335.0f},
         {-545.0f, -341.0f},
         {1050.0f, 650.0f},
         UsbFocalLength,
         {1920.0, 1440.0},
         {0.0, 0.0}},
};

const MarkerLayout *layoutOf(int cameraId)
{
    for (const MarkerLayout &layout : Layouts)
        if (layout.cameraId == cameraId)
            return &layout;
    return nullptr;
}

// A marker is three nested outlines whose areas grow like similar shapes of sides 3 : 5 : 7.
constexpr double MiddleToInner = 2.7777777777777777;
// Areas grow with the square of the side: (7/5)² = 1.96 here, and (5/3)² = 2.78 for the constant
// above.
constexpr double OuterToMiddle = 1.96;
constexpr float AreaLow = 0.3f;
constexpr float AreaHigh = 1.7f;

// An expected area of 100 accepts roughly 30 to 170. The wide band leaves room for perspective,
// blur and thresholding, which change the outlines unevenly.
bool outsideRatio(float expected, float actual)
{
    return AreaLow * expected > actual || actual > AreaHigh * expected;
}

// Draws into the pixels it is given. A cv::Mat passed by value still shares its pixels, so in
// cropByMarkers the outlines also show in the caller's picture.
void reportCandidates(cv::Mat &picture, const std::vector<std::vector<cv::Point>> &candidates,
                      int thickness)
{
    cv::drawContours(picture, candidates, -1, cv::Scalar(0, 0, 255, 0), thickness, cv::LINE_8);
}

// Output size: the work area at pixelsPerMm, each side truncated; nothing when it is not a
// picture one could allocate.
std::optional<cv::Size> outputSize(const MarkerLayout &layout, float pixelsPerMm)
{
    const float w = layout.size.width * pixelsPerMm;
    const float h = layout.size.height * pixelsPerMm;
    constexpr float MaxSide = 32000.0f;
    // Written as a negated conjunction so that NaN, for which each comparison is false, is refused
    // as well. An area of 475 x 310 mm at 1.5 pixels per mm gives 712.5 x 465 and so a 712 x 465
    // picture.
    if (!(w >= 1.0f && h >= 1.0f && w < MaxSide && h < MaxSide))
        return std::nullopt;
    return cv::Size(int(w), int(h));
}

} // namespace

namespace detail {

// The projective transform from the camera picture to the upright work area at the given
// height, or nothing when the pose cannot be trusted.
std::optional<cv::Mat> workAreaTransform(int cameraId, const std::vector<cv::Point2f> &centroids,
                                         float pixelsPerMm, float height, bool shiftByHeight)
{
    const MarkerLayout *found = layoutOf(cameraId);
    if (!found || centroids.size() != 6)
        return std::nullopt;
    const MarkerLayout &layout = *found;
    // Row by row from the top, left before right. This must stay the order in which
    // findMarkersOrThrow leaves the centroids, because solvePnP pairs the two lists by index.
    const std::vector<cv::Point3f> markers = {
            {layout.markerX[0], layout.markerY[0], 0.0f},
            {layout.markerX[1], layout.markerY[0], 0.0f},
            {layout.markerX[0], layout.markerY[1], 0.0f},
            {layout.markerX[1], layout.markerY[1], 0.0f},
            {layout.markerX[0], layout.markerY[2], 0.0f},
            {layout.markerX[1], layout.markerY[2], 0.0f},
    };
    const cv::Matx33d camera(layout.focalLength, 0.0, layout.centre.x, 0.0, layout.focalLength,
                             layout.centre.y, 0.0, 0.0, 1.0);
    // Zero coefficients: the pose treats the picture as free of lens distortion.
    const cv::Mat coefficients = cv::Mat::zeros(4, 1, CV_64F);
    cv::Mat rvec;
    cv::Mat tvec;
    bool solved = false;
    try {
        solved = cv::solvePnP(markers, centroids, camera, coefficients, rvec, tvec, false,
                              cv::SOLVEPNP_ITERATIVE);
    } catch (const cv::Exception &) {
        return std::nullopt;
    }
    if (!solved || rvec.empty() || tvec.empty() || !cv::checkRange(rvec) || !cv::checkRange(tvec))
        return std::nullopt;

    const float x0 = layout.corner.x;
    const float y0 = layout.corner.y;
    const float x1 = x0 + layout.size.width;
    const float y1 = y0 + layout.size.height;
    // With x to the right and y down, z points away from the camera, so a surface above the marker
    // plane has a negative z.
    const std::vector<cv::Point3f> corners
            = {{x0, y0, -height}, {x1, y0, -height}, {x1, y1, -height}, {x0, y1, -height}};
    std::vector<cv::Point2f> projected;
    cv::projectPoints(corners, rvec, tvec, camera, coefficients, projected, cv::noArray(), 0);
    cv::Point2f source[4];
    for (int i = 0; i < 4; ++i) {
        double x = projected[size_t(i)].x;
        double y = projected[size_t(i)].y;
        // An empirical offset in picture pixels, added after the projection and proportional to
        // the height; at height 0 it vanishes.
        if (shiftByHeight) {
            x += layout.shiftPerMm.x * double(height);
            y += layout.shiftPerMm.y * double(height);
        }
        if (!std::isfinite(x) || !std::isfinite(y))
            return std::nullopt;
        source[i] = cv::Point2f(float(x), float(y));
    }
    const float w = layout.size.width * pixelsPerMm;
    const float h = layout.size.height * pixelsPerMm;
    // Same order as the corners: top-left, top-right, bottom-right, bottom-left. The sides are not
    // truncated here as in outputSize, so the scale stays exactly pixelsPerMm and the output
    // merely loses the last fraction of a pixel.
    const cv::Point2f target[4] = {{0.0f, 0.0f}, {w, 0.0f}, {w, h}, {0.0f, h}};
    cv::Mat transform = cv::getPerspectiveTransform(source, target, cv::DECOMP_LU);
    if (!cv::checkRange(transform))
        return std::nullopt;
    return transform;
}

} // namespace detail

namespace {

// Fills in candidates whatever their number, but centroids and found only when exactly six remain.
// OpenCV errors pass through to findMarkers.
MarkerSearch findMarkersOrThrow(const cv::Mat &picture)
{
    MarkerSearch search;
    cv::Mat grey;
    if (picture.channels() == 1)
        grey = picture;
    else
        cv::cvtColor(picture, grey, cv::COLOR_RGB2GRAY);
    cv::Mat thresholded;
    // A pixel turns black when it is at least 10 below the weighted mean of its 61 x 61
    // neighbourhood: around a mean of 200, 190 is black and 191 white. Uneven lighting thus
    // matters little and flat areas stay white.
    cv::adaptiveThreshold(grey, thresholded, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY,
                          61, 10);
    // The empty kernel means 3 x 3. Closing the white areas removes tiny dark specks, which would
    // otherwise add outlines of their own.
    cv::morphologyEx(thresholded, thresholded, cv::MORPH_CLOSE, cv::Mat(), cv::Point(-1, -1), 1,
                     cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    // The full tree is needed because the filter below climbs from an outline to its parent and
    // grandparent. In a hierarchy entry, index 2 is the first child and index 3 the parent, with
    // -1 for none.
    cv::findContours(thresholded, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);

    std::vector<const std::vector<cv::Point> *> candidates;
    for (size_t i = 0; i < contours.size(); ++i) {
        // Start only from outlines without children, so that a marker is entered from its
        // innermost outline.
        if (hierarchy[i][2] != -1)
            continue;
        const int parent = hierarchy[i][3];
        if (parent < 0)
            continue;
        const int grandParent = hierarchy[size_t(parent)][3];
        if (grandParent < 0)
            continue;
        const double a0 = cv::contourArea(contours[i]);
        const double a1 = cv::contourArea(contours[size_t(parent)]);
        const double a2 = cv::contourArea(contours[size_t(grandParent)]);
        // Each step is measured against the area actually found one level further in. An inner
        // area of 900 expects a middle of 2500 and accepts about 750 to 4250; a middle of 2500
        // then expects an outer of 4900 and accepts about 1470 to 8330.
        const float s = float(double(float(a0)) * MiddleToInner);
        const float m = float(a1);
        if (outsideRatio(s, m))
            continue;
        const float t = float(double(m) * OuterToMiddle);
        const float n = float(a2);
        if (outsideRatio(t, n))
            continue;
        // Points into contours, which must therefore stay unchanged until the candidates have been
        // copied.
        candidates.push_back(&contours[size_t(grandParent)]);
    }

    // The markers stand in a left and a right column, so of too many candidates the three leftmost
    // and the three rightmost are kept. With eight, those at indices 3 and 4 after sorting by x
    // are dropped.
    if (candidates.size() > 6) {
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto *a, const auto *b) { return b->front().x > a->front().x; });
        candidates.erase(candidates.begin() + 3, candidates.end() - 3);
    }
    // Copied before the count is checked, so that a failed search can still report and draw what
    // it saw.
    for (const auto *candidate : candidates)
        search.candidates.push_back(*candidate);
    if (candidates.size() != 6)
        return search;

    for (const auto *candidate : candidates) {
        const cv::Moments moments = cv::moments(*candidate);
        search.centroids.emplace_back(float(moments.m10 / moments.m00),
                                      float(moments.m01 / moments.m00));
    }
    // Sorting by y puts the two markers of a row next to each other, and the swap then sets left
    // before right. This relies on the picture being tilted so little that rows do not overlap in
    // y.
    std::stable_sort(search.centroids.begin(), search.centroids.end(),
                     [](const cv::Point2f &a, const cv::Point2f &b) { return a.y < b.y; });
    for (size_t pair = 0; pair < 6; pair += 2)
        if (search.centroids[pair].x > search.centroids[pair + 1].x)
            std::swap(search.centroids[pair], search.centroids[pair + 1]);
    search.found = true;
    return search;
}

} // namespace

// An OpenCV error, for example from a pixel format the threshold does not accept, ends as an empty
// search instead of an exception.
MarkerSearch findMarkers(const cv::Mat &picture)
{
    try {
        return findMarkersOrThrow(picture);
    } catch (const cv::Exception &) {
        return {};
    }
}

cv::Mat cropByMarkers(cv::Mat picture, int cameraId, float pixelsPerMm, float height, bool &ok)
{
    ok = false;
    if (picture.empty())
        return picture;
    try {
        const MarkerSearch search = findMarkers(picture);
        if (!search.found) {
            std::cout << "Failed.. Detected marker count:" << search.candidates.size();
            reportCandidates(picture, search.candidates, 3);
            return picture;
        }
        const MarkerLayout *layout = layoutOf(cameraId);
        // The split between the two crop functions rests on the numeric order of the ids; an id
        // meant for the other function returns the picture without outlines.
        if (!layout || cameraId >= CameraID_OrrinB)
            return picture;
        const std::optional<cv::Size> size = outputSize(*layout, pixelsPerMm);
        if (!size)
            return picture;
        const std::optional<cv::Mat> transform
                = detail::workAreaTransform(cameraId, search.centroids, pixelsPerMm, height, true);
        if (!transform) {
            reportCandidates(picture, search.candidates, 3);
            return picture;
        }
        cv::Mat out;
        // The transform leads from picture to output, and warpPerspective inverts it itself.
        // Output pixels that fall outside the picture become black.
        cv::warpPerspective(picture, out, *transform, *size, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                            cv::Scalar::all(0));
        ok = true;
        return out;
    } catch (const cv::Exception &) {
        ok = false;
        return picture;
    }
}

cv::Mat cropByMarkersForOrrinB(cv::Mat picture, int cameraId, UndistortData grid,
                               CameraCropData correction, float pixelsPerMm, float height, bool &ok)
{
    ok = false;
    if (picture.empty())
        return picture;
    cv::Mat corrected;
    grid.correctDistortion(picture, corrected);
    try {
        // The search runs on the corrected picture, so the centroids, the transform and the final
        // warp all share its coordinates. The original picture must not be used from here on.
        const MarkerSearch search = findMarkers(corrected);
        if (!search.found) {
            std::cout << "Failed.. Detected marker count:" << search.candidates.size();
            reportCandidates(corrected, search.candidates, 12);
            return corrected;
        }
        const MarkerLayout *layout = layoutOf(cameraId);
        if (!layout || cameraId < CameraID_OrrinB)
            return corrected;
        const std::optional<cv::Size> size = outputSize(*layout, pixelsPerMm);
        if (!size)
            return corrected;
        // No shift by height for these cameras; the height enters only through the projection.
        const std::optional<cv::Mat> transform
                = detail::workAreaTransform(cameraId, search.centroids, pixelsPerMm, height, false);
        if (!transform) {
            reportCandidates(corrected, search.candidates, 12);
            return corrected;
        }
        cv::Mat combined = *transform;
        // The correction is optional: unless both quads are valid, the transform from the markers
        // is used alone.
        if (AnchorQuad::isQuad(correction.actual) && AnchorQuad::isQuad(correction.expect)) {
            cv::Point2f actual[4];
            cv::Point2f expect[4];
            for (int i = 0; i < 4; ++i) {
                const cv::Point2d a = AnchorQuad::corner(correction.actual, i);
                const cv::Point2d e = AnchorQuad::corner(correction.expect, i);
                // The quads are in millimetres of the work area, and scaling brings them to output
                // pixels: 100 mm at 2 pixels per mm becomes 200.
                actual[i] = cv::Point2f(float(a.x * pixelsPerMm), float(a.y * pixelsPerMm));
                expect[i] = cv::Point2f(float(e.x * pixelsPerMm), float(e.y * pixelsPerMm));
            }
            const cv::Mat c = cv::getPerspectiveTransform(actual, expect, cv::DECOMP_LU);
            // The right-hand factor acts first: picture to work area, then actual to expected
            // corners. Multiplying the matrices lets one warp do both, so the picture is
            // interpolated only once at this stage.
            combined = c * combined;
        }
        cv::Mat out;
        cv::warpPerspective(corrected, out, combined, *size, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                            cv::Scalar::all(0));
        ok = true;
        return out;
    } catch (const cv::Exception &) {
        ok = false;
        return corrected;
    }
}

} // namespace hvip

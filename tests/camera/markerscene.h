#pragma once

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

// A camera picture of the marker plane seen straight from above: plane point (X, Y) in
// millimetres shows at centre + pixelsPerMm * (X, Y). Markers are three nested squares of
// sides 7, 5 and 3 units (dark, light, dark); a dark dot marks the plane's origin.
struct MarkerScene
{
    cv::Size size;
    cv::Point2d centre;
    double pixelsPerMm = 3.0;
    double unit = 6.0;
    std::vector<cv::Point2d> markers; // in millimetres
    cv::Point2d mark{0.0, 0.0};

    MarkerScene(cv::Size pictureSize, cv::Point2d principalPoint, double scale,
                std::vector<double> markerX, std::vector<double> markerY, double markerUnit)
        : size(pictureSize)
        , centre(principalPoint)
        , pixelsPerMm(scale)
        , unit(markerUnit)
    {
        for (double y : markerY)
            for (double x : markerX)
                markers.emplace_back(x, y);
    }

    cv::Point2d pixelOf(cv::Point2d mm) const { return centre + pixelsPerMm * mm; }

    static void square(cv::Mat &image, cv::Point2d at, double half, int value)
    {
        constexpr int Shift = 4;
        const double f = 1 << Shift;
        const std::vector<cv::Point> corners{{int((at.x - half) * f), int((at.y - half) * f)},
                                             {int((at.x + half) * f), int((at.y - half) * f)},
                                             {int((at.x + half) * f), int((at.y + half) * f)},
                                             {int((at.x - half) * f), int((at.y + half) * f)}};
        cv::fillConvexPoly(image, corners, cv::Scalar::all(value), cv::LINE_AA, Shift);
    }

    cv::Mat render(int skipMarker = -1) const
    {
        cv::Mat image(size, CV_8UC3, cv::Scalar::all(235));
        for (size_t i = 0; i < markers.size(); ++i) {
            if (int(i) == skipMarker)
                continue;
            const cv::Point2d at = pixelOf(markers[i]);
            square(image, at, 3.5 * unit, 25);
            square(image, at, 2.5 * unit, 235);
            square(image, at, 1.5 * unit, 25);
        }
        const cv::Point2d dot = pixelOf(mark);
        cv::circle(image, cv::Point(int(dot.x * 16), int(dot.y * 16)), 5 * 16, cv::Scalar::all(25),
                   cv::FILLED, cv::LINE_AA, 4);
        return image;
    }
};

// Draws engraved target marks (a circle with a cross) at work-area points in millimetres, the
// work area's top-left corner lying at `corner` of the marker plane.
inline void drawTargets(cv::Mat &picture, const MarkerScene &scene, cv::Point2d corner,
                        const std::vector<cv::Point2d> &targets)
{
    for (const cv::Point2d &mm : targets) {
        const cv::Point2d at = scene.pixelOf(corner + mm);
        const double r = 5.0 * scene.pixelsPerMm;
        cv::circle(picture, at, int(r), cv::Scalar::all(40), 2, cv::LINE_AA);
        cv::line(picture, at - cv::Point2d(2 * r, 0), at + cv::Point2d(2 * r, 0),
                 cv::Scalar::all(40), 2, cv::LINE_AA);
        cv::line(picture, at - cv::Point2d(0, 2 * r), at + cv::Point2d(0, 2 * r),
                 cv::Scalar::all(40), 2, cv::LINE_AA);
    }
}

// The USB camera over the 450 x 350 mm work area (camera id 400) from straight above: its six
// markers and, when asked, the four targets of a crop correction engraved a little off their
// intended places.
inline cv::Mat usbCameraScene400(bool markers, bool targets)
{
    const MarkerScene scene({3840, 2880}, {1920, 1440}, 2.0, {-319.6, 319.6}, {-185, 0, 185}, 8.0);
    cv::Mat picture = scene.render();
    if (!markers)
        picture.setTo(cv::Scalar::all(235));
    if (targets)
        drawTargets(picture, scene, {-245, -191.5}, {{27, 24}, {423, 26}, {426, 327}, {24, 323}});
    return picture;
}

// Centroid of the dark pixels within radius of near; (-1, -1) when there are none.
inline cv::Point2d darkCentroid(const cv::Mat &picture, cv::Point2d near, int radius = 20)
{
    const cv::Rect window
            = cv::Rect(int(near.x) - radius, int(near.y) - radius, 2 * radius + 1, 2 * radius + 1)
              & cv::Rect(0, 0, picture.cols, picture.rows);
    cv::Mat grey;
    cv::cvtColor(picture(window), grey,
                 picture.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    cv::Mat dark;
    cv::threshold(grey, dark, 128, 255, cv::THRESH_BINARY_INV);
    const cv::Moments m = cv::moments(dark, true);
    if (m.m00 == 0.0)
        return {-1, -1};
    return {window.x + m.m10 / m.m00, window.y + m.m01 / m.m00};
}

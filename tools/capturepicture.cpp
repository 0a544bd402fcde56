// capture-picture OUT.jpg [CAMERA_ID]
//
// Writes the picture an engraver's built-in camera (id 100, 110 or 200; 110 by default) takes of
// its work area with a board of plywood on it: the six markers around the work area, the board
// with a drawing burnt into it, bent by the camera's lens and turned as the camera sees it. The
// simulated machine answers a capture with such a picture, and the application's tests use one
// as the machine's photograph. The picture is made the same way every time.

#include "builtincamera.h"
#include "markerscene.h"

#include <camera/imageprocess.h>

#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

MarkerScene sceneFor(int cameraId)
{
    if (cameraId == 200)
        return MarkerScene({1920, 1080}, {960, 540}, 2.5, {-258, 258}, {-155, 0, 155}, 6.0);
    return MarkerScene({1600, 1200}, {800, 600}, 3.0, {-180, 180}, {-99, 0, 99}, 6.0);
}

cv::Point at(const MarkerScene &scene, double x, double y)
{
    const cv::Point2d p = scene.pixelOf({x, y});
    return {int(p.x), int(p.y)};
}

// A board with a few burnt shapes, well inside the markers so that none of it looks like one.
void drawBoard(cv::Mat &picture, const MarkerScene &scene)
{
    const cv::Scalar wood(150, 192, 224);
    const cv::Scalar grain(128, 170, 206);
    const cv::Scalar burnt(38, 58, 92);
    cv::rectangle(picture, at(scene, -100, -66), at(scene, 100, 66), wood, cv::FILLED, cv::LINE_AA);
    for (int i = 0; i < 12; ++i) {
        const double y = -60.0 + i * 11.0;
        cv::line(picture, at(scene, -98, y), at(scene, 98, y + (i % 3) - 1.0), grain, 2,
                 cv::LINE_AA);
    }
    const double px = scene.pixelsPerMm;
    cv::circle(picture, at(scene, -55, -16), int(26 * px), burnt, 4, cv::LINE_AA);
    cv::circle(picture, at(scene, -55, -16), int(18 * px), burnt, 2, cv::LINE_AA);
    std::vector<cv::Point> star;
    for (int i = 0; i < 10; ++i) {
        const double angle = -CV_PI / 2 + i * CV_PI / 5;
        const double radius = (i % 2 == 0 ? 24.0 : 10.0);
        star.push_back(at(scene, 48 + radius * std::cos(angle), -18 + radius * std::sin(angle)));
    }
    cv::fillPoly(picture, std::vector<std::vector<cv::Point>>{star}, burnt, cv::LINE_AA);
    cv::putText(picture, "HALVANEST", at(scene, -78, 44), cv::FONT_HERSHEY_DUPLEX, 1.6 * px / 3.0,
                burnt, 3, cv::LINE_AA);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: capture-picture OUT.jpg [CAMERA_ID]\n");
        return 2;
    }
    const int cameraId = argc == 3 ? std::atoi(argv[2]) : 110;
    if (cameraId != 100 && cameraId != 110 && cameraId != 200) {
        std::fprintf(stderr, "capture-picture: the camera id is 100, 110 or 200\n");
        return 2;
    }
    const MarkerScene scene = sceneFor(cameraId);
    cv::Mat picture = scene.render();
    drawBoard(picture, scene);
    const QImage image = ImageProcess::cvMatToQImage(builtInCameraPicture(picture, cameraId));

    // What is written must be a picture the application can crop.
    bool ok = false;
    ImageProcess::undistortAndCropByMarkers(image, cameraId, 3.0, 0.0, ok);
    if (!ok) {
        std::fprintf(stderr, "capture-picture: the markers cannot be found in the picture\n");
        return 1;
    }
    if (!image.save(QString::fromLocal8Bit(argv[1]), "JPG", 85)) {
        std::fprintf(stderr, "capture-picture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

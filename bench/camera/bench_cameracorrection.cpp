// Camera pictures: correcting one 3840 x 2880 USB capture with grid maps built once, under
// 150 ms on one core; a whole capture from the camera's stream to the corrected picture, under
// 200 ms on one core; lens undistortion of a 1600 x 1200 built-in picture, under 30 ms.
#include <camera/hvip.h>
#include <camera/imageprocess.h>
#include <camera/lendsundistorthelper.h>
#include <camera/scriptedcapture.h>
#include <camera/undistortdata.h>
#include <camera/webcameraopp.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A default-grid calibration of a 3840 x 2880 camera whose crossings are found a few pixels off
// their ideal places, as a real lens gives them.
UndistortData calibration()
{
    UndistortData data;
    data.imageSize = cv::Size(3840, 2880);
    data.setGridPoints({400, 350}, {3420, 330}, {3450, 2560}, {380, 2580});
    cv::Mat mask = cv::Mat::zeros(data.cropSize(), CV_8UC1);
    cv::Mat ignored;
    LendsUndistortHelper::findCrossPoints(mask, data.grid, data.expectGrid, ignored);
    data.actualGrid = data.expectGrid.clone();
    const cv::Size crop = data.cropSize();
    for (int r = 1; r < data.actualGrid.rows - 1; ++r)
        for (int c = 1; c < data.actualGrid.cols - 1; ++c) {
            cv::Vec2d &p = data.actualGrid.at<cv::Vec2d>(r, c);
            p[0] += 4.0 * std::sin(M_PI * p[0] / crop.width) * std::sin(M_PI * p[1] / crop.height);
            p[1] -= 3.0 * std::sin(2.0 * M_PI * p[0] / crop.width);
        }
    return data;
}

cv::Mat capture(cv::Size size)
{
    cv::Mat picture(size, CV_8UC3);
    cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
    return picture;
}

void BM_CorrectCapture(benchmark::State &state)
{
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    UndistortData data = calibration();
    data.calcFullSizeMapGrid(false);
    const cv::Mat picture = capture(data.imageSize);
    for (auto _ : state) {
        cv::Mat corrected;
        data.correctDistortion(picture, corrected);
        benchmark::DoNotOptimize(corrected.data);
    }
    cv::setNumThreads(threads);
}
BENCHMARK(BM_CorrectCapture)->Unit(benchmark::kMillisecond);

// From the request to the corrected matrix: the frame read into a picture of its own, the
// picture turned into a matrix and remapped. The devices are scripted on a clock that does
// not sleep, so only the work is measured. Argument 0 makes every matrix afresh, as the
// camera road does; 1 keeps the matrices from one picture to the next. On a loaded virtual
// machine most of the difference is the system mapping fresh pages.
void BM_CaptureToCorrectedPicture(benchmark::State &state)
{
    const bool reuse = state.range(0) != 0;
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    auto clock = std::make_shared<ManualClock>();
    auto devices = std::make_shared<ScriptedCapture>(clock);
    ScriptedCapture::Device device = scriptedUsbCamera();
    cv::Mat frame = capture({3840, 2880});
    device.picture
            = QImage(frame.data, frame.cols, frame.rows, int(frame.step), QImage::Format_RGB888)
                      .copy();
    devices->devices.append(device);
    WebCameraOPP camera(QStringLiteral("HALVANEST CAM K7"), QSize(3840, 2880), devices->factory(),
                        clock);
    UndistortData &data = camera.correctData()->undistortData();
    data = calibration();
    data.calcFullSizeMapGrid(false);
    QImage picture;
    QObject::connect(&camera, &WebCamera::captured, [&picture](QImage image) { picture = image; });
    camera.captureRequest(); // connects
    cv::Mat converted;
    cv::Mat corrected;
    for (auto _ : state) {
        camera.captureRequest();
        if (reuse) {
            const cv::Mat view(picture.height(), picture.width(), CV_8UC3,
                               const_cast<uchar *>(picture.constBits()),
                               size_t(picture.bytesPerLine()));
            cv::cvtColor(view, converted, cv::COLOR_RGB2BGR);
        } else {
            converted = ImageProcess::QImageToCvMat(picture, true);
            corrected = cv::Mat();
        }
        data.correctDistortion(converted, corrected);
        benchmark::DoNotOptimize(corrected.data);
    }
    if (picture.isNull())
        state.SkipWithError("no picture");
    cv::setNumThreads(threads);
}
BENCHMARK(BM_CaptureToCorrectedPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Building the maps, once per calibration, spread over OpenCV's workers.
void BM_BuildGridMaps(benchmark::State &state)
{
    UndistortData data = calibration();
    for (auto _ : state) {
        data.calcFullSizeMapGrid(true);
        benchmark::DoNotOptimize(data.fullMapX.data);
    }
}
BENCHMARK(BM_BuildGridMaps)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LensUndistort(benchmark::State &state)
{
    const int threads = cv::getNumThreads();
    cv::setNumThreads(int(state.range(0)));
    const cv::Mat picture = capture({1600, 1200});
    for (auto _ : state) {
        cv::Mat out = hvip::undistort(picture, hvip::CameraID_NibbetLaser);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(threads);
}
BENCHMARK(BM_LensUndistort)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The two waits of the grid calibration wizard on a full-size 3840 x 2880 photograph of the
// default 25 x 17 grid: Find Points (crop, threshold, crossing search) under 1 s, and the
// corrected preview after a corner has been moved (maps rebuilt, picture corrected and warped
// twice) under 300 ms.
#include "gridfixture.h"

#include <camera/gridcalibration.h>
#include <camera/imageprocess.h>
#include <camera/lendsundistorthelper.h>

#include <benchmark/benchmark.h>

namespace {

const WarpedGrid &photograph()
{
    static const WarpedGrid grid({25, 17, 300, 150},
                                 {cv::Point2d(420, 370), cv::Point2d(3400, 345),
                                  cv::Point2d(3455, 2550), cv::Point2d(385, 2565)},
                                 cv::Size(3840, 2880));
    return grid;
}

void BM_FindPoints(benchmark::State &state)
{
    const QImage picture = ImageProcess::cvMatToQImage(photograph().picture);
    const UndistortData data = photograph().data;
    for (auto _ : state) {
        GridCalibration::PointSearch search
                = GridCalibration::findPoints(picture, data, 50 * 10 - 1, 30);
        benchmark::DoNotOptimize(search.actualGrid.data);
    }
}
BENCHMARK(BM_FindPoints)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewAfterCornerMoved(benchmark::State &state)
{
    const QImage picture = ImageProcess::cvMatToQImage(photograph().picture);
    UndistortData data = photograph().data;
    const GridCalibration::PointSearch search
            = GridCalibration::findPoints(picture, data, 50 * 10 - 1, 30);
    data.expectGrid = search.expectGrid;
    data.actualGrid = search.actualGrid;
    int round = 0;
    for (auto _ : state) {
        // The user drops one grid point a little off where it was found.
        data.actualGrid.at<cv::Point2d>(5, 7).x += (round++ % 2) ? 3.0 : -3.0;
        GridCalibration::Preview preview = GridCalibration::preview(picture, data);
        benchmark::DoNotOptimize(preview.corrected.constBits());
    }
}
BENCHMARK(BM_PreviewAfterCornerMoved)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace


namespace {
void BM_StageCrop(benchmark::State &state)
{
    cv::Mat picture = photograph().picture.clone();
    UndistortData data = photograph().data;
    for (auto _ : state)
        benchmark::DoNotOptimize(LendsUndistortHelper::crop(picture, data).data);
}
BENCHMARK(BM_StageCrop)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_StageThreshold(benchmark::State &state)
{
    cv::Mat picture = photograph().picture.clone();
    UndistortData data = photograph().data;
    cv::Mat crop = LendsUndistortHelper::crop(picture, data);
    for (auto _ : state)
        benchmark::DoNotOptimize(LendsUndistortHelper::binarization(crop, 499, 30).data);
}
BENCHMARK(BM_StageThreshold)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_StageCross(benchmark::State &state)
{
    cv::Mat picture = photograph().picture.clone();
    UndistortData data = photograph().data;
    cv::Mat crop = LendsUndistortHelper::crop(picture, data);
    cv::Mat mask = LendsUndistortHelper::binarization(crop, 499, 30);
    for (auto _ : state) {
        cv::Mat e, a;
        LendsUndistortHelper::findCrossPoints(mask, data.grid, e, a);
    }
}
BENCHMARK(BM_StageCross)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_StageMaps(benchmark::State &state)
{
    UndistortData data = photograph().data;
    cv::Mat picture = photograph().picture.clone();
    cv::Mat crop = LendsUndistortHelper::crop(picture, data);
    cv::Mat mask = LendsUndistortHelper::binarization(crop, 499, 30);
    LendsUndistortHelper::findCrossPoints(mask, data.grid, data.expectGrid, data.actualGrid);
    for (auto _ : state)
        data.calcFullSizeMapGrid(true);
}
BENCHMARK(BM_StageMaps)->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK_MAIN();

// The two waits of the grid calibration wizard on a full-size 3840 x 2880 photograph of the
// default 25 x 17 grid: Find Points (crop, threshold, crossing search) under 1 s, and the
// corrected preview after a grid point has been moved (correction built afresh, the picture
// shown as taken and corrected in the crop image) under 300 ms.
#include "gridfixture.h"

#include <camera/gridcalibration.h>
#include <camera/imageprocess.h>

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

BENCHMARK_MAIN();

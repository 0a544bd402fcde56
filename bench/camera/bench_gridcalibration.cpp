// The two waits of the grid calibration wizard on a full-size 3840 x 2880 photograph of the
// default 25 x 17 grid: Find Points (crop, threshold, crossing search) under 1 s, and the
// corrected preview after a grid point has been moved (correction built afresh, the picture
// shown as taken and corrected in the crop image) under 300 ms. The page keeps one workspace
// for its life, so the plain figures reuse one; the "fresh" ones show the first computation of
// a page, which also pays for its memory. CPU time is that of every thread.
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

void findPoints(benchmark::State &state, bool fresh)
{
    const QImage picture = ImageProcess::cvMatToQImage(photograph().picture);
    const UndistortData data = photograph().data;
    auto workspace = std::make_unique<GridCalibration::Workspace>();
    // The search the page ran when the user left the first step.
    GridCalibration::findPoints(*workspace, picture, data, 50 * 10 - 1, 30);
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            workspace = std::make_unique<GridCalibration::Workspace>();
            state.ResumeTiming();
        }
        GridCalibration::PointSearch search
                = GridCalibration::findPoints(*workspace, picture, data, 50 * 10 - 1, 30);
        benchmark::DoNotOptimize(search.actualGrid.data);
    }
}

void BM_FindPoints(benchmark::State &state)
{
    findPoints(state, false);
}
BENCHMARK(BM_FindPoints)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_FindPointsFreshWorkspace(benchmark::State &state)
{
    findPoints(state, true);
}
BENCHMARK(BM_FindPointsFreshWorkspace)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime();

void previewAfterCornerMoved(benchmark::State &state, bool fresh)
{
    const QImage picture = ImageProcess::cvMatToQImage(photograph().picture);
    UndistortData data = photograph().data;
    auto workspace = std::make_unique<GridCalibration::Workspace>();
    const GridCalibration::PointSearch search
            = GridCalibration::findPoints(*workspace, picture, data, 50 * 10 - 1, 30);
    data.expectGrid = search.expectGrid;
    data.actualGrid = search.actualGrid;
    // The preview shown before the user went back and moved a point.
    GridCalibration::preview(*workspace, picture, data);
    int round = 0;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            workspace = std::make_unique<GridCalibration::Workspace>();
            state.ResumeTiming();
        }
        // The user drops one grid point a little off where it was found.
        data.actualGrid.at<cv::Point2d>(5, 7).x += (round++ % 2) ? 3.0 : -3.0;
        GridCalibration::Preview preview = GridCalibration::preview(*workspace, picture, data);
        benchmark::DoNotOptimize(preview.corrected.constBits());
    }
}

void BM_PreviewAfterCornerMoved(benchmark::State &state)
{
    previewAfterCornerMoved(state, false);
}
BENCHMARK(BM_PreviewAfterCornerMoved)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime();

void BM_PreviewFreshWorkspace(benchmark::State &state)
{
    previewAfterCornerMoved(state, true);
}
BENCHMARK(BM_PreviewFreshWorkspace)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();

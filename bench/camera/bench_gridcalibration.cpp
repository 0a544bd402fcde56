// The two waits of the grid calibration wizard on a full-size 3840 x 2880 photograph of the
// default 25 x 17 grid: Find Points (crop, threshold, crossing search) under 1 s, and the
// corrected preview after a grid point has been moved (correction built afresh, the picture
// shown as taken and corrected in the crop image) under 300 ms. The "shown" figures add what
// the page's worker does after each: the pictures made ready to become pixmaps. The page keeps one
// workspace for its life, so the plain figures reuse one. The "fresh" ones show the first
// computation of a page, which also pays for mapping in its memory: a new workspace each round, and
// the heap gives back what it holds free first, so that nothing is reused from the round before.
// The "first" one is the first search of the process, measured once. CPU time is that of every
// thread; fresh_MB is the memory the step touched for the first time (the growth of the
// resident peak over the step, the heap holding nothing free before it) and faults the page
// faults that cost (one per 4 KB page, or per 2 MB one where the system gives huge pages).
#include "gridfixture.h"
#include "peakmemory.h"

#include <camera/gridcalibration.h>
#include <camera/imageprocess.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

const WarpedGrid &photograph()
{
    static const WarpedGrid grid({25, 17, 300, 150},
                                 {cv::Point2d(420, 370), cv::Point2d(3400, 345),
                                  cv::Point2d(3455, 2550), cv::Point2d(385, 2565)},
                                 cv::Size(3840, 2880));
    return grid;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Fresh memory and page faults of the timed part of each round.
class MemoryCounters
{
public:
    // Before a round, with the timing paused: gives back the heap's free memory.
    void start()
    {
        peakmemory::resetPeak();
        m_base = peakmemory::currentMegabytes();
        m_start = minorFaults();
    }

    // After it, with the timing paused.
    void stop()
    {
        m_faults += minorFaults() - m_start;
        m_fresh += peakmemory::peakMegabytes() - m_base;
        ++m_rounds;
    }

    void report(benchmark::State &state) const
    {
        if (m_rounds == 0)
            return;
        state.counters["fresh_MB"] = m_fresh / m_rounds;
        state.counters["faults"] = double(m_faults) / m_rounds;
    }

private:
    long m_start = 0;
    long m_faults = 0;
    double m_base = 0;
    double m_fresh = 0;
    int m_rounds = 0;
};

// The search, and with shown also the two pictures made ready to become pixmaps, as the
// page's worker does.
void searchOnce(GridCalibration::Workspace &workspace, const QImage &picture,
                const UndistortData &data, bool shown = false)
{
    GridCalibration::PointSearch search
            = GridCalibration::findPoints(workspace, picture, data, 50 * 10 - 1, 30);
    benchmark::DoNotOptimize(search.actualGrid.data);
    if (shown) {
        const QImage colour = GridCalibration::screenPicture(search.colour);
        const QImage mask = GridCalibration::screenPicture(search.blackAndWhite);
        benchmark::DoNotOptimize(colour.constBits());
        benchmark::DoNotOptimize(mask.constBits());
    }
}

// Registered first, so that it runs before any other computation of the process.
void BM_FindPointsFirstOfProcess(benchmark::State &state)
{
    const QImage picture = ImageProcess::cvMatToQImage(photograph().picture);
    const UndistortData data = photograph().data;
    MemoryCounters memory;
    for (auto _ : state) {
        state.PauseTiming();
        GridCalibration::Workspace workspace;
        memory.start();
        state.ResumeTiming();
        searchOnce(workspace, picture, data);
        state.PauseTiming();
        memory.stop();
        state.ResumeTiming();
    }
    memory.report(state);
}
BENCHMARK(BM_FindPointsFirstOfProcess)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Iterations(1);

void findPoints(benchmark::State &state, bool fresh, bool shown = false)
{
    const QImage picture = ImageProcess::cvMatToQImage(photograph().picture);
    const UndistortData data = photograph().data;
    auto workspace = std::make_unique<GridCalibration::Workspace>();
    // The search the page ran when the user left the first step.
    searchOnce(*workspace, picture, data);
    MemoryCounters memory;
    for (auto _ : state) {
        state.PauseTiming();
        if (fresh)
            workspace = std::make_unique<GridCalibration::Workspace>();
        memory.start();
        state.ResumeTiming();
        searchOnce(*workspace, picture, data, shown);
        state.PauseTiming();
        memory.stop();
        state.ResumeTiming();
    }
    memory.report(state);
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

void BM_FindPointsShownFreshWorkspace(benchmark::State &state)
{
    findPoints(state, true, true);
}
BENCHMARK(BM_FindPointsShownFreshWorkspace)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime();

void previewAfterCornerMoved(benchmark::State &state, bool fresh, bool shown = false)
{
    const QImage picture = ImageProcess::cvMatToQImage(photograph().picture);
    UndistortData data = photograph().data;
    auto workspace = std::make_unique<GridCalibration::Workspace>();
    const GridCalibration::PointSearch search
            = GridCalibration::findPoints(*workspace, picture, data, 50 * 10 - 1, 30);
    data.expectGrid = search.expectGrid;
    data.actualGrid = search.actualGrid;
    // The preview shown before the user went back and moved a point.
    // The page holds only what it shows, not the workspace's pictures.
    qint64 shownKey = 0;
    QImage uncorrected;
    {
        const GridCalibration::Preview before = GridCalibration::preview(*workspace, picture, data);
        shownKey = before.uncorrected.cacheKey();
        uncorrected = GridCalibration::screenPicture(before.uncorrected);
    }
    int round = 0;
    MemoryCounters memory;
    for (auto _ : state) {
        state.PauseTiming();
        if (fresh)
            workspace = std::make_unique<GridCalibration::Workspace>();
        memory.start();
        state.ResumeTiming();
        // The user drops one grid point a little off where it was found.
        data.actualGrid.at<cv::Point2d>(5, 7).x += (round++ % 2) ? 3.0 : -3.0;
        GridCalibration::Preview preview = GridCalibration::preview(*workspace, picture, data);
        benchmark::DoNotOptimize(preview.corrected.constBits());
        if (shown) {
            // The page converts the uncorrected picture again only when it changed.
            if (preview.uncorrected.cacheKey() != shownKey)
                uncorrected = GridCalibration::screenPicture(preview.uncorrected);
            shownKey = preview.uncorrected.cacheKey();
            const QImage corrected = GridCalibration::screenPicture(preview.corrected);
            benchmark::DoNotOptimize(uncorrected.constBits());
            benchmark::DoNotOptimize(corrected.constBits());
        }
        state.PauseTiming();
        memory.stop();
        state.ResumeTiming();
    }
    memory.report(state);
}

void BM_PreviewAfterCornerMoved(benchmark::State &state)
{
    previewAfterCornerMoved(state, false);
}
BENCHMARK(BM_PreviewAfterCornerMoved)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime();

void BM_PreviewAfterCornerMovedShown(benchmark::State &state)
{
    previewAfterCornerMoved(state, false, true);
}
BENCHMARK(BM_PreviewAfterCornerMovedShown)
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

// Contour ordering of many closed contours with mixed nesting: the cost has to grow close to
// n log n. Compare the time per contour of the two sizes; the growth benchmarks print it. So
// must the ordering of dashed lines, whose end points all lie on one line.
#include <gcode/gcodecreator.h>
#include <svg/processheap.h>

#include "peakmemory.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

namespace {

QPolygonF square(double x, double y, double size, int points)
{
    // Extra points on the edges, as flattened outlines have.
    QPolygonF polygon;
    const QPointF corners[] = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    for (int c = 0; c < 4; ++c) {
        const QPointF from = corners[c];
        const QPointF to = corners[(c + 1) % 4];
        for (int i = 0; i < points; ++i)
            polygon.append(from + (to - from) * (double(i) / points));
    }
    polygon.append(corners[0]);
    return polygon;
}

// Groups on a sheet, laid out row by row as drawings list them: a frame with one to three
// levels inside, some with two holes side by side.
QList<QPolygonF> sheet(int contours, bool shuffled)
{
    QRandomGenerator random(42);
    QList<QPolygonF> result;
    const int perRow = 200;
    int group = 0;
    while (result.size() < contours) {
        const double x = (group % perRow) * 12.0;
        const double y = (group / perRow) * 12.0;
        ++group;
        const int depth = 1 + random.bounded(3);
        double size = 10.0;
        for (int d = 0; d < depth && result.size() < contours; ++d) {
            const double inset = (10.0 - size) / 2;
            if (d == 1 && random.bounded(3) == 0 && result.size() + 2 <= contours) {
                result.append(square(x + 1, y + 1, 3.5, 4));
                result.append(square(x + 5.5, y + 5.5, 3.5, 4));
                break;
            }
            result.append(square(x + inset, y + inset, size, 4));
            size *= 0.6;
        }
    }
    if (shuffled) {
        for (qsizetype i = result.size() - 1; i > 0; --i)
            result.swapItemsAt(i, random.bounded(i + 1));
    }
    return result;
}

void contourOrder(benchmark::State &state, bool shuffled)
{
    const QList<QPolygonF> input = sheet(int(state.range(0)), shuffled);
    for (auto _ : state) {
        state.PauseTiming();
        QList<QPolygonF> polygons = input;
        polygons.detach();
        state.ResumeTiming();
        GCodeCreator::sortByHierarchy(polygons);
        benchmark::DoNotOptimize(polygons.constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_ContourOrderRowByRow(benchmark::State &state)
{
    contourOrder(state, false);
}

void BM_ContourOrderShuffled(benchmark::State &state)
{
    contourOrder(state, true);
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Seconds of processor time per contour of one sort of a copy of input, the best of rounds,
// and the page faults of that round per 1,000 contours: on a large drawing the time goes into
// memory more than into comparisons, and a fault costs as much as thousands of them.
std::pair<double, double> perContour(const QList<QPolygonF> &input, int rounds)
{
    double best = 1e300;
    long faults = 0;
    for (int r = 0; r < rounds; ++r) {
        QList<QPolygonF> polygons = input;
        polygons.detach();
        const long faultsBefore = pageFaults();
        const double start = threadCpuSeconds();
        GCodeCreator::sortByHierarchy(polygons);
        const double seconds = threadCpuSeconds() - start;
        if (seconds < best) {
            best = seconds;
            faults = pageFaults() - faultsBefore;
        }
        benchmark::DoNotOptimize(polygons.constData());
    }
    return {best / double(input.size()), double(faults) * 1000.0 / double(input.size())};
}

// The growth of the time per contour from 1,000 to 300,000 contours, measured in one run with
// the sizes taken in turns, so that the load of the machine weighs on both alike. n log n
// predicts 1.8; processor time, best of the rounds.
void BM_ContourOrderGrowth(benchmark::State &state, bool shuffled)
{
    const QList<QPolygonF> small = sheet(1000, shuffled);
    const QList<QPolygonF> large = sheet(300000, shuffled);
    double smallBest = 1e300;
    double largeBest = 1e300;
    double largeFaults = 0;
    for (auto _ : state) {
        smallBest = std::min(smallBest, perContour(small, 50).first);
        const auto [seconds, faults] = perContour(large, 1);
        if (seconds < largeBest) {
            largeBest = seconds;
            largeFaults = faults;
        }
    }
    state.counters["us_per_contour_1000"] = smallBest * 1e6;
    state.counters["us_per_contour_300000"] = largeBest * 1e6;
    state.counters["faults_per_1000_contours_300000"] = largeFaults;
    state.counters["growth"] = largeBest / smallBest;
}

// A line drawn in dashes as long as the gaps between them, every dash an open contour of two
// points: count end points in all, along the x axis or along the diagonal. All of them lie on
// one line, the form that a search split across the line goes down both halves of.
QList<QPolygonF> dashedLine(int points, bool diagonal)
{
    const QPointF step = diagonal ? QPointF(0.01, 0.01) / std::sqrt(2.0) : QPointF(0.01, 0.0);
    QList<QPolygonF> dashes;
    dashes.reserve(points / 2);
    for (int d = 0; d < points / 2; ++d)
        dashes.append(QPolygonF{step * (2.0 * d), step * (2.0 * d + 1.0)});
    return dashes;
}

// Processor seconds of the quickest of the benchmark's sorts, each of a fresh copy of input.
double quickestSort(benchmark::State &state, const QList<QPolygonF> &input)
{
    double best = 1e300;
    for (auto _ : state) {
        state.PauseTiming();
        QList<QPolygonF> polygons = input;
        polygons.detach();
        state.ResumeTiming();
        const double start = threadCpuSeconds();
        GCodeCreator::sortByHierarchy(polygons);
        best = std::min(best, threadCpuSeconds() - start);
        benchmark::DoNotOptimize(polygons.constData());
    }
    return best;
}

// The whole ordering walk along the dashes; the time per end point must stay about flat from
// 10,000 to 1,000,000 points.
void BM_ContourOrderDashedLine(benchmark::State &state, bool diagonal)
{
    const QList<QPolygonF> input = dashedLine(int(state.range(0)), diagonal);
    const double best = quickestSort(state, input);
    state.counters["us_per_point"] = best * 1e6 / double(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

// Concentric squares, each inside all the larger ones (argument 0), or collinear segments each
// over all the shorter ones (1), as a drawing of nested frames or a hatch drawn over itself
// gives: every contour's bounds hold those of all that follow, so answering every containment
// question at once would take memory growing with the square of the count.
void BM_ContourOrderNested(benchmark::State &state)
{
    const int count = int(state.range(0));
    QList<QPolygonF> input;
    input.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double size = 1.0 + i * 0.01;
        if (state.range(1) == 0)
            input.append(square(-size / 2, -size / 2, size, 1));
        else
            input.append(QPolygonF{QPointF(0, 0), QPointF(0, size)});
    }
    peakmemory::resetPeak();
    const double before = peakmemory::currentMegabytes();
    const double best = quickestSort(state, input);
    state.counters["us_per_contour"] = best * 1e6 / double(count);
    state.counters["peak_over_MB"] = peakmemory::peakMegabytes() - before;
}

// One short stroke drawn over and over, as a path of short subpaths that all repeat the same
// one gives: the memory the sort takes per contour, beside the input, which a file within the
// readers' bounds can make millions of. One sort per process (--benchmark_filter), since the
// peak counts from the first.
void BM_ContourOrderRepeatedStroke(benchmark::State &state)
{
    const int count = int(state.range(0));
    QList<QPolygonF> input;
    input.reserve(count);
    for (int i = 0; i < count; ++i)
        input.append(QPolygonF{QPointF(10, 10), QPointF(11, 10)});
    QList<QPolygonF> polygons = input;
    polygons.detach();
    peakmemory::resetPeak();
    const double before = peakmemory::currentMegabytes();
    double seconds = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        GCodeCreator::sortByHierarchy(polygons);
        seconds = threadCpuSeconds() - start;
        benchmark::DoNotOptimize(polygons.constData());
    }
    const double peak = peakmemory::peakMegabytes() - before;
    state.counters["us_per_contour"] = seconds * 1e6 / double(count);
    state.counters["peak_over_MB"] = peak;
    state.counters["bytes_per_contour"] = peak * 1048576.0 / double(count);
}

} // namespace

BENCHMARK(BM_ContourOrderRepeatedStroke)
        ->Arg(2000000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
BENCHMARK(BM_ContourOrderNested)
        ->Args({1000, 0})
        ->Args({10000, 0})
        ->Args({30000, 0})
        ->Args({1000, 1})
        ->Args({10000, 1})
        ->Args({30000, 1})
        ->Args({100000, 1})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
BENCHMARK_CAPTURE(BM_ContourOrderGrowth, RowByRow, false)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
BENCHMARK_CAPTURE(BM_ContourOrderGrowth, Shuffled, true)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
BENCHMARK_CAPTURE(BM_ContourOrderDashedLine, Axis, false)
        ->Arg(10000)
        ->Arg(100000)
        ->Arg(1000000)
        ->Unit(benchmark::kMillisecond)
        ->Complexity(benchmark::oNLogN);
BENCHMARK_CAPTURE(BM_ContourOrderDashedLine, Diagonal, true)
        ->Arg(10000)
        ->Arg(100000)
        ->Arg(1000000)
        ->Unit(benchmark::kMillisecond)
        ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_ContourOrderRowByRow)
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->Arg(300000)
        ->Unit(benchmark::kMillisecond)
        ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_ContourOrderShuffled)
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->Arg(300000)
        ->Unit(benchmark::kMillisecond)
        ->Complexity(benchmark::oNLogN);

int main(int argc, char **argv)
{
    // Measured with the heap settings the program runs with (main.cpp).
    Svg::keepFreedHeap();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

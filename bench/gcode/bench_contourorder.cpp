// Contour ordering of many closed contours with mixed nesting: the cost has to grow close to
// n log n. Compare the time per contour of the two sizes.
#include <gcode/gcodecreator.h>

#include <QRandomGenerator>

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

} // namespace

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
BENCHMARK_MAIN();

#include <document/pathintegrator.h>

#include <QGuiApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>

namespace {

// count loose segments of one long zigzag polyline, in random order and directions, as a DXF
// drawing of single lines arrives.
QPainterPath looseSegments(int count)
{
    QRandomGenerator random(7);
    QList<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    const auto point = [](int i) {
        return QPointF(i % 200, (i / 200) * 2 + (i % 2) * 0.5);
    };
    QPainterPath path;
    for (int i : order) {
        const bool reversed = random.bounded(2);
        path.moveTo(point(reversed ? i + 1 : i));
        path.lineTo(point(reversed ? i : i + 1));
    }
    return path;
}

void BM_JoinLooseSegments(benchmark::State &state)
{
    const QPainterPath path = looseSegments(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(PathIntegrator::integrate(path, 0.01));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_JoinLooseSegments)
        ->Arg(5000)
        ->Arg(20000)
        ->Arg(80000)
        ->Unit(benchmark::kMillisecond)
        ->Complexity();

// count copies of one curve on one spot, as a drawing holding the same line many times gives,
// against count curves apart: the two should take about as long.
QPainterPath stackedCurves(int count, bool apart)
{
    QPainterPath path;
    for (int i = 0; i < count; ++i) {
        const QPointF at = apart ? QPointF((i % 100) * 1.5, (i / 100) * 1.1) : QPointF();
        path.moveTo(at);
        path.cubicTo(at + QPointF(10, -10), at + QPointF(20, 10), at + QPointF(30, 0));
    }
    return path;
}

void BM_JoinStackedCurves(benchmark::State &state)
{
    const QPainterPath path = stackedCurves(int(state.range(1)), state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(PathIntegrator::integrate(path, 0.001));
}
BENCHMARK(BM_JoinStackedCurves)
        ->ArgsProduct({{0, 1}, {4000, 16000}})
        ->ArgNames({"apart", "curves"})
        ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

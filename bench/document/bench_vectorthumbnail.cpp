// The item list's picture of one large vector artwork, drawn as the list draws it beside the
// program: one path of millions of line segments, zigzagging over a small square so that every
// pixel is drawn over many times (as the largest project file of one item holds), or wandering
// in steps smaller than a pixel (as a traced or densely sampled drawing holds).

#include <document/vectorimagedata.h>

#include <QGuiApplication>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

QPainterPath zigzag(int elements)
{
    QPainterPath path;
    path.reserve(elements + 1);
    path.moveTo(0, 0);
    for (int i = 1; i <= elements; ++i)
        path.lineTo(i % 10, i / 10 % 10);
    return path;
}

QPainterPath spiral(int elements)
{
    QPainterPath path;
    path.reserve(elements + 1);
    path.moveTo(50, 50);
    for (int i = 1; i <= elements; ++i) {
        const double t = i * 1e-3;
        const double r = 50.0 * i / elements;
        path.lineTo(50 + r * std::cos(t), 50 + r * std::sin(t));
    }
    return path;
}

void thumbnail(benchmark::State &state, const QPainterPath &path)
{
    const VectorStrokeImageData artwork({path}, Qt::black);
    for (auto _ : state) {
        const std::function<QImage()> draw = artwork.costlyThumbnail(1);
        const QImage image = draw ? draw() : artwork.createThumbnail(1);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["elements"] = double(path.elementCount());
}

void BM_ThumbnailZigzag(benchmark::State &state)
{
    thumbnail(state, zigzag(int(state.range(0))));
}
BENCHMARK(BM_ThumbnailZigzag)->Arg(500000)->Arg(4194000)->Unit(benchmark::kMillisecond);

void BM_ThumbnailSpiral(benchmark::State &state)
{
    thumbnail(state, spiral(int(state.range(0))));
}
BENCHMARK(BM_ThumbnailSpiral)->Arg(500000)->Arg(4194000)->Unit(benchmark::kMillisecond);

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

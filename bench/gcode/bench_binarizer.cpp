// Raster binarization: at least 100 megapixels per second.
#include <gcode/binarizer.h>

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

void BM_Bitrize(benchmark::State &state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    // A grey ramp with noise, resampled photographs look much like it.
    QImage image(width, height, QImage::Format_ARGB32);
    // The fixed seed gives the same noise on every run.
    QRandomGenerator random(1);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The grey level goes into alpha, over black. Noise is -20 to 20, so at x = 1000 of 2000
        // alpha is 107 to 147; near the edges the clamp stops it wrapping round.
        for (int x = 0; x < width; ++x)
            line[x] = qRgba(0, 0, 0, std::clamp(x * 255 / width + random.bounded(-20, 21), 0, 255));
    }
    // Built outside the loop, so only bitrize() is timed.
    const Binarizer binarizer(image);
    for (auto _ : state) {
        QList<QByteArray> rows = binarizer.bitrize();
        benchmark::DoNotOptimize(rows.constData());
    }
    state.counters["MP/s"] = benchmark::Counter(double(width) * height * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_Bitrize)->Args({2000, 2000})->Args({6000, 4000})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

/*
 * Measures how fast a 24-megapixel picture becomes raster artwork, first for the grey-to-alpha
 * conversion alone and then for the whole constructor. Both benchmarks share one picture, built on
 * first use and ahead of the timed loop, and report their rate through the same helper.
 */
#include <document/rasterimagedata.h>

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

// A 6000 x 4000 picture as a decoded camera photo arrives: opaque RGB32 with smooth
// gradients and some grain.
const QImage &photo()
{
    static const QImage image = [] {
        QImage picture(6000, 4000, QImage::Format_RGB32);
        quint32 seed = 12345;
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                // The unsigned arithmetic wraps modulo 2^32, so the fixed seed yields the same
                // picture on every run; the top four bits give a grain of 0 to 15.
                seed = seed * 1664525u + 1013904223u;
                const int grain = int(seed >> 28);
                // Red and green can pass 255: at x = 5999, 249 plus a grain of 15 is 264, which
                // the mask wraps to 8.
                line[x] = qRgb((x / 24 + grain) & 0xff, (y / 16 + grain) & 0xff,
                               ((x + y) / 40) & 0xff);
            }
        }
        return picture;
    }();
    return image;
}

void setMegapixels(benchmark::State &state, const QImage &image)
{
    const double pixels = double(image.width()) * image.height();
    state.counters["Mpx/s"] = benchmark::Counter(pixels * double(state.iterations()) / 1e6,
                                                 benchmark::Counter::kIsRate);
}

void BM_DarknessConversion(benchmark::State &state)
{
    const QImage &picture = photo();
    for (auto _ : state)
        benchmark::DoNotOptimize(RasterImageData::grayScaleToAlpha(picture));
    setMegapixels(state, picture);
}
BENCHMARK(BM_DarknessConversion)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole construction of raster artwork: conversion plus the pixmap the canvas paints.
void BM_RasterArtworkFromPhoto(benchmark::State &state)
{
    const QImage &picture = photo();
    for (auto _ : state) {
        RasterImageData artwork(picture);
        benchmark::DoNotOptimize(artwork.boundingRect());
    }
    setMegapixels(state, picture);
}
BENCHMARK(BM_RasterArtworkFromPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform while the application is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

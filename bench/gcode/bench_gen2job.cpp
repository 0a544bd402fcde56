#include <gcode/gcodecreator.h>

#include <document/graphicdata.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include "peakmemory.h"

namespace {

GCodeConfig gen2()
{
    GCodeConfig config;
    config.setVersion(GCode::Gen2);
    return config;
}

// A full-bed photo: 300 x 230 mm at 254 dpi, about 3000 x 2300 dots of grey ramps, written in
// the dialect of the argument (GCode::Version). Memory is the peak resident size during the
// generations above the resident size before them; where the peak cannot be reset it is the
// growth of the process's peak, which only means something for the first benchmark a process
// runs (then measure one dialect per process with --benchmark_filter).
void BM_FullBedRaster(benchmark::State &state)
{
    GCodeConfig config;
    config.setVersion(GCode::Version(state.range(0)));

    QImage photo(3000, 2300, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const int grey = (x / 12 + y / 9) & 0xff;
            line[x] = qRgb(grey, grey, grey);
        }
    }
    Project project;
    auto item = SymbolPtr::create(
            new RasterImageData(photo),
            new LaserParameter(6000, 40, 1, 254, LaserParameter::DefaultHatch, Blow::High),
            QStringLiteral("photo"));
    project.addSymbol(item);
    project.addGraphicData(GraphicDataPtr::create(item, RasterImageData::defaultScale));
    photo = QImage();

    const bool reset = peakmemory::resetPeak();
    const double before = reset ? peakmemory::currentMegabytes() : peakmemory::peakMegabytes();
    qsizetype bytes = 0;
    for (auto _ : state)
        bytes = GCodeCreator::create(config, &project).data().size();
    const double peak = peakmemory::peakMegabytes();
    const double imageMiB = 3000.0 * 2300 * 4 / 1048576;
    state.counters["text_MiB"] = double(bytes) * 2 / 1048576;
    state.counters["peak_growth_in_images"] = (peak - before) / imageMiB;
}
BENCHMARK(BM_FullBedRaster)
        ->ArgName("dialect")
        ->Arg(GCode::Gen2)
        ->Arg(GCode::Gen1)
        ->Arg(GCode::Kestro)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);

// One item placed many times: the nearest-neighbour walk over placements.
void BM_ManyPlacements(benchmark::State &state)
{
    Project project;
    QPainterPath ring;
    ring.addEllipse(QPointF(0, 0), 2, 2);
    auto item = SymbolPtr::create(new VectorStrokeImageData({ring}, Qt::black),
                                  QStringLiteral("ring"));
    project.addSymbol(item);
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i) {
        const double x = (i * 7919) % 290;
        const double y = (i * 104729) % 220;
        project.addGraphicData(GraphicDataPtr::create(item, QTransform::fromTranslate(x, y)));
    }
    const PlacementSnapshot snapshot = project.placementSnapshot();
    for (auto _ : state)
        benchmark::DoNotOptimize(GCodeCreator::sortSameSymbolItems(snapshot.placements()));
    state.SetComplexityN(count);
}
BENCHMARK(BM_ManyPlacements)
        ->Arg(500)
        ->Arg(2000)
        ->Arg(8000)
        ->Unit(benchmark::kMillisecond)
        ->Complexity();

// Ten thousand small closed contours in one stroke item.
void BM_ManyStrokeContours(benchmark::State &state)
{
    const int count = int(state.range(0));
    QPainterPath contours;
    for (int i = 0; i < count; ++i) {
        const double x = (i % 100) * 3.0;
        const double y = (i / 100) * 2.2;
        contours.addRect(x, y, 2, 1.5);
    }
    Project project;
    auto item = SymbolPtr::create(new VectorStrokeImageData({contours}, Qt::black),
                                  QStringLiteral("contours"));
    project.addSymbol(item);
    project.addGraphicData(GraphicDataPtr::create(item, QTransform()));
    for (auto _ : state)
        benchmark::DoNotOptimize(GCodeCreator::create(gen2(), &project).lines().size());
    state.SetComplexityN(count);
}
BENCHMARK(BM_ManyStrokeContours)
        ->Arg(2500)
        ->Arg(10000)
        ->Unit(benchmark::kMillisecond)
        ->Complexity();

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

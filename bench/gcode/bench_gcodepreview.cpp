// Preview of a full-bed raster job: built in seconds, within a few hundred MB.
#include <gcode/gcodecreator.h>
#include <gcode/gcodepreview.h>

#include <document/graphicdata.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include "peakmemory.h"

namespace {

// The full-bed photo of the second-generation job: 300 x 230 mm at 254 dpi, about 3000 x 2300
// dots of grey ramps, dithered into short runs. The first-generation dialect writes at most 1023
// dots to a row.
GCode fullBedRasterJob(GCode::Version version)
{
    QImage photo(3000, 2300, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        // Format_RGB32 keeps each pixel in 32 bits, so a row can be written as an array of QRgb.
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            // Integer division holds a level for 12 dots across and 9 rows down, and the mask
            // wraps the sum into 0 to 255: at x = 2999, y = 2299 it is 249 + 255 = 504, which
            // becomes 248.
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
    GCodeConfig config;
    config.setVersion(version);
    return GCodeCreator::create(config, &project);
}

qsizetype elementsOf(const GCodePreview::PreviewPaths &paths)
{
    return paths.strokeFeed.elementCount() + paths.scanFeed.elementCount()
           + paths.strokeSeek.elementCount() + paths.scanSeek.elementCount();
}

void BM_FullBedRasterPreview(benchmark::State &state)
{
    const GCode job = fullBedRasterJob(GCode::Version(state.range(0)));
    qsizetype textBytes = 0;
    // One more for the line break that the list of lines leaves out.
    for (const QString &line : job.lines())
        textBytes += line.size() + 1;

    // Reset only once the job is built, so that the peak of writing it does not count as the
    // preview's. Where the peak cannot be reset, the difference shows only growth past the earlier
    // peak.
    peakmemory::resetPeak();
    const double before = peakmemory::peakMegabytes();
    qsizetype elements = 0;
    for (auto _ : state) {
        // The paths are freed at the end of each round, so the rounds' previews do not add up in
        // the peak.
        const GCodePreview::PreviewPaths paths = GCodePreview::toPainterPaths(job);
        elements = elementsOf(paths);
    }
    state.counters["text_MB"] = double(textBytes) / 1e6;
    state.counters["elements_M"] = double(elements) / 1e6;
    // Elements alone, without spare capacity: at 24 bytes each, a million take about 22.9 MiB.
    state.counters["paths_MiB"] = double(elements) * sizeof(QPainterPath::Element) / 1048576;
    state.counters["peak_growth_MiB"] = peakmemory::peakMegabytes() - before;
}
BENCHMARK(BM_FullBedRasterPreview)
        ->ArgName("dialect")
        ->Arg(GCode::Gen1)
        ->Arg(GCode::Gen2)
        ->Arg(GCode::Kestro)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plugin while being
    // constructed; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

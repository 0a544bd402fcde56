#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/imagedataloader.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/projectloader.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainterPath>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "peakmemory.h"

#include <cmath>
#include <memory>

namespace {

constexpr int PathCount = 5000;
constexpr int PathsPerItem = 100;

// A 4000 x 3000 photo-like picture: gradients with some grain.
QImage photo()
{
    QImage picture(4000, 3000, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grey = ((x / 16 + y / 12) + int(seed >> 28)) & 0xff;
            line[x] = qRgb(grey, grey, grey);
        }
    }
    return picture;
}

// One raster item and 5,000 closed 24-point outlines in items of 100 paths, each item placed
// once.
std::unique_ptr<Project> makeDocument()
{
    auto project = std::make_unique<Project>();
    const auto raster = SymbolPtr::create(new RasterImageData(photo()), QStringLiteral("photo"));
    project->addSymbol(raster);
    project->addGraphicData(GraphicDataPtr::create(raster, RasterImageData::defaultScale));

    for (int item = 0; item < PathCount / PathsPerItem; ++item) {
        QList<QPainterPath> paths;
        for (int i = 0; i < PathsPerItem; ++i) {
            QPainterPath path;
            const QPointF centre(i % 10 * 12.345 + item, i / 10 * 12.345);
            for (int k = 0; k < 24; ++k) {
                const double angle = k * 2 * M_PI / 24;
                const QPointF p = centre + QPointF(std::cos(angle), std::sin(angle)) * 5.4321;
                k == 0 ? path.moveTo(p) : path.lineTo(p);
            }
            path.closeSubpath();
            path.setFillRule(Qt::WindingFill);
            paths.append(path);
        }
        ImageData *artwork
                = item % 2 ? static_cast<ImageData *>(new VectorStrokeImageData(paths, Qt::red))
                           : new VectorFillImageData(paths, Qt::blue);
        const auto symbol = SymbolPtr::create(artwork, QStringLiteral("item %1").arg(item));
        project->addSymbol(symbol);
        project->addGraphicData(GraphicDataPtr::create(symbol, QTransform::fromTranslate(item, 0)));
    }
    return project;
}

using namespace peakmemory;

void BM_SaveProject(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.hvpj"));
    const std::unique_ptr<Project> project = makeDocument();
    const double before = currentMegabytes();
    resetPeak();
    for (auto _ : state) {
        if (!project->save(path))
            state.SkipWithError("save failed");
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    state.counters["peak_over_MB"] = peakMegabytes() - before;
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_OpenProject(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.hvpj"));
    makeDocument()->save(path);
    const double before = currentMegabytes();
    resetPeak();
    for (auto _ : state) {
        ProjectLoader::Report report;
        std::unique_ptr<Project> loaded(ProjectLoader::load(path, {}, &report));
        if (!report.ok() || loaded->symbols().size() != 1 + PathCount / PathsPerItem)
            state.SkipWithError("open failed");
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    state.counters["peak_over_MB"] = peakMegabytes() - before;
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Outlines of 6 corners on a grid: as an SVG of one path element each, and as a project of one
// item that keeps them as separate outlines (as older projects and legacy imports hold them).
QPainterPath outline(int i)
{
    const QPointF centre(i % 1000 * 0.3, i / 1000 * 0.3);
    QPainterPath path;
    for (int k = 0; k < 6; ++k) {
        const double angle = k * 2 * M_PI / 6 + i * 0.001;
        const QPointF p = centre + QPointF(std::cos(angle), std::sin(angle)) * 0.12;
        k == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

void writeOutlines(const QString &svgPath, const QString &projectPath, int count)
{
    QFile svg(svgPath);
    if (!svg.open(QIODevice::WriteOnly))
        return;
    svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300mm\" height=\"300mm\" "
              "viewBox=\"0 0 300 300\">\n");
    QList<QPainterPath> paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QPainterPath path = outline(i);
        paths.append(path);
        QByteArray d;
        for (int e = 0; e < path.elementCount(); ++e) {
            const QPainterPath::Element element = path.elementAt(e);
            d += (e == 0 ? "M" : "L") + QByteArray::number(element.x, 'f', 4) + ','
                 + QByteArray::number(element.y, 'f', 4);
        }
        svg.write("<path fill=\"#0000ff\" stroke=\"none\" d=\"" + d + "Z\"/>\n");
    }
    svg.write("</svg>\n");
    svg.close();

    Project project;
    const auto symbol
            = SymbolPtr::create(new VectorFillImageData(paths, Qt::blue), QStringLiteral("many"));
    project.addSymbol(symbol);
    project.addGraphicData(GraphicDataPtr::create(symbol, QTransform()));
    project.save(projectPath);
}

// Opening a project of one item with many outlines against importing the same outlines from
// an SVG file: time and peak memory of each, and their ratios.
void BM_OpenManyOutlines(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString svgPath = dir.filePath(QStringLiteral("outlines.svg"));
    const QString projectPath = dir.filePath(QStringLiteral("outlines.hvpj"));
    writeOutlines(svgPath, projectPath, int(state.range(0)));
    double importMs = 0;
    double importMb = 0;
    double openMs = 0;
    double openMb = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        double before = currentMegabytes();
        resetPeak();
        timer.start();
        {
            const ImageLoadResult imported
                    = ImageDataLoader::loadAndInstantiate(svgPath, ImageLoadConfig());
            if (imported.symbols.size() != 1)
                state.SkipWithError("import failed");
        }
        importMs = double(timer.nsecsElapsed()) / 1e6;
        importMb = peakMegabytes() - before;

        before = currentMegabytes();
        resetPeak();
        timer.restart();
        {
            ProjectLoader::Report report;
            std::unique_ptr<Project> loaded(ProjectLoader::load(projectPath, {}, &report));
            if (!report.ok() || loaded->symbols().size() != 1)
                state.SkipWithError("open failed");
        }
        openMs = double(timer.nsecsElapsed()) / 1e6;
        openMb = peakMegabytes() - before;
        state.SetIterationTime(openMs / 1000.0);
    }
    state.counters["svg_MB"] = double(QFileInfo(svgPath).size()) / (1024.0 * 1024.0);
    state.counters["project_MB"] = double(QFileInfo(projectPath).size()) / (1024.0 * 1024.0);
    state.counters["import_ms"] = importMs;
    state.counters["import_peak_MB"] = importMb;
    state.counters["open_ms"] = openMs;
    state.counters["open_peak_MB"] = openMb;
    state.counters["time_ratio"] = openMs / importMs;
    state.counters["memory_ratio"] = openMb / importMb;
}
BENCHMARK(BM_OpenManyOutlines)
        ->Arg(60000)
        ->Arg(600000)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

// Opening a project of many small placements.
void BM_OpenManyItems(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("items.hvpj"));
    {
        Project project;
        QList<SymbolPtr> symbols;
        for (int i = 0; i < 16; ++i) {
            QList<QPainterPath> paths{outline(i), outline(i + 1000)};
            symbols.append(SymbolPtr::create(new VectorFillImageData(paths, Qt::blue),
                                             QStringLiteral("d")));
        }
        project.addSymbol(symbols);
        QList<GraphicNodePtr> nodes;
        for (int i = 0; i < int(state.range(0)); ++i) {
            const QTransform at = QTransform::fromTranslate((i * 7) % 290, (i * 13 / 7) % 220);
            nodes.append(GraphicDataPtr::create(symbols.at(i % symbols.size()), at));
        }
        project.addGraphicData(nodes);
        project.save(path);
    }
    const double before = currentMegabytes();
    resetPeak();
    for (auto _ : state) {
        ProjectLoader::Report report;
        std::unique_ptr<Project> loaded(ProjectLoader::load(path, {}, &report));
        if (!report.ok() || loaded->rootGroup()->children().size() != state.range(0))
            state.SkipWithError("open failed");
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    state.counters["peak_over_MB"] = peakMegabytes() - before;
}
BENCHMARK(BM_OpenManyItems)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);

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

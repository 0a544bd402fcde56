/*
 * Measures the time and memory of saving, opening and importing projects of several shapes. The
 * first three benchmarks work inside this process. The others call measure(), which starts this
 * same executable again with a special first argument; main() sees that argument and hands over to
 * measureInChild(), which does one operation and prints three figures for the parent to parse. The
 * parent repeats this Rounds times and reports medians. Input files are written to a temporary
 * directory before the timed loop, except in the save benchmarks, where writing the file is the
 * thing measured.
 */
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
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "peakmemory.h"
#include "simpleitemsproject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

// 5000 paths at 100 per item make 50 vector items; BM_OpenProject expects these plus the photo, 51
// symbols in all.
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
            // A linear congruential generator with a fixed seed, so each run gets the same
            // picture. The unsigned product wraps at 32 bits by design, and the top four bits give
            // a grain of 0 to 15.
            seed = seed * 1664525u + 1013904223u;
            // The sum can pass 255 (249 + 249 + 15 at the far corner), so the mask wraps it back
            // to black and the gradient repeats in bands.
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
            // A grid of 10 by 10 centres 12.345 apart; with a radius of 5.4321 the outlines of one
            // item do not touch. The odd decimals keep the coordinates from being short round
            // numbers in the file.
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
        // Odd items are stroked and even ones filled. The cast on one branch gives the conditional
        // a common pointer type, which the two unrelated classes would not have by themselves.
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
    // Read once the document exists, so the peak reported below is what saving adds on top of it.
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
    // The document is a temporary that is destroyed at the end of this statement, before the
    // memory baseline is taken.
    makeDocument()->save(path);
    const double before = currentMegabytes();
    resetPeak();
    for (auto _ : state) {
        ProjectLoader::Report report;
        // Destroyed at the end of each round, so the time covers opening the project and releasing
        // it again.
        std::unique_ptr<Project> loaded(ProjectLoader::load(path, {}, &report));
        // The report is checked first, so the pointer is only followed after a load that went
        // well.
        if (!report.ok() || loaded->symbols().size() != 1 + PathCount / PathsPerItem)
            state.SkipWithError("open failed");
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    state.counters["peak_over_MB"] = peakMegabytes() - before;
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Reading a project of one-segment items, each its own item and placement, into a document in
// this process: the per-item cost of the reader alone, without a window.
void BM_LoadSimpleItems(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("items.hvpj"));
    const int count = int(state.range(0));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(simpleItemsProject(count)) < 0) {
        state.SkipWithError("cannot write the file");
        return;
    }
    // Closing flushes what QFile still buffers; without it the loader could read a file cut short.
    file.close();
    const double before = currentMegabytes();
    resetPeak();
    for (auto _ : state) {
        ProjectLoader::Report report;
        const std::unique_ptr<Project> loaded(ProjectLoader::load(path, {}, &report));
        if (!report.ok() || loaded->symbols().size() != count)
            state.SkipWithError("open failed");
    }
    state.counters["peak_over_MB"] = peakMegabytes() - before;
    // Rate and invert together turn the count into seconds per item: 10,000 items in 0.5 s show as
    // 50 microseconds.
    state.counters["per_item"]
            = benchmark::Counter(double(state.iterations()) * count,
                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadSimpleItems)->Arg(10000)->Arg(250000)->Unit(benchmark::kMillisecond);

// Outlines of 6 corners on a grid.
QPainterPath outline(int i)
{
    // Rows of 1,000 outlines 0.3 apart, wider than their diameter of 0.24, so neighbours never
    // touch. Outline 2500 is centred at (150, 0.6), and 600,000 outlines fill 600 rows, 180 units
    // high, inside the 300 x 300 view box.
    const QPointF centre(i % 1000 * 0.3, i / 1000 * 0.3);
    QPainterPath path;
    for (int k = 0; k < 6; ++k) {
        // The small turn per outline makes the corner coordinates differ from one outline to the
        // next, not just by the grid step.
        const double angle = k * 2 * M_PI / 6 + i * 0.001;
        const QPointF p = centre + QPointF(std::cos(angle), std::sin(angle)) * 0.12;
        k == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    // Closing adds a seventh element, a line back to the first corner, which pathData() leaves
    // out.
    path.closeSubpath();
    return path;
}

// A number in the shortest form: no leading zero before the point.
QByteArray compact(double value)
{
    // At most six significant digits: 0.12 becomes .12 and -0.06 becomes -.06, while a plain 0
    // stays as it is. Very small values come out with an exponent, which pathData() allows for.
    QByteArray number = QByteArray::number(value, 'g', 6);
    if (number.startsWith("0."))
        number.remove(0, 1);
    else if (number.startsWith("-0."))
        number.remove(1, 1);
    return number;
}

// Path data of one outline: absolute, or relative with compact numbers (no separator where the
// next number's sign or point ends the last one) and a closing command, as other programs
// write it.
QByteArray pathData(const QPainterPath &path, bool relative)
{
    QByteArray d;
    QByteArray previous;
    const auto append = [&](const QByteArray &number) {
        // A minus sign always starts a new number. A point does so only if the previous number
        // already has one: after .06 the text .1 can follow directly, but after 12 it would be
        // read as 12.1, so a comma is needed. After an exponent a comma is written too.
        const bool joins
                = number.startsWith('-')
                  || (number.startsWith('.') && previous.contains('.') && !previous.contains('e'));
        if (!previous.isEmpty() && !joins)
            d += ',';
        d += number;
        previous = number;
    };
    QPointF last;
    // The last element only repeats the first corner, and the closing command at the end stands
    // for it.
    for (int e = 0; e < path.elementCount() - 1; ++e) {
        const QPointF p = path.elementAt(e);
        if (relative) {
            // A relative move that opens path data counts as absolute, so the first point is
            // written as it is. Outline 0 begins m.12,0l-.06.103923 in this form and
            // M0.1200,0.0000L0.0600,0.1039 in the absolute one.
            const QPointF step = e == 0 ? p : p - last;
            // The l is written once; further pairs of numbers repeat the line command by the rules
            // of SVG. Clearing the previous number keeps a comma from following the letter.
            if (e < 2) {
                d += e == 0 ? "m" : "l";
                previous.clear();
            }
            append(compact(step.x()));
            append(compact(step.y()));
        } else {
            d += (e == 0 ? "M" : "L") + QByteArray::number(p.x(), 'f', 4) + ','
                 + QByteArray::number(p.y(), 'f', 4);
        }
        last = p;
    }
    return d + (relative ? "z" : "Z");
}

bool writeFile(const QString &path, const QByteArray &head, const QList<QByteArray> &body,
               const QByteArray &tail)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(head);
    // The lines are written one by one, so the whole file is never joined into a second large
    // buffer.
    for (const QByteArray &line : body)
        file.write(line);
    file.write(tail);
    return file.error() == QFileDevice::NoError;
}

// Writes the same outlines that writeProject() uses, one path element each, so importing and
// opening deal with equal shapes. The view box and the size in millimetres agree, so one unit is 1
// mm.
bool writeSvg(const QString &path, int count)
{
    QList<QByteArray> body;
    body.reserve(count);
    for (int i = 0; i < count; ++i)
        body.append("<path fill=\"#0000ff\" stroke=\"none\" d=\"" + pathData(outline(i), false)
                    + "\"/>\n");
    return writeFile(path,
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300mm\" height=\"300mm\" "
                     "viewBox=\"0 0 300 300\">\n",
                     body, "</svg>\n");
}

// How the item's outlines are written in the project.
enum ProjectForm {
    // Saved by this program from the imported drawing: one path element for all outlines.
    SavedFromImport,
    // One path element per outline, as a writer that kept every outline as its own path did.
    PathPerOutline,
    // One path element per outline in relative, compact path data, hand-written.
    RelativePaths,
};

// The file at svgPath must exist already for SavedFromImport, which imports it; the other two
// forms ignore it and generate the outlines themselves.
bool writeProject(const QString &path, const QString &svgPath, int count, ProjectForm form)
{
    if (form == RelativePaths) {
        QList<QByteArray> body;
        body.reserve(count);
        for (int i = 0; i < count; ++i)
            body.append("     <path fill=\"#0000ff\" stroke=\"none\" fill-rule=\"nonzero\" d=\""
                        + pathData(outline(i), true) + "\"/>\n");
        return writeFile(
                path,
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project name=\"outlines\" "
                "version=\"2.0\">\n <svg version=\"1.2\" viewBox=\"0 0 300 300\">\n  <defs>\n   "
                "<symbol id=\"many\" name=\"outlines\" imagedata-type=\"vectorFill\">\n    <g>\n",
                body,
                "    </g>\n   </symbol>\n  </defs>\n  <use transform=\"\" rotatedAngle=\"0\" "
                "xlink:href=\"#many\"/>\n </svg>\n</project>\n");
    }
    Project project;
    if (form == SavedFromImport) {
        const ImageLoadResult imported = ImageDataLoader::loadAndInstantiate(svgPath, {});
        project.addSymbol(imported.symbols);
        project.addGraphicData(imported.node);
    } else {
        QList<QPainterPath> paths;
        paths.reserve(count);
        for (int i = 0; i < count; ++i)
            paths.append(outline(i));
        const auto symbol = SymbolPtr::create(new VectorFillImageData(paths, Qt::blue),
                                              QStringLiteral("outlines"));
        project.addSymbol(symbol);
        project.addGraphicData(GraphicDataPtr::create(symbol, QTransform()));
    }
    project.save(path);
    // Success is judged by the file on disk: it must exist and not be empty.
    return QFileInfo(path).size() > 0;
}

// One measured run in a process of its own, so its peak memory is its own and not what an
// earlier run left in the heap.
struct Run
{
    double ms = 0;
    // Growth of the peak in megabytes over what the process held just before the operation, not
    // its total.
    double peakMb = 0;
    // Processor time of the process: on a loaded machine the wall time mostly waits.
    double cpuMs = 0;
    // Stays false unless the child ended well and printed all its figures; the other fields are
    // then zero and must not be used.
    bool ok = false;
};

// Counts the time of all threads of the process together, so with several busy threads it can
// exceed the wall time.
double processCpuMs()
{
    timespec spent{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return double(spent.tv_sec) * 1e3 + double(spent.tv_nsec) / 1e6;
}

// Passed by measure() and compared in main(); both sides rely on the same spelling.
const char MeasureArgument[] = "--measure";

// A document of `count` placements of 16 small two-outline items.
std::unique_ptr<Project> manyItems(int count)
{
    auto project = std::make_unique<Project>();
    QList<SymbolPtr> symbols;
    for (int i = 0; i < 16; ++i) {
        // The second outline lies one grid row below the first, since 1,000 outlines make a row.
        QList<QPainterPath> paths{outline(i), outline(i + 1000)};
        symbols.append(
                SymbolPtr::create(new VectorFillImageData(paths, Qt::blue), QStringLiteral("d")));
    }
    project->addSymbol(symbols);
    QList<GraphicNodePtr> nodes;
    nodes.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Steps that wrap at 290 and 220 scatter the placements over the area without random
        // numbers, so each run gets the same document. Placement 100 lands at (120, 185) and uses
        // symbol 4.
        const QTransform at = QTransform::fromTranslate((i * 7) % 290, (i * 13 / 7) % 220);
        nodes.append(GraphicDataPtr::create(symbols.at(i % symbols.size()), at));
    }
    project->addGraphicData(nodes);
    return project;
}

// Runs one operation in a fresh copy of this program and waits for it without a time limit. The
// count matters only for "save"; on any failure the returned Run has ok still false.
Run measure(const char *what, const QString &path, int count = 0)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(MeasureArgument), QString::fromLatin1(what), path,
                 QString::number(count)});
    Run run;
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return run;
    // Must match what measureInChild() prints: wall milliseconds, peak megabytes and CPU
    // milliseconds, in this order and parted by single spaces.
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 3)
        return run;
    run.ms = figures.at(0).toDouble();
    run.peakMb = figures.at(1).toDouble();
    run.cpuMs = figures.at(2).toDouble();
    run.ok = true;
    return run;
}

// The child's side: opens or imports the file, or saves a document of `count` placements to it,
// and prints the time and the growth of its peak over what it held before.
int measureInChild(const QString &what, const QString &path, int count)
{
    // For a save the document is built before the baseline and the clocks start, so neither its
    // building time nor its memory counts. In the other modes the pointer stays null, which also
    // selects the branch below.
    const std::unique_ptr<Project> document
            = what == QLatin1String("save") ? manyItems(count) : nullptr;
    const double before = currentMegabytes();
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = processCpuMs();
    bool ok = false;
    if (document) {
        ok = document->save(path);
    } else if (what == QLatin1String("import")) {
        // The imported result is a temporary released within this statement, and the loaded
        // project below is released at the end of its block. Both timings thus include the
        // release, which keeps the two comparable.
        ok = !ImageDataLoader::loadAndInstantiate(path, {}).symbols.isEmpty();
    } else {
        ProjectLoader::Report report;
        const std::unique_ptr<Project> loaded(ProjectLoader::load(path, {}, &report));
        ok = report.status == ProjectLoader::Status::Loaded && !loaded->symbols().isEmpty();
    }
    // The figures are taken before the outcome is checked and printed, so that neither adds to
    // them.
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double cpuMs = processCpuMs() - cpuBefore;
    const double peak = peakMegabytes() - before;
    if (!ok)
        return 1;
    std::printf("%.1f %.1f %.1f\n", ms, peak, cpuMs);
    return 0;
}

// Takes the list by value, so sorting leaves the caller's order alone. Of 30, 10 and 20 it returns
// 20; for an even number of values it returns the upper of the middle two, and for none it returns
// 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

constexpr int Rounds = 3;

// Opening a project of one item with many outlines against importing the same outlines from
// an SVG file, in alternating rounds: time and peak memory of each (medians), and their ratios.
void BM_OpenManyOutlines(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString svgPath = dir.filePath(QStringLiteral("outlines.svg"));
    const QString projectPath = dir.filePath(QStringLiteral("outlines.hvpj"));
    const int count = int(state.range(0));
    // The SVG file has to be written first, because one project form is made by importing it.
    if (!writeSvg(svgPath, count)
        || !writeProject(projectPath, svgPath, count, ProjectForm(state.range(1)))) {
        state.SkipWithError("cannot write the files");
        return;
    }
    QList<double> importMs, importMb, openMs, openMb;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            // Import and open take turns within a round, so a slow change in the machine's load
            // falls on both rather than on one.
            const Run imported = measure("import", svgPath);
            const Run opened = measure("open", projectPath);
            if (!imported.ok || !opened.ok) {
                state.SkipWithError("import or open failed");
                return;
            }
            importMs << imported.ms;
            importMb << imported.peakMb;
            openMs << opened.ms;
            openMb << opened.peakMb;
        }
        // The work happens in child processes, so the time is set by hand from their own figures;
        // starting the processes is not counted.
        state.SetIterationTime(median(openMs) / 1000.0);
    }
    state.counters["svg_MB"] = double(QFileInfo(svgPath).size()) / (1024.0 * 1024.0);
    state.counters["project_MB"] = double(QFileInfo(projectPath).size()) / (1024.0 * 1024.0);
    state.counters["import_ms"] = median(importMs);
    state.counters["import_peak_MB"] = median(importMb);
    state.counters["open_ms"] = median(openMs);
    state.counters["open_peak_MB"] = median(openMb);
    // Above 1 means that opening the project costs more than importing the SVG: 300 ms against 200
    // ms gives 1.5.
    state.counters["time_ratio"] = median(openMs) / median(importMs);
    state.counters["memory_ratio"] = median(openMb) / median(importMb);
}
// Six runs, two sizes by three forms. One iteration is enough, since it already holds all the
// rounds that the medians are taken from.
BENCHMARK(BM_OpenManyOutlines)
        ->ArgNames({"outlines", "form"})
        ->ArgsProduct({{60000, 600000}, {SavedFromImport, PathPerOutline, RelativePaths}})
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

// Opening a project of many small placements (median of three runs, each in its own process).
void BM_OpenManyItems(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("items.hvpj"));
    manyItems(int(state.range(0)))->save(path);
    QList<double> ms, mb, cpu;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            const Run opened = measure("open", path);
            if (!opened.ok) {
                state.SkipWithError("open failed");
                return;
            }
            ms << opened.ms;
            mb << opened.peakMb;
            cpu << opened.cpuMs;
        }
        state.SetIterationTime(median(ms) / 1000.0);
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    state.counters["peak_over_MB"] = median(mb);
    state.counters["cpu_ms"] = median(cpu);
}
BENCHMARK(BM_OpenManyItems)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);

// Saving the project that BM_OpenManyItems opens (median of three runs, each in its own
// process): time, and the growth of the peak over the open document.
void BM_SaveManyItems(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("items.hvpj"));
    QList<double> ms, mb, cpu;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            // The child builds its own document from the count, so this process passes no project,
            // only the path. Each round writes over the file of the one before, and its size is
            // read after the last.
            const Run saved = measure("save", path, int(state.range(0)));
            if (!saved.ok) {
                state.SkipWithError("save failed");
                return;
            }
            ms << saved.ms;
            mb << saved.peakMb;
            cpu << saved.cpuMs;
        }
        state.SetIterationTime(median(ms) / 1000.0);
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    state.counters["peak_over_MB"] = median(mb);
    state.counters["cpu_ms"] = median(cpu);
}
BENCHMARK(BM_SaveManyItems)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The child's command line has exactly five parts: program, flag, operation, path and count.
    // It is handled before the benchmark library reads the arguments, and after the application
    // object exists, which the Qt classes used by the child need.
    if (argc == 5 && qstrcmp(argv[1], MeasureArgument) == 0)
        return measureInChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                              QByteArray(argv[4]).toInt());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

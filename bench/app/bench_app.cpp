// The application's speed targets: start-up to the shown main window, and a large SVG drawing
// imported through the main window until its items are on the canvas.

#include <canvas/projectcontroller.h>
#include <importcontroller.h>
#include <mainwindow.h>
#include <svg/rasterpicture.h>

#include "benchwindow.h"
#include "peakmemory.h"

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/imagedataloader.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>
#include <setting/usersetting.h>

#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>

namespace {

void BM_StartupToShownWindow(benchmark::State &state)
{
    for (auto _ : state) {
        seedSettings();
        MainWindow window;
        window.show();
        QApplication::processEvents();
        window.onUserSettingDidUpdate();
        benchmark::DoNotOptimize(window.isVisible());
        state.PauseTiming();
        window.undoStackForTests()->setClean();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToShownWindow)->Unit(benchmark::kMillisecond);

// A drawing of about `bytes` bytes: closed outlines of 60 points each, in four colours.
QByteArray drawing(qsizetype bytes)
{
    static const char *const colours[] = {"#000000", "#ff0000", "#0000ff", "#00a000"};
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300mm\" height=\"230mm\" "
                     "viewBox=\"0 0 300 230\">\n";
    for (int shape = 0; svg.size() < bytes; ++shape) {
        const double cx = 10 + (shape * 37) % 280;
        const double cy = 10 + (shape * 53) % 210;
        svg += "<path fill=\"none\" stroke=\"";
        svg += colours[shape % 4];
        svg += "\" d=\"M";
        for (int i = 0; i < 60; ++i) {
            const double angle = i * 2 * M_PI / 60;
            const double radius = 4 + 2 * std::sin(5 * angle + shape);
            svg += QByteArray::number(cx + radius * std::cos(angle), 'f', 3) + ' '
                   + QByteArray::number(cy + radius * std::sin(angle), 'f', 3) + (i ? " " : " L");
        }
        svg += "Z\"/>\n";
    }
    svg += "</svg>\n";
    return svg;
}

bool writeDrawing(const QString &path, const QByteArray &svg)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(svg) == svg.size();
}

// The drawing written into folder as name: its path, or none when it could not be written (the
// case is then skipped).
QString drawingFile(benchmark::State &state, const QTemporaryDir &folder, const QString &name,
                    const QByteArray &svg)
{
    const QString path = folder.filePath(name);
    if (!writeDrawing(path, svg)) {
        state.SkipWithError("cannot write the drawing");
        return {};
    }
    return path;
}

// Imports the file through a shown window as Add Item does, once a round, until the window
// answers again; the document is emptied between rounds. joinStrokes sets the user's choice to
// join stroke pieces end to end.
void importInWindow(benchmark::State &state, const QString &path, bool joinStrokes)
{
    seedSettings();
    if (joinStrokes)
        UserSetting::instance->setAutoPathJoin(true, UserSetting::MinAutoPathJoinDistance);
    MainWindow window;
    // A drawing reaching outside the work area would ask about moving it; it stays.
    window.contentFlows()->setAsker(
            [](ProjectController::Question, const QString &, const QString &) { return false; });
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.importFlows()->loadImageFile(path);
        QApplication::processEvents();
        state.PauseTiming();
        if (window.currentProject()->symbols().isEmpty())
            state.SkipWithError("nothing imported");
        window.undoStackForTests()->clear();
        window.currentProject()->clear();
        // What the import started beside the window ends before the next round.
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
    }
    window.undoStackForTests()->setClean();
}

void BM_ImportSvgToCanvas(benchmark::State &state)
{
    QTemporaryDir folder;
    const QByteArray svg = drawing(state.range(0) << 20);
    const QString path = drawingFile(state, folder, QStringLiteral("large.svg"), svg);
    if (path.isEmpty())
        return;
    importInWindow(state, path, false);
    state.SetBytesProcessed(state.iterations() * svg.size());
}
BENCHMARK(BM_ImportSvgToCanvas)->Arg(5)->Unit(benchmark::kMillisecond);

// The loader alone on the same drawing: what the window adds is the difference.
void BM_LoadSvgOnly(benchmark::State &state)
{
    QTemporaryDir folder;
    const QByteArray svg = drawing(state.range(0) << 20);
    const QString path = drawingFile(state, folder, QStringLiteral("large.svg"), svg);
    if (path.isEmpty())
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageDataLoader::loadAndInstantiate(path, {}));
    state.SetBytesProcessed(state.iterations() * svg.size());
}
BENCHMARK(BM_LoadSvgOnly)->Arg(5)->Unit(benchmark::kMillisecond);

// Drawings whose stroke paths lie on one another, as CAD drawings often hold the same line
// twice, against the same count of paths apart: each pair of rows should take about as long.
enum class Stacked {
    // 16,000 one-curve paths, all on one spot.
    CoincidingPaths,
    // 16,000 one-curve paths, each at its own spot.
    DistinctPaths,
    // One path of 100 curves placed 4,000 times by `use`, all at one spot.
    UsesAtOneSpot,
    // The same uses, each at its own spot a hundredth of a millimetre from the next, farther
    // than the join distance.
    UsesApart,
    // Four levels of ten `use` of that path, all at one spot.
    NestedUses,
};

QByteArray stackedDrawing(Stacked kind)
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                     "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"200mm\" "
                     "height=\"200mm\" viewBox=\"0 0 200 200\">\n";
    // A hundred curves end to end, each drawn from its own start as CAD drawings give them.
    QByteArray curves;
    for (int i = 0; i < 100; ++i)
        curves += 'M' + QByteArray::number(10 + 3 * i) + " 10c1 -1 2 1 3 0";
    const QByteArray stroke = "fill=\"none\" stroke=\"#000\"";
    switch (kind) {
    case Stacked::CoincidingPaths:
    case Stacked::DistinctPaths:
        for (int i = 0; i < 16000; ++i) {
            const bool apart = kind == Stacked::DistinctPaths;
            svg += "<path " + stroke + " d=\"M"
                   + QByteArray::number(apart ? 10 + (i % 100) * 1.5 : 10) + ' '
                   + QByteArray::number(apart ? 10 + (i / 100) * 1.1 : 10)
                   + "c10 -10 20 10 30 0\"/>\n";
        }
        break;
    case Stacked::UsesAtOneSpot:
    case Stacked::UsesApart:
        svg += "<defs><path id=\"P\" " + stroke + " d=\"" + curves + "\"/></defs>\n";
        for (int i = 0; i < 4000; ++i) {
            svg += "<use xlink:href=\"#P\"";
            if (kind == Stacked::UsesApart)
                svg += " x=\"" + QByteArray::number((i % 50) * 0.01) + "\" y=\""
                       + QByteArray::number((i / 50) * 0.01) + '"';
            svg += "/>\n";
        }
        break;
    case Stacked::NestedUses:
        svg += "<defs><path id=\"L0\" " + stroke + " d=\"" + curves + "\"/>\n";
        for (int level = 1; level <= 4; ++level) {
            svg += level < 4 ? QByteArray("<g id=\"L" + QByteArray::number(level) + "\">")
                             : QByteArray("</defs>");
            for (int i = 0; i < 10; ++i)
                svg += "<use xlink:href=\"#L" + QByteArray::number(level - 1) + "\"/>";
            svg += level < 4 ? "</g>\n" : "\n";
        }
        break;
    }
    return svg + "</svg>\n";
}

// Such a drawing imported through the window with its paths joined end to end, until the
// window answers again.
void BM_ImportStackedPaths(benchmark::State &state)
{
    QTemporaryDir folder;
    const QByteArray svg = stackedDrawing(Stacked(state.range(0)));
    const QString path = drawingFile(state, folder, QStringLiteral("stacked.svg"), svg);
    if (path.isEmpty())
        return;
    importInWindow(state, path, true);
    state.counters["file_KB"] = double(svg.size()) / 1024;
}
BENCHMARK(BM_ImportStackedPaths)
        ->DenseRange(int(Stacked::CoincidingPaths), int(Stacked::NestedUses))
        ->ArgName("kind")
        ->Unit(benchmark::kMillisecond);

// A drawing file dropped on the canvas until the canvas has painted it, against the import
// call alone on the same file, in one run: "ratio" is the first over the second (the goal is
// at most 1.2). The argument is the file size in MiB.
void BM_DropToFirstPaint(benchmark::State &state)
{
    QTemporaryDir folder;
    const QByteArray svg = drawing(state.range(0) << 20);
    const QString path = drawingFile(state, folder, QStringLiteral("large.svg"), svg);
    if (path.isEmpty())
        return;

    BenchWindow shown;
    MainWindow &window = *shown.window;
    QWidget *viewport = shown.viewport;
    window.contentFlows()->setAsker(
            [](ProjectController::Question, const QString &, const QString &) { return false; });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = viewport->rect().center();

    double importSeconds = 0;
    double paintSeconds = 0;
    bool importFirst = true;
    for (auto _ : state) {
        // The import call as the drop makes it; its result is freed after the clock stops, as
        // the drop's stays in the document.
        const auto importAlone = [&] {
            QElapsedTimer timer;
            timer.start();
            const ImageLoadResult result = ImageDataLoader::loadAndInstantiate(
                    path, UserSetting::instance->createImageLoadConfig());
            benchmark::DoNotOptimize(result.symbols.size());
            importSeconds += double(timer.nsecsElapsed()) / 1e9;
        };
        // The two take turns at going first, so neither always finds the heap the other left;
        // the import alone never runs beside the estimate the drop starts.
        if (importFirst)
            importAlone();

        shown.painted = false;
        QElapsedTimer timer;
        timer.start();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        while (!shown.painted)
            QApplication::processEvents();
        const double dropped = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(dropped);
        paintSeconds += dropped;

        state.PauseTiming();
        // Whatever the estimate started finishes before anything else is measured.
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
        window.undoStackForTests()->clear();
        window.currentProject()->clear();
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
        state.ResumeTiming();

        if (!importFirst)
            importAlone();
        importFirst = !importFirst;
    }
    const double rounds = double(state.iterations());
    state.counters["import_ms"] = 1000 * importSeconds / rounds;
    state.counters["first_paint_ms"] = 1000 * paintSeconds / rounds;
    state.counters["ratio"] = importSeconds > 0 ? paintSeconds / importSeconds : 0;
}
BENCHMARK(BM_DropToFirstPaint)
        ->Arg(27)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(4);

// A project of `count` placements of 16 small two-outline items.
bool writeManyItems(const QString &path, int count)
{
    Project project;
    QList<SymbolPtr> symbols;
    for (int i = 0; i < 16; ++i) {
        QList<QPainterPath> paths;
        for (const QPointF centre : {QPointF(i * 0.3, 0), QPointF(i * 0.3, 0.3)}) {
            QPainterPath path;
            path.addEllipse(centre, 0.12, 0.12);
            paths.append(path);
        }
        symbols.append(
                SymbolPtr::create(new VectorFillImageData(paths, Qt::blue), QStringLiteral("d")));
    }
    project.addSymbol(symbols);
    QList<GraphicNodePtr> nodes;
    nodes.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QTransform at = QTransform::fromTranslate((i * 7) % 290, (i * 13 / 7) % 220);
        nodes.append(GraphicDataPtr::create(symbols.at(i % symbols.size()), at));
    }
    project.addGraphicData(nodes);
    project.save(path);
    return QFileInfo(path).size() > 0;
}

const char WriteItemsArgument[] = "--write-items";

// Opening a project of many placements through the window until the canvas has painted it:
// time, and the growth of the peak over the window before opening.
void BM_OpenProjectInWindow(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("items.hvpj"));
    // Written by a process of its own, so that this one's peak is the window's and the open's.
    if (!writeInOwnProcess(WriteItemsArgument, {QString::number(state.range(0)), path})) {
        state.SkipWithError("cannot write the project");
        return;
    }
    BenchWindow shown;
    MainWindow &window = *shown.window;
    const double before = peakmemory::currentMegabytes();
    peakmemory::resetPeak();
    double processCpuMs = 0;
    double windowThreadCpuMs = 0;
    for (auto _ : state) {
        shown.painted = false;
        QElapsedTimer timer;
        timer.start();
        const double processBefore = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const double threadBefore = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        window.projectFiles()->loadProject(path);
        while (!shown.painted)
            QApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // On a loaded machine the wall time mostly waits; what the open costs is processor time.
        processCpuMs += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
        windowThreadCpuMs += cpuMs(CLOCK_THREAD_CPUTIME_ID) - threadBefore;
        if (window.currentProject()->rootGroup()->childCount() != state.range(0))
            state.SkipWithError("not opened whole");
    }
    state.counters["peak_over_MB"] = peakmemory::peakMegabytes() - before;
    state.counters["process_peak_MB"] = peakmemory::peakMegabytes();
    state.counters["process_cpu_ms"]
            = benchmark::Counter(processCpuMs, benchmark::Counter::kAvgIterations);
    state.counters["window_thread_cpu_ms"]
            = benchmark::Counter(windowThreadCpuMs, benchmark::Counter::kAvgIterations);
    QThreadPool::globalInstance()->waitForDone();
}
BENCHMARK(BM_OpenProjectInWindow)
        ->Arg(100000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// Files of plain grey PNG pictures, as a file made to take the program's memory holds them:
// 12 pictures of 7,900 x 7,900 pixels are about a megabyte.
enum class PictureFile { Project, Kwm, Kpz };

const char WritePicturesArgument[] = "--write-pictures";

bool writePictures(PictureFile kind, int side, int count, const QString &path)
{
    const QString data = QString::fromLatin1(plainPng(side).toBase64());
    QByteArray file;
    if (kind == PictureFile::Project) {
        QString defs;
        QString placements;
        for (int i = 1; i <= count; ++i) {
            defs += QStringLiteral("<symbol id=\"P%1\" name=\"picture%1.png\" "
                                   "imagedata-type=\"raster\"><g><image width=\"%2\" "
                                   "height=\"%2\" xlink:href=\"data:image/png;base64,%3\"/></g>"
                                   "</symbol>")
                            .arg(i)
                            .arg(side)
                            .arg(data);
            placements += QStringLiteral("<use transform=\"matrix(0.01,0,0,0.01,%1,0)\" "
                                         "xlink:href=\"#P%2\"/>")
                                  .arg(i * 10)
                                  .arg(i);
        }
        file = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project "
                              "name=\"pictures\" version=\"2.0\">\n <svg version=\"1.2\">"
                              "<defs>%1</defs>%2</svg>\n</project>\n")
                       .arg(defs, placements)
                       .toUtf8();
    } else if (kind == PictureFile::Kwm) {
        QJsonArray images;
        for (int i = 1; i <= count; ++i) {
            images.append(
                    QJsonObject{{QStringLiteral("ImageType"), 1},
                                {QStringLiteral("ImageName"), QStringLiteral("picture%1").arg(i)},
                                {QStringLiteral("ImageExtention"), QStringLiteral("png")},
                                {QStringLiteral("DetailPAth"),
                                 QJsonArray{QJsonObject{{QStringLiteral("Speed"), 1000},
                                                        {QStringLiteral("LaserPower"), 20}}}},
                                {QStringLiteral("PosX"), 10 * i},
                                {QStringLiteral("Width"), 80},
                                {QStringLiteral("Height"), 80},
                                {QStringLiteral("ImageData"),
                                 QJsonObject{{QStringLiteral("ImageData"), data}}}});
        }
        file = QJsonDocument(QJsonObject{{QStringLiteral("Image"), images}}).toJson();
    } else {
        QJsonArray params;
        QJsonArray objects;
        const QJsonObject pass{{QStringLiteral("feedrate"), 1000},
                               {QStringLiteral("intensity"), 20},
                               {QStringLiteral("processTimes"), 1}};
        for (int i = 1; i <= count; ++i) {
            params.append(QJsonObject{{QStringLiteral("passes"), QJsonArray{pass}}});
            objects.append(QJsonObject{
                    {QStringLiteral("fileType"), 2},
                    {QStringLiteral("dpi"), 254},
                    {QStringLiteral("originLeft"), 100 * i},
                    {QStringLiteral("width"), 800},
                    {QStringLiteral("height"), 800},
                    {QStringLiteral("originScaleX"), 1},
                    {QStringLiteral("originScaleY"), 1},
                    {QStringLiteral("paths"),
                     QJsonArray{QJsonObject{
                             {QStringLiteral("src"),
                              QString(QStringLiteral("data:image/png;base64,") + data)}}}}});
        }
        file = QJsonDocument(QJsonObject{{QStringLiteral("params"), params},
                                         {QStringLiteral("tolCanvas"),
                                          QJsonObject{{QStringLiteral("objects"), objects}}}})
                       .toJson(QJsonDocument::Compact);
    }
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

// A file of 12 plain pictures opened through the window until the canvas has painted it and
// the time estimate it starts has ended: the pictures that fit in the file's picture budget
// come in, the rest are left out unread. Arguments: the file kind (0 project, 1 KWM, 2 KPZ)
// and the pictures' side in pixels: 7900 as in the files that once froze the window for half a
// minute and took 6 GB, or 0 for pictures of a quarter of the budget each, four of which fill
// it (the most the budget lets in). Counters: the pictures that came in, the peak's growth
// over the window before opening, and processor time of the process and of the window's
// thread. The kernel's peak counts from the start of the process where it cannot be reset,
// so peaks are told apart by running one case at a time (--benchmark_filter).
void BM_OpenPicturesInWindow(benchmark::State &state)
{
    const auto kind = PictureFile(state.range(0));
    const int side = state.range(1) > 0
                             ? int(state.range(1))
                             : int(std::sqrt(double(PictureBudget::DefaultBytes) / 4 / 4));
    constexpr int Pictures = 12;
    static const char *const suffixes[] = {"hvpj", "kwm", "kpz"};
    QTemporaryDir folder;
    const QString path
            = folder.filePath(QStringLiteral("pictures.") + QLatin1String(suffixes[int(kind)]));
    // Written by a process of its own, so that this one's peak is the window's and the open's.
    if (!writeInOwnProcess(WritePicturesArgument,
                           {QString::number(int(kind)), QString::number(side),
                            QString::number(Pictures), path})) {
        state.SkipWithError("cannot write the file");
        return;
    }
    // The window closes the boxes the open shows (the KWM importer's notice, what was left out).
    BenchWindow shown;
    const double before = peakmemory::currentMegabytes();
    peakmemory::resetPeak();
    double processCpuMs = 0;
    double windowThreadCpuMs = 0;
    qsizetype pictures = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double processBefore = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const double threadBefore = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        shown.openUntilPainted(path);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QThreadPool::globalInstance()->waitForDone();
        processCpuMs += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
        windowThreadCpuMs += cpuMs(CLOCK_THREAD_CPUTIME_ID) - threadBefore;
        pictures = shown.window->currentProject()->symbols().size();
    }
    state.counters["file_KB"] = double(QFileInfo(path).size()) / 1024;
    state.counters["pictures_in"] = double(pictures);
    state.counters["peak_over_MB"] = peakmemory::peakMegabytes() - before;
    state.counters["process_cpu_ms"]
            = benchmark::Counter(processCpuMs, benchmark::Counter::kAvgIterations);
    state.counters["window_thread_cpu_ms"]
            = benchmark::Counter(windowThreadCpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenPicturesInWindow)
        ->ArgsProduct({{int(PictureFile::Project), int(PictureFile::Kwm), int(PictureFile::Kpz)},
                       {7900, 0}})
        ->ArgNames({"kind", "side"})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    prepareProcess(argv);
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], WriteItemsArgument) == 0)
        return writeManyItems(QString::fromLocal8Bit(argv[3]), QByteArray(argv[2]).toInt()) ? 0 : 1;
    if (argc == 6 && qstrcmp(argv[1], WritePicturesArgument) == 0)
        return writePictures(PictureFile(QByteArray(argv[2]).toInt()), QByteArray(argv[3]).toInt(),
                             QByteArray(argv[4]).toInt(), QString::fromLocal8Bit(argv[5]))
                       ? 0
                       : 1;
    return runBenchmarks(argc, argv);
}

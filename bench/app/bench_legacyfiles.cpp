// Files at the whole-file import limits opened as the program opens them (through the window's
// Open, or its Import for a DXF drawing), until the canvas has painted them, the item list holds
// them and the running-time estimate their opening asks for has reported; then saved back and
// opened again. Counters: processor time of the whole process and of the window's thread, the peak
// memory of the process and how much it holds once idle, and for the KPZ files the peak over the
// file's size.
//
// Run one benchmark per process for peaks of its own, e.g.
//   bench_legacyfiles --benchmark_filter=BM_OpenDashedKwm

#include "benchwindow.h"
#include "peakmemory.h"
#include "simpleitemsproject.h"

#include <importcontroller.h>

#include <document/graphicgroup.h>
#include <document/kwmimporter.h>
#include <document/project.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <utility>

#include <ctime>
#include <memory>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Forty images, each one line of 10,100 px drawn in dashes of 0.01 px: every image alone draws
// a million path elements.
QByteArray dashedKwm()
{
    QByteArray json = "{\"ProjectName\": \"dashes\", \"Image\": [\n";
    for (int i = 1; i <= 40; ++i) {
        if (i > 1)
            json += ",\n";
        json += "{\"ImageType\": 2, \"ImageName\": \"dash" + QByteArray::number(i)
                + "\", \"ImageExtention\": \"svg\", \"DetailPAth\": [{\"Speed\": 1000, "
                  "\"LaserPower\": 20, \"ProccessTimes\": 1, \"Color\": \"#ff0000\"}], "
                  "\"ImageData\": {\"PathList\": [{\"PathElementList\": ["
                  "{\"PathElement_Type\": 0, \"PathElement_Point\": {\"Point_X\": 0, "
                  "\"Point_Y\": 0}}, "
                  "{\"PathElement_Type\": 2, \"PathElement_Point\": {\"Point_X\": 0, "
                  "\"Point_Y\": 100}}, "
                  "{\"PathElement_Type\": 2, \"PathElement_Point\": {\"Point_X\": 10000, "
                  "\"Point_Y\": 100}}], "
                  "\"Common\": {\"Common_Stroke\": {\"Color\": \"#ff0000\"}, \"Common_Fill\": "
                  "{\"Color\": \"none\"}, \"Common_StrokeDash\": \"0.01 0.01\", "
                  "\"Common_Transform\": {\"Transform_0\": 1, \"Transform_3\": 1}}}]}, "
                  "\"PosX\": "
                + QByteArray::number(10 * i) + ", \"PosY\": 0, \"Width\": 100, \"Height\": 10}";
    }
    json += "]}\n";
    return json;
}

// Ten items, each one line of 1,010 mm in dashes of 0.001 mm.
QByteArray dashedProject()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<project name=\"dashes\" created=\"2020/01/02 03:04:05\" version=\"2.0\">\n"
                     " <svg version=\"1.2\">\n  <defs>";
    for (int i = 1; i <= 10; ++i) {
        xml += "<symbol id=\"D" + QByteArray::number(i)
               + "\" imagedata-type=\"vectorStroke\"><g><path stroke=\"#000000\" fill=\"none\" "
                 "stroke-dasharray=\"0.001 0.001\" d=\"M0,0L1000,0L1000,10\"/></g></symbol>";
    }
    xml += "</defs>\n  ";
    for (int i = 1; i <= 10; ++i)
        xml += "<use xlink:href=\"#D" + QByteArray::number(i) + "\"/>";
    xml += "\n </svg>\n</project>\n";
    return xml;
}

// One item of 4,000 circles of 10 mm in dashes of half a millimetre: about 250 dashes a
// circle, each following the curve through a few samples, a million path elements in all.
QByteArray dashedCirclesProject()
{
    QByteArray circles;
    for (int i = 0; i < 4000; ++i) {
        circles += "<circle cx=\"" + QByteArray::number(i % 100 * 25) + "\" cy=\""
                   + QByteArray::number(i / 100 * 25) + "\" r=\"10\"/>";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<project name=\"circles\" created=\"2020/01/02 03:04:05\" version=\"2.0\">\n"
           " <svg version=\"1.2\">\n  <defs><symbol id=\"C\" imagedata-type=\"vectorStroke\"><g "
           "stroke=\"#000000\" fill=\"none\" stroke-dasharray=\"0.5 0.5\">"
           + circles + "</g></symbol></defs>\n  <use xlink:href=\"#C\"/>\n </svg>\n</project>\n";
}

// A KPZ canvas of `objects` vector objects, each with 100 passes of one colour and one small
// path of each colour: 100 items an object.
QByteArray largeKpz(int objects)
{
    constexpr int Passes = 100;
    QByteArray params;
    QByteArray canvas;
    params.reserve(qsizetype(objects) * 12000);
    canvas.reserve(qsizetype(objects) * 12000);
    for (int o = 0; o < objects; ++o) {
        params += o ? ",\n{\"passes\": [" : "{\"passes\": [";
        canvas += o ? ",\n{" : "{";
        canvas += "\"fileType\": 0, \"dpi\": 96, \"originLeft\": "
                  + QByteArray::number(o % 100 * 10)
                  + ", \"originTop\": " + QByteArray::number(o / 100 * 10)
                  + ", \"width\": 36, \"height\": 36, \"originScaleX\": 1, \"originScaleY\": 1, "
                    "\"angle\": 0, \"paths\": [";
        for (int p = 0; p < Passes; ++p) {
            const QByteArray colour = "#" + QByteArray::number(0x100000 + p, 16);
            params += (p ? ", " : "")
                      + QByteArray("{\"feedrate\": 1200, \"intensity\": 40, \"processTimes\": 1, "
                                   "\"colors\": [{\"hex\": \"")
                      + colour + "\", \"enabled\": true}]}";
            const QByteArray x = QByteArray::number(p % 10 * 3.5, 'f', 1);
            const QByteArray y = QByteArray::number(p / 10 * 3.5, 'f', 1);
            canvas += (p ? ", " : "") + QByteArray("{\"stroke\": \"") + colour
                      + "\", \"path\": [[\"M\", " + x + ", " + y + "], [\"L\", " + x
                      + ", 3.25], [\"L\", 1.75, 3.5], [\"L\", 2.25, 1.5], [\"L\", 3.5, 2.75], "
                      + "[\"L\", 3.25, 0.5], [\"z\"]]}";
        }
        params += "]}";
        canvas += "]}";
    }
    return "{\"params\": [\n" + params + "\n], \"tolCanvas\": {\"objects\": [\n" + canvas
           + "\n]}}\n";
}

// A project of 16 MiB or less whose one item is a single path of `elements` line segments of
// four bytes each: zigzagging over a 10 x 10 square ("L3,7"), or all to the same point ("L0,0")
// when not `spread`. The most path elements the file's own bytes allow in one item.
QByteArray oneHugeItemProject(int elements, bool spread)
{
    QByteArray d = "M0,0";
    d.reserve(qsizetype(elements) * 4 + 4);
    for (int i = 1; i <= elements; ++i) {
        d += 'L';
        d += spread ? char('0' + i % 10) : '0';
        d += ',';
        d += spread ? char('0' + i / 10 % 10) : '0';
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<project name=\"huge\" created=\"2020/01/02 03:04:05\" version=\"2.0\">\n"
           " <svg version=\"1.2\" xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n<defs>\n"
           "<symbol laserPower=\"30\" times=\"1\" id=\"s0\" headSpeed=\"6000\" enable=\"1\" "
           "imagedata-type=\"vectorStroke\" name=\"huge\"><g><path fill=\"none\" d=\""
           + d
           + "\" stroke=\"#000000\"/></g></symbol>\n</defs>\n"
             "<use xlink:href=\"#s0\" transform=\"matrix(1,0,0,1,20,20)\" rotatedAngle=\"0\"/>\n"
             " </svg>\n</project>\n";
}

// A KWM file just within the size bound, of one vector image whose paths are empty (argument 0)
// or one stroked segment each (argument 1): as many paths as the bytes allow.
QByteArray manyPathsKwm(bool stroked)
{
    const QByteArray head = "{\"ProjectName\": \"paths\", \"Image\": [{\"ImageType\": 2, "
                            "\"ImageName\": \"paths\", \"ImageExtention\": \"svg\", "
                            "\"DetailPAth\": [{\"Speed\": 1000, \"LaserPower\": 20, "
                            "\"ProccessTimes\": 1, \"Color\": \"#ff0000\"}], "
                            "\"PosX\": 0, \"PosY\": 0, \"Width\": 100, \"Height\": 100, "
                            "\"ImageData\": {\"PathList\": [";
    const QByteArray tail = "]}}]}\n";
    QByteArray json = head;
    const qsizetype room = KwmImporter::MaxFileSize - tail.size() - 64;
    json.reserve(KwmImporter::MaxFileSize);
    for (int i = 0;; ++i) {
        QByteArray path;
        if (stroked) {
            path = "{\"PathElementList\":[{\"PathElement_Point\":{\"Point_X\":"
                   + QByteArray::number(i % 1000)
                   + ",\"Point_Y\":0}},{\"PathElement_Type\":2,\"PathElement_Point\":{"
                     "\"Point_X\":"
                   + QByteArray::number(i % 1000) + ",\"Point_Y\":" + QByteArray::number(i % 997)
                   + "}}],\"Common\":{\"Common_Stroke\":{\"Color\":\"#ff0000\"},"
                     "\"Common_Transform\":{\"Transform_0\":1,\"Transform_3\":1}}}";
        } else {
            path = "{\"PathElementList\":[]}";
        }
        if (json.size() + path.size() + 1 > room)
            break;
        if (i > 0)
            json += ',';
        json += path;
    }
    return json + tail;
}

// What one opening cost, into the benchmark's counters.
class Measure
{
public:
    Measure()
    {
        m_before = peakmemory::currentMegabytes();
        peakmemory::resetPeak();
        m_timer.start();
        m_process = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        m_thread = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    }

    void report(benchmark::State &state, const BenchWindow &window, qint64 fileBytes)
    {
        state.SetIterationTime(double(m_timer.nsecsElapsed()) / 1e9);
        const double peak = peakmemory::peakMegabytes();
        state.counters["process_cpu_ms"] = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - m_process;
        state.counters["window_thread_cpu_ms"] = cpuMs(CLOCK_THREAD_CPUTIME_ID) - m_thread;
        state.counters["process_peak_MB"] = peak;
        state.counters["peak_over_MB"] = peak - m_before;
        state.counters["held_idle_MB"] = peakmemory::currentMegabytes();
        state.counters["file_MB"] = double(fileBytes) / (1024.0 * 1024.0);
        state.counters["peak_over_per_file_byte"]
                = fileBytes > 0 ? (peak - m_before) * 1024.0 * 1024.0 / double(fileBytes) : 0.0;
        const Project *project = window.window->currentProject();
        state.counters["items"] = double(project->symbols().size());
        state.counters["placements"] = double(project->rootGroup()->childCount());
        state.counters["boxes"] = window.boxes;
    }

private:
    double m_before = 0;
    double m_process = 0;
    double m_thread = 0;
    QElapsedTimer m_timer;
};

// Writes contents to path and lets them go, so that no copy here counts towards the program's
// peak: their size, or -1 with the benchmark skipped where the file could not be written.
qint64 writeAndLetGo(benchmark::State &state, const QString &path, QByteArray contents)
{
    if (!writeFile(path, contents)) {
        state.SkipWithError("cannot write the file");
        return -1;
    }
    return contents.size();
}

// The file's bytes are let go once written: the program holds none of them after reading, and
// a copy kept here would count towards its peak.
void openFile(benchmark::State &state, const QString &name, QByteArray contents)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    const qint64 bytes = writeAndLetGo(state, path, std::move(contents));
    if (bytes < 0)
        return;
    for (auto _ : state) {
        BenchWindow window;
        Measure measure;
        window.open(path);
        measure.report(state, window, bytes);
        // What the memory check before the open takes the file to need, beside what it took,
        // and the time its count takes.
        QElapsedTimer check;
        check.start();
        state.counters["check_MB"] = double(checkedBytes(path)) / (1024.0 * 1024.0);
        state.counters["check_ms"] = double(check.nsecsElapsed()) / 1e6;
    }
}

void BM_OpenDashedKwm(benchmark::State &state)
{
    openFile(state, QStringLiteral("dashes.kwm"), dashedKwm());
}
BENCHMARK(BM_OpenDashedKwm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpenDashedProject(benchmark::State &state)
{
    openFile(state, QStringLiteral("dashes.hvpj"), dashedProject());
}
BENCHMARK(BM_OpenDashedProject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpenDashedCircles(benchmark::State &state)
{
    openFile(state, QStringLiteral("circles.hvpj"), dashedCirclesProject());
}
BENCHMARK(BM_OpenDashedCircles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The dashed KWM or project (argument 0 or 1) opened and saved as a project, then the saved
// file opened in a new window: what is measured is the saving and the second opening.
void BM_SaveAndReopenDashed(benchmark::State &state)
{
    QTemporaryDir folder;
    const bool kwm = state.range(0) == 0;
    const QString path
            = folder.filePath(kwm ? QStringLiteral("dashes.kwm") : QStringLiteral("dashes.hvpj"));
    const QString saved = folder.filePath(QStringLiteral("saved.hvpj"));
    if (!writeFile(path, kwm ? dashedKwm() : dashedProject())) {
        state.SkipWithError("cannot write the file");
        return;
    }
    for (auto _ : state) {
        double saveMs = 0;
        qsizetype items = 0;
        {
            BenchWindow window;
            window.open(path);
            items = window.window->currentProject()->symbols().size();
            QElapsedTimer timer;
            timer.start();
            if (!window.window->projectFiles()->saveProject(saved)) {
                state.SkipWithError("cannot save");
                return;
            }
            saveMs = double(timer.nsecsElapsed()) / 1e6;
        }
        BenchWindow window;
        Measure measure;
        window.open(saved);
        measure.report(state, window, QFileInfo(saved).size());
        state.counters["save_ms"] = saveMs;
        state.counters["items_before_saving"] = double(items);
    }
}
BENCHMARK(BM_SaveAndReopenDashed)
        ->Arg(0)
        ->Arg(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// A KPZ of 2,000 or 5,000 objects of 100 passes each: about 47 MB and 119 MB, beyond what the
// program reads; one of 650 objects, 15.5 MB, just within it, of which the first 200 objects
// come in (every pass of every object an item of its own, and a file makes at most 20,000
// items); and one of those 200 objects alone, 4.9 MB: the costliest file per byte it opens.
void BM_OpenLargeKpz(benchmark::State &state)
{
    openFile(state, QStringLiteral("large.kpz"), largeKpz(int(state.range(0))));
}
BENCHMARK(BM_OpenLargeKpz)
        ->Arg(200)
        ->Arg(650)
        ->Arg(2000)
        ->Arg(5000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// Projects of 10,000, 100,000 and 250,000 one-segment items, each its own item.
void BM_OpenSimpleItems(benchmark::State &state)
{
    openFile(state, QStringLiteral("items.hvpj"), simpleItemsProject(int(state.range(0))));
}
BENCHMARK(BM_OpenSimpleItems)
        ->Arg(10000)
        ->Arg(100000)
        ->Arg(250000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// A project of one item of 500,000 path elements, and one of 4,194,000: a file of 16 MiB; its
// segments spread (second argument 1) or all at one point (0).
void BM_OpenOneHugeItem(benchmark::State &state)
{
    openFile(state, QStringLiteral("huge.hvpj"),
             oneHugeItemProject(int(state.range(0)), state.range(1) == 1));
}
BENCHMARK(BM_OpenOneHugeItem)
        ->Args({500000, 1})
        ->Args({4194000, 1})
        ->Args({500000, 0})
        ->Args({4194000, 0})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// A KWM at the size bound of empty paths (argument 0) or of stroked one-segment paths (1),
// opened through the window.
void BM_OpenManyPathsKwm(benchmark::State &state)
{
    openFile(state, QStringLiteral("paths.kwm"), manyPathsKwm(state.range(0) == 1));
}
BENCHMARK(BM_OpenManyPathsKwm)
        ->Arg(0)
        ->Arg(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// The same files through the KWM reader alone.
void BM_ReadManyPathsKwm(benchmark::State &state)
{
    const QByteArray contents = manyPathsKwm(state.range(0) == 1);
    for (auto _ : state) {
        const double before = peakmemory::currentMegabytes();
        peakmemory::resetPeak();
        QElapsedTimer timer;
        timer.start();
        const double process = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        KwmImporter importer(QString(), false);
        const std::unique_ptr<Project> project(importer.createProject(contents));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["process_cpu_ms"] = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - process;
        state.counters["peak_over_MB"] = peakmemory::peakMegabytes() - before;
        state.counters["file_MB"] = double(contents.size()) / (1024.0 * 1024.0);
        state.counters["items"] = double(project->symbols().size());
        state.counters["warnings"] = double(importer.warnings().size());
    }
}
BENCHMARK(BM_ReadManyPathsKwm)
        ->Arg(0)
        ->Arg(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// A DXF drawing of `count` lines (shape 0), of one polyline of `count` vertices (1) or of
// `count` circles (2), all within a 100 mm square.
QByteArray plainDxf(int shape, int count)
{
    QByteArray text = "0\nSECTION\n2\nENTITIES\n";
    text.reserve(qsizetype(count) * 64);
    const auto coordinate = [](int i, int step) {
        return QByteArray::number(i * step % 100);
    };
    if (shape == 1)
        text += "0\nLWPOLYLINE\n8\n0\n90\n" + QByteArray::number(count) + "\n70\n0\n";
    for (int i = 0; i < count; ++i) {
        if (shape == 0) {
            text += "0\nLINE\n8\n0\n10\n" + coordinate(i, 7) + "\n20\n" + coordinate(i, 13)
                    + "\n11\n" + coordinate(i, 11) + "\n21\n" + coordinate(i, 3) + '\n';
        } else if (shape == 1) {
            text += "10\n" + coordinate(i, 7) + "\n20\n" + coordinate(i, 13) + '\n';
        } else {
            text += "0\nCIRCLE\n8\n0\n10\n" + coordinate(i, 7) + "\n20\n" + coordinate(i, 13)
                    + "\n40\n5\n";
        }
    }
    return text + "0\nENDSEC\n0\nEOF\n";
}

// The drawing imported as File > Import does, until the canvas has painted it and the
// estimate has reported.
void BM_ImportPlainDxf(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("plain.dxf"));
    const qint64 bytes
            = writeAndLetGo(state, path, plainDxf(int(state.range(0)), int(state.range(1))));
    if (bytes < 0)
        return;
    for (auto _ : state) {
        BenchWindow window;
        Measure measure;
        window.painted = false;
        const int before = window.estimates;
        window.window->importFlows()->loadImageFile(path);
        while (!window.painted || window.estimates == before)
            BenchWindow::idle();
        window.settle();
        measure.report(state, window, bytes);
        state.counters["check_MB"] = double(checkedBytes(path)) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_ImportPlainDxf)
        ->Args({0, 200000})
        ->Args({1, 1000000})
        ->Args({2, 100000})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    prepareProcess(argv);
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

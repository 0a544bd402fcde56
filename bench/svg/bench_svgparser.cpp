#include <svg/processheap.h>
#include <svg/svgparser.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QRandomGenerator>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace {

// A drawing as editors write one: layers of 100 paths (about 34 KB each) in nested groups, each
// path with a transform, a class from a style sheet or inline style, and curve data. 200 layers
// make about 7 MB.
QByteArray makeDocument(int layers)
{
    QRandomGenerator random(11);
    const auto number = [&] {
        return QByteArray::number((random.bounded(200000) - 100000) / 1000.0, 'f', 3);
    };
    QByteArray svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!-- Created with Inkscape (http://www.inkscape.org/) -->\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                     "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
                     "inkscape:version=\"1.2\" width=\"600mm\" height=\"400mm\" "
                     "viewBox=\"0 0 600 400\">\n"
                     "<style>.cut{fill:none;stroke:#ff0000}.engrave{fill:#0000ff}"
                     ".mark{fill:#00aa00;stroke:#000000}</style>\n";
    const char *classes[] = {"cut", "engrave", "mark"};
    for (int layer = 0; layer < layers; ++layer) {
        svg += "<g id=\"layer" + QByteArray::number(layer) + "\" transform=\"translate(" + number()
               + "," + number() + ")\">\n";
        for (int p = 0; p < 100; ++p) {
            svg += "<path id=\"path" + QByteArray::number(layer * 100 + p) + "\" class=\""
                   + classes[random.bounded(3)] + "\" transform=\"rotate(" + number()
                   + ") scale(0.5)\"";
            if (p % 4 == 0)
                svg += " style=\"fill:#804020;fill-rule:evenodd\"";
            svg += " d=\"m " + number() + "," + number();
            for (int s = 0; s < 5; ++s)
                svg += " c " + number() + "," + number() + " " + number() + "," + number() + " "
                       + number() + "," + number();
            svg += " z\"/>\n";
        }
        svg += "</g>\n";
    }
    svg += "</svg>\n";
    return svg;
}

// Artwork as illustration programs export it: long outlines of many subpaths (a few hundred to
// a few thousand segments each) with a fill and nothing else, the numbers written as tightly as
// the grammar allows ("-.5", "1.2.3", a minus sign as the separator).
QByteArray makeArtwork(qsizetype bytes)
{
    QRandomGenerator random(23);
    const auto number = [&](int range) {
        QByteArray text = QByteArray::number((random.bounded(2 * range) - range) / 100.0, 'f', 2);
        while (text.contains('.') && (text.endsWith('0') || text.endsWith('.')))
            text.chop(1);
        if (text.startsWith("0."))
            text.remove(0, 1);
        else if (text.startsWith("-0."))
            text.remove(1, 1);
        return text;
    };
    QByteArray d;
    bool lastHasPoint = false;
    // Appends a number with the shortest separator a reader still splits correctly.
    const auto append = [&](const QByteArray &text, bool first) {
        if (!first && !text.startsWith('-') && !(lastHasPoint && text.startsWith('.')))
            d += ',';
        d += text;
        lastHasPoint = text.contains('.');
    };
    const char *colours[] = {"#231F20", "#E30613", "#009FE3", "#FFFFFF", "#1D1D1B", "#F39200"};
    QByteArray svg = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<!-- Generator: Adobe Illustrator 27.0.0, SVG Export Plug-In . SVG Version: "
                     "6.00 Build 0)  -->\n"
                     "<svg version=\"1.1\" id=\"Layer_1\" xmlns=\"http://www.w3.org/2000/svg\" "
                     "xmlns:xlink=\"http://www.w3.org/1999/xlink\" x=\"0px\" y=\"0px\" "
                     "viewBox=\"0 0 600 400\" style=\"enable-background:new 0 0 600 400;\" "
                     "xml:space=\"preserve\">\n";
    while (svg.size() < bytes) {
        d.clear();
        const int subpaths = 1 + random.bounded(12);
        for (int s = 0; s < subpaths; ++s) {
            d += 'M';
            append(QByteArray::number(random.bounded(60000) / 100.0, 'f', 2), true);
            append(QByteArray::number(random.bounded(40000) / 100.0, 'f', 2), false);
            const int segments = 20 + random.bounded(200);
            char previous = 0;
            for (int i = 0; i < segments; ++i) {
                const int pick = random.bounded(10);
                const char command = pick < 6   ? 'c'
                                     : pick < 7 ? 's'
                                     : pick < 8 ? 'l'
                                     : pick < 9 ? 'h'
                                                : 'v';
                const int count = command == 'c' ? 6 : command == 's' ? 4 : command == 'l' ? 2 : 1;
                const bool repeat = command == previous && command != 'h' && command != 'v';
                if (!repeat)
                    d += command;
                for (int k = 0; k < count; ++k)
                    append(number(800), k == 0 && !repeat);
                previous = command;
            }
            d += 'z';
        }
        svg += "<path fill=\"" + QByteArray(colours[random.bounded(6)]) + "\" d=\"" + d + "\"/>\n";
    }
    svg += "</svg>\n";
    return svg;
}

// Processor time of the whole process, helper threads included.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A drawing of the given kind of about the given size, made once per run.
enum Kind { Drawing, Artwork };

const QByteArray &document(int kind, int kilobytes)
{
    static QHash<QPair<int, int>, QByteArray> documents;
    const QPair<int, int> key(kind, kilobytes);
    auto it = documents.find(key);
    if (it == documents.end()) {
        QByteArray data;
        if (kind == Artwork) {
            data = makeArtwork(qsizetype(kilobytes) * 1000);
        } else {
            // A layer of the drawing is about 34 KB.
            data = makeDocument(std::max(1, (kilobytes + 17) / 34));
        }
        it = documents.insert(key, data);
    }
    return it.value();
}

// The sizes the import is compared with QSvgRenderer at, in kilobytes: 0.1, 1, 5 and 20 MB, for
// both kinds of drawing.
void documentSizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgNames({"kind", "kB"});
    for (int kind : {Drawing, Artwork}) {
        for (int kilobytes : {100, 1000, 5000, 20000})
            benchmark->Args({kind, kilobytes});
    }
}

void importSvg(benchmark::State &state)
{
    const QByteArray &data = document(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        SvgParser parser(data);
        benchmark::DoNotOptimize(parser.groups.size());
    }
    state.counters["megabytes"] = double(data.size()) / 1e6;
}

// The import and Qt's reader in alternating rounds on the same document, so that both see the
// same load on the machine: the iteration time is the import's, "ratio" the import's total
// over the reader's (the goal is at most 1).
void importAgainstQSvgRenderer(benchmark::State &state)
{
    const QByteArray &data = document(int(state.range(0)), int(state.range(1)));
    double importSeconds = 0;
    double qtSeconds = 0;
    double importCpuSeconds = 0;
    double qtCpuSeconds = 0;
    bool importFirst = true;
    // Wall and processor time (of every thread) of one call.
    const auto timed = [](auto &&call, double &wall, double &cpu) {
        QElapsedTimer timer;
        const double cpuStart = processCpuSeconds();
        timer.start();
        call();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        cpu += processCpuSeconds() - cpuStart;
        wall += seconds;
        return seconds;
    };
    const auto runImport = [&] {
        SvgParser parser(data);
        benchmark::DoNotOptimize(parser.groups.size());
    };
    const auto runQt = [&] {
        QSvgRenderer renderer(data);
        benchmark::DoNotOptimize(renderer.isValid());
    };
    // One uncounted round of each first: at 20 MB the counted rounds are few, and the first
    // round at a new size pays for growing the heap, which would fall on whichever side runs
    // first. The first import of a process is measured on its own (firstImportAfterStart).
    runImport();
    runQt();
    for (auto _ : state) {
        double seconds = 0;
        if (importFirst) {
            seconds = timed(runImport, importSeconds, importCpuSeconds);
            timed(runQt, qtSeconds, qtCpuSeconds);
        } else {
            timed(runQt, qtSeconds, qtCpuSeconds);
            seconds = timed(runImport, importSeconds, importCpuSeconds);
        }
        importFirst = !importFirst;
        state.SetIterationTime(seconds);
    }
    const double rounds = double(state.iterations());
    state.counters["megabytes"] = double(data.size()) / 1e6;
    state.counters["import_ms"] = 1000 * importSeconds / rounds;
    state.counters["qsvg_ms"] = 1000 * qtSeconds / rounds;
    state.counters["ratio"] = qtSeconds > 0 ? importSeconds / qtSeconds : 0;
    state.counters["cpu_ratio"] = qtCpuSeconds > 0 ? importCpuSeconds / qtCpuSeconds : 0;
}

// The first import of the process (the first call, in main(), after the application object and
// the document are made, before any other benchmark has warmed the heap or the importer's
// tables), against warm imports of the same document afterwards: "ratio" is first over warm.
double firstImportSeconds = 0;
double firstImportCpuSeconds = 0;

void firstImportAfterStart(benchmark::State &state)
{
    const QByteArray &data = document(Artwork, 5000);
    double warmSeconds = 0;
    double warmCpuSeconds = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        const double cpuStart = processCpuSeconds();
        timer.start();
        SvgParser parser(data);
        benchmark::DoNotOptimize(parser.groups.size());
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        warmCpuSeconds += processCpuSeconds() - cpuStart;
        warmSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double warm = warmSeconds / double(state.iterations());
    const double warmCpu = warmCpuSeconds / double(state.iterations());
    state.counters["first_ms"] = 1000 * firstImportSeconds;
    state.counters["warm_ms"] = 1000 * warm;
    state.counters["ratio"] = warm > 0 ? firstImportSeconds / warm : 0;
    state.counters["cpu_ratio"] = warmCpu > 0 ? firstImportCpuSeconds / warmCpu : 0;
}

// Reading the XML alone with Qt's stream reader, every token and attribute: what the import's
// own reader spares it on the common documents, and what it still costs on the others.
void readXmlOnly(benchmark::State &state)
{
    for (auto _ : state) {
        QXmlStreamReader reader(document(Drawing, 7000));
        reader.setNamespaceProcessing(false);
        qsizetype characters = 0;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement) {
                for (const QXmlStreamAttribute &attribute : reader.attributes())
                    characters += attribute.value().size();
            }
        }
        benchmark::DoNotOptimize(characters);
    }
}

// The transform attributes of the drawing above: one per path.
void transformAttributes(benchmark::State &state)
{
    const QString text = QStringLiteral("rotate(-12.345) scale(0.5)");
    for (auto _ : state) {
        for (int i = 0; i < 20000; ++i)
            benchmark::DoNotOptimize(
                    SvgProperties::getTransformFromAttribute(text, 96, Svg::Unit::Mm));
    }
}

// What the import is measured against: Qt's own SVG reader loading the same document.
void loadWithQSvgRenderer(benchmark::State &state)
{
    const QByteArray &data = document(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        QSvgRenderer renderer(data);
        benchmark::DoNotOptimize(renderer.isValid());
    }
    state.counters["megabytes"] = double(data.size()) / 1e6;
}

} // namespace

// The first import of the run first, then side by side at each size.
BENCHMARK(firstImportAfterStart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(importAgainstQSvgRenderer)
        ->Apply(documentSizes)
        ->UseManualTime()
        ->MinTime(1.0)
        ->Unit(benchmark::kMillisecond);
BENCHMARK(importSvg)->Apply(documentSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(loadWithQSvgRenderer)->Apply(documentSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(transformAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(readXmlOnly)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Fonts and pictures need a GUI application object.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The heap as the application keeps it; without this every import after the first pays
    // page faults for memory the previous one gave back (see processheap.h).
    if (!qEnvironmentVariableIsSet("HC_BENCH_DEFAULT_HEAP"))
        Svg::keepFreedHeap();
    // As the program starts: the first import below then finds the readers running and their
    // heaps faulted in. HC_BENCH_UNPREPARED shows what the first import costs without.
    if (!qEnvironmentVariableIsSet("HC_BENCH_UNPREPARED"))
        Svg::prepareImports();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        // The document is made before the clock starts, as a file is read before an import.
        const QByteArray &data = document(Artwork, 5000);
        const double cpuStart = processCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        SvgParser parser(data);
        benchmark::DoNotOptimize(parser.groups.size());
        firstImportSeconds = double(timer.nsecsElapsed()) / 1e9;
        firstImportCpuSeconds = processCpuSeconds() - cpuStart;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

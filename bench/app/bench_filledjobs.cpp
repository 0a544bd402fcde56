// Filled text and filled traces opened as the program opens them: from a new window through
// File > Open until the canvas has painted the document and the running-time estimate its
// opening asks for has reported. Counters: processor time of the whole process, its peak memory
// and what it holds once idle. The documents are written once beforehand, with the program's
// own writer.
//
// Run one benchmark per process for peaks of its own, e.g.
//   bench_filledjobs --benchmark_filter=BM_OpenGlyphPage/12

#include "benchwindow.h"
#include "peakmemory.h"

#include <document/graphicdata.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>

#include <unistd.h>

namespace {

// Kept out of line: inlined, GCC 12 reports a use of an uninitialised shared pointer that is
// not there.
Q_NEVER_INLINE SymbolPtr filledText(const QString &text, int pixelSize)
{
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(pixelSize);
    return SymbolPtr::create(new TextImageData(text, layout, ProcessType::Fill), QString());
}

// `lines` lines of `perLine` letters without blanks: every character draws a glyph.
QString letters(int lines, int perLine)
{
    const QString alphabet
            = QStringLiteral("HalvanestCreatorLaserEngravingABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QString text;
    for (int line = 0; line < lines; ++line) {
        if (line > 0)
            text += QLatin1Char('\n');
        for (int i = 0; i < perLine; ++i)
            text += alphabet.at((line * 7 + i) % alphabet.size());
    }
    return text;
}

// Blobs of a traced noisy picture over a 100 mm square: about two million path elements of
// closed outlines with a few points each.
Q_NEVER_INLINE SymbolPtr tracedNoise()
{
    QRandomGenerator random(90);
    QPainterPath path;
    constexpr int Cells = 500;
    constexpr double Cell = 100.0 / Cells;
    for (int row = 0; row < Cells; ++row) {
        for (int column = 0; column < Cells; ++column) {
            if (random.bounded(2) == 0)
                continue;
            const QPointF centre((column + 0.5) * Cell, (row + 0.5) * Cell);
            constexpr int Points = 15;
            for (int k = 0; k < Points; ++k) {
                const double angle = k * 2 * M_PI / Points;
                const double radius = Cell * (0.3 + 0.25 * random.generateDouble());
                const QPointF point
                        = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
                if (k == 0)
                    path.moveTo(point);
                else
                    path.lineTo(point);
            }
            path.closeSubpath();
        }
    }
    return SymbolPtr::create(new VectorFillImageData({path}, QColor(Qt::black)), QString());
}

// One filled outline: a back 5 mm wide and `teeth` teeth of 0.5 mm, 1 mm apart, `height` mm
// long.
Q_NEVER_INLINE SymbolPtr comb(int teeth, double height)
{
    QPainterPath path;
    path.moveTo(0, 0);
    for (int i = 0; i < teeth; ++i) {
        const double x = i * 1.0;
        path.lineTo(x, height);
        path.lineTo(x + 0.5, height);
        path.lineTo(x + 0.5, 5);
        path.lineTo(x + 1.0, 5);
    }
    path.lineTo(teeth * 1.0, 0);
    path.closeSubpath();
    return SymbolPtr::create(new VectorFillImageData({path}, QColor(Qt::black)), QString());
}

// Processor time of the process's threads whose name begins with prefix, from /proc (Linux; 0
// elsewhere): the estimate's share of the whole.
double threadsCpuMs(const QByteArray &prefix)
{
    double ms = 0;
    const QStringList tasks
            = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith(prefix))
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // Fields after the parenthesised name: utime and stime are the 12th and 13th.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            ms += (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0
                  / double(sysconf(_SC_CLK_TCK));
    }
    return ms;
}

bool writeProject(const QString &path, const QList<SymbolPtr> &symbols,
                  const QList<QPointF> &places)
{
    Project project;
    QList<GraphicNodePtr> placements;
    for (qsizetype i = 0; i < symbols.size(); ++i)
        placements.append(GraphicDataPtr::create(
                symbols.at(i), QTransform::fromTranslate(places.at(i).x(), places.at(i).y())));
    project.addSymbol(symbols);
    project.addGraphicData(placements);
    return project.save(path);
}

void openDocument(benchmark::State &state, const QList<SymbolPtr> &symbols,
                  const QList<QPointF> &places)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("filled.hvpj"));
    if (!writeProject(path, symbols, places)) {
        state.SkipWithError("cannot write the project");
        return;
    }
    for (auto _ : state) {
        const double process = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        peakmemory::resetPeak();
        QElapsedTimer timer;
        timer.start();
        BenchWindow window;
        window.open(path);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["process_cpu_ms"] = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - process;
        state.counters["process_peak_MB"] = peakmemory::peakMegabytes();
        state.counters["held_idle_MB"] = peakmemory::currentMegabytes();
        state.counters["estimate_s"] = window.estimate;
        state.counters["estimate_threads_cpu_ms"]
                = threadsCpuMs("ProcessTimeEsti") + threadsCpuMs("Thread (pooled)");
        state.counters["file_KB"] = double(QFileInfo(path).size()) / 1024.0;
        // What the memory check before the open takes the file to need, beside what it took.
        state.counters["check_MB"] = double(checkedBytes(path)) / (1024.0 * 1024.0);
    }
}

// A page of 10,000 filled glyphs, 100 lines of 100, at the pixel size of the argument.
void BM_OpenGlyphPage(benchmark::State &state)
{
    openDocument(state, {filledText(letters(100, 100), int(state.range(0)))}, {QPointF(10, 10)});
}
BENCHMARK(BM_OpenGlyphPage)
        ->Arg(12)
        ->Arg(200)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// Seven filled texts of 2,400 typed characters each.
void BM_OpenSevenTexts(benchmark::State &state)
{
    QList<SymbolPtr> symbols;
    QList<QPointF> places;
    for (int i = 0; i < 7; ++i) {
        symbols.append(filledText(prose(), 12));
        places.append(QPointF(10, 10 + i * 400));
    }
    openDocument(state, symbols, places);
}
BENCHMARK(BM_OpenSevenTexts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpenTracedNoise(benchmark::State &state)
{
    openDocument(state, {tracedNoise()}, {QPointF(10, 10)});
}
BENCHMARK(BM_OpenTracedNoise)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// One filled comb of 1,000 teeth 5 m long.
void BM_OpenComb(benchmark::State &state)
{
    openDocument(state, {comb(1000, 5000)}, {QPointF(10, 10)});
}
BENCHMARK(BM_OpenComb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    prepareProcess(argv);
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

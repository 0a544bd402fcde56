// Filled texts as the text dialog makes them (its font and size, at the centre of the view), in
// the whole program with a window of 1600 x 1000 that paints what such a window paints: opened
// through File > Open from a new window until it is idle (painted, estimated, every text picture
// made), and one more text added through the dialog. Counters: processor time of the window's
// thread and of the whole process, the longest time the window's thread did not answer (a menu
// clicked then opens no sooner), the process's peak memory. For the text added, also the
// processor time of the window's thread until the text is shown whole, every picture of it
// painted: what follows is the estimate on its own thread, while the window only waits (and
// wakes for the timer that measures its answers, at a cost that grows with the wait).
//
// Run one benchmark per process for peaks of its own, e.g.
//   bench_textwindow --benchmark_filter=BM_OpenDialogTexts/5
// and in a real window, with the X server's buffers and the window's backing store:
//   QT_QPA_PLATFORM=xcb xvfb-run -s "-screen 0 1920x1200x24" bench_textwindow ...

#include "benchwindow.h"
#include "peakmemory.h"
#include "textprojects.h"

#include <document/graphicdata.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace {

// count texts of the first `characters` characters of the prose.
Q_NEVER_INLINE bool writeTexts(const QString &path, int count, int characters = 2400)
{
    Project project;
    QList<SymbolPtr> symbols;
    QList<GraphicNodePtr> placements;
    for (int i = 0; i < count; ++i) {
        const SymbolPtr symbol = SymbolPtr::create(
                new TextImageData(prose(i).left(characters), dialogLayout(), ProcessType::Fill),
                QString());
        symbols.append(symbol);
        placements.append(GraphicDataPtr::create(symbol, QTransform::fromTranslate(20, 20)));
    }
    project.addSymbol(symbols);
    project.addGraphicData(placements);
    return project.save(path);
}

// One filled text of the first `characters` characters of words in lines of 60, placed count
// times side by side at a tenth of its size.
Q_NEVER_INLINE bool writePlacedText(const QString &path, int count, int characters)
{
    Project project;
    TextLayout layout;
    layout.font = QFont(QStringLiteral("DejaVu Sans"));
    layout.font.setPixelSize(12);
    const SymbolPtr symbol = SymbolPtr::create(
            new TextImageData(words(characters, 60).left(characters), layout, ProcessType::Fill),
            QStringLiteral("text"));
    project.addSymbol({symbol});
    QList<GraphicNodePtr> placements;
    for (int i = 0; i < count; ++i) {
        placements.append(GraphicDataPtr::create(
                symbol, QTransform::fromScale(0.1, 0.1)
                                * QTransform::fromTranslate(5 + (i % 10) * 40, 5 + (i / 10) * 8)));
    }
    project.addGraphicData(placements);
    return project.save(path);
}

// The longest time between two ticks of a timer of 10 ms on the window's thread while it runs:
// how long a click waits before the window answers it.
class Answering : public QObject
{
public:
    Answering()
    {
        m_tick.setInterval(10);
        connect(&m_tick, &QTimer::timeout, this,
                [this] { longest = std::max(longest, m_since.restart()); });
        m_since.start();
        m_tick.start();
    }
    qint64 longest = 0;

private:
    QTimer m_tick;
    QElapsedTimer m_since;
};

// Opens the file write writes through File > Open with the window shown, and what the memory
// check before the open counts for it.
template<typename Write>
void openMeasured(benchmark::State &state, const Write &write)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("texts.hvpj"));
    if (!write(path)) {
        state.SkipWithError("cannot write the project");
        return;
    }
    for (auto _ : state) {
        const double process = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const double thread = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        peakmemory::resetPeak();
        QElapsedTimer timer;
        timer.start();
        BenchWindow window;
        Answering answering;
        window.open(path);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["window_cpu_ms"] = cpuMs(CLOCK_THREAD_CPUTIME_ID) - thread;
        state.counters["process_cpu_ms"] = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - process;
        state.counters["longest_unanswered_ms"] = double(answering.longest);
        state.counters["process_peak_MB"] = peakmemory::peakMegabytes();
        state.counters["checked_MB"] = double(checkedBytes(path)) / (1024.0 * 1024.0);
        state.counters["file_KB"] = double(QFileInfo(path).size()) / 1024;
        state.counters["estimate_s"] = window.estimate;
        state.counters["text_tiles"] = double(TextPictures::instance()->started());
    }
}

void BM_OpenDialogTexts(benchmark::State &state)
{
    openMeasured(state, [&](const QString &path) { return writeTexts(path, int(state.range(0))); });
}
BENCHMARK(BM_OpenDialogTexts)
        ->Arg(5)
        ->Arg(7)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// 1,200 texts outlined for cutting, of font sizes from 20 to 920 pixels.
void BM_OpenOutlinedTexts(benchmark::State &state)
{
    openMeasured(state, [&](const QString &path) {
        return writeOutlinedTexts(path, int(state.range(0)));
    });
}
BENCHMARK(BM_OpenOutlinedTexts)
        ->Arg(1200)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// One filled text of 2,000 characters placed 500 times, and 100 times: the difference is what
// a placement costs.
void BM_OpenPlacedText(benchmark::State &state)
{
    openMeasured(state, [&](const QString &path) {
        return writePlacedText(path, int(state.range(0)), int(state.range(1)));
    });
}
BENCHMARK(BM_OpenPlacedText)
        ->Args({500, 2000})
        ->Args({100, 2000})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// One more text through the dialog, after the first argument's number of texts opened, each of
// the second argument's number of characters (a document takes five texts of 2,400 characters
// at most, or sixteen of 500 beside the one added).
void BM_AddTextThroughDialog(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("texts.hvpj"));
    if (!writeTexts(path, int(state.range(0)), int(state.range(1)))) {
        state.SkipWithError("cannot write the project");
        return;
    }
    for (auto _ : state) {
        BenchWindow window;
        window.open(path);
        auto *action = window.window->findChild<QAction *>(QStringLiteral("actionTextItem"));
        if (!action) {
            state.SkipWithError("no text action");
            return;
        }
        window.answerBoxes(false);
        // The dialog's text typed at once, as a paste puts it, and the dialog accepted.
        QTimer fill;
        fill.setInterval(10);
        QObject::connect(&fill, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (auto *edit = dialog->findChild<QTextEdit *>(QStringLiteral("textEdit")))
                edit->setPlainText(prose(int(state.range(0)) + 1));
            dialog->accept();
            fill.stop();
        });
        fill.start();
        const double process = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const double thread = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        QElapsedTimer timer;
        timer.start();
        Answering answering;
        action->trigger();
        window.painted = false;
        while (!window.painted)
            window.waitForWork();
        // Shown: painted with every picture of the new text; the estimate may still run.
        while (TextPictures::instance()->beingMade() > 0)
            window.waitForWork();
        QApplication::processEvents();
        const double shown = cpuMs(CLOCK_THREAD_CPUTIME_ID) - thread;
        window.settle();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["window_cpu_ms"] = cpuMs(CLOCK_THREAD_CPUTIME_ID) - thread;
        state.counters["window_cpu_until_shown_ms"] = shown;
        state.counters["process_cpu_ms"] = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - process;
        state.counters["longest_unanswered_ms"] = double(answering.longest);
        window.answerBoxes(true);
    }
}
BENCHMARK(BM_AddTextThroughDialog)
        ->Args({0, 2400})
        ->Args({2, 2400})
        ->Args({4, 2400})
        ->Args({4, 500})
        ->Args({8, 500})
        ->Args({16, 500})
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

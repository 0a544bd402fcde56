// How the edits of a whole selection grow with the drawing: each benchmark runs one edit and
// its undo over every item of a 10,000-item and a 100,000-item document in the same run, and
// reports both times and their ratio as counters (a linear edit stays near 10). Each time is
// given twice: wall time (`*_ms`) and the thread's CPU time (`*_cpu_ms`), which a machine
// shared with other work disturbs much less. The times include bringing the scene's index up
// to date after the step, which Qt would otherwise leave to the next paint. A step of a few
// milliseconds timed once swings by half with whatever else the machine does, and so would the
// ratio: each size is timed on several fresh documents, alternating, and the best time of each
// kind is kept.

#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasitemcontroller.h>
#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>

#include <document/graphicdata.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include "drawings.h"
#include "peakmemory.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include <time.h>

namespace {

constexpr int Small = 10000;
constexpr int Large = 100000;
constexpr int Rounds = 5;

void fill(Project &project, int placements)
{
    fillWithDrawings(project, placements, 4);
}

struct Canvas
{
    explicit Canvas(int placements)
    {
        fill(project, placements);
        scene.setProject(&project);
        // A shown view, as in the program: every change of an item reaches it as an update.
        view.setScene(&scene);
        view.resize(1200, 900);
        // The arrow tool, as the user picks it before taking hold of a selection.
        view.setControlTool(GraphicsView::ControlTool::Select);
        view.show();
        view.reset();
        QCoreApplication::processEvents();
    }
    ~Canvas()
    {
        stack.clear();
        scene.removeProject();
    }

    Project project;
    QUndoStack stack;
    GraphicsScene scene{&stack};
    GraphicsView view;
};

using namespace peakmemory;

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Span
{
    double wall = 0;
    double cpu = 0;

    void keepBest(const Span &other)
    {
        wall = std::min(wall, other.wall);
        cpu = std::min(cpu, other.cpu);
    }
};

constexpr Span Unmeasured{1e300, 1e300};

Span spanOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    const double cpuStart = threadCpuMilliseconds();
    timer.start();
    work();
    return {double(timer.nsecsElapsed()) / 1e6, threadCpuMilliseconds() - cpuStart};
}

struct Timing
{
    Span edit;
    Span undo;
};

using Edit = std::function<void(Canvas &)>;

// One edit of everything selected, then its undo; the event loop runs in between as it does
// between two user actions, outside the times.
Timing timeEdit(int placements, const Edit &edit)
{
    Canvas canvas(placements);
    canvas.scene.selectAll();
    QCoreApplication::processEvents();
    // Any lookup makes the index take in what the step moved, added or removed.
    const auto settled = [&canvas](const std::function<void()> &step) {
        return spanOf([&] {
            step();
            canvas.scene.items(QPointF());
        });
    };
    Timing timing;
    timing.edit = settled([&] { edit(canvas); });
    QCoreApplication::processEvents();
    timing.undo = settled([&] { canvas.stack.undo(); });
    QCoreApplication::processEvents();
    if (canvas.stack.count() != 1)
        timing.edit.wall = -1;
    return timing;
}

void report(benchmark::State &state, const char *name, const Span &small, const Span &large)
{
    const std::string prefix(name);
    state.counters[prefix + "_10k_ms"] = small.wall;
    state.counters[prefix + "_100k_ms"] = large.wall;
    state.counters[prefix + "_ratio"] = large.wall / small.wall;
    state.counters[prefix + "_10k_cpu_ms"] = small.cpu;
    state.counters[prefix + "_100k_cpu_ms"] = large.cpu;
    state.counters[prefix + "_cpu_ratio"] = large.cpu / small.cpu;
}

void runEdit(benchmark::State &state, const Edit &edit)
{
    Timing small{Unmeasured, Unmeasured};
    Timing large{Unmeasured, Unmeasured};
    bool oneCommand = true;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            for (auto [size, best] : {std::pair{Small, &small}, std::pair{Large, &large}}) {
                const Timing timing = timeEdit(size, edit);
                oneCommand = oneCommand && timing.edit.wall >= 0;
                best->edit.keepBest(timing.edit);
                best->undo.keepBest(timing.undo);
            }
        }
        state.SetIterationTime((small.edit.wall + small.undo.wall) / 1000.0);
    }
    if (!oneCommand)
        state.SkipWithError("the edit pushed no single command");
    report(state, "edit", small.edit, large.edit);
    report(state, "undo", small.undo, large.undo);
}

void pressKey(Canvas &canvas, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&canvas.scene, &press);
}

void sendMouse(QWidget *viewport, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

void BM_Nudge(benchmark::State &state)
{
    runEdit(state, [](Canvas &canvas) { pressKey(canvas, Qt::Key_Right); });
}
BENCHMARK(BM_Nudge)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Press on the middle of the selection, two moves, release: the moves carry the frame and
// the release pushes the command.
void BM_DragMove(benchmark::State &state)
{
    runEdit(state, [](Canvas &canvas) {
        QWidget *viewport = canvas.view.viewport();
        ItemController *controller = canvas.scene.itemController();
        const QPoint grab = canvas.view.mapFromScene(controller->mapToScene(QPointF(50, 50)));
        sendMouse(viewport, QEvent::MouseButtonPress, grab, Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseMove, grab + QPoint(10, 5), Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseMove, grab + QPoint(20, 10), Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseButtonRelease, grab + QPoint(20, 10), Qt::NoButton);
    });
}
BENCHMARK(BM_DragMove)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Rotate(benchmark::State &state)
{
    runEdit(state,
            [](Canvas &canvas) { canvas.scene.transformItems(ItemController::Rotate90Clockwise); });
}
BENCHMARK(BM_Rotate)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Align(benchmark::State &state)
{
    runEdit(state,
            [](Canvas &canvas) { canvas.scene.alignmentItems(AlignmentCommand::AlignLeft); });
}
BENCHMARK(BM_Align)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Group(benchmark::State &state)
{
    runEdit(state, [](Canvas &canvas) { canvas.scene.groupSelectedItems(); });
}
BENCHMARK(BM_Group)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Delete(benchmark::State &state)
{
    runEdit(state, [](Canvas &canvas) { canvas.scene.deleteSelectedItems(); });
}
BENCHMARK(BM_Delete)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Times `measure` on a fresh document of each size in turn, `rounds` times over, and keeps the
// best time of each size.
void timeSizes(int rounds, Span &small, Span &large,
               const std::function<Span(Canvas &, int size)> &measure)
{
    for (int round = 0; round < rounds; ++round) {
        for (auto [size, best] : {std::pair{Small, &small}, std::pair{Large, &large}}) {
            Canvas canvas(size);
            best->keepBest(measure(canvas, size));
        }
    }
}

// A mouse move over the middle of a whole selection, no button held, as the pointer crosses it:
// the view looks up what lies under the pointer for hovering and its cursor, which reaches the
// selected items through the selection.
void BM_HoverOverSelection(benchmark::State &state)
{
    Span small = Unmeasured;
    Span large = Unmeasured;
    const auto hover = [](Canvas &canvas) {
        canvas.scene.selectAll();
        QCoreApplication::processEvents();
        QWidget *viewport = canvas.view.viewport();
        ItemController *controller = canvas.scene.itemController();
        const QPoint middle = canvas.view.mapFromScene(controller->mapToScene(QPointF(50, 50)));
        Span best = Unmeasured;
        for (int step = 1; step <= 5; ++step) {
            best.keepBest(spanOf([&] {
                sendMouse(viewport, QEvent::MouseMove, middle + QPoint(step, 0), Qt::NoButton);
            }));
        }
        return best;
    };
    for (auto _ : state) {
        timeSizes(Rounds, small, large, [&](Canvas &canvas, int) { return hover(canvas); });
        state.SetIterationTime(small.wall / 1000.0);
    }
    report(state, "hover", small, large);
}
BENCHMARK(BM_HoverOverSelection)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Selecting a part of the drawing with the rubber band: a tenth, half or nine tenths of it,
// the items lying in a band from the left edge; then 100 lookups of what lies under a point
// in the part left alone, as the pointer's moves make; then letting the selection go again, as
// a click on empty space does. Prints how many items each size selected.
void BM_SelectPart(benchmark::State &state)
{
    const double share = state.range(0) / 100.0;
    Span small = Unmeasured;
    Span large = Unmeasured;
    Span smallRelease = Unmeasured;
    Span largeRelease = Unmeasured;
    Span smallLookup = Unmeasured;
    Span largeLookup = Unmeasured;
    for (auto _ : state) {
        timeSizes(Rounds, small, large, [&](Canvas &canvas, int size) {
            const QRectF all = canvas.scene.itemsBoundingRect();
            const QRectF part(all.left() - 1, all.top() - 1, all.width() * share + 1,
                              all.height() + 2);
            const Span select = spanOf([&] {
                canvas.scene.selectItemsByRect(part);
                canvas.scene.items(QPointF());
            });
            ItemController *controller = canvas.scene.itemController();
            state.counters[size == Small ? "n10k" : "n100k"] = controller->selectedItems().size();
            QCoreApplication::processEvents();
            (size == Small ? smallLookup : largeLookup).keepBest(spanOf([&] {
                for (int i = 0; i < 100; ++i) {
                    const double x = all.left() + all.width() * (0.95 + 0.0005 * i);
                    const double y = all.top() + all.height() * (0.01 * i);
                    benchmark::DoNotOptimize(canvas.scene.items(QPointF(x, y)));
                }
            }));
            (size == Small ? smallRelease : largeRelease).keepBest(spanOf([&] {
                controller->removeItems();
                canvas.scene.items(QPointF());
            }));
            return select;
        });
        state.SetIterationTime(small.wall / 1000.0);
    }
    report(state, "part", small, large);
    report(state, "lookup", smallLookup, largeLookup);
    report(state, "release", smallRelease, largeRelease);
}
BENCHMARK(BM_SelectPart)
        ->Arg(10)
        ->Arg(50)
        ->Arg(90)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

// Also the peak memory of the document with its shown canvas and the selection, for each size
// (the peak is reset before each).
void BM_SelectAll(benchmark::State &state)
{
    Span small = Unmeasured;
    Span large = Unmeasured;
    double smallPeak = 0;
    double largePeak = 0;
    const auto selectAll = [](Canvas &canvas) {
        return spanOf([&] {
            canvas.scene.selectAll();
            canvas.scene.items(QPointF());
        });
    };
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            resetPeak();
            {
                Canvas canvas(Small);
                small.keepBest(selectAll(canvas));
                QCoreApplication::processEvents();
                smallPeak = std::max(smallPeak, peakMegabytes());
            }
            resetPeak();
            {
                Canvas canvas(Large);
                large.keepBest(selectAll(canvas));
                QCoreApplication::processEvents();
                largePeak = std::max(largePeak, peakMegabytes());
            }
        }
        state.SetIterationTime(small.wall / 1000.0);
    }
    report(state, "select", small, large);
    state.counters["peak_10k_MB"] = smallPeak;
    state.counters["peak_100k_MB"] = largePeak;
}
BENCHMARK(BM_SelectAll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

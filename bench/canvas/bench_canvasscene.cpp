// The canvas scene over a large document: rebuilding every item on a change of placements,
// taking a rubber band's worth of items into the selection, the arrow-key nudge of a large
// selection, and laying out the work-area grid at the finest spacing the settings allow.

#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasgrid.h>
#include <canvas/canvasitemcontroller.h>
#include <canvas/canvasscene.h>

#include <document/graphicdata.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainterPath>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include "drawings.h"

namespace {

void fill(Project &project, int placements)
{
    fillWithDrawings(project, placements, 10);
}

// Second argument 1: the event loop runs between two rebuilds, as it does between two edits
// of the user; 0: rebuilds back to back, as several events of one command cause them.
void BM_Rebuild(benchmark::State &state)
{
    Project project;
    fill(project, int(state.range(0)));
    QUndoStack stack;
    GraphicsScene scene(&stack);
    scene.setProject(&project);
    const bool settle = state.range(1) != 0;
    for (auto _ : state) {
        if (settle) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        scene.syncFromProject();
    }
    state.counters["items"] = double(scene.graphicsItems().size());
    scene.removeProject();
}
BENCHMARK(BM_Rebuild)
        ->Args({1000, 1})
        ->Args({5000, 1})
        ->Args({1000, 0})
        ->Args({5000, 0})
        ->Unit(benchmark::kMillisecond);

void BM_SelectByRect(benchmark::State &state)
{
    Project project;
    fill(project, int(state.range(0)));
    QUndoStack stack;
    GraphicsScene scene(&stack);
    scene.setProject(&project);
    for (auto _ : state) {
        scene.selectItemsByRect(QRectF(0, 0, 300, 230));
        state.PauseTiming();
        scene.selectClear();
        state.ResumeTiming();
    }
    scene.removeProject();
}
BENCHMARK(BM_SelectByRect)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// One arrow key: a command that moves every selected placement and selects them again.
void BM_ArrowKey(benchmark::State &state)
{
    Project project;
    fill(project, int(state.range(0)));
    QUndoStack stack;
    GraphicsScene scene(&stack);
    scene.setProject(&project);
    scene.selectAll();
    int n = 0;
    for (auto _ : state) {
        QKeyEvent key(QEvent::KeyPress, ++n % 2 ? Qt::Key_Right : Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(&scene, &key);
    }
    state.counters["commands"] = stack.count();
    stack.clear();
    scene.removeProject();
}
BENCHMARK(BM_ArrowKey)->Arg(1000)->Unit(benchmark::kMillisecond);

// Second argument: subdivisions; the first is the spacing in tenths of a millimetre.
void BM_GridLayout(benchmark::State &state)
{
    CanvasGrid grid(QRectF(0, 0, 300, 230), QPageSize::Millimeter);
    const double spacing = double(state.range(0)) / 10.0;
    const int subdivisions = int(state.range(1));
    for (auto _ : state)
        grid.setGridLineSpacing(spacing, subdivisions);
    state.counters["lines"] = double(grid.guideLines().size() + grid.detailedLines().size());
}
BENCHMARK(BM_GridLayout)
        ->Args({500, 2})
        ->Args({10, 10})
        ->Args({1, 20})
        ->Unit(benchmark::kMillisecond);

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

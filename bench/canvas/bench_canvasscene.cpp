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
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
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

// A document of many one-segment outlines, each its own artwork placed once, as a large
// project of simple items opens: the first argument is the number of items.
void fillWithSimpleItems(Project &project, int count)
{
    QList<SymbolPtr> symbols;
    QList<GraphicNodePtr> nodes;
    symbols.reserve(count);
    nodes.reserve(count);
    for (int i = 0; i < count; ++i) {
        QPainterPath line;
        line.lineTo(1 + i % 7, i % 5);
        symbols.append(SymbolPtr::create(new VectorStrokeImageData({line}, Qt::black), "line"));
        nodes.append(GraphicDataPtr::create(symbols.last(),
                                            QTransform::fromTranslate(i % 290, i / 290 % 220)));
    }
    project.addSymbol(symbols);
    project.addGraphicData(nodes);
}

// Showing such a document: its items made, painted once at the zoom of the whole work area,
// and taken down again, each timed on its own.
void BM_ShowSimpleItems(benchmark::State &state)
{
    Project project;
    fillWithSimpleItems(project, int(state.range(0)));
    QUndoStack stack;
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    double made = 0;
    double painted = 0;
    double taken = 0;
    for (auto _ : state) {
        GraphicsScene scene(&stack);
        QElapsedTimer clock;
        clock.start();
        scene.setProject(&project);
        made += double(clock.nsecsElapsed());
        clock.restart();
        {
            frame.fill(Qt::white);
            QPainter painter(&frame);
            painter.setWorldTransform(QTransform::fromScale(1920 / 300.0, 1920 / 300.0));
            scene.paintItems(&painter, QRectF(0, 0, 300, 230));
        }
        painted += double(clock.nsecsElapsed());
        clock.restart();
        scene.removeProject();
        taken += double(clock.nsecsElapsed());
    }
    const double runs = double(state.iterations()) * 1e6;
    state.counters["make_ms"] = made / runs;
    state.counters["paint_ms"] = painted / runs;
    state.counters["teardown_ms"] = taken / runs;
}
BENCHMARK(BM_ShowSimpleItems)->Arg(10000)->Arg(250000)->Unit(benchmark::kMillisecond);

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

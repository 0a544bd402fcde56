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

namespace {

// Placements of small drawings spread over the 300 x 230 mm work area.
void fill(Project &project, int placements)
{
    QList<SymbolPtr> symbols;
    for (int i = 0; i < 16; ++i) {
        QList<QPainterPath> paths;
        for (int p = 0; p < 10; ++p) {
            QPainterPath path;
            path.addEllipse(QPointF(p % 5, p / 5), 0.4 + i * 0.01, 0.3);
            paths.append(path);
        }
        symbols.append(SymbolPtr::create(new VectorFillImageData(paths, Qt::blue), "d"));
    }
    project.addSymbol(symbols);
    QList<GraphicNodePtr> nodes;
    for (int i = 0; i < placements; ++i) {
        const QTransform at = QTransform::fromTranslate((i * 7) % 290, (i * 13 / 7) % 220);
        nodes.append(GraphicDataPtr::create(symbols.at(i % symbols.size()), at));
    }
    project.addGraphicData(nodes);
}

void BM_Rebuild(benchmark::State &state)
{
    Project project;
    fill(project, int(state.range(0)));
    QUndoStack stack;
    GraphicsScene scene(&stack);
    scene.setProject(&project);
    for (auto _ : state)
        scene.syncFromProject();
    state.counters["items"] = double(scene.graphicsItems().size());
    scene.removeProject();
}
BENCHMARK(BM_Rebuild)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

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

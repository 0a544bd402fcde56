// The document commands over a large selection, each step with the scene's rebuild of every
// item: deleting 1,000 placements and undoing it, grouping them and undoing that, and
// dissolving the group.

#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasscene.h>
#include <canvas/deletecommand.h>
#include <canvas/groupcommand.h>

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>

#include <QApplication>
#include <QPainterPath>
#include <QUndoStack>

#include <benchmark/benchmark.h>

namespace {

struct Canvas
{
    Project project;
    QUndoStack stack;
    GraphicsScene scene{&stack};
    QList<GraphicNodePtr> nodes;

    explicit Canvas(int placements)
    {
        // A few items, each placed many times, as after a step-and-repeat.
        QList<SymbolPtr> symbols;
        for (int i = 0; i < 16; ++i) {
            QPainterPath path;
            path.addEllipse(QPointF(0, 0), 1.0 + i * 0.1, 0.8);
            symbols.append(SymbolPtr::create(new VectorFillImageData({path}, Qt::blue), "d"));
        }
        project.addSymbol(symbols);
        for (int i = 0; i < placements; ++i) {
            const QTransform at = QTransform::fromTranslate((i * 7) % 290, (i * 13 / 7) % 220);
            nodes.append(GraphicDataPtr::create(symbols.at(i % symbols.size()), at));
        }
        project.addGraphicData(nodes);
        scene.setProject(&project);
    }

    ~Canvas()
    {
        stack.clear();
        scene.removeProject();
    }

    QList<GraphicsItem *> items() const { return scene.fetchItemsFromNodes(nodes); }
};

// Which step of a command is timed.
enum Step { Redo = 0, Undo = 1 };

void BM_Delete(benchmark::State &state)
{
    Canvas canvas(int(state.range(0)));
    const bool timeUndo = state.range(1) == Undo;
    for (auto _ : state) {
        state.PauseTiming();
        auto *command = new DeleteCommand(&canvas.project, canvas.items());
        if (timeUndo)
            canvas.stack.push(command);
        state.ResumeTiming();
        if (timeUndo)
            canvas.stack.undo();
        else
            canvas.stack.push(command);
        state.PauseTiming();
        if (!timeUndo)
            canvas.stack.undo();
        state.ResumeTiming();
    }
    state.counters["placements"] = double(canvas.project.rootGroup()->childCount());
}
BENCHMARK(BM_Delete)->Args({1000, Redo})->Args({1000, Undo})->Unit(benchmark::kMillisecond);

void BM_Group(benchmark::State &state)
{
    Canvas canvas(int(state.range(0)));
    const bool timeUndo = state.range(1) == Undo;
    for (auto _ : state) {
        state.PauseTiming();
        auto *command = new GroupCommand(&canvas.project, Transform(), canvas.items());
        if (timeUndo)
            canvas.stack.push(command);
        state.ResumeTiming();
        if (timeUndo)
            canvas.stack.undo();
        else
            canvas.stack.push(command);
        state.PauseTiming();
        if (!timeUndo)
            canvas.stack.undo();
        state.ResumeTiming();
    }
    state.counters["placements"] = double(canvas.project.rootGroup()->childCount());
}
BENCHMARK(BM_Group)->Args({1000, Redo})->Args({1000, Undo})->Unit(benchmark::kMillisecond);

void BM_Ungroup(benchmark::State &state)
{
    Canvas canvas(int(state.range(0)));
    canvas.stack.push(new GroupCommand(&canvas.project, Transform(), canvas.items()));
    const GraphicGroupPtr group
            = canvas.project.rootGroup()->children().constLast().staticCast<GraphicGroup>();
    const bool timeUndo = state.range(1) == Undo;
    for (auto _ : state) {
        state.PauseTiming();
        auto *command = new UngroupCommand(&canvas.project, group);
        if (timeUndo)
            canvas.stack.push(command);
        state.ResumeTiming();
        if (timeUndo)
            canvas.stack.undo();
        else
            canvas.stack.push(command);
        state.PauseTiming();
        if (!timeUndo)
            canvas.stack.undo();
        state.ResumeTiming();
    }
    state.counters["children"] = double(group->childCount());
}
BENCHMARK(BM_Ungroup)->Args({1000, Redo})->Args({1000, Undo})->Unit(benchmark::kMillisecond);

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

// The item list over a large document: every change of the project's structure rebuilds all
// rows and their cells, so adding one item to a document of many costs a whole rebuild.
// The delete of a row whose item is placed many times, each placement deep in groups, with
// the list and the canvas shown: every group around a placement is dissolved, and the time
// should follow the number of groups, not its square.

#include <panels/symbollistpanel.h>

#include <canvas/canvasscene.h>
#include <canvas/deletecommand.h>
#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QApplication>
#include <QPainterPath>
#include <QStandardPaths>
#include <QUndoStack>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

// Items of every kind; vector artwork of a few dozen outlines, as a drawing import gives.
QList<SymbolPtr> items(int count)
{
    QList<SymbolPtr> result;
    QImage picture(200, 150, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 0, 0, 90));
    for (int i = 0; i < count; ++i) {
        ImageData *art = nullptr;
        switch (i % 4) {
        case 0:
            art = new RasterImageData(picture);
            break;
        case 1:
            art = new TextImageData(QStringLiteral("Item %1").arg(i), TextLayout(),
                                    ProcessType::Fill);
            break;
        default: {
            QList<QPainterPath> paths;
            for (int p = 0; p < 40; ++p) {
                QPainterPath path;
                path.addEllipse(QPointF(p % 8 * 3, p / 8 * 3), 1.2, 0.8);
                paths.append(path);
            }
            if (i % 4 == 2)
                art = new VectorFillImageData(paths, Qt::blue);
            else
                art = new VectorStrokeImageData(paths, Qt::red);
        }
        }
        result.append(SymbolPtr::create(art, QStringLiteral("item %1").arg(i)));
    }
    return result;
}

void rebuild(benchmark::State &state, SymbolListPanel::DisplayMode mode)
{
    QUndoStack stack;
    GraphicsScene scene(&stack);
    Project project;
    project.addSymbol(items(int(state.range(0))));
    QWidget container;
    container.setLayout(new QVBoxLayout);
    SymbolListPanel panel(&stack, &scene, &container);
    panel.setDisplayMode(mode);
    panel.setProject(&project);
    container.resize(180, 800);
    container.show();
    QCoreApplication::processEvents();

    const SymbolPtr extra = items(1).constFirst();
    bool added = false;
    for (auto _ : state) {
        // Each add and remove is one project event and one rebuild.
        if (added)
            project.removeSymbol(extra);
        else
            project.addSymbol(extra);
        added = !added;
        // The replaced cells and model go at the next turn of the event loop, as in the program.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    panel.removeProject();
}

void BM_RebuildDefault(benchmark::State &state)
{
    rebuild(state, SymbolListPanel::Default);
}

void BM_RebuildDetailed(benchmark::State &state)
{
    rebuild(state, SymbolListPanel::Detailed);
}

BENCHMARK(BM_RebuildDefault)
        ->Arg(100)
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildDetailed)->Arg(1000)->Unit(benchmark::kMillisecond);

SymbolPtr drawing()
{
    QPainterPath path;
    path.addEllipse(QPointF(0, 0), 4, 3);
    return SymbolPtr::create(new VectorFillImageData({path}, Qt::blue), QStringLiteral("drawing"));
}

// Placements of one item, each in its own nest of groups, a small drawing beside it at every level.
void BM_DeleteRowOfDeepPlacements(benchmark::State &state)
{
    const int placements = int(state.range(0));
    constexpr int Depth = 20;
    for (auto _ : state) {
        state.PauseTiming();
        QUndoStack stack;
        Project project;
        const SymbolPtr target = drawing();
        project.addSymbol(target);
        QList<GraphicNodePtr> nests;
        for (int p = 0; p < placements; ++p) {
            GraphicNodePtr inner = GraphicDataPtr::create(
                    target, QTransform::fromTranslate(p % 20 * 30, p / 20 * 30));
            for (int d = 0; d < Depth; ++d) {
                const SymbolPtr beside = drawing();
                project.addSymbol(beside);
                const GraphicDataPtr besidePlaced = GraphicDataPtr::create(
                        beside, QTransform::fromTranslate(p % 20 * 30, p / 20 * 30 + 10));
                inner = GraphicGroupPtr::create(QList<GraphicNodePtr>{inner, besidePlaced},
                                                QTransform());
            }
            nests.append(inner);
        }
        project.addGraphicData(nests);
        GraphicsScene scene(&stack);
        scene.setProject(&project);
        QWidget container;
        container.setLayout(new QVBoxLayout);
        SymbolListPanel panel(&stack, &scene, &container);
        panel.setProject(&project);
        container.resize(180, 800);
        container.show();
        QCoreApplication::processEvents();
        state.ResumeTiming();

        stack.push(new DeleteSymbolCommand(&project, target));
        QCoreApplication::processEvents();
        stack.undo();
        QCoreApplication::processEvents();

        state.PauseTiming();
        stack.clear();
        panel.removeProject();
        scene.removeProject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["groups"] = double(placements) * Depth;
}

BENCHMARK(BM_DeleteRowOfDeepPlacements)
        ->Arg(30)
        ->Arg(300)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The parameter panel of the list reads the user's library; the bench's is a test one.
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

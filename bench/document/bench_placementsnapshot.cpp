/*
 * Measures what it costs to take and drop a snapshot of a project's placements, next to the cost
 * of only walking the project's tree. Both benchmarks build the same project with fill() before
 * their timed loop, so building it is not in the figures. They run with the same placement counts
 * and differ only in the loop body.
 */
#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QGuiApplication>
#include <QPainterPath>

#include <benchmark/benchmark.h>

namespace {

// A busy job: large pictures, detailed vector drawings and a few text items, placed many times,
// half of the placements inside groups of four.
void fill(Project &project, int placements)
{
    QList<SymbolPtr> items;
    for (int i = 0; i < 8; ++i) {
        QImage picture(1500, 1000, QImage::Format_ARGB32);
        picture.fill(qRgba(0, 0, 0, 40 + i));
        items.append(SymbolPtr::create(new RasterImageData(picture), "picture"));
    }
    for (int i = 0; i < 16; ++i) {
        QList<QPainterPath> paths;
        for (int p = 0; p < 200; ++p) {
            QPainterPath path;
            path.addEllipse(QPointF(p % 20, p / 20), 0.4 + i * 0.01, 0.3);
            paths.append(path);
        }
        items.append(
                SymbolPtr::create(new VectorStrokeImageData(paths, QColor(Qt::red)), "drawing"));
    }
    TextLayout layout;
    layout.font.setPixelSize(12);
    for (int i = 0; i < 4; ++i) {
        items.append(SymbolPtr::create(
                new TextImageData(QString("Serial %1\nBatch 42").arg(i), layout, ProcessType::Fill),
                QString()));
    }
    // The 28 items are added to the project before the placements that refer to them.
    project.addSymbol(items);

    QList<GraphicNodePtr> loose;
    for (int i = 0; i < placements; ++i) {
        loose.append(GraphicDataPtr::create(items.at(i % items.size()),
                                            QTransform::fromTranslate(i % 100, i / 100)));
        // Every eighth placement closes a group of the last four, so of each full eight the first
        // four stay loose. With 100 placements this gives 12 groups holding 48, and 52 loose ones.
        if (i % 8 == 7) {
            auto group = GraphicGroup::createGroup(nullptr, loose.mid(loose.size() - 4));
            loose.resize(loose.size() - 4);
            loose.append(group);
        }
    }
    project.addGraphicData(loose);
}

// Taking the snapshot on the GUI thread and releasing it, as one time estimate does.
void BM_PlacementSnapshot(benchmark::State &state)
{
    Project project;
    fill(project, int(state.range(0)));
    for (auto _ : state) {
        // The snapshot goes out of scope at the end of each round, so its release is timed as
        // well.
        PlacementSnapshot snapshot = project.placementSnapshot();
        benchmark::DoNotOptimize(snapshot.placements().size());
    }
    // Both benchmarks count placements, not groups, so their rates can be compared directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlacementSnapshot)
        ->Arg(100)
        ->Arg(1000)
        ->Arg(10000)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();

// For comparison: only walking the live tree for its leaves, which generation does anyway.
void BM_LeafWalk(benchmark::State &state)
{
    Project project;
    fill(project, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(project.rootGroup()->childrenGraphicDatas(true).size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LeafWalk)
        ->Arg(100)
        ->Arg(1000)
        ->Arg(10000)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is constructed, so this must come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

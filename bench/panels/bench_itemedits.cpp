// How the edits of many items grow with their number: paste, paste in place, delete and group
// of every item of a document, and the undo of each, with the canvas and the item list shown
// as in the main window. Each edit runs on documents of 300 and of 3,000 items, each item with
// its own row in the list, beside a group nested 100 deep; the counters give both times of the
// window's thread and their ratio, which stays near 10 for an edit that is linear. Each size is
// timed on several fresh documents, alternating, and the best time is kept.
// Successive pastes: 100 pastes of 30 items into the document of 3,000, then 100 undos and 100
// redos, each pressed through its action; the counters compare the first ten of each with the
// last ten, which for a paste that costs what it adds stay near 1. The first paste lets the
// copied items go, which only a rebuild puts back in the document's order: it is counted apart.

#include <panels/symbollistpanel.h>

#include <canvas/canvasitemcontroller.h>
#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>
#include <canvas/pasteposition.h>

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>

#include <QAction>
#include <QApplication>
#include <QPainterPath>
#include <QStandardPaths>
#include <QUndoStack>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <time.h>

namespace {

constexpr int Small = 300;
constexpr int Large = 3000;
constexpr int Rounds = 3;
constexpr int NestDepth = 100;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

SymbolPtr drawing(int i)
{
    QPainterPath path;
    path.addEllipse(QPointF(0, 0), 1.0 + i % 7 * 0.1, 0.8);
    return SymbolPtr::create(new VectorStrokeImageData({path}, Qt::red),
                             QStringLiteral("item %1").arg(i));
}

// The window's canvas and item list over one document.
struct Window
{
    explicit Window(int items)
    {
        QList<SymbolPtr> symbols;
        QList<GraphicNodePtr> nodes;
        for (int i = 0; i < items; ++i) {
            symbols.append(drawing(i));
            nodes.append(GraphicDataPtr::create(
                    symbols.last(), QTransform::fromTranslate(i * 7 % 290, i * 13 / 7 % 220)));
        }
        symbols.append(drawing(items));
        GraphicNodePtr nest = GraphicDataPtr::create(symbols.last(), QTransform());
        for (int level = 0; level < NestDepth; ++level)
            nest = GraphicGroupPtr::create(QList<GraphicNodePtr>{nest}, QTransform());
        nodes.append(nest);
        project.addSymbol(symbols);
        project.addGraphicData(nodes);

        container.setLayout(new QVBoxLayout);
        panel = new SymbolListPanel(&stack, &scene, &container);
        panel->setProject(&project);
        container.resize(180, 800);
        container.show();
        scene.setProject(&project);
        view.setScene(&scene);
        view.resize(1200, 900);
        view.show();
        QCoreApplication::processEvents();
    }
    ~Window()
    {
        stack.clear();
        panel->removeProject();
        scene.removeProject();
    }

    Project project;
    QUndoStack stack;
    GraphicsScene scene{&stack};
    GraphicsView view;
    QWidget container;
    SymbolListPanel *panel = nullptr;
};

struct Timing
{
    double edit = 1e300;
    double undo = 1e300;
};

using Edit = std::function<void(Window &)>;

// Selects everything and prepares (outside the time), then times the edit and its undo; the
// event loop runs between steps as between two commands of the user.
Timing timeEdit(int items, const Edit &prepare, const Edit &edit)
{
    Window window(items);
    window.scene.selectAll();
    if (prepare)
        prepare(window);
    QCoreApplication::processEvents();
    const int before = window.stack.count();
    Timing timing;
    double start = threadCpuMs();
    edit(window);
    window.scene.items(QPointF());
    timing.edit = threadCpuMs() - start;
    QCoreApplication::processEvents();
    if (window.stack.count() != before + 1)
        timing.edit = -1;
    start = threadCpuMs();
    window.stack.undo();
    window.scene.items(QPointF());
    timing.undo = threadCpuMs() - start;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return timing;
}

void runEdit(benchmark::State &state, const Edit &prepare, const Edit &edit)
{
    Timing small;
    Timing large;
    bool oneCommand = true;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            for (auto [size, best] : {std::pair{Small, &small}, std::pair{Large, &large}}) {
                const Timing timing = timeEdit(size, prepare, edit);
                oneCommand = oneCommand && timing.edit >= 0;
                best->edit = std::min(best->edit, timing.edit);
                best->undo = std::min(best->undo, timing.undo);
            }
        }
        state.SetIterationTime((large.edit + large.undo) / 1000.0);
    }
    if (!oneCommand)
        state.SkipWithError("the edit pushed no single command");
    for (auto [name, a, b] :
         {std::tuple{"edit", small.edit, large.edit}, std::tuple{"undo", small.undo, large.undo}}) {
        const std::string prefix(name);
        state.counters[prefix + "_300_cpu_ms"] = a;
        state.counters[prefix + "_3000_cpu_ms"] = b;
        state.counters[prefix + "_ratio"] = b / a;
    }
}

void copy(Window &window)
{
    window.scene.copyItem();
}

void BM_Paste(benchmark::State &state)
{
    runEdit(state, copy, [](Window &window) { window.scene.pasteItem(ViewCenter); });
}
BENCHMARK(BM_Paste)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PasteInPlace(benchmark::State &state)
{
    runEdit(state, copy, [](Window &window) { window.scene.pasteItem(InPlace); });
}
BENCHMARK(BM_PasteInPlace)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Deleting every item takes its rows out of the list as well; the undo puts them all back.
void BM_Delete(benchmark::State &state)
{
    runEdit(state, nullptr, [](Window &window) { window.scene.deleteSelectedItems(); });
}
BENCHMARK(BM_Delete)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Group(benchmark::State &state)
{
    runEdit(state, nullptr, [](Window &window) { window.scene.groupSelectedItems(); });
}
BENCHMARK(BM_Group)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The mean of the first and of the last ten steps' times of the window's thread.
struct Steps
{
    QList<double> ms;
    qsizetype from = 0;
    double first() const { return mean(from); }
    double last() const { return mean(ms.size() - Ten); }
    static constexpr qsizetype Ten = 10;

private:
    double mean(qsizetype from) const
    {
        double sum = 0;
        for (qsizetype i = from; i < from + Ten; ++i)
            sum += ms.at(i);
        return sum / double(Ten);
    }
};

void BM_SuccessivePastes(benchmark::State &state)
{
    constexpr int Pastes = 100;
    constexpr int Copied = 30;
    Steps paste{{}, 1};
    Steps undo;
    Steps redo;
    bool oneCommandEach = true;
    for (auto _ : state) {
        Window window(Large);
        const std::unique_ptr<QAction> undoAction(window.stack.createUndoAction(nullptr));
        const std::unique_ptr<QAction> redoAction(window.stack.createRedoAction(nullptr));
        const QList<GraphicNodePtr> children = window.project.rootGroup()->children();
        window.scene.itemController()->selectItems(
                window.scene.fetchItemsFromNodes(children.mid(0, Copied)));
        window.scene.copyAction()->trigger();
        QCoreApplication::processEvents();
        const auto time = [&window](Steps &steps, QAction *action) {
            const double start = threadCpuMs();
            action->trigger();
            window.scene.items(QPointF());
            steps.ms.append(threadCpuMs() - start);
            QCoreApplication::processEvents();
        };
        for (int i = 0; i < Pastes; ++i)
            time(paste, window.scene.pasteAction());
        oneCommandEach = window.stack.count() == Pastes
                         && window.project.rootGroup()->childCount() == Large + 1 + Pastes * Copied;
        for (int i = 0; i < Pastes; ++i)
            time(undo, undoAction.get());
        for (int i = 0; i < Pastes; ++i)
            time(redo, redoAction.get());
        oneCommandEach = oneCommandEach
                         && window.project.rootGroup()->childCount() == Large + 1 + Pastes * Copied;
        state.SetIterationTime((paste.last() + undo.last() + redo.last()) / 1000.0);
    }
    if (!oneCommandEach)
        state.SkipWithError("a paste was not one command of 30 items");
    for (auto [name, steps] :
         {std::pair{"paste", &paste}, std::pair{"undo", &undo}, std::pair{"redo", &redo}}) {
        const std::string prefix(name);
        state.counters[prefix + "_first10_cpu_ms"] = steps->first();
        state.counters[prefix + "_last10_cpu_ms"] = steps->last();
        state.counters[prefix + "_growth"] = steps->last() / steps->first();
    }
    state.counters["paste_1_cpu_ms"] = paste.ms.value(0);
}
BENCHMARK(BM_SuccessivePastes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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

// The running-time estimate of the main window: from an edit of a large document to the time
// label, and how many estimates a burst of edits costs.

#include <mainwindow.h>
#include <processtimecalculator.h>

#include "benchwindow.h"

#include <canvas/parametercommand.h>
#include <document/graphicdata.h>
#include <document/laserparameter.h>
#include <document/laserparametervalue.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainterPath>
#include <QThreadPool>
#include <QUndoCommand>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A small drawing: a few closed outlines of 24 points, different for every item.
SymbolPtr drawingItem(int index)
{
    QList<QPainterPath> paths;
    for (int shape = 0; shape < 4; ++shape) {
        QPainterPath path;
        for (int i = 0; i < 24; ++i) {
            const double angle = i * 2 * M_PI / 24;
            const double radius = 1.5 + 0.5 * std::sin(3 * angle + index + shape);
            const QPointF point(shape * 4 + radius * std::cos(angle), radius * std::sin(angle));
            if (i == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        path.closeSubpath();
        paths.append(path);
    }
    return SymbolPtr::create(new VectorStrokeImageData(paths, QColor(Qt::black)),
                             QStringLiteral("item %1").arg(index));
}

// Items laid out in rows over the work area, each placed once.
void fill(Project &project, int items)
{
    QList<SymbolPtr> symbols;
    QList<GraphicNodePtr> placements;
    for (int i = 0; i < items; ++i) {
        symbols.append(drawingItem(i));
        placements.append(GraphicDataPtr::create(
                symbols.last(), QTransform::fromTranslate(5 + (i % 40) * 7, 5 + (i / 40) * 4)));
    }
    project.addSymbol(symbols);
    project.addGraphicData(placements);
}

// One more placement of an item, as an undo step.
class PlaceCommand : public QUndoCommand
{
public:
    PlaceCommand(Project *project, const SymbolPtr &symbol, double x)
        : m_project(project)
        , m_placement(GraphicDataPtr::create(symbol, QTransform::fromTranslate(x, 200)))
    {}
    void redo() override { m_project->addGraphicData(m_placement); }
    void undo() override { m_project->removeGraphicData(m_placement); }

private:
    Project *m_project;
    GraphicDataPtr m_placement;
};

// The window with a document of `items` items, and a count of the estimates it reports.
struct Fixture
{
    explicit Fixture(int items)
    {
        seedSettings();
        window = std::make_unique<MainWindow>();
        fill(*window->currentProject(), items);
        QObject::connect(window->processTimeCalculatorForTests(),
                         &ProcessTimeCalculator::calculateFinished, [this] { ++estimates; });
        window->show();
        QApplication::processEvents();
    }
    ~Fixture() { window->undoStackForTests()->setClean(); }

    // A new speed for one item, as the parameter panel pushes it.
    void editSettings()
    {
        const QList<SymbolPtr> symbols = window->currentProject()->symbols();
        LaserParameterValue value;
        value.setSpeed(1000 + (next % 7) * 100);
        window->undoStackForTests()->push(
                new ParameterCommand({symbols.at(next % symbols.size())->laserParameter()}, value));
        ++next;
    }
    // One more placement: the item list and the canvas rebuild as well.
    void editPlacements()
    {
        Project *project = window->currentProject();
        window->undoStackForTests()->push(
                new PlaceCommand(project, project->symbols().first(), 5 + (next++ % 250)));
    }
    // Runs the event loop until `count` estimates have reported.
    void waitFor(int count)
    {
        while (estimates < count)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    // Runs the event loop until no estimate runs and no request task is left.
    void settle()
    {
        const ProcessTimeCalculator *calculator = window->processTimeCalculatorForTests();
        QThreadPool *pool = QThreadPool::globalInstance();
        for (;;) {
            pool->waitForDone();
            if (!calculator->isCalculating()) {
                QApplication::processEvents();
                if (!calculator->isCalculating() && pool->activeThreadCount() == 0)
                    return;
            }
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
    }

    std::unique_ptr<MainWindow> window;
    int estimates = 0;
    int next = 0;
};

// From the edit to the time label showing its estimate; the time the edit itself holds the GUI
// thread (the views' updates and the copy of the document) is reported apart.
void editToTimeLabel(benchmark::State &state, void (Fixture::*edit)())
{
    Fixture fixture(int(state.range(0)));
    fixture.settle();
    double guiSeconds = 0;
    for (auto _ : state) {
        const int before = fixture.estimates;
        QElapsedTimer gui;
        gui.start();
        (fixture.*edit)();
        guiSeconds += gui.nsecsElapsed() * 1e-9;
        fixture.waitFor(before + 1);
    }
    state.counters["gui_ms"] = benchmark::Counter(guiSeconds * 1e3 / double(state.iterations()));
}

void BM_SettingEditToTimeLabel(benchmark::State &state)
{
    editToTimeLabel(state, &Fixture::editSettings);
}
BENCHMARK(BM_SettingEditToTimeLabel)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlacementEditToTimeLabel(benchmark::State &state)
{
    editToTimeLabel(state, &Fixture::editPlacements);
}
BENCHMARK(BM_PlacementEditToTimeLabel)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A request alone, the document as it is: what the estimate itself costs.
void BM_RequestToTimeLabel(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    fixture.settle();
    double guiSeconds = 0;
    for (auto _ : state) {
        const int before = fixture.estimates;
        QElapsedTimer gui;
        gui.start();
        fixture.window->estimateProcessTimeConcurrent();
        guiSeconds += gui.nsecsElapsed() * 1e-9;
        fixture.waitFor(before + 1);
    }
    state.counters["gui_ms"] = benchmark::Counter(guiSeconds * 1e3 / double(state.iterations()));
}
BENCHMARK(BM_RequestToTimeLabel)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One edit starts an estimate, three more follow at once while it runs: the estimates that
// burst costs in all (the running one plus one more), and the time until the last reports.
void BM_ThreeQuickEdits(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    fixture.settle();
    int estimates = 0;
    for (auto _ : state) {
        const int before = fixture.estimates;
        fixture.editSettings();
        while (!fixture.window->processTimeCalculatorForTests()->isCalculating())
            QApplication::processEvents();
        for (int i = 0; i < 3; ++i) {
            fixture.editSettings();
            QApplication::processEvents();
        }
        fixture.settle();
        estimates += fixture.estimates - before;
    }
    state.counters["estimates_per_burst"]
            = benchmark::Counter(double(estimates) / double(state.iterations()));
}
BENCHMARK(BM_ThreeQuickEdits)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    prepareProcess(argv);
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

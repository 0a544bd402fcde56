// A laser-setting test grid made and added through the main window, until the canvas and the
// item list show it: 10 x 10 squares, and the largest grid the generator allows (20 x 20).
// A measuring grid made through Create Grid Item until the window shows it: the one proposed
// for the usual work area, and one just within the bound on lines (the largest that is made).

#include <mainwindow.h>

#include "../peakmemory.h"

#include <document/gridlines.h>
#include <panels/creategriditemdialog.h>

#include <document/project.h>
#include <panels/createparameteritemsdialog.h>
#include <setting/usersetting.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QUndoStack>

#include <benchmark/benchmark.h>

namespace {

void setField(QDialog *dialog, const char *name, const QString &text)
{
    auto *edit = dialog->findChild<QLineEdit *>(QLatin1String(name));
    edit->setText(text);
    emit edit->editingFinished();
}

// Settings as after a first run: wizard done, no update check.
UserSetting *freshSettings()
{
    auto *settings = new UserSetting;
    UserSetting::instance = settings;
    settings->setOnboardingFinished(true);
    settings->setAutoUpdateCheck(false);
    return settings;
}

void BM_TestGridToCanvas(benchmark::State &state)
{
    freshSettings();
    MainWindow window;
    window.show();
    QApplication::processEvents();
    CreateParameterItemsDialog *dialog = window.parameterItemsDialog();
    const int side = int(state.range(0));
    // Power across, speed down: `side` values each.
    setField(dialog, "xAxisMin", QStringLiteral("5"));
    setField(dialog, "xAxisMax", QString::number(5 * side));
    setField(dialog, "xAxisStep", QStringLiteral("5"));
    setField(dialog, "yAxisMin", QStringLiteral("100"));
    setField(dialog, "yAxisMax", QString::number(100 * side));
    setField(dialog, "yAxisStep", QStringLiteral("100"));
    if (dialog->parameterItems().size() != side * side) {
        state.SkipWithError("the grid does not have the squares asked for");
        return;
    }
    auto *create = dialog->findChild<QPushButton *>(QStringLiteral("createButton"));
    for (auto _ : state) {
        dialog->open();
        create->click();
        QApplication::processEvents();
        state.PauseTiming();
        window.undoStackForTests()->clear();
        window.currentProject()->clear();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    window.undoStackForTests()->setClean();
    state.counters["squares"] = side * side;
}
BENCHMARK(BM_TestGridToCanvas)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

// Arg: 0 the usual work area and the grid it proposes; 1 a 2,499 mm square area ruled every
// 0.1 mm, 49,982 lines, just within the bound.
void BM_MeasuringGridToCanvas(benchmark::State &state)
{
    UserSetting *settings = freshSettings();
    if (state.range(0) == 1) {
        settings->setWorkArea(QSize(2499, 2499));
        settings->setGridLineSpacing(0.1);
        settings->setGridSubdivisions(1);
    }
    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    QApplication::processEvents();
    auto *create = window.findChild<QAction *>(QStringLiteral("actionCreateGrid"));
    CreateGridItemDialog *dialog = window.gridItemDialog();
    const QSize area = settings->workArea();
    const qint64 lines = GridLines::count(area.width(), area.height(), settings->gridLineSpacing(),
                                          settings->gridSubdivisions());
    peakmemory::resetPeak();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        create->trigger();
        QApplication::processEvents();
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("createButton"));
        if (!button->isEnabled()) {
            state.SkipWithError("the grid is refused");
            return;
        }
        button->click();
        QApplication::processEvents();
        window.repaint();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (window.currentProject()->symbols().isEmpty()) {
            state.SkipWithError("no grid was made");
            return;
        }
        state.PauseTiming();
        window.undoStackForTests()->clear();
        window.currentProject()->clear();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    window.undoStackForTests()->setClean();
    state.counters["lines"] = double(lines);
    state.counters["peak_MB"] = peakmemory::peakMegabytes();
}
BENCHMARK(BM_MeasuringGridToCanvas)
        ->Arg(0)
        ->Arg(1)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

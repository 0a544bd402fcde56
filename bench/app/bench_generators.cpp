// A laser-setting test grid made and added through the main window, until the canvas and the
// item list show it: 10 x 10 squares, and the largest grid the generator allows (20 x 20).

#include <mainwindow.h>

#include <document/project.h>
#include <panels/createparameteritemsdialog.h>
#include <setting/usersetting.h>

#include <QApplication>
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

void BM_TestGridToCanvas(benchmark::State &state)
{
    auto *settings = new UserSetting;
    UserSetting::instance = settings;
    settings->setOnboardingFinished(true);
    settings->setAutoUpdateCheck(false);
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

// A large user parameter library: opening it in the parameter panel's tab (read, tree built,
// shown and painted) and in the manager (read, tree with check boxes built, shown, closed),
// choosing and leaving the tab while it stays unchanged, and recording one setting into it.

#include <panels/userparameterform.h>
#include <panels/userparameterlibrary.h>
#include <panels/userparametermanagerdialog.h>
#include <panels/userparametertreeview.h>

#include <setting/filepaths.h>

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Entries in folders of 50, as a user who files settings by material keeps them.
QJsonArray library(int count)
{
    QJsonArray top;
    QJsonArray folder;
    for (int i = 0; i < count; ++i) {
        folder.append(QJsonObject{{"name", QStringLiteral("setting %1").arg(i)},
                                  {"description", QStringLiteral("material %1, 3 mm").arg(i / 50)},
                                  {"speed", 500 + i % 7000},
                                  {"power", i % 100},
                                  {"times", 1 + i % 3},
                                  {"dpi", 254},
                                  {"hatch", "horizontal(0.10)"},
                                  {"blow", "High"},
                                  {"enable", true}});
        if (folder.size() == 50) {
            top.append(QJsonObject{{"folder", QStringLiteral("material %1").arg(i / 50)},
                                   {"parameters", folder}});
            folder = QJsonArray();
        }
    }
    for (const QJsonValue &rest : std::as_const(folder))
        top.append(rest);
    return top;
}

void writeLibrary(benchmark::State &state)
{
    if (!UserParameterLibrary::writeFile(FilePaths::userParameterFilePath(),
                                         library(int(state.range(0)))))
        state.SkipWithError("the library could not be written");
#ifdef __GLIBC__
    // Making the library left its memory with the process, ready to be used again; the program
    // opens the library with memory it has yet to get from the system, which costs more.
    malloc_trim(0);
#endif
}

void BM_OpenInTab(benchmark::State &state)
{
    writeLibrary(state);
    for (auto _ : state) {
        auto form = std::make_unique<UserParameterForm>();
        form->show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(form->grab());
        state.PauseTiming();
        form.reset(); // hidden and let go, which is not part of opening it
        state.ResumeTiming();
    }
    state.counters["entries"] = double(state.range(0));
}
BENCHMARK(BM_OpenInTab)->Arg(10000)->Arg(100000)->Arg(150000)->Unit(benchmark::kMillisecond);

// The two halves of opening: reading the file (read and parsed) and building the tree of a view
// from what was read. They show where the time of an opening goes.
void BM_ReadLibraryFile(benchmark::State &state)
{
    writeLibrary(state);
    for (auto _ : state) {
        auto read = std::make_unique<UserParameterLibrary::ReadResult>(
                UserParameterLibrary::readFile(FilePaths::userParameterFilePath()));
        benchmark::DoNotOptimize(read->entries);
        state.PauseTiming();
        read.reset(); // letting go of the entries is no part of reading them
        state.ResumeTiming();
    }
    state.counters["entries"] = double(state.range(0));
}
BENCHMARK(BM_ReadLibraryFile)->Arg(10000)->Arg(150000)->Unit(benchmark::kMillisecond);

void BM_BuildTree(benchmark::State &state)
{
    const QJsonArray entries = library(int(state.range(0)));
    for (auto _ : state) {
        auto view = std::make_unique<UserParameterTreeView>();
        view->loadEntries(entries);
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["entries"] = double(state.range(0));
}
BENCHMARK(BM_BuildTree)->Arg(10000)->Arg(150000)->Unit(benchmark::kMillisecond);

// The tab chosen and left again while the library stays as it is: the panel's everyday road.
void BM_ShowAndHideUnchangedInTab(benchmark::State &state)
{
    writeLibrary(state);
    UserParameterForm form;
    form.show();
    QApplication::processEvents();
    for (auto _ : state) {
        form.hide();
        form.show();
        QApplication::processEvents();
    }
    state.counters["entries"] = double(state.range(0));
}
BENCHMARK(BM_ShowAndHideUnchangedInTab)->Arg(10000)->Arg(150000)->Unit(benchmark::kMillisecond);

// Recording one setting writes the whole library.
void BM_RecordInTab(benchmark::State &state)
{
    writeLibrary(state);
    UserParameterForm form;
    form.show();
    QApplication::processEvents();
    for (auto _ : state)
        form.createUserParameter(QStringLiteral("new"), QString(), 1000, 20, 1, 254, Hatch(),
                                 Blow());
    state.counters["entries"] = double(state.range(0));
}
BENCHMARK(BM_RecordInTab)->Arg(10000)->Arg(150000)->Unit(benchmark::kMillisecond);

void BM_OpenInManager(benchmark::State &state)
{
    writeLibrary(state);
    for (auto _ : state) {
        auto dialog = std::make_unique<UserParameterManagerDialog>();
        dialog->show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(dialog->grab());
        state.PauseTiming();
        dialog.reset();
        state.ResumeTiming();
    }
    state.counters["entries"] = double(state.range(0));
}
BENCHMARK(BM_OpenInManager)->Arg(10000)->Arg(100000)->Arg(150000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    UserParameterLibrary::setReporter([](const QString &, const QString &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

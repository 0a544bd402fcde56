// Opening the artwork catalogue: the dialog reads the index and renders a thumbnail of every
// drawing of the group it shows (64 shapes at first), all before it appears.

#include <assets/assetcollectiondialog.h>
#include <setting/usersetting.h>

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

void BM_OpenCatalogue(benchmark::State &state)
{
    for (auto _ : state) {
        AssetCollectionDialog dialog;
        benchmark::DoNotOptimize(&dialog);
    }
}
BENCHMARK(BM_OpenCatalogue)->Unit(benchmark::kMillisecond);

// The engraves are filled drawings, the products the largest files.
void BM_SwitchGroup(benchmark::State &state)
{
    AssetCollectionDialog dialog;
    for (auto _ : state) {
        if (state.range(0) == 0)
            dialog.onEngraveButtonPushed();
        else
            dialog.onProductButtonPushed();
    }
}
BENCHMARK(BM_SwitchGroup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UserSetting setting;
    UserSetting::instance = &setting;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    UserSetting::instance = nullptr;
    return 0;
}

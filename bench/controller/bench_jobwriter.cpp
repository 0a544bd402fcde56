// The job writer's speed on a long job of short steps, the shape that hatching and rasters
// give: the target is 20 MB of records a second on one core, with memory that does not grow
// with the job.

#include <vexmo/vexmo.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

long maxResidentKb()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void writeShortMoves(benchmark::State &state)
{
    const auto moves = static_cast<int>(state.range(0));
    const std::string path = (std::filesystem::temp_directory_path()
                              / ("bench_jobwriter_" + std::to_string(::getpid()) + ".u"))
                                     .string();
    std::uintmax_t bytes = 0;
    const long residentBefore = maxResidentKb();
    for (auto _ : state) {
        VX_StrtWFile(path.c_str());
        VX_wSetRefPointMode(2);
        VX_wSetLayerNum(0);
        for (int i = 0; i < moves; ++i) {
            // Steps of 0.1 to 0.7 mm, alternately along one axis and diagonally, as a hatch
            // fill writes them.
            const double x = (i % 1000) * 0.1;
            const double y = (i / 1000) * 0.1 + (i % 7) * 0.1;
            if (i % 2)
                VX_wLineTo(x, y);
            else
                VX_wMoveTo(x, y);
        }
        if (VX_wSetFileEnd() != 0) {
            state.SkipWithError("the job file could not be written");
            break;
        }
        bytes += std::filesystem::file_size(path);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["records"] = benchmark::Counter(double(moves) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    // How much the largest resident set grew over all the jobs: a writer that keeps its records
    // would grow by tens of megabytes here.
    state.counters["resident_growth_kB"] = double(maxResidentKb() - residentBefore);
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(writeShortMoves)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

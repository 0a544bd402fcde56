// The first pass over a project file, by the strict scanner (which answers for files the
// program writes) and by the stream reader alone, on files of many one-segment items, each its
// own item and placement, as the program saves them.
#include <document/projectloader.h>
#include <projecttext_p.h>

#include "simpleitemsproject.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

namespace {

// Second argument: 0 the pass the loader makes, 1 the stream reader's alone.
void BM_SplitSimpleItems(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QByteArray file = simpleItemsProject(count);
    for (auto _ : state) {
        const ProjectText text
                = state.range(1) == 0
                          ? ProjectText::split(file, ProjectLoader::MaxElementDepth)
                          : ProjectText::splitByStreamReader(file, ProjectLoader::MaxElementDepth);
        if (!text.outline || text.outline->items.size() != size_t(count))
            state.SkipWithError("not outlined");
        benchmark::DoNotOptimize(text.outline);
    }
    state.SetBytesProcessed(state.iterations() * file.size());
    state.counters["per_item"]
            = benchmark::Counter(double(state.iterations()) * count,
                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SplitSimpleItems)
        ->Args({10000, 0})
        ->Args({10000, 1})
        ->Args({250000, 0})
        ->Args({250000, 1})
        ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

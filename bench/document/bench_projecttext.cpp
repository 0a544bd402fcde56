// The first pass over a project file, by the strict scanner (which answers for files the
// program writes) and by the stream reader alone, on files of many one-segment items, each its
// own item and placement, as the program saves them.
#include <document/projectloader.h>
#include <projecttext_p.h>

#include <QByteArray>

#include <benchmark/benchmark.h>

namespace {

QByteArray simpleItemsProject(int count)
{
    QByteArray symbols;
    QByteArray uses;
    for (int i = 0; i < count; ++i) {
        const QByteArray id = "s" + QByteArray::number(i);
        symbols += "<symbol laserPower=\"30\" hatch=\"horizontal(0.10)\" blower=\"High\" "
                   "times=\"1\" id=\""
                   + id
                   + "\" rasterDpi=\"254\" headSpeed=\"6000\" enable=\"1\" "
                     "imagedata-type=\"vectorStroke\" name=\"line\"><g><path fill=\"none\" "
                     "d=\"M0,0L"
                   + QByteArray::number(1 + i % 7) + "," + QByteArray::number(i % 5)
                   + "\" stroke=\"#000000\"/></g></symbol>\n";
        uses += "<use xlink:href=\"#" + id + "\" transform=\"matrix(1,0,0,1,"
                + QByteArray::number(i % 290) + "," + QByteArray::number(i / 290 % 220)
                + ")\" rotatedAngle=\"0\"/>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<project name=\"items\" created=\"2020/01/02 03:04:05\" version=\"2.0\">\n"
           " <svg version=\"1.2\" xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n<defs>\n"
           + symbols + "</defs>\n" + uses + " </svg>\n</project>\n";
}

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

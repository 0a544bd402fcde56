// What a closed project leaves in the program: resident memory of the whole program, in a window
// of 1600 x 1000 started as the program starts, idle at start, after File > Open of a project of
// many outlined texts (painted, estimated, every text picture made), after File > New, and after
// each further cycle of File > Open and File > New of the same project. A user sees the program
// as large as its resident memory, so what a closed project leaves must not stay there or grow
// with each project opened. Counters in MB: resident memory at each step (idle_MB, open_MB,
// new_MB, then new<i>_MB after cycle i), the heap's blocks in use idle and after the last New
// (idle_heap_in_use_MB, heap_in_use_MB: what is held, against what the allocator only keeps),
// and what the text pictures keep after it (text_tiles_kept_MB).
//
// Run one benchmark per process, e.g.
//   bench_projectmemory --benchmark_filter=BM_OpenThenNew
// and in a real window, with the X server's buffers and the window's backing store:
//   QT_QPA_PLATFORM=xcb xvfb-run -s "-screen 0 1920x1200x24" bench_projectmemory ...

#include "benchwindow.h"
#include "peakmemory.h"
#include "textprojects.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <string>

namespace {

constexpr const char *WriteArgument = "--write-outlined-texts";

// The bytes of the heap's blocks in use, in every arena and mapped on their own.
double heapInUseMegabytes()
{
#ifdef __GLIBC__
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
#else
    return 0;
#endif
}

// The first argument's number of outlined texts opened and closed by File > New, then the second
// argument's number of cycles of both more.
void BM_OpenThenNew(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("texts.hvpj"));
    // Written by a process of its own, so that nothing of the writing is in this one.
    if (!writeInOwnProcess(WriteArgument, {QString::number(state.range(0)), path})) {
        state.SkipWithError("cannot write the project");
        return;
    }
    for (auto _ : state) {
        BenchWindow window;
        window.settle();
        state.counters["idle_MB"] = peakmemory::currentMegabytes();
        state.counters["idle_heap_in_use_MB"] = heapInUseMegabytes();
        window.openThroughMenu(path);
        state.counters["open_MB"] = peakmemory::currentMegabytes();
        window.newThroughMenu();
        state.counters["new_MB"] = peakmemory::currentMegabytes();
        for (int cycle = 1; cycle <= state.range(1); ++cycle) {
            window.openThroughMenu(path);
            window.newThroughMenu();
            state.counters["new" + std::to_string(cycle) + "_MB"] = peakmemory::currentMegabytes();
        }
        state.counters["heap_in_use_MB"] = heapInUseMegabytes();
        state.counters["text_tiles_kept_MB"]
                = double(TextPictures::instance()->keptBytes()) / (1024.0 * 1024.0);
        state.counters["boxes"] = window.boxes;
    }
}
BENCHMARK(BM_OpenThenNew)->Args({1200, 4})->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    prepareProcess(argv);
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], WriteArgument) == 0) {
        const int count = QByteArray(argv[2]).toInt();
        return writeOutlinedTexts(QString::fromLocal8Bit(argv[3]), count) ? 0 : 1;
    }
    prepareApplication();
    return runBenchmarks(argc, argv);
}

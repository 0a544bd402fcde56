// A job on its way to a machine: what it holds beside the text it was made from, and what it
// costs to build and to hand out line by line. A filled page can make hundreds of megabytes of
// text; a job that kept a string per line beside the text would need several times that.
#include <machine/job.h>

#include <QString>

#include <benchmark/benchmark.h>

#include "peakmemory.h"

#include <algorithm>
#include <chrono>

namespace {

// Short lines of the size a fill's moves have, about 15 characters each.
QString jobText(int lineCount)
{
    QString text = QStringLiteral("# TOLVAR GCode Gen1.0\nG90\n");
    text.reserve(qsizetype(lineCount) * 16 + 64);
    for (int i = 0; i < lineCount; ++i) {
        text += i % 2 ? QStringLiteral("G1X") : QStringLiteral("G0X");
        text += QString::number(10 + i % 200);
        text += QStringLiteral(".5Y");
        text += QString::number(20 + i / 200 % 300);
        text += QStringLiteral(".25\n");
    }
    return text;
}

// Builds the job while the caller still holds its text, as the machines' behaviours do, and
// streams it all through: each line taken and acknowledged at once. The peak is the memory
// beyond the caller's text, in parts of the text's size. The second argument ends the text with
// a blank line, which the job has to take out of a copy of its own.
void BM_JobStream(benchmark::State &state)
{
    const int lineCount = int(state.range(0));
    QString text = jobText(lineCount);
    if (state.range(1))
        text += QLatin1Char('\n');
    const double textMb = double(text.size()) * 2 / (1024.0 * 1024.0);
    double peak = 0;
    double buildNs = 0;
    double streamNs = 0;
    for (auto _ : state) {
        peakmemory::resetPeak();
        const double baseline = peakmemory::currentMegabytes();
        const auto start = std::chrono::steady_clock::now();
        Job job(text, Job::Process);
        const auto built = std::chrono::steady_clock::now();
        qsizetype characters = 0;
        while (job.hasLines()) {
            characters += job.nextLineLength();
            benchmark::DoNotOptimize(job.takeFirstLine());
            job.recieveNewLine(1);
        }
        const auto streamed = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(characters);
        if (!job.isFinished())
            state.SkipWithError("the job did not finish");
        peak = std::max(peak, (peakmemory::peakMegabytes() - baseline) / textMb);
        buildNs = std::chrono::duration<double, std::nano>(built - start).count();
        streamNs = std::chrono::duration<double, std::nano>(streamed - built).count();
    }
    state.counters["textMB"] = textMb;
    state.counters["peakOverText"] = peak;
    state.counters["buildNsPerLine"] = buildNs / lineCount;
    state.counters["streamNsPerLine"] = streamNs / lineCount;
}

BENCHMARK(BM_JobStream)
        ->Args({200'000, 0})
        ->Args({2'000'000, 0})
        ->Args({2'000'000, 1})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);

} // namespace

BENCHMARK_MAIN();

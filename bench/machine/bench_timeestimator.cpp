// Job time estimate: at least 50 MB of job text per second, since it reruns after every edit.
#include <machine/timeestimator.h>

#include <QByteArray>
#include <QStringList>

#include <benchmark/benchmark.h>

#include "peakmemory.h"

#include <cmath>
#include <numbers>

namespace {

// Fixed notation keeps trailing zeros and avoids exponents, so 25 with 2 decimals becomes "25.00"
// and line lengths stay steady.
QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// About 10 MB of job text in the line forms of one dialect: outlines of many small circles,
// hatch lines and raster rows, in about equal shares.
QString jobText(int dialect, qsizetype target)
{
    QStringList lines;
    qsizetype size = 0;
    // Counts one extra character per line for the newline that the final join puts in. The join
    // adds none after the last line, so size ends one above the real length.
    const auto add = [&](const QString &line) {
        lines.append(line);
        size += line.size() + 1;
    };
    add(dialect == 0   ? QStringLiteral("# TOLVAR GCode Gen1.0")
        : dialect == 1 ? QStringLiteral("# TOLVAR GCode Gen2.0")
                       : QStringLiteral("# Kestro GCode Gen1.0"));
    // 75 bytes are 600 bits, one raster row, and encode to exactly 100 Base64 characters.
    const QString dots = QString::fromLatin1(
            QByteArray(75, char(0x5a)).toBase64(QByteArray::OmitTrailingEquals));
    int block = 0;
    // The size is checked only between blocks, so the text overshoots the target by up to one
    // block.
    while (size < target) {
        // Centres step through 25 columns and 18 rows, 11 apart: block 26 lands at (31, 31), and
        // block 450 is back at (20, 20).
        const double cx = 20 + (block % 25) * 11.0;
        const double cy = 20 + (block / 25 % 18) * 11.0;
        // A circle of 72 segments.
        for (int i = 0; i <= 72; ++i) {
            const double angle = 2 * std::numbers::pi * i / 72;
            const QString x = fixed(cx + 5 * std::cos(angle), 2);
            const QString y = fixed(cy + 5 * std::sin(angle), 2);
            if (dialect == 0)
                add((i == 0 ? "G0X" : "G1X") + x + "Y" + y);
            else if (i < 2)
                add("G1X" + x + "Y" + y + (i == 0 ? " F5500 S0" : " F1200 S500"));
            else
                add("G1X" + x + "Y" + y);
        }
        // Forty hatch lines.
        for (int i = 0; i < 40; ++i) {
            const QString y = fixed(cy + i * 0.1, 2);
            // This dialect has no G0 here: a G1 with S0 stands for the travel, so S must be set
            // again on the marking move.
            if (dialect == 1) {
                add("G1X" + fixed(cx - 5, 2) + "Y" + y + " S0");
                add("G1X" + fixed(cx, 2) + " S0");
                add("G1X" + fixed(cx + 8, 2) + " S500");
            } else {
                add("G0X" + fixed(cx - 5, 2) + "Y" + y);
                add("G0X" + fixed(cx, 2));
                add("G1X" + fixed(cx + 8, 2));
            }
        }
        // Twenty raster rows.
        for (int row = 0; row < 20; ++row) {
            const QString y = fixed(cy + row * 0.1, 4);
            if (dialect == 0) {
                add("G91X0.00");
                // Ten pieces of 60 digits make the same 600 dots a row that the other dialects
                // pack into Base64.
                for (int piece = 0; piece < 10; ++piece)
                    add("G8D" + QString(60, row % 2 ? u'1' : u'0'));
                add(row % 2 ? "G8R1N0" : "G8R0N0");
                add("G90Y" + y);
                add("G91X-0.00");
                add("G90");
            } else if (dialect == 1) {
                add("G1X" + fixed(cx - 5, 4) + "Y" + y + "S0");
                add("G1X" + fixed(cx, 4) + "S0");
                // The row's 100 characters are split 70 and 30 over two lines, and only the second
                // gives the end position and S.
                add("G7B600D{" + dots.left(70) + "}");
                add("G7B600D{" + dots.mid(70) + "}X" + fixed(cx + 60, 4) + "S500");
            } else {
                add("G0X" + fixed(cx, 4) + "Y" + y);
                add("G7B600D{" + dots + "}X" + fixed(cx + 60, 4));
            }
        }
        ++block;
    }
    return lines.join('\n');
}

void BM_CalculateJob(benchmark::State &state)
{
    const QString text = jobText(int(state.range(0)), 10 * 1000 * 1000);
    TimeEstimator estimator;
    // Reset after the text is built, so the growth reported below leaves out the memory used in
    // generating it.
    peakmemory::resetPeak();
    const double before = peakmemory::peakMegabytes();
    for (auto _ : state) {
        estimator.calculate(text);
        benchmark::DoNotOptimize(estimator.timeSec());
    }
    // Counts one byte per character, although QString holds two; the text is plain ASCII.
    state.SetBytesProcessed(qint64(state.iterations()) * text.size());
    state.counters["text_MB"] = double(text.size()) / 1e6;
    state.counters["estimate_s"] = estimator.timeSec();
    state.counters["peak_growth_MiB"] = peakmemory::peakMegabytes() - before;
}
BENCHMARK(BM_CalculateJob)
        ->ArgName("dialect")
        ->Arg(0)
        ->Arg(1)
        ->Arg(2)
        ->Unit(benchmark::kMillisecond);

// A running job hands over every acknowledged line on its own.
void BM_AddLines(benchmark::State &state)
{
    const QStringList lines = jobText(1, 2 * 1000 * 1000).split('\n');
    qsizetype bytes = 0;
    for (const QString &line : lines)
        bytes += line.size() + 1;
    for (auto _ : state) {
        // A new estimator for each pass, so no pass starts with lines added by the one before.
        TimeEstimator estimator;
        for (const QString &line : lines)
            estimator.addGCode(line + '\n');
        benchmark::DoNotOptimize(estimator.timeSec());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes);
}
BENCHMARK(BM_AddLines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

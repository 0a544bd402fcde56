// Streaming efficiency of the Pellam behaviour against a simulated Gen2 machine whose line runs
// at 115200 baud (11,520 bytes a second): the share of the line's capacity that a job of short
// lines uses, at the Gen2 budget and at smaller ones, and the characters in flight through the
// dwell that opens every generated job, against a Grbl-like buffer that drops what overflows.
// Each run streams one whole job; the figures are reported as counters.

#include <machine/device.h>
#include <machine/grblcontroller.h>
#include <machine/pellammachinebehavior.h>

#include <support/pseudoterminal.h>
#include <support/simulatedgen2machine.h>

#include <benchmark/benchmark.h>

#include "behavioronthread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSerialPortInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int LineBytesPerSecond = 11520;

QString shortLines(int count)
{
    QStringList lines{QStringLiteral("# TOLVAR GCode Gen2.0")};
    lines.reserve(count + 1);
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("G1X%1Y%2").arg(i % 100).arg((i * 3) % 100));
    return lines.join(QLatin1Char('\n'));
}

// The opening of a generated job, then short lines.
QString dwellThenShortLines(int count)
{
    QString job = shortLines(count);
    job.insert(job.indexOf(QLatin1Char('\n')), QStringLiteral("\nG90\nM8\nG4 P2"));
    return job;
}

struct Result
{
    bool finished = false;
    qint64 bytes = 0;
    double seconds = 0.0;
    int violations = 0;
    int maxInFlight = 0;
    int dropped = 0;
};

// Streams the job through the behaviour on a connection thread of its own, as the application
// does, and waits for its end.
Result stream(int budget, const QString &job, SimulatedGen2Machine::Options options = {})
{
    options.bytesPerSecond = LineBytesPerSecond;
    SimulatedGen2Machine sim(options);
    const BehaviorOnThread<PellamMachineBehavior> onThread(
            sim.portName(), [budget](PellamMachineBehavior *behavior) {
                behavior->controller()->setTxRxChunkSize(budget, 256);
            });
    PellamMachineBehavior *const behavior = onThread.behavior;

    Result result;
    QEventLoop loop;
    QObject::connect(behavior, &MachineBehavior::processFinished, &loop, [&] {
        result.finished = true;
        loop.quit();
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    sim.waitForOpened();
    sim.clearRecords();
    QMetaObject::invokeMethod(behavior, [behavior, job] { behavior->processStart(job); });
    loop.exec();

    result.bytes = sim.lineBytes();
    result.seconds = sim.lineSeconds();
    result.violations = sim.budgetViolations();
    result.maxInFlight = sim.maxInFlight();
    result.dropped = sim.droppedBytes();

    return result;
}

// An instant machine: the line is the bottleneck, so the stream should fill it.
void BM_Gen2LineUse(benchmark::State &state)
{
    const int budget = int(state.range(0));
    const QString job = shortLines(20000);
    Result result;
    for (auto _ : state)
        result = stream(budget, job);
    const double capacity = result.seconds * LineBytesPerSecond;
    state.counters["line_use_pct"] = capacity > 0 ? 100.0 * double(result.bytes) / capacity : 0;
    state.counters["job_s"] = result.seconds;
    state.counters["job_bytes"] = double(result.bytes);
    state.counters["budget_breaches"] = result.violations;
    state.counters["finished"] = result.finished;
}

// A ring buffer of the size in the argument that loses what overflows, a dwell of 2 s (reported
// as Idle, with a full budget waiting behind it) and 20,000 lines. The line stands still through
// the dwell by design, so its use is also given without the dwell's two seconds.
void BM_Gen2DwellInFlight(benchmark::State &state)
{
    const int buffer = int(state.range(0));
    const int budget = std::min(int(PellamMachineBehavior::TxChunkSize), buffer - 1);
    SimulatedGen2Machine::Options options;
    options.budget = buffer;
    options.ringBuffer = true;
    options.dropOverflow = true;
    options.reportsBuffer = state.range(1) != 0;
    const QString job = dwellThenShortLines(20000);
    Result result;
    for (auto _ : state)
        result = stream(budget, job, options);
    const double capacity = result.seconds * LineBytesPerSecond;
    const double streaming = (result.seconds - 2.0) * LineBytesPerSecond;
    state.counters["budget"] = budget;
    state.counters["max_in_flight"] = result.maxInFlight;
    state.counters["dropped_bytes"] = result.dropped;
    state.counters["budget_breaches"] = result.violations;
    state.counters["line_use_pct"] = capacity > 0 ? 100.0 * double(result.bytes) / capacity : 0;
    state.counters["line_use_streaming_pct"]
            = streaming > 0 ? 100.0 * double(result.bytes) / streaming : 0;
    state.counters["finished"] = result.finished;
}

} // namespace

BENCHMARK(BM_Gen2LineUse)->Arg(64)->Arg(128)->Arg(254)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Gen2DwellInFlight)
        ->Args({128, 0})
        ->Args({128, 1})
        ->Args({1024, 0})
        ->Args({1024, 1})
        ->Iterations(1)
        ->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

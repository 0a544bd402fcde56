// Streaming efficiency of the Gen1 behaviour against a simulated machine whose line runs at
// 115200 baud (11,520 bytes a second): the share of the line's capacity a job's stream uses, and
// how long the machine's buffer runs dry while lines remain when the machine is the slower end.
// Each run streams one whole job; the figures are reported as counters.

#include <machine/device.h>
#include <machine/grblv1controller.h>
#include <machine/tolvarmachinebehavior.h>

#include <support/pseudoterminal.h>
#include <support/simulatedgen1machine.h>

#include <benchmark/benchmark.h>

#include "behavioronthread.h"
#include "peakmemory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSerialPortInfo>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

constexpr int LineBytesPerSecond = 11520;

QString shortLines(int count)
{
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("G1X%1Y%2").arg(i % 100).arg((i * 3) % 100));
    return lines.join(QLatin1Char('\n'));
}

struct Result
{
    bool finished = false;
    qint64 bytes = 0;
    double seconds = 0.0;
    double starved = 0.0;
    double longestStarved = 0.0;
    int starvedCount = 0;
    int unmeasured = 0;
    int violations = 0;
};

// Streams the job through the behaviour on a connection thread of its own, as the application
// does, and waits for its end.
Result stream(int budget, double lineTimeMs, const QString &job)
{
    SimulatedGen1Machine sim({"TolvarLaserMini", "1.23", budget, lineTimeMs, LineBytesPerSecond});
    const BehaviorOnThread<TolvarMachineBehavior> onThread(
            sim.portName(), [budget](TolvarMachineBehavior *behavior) {
                behavior->controller()->setTxRxChunkSize(budget, 256);
            });
    TolvarMachineBehavior *const behavior = onThread.behavior;

    Result result;
    QEventLoop loop;
    QObject::connect(behavior, &MachineBehavior::processFinished, &loop, [&] {
        result.finished = true;
        loop.quit();
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    sim.clearRecords();
    QMetaObject::invokeMethod(behavior, [behavior, job] { behavior->processStartWithRow(job); });
    loop.exec();

    result.bytes = sim.jobBytes();
    result.seconds = sim.jobSeconds();
    result.starved = sim.starvedSeconds();
    result.longestStarved = sim.longestStarvedSeconds();
    result.starvedCount = sim.starvedCount();
    result.unmeasured = sim.unmeasuredStarvedCount();
    result.violations = sim.budgetViolations();

    return result;
}

// An instant machine: the line is the bottleneck, so the stream should fill it.
void BM_Gen1LineUse(benchmark::State &state)
{
    const int budget = int(state.range(0));
    const QString job = shortLines(20000);
    Result result;
    for (auto _ : state)
        result = stream(budget, 0.0, job);
    const double capacity = result.seconds * LineBytesPerSecond;
    state.counters["line_use_pct"] = capacity > 0 ? 100.0 * double(result.bytes) / capacity : 0;
    state.counters["job_s"] = result.seconds;
    state.counters["job_bytes"] = double(result.bytes);
    state.counters["budget_breaches"] = result.violations;
    state.counters["finished"] = result.finished;
}

// A machine slower than its line: it should never wait for a line while lines remain.
void BM_Gen1SlowMachineStarvation(benchmark::State &state)
{
    const int budget = int(state.range(0));
    const QString job = shortLines(5000);
    Result result;
    for (auto _ : state)
        result = stream(budget, 2.0, job);
    state.counters["starved_pct"]
            = result.seconds > 0 ? 100.0 * result.starved / result.seconds : 0;
    state.counters["starved_ms"] = 1000.0 * result.starved;
    state.counters["longest_starved_ms"] = 1000.0 * result.longestStarved;
    state.counters["starved_times"] = result.starvedCount;
    state.counters["untimed_waits"] = result.unmeasured;
    state.counters["job_s"] = result.seconds;
    state.counters["budget_breaches"] = result.violations;
    state.counters["finished"] = result.finished;
}

// Starting a large job: the memory the behaviour and the job it queues take beside the caller's
// text, in parts of the text's size, with the user origin off and on (which rewrites the job's
// returns to the origin). The job is stopped once it has started.
void BM_Gen1JobStartMemory(benchmark::State &state)
{
    const bool userOrigin = state.range(0) != 0;
    const int lineCount = 2'000'000;
    QString job = QStringLiteral("# TOLVAR GCode Gen1.0\n~G30\nG90\nM80\n");
    job.reserve(qsizetype(lineCount) * 16 + 64);
    for (int i = 0; i < lineCount; ++i)
        job += QStringLiteral("G1X%1.5Y%2.25\n").arg(10 + i % 200).arg(20 + i / 200 % 300);
    job += QStringLiteral("G0X0Y0");
    const double textMb = double(job.size()) * 2 / (1024.0 * 1024.0);

    SimulatedGen1Machine sim({"TolvarLaserMini", "1.23", 127, 0.0, LineBytesPerSecond});
    const BehaviorOnThread<TolvarMachineBehavior> onThread(
            sim.portName(), [userOrigin](TolvarMachineBehavior *behavior) {
                behavior->setUserOriginMode(userOrigin, 12.5, 7.5);
            });
    TolvarMachineBehavior *const behavior = onThread.behavior;
    double peak = 0;
    bool started = false;
    for (auto _ : state) {
        peakmemory::resetPeak();
        const double baseline = peakmemory::currentMegabytes();
        QMetaObject::invokeMethod(
                behavior,
                [&] {
                    behavior->processStart(job);
                    started = behavior->controller()->currentJob() != nullptr
                              || behavior->machineState().getProcessState()
                                         == MachineState::Processing;
                },
                Qt::BlockingQueuedConnection);
        peak = std::max(peak, (peakmemory::peakMegabytes() - baseline) / textMb);
        QMetaObject::invokeMethod(
                behavior, [&] { behavior->processStop(); }, Qt::BlockingQueuedConnection);
    }
    state.counters["textMB"] = textMb;
    state.counters["peakOverText"] = peak;
    state.counters["started"] = started;
}

} // namespace

BENCHMARK(BM_Gen1LineUse)->Arg(64)->Arg(4095)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Gen1SlowMachineStarvation)
        ->Arg(64)
        ->Arg(4095)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);

BENCHMARK(BM_Gen1JobStartMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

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

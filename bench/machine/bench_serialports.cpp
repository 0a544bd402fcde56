// The port list discovery asks for several times a second while no machine is attached: the
// ask must cost next to nothing while the device folders stay as they are.
#include <machine/discoveryenvironment.h>

#include <QSerialPortInfo>

#include <benchmark/benchmark.h>

namespace {

// What every ask cost before: the whole walk of the system's terminals.
void BM_FullListing(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QSerialPortInfo::availablePorts());
}
BENCHMARK(BM_FullListing)->Unit(benchmark::kMicrosecond);

// An ask of discovery while nothing is plugged or unplugged.
void BM_DiscoveryAsk(benchmark::State &state)
{
    DiscoveryEnvironment::systemPorts();
    for (auto _ : state)
        benchmark::DoNotOptimize(DiscoveryEnvironment::systemPorts());
}
BENCHMARK(BM_DiscoveryAsk)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

#pragma once

#include <support/simulatedportlist.h>

#include <machine/machine.h>
#include <machine/machinebehaviorfactory.h>

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

// The application's facade and behaviour with a simulated machine on a port that discovery
// finds. The behaviour lives on the connection thread with its event loop, as in the
// application. Header only: it needs Qt Test, which the support library does not link.
template<typename Simulated>
struct MachineRig
{
    explicit MachineRig(const typename Simulated::Options &options = {})
        : sim(options)
    {}

    // Connects and waits until the connection check has run (the first state that says the
    // port is open). With forgetDiscovery, what discovery sent is cleared from the records.
    // The waits here end as soon as their condition holds; the caps are for a loaded machine.
    bool start(bool forgetDiscovery = false)
    {
        if (!sim.isValid())
            return false;
        ports.add(sim.portName(), sim.identity());
        DiscoveryEnvironment environment = ports.environment();
        environment.threadExitWaitMs = threadExitWaitMs;
        machine = std::make_unique<Machine>(factory, environment);
        connected = std::make_unique<QSignalSpy>(machine.get(), &Machine::connected);
        disconnected = std::make_unique<QSignalSpy>(machine.get(), &Machine::disconnected);
        rates = std::make_unique<QSignalSpy>(machine.get(), &Machine::processRateUpdated);
        finished = std::make_unique<QSignalSpy>(machine.get(), &Machine::processFinished);
        failed = std::make_unique<QSignalSpy>(machine.get(), &Machine::processFailed);
        if (!connected->wait(20000))
            return false;
        if (!QTest::qWaitFor([this] { return machine->getState().isConnect(); }, 20000))
            return false;
        if (forgetDiscovery)
            sim.clearRecords();
        return true;
    }

    bool waitForState(const std::function<bool(const MachineState &)> &condition,
                      int timeoutMs = 15000)
    {
        return QTest::qWaitFor([&] { return condition(machine->getState()); }, timeoutMs);
    }

    bool lastRatesAre(double process, double sending, int remaining) const
    {
        if (rates->isEmpty())
            return false;
        const QList<QVariant> last = rates->last();
        return last.at(0).toDouble() == process && last.at(1).toDouble() == sending
               && last.at(2).toInt() == remaining;
    }

    // The reason of the last failed job; a default value when none failed.
    JobEnd lastFailure() const
    {
        return failed->isEmpty() ? JobEnd() : failed->last().at(0).template value<JobEnd>();
    }

    bool waitForFailure(int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return !failed->isEmpty(); }, timeoutMs);
    }

    Simulated sim;
    SimulatedPortList ports;
    // How long the end of the connection thread waits for it (see DiscoveryEnvironment).
    int threadExitWaitMs = 3000;
    // Makes the behaviour of the machine found; a test may set up the behaviour it makes.
    MachineBehaviorFactory factory = &createMachineBehavior;
    std::unique_ptr<Machine> machine;
    std::unique_ptr<QSignalSpy> connected;
    std::unique_ptr<QSignalSpy> disconnected;
    std::unique_ptr<QSignalSpy> rates;
    std::unique_ptr<QSignalSpy> finished;
    std::unique_ptr<QSignalSpy> failed;
};

// The developer console connected to a simulated second-generation machine, after running its
// sample job, with a few lines in each feed and the status table as a developer would fill it.

#include "screenshots.h"

#include <support/simulatedgen2machine.h>
#include <support/simulatedportlist.h>

#include <debugwindow.h>
#include <machine/machine.h>
#include <machine/machinedebug.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <memory>

namespace {

void waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Owns the simulated machine and the facade; the console is the picture.
class ConsoleScene : public QWidget
{
public:
    ConsoleScene()
    {
        ports.add(sim.portName(), sim.identity());
        machine = std::make_unique<Machine>(&createMachineBehavior, ports.environment());
        console = new DebugWindow(this);
        console->setWindowFlag(Qt::Window);
        console->setMachine(machine.get());
    }

    ~ConsoleScene() override
    {
        delete console;
        machine.reset();
    }

    SimulatedGen2Machine sim;
    SimulatedPortList ports;
    std::unique_ptr<Machine> machine;
    DebugWindow *console = nullptr;
};

const bool debugConsole = Screenshots::add("debug-console", [] {
    auto *scene = new ConsoleScene;
    Machine *machine = scene->machine.get();
    waitFor([machine] { return machine->getState().isConnect(); });

    bool finished = false;
    QObject::connect(machine, &Machine::processFinished, scene, [&finished] { finished = true; });
    scene->console->findChild<QPushButton *>(QStringLiteral("startButton"))->click();
    waitFor([&finished] { return finished; });

    MachineDebug *log = MachineDebug::sharedInstance();
    log->addConsole(QStringLiteral("@ Start button pushed"));
    log->addConsole(QStringLiteral("job finished: 38 lines"));
    for (const char *line : {"G10 G17 G40 G21 G54", "G90", "M4", "G1X0.14Y0.14S0F3000"}) {
        log->addWriteConsole(QLatin1String(line));
        log->addReadConsole(QStringLiteral("ok"));
    }
    log->setStatus(QStringLiteral("state"), QStringLiteral("Idle"));
    log->setStatus(QStringLiteral("position"), QStringLiteral("X0.00 Y0.00"));
    log->setStatus(QStringLiteral("firmware"), QStringLiteral("Grbl 1.1.4"));
    log->updateUIs();
    QCoreApplication::processEvents();
    return Screenshots::Scene{std::unique_ptr<QWidget>(scene), scene->console};
});

} // namespace

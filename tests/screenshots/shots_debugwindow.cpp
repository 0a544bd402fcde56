// The developer console connected to a simulated second-generation machine, after running its
// sample job, as a developer sees it: the machine layer writes no log, so the feeds and the
// status table stay empty.

#include "screenshots.h"

#include <support/simulatedgen2machine.h>
#include <support/simulatedportlist.h>

#include <debugwindow.h>
#include <machine/machine.h>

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

    QCoreApplication::processEvents();
    return Screenshots::Scene{std::unique_ptr<QWidget>(scene), scene->console};
});

} // namespace

// Scenes of the application's main window: empty, and with a drawing on the work area. The
// window runs on a settings store of its own in the test-mode folders.

#include "screenshots.h"

#include <mainwindow.h>
#include <processtimecalculator.h>

#include <canvas/canvasscene.h>

#include <document/graphicgroup.h>
#include <document/imagedataloader.h>
#include <document/project.h>
#include <machine/machine.h>
#include <setting/usersetting.h>
#include <support/simulatedgen2machine.h>
#include <support/simulatedportlist.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUndoStack>

#include <memory>

namespace {

// A drawing of the kind users import: a badge of a few filled and stroked shapes.
const char DrawingSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="160mm" height="110mm"
     viewBox="0 0 160 110">
  <rect x="5" y="5" width="150" height="100" rx="8" fill="none" stroke="#000" stroke-width="0.5"/>
  <circle cx="45" cy="55" r="30" fill="#000"/>
  <path d="M90 30 L145 30 L145 40 L90 40 Z M90 50 L135 50 L135 58 L90 58 Z M90 68 L145 68
           L145 76 L90 76 Z" fill="#000"/>
  <path d="M20 95 C50 75 110 115 140 92" fill="none" stroke="#000" stroke-width="0.5"/>
</svg>)";

// Owns the window and gives the program's store back when it goes.
class MainWindowScene : public QWidget
{
public:
    // With connected, a simulated second-generation machine is on a port discovery finds.
    explicit MainWindowScene(bool connected = false)
    {
        QStandardPaths::setTestModeEnabled(true);
        previous = UserSetting::instance;
        UserSetting::instance = new UserSetting;
        DiscoveryEnvironment environment;
        environment.listPorts = [] {
            return QList<SerialPortEntry>();
        };
        if (connected) {
            simulated = std::make_unique<SimulatedGen2Machine>();
            ports.add(simulated->portName(), simulated->identity());
            environment = ports.environment();
            UserSetting::instance->setMachineType(MachineType::Pellam);
        }
        window = new MainWindow(nullptr, new Machine(&createMachineBehavior, environment));
        window->resize(1227, 760);
        window->onUserSettingDidUpdate();
        if (connected)
            waitForConnection();
    }

    void waitForConnection()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && !window->machineFacade()->getState().isConnect())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ~MainWindowScene() override
    {
        window->undoStackForTests()->setClean();
        delete window; // deletes the store
        UserSetting::instance = previous;
    }

    void importDrawing()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("badge.svg"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(DrawingSvg);
        file.close();
        const ImageLoadResult result = ImageDataLoader::loadAndInstantiate(path, {});
        if (!result.node)
            return;
        Project *project = window->currentProject();
        project->addSymbol(result.symbols);
        result.node->setSceneTransform(QTransform::fromTranslate(60, 50));
        project->addGraphicData(result.node);
        // The running-time estimate of the drawing, as after an import: the label says it is
        // being worked out until the figure, in hours or minutes, comes.
        auto *label = window->findChild<QLabel *>(QStringLiteral("estimateTimeLabel"));
        const QString before = label ? label->text() : QString();
        window->estimateProcessTimeConcurrent();
        QElapsedTimer clock;
        clock.start();
        while (label && (label->text() == before || !label->text().contains(QLatin1String("min")))
               && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    UserSetting *previous = nullptr;
    std::unique_ptr<SimulatedGen2Machine> simulated;
    SimulatedPortList ports;
    MainWindow *window = nullptr;
};

const bool empty = Screenshots::add("main-window", [] {
    auto *scene = new MainWindowScene;
    return Screenshots::Scene{std::unique_ptr<QWidget>(scene), scene->window};
});

const bool connected = Screenshots::add("main-window-connected", [] {
    auto *scene = new MainWindowScene(true);
    scene->importDrawing();
    return Screenshots::Scene{std::unique_ptr<QWidget>(scene), scene->window};
});

// The drawing selected, so the property palette shows its frame, and the item list in its
// detailed mode, at the window's first size and at the smallest size the row must still serve.
Screenshots::Scene selectedAt(QSize size)
{
    auto *scene = new MainWindowScene;
    scene->importDrawing();
    scene->window->resize(size);
    // As at start-up, the stored mode reaches the shown window: only then has the splitter the
    // width the side pane is cut from.
    scene->window->show();
    UserSetting::instance->setSymbolListDisplayMode(1);
    scene->window->onUserSettingDidUpdate();
    scene->window->canvasScene()->selectAll();
    return Screenshots::Scene{std::unique_ptr<QWidget>(scene), scene->window};
}

const bool selected
        = Screenshots::add("main-window-selected", [] { return selectedAt(QSize(1227, 760)); });

const bool small
        = Screenshots::add("main-window-small", [] { return selectedAt(QSize(1024, 640)); });

// An estimate of the drawing held on its way, so that the label says it is being worked out.
class EstimatingScene : public MainWindowScene
{
public:
    EstimatingScene()
    {
        importDrawing();
        QMetaObject::invokeMethod(
                window->processTimeCalculatorForTests()->estimatorContext(),
                [held = held] { held->acquire(); }, Qt::QueuedConnection);
        window->estimateProcessTimeConcurrent();
    }
    // The estimator thread ends with the window, and must not be held then.
    ~EstimatingScene() override { held->release(); }

    std::shared_ptr<QSemaphore> held = std::make_shared<QSemaphore>();
};

const bool estimating = Screenshots::add("main-window-estimating", [] {
    auto *scene = new EstimatingScene;
    return Screenshots::Scene{std::unique_ptr<QWidget>(scene), scene->window};
});

const bool drawing = Screenshots::add("main-window-drawing", [] {
    auto *scene = new MainWindowScene;
    scene->importDrawing();
    return Screenshots::Scene{std::unique_ptr<QWidget>(scene), scene->window};
});

} // namespace

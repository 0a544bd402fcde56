// The pictures of the work area: the main window with an engraver's photograph of a board behind
// the canvas, and the question about the height of the surface that comes before a capture.

#include "screenshots.h"

#include <capturecontroller.h>
#include <captureheightdialog.h>
#include <mainwindow.h>

#include <machine/machine.h>
#include <setting/usersetting.h>

#include <QImage>
#include <QStandardPaths>

namespace {

// A main window on a settings store of its own, set for the small engraver; the program's store
// comes back when it goes.
class EngraverWindowScene : public QWidget
{
public:
    EngraverWindowScene()
    {
        QStandardPaths::setTestModeEnabled(true);
        previous = UserSetting::instance;
        UserSetting::instance = new UserSetting;
        UserSetting::instance->setMachineType(MachineType::NibbetLaser);
        DiscoveryEnvironment environment;
        environment.listPorts = [] {
            return QList<SerialPortEntry>();
        };
        window = new MainWindow(nullptr, new Machine(&createMachineBehavior, environment));
        window->resize(1227, 760);
        window->onUserSettingDidUpdate();
    }
    ~EngraverWindowScene() override
    {
        delete window; // deletes the store
        UserSetting::instance = previous;
    }

    UserSetting *previous = nullptr;
    MainWindow *window = nullptr;
};

const bool background = Screenshots::add("main-window-captured-background", [] {
    auto *scene = new EngraverWindowScene;
    // The engraver's photograph, as its camera (id 110) sends it, through the capture's own
    // correction.
    const QImage photograph(QStringLiteral(HC_CAPTURE_PICTURE));
    scene->window->captureFlows()->onCaptureFinished(photograph, 110, CaptureSuccess);
    return Screenshots::Scene{std::unique_ptr<QWidget>(scene), scene->window};
});

const bool height = Screenshots::add("capture-height-dialog", [] {
    UserSetting *previous = UserSetting::instance;
    UserSetting settings;
    settings.setMaterialThickness(3.5);
    UserSetting::instance = &settings;
    auto *dialog = new CaptureHeightDialog;
    UserSetting::instance = previous;
    return Screenshots::of(dialog);
});

} // namespace

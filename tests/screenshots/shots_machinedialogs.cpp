// Scenes of the machine setting dialogs and the passcode prompts. The engravers' dialogs talk to
// a simulated engraver, so that they show what a machine reports; the controller-board dialogs
// are given a configuration as their machine would report it.

#include "screenshots.h"

#include <support/fakecontrollerboard.h>
#include <support/recordingbehavior.h>
#include <support/simulatedengraver.h>
#include <support/simulatedportlist.h>

#include <machine/machine.h>
#include <settingsui/authorizedialog.h>
#include <settingsui/dunmoredialog.h>
#include <settingsui/nibbetlaserdialog.h>
#include <settingsui/nibbetlaserprodialog.h>
#include <settingsui/orrinseriesdialog.h>
#include <settingsui/passcodesettingdialog.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Runs the event loop in slices of up to 20 ms until the condition holds or 10 seconds have
// passed. The condition is tested first, so one that is already true returns without handling an
// event. Running out of time isn't reported: the caller goes on with whatever state has been
// reached.
void waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Owns the simulated machine, the facade and the dialog.
class MachineScene : public QWidget
{
public:
    // An engraver on a pseudo-terminal with a configuration to report.
    explicit MachineScene(SimulatedEngraver::Model model, const QByteArray &version)
    {
        // The engraver gets its model and version through its constructor, so the options have to
        // be complete before it is made.
        SimulatedEngraver::Options options;
        options.model = model;
        options.controllerVersion = version;
        engraver = std::make_unique<SimulatedEngraver>(options);
        // The values are stored before the port is listed and the machine is created, so they are
        // in place by the time a dialog asks for the configuration.
        engraver->setValue("G14", "0.85");
        engraver->setValue("G15", "-1.2");
        engraver->setValue("G18", "false");
        engraver->setValue("G25", "20");
        engraver->setValue("G26", "80");
        engraver->setValue("G35", "120");
        engraver->setValue("G24", "70");
        engraver->setValue("G28", "12.5");
        engraver->setValue("G29", "21.3");
        // The machine finds its ports through this list's environment, so the engraver is entered,
        // under its own port name and identity, before the machine is built.
        ports.add(engraver->portName(), engraver->identity());
        machine = std::make_unique<Machine>(&createMachineBehavior, ports.environment());
        // The constructor returns after the connection is up or the wait has run out, so the
        // dialogs are made on a machine that has had its chance to connect.
        waitFor([this] { return machine->getState().isConnect(); });
    }

    // A controller board of the given kind behind a behaviour that records.
    explicit MachineScene(int cardType, double width, double height)
    {
        // This constructor leaves engraver null, and show() takes that as the sign not to wait for
        // a configuration.
        board = std::make_shared<FakeControllerBoard>();
        // Attached before the machine is created, so the board is there from the machine's first
        // look at the environment.
        board->attach({cardType, width, height, 0.0, "RX-V1.4.2"});
        machine = std::make_unique<Machine>(RecordingBehavior::factory(log),
                                            ports.environment(board));
        waitFor([this] { return machine->isConnected(); });
    }

    // The dialog goes first because it was built with a pointer to the machine. The machine
    // follows while the engraver, the board and the port list it works with still exist.
    ~MachineScene() override
    {
        delete dialog;
        machine.reset();
    }

    // Shows the dialog and, with load, waits for the configuration it asks for.
    Screenshots::Scene show(QDialog *made, bool load = true)
    {
        // From here on the destructor deletes the dialog. The returned Scene in turn owns this
        // object through a unique_ptr, so a MachineScene has to be created with new.
        dialog = made;
        bool loaded = false;
        // Connected before the dialog is shown, so that an update arriving during show() is
        // counted as well.
        const QMetaObject::Connection watch
                = QObject::connect(machine.get(), &Machine::machineConfigDidUpdated, made,
                                   [&loaded] { loaded = true; });
        made->show();
        // Only an engraver scene waits. For a controller board the caller supplies the
        // configuration itself through machineConfigUpdated.
        if (engraver && load)
            waitFor([&loaded] { return loaded; });
        // The lambda holds a reference to the local loaded, so the connection must be gone before
        // this method returns; a later update would write to a dead variable.
        QObject::disconnect(watch);
        return Screenshots::Scene{std::unique_ptr<QWidget>(this), made};
    }

    // Each constructor fills one of engraver and board and leaves the other null.
    std::unique_ptr<SimulatedEngraver> engraver;
    std::shared_ptr<FakeControllerBoard> board;
    std::shared_ptr<BehaviorLog> log = std::make_shared<BehaviorLog>();
    SimulatedPortList ports;
    std::unique_ptr<Machine> machine;
    // Null until show() is called, and owned from then on although it is a plain pointer.
    QDialog *dialog = nullptr;
};

// The constant is there for its initializer, which registers the scene under its name while the
// program starts up.
const bool nibbet = Screenshots::add("machine-nibbet", [] {
    auto *scene = new MachineScene(SimulatedEngraver::Model::Nibbet, "1.5.0");
    return scene->show(new NibbetLaserDialog(scene->machine.get(), nullptr));
});

const bool nibbetForced = Screenshots::add("machine-nibbet-update-required", [] {
    auto *scene = new MachineScene(SimulatedEngraver::Model::Nibbet, "1.4.9");
    auto *dialog = new NibbetLaserDialog(scene->machine.get(), nullptr);
    Screenshots::Scene shown = scene->show(dialog);
    // Switched on after show() has returned, so on a visible dialog whose wait for the
    // configuration is already over.
    dialog->setForceUpdateMode(true);
    return shown;
});

// Opens the dialog on one tab, with page as the zero-based tab index: 0 is registered as setting,
// 1 as control and 2 as firmware. The version can be replaced so that the firmware page sees an
// older one, 1.1.0 instead of 1.2.1.
Screenshots::Scene proOn(int page, const QByteArray &version = "1.2.1")
{
    auto *scene = new MachineScene(SimulatedEngraver::Model::NibbetPro, version);
    auto *dialog = new NibbetLaserProDialog(scene->machine.get(), nullptr);
    Screenshots::Scene shown = scene->show(dialog);
    // The tab widget is found by its object name and the result is used unchecked, so the name
    // here must match the one in the dialog.
    dialog->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(page);
    return shown;
}

const bool proSetting = Screenshots::add("machine-nibbetpro-setting", [] { return proOn(0); });
const bool proControl = Screenshots::add("machine-nibbetpro-control", [] { return proOn(1); });
const bool proFirmware
        = Screenshots::add("machine-nibbetpro-firmware", [] { return proOn(2, "1.1.0"); });

const bool dunmore = Screenshots::add("machine-dunmore", [] {
    auto *scene = new MachineScene(1, 950.0, 650.0);
    MachineConfig config;
    config.setEnableRotate(true);
    // Given to the machine before the dialog is built, since show() does not wait for a controller
    // board.
    scene->machine->machineConfigUpdated(config);
    return scene->show(new DunmoreDialog(scene->machine.get(), nullptr));
});

// Shows the rotation tab, or the gear ratio tab when gear is true. The two branches differ in what
// reaches the dialog after it is visible: a VenderSetting for the gear ratio, the configuration a
// second time for the rotation.
Screenshots::Scene orrinOn(bool gear)
{
    auto *scene = new MachineScene(8, 650.0, 450.0);
    MachineConfig config;
    config.setEnableRotate(true);
    config.setRotaryCirclePulse(3200.0);
    config.setRotaryDiameter(55.5);
    scene->machine->machineConfigUpdated(config);
    auto *dialog = new OrrinSeriesDialog(scene->machine.get(), nullptr);
    Screenshots::Scene shown = scene->show(dialog);
    if (gear) {
        dialog->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
        // Step editing is enabled first, and the setting with the step length of 15.625 arrives at
        // a dialog already in that mode.
        dialog->findChild<QCheckBox *>(QStringLiteral("stepEditEnableCheckBox"))->setChecked(true);
        VenderSetting setting;
        setting.setValid(true);
        setting.setXAxisStepLength(15.625);
        scene->machine->venderSettingUpdated(setting);
    } else {
        scene->machine->machineConfigUpdated(config);
    }
    return shown;
}

const bool orrinRotation
        = Screenshots::add("machine-orrin-rotation", [] { return orrinOn(false); });
const bool orrinGear = Screenshots::add("machine-orrin-gear-ratio", [] { return orrinOn(true); });

const bool newPasscode = Screenshots::add("passcode-new", [] {
    // The dialog is opened without a machine, as the scene only fills in its fields.
    auto *dialog = new PasscodeSettingDialog(nullptr, nullptr);
    dialog->findChild<QLineEdit *>(QStringLiteral("passcodeLineEdit"))->setText(u"0042"_qs);
    // One digit shorter than the entry above, so the two fields differ as they do while the repeat
    // is still being typed.
    dialog->findChild<QLineEdit *>(QStringLiteral("validateLineEdit"))->setText(u"004"_qs);
    return Screenshots::of(dialog);
});

const bool authorize = Screenshots::add("passcode-authorize", [] {
    auto *scene = new MachineScene(SimulatedEngraver::Model::Nibbet, "1.5.0");
    auto *dialog = new AuthorizeDialog(scene->machine.get(), nullptr);
    // With load set to false the dialog is shown without waiting for a configuration update.
    Screenshots::Scene shown = scene->show(dialog, false);
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("passCodeEdit"));
    // Four characters, one of them a letter, so the entry is wrong by its content and not by its
    // length.
    edit->setText(u"12a4"_qs);
    // As after OK with an entry that is not four digits.
    dialog->findChild<QPushButton *>(QStringLiteral("acceptButton"))->click();
    return shown;
});

} // namespace

// Scenes of the job dialogs: progress while a job runs and while the machine rests at its
// automatic interval, the confirmation before a start and the bottom-cover warning.

#include "screenshots.h"

#include <confirmprocessdialog.h>
#include <drawerwarningdialog.h>
#include <progressdialog.h>

#include <machine/machine.h>

#include <QTimer>

#include <memory>
#include <optional>

namespace {

// Owns a machine facade that finds nothing and the progress dialog that listens to it; the
// report comes once the dialog is up, since showing it starts it afresh.
class ProgressScene : public QWidget
{
public:
    // report: the machine's status once the dialog is up; none for a job that runs.
    explicit ProgressScene(std::optional<GrblControlState> report)
    {
        DiscoveryEnvironment environment;
        environment.listPorts = [] {
            return QList<SerialPortEntry>{};
        };
        machine = std::make_unique<Machine>(&createMachineBehavior, environment);
        dialog = new ProgressDialog(this, machine.get());
        QTimer::singleShot(100, this, [this, report] {
            emit machine->processRateUpdated(0.456, 0.62, 754);
            if (report) {
                MachineState state;
                state.setPortState(MachineState::Open);
                state.setProcessState(MachineState::Processing);
                state.setMachineState(*report);
                machine->machineStateUpdated(state);
            }
        });
    }
    ~ProgressScene() override { delete dialog; }

    std::unique_ptr<Machine> machine;
    ProgressDialog *dialog = nullptr;
};

Screenshots::Scene progressScene(std::optional<GrblControlState> report = std::nullopt)
{
    auto *scene = new ProgressScene(report);
    return Screenshots::Scene{std::unique_ptr<QWidget>(scene), scene->dialog};
}

const bool progress = Screenshots::add("progress-dialog", [] { return progressScene(); });

const bool progressInterval = Screenshots::add("progress-dialog-interval", [] {
    GrblControlState report;
    report.autoIntervalPause = true;
    return progressScene(report);
});

// The longest status lines: a hold raised at the machine, and a resume it dropped.
const bool progressHeld = Screenshots::add("progress-dialog-held", [] {
    GrblControlState report;
    report.userPause = true;
    report.machineHold = QStringLiteral("Hold:0");
    return progressScene(report);
});

const bool progressDropped = Screenshots::add("progress-dialog-resume-dropped", [] {
    GrblControlState report;
    report.userPause = true;
    report.resumeDropped = true;
    return progressScene(report);
});

const bool confirm = Screenshots::add("confirm-process", [] {
    auto *dialog = new ConfirmProcessDialog;
    dialog->setMachineType(MachineType::TolvarLaserCo2);
    return Screenshots::of(dialog);
});

const bool confirmDiode = Screenshots::add("confirm-process-diode", [] {
    auto *dialog = new ConfirmProcessDialog;
    dialog->setMachineType(MachineType::TolvarLaserMini);
    return Screenshots::of(dialog);
});

const bool drawer = Screenshots::add("drawer-warning",
                                     [] { return Screenshots::of(new DrawerWarningDialog); });

} // namespace

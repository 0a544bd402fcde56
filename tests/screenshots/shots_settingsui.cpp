// Scenes of the preference editors: the scan-correction table and its row dialog, and the
// preferences dialog on a store of its own (test-mode folders, nothing saved).

#include "screenshots.h"

#include <setting/usersetting.h>
#include <settingsui/scancorrectioninputdialog.h>
#include <settingsui/scancorrectionwidget.h>
#include <settingsui/usersettingdialog.h>

#include <QStandardPaths>
#include <QTabWidget>

namespace {

const bool scanTable = Screenshots::add("scan-correction", [] {
    auto *widget = new ScanCorrectionWidget;
    ScanCorrectionValue value;
    value.setEnabled(true);
    // Three rows in rising order of their first number.
    value.x() = {{1000, 0.05}, {3000, 0.18}, {6000, 0.42}};
    widget->setValue(value);
    return Screenshots::of(widget);
});

const bool scanRow = Screenshots::add("scan-correction-row", [] {
    auto *dialog = new ScanCorrectionInputDialog;
    // The same pair as the second row of the table scene, so the two pictures belong together.
    dialog->setValues(3000, 0.18);
    return Screenshots::of(dialog);
});

// Owns the store the dialog shows, so that it outlives the dialog.
class PreferencesScene : public QWidget
{
public:
    // Fills a store of its own, makes it the global instance and then builds the dialog on it. The
    // argument is a zero-based tab index.
    explicit PreferencesScene(int tab = 0)
    {
        QStandardPaths::setTestModeEnabled(true);
        previous = UserSetting::instance;
        UserSetting::instance = &setting;
        setting.setMachineType(MachineType::TolvarLaserMini);
        setting.setLaserType(LaserType::TolvarDL3_5W);
        ScanCorrectionValue scan;
        scan.setEnabled(true);
        // The same three rows as in the scene of the table alone.
        scan.x() = {{1000, 0.05}, {3000, 0.18}, {6000, 0.42}};
        setting.setScanCorrectionValue(scan);
        setting.setAutoInterval(true, 1800, 300);
        dialog = new UserSettingDialog(this);
        // Makes the child dialog a window of its own, so that it can be shown without its parent.
        dialog->setWindowFlag(Qt::Window);
        // The lookup by object name is not checked, so the name must match the dialog's tab
        // widget.
        dialog->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(tab);
    }
    ~PreferencesScene() override
    {
        // Deleted by hand, because QWidget would remove its children only after the member setting
        // has been destroyed, and the dialog works on that store.
        delete dialog;
        UserSetting::instance = previous;
    }
    UserSetting setting;
    UserSetting *previous = nullptr;
    UserSettingDialog *dialog = nullptr;
};

// Indexes 0 to 5 are registered below as machine, unit display, processing, correction, import and
// other. A change in the order of the tabs would put the pictures under the wrong names.
Screenshots::Scene preferencesOn(int tab)
{
    auto *scene = new PreferencesScene(tab);
    return Screenshots::Scene{std::unique_ptr<QWidget>(scene), scene->dialog};
}

const bool machineTab = Screenshots::add("preferences-machine", [] { return preferencesOn(0); });
const bool unitTab = Screenshots::add("preferences-unit-display", [] { return preferencesOn(1); });
const bool processingTab
        = Screenshots::add("preferences-processing", [] { return preferencesOn(2); });
const bool correctionTab
        = Screenshots::add("preferences-correction", [] { return preferencesOn(3); });
const bool importTab = Screenshots::add("preferences-import", [] { return preferencesOn(4); });
const bool otherTab = Screenshots::add("preferences-other", [] { return preferencesOn(5); });

} // namespace

#pragma once

#include <machine/machineinfo.h>

#include <QDialog>

#include <functional>
#include <memory>

class QShowEvent;
class Ui_UserSettingDialog;

// The preferences. Every edit goes straight into UserSetting::instance, so the rest of the
// program sees it while the dialog is open; OK saves the store, Cancel reloads it from its file.
// The store is the only model: the controls are views of its values and are filled with their
// signals blocked, so showing the dialog never writes anything back.
class UserSettingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UserSettingDialog(QWidget *parent = nullptr);
    ~UserSettingDialog() override;

    // The first-run wizard's machine step: only the machine tab can be used.
    void setOnlyMachineTypeMode();

    // Tells the user that something failed (a save, a scan-correction file); the default shows
    // a message box.
    using ErrorReporter = std::function<void(const QString &title, const QString &text)>;
    void setErrorReporter(ErrorReporter reporter);

    // Asks for a file (caption, proposed folder or name, filter) and returns the chosen path,
    // empty when the user cancelled. The defaults are the platform's file dialogs; tests answer
    // here instead of chasing a modal window.
    using FileChooser = std::function<QString(const QString &caption, const QString &proposed,
                                              const QString &filter)>;
    void setOpenFileChooser(FileChooser chooser);
    void setSaveFileChooser(FileChooser chooser);

    void createMachineTypeComboBox();
    void setMachineTypeConboBox(MachineType type);
    void createLaserTypeComboBox();
    void setDriverPowerToDefault();
    void createDisplayUnitComboBox();
    void createSeekModeComboBox();
    void createEngraveDirectionCombobox();
    void createDxfImportUnitCombobox();

public slots:
    void setMachineType(int);
    void setLaserType(int);
    void setDisplayUnit(int index);
    void setSeekMode(int index);
    void setEngraveDirection(int index);
    void setWorkArea();
    void setExpansion();
    void setXAxisAngle();
    void setScanCorrectionValue();
    void setAutoInterval();
    void onAutoIntervalToggled(bool on);
    void setDriverPower();
    void setAutoPathJoin();
    void setOpenEditorOnRasterImport(bool open);
    void setDxfImportScaleAndUnit();
    void onUseCustomDriverPowerToggled(bool on);
    void onDisplayGridToggled(bool on);
    void onGridLineSpacingEdited();
    void onGridSubdivisionsEdited();
    void onDefaultLaserPowerEdited();
    void onExpansionResetButtonPushed();
    void onXAxisTiltResetButtonPushed();
    void onDefaultModeSeekSpeedEdited();
    void onMaintenanceSeekSpeedEdited();
    void onUseSubpathIterationToggled(bool on);
    void onEnableAutoUpdateCheckToggled(bool on);
    void onShowPreviewDirectionCheckToggled(bool on);
    void onShowPreviewSeekLineCheckToggled(bool on);
    void onPreviewFeedWidthEdited();
    void onDisplayUnitSettingChanged();
    void onDisplayLanguageSettingChanged(int index);
    void onAccepted();
    void onRejected();
    void updateValues();

    void onImportScanCorrectionButtonPushed();
    void onExportScanCorrectionButtonPushed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setupSignalSlotConnections();
    void applyGridSpacingOfUnit();
    void applyModelDependentForm();

    std::unique_ptr<Ui_UserSettingDialog> ui;
    ErrorReporter m_reportError;
    FileChooser m_chooseOpenFile;
    FileChooser m_chooseSaveFile;
};

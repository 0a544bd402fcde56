#pragma once

#include <machine/machineinfo.h>

#include <QDialog>

#include <functional>

class BlowComboBox;
class HatchComboBox;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QStackedWidget;
class QTabWidget;
class ScanCorrectionWidget;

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
    void buildForm();
    QWidget *buildMachineTab();
    QWidget *buildUnitDisplayTab();
    QWidget *buildProcessingTab();
    QWidget *buildCorrectionTab();
    QWidget *buildImportTab();
    QWidget *buildOtherTab();
    void setupSignalSlotConnections();
    void applyGridSpacingOfUnit();
    void applyModelDependentForm();

    QTabWidget *m_tabWidget = nullptr;

    // Machine
    QComboBox *m_modelForm = nullptr;
    QComboBox *m_laserForm = nullptr;
    QGroupBox *m_groupWorkArea = nullptr;
    QLineEdit *m_areaWidth = nullptr;
    QLineEdit *m_areaHeight = nullptr;
    QGroupBox *m_groupDriverPower = nullptr;
    QCheckBox *m_useCustomDriverPower = nullptr;
    QFrame *m_driverPowerFrame = nullptr;
    QLineEdit *m_driverPowerX = nullptr;
    QLineEdit *m_driverPowerY = nullptr;

    // Unit / Display
    QComboBox *m_unitForm = nullptr;
    QCheckBox *m_displayGrid = nullptr;
    QLineEdit *m_gridLineSpacing = nullptr;
    QLineEdit *m_gridSubdivisions = nullptr;
    QCheckBox *m_showPreviewDirection = nullptr;
    QCheckBox *m_showPreviewSeekLine = nullptr;
    QLineEdit *m_previewFeedWidth = nullptr;

    // Processing
    QComboBox *m_seekModeForm = nullptr;
    QLineEdit *m_defaultModeSeekSpeedEdit = nullptr;
    QStackedWidget *m_seekModeGuideStackWidget = nullptr;
    QLineEdit *m_maintenanceSeekSpeedEdit = nullptr;
    QCheckBox *m_useSubpathIteration = nullptr;
    QComboBox *m_engraveVerDirectionForm = nullptr;

    // Correction
    QLineEdit *m_expansionX = nullptr;
    QLineEdit *m_expansionY = nullptr;
    QPushButton *m_expansionResetButton = nullptr;
    QLineEdit *m_xAxisAngle = nullptr;
    QPushButton *m_xAxisTiltResetButton = nullptr;
    ScanCorrectionWidget *m_scanCorrectionWidget = nullptr;
    QPushButton *m_importScanCorrectionButton = nullptr;
    QPushButton *m_exportScanCorrectionButton = nullptr;

    // Import
    QCheckBox *m_autoPathJoin = nullptr;
    QLineEdit *m_autoPathJoinDistance = nullptr;
    QLineEdit *m_dxfImportScale = nullptr;
    QComboBox *m_dxfImportUnit = nullptr;
    QCheckBox *m_openEditorOnRasterImport = nullptr;
    QLineEdit *m_defaultLaserPower = nullptr;
    QLineEdit *m_defaultLaserPitch = nullptr;
    HatchComboBox *m_defaultLaserPattern = nullptr;
    QLineEdit *m_defaultLaserSpeed = nullptr;
    QLineEdit *m_defaultLaserDpi = nullptr;
    QLineEdit *m_defaultLaserTimes = nullptr;
    BlowComboBox *m_defaultLaserBlow = nullptr;
    QFrame *m_frameBlow = nullptr;

    // Other
    QCheckBox *m_enableAutoInterval = nullptr;
    QFrame *m_autoIntervalValuesFrame = nullptr;
    QLineEdit *m_processingDuration = nullptr;
    QLineEdit *m_intervalDuration = nullptr;
    QCheckBox *m_enableAutoUpdateCheck = nullptr;
    QComboBox *m_displayLocale = nullptr;

    ErrorReporter m_reportError;
    FileChooser m_chooseOpenFile;
    FileChooser m_chooseSaveFile;
};

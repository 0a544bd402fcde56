#pragma once

#include <machine/machineinfo.h>

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QTabWidget;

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

    // Tells the user that the preferences could not be saved; the default shows a message box.
    using ErrorReporter = std::function<void(const QString &title, const QString &text)>;
    void setErrorReporter(ErrorReporter reporter);

    void createMachineTypeComboBox();
    void setMachineTypeConboBox(MachineType type);
    void createLaserTypeComboBox();
    void setDriverPowerToDefault();

public slots:
    void setMachineType(int);
    void setLaserType(int);
    void setWorkArea();
    void setDriverPower();
    void onUseCustomDriverPowerToggled(bool on);
    void onAccepted();
    void onRejected();
    void updateValues();

private:
    void buildForm();

    QTabWidget *m_tabWidget = nullptr;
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
    ErrorReporter m_reportError;
};

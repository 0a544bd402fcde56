#pragma once

#include <document/blow.h>
#include <document/hatch.h>

#include <QList>
#include <QWidget>

class BlowComboBox;
class HatchComboBox;
class LaserParameter;
class PresetParameterForm;
class QAbstractSlider;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTabWidget;
class QUndoStack;
class UserParameterForm;

// The popup in which the user sets the laser settings of the items chosen in the item list.
// It shows the clicked item's values (the main target) and every edit reaches all targets as
// one undo command. It owns no document data.
class ParameterSettingPanel : public QWidget
{
    Q_OBJECT

public:
    // Dragging a slider moves the value in these steps.
    static constexpr int SpeedSliderDrugStep = 50;
    static constexpr int PowerSliderDrugStep = 5;

    ParameterSettingPanel(QUndoStack *undoStack, QWidget *parent = nullptr);
    ~ParameterSettingPanel() override;

    void setTargetParameter(const QList<LaserParameter *> &targets, LaserParameter *main);
    void setTargetParameter(LaserParameter *parameter);
    void removeTargetParameter();
    LaserParameter *mainTarget() const { return m_mainTarget; }
    QList<LaserParameter *> targets() const { return m_targets; }

    // Chooses the hatch page (pitch and pattern) or the dpi page of the lower left area.
    void setPitchEditable(bool editable);
    void setDpiEditable(bool editable);

    QTabWidget *tabWidget() const { return m_tabWidget; }
    QCheckBox *enableSwitch() const { return m_enableSwitch; }
    QPushButton *saveButton() const { return m_saveButton; }
    QFrame *blowFrame() const { return m_blowFrame; }
    BlowComboBox *blowForm() const { return m_blowForm; }
    QLineEdit *speedForm() const { return m_speedForm; }
    QSlider *speedSlider() const { return m_speedSlider; }
    QLineEdit *powerForm() const { return m_powerForm; }
    QSlider *powerSlider() const { return m_powerSlider; }
    QLineEdit *timesForm() const { return m_timesForm; }
    QStackedWidget *advancedStackedWidget() const { return m_advancedStackedWidget; }
    QLineEdit *pitchForm() const { return m_pitchForm; }
    HatchComboBox *patternForm() const { return m_patternForm; }
    QLineEdit *dpiForm() const { return m_dpiForm; }
    QLabel *dpiLabel() const { return m_dpiLabel; }
    QLabel *pitchLabel() const { return m_pitchLabel; }
    PresetParameterForm *presetForm() const { return m_presetForm; }
    UserParameterForm *userForm() const { return m_userForm; }

signals:
    void panelHidden();

public slots:
    void updateUIValues();
    void onEditFinished();
    void applyParameter(int speed, int power, int times, int dpi, Hatch hatch, Blow blow);
    void onSaveButtonPushed();
    void speedSliderMoved(int value);
    void powerSliderMoved(int value);
    void onTabChange(int index);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildForm();
    QWidget *buildManualPage();
    void correctSliderAction(QSlider *slider, int action);
    // Pushes one command giving every target the value, unless every target holds it already
    // (after the clamps), so an unchanged field does not mark the project changed.
    void pushValue(int speed, int power, int times, int dpi, Hatch hatch, Blow blow, bool enable);

    QUndoStack *m_undoStack = nullptr;
    LaserParameter *m_mainTarget = nullptr;
    QList<LaserParameter *> m_targets;

    QTabWidget *m_tabWidget = nullptr;
    QCheckBox *m_enableSwitch = nullptr;
    QPushButton *m_saveButton = nullptr;
    QFrame *m_blowFrame = nullptr;
    BlowComboBox *m_blowForm = nullptr;
    QLineEdit *m_speedForm = nullptr;
    QSlider *m_speedSlider = nullptr;
    QLineEdit *m_powerForm = nullptr;
    QSlider *m_powerSlider = nullptr;
    QLineEdit *m_timesForm = nullptr;
    QStackedWidget *m_advancedStackedWidget = nullptr;
    QLabel *m_pitchLabel = nullptr;
    QLabel *m_pitchUnitLabel = nullptr;
    QLineEdit *m_pitchForm = nullptr;
    HatchComboBox *m_patternForm = nullptr;
    QLabel *m_dpiLabel = nullptr;
    QLineEdit *m_dpiForm = nullptr;
    QFrame *m_presetFormFrame = nullptr;
    QFrame *m_userFormFrame = nullptr;
    PresetParameterForm *m_presetForm = nullptr;
    UserParameterForm *m_userForm = nullptr;
};

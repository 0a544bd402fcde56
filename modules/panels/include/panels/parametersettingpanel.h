#pragma once

#include <document/blow.h>
#include <document/hatch.h>

#include <QList>
#include <QWidget>

#include <memory>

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
class Ui_ParameterSettingPanel;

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
    // Changes the parameters an edit reaches while the main target, and what the fields show,
    // stay; the main target is among them.
    void setTargets(const QList<LaserParameter *> &targets);
    void removeTargetParameter();
    LaserParameter *mainTarget() const { return m_mainTarget; }
    QList<LaserParameter *> targets() const { return m_targets; }

    // Chooses the hatch page (pitch and pattern) or the dpi page of the lower left area.
    void setPitchEditable(bool editable);
    void setDpiEditable(bool editable);

    QTabWidget *tabWidget() const;
    QCheckBox *enableSwitch() const;
    QPushButton *saveButton() const;
    QFrame *blowFrame() const;
    BlowComboBox *blowForm() const;
    QLineEdit *speedForm() const;
    QSlider *speedSlider() const;
    QLineEdit *powerForm() const;
    QSlider *powerSlider() const;
    QLineEdit *timesForm() const;
    QStackedWidget *advancedStackedWidget() const;
    QLineEdit *pitchForm() const;
    HatchComboBox *patternForm() const;
    QLineEdit *dpiForm() const;
    QLabel *dpiLabel() const;
    QLabel *pitchLabel() const;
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
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void correctSliderAction(QSlider *slider, int action);
    // Pushes one command giving every target the value, unless every target holds it already
    // (after the clamps), so an unchanged field does not mark the project changed.
    void pushValue(int speed, int power, int times, int dpi, Hatch hatch, Blow blow, bool enable);

    std::unique_ptr<Ui_ParameterSettingPanel> ui;
    QUndoStack *m_undoStack = nullptr;
    LaserParameter *m_mainTarget = nullptr;
    QList<LaserParameter *> m_targets;

    PresetParameterForm *m_presetForm = nullptr;
    UserParameterForm *m_userForm = nullptr;
};

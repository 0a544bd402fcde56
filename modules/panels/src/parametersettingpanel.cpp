/*
 * Shows the values of one main laser parameter and writes edits to a whole list of targets through
 * the undo stack. Fields, sliders, combo boxes and the check box lead to one handler that reads
 * all of them, while the preset and user forms hand in complete sets of values. Both ways meet in
 * one function that pushes a command only if some target would change, after which the widgets are
 * refilled from the main target. A main target has to be set first: without one, edits, applied
 * presets and saving do nothing.
 */
#include "parametersettingpanel.h"

#include "presetparameterform.h"
#include "userparametereditdialog.h"
#include "userparameterform.h"

#include "ui_parametersettingpanel.h"

#include <canvas/parametercommand.h>
#include <document/laserparameter.h>
#include <widgets/blowcombobox.h>
#include <widgets/hatchcombobox.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QUndoStack>

#include <cmath>

namespace {

// A field's integer, or the fallback when the text is none (or beyond 32 bits).
int integerOr(const QLineEdit *field, int fallback)
{
    bool ok = false;
    const int value = field->text().toInt(&ok);
    return ok ? value : fallback;
}

// Rounds to the nearest multiple of the step, halves away from zero.
int snapped(int value, int step)
{
    // With a step of 50, 1274 is 25.48 steps and gives 1250, while 1275 is 25.5 steps and gives
    // 1300. The result may lie outside the range of the slider.
    return int(std::lround(double(value) / step)) * step;
}

} // namespace

ParameterSettingPanel::ParameterSettingPanel(QUndoStack *undoStack, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui_ParameterSettingPanel>())
    , m_undoStack(undoStack)
{
    // Creates the frames that the two forms below take as their parents, so it has to come first.
    ui->setupUi(this);
    m_userForm = new UserParameterForm(ui->userFormFrame);
    m_presetForm = new PresetParameterForm(ui->presetFormFrame);

    // The speed limit is the configured machine's.
    ui->speedSlider->setRange(LaserParameter::MinSpeed, LaserParameter::MaxSpeed);
    ui->powerSlider->setRange(LaserParameter::MinPower, LaserParameter::MaxPower);

    // The event filter on these fields lets the undo and redo keys through to the window, see
    // eventFilter.
    for (QLineEdit *edit :
         {ui->speedForm, ui->powerForm, ui->timesForm, ui->dpiForm, ui->pitchForm}) {
        connect(edit, &QLineEdit::editingFinished, this, &ParameterSettingPanel::onEditFinished);
        edit->installEventFilter(this);
    }
    connect(ui->patternForm, &QComboBox::currentIndexChanged, this,
            &ParameterSettingPanel::onEditFinished);
    connect(ui->blowForm, &QComboBox::currentIndexChanged, this,
            &ParameterSettingPanel::onEditFinished);
    // The clicked signal comes from the user only, so setChecked in updateUIValues does not lead
    // back here and needs no signal blocker.
    connect(ui->enableSwtich, &QCheckBox::clicked, this, &ParameterSettingPanel::onEditFinished);
    for (QSlider *each : {ui->speedSlider, ui->powerSlider}) {
        // A drag is written once, when the handle is released; until then sliderMoved changes only
        // what is displayed, so one drag makes one undo step.
        connect(each, &QSlider::sliderReleased, this, &ParameterSettingPanel::onEditFinished);
        connect(each, &QSlider::actionTriggered, this,
                [this, each](int action) { correctSliderAction(each, action); });
    }
    connect(ui->speedSlider, &QSlider::sliderMoved, this, &ParameterSettingPanel::speedSliderMoved);
    connect(ui->powerSlider, &QSlider::sliderMoved, this, &ParameterSettingPanel::powerSliderMoved);
    connect(ui->saveButton, &QPushButton::clicked, this,
            &ParameterSettingPanel::onSaveButtonPushed);
    connect(m_presetForm, &PresetParameterForm::applyParameter, this,
            &ParameterSettingPanel::applyParameter);
    connect(m_userForm, &UserParameterForm::applyParameter, this,
            &ParameterSettingPanel::applyParameter);
    // The user form can ask for the panel while it is hidden; saving a new parameter shows it in
    // the same way.
    connect(m_userForm, &UserParameterForm::openPanelRequest, this, &QWidget::show);
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &ParameterSettingPanel::onTabChange);
}

ParameterSettingPanel::~ParameterSettingPanel()
{
    // A field that holds the focus finishes its edit as the closing window takes the focus
    // away, when only the widget part of this panel is left: the edit must not reach it then.
    for (QLineEdit *edit :
         {ui->speedForm, ui->powerForm, ui->timesForm, ui->dpiForm, ui->pitchForm})
        disconnect(edit, nullptr, this, nullptr);
}

QTabWidget *ParameterSettingPanel::tabWidget() const
{
    return ui->tabWidget;
}

QCheckBox *ParameterSettingPanel::enableSwitch() const
{
    return ui->enableSwtich;
}

QPushButton *ParameterSettingPanel::saveButton() const
{
    return ui->saveButton;
}

QFrame *ParameterSettingPanel::blowFrame() const
{
    return ui->blowFrame;
}

BlowComboBox *ParameterSettingPanel::blowForm() const
{
    return ui->blowForm;
}

QLineEdit *ParameterSettingPanel::speedForm() const
{
    return ui->speedForm;
}

QSlider *ParameterSettingPanel::speedSlider() const
{
    return ui->speedSlider;
}

QLineEdit *ParameterSettingPanel::powerForm() const
{
    return ui->powerForm;
}

QSlider *ParameterSettingPanel::powerSlider() const
{
    return ui->powerSlider;
}

QLineEdit *ParameterSettingPanel::timesForm() const
{
    return ui->timesForm;
}

QStackedWidget *ParameterSettingPanel::advancedStackedWidget() const
{
    return ui->advancedStackedWidget;
}

QLineEdit *ParameterSettingPanel::pitchForm() const
{
    return ui->pitchForm;
}

HatchComboBox *ParameterSettingPanel::patternForm() const
{
    return ui->patternForm;
}

QLineEdit *ParameterSettingPanel::dpiForm() const
{
    return ui->dpiForm;
}

QLabel *ParameterSettingPanel::dpiLabel() const
{
    return ui->dpiLabel;
}

QLabel *ParameterSettingPanel::pitchLabel() const
{
    return ui->pitchLabel;
}

// The main parameter supplies the values shown, and the targets receive the edits. A null main
// leaves the panel without any target.
void ParameterSettingPanel::setTargetParameter(const QList<LaserParameter *> &targets,
                                               LaserParameter *main)
{
    // Drops the connections to the former main parameter first; otherwise setting the same one
    // twice would refresh the widgets twice for each change.
    removeTargetParameter();
    m_mainTarget = main;
    if (!m_mainTarget)
        return;
    m_targets = targets;
    // Changes made elsewhere, such as by undo and redo, reach the widgets through this signal.
    connect(m_mainTarget, &LaserParameter::valueChanged, this,
            &ParameterSettingPanel::updateUIValues);
    // A parameter deleted with its item must not be edited through a stale pointer.
    connect(m_mainTarget, &QObject::destroyed, this, &ParameterSettingPanel::removeTargetParameter);
    updateUIValues();
}

void ParameterSettingPanel::setTargetParameter(LaserParameter *parameter)
{
    setTargetParameter(QList<LaserParameter *>{parameter}, parameter);
}

// Replaces the parameters that edits go to while the main one, its connections and the values
// shown stay as they are. Without a main parameter the list is ignored.
void ParameterSettingPanel::setTargets(const QList<LaserParameter *> &targets)
{
    if (m_mainTarget)
        m_targets = targets;
}

// Also runs as the slot for destroyed, when the main parameter is only a QObject any more: it may
// be disconnected here, but its values must not be read. The widgets keep their last text.
void ParameterSettingPanel::removeTargetParameter()
{
    if (!m_mainTarget)
        return;
    disconnect(m_mainTarget, nullptr, this, nullptr);
    m_mainTarget = nullptr;
    m_targets.clear();
}

void ParameterSettingPanel::updateUIValues()
{
    if (!m_mainTarget)
        return;
    // Without the blockers on the combo boxes, filling one would emit currentIndexChanged and run
    // onEditFinished halfway through, when the widgets after it still show the former target, and
    // those old values would be pushed to the new targets. The line edits need none, since setText
    // does not emit editingFinished.
    const QSignalBlocker speedBlocker(ui->speedSlider);
    const QSignalBlocker powerBlocker(ui->powerSlider);
    const QSignalBlocker patternBlocker(ui->patternForm);
    const QSignalBlocker blowBlocker(ui->blowForm);
    ui->speedSlider->setValue(m_mainTarget->speed());
    ui->speedForm->setText(QString::number(m_mainTarget->speed()));
    ui->powerSlider->setValue(m_mainTarget->power());
    ui->powerForm->setText(QString::number(m_mainTarget->power()));
    ui->timesForm->setText(QString::number(m_mainTarget->times()));
    ui->dpiForm->setText(QString::number(m_mainTarget->dpi()));
    ui->pitchForm->setText(QString::number(m_mainTarget->hatch().pitch(), 'f', 2));
    ui->patternForm->setHatchPattern(m_mainTarget->hatch().pattern());
    ui->blowForm->setBlowPower(m_mainTarget->blow().power());
    ui->enableSwtich->setChecked(m_mainTarget->enable());
}

// Reads every widget, whichever one was edited, so with several targets a single edit gives all of
// them the complete set of values shown. A field without a readable number falls back to the value
// of the main target.
void ParameterSettingPanel::onEditFinished()
{
    if (!m_mainTarget)
        return;
    const int speed = integerOr(ui->speedForm, m_mainTarget->speed());
    const int power = integerOr(ui->powerForm, m_mainTarget->power());
    const int times = integerOr(ui->timesForm, m_mainTarget->times());
    const int dpi = integerOr(ui->dpiForm, m_mainTarget->dpi());
    bool ok = false;
    // The pitch goes through three stages: parsed, replaced by the stored one if it is no finite
    // number, then rounded to the text shown. Typing 0.126 gives 0.13.
    double pitch = ui->pitchForm->text().toDouble(&ok);
    // "nan" and "inf" read as numbers; a setting never holds one.
    if (!ok || !std::isfinite(pitch))
        pitch = m_mainTarget->hatch().pitch();
    // The field shows two decimals, as the project file keeps them: the value kept is the one
    // shown, so the job is the same before the project is saved and after it is opened again.
    pitch = QString::number(pitch, 'f', 2).toDouble();
    pushValue(speed, power, times, dpi, Hatch(ui->patternForm->currentHatchPattern(), pitch),
              Blow(ui->blowForm->currentBlowPower()), ui->enableSwtich->isChecked());
    // Needed even if nothing was pushed: text that was refused or clamped would otherwise stay in
    // the field, as no valueChanged comes to replace it.
    updateUIValues();
}

// Takes a complete set from the preset or user form. These carry no enable flag, so the one of the
// main target is passed on, and it goes to all targets.
void ParameterSettingPanel::applyParameter(int speed, int power, int times, int dpi, Hatch hatch,
                                           Blow blow)
{
    if (!m_mainTarget)
        return;
    pushValue(speed, power, times, dpi, hatch, blow, m_mainTarget->enable());
    updateUIValues();
}

void ParameterSettingPanel::pushValue(int speed, int power, int times, int dpi, Hatch hatch,
                                      Blow blow, bool enable)
{
    // The values as the targets would hold them, clamped by the machine's limits.
    LaserParameter clamped;
    // A scratch parameter does the clamping, so that the comparison below sees what a target would
    // end up with. A power typed above the maximum counts as no change for a target already at the
    // maximum.
    clamped.setValues(speed, power, times, dpi, hatch, blow, enable);
    const LaserParameterValue value = clamped.value();
    const bool changes
            = std::any_of(m_targets.cbegin(), m_targets.cend(), [&](const LaserParameter *target) {
                  return target && !(target->value() == value);
              });
    // Leaving a field without changing it also finishes an edit; this check keeps such edits from
    // filling the undo stack with empty steps.
    if (!changes || !m_undoStack)
        return;
    // The stack takes ownership of the command. The command gets the values as passed in, not the
    // clamped copy used for comparing.
    m_undoStack->push(new ParameterCommand(
            m_targets, LaserParameterValue(speed, power, times, dpi, hatch, blow, enable)));
}

// Saves a copy of the main target's values as a new user parameter. The dialog works on its own
// copy, so changes made in it go to the user form and leave the targets alone.
void ParameterSettingPanel::onSaveButtonPushed()
{
    if (!m_mainTarget)
        return;
    UserParameterEditDialog dialog;
    dialog.setModal(true);
    dialog.createNewParameter(m_mainTarget->speed(), m_mainTarget->power(), m_mainTarget->times(),
                              m_mainTarget->dpi(), m_mainTarget->hatch(), m_mainTarget->blow());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Belongs to the dialog, so it is used only while the dialog exists. The main target is not
    // read again after exec, whose event loop may have changed it.
    const LaserParameter *edited = dialog.editedParameter();
    m_userForm->createUserParameter(edited->name(), edited->description(), edited->speed(),
                                    edited->power(), edited->times(), edited->dpi(),
                                    edited->hatch(), edited->blow());
    show();
    ui->tabWidget->setCurrentWidget(ui->userTab);
}

// Snaps the handle and shows the number while dragging. Nothing is written to the targets until
// sliderReleased runs onEditFinished, which reads the text set here, and clamping happens there
// too.
void ParameterSettingPanel::speedSliderMoved(int value)
{
    const int step = snapped(value, SpeedSliderDrugStep);
    // Setting the value while the handle is held down would emit sliderMoved again and call this
    // function from within itself.
    const QSignalBlocker blocker(ui->speedSlider);
    ui->speedSlider->setValue(step);
    ui->speedForm->setText(QString::number(step));
}

void ParameterSettingPanel::powerSliderMoved(int value)
{
    // Same course as for the speed, with a step of its own.
    const int step = snapped(value, PowerSliderDrugStep);
    const QSignalBlocker blocker(ui->powerSlider);
    ui->powerSlider->setValue(step);
    ui->powerForm->setText(QString::number(step));
}

void ParameterSettingPanel::correctSliderAction(QSlider *slider, int action)
{
    // Only dragging the handle changes a value; a click in the groove would step it unseen.
    if (action == QAbstractSlider::SliderMove || !m_mainTarget)
        return;
    const int current = slider == ui->speedSlider ? m_mainTarget->speed() : m_mainTarget->power();
    // When actionTriggered is emitted, the slider has moved its position but not yet taken it over
    // as its value; putting the position back here therefore cancels the step.
    slider->setSliderPosition(current);
}

// Taking the focus away from a field makes it finish its edit, so a number typed before switching
// tabs is committed.
void ParameterSettingPanel::onTabChange(int)
{
    setFocus(Qt::OtherFocusReason);
}

// The pitch and the dpi widgets are on different pages of one stack, so the later of the two calls
// decides which page shows, even when it passes false.
void ParameterSettingPanel::setPitchEditable(bool editable)
{
    ui->advancedStackedWidget->setCurrentIndex(0);
    for (QWidget *widget : std::initializer_list<QWidget *>{ui->pitchLabel, ui->pitchForm,
                                                            ui->patternForm, ui->pitchUnitLabel})
        widget->setVisible(editable);
    // Has to follow the loop, which would otherwise show the pattern box again.
    if (!LaserParameter::EnableVerticalHatching)
        ui->patternForm->setVisible(false);
}

void ParameterSettingPanel::setDpiEditable(bool editable)
{
    ui->advancedStackedWidget->setCurrentIndex(1);
    ui->dpiLabel->setVisible(editable);
    ui->dpiForm->setVisible(editable);
}

bool ParameterSettingPanel::eventFilter(QObject *watched, QEvent *event)
{
    // A field claims the undo and redo keys even with nothing of its own to take back, and it has
    // nothing once its edit is done (showing the stored value clears its history): the keys then
    // go on to the window's Undo and Redo, which take back the edit itself.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *field = qobject_cast<QLineEdit *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        if (field
            && ((key->matches(QKeySequence::Undo) && !field->isUndoAvailable())
                || (key->matches(QKeySequence::Redo) && !field->isRedoAvailable()))) {
            // Returning true keeps the field from claiming the key, and the ignored event tells Qt
            // to go on looking for a shortcut that matches.
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ParameterSettingPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The maximum set in the constructor may be out of date by now, as it depends on the
    // configured machine, so it is taken anew at each showing.
    ui->speedSlider->setMaximum(LaserParameter::MaxSpeed);
    ui->blowFrame->setVisible(LaserParameter::EnableBlowerSetting);
}

void ParameterSettingPanel::closeEvent(QCloseEvent *event)
{
    // Closing a panel that is already hidden must not announce panelHidden a second time.
    if (isHidden())
        return;
    QWidget::closeEvent(event);
    emit panelHidden();
}

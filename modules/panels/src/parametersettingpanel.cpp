#include "parametersettingpanel.h"

#include "presetparameterform.h"
#include "userparametereditdialog.h"
#include "userparameterform.h"

#include <canvas/parametercommand.h>
#include <document/laserparameter.h>
#include <widgets/blowcombobox.h>
#include <widgets/hatchcombobox.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QUndoStack>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char *const PanelStyle
        = "QTabWidget::pane { background-color: #e2e2e2; border: none; }"
          // The bar measures its labels in its own font: given only to the tabs, the size
          // would make them narrower than the bar thinks its labels are, and elide them.
          "QTabBar { font-size: 13px; }"
          "QTabBar::tab { background-color: #cccccc; font-size: 13px; padding: 6px;"
          " min-width: 80px; }"
          "QTabBar::tab:selected { background-color: #587499; color: white; }"
          "QFrame#manualFrame, QFrame#userFormFrame, QFrame#presetFormFrame {"
          " background-color: white; }"
          "QLabel { font-size: 14px; color: #333333; }"
          "QLabel:disabled { color: #dddddd; }"
          "QLabel#speedUnitLabel, QLabel#powerUnitLabel, QLabel#pitchUnitLabel {"
          " font-size: 10px; color: grey; }"
          "QLineEdit { font-size: 14px; border: 1px solid #dddddd; border-radius: 5px; }"
          "QSlider::groove:horizontal { height: 8px; background: qlineargradient(x1:0, y1:0,"
          " x2:1, y2:0, stop:0 #eeeeff, stop:1 #587499); border-radius: 4px; }"
          "QSlider#speedSlider::groove:horizontal { background: qlineargradient(x1:0, y1:0,"
          " x2:1, y2:0, stop:0 #587499, stop:1 #eeeeff); }"
          "QSlider::handle:horizontal { background: white; width: 16px; margin: -5px 0;"
          " border: 2px solid #dddddd; border-radius: 9px; }"
          "QPushButton#saveButton { font-size: 12px; font-weight: bold; color: #888888;"
          " background-color: #eaecef; border: none; }"
          "QPushButton#saveButton:hover { background-color: #ccd6e5; }"
          "QComboBox { border: 1px solid #dddddd; border-radius: 5px; }"
          "QComboBox::drop-down { border: none; }"
          "QComboBox::down-arrow { image: url(:/uiIcon/icon/icon_arrow_down.svg); }";

QLabel *label(const QString &text, const char *name, const QRect &geometry, QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(geometry);
    return result;
}

QLineEdit *field(const char *name, const QRect &geometry, QWidget *parent)
{
    auto *result = new QLineEdit(QStringLiteral("1"), parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(geometry);
    result->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return result;
}

QSlider *slider(const char *name, const QRect &geometry, QWidget *parent)
{
    auto *result = new QSlider(Qt::Horizontal, parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(geometry);
    result->setFocusPolicy(Qt::NoFocus);
    result->setTracking(true);
    result->setTickPosition(QSlider::NoTicks);
    return result;
}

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
    return int(std::lround(double(value) / step)) * step;
}

} // namespace

ParameterSettingPanel::ParameterSettingPanel(QUndoStack *undoStack, QWidget *parent)
    : QWidget(parent)
    , m_undoStack(undoStack)
{
    buildForm();

    m_speedSlider->setRange(LaserParameter::MinSpeed, LaserParameter::MaxSpeed);
    m_speedSlider->setSingleStep(10);
    m_speedSlider->setPageStep(100);
    m_speedSlider->setInvertedAppearance(true);
    m_powerSlider->setRange(LaserParameter::MinPower, LaserParameter::MaxPower);

    for (QLineEdit *edit : {m_speedForm, m_powerForm, m_timesForm, m_dpiForm, m_pitchForm})
        connect(edit, &QLineEdit::editingFinished, this, &ParameterSettingPanel::onEditFinished);
    connect(m_patternForm, &QComboBox::currentIndexChanged, this,
            &ParameterSettingPanel::onEditFinished);
    connect(m_blowForm, &QComboBox::currentIndexChanged, this,
            &ParameterSettingPanel::onEditFinished);
    connect(m_enableSwitch, &QCheckBox::clicked, this, &ParameterSettingPanel::onEditFinished);
    for (QSlider *each : {m_speedSlider, m_powerSlider}) {
        connect(each, &QSlider::sliderReleased, this, &ParameterSettingPanel::onEditFinished);
        connect(each, &QSlider::actionTriggered, this,
                [this, each](int action) { correctSliderAction(each, action); });
    }
    connect(m_speedSlider, &QSlider::sliderMoved, this, &ParameterSettingPanel::speedSliderMoved);
    connect(m_powerSlider, &QSlider::sliderMoved, this, &ParameterSettingPanel::powerSliderMoved);
    connect(m_saveButton, &QPushButton::clicked, this, &ParameterSettingPanel::onSaveButtonPushed);
    connect(m_presetForm, &PresetParameterForm::applyParameter, this,
            &ParameterSettingPanel::applyParameter);
    connect(m_userForm, &UserParameterForm::applyParameter, this,
            &ParameterSettingPanel::applyParameter);
    connect(m_userForm, &UserParameterForm::openPanelRequest, this, &QWidget::show);
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &ParameterSettingPanel::onTabChange);
}

ParameterSettingPanel::~ParameterSettingPanel() = default;

void ParameterSettingPanel::buildForm()
{
    setWindowTitle(tr("Parameter Setting"));
    setFixedSize(380, 300);
    setStyleSheet(QLatin1String(PanelStyle));

    auto *outer = new QFrame(this);
    outer->setFrameShape(QFrame::NoFrame);
    auto *outerLayout = new QVBoxLayout(this);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->addWidget(outer);
    auto *frameLayout = new QVBoxLayout(outer);
    frameLayout->setContentsMargins(0, 0, 0, 0);

    m_tabWidget = new QTabWidget(outer);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    m_tabWidget->setDocumentMode(true);
    m_tabWidget->setTabPosition(QTabWidget::North);
    m_tabWidget->setElideMode(Qt::ElideRight);
    m_tabWidget->setUsesScrollButtons(false);
    frameLayout->addWidget(m_tabWidget);

    m_tabWidget->addTab(buildManualPage(), tr("Manual"));

    auto *userPage = new QWidget;
    m_userFormFrame = new QFrame(userPage);
    m_userFormFrame->setObjectName(QStringLiteral("userFormFrame"));
    m_userFormFrame->setFrameShape(QFrame::NoFrame);
    m_userFormFrame->setGeometry(0, 0, 380, 270);
    m_userForm = new UserParameterForm(m_userFormFrame);
    m_tabWidget->addTab(userPage, tr("UserDictionary"));

    auto *presetPage = new QWidget;
    m_presetFormFrame = new QFrame(presetPage);
    m_presetFormFrame->setObjectName(QStringLiteral("presetFormFrame"));
    m_presetFormFrame->setFrameShape(QFrame::NoFrame);
    m_presetFormFrame->setGeometry(0, 0, 380, 270);
    m_presetForm = new PresetParameterForm(m_presetFormFrame);
    m_tabWidget->addTab(presetPage, tr("Preset"));

    m_tabWidget->setCurrentIndex(0);
}

QWidget *ParameterSettingPanel::buildManualPage()
{
    auto *page = new QWidget;
    auto *frame = new QFrame(page);
    frame->setObjectName(QStringLiteral("manualFrame"));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setGeometry(0, 0, 380, 270);

    m_enableSwitch = new QCheckBox(tr(" Enable"), frame);
    m_enableSwitch->setObjectName(QStringLiteral("enableSwtich"));
    m_enableSwitch->setGeometry(30, 30, 91, 21);
    m_enableSwitch->setChecked(true);
    m_enableSwitch->setFocusPolicy(Qt::NoFocus);

    m_saveButton = new QPushButton(tr("record to dictionary "), frame);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setGeometry(210, 20, 140, 21);
    m_saveButton->setLayoutDirection(Qt::RightToLeft);
    m_saveButton->setFocusPolicy(Qt::NoFocus);

    m_blowFrame = new QFrame(frame);
    m_blowFrame->setObjectName(QStringLiteral("blowFrame"));
    m_blowFrame->setGeometry(30, 60, 146, 42);
    auto *blowLayout = new QHBoxLayout(m_blowFrame);
    blowLayout->setSpacing(10);
    blowLayout->setContentsMargins(0, 0, 0, 0);
    blowLayout->addWidget(new QLabel(tr("Blow"), m_blowFrame));
    m_blowForm = new BlowComboBox(m_blowFrame);
    m_blowForm->setObjectName(QStringLiteral("blowForm"));
    m_blowForm->setMinimumHeight(31);
    blowLayout->addWidget(m_blowForm);

    label(tr("Speed"), "label_3", QRect(220, 60, 60, 21), frame)
            ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label(QStringLiteral("[mm/min]"), "speedUnitLabel", QRect(220, 80, 60, 16), frame)
            ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_speedForm = field("speedForm", QRect(290, 65, 61, 31), frame);
    m_speedSlider = slider("speedSlider", QRect(30, 100, 320, 22), frame);

    label(tr("Power"), "label_2", QRect(220, 130, 60, 21), frame)
            ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label(QStringLiteral("[%]"), "powerUnitLabel", QRect(220, 150, 60, 16), frame)
            ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_powerForm = field("powerForm", QRect(290, 135, 61, 31), frame);
    m_powerSlider = slider("powerSlider", QRect(30, 170, 320, 22), frame);

    label(tr("Times"), "label", QRect(250, 220, 51, 21), frame)
            ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_timesForm = field("timesForm", QRect(310, 215, 41, 31), frame);

    m_advancedStackedWidget = new QStackedWidget(frame);
    m_advancedStackedWidget->setObjectName(QStringLiteral("advancedStackedWidget"));
    m_advancedStackedWidget->setGeometry(30, 200, 216, 51);

    auto *hatchPage = new QWidget;
    m_pitchLabel = label(tr("Hatching"), "pitchLabel", QRect(0, 10, 91, 21), hatchPage);
    m_pitchUnitLabel
            = label(QStringLiteral("[mm]"), "pitchUnitLabel", QRect(60, 30, 31, 20), hatchPage);
    m_pitchForm = field("pitchForm", QRect(100, 15, 51, 31), hatchPage);
    m_patternForm = new HatchComboBox(hatchPage);
    m_patternForm->setObjectName(QStringLiteral("patternForm"));
    m_patternForm->setGeometry(155, 15, 46, 31);
    m_advancedStackedWidget->addWidget(hatchPage);

    auto *dpiPage = new QWidget;
    m_dpiLabel = label(tr("DPI:"), "dpiLabel", QRect(0, 20, 60, 21), dpiPage);
    m_dpiForm = field("dpiForm", QRect(70, 15, 61, 31), dpiPage);
    m_advancedStackedWidget->addWidget(dpiPage);
    m_advancedStackedWidget->setCurrentIndex(0);

    setTabOrder(m_speedForm, m_powerForm);
    setTabOrder(m_powerForm, m_timesForm);
    setTabOrder(m_timesForm, m_pitchForm);
    setTabOrder(m_pitchForm, m_patternForm);
    setTabOrder(m_patternForm, m_dpiForm);
    return page;
}

void ParameterSettingPanel::setTargetParameter(const QList<LaserParameter *> &targets,
                                               LaserParameter *main)
{
    removeTargetParameter();
    m_mainTarget = main;
    if (!m_mainTarget)
        return;
    m_targets = targets;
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
    const QSignalBlocker speedBlocker(m_speedSlider);
    const QSignalBlocker powerBlocker(m_powerSlider);
    const QSignalBlocker patternBlocker(m_patternForm);
    const QSignalBlocker blowBlocker(m_blowForm);
    m_speedSlider->setValue(m_mainTarget->speed());
    m_speedForm->setText(QString::number(m_mainTarget->speed()));
    m_powerSlider->setValue(m_mainTarget->power());
    m_powerForm->setText(QString::number(m_mainTarget->power()));
    m_timesForm->setText(QString::number(m_mainTarget->times()));
    m_dpiForm->setText(QString::number(m_mainTarget->dpi()));
    m_pitchForm->setText(QString::number(m_mainTarget->hatch().pitch(), 'f', 2));
    m_patternForm->setHatchPattern(m_mainTarget->hatch().pattern());
    m_blowForm->setBlowPower(m_mainTarget->blow().power());
    m_enableSwitch->setChecked(m_mainTarget->enable());
}

void ParameterSettingPanel::onEditFinished()
{
    if (!m_mainTarget)
        return;
    const int speed = integerOr(m_speedForm, m_mainTarget->speed());
    const int power = integerOr(m_powerForm, m_mainTarget->power());
    const int times = integerOr(m_timesForm, m_mainTarget->times());
    const int dpi = integerOr(m_dpiForm, m_mainTarget->dpi());
    bool ok = false;
    double pitch = m_pitchForm->text().toDouble(&ok);
    // "nan" and "inf" read as numbers; a setting never holds one.
    if (!ok || !std::isfinite(pitch))
        pitch = m_mainTarget->hatch().pitch();
    pushValue(speed, power, times, dpi, Hatch(m_patternForm->currentHatchPattern(), pitch),
              Blow(m_blowForm->currentBlowPower()), m_enableSwitch->isChecked());
    updateUIValues();
}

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
    clamped.setValues(speed, power, times, dpi, hatch, blow, enable);
    const LaserParameterValue value = clamped.value();
    const bool changes
            = std::any_of(m_targets.cbegin(), m_targets.cend(), [&](const LaserParameter *target) {
                  return target && !(target->value() == value);
              });
    if (!changes || !m_undoStack)
        return;
    m_undoStack->push(new ParameterCommand(
            m_targets, LaserParameterValue(speed, power, times, dpi, hatch, blow, enable)));
}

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
    const LaserParameter *edited = dialog.editedParameter();
    m_userForm->createUserParameter(edited->name(), edited->description(), edited->speed(),
                                    edited->power(), edited->times(), edited->dpi(),
                                    edited->hatch(), edited->blow());
    show();
    m_tabWidget->setCurrentWidget(m_userFormFrame->parentWidget());
}

void ParameterSettingPanel::speedSliderMoved(int value)
{
    const int step = snapped(value, SpeedSliderDrugStep);
    const QSignalBlocker blocker(m_speedSlider);
    m_speedSlider->setValue(step);
    m_speedForm->setText(QString::number(step));
}

void ParameterSettingPanel::powerSliderMoved(int value)
{
    const int step = snapped(value, PowerSliderDrugStep);
    const QSignalBlocker blocker(m_powerSlider);
    m_powerSlider->setValue(step);
    m_powerForm->setText(QString::number(step));
}

void ParameterSettingPanel::correctSliderAction(QSlider *slider, int action)
{
    // Only dragging the handle changes a value; a click in the groove would step it unseen.
    if (action == QAbstractSlider::SliderMove || !m_mainTarget)
        return;
    const int current = slider == m_speedSlider ? m_mainTarget->speed() : m_mainTarget->power();
    slider->setSliderPosition(current);
}

void ParameterSettingPanel::onTabChange(int)
{
    setFocus(Qt::OtherFocusReason);
}

void ParameterSettingPanel::setPitchEditable(bool editable)
{
    m_advancedStackedWidget->setCurrentIndex(0);
    for (QWidget *widget : std::initializer_list<QWidget *>{m_pitchLabel, m_pitchForm,
                                                            m_patternForm, m_pitchUnitLabel})
        widget->setVisible(editable);
    if (!LaserParameter::EnableVerticalHatching)
        m_patternForm->setVisible(false);
}

void ParameterSettingPanel::setDpiEditable(bool editable)
{
    m_advancedStackedWidget->setCurrentIndex(1);
    m_dpiLabel->setVisible(editable);
    m_dpiForm->setVisible(editable);
}

void ParameterSettingPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_speedSlider->setMaximum(LaserParameter::MaxSpeed);
    m_blowFrame->setVisible(LaserParameter::EnableBlowerSetting);
}

void ParameterSettingPanel::closeEvent(QCloseEvent *event)
{
    if (isHidden())
        return;
    QWidget::closeEvent(event);
    emit panelHidden();
}

#include "userparametereditdialog.h"

#include <document/laserparameter.h>
#include <widgets/blowcombobox.h>
#include <widgets/hatchcombobox.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int LabelWidth = 64;
constexpr int FieldHeight = 24;

const char *const DialogStyle
        = "QLineEdit, QPlainTextEdit { background-color: white; border: none; font-size: 14px;"
          " color: #333333; }"
          "QPushButton#acceptButton { background-color: #587499; color: white; font-size: 16px;"
          " border: none; border-radius: 3px; }"
          "QPushButton#acceptButton:hover { background-color: #6683aa; }"
          "QPushButton#acceptButton:pressed { background-color: #496283; }"
          "QPushButton#acceptButton:disabled { background-color: silver; }"
          "QPushButton#cancelButton { background-color: #aaaaaa; color: white; font-size: 16px;"
          " border: none; border-radius: 3px; }"
          "QPushButton#cancelButton:hover { background-color: #bbbbbb; }"
          "QPushButton#cancelButton:pressed { background-color: #999999; }"
          "QPushButton#cancelButton:disabled { background-color: silver; }";

QLabel *valueLabel(const QString &text, QWidget *parent, int maximumWidth = LabelWidth)
{
    auto *label = new QLabel(text, parent);
    label->setMinimumWidth(LabelWidth);
    label->setMaximumWidth(maximumWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLineEdit *valueField(const char *name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setMinimumHeight(FieldHeight);
    return field;
}

QFrame *frame(const char *name, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// A text that is no 32-bit integer counts as 0; the parameter's clamps then apply.
int integerOf(const QLineEdit *field)
{
    return field->text().toInt();
}

} // namespace

UserParameterEditDialog::UserParameterEditDialog(QWidget *parent)
    : QDialog(parent)
    , m_parameter(std::make_unique<LaserParameter>())
{
    setWindowTitle(QStringLiteral("ParameterEdit"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(380, 383);
    setStyleSheet(QLatin1String(DialogStyle));

    auto *layout = new QVBoxLayout(this);

    QFrame *titleFrame = frame("frame", this);
    auto *titleLayout = new QVBoxLayout(titleFrame);
    titleLayout->addWidget(new QLabel(tr("Title"), titleFrame));
    m_titleEdit = new QLineEdit(titleFrame);
    m_titleEdit->setObjectName(QStringLiteral("titleEdit"));
    m_titleEdit->setMinimumHeight(FieldHeight);
    titleLayout->addWidget(m_titleEdit);
    layout->addWidget(titleFrame);

    QFrame *descriptionFrame = frame("frame_2", this);
    auto *descriptionLayout = new QVBoxLayout(descriptionFrame);
    descriptionLayout->addWidget(new QLabel(tr("Description"), descriptionFrame));
    m_descriptionEdit = new QPlainTextEdit(descriptionFrame);
    m_descriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
    m_descriptionEdit->setTabChangesFocus(true);
    descriptionLayout->addWidget(m_descriptionEdit);
    layout->addWidget(descriptionFrame);

    QFrame *speedFrame = frame("frame_3", this);
    auto *speedLayout = new QHBoxLayout(speedFrame);
    speedLayout->addWidget(valueLabel(tr("Speed :"), speedFrame));
    speedLayout->addWidget(m_speedEdit = valueField("speedEdit", speedFrame));
    speedLayout->addWidget(valueLabel(tr("Times :"), speedFrame));
    speedLayout->addWidget(m_timesEdit = valueField("timesEdit", speedFrame));
    layout->addWidget(speedFrame);

    QFrame *powerFrame = frame("frame_4", this);
    auto *powerLayout = new QHBoxLayout(powerFrame);
    powerLayout->addWidget(valueLabel(tr("Power :"), powerFrame));
    powerLayout->addWidget(m_powerEdit = valueField("powerEdit", powerFrame));
    powerLayout->addWidget(valueLabel(tr("DPI :"), powerFrame));
    powerLayout->addWidget(m_dpiEdit = valueField("dpiEdit", powerFrame));
    layout->addWidget(powerFrame);

    QFrame *hatchFrame = frame("frame_5", this);
    auto *hatchLayout = new QHBoxLayout(hatchFrame);
    hatchLayout->addWidget(valueLabel(tr("Blow:"), hatchFrame));
    m_blowEdit = new BlowComboBox(hatchFrame);
    m_blowEdit->setObjectName(QStringLiteral("blowEdit"));
    m_blowEdit->setMinimumWidth(80);
    hatchLayout->addWidget(m_blowEdit);
    hatchLayout->addWidget(valueLabel(tr("Hatch :"), hatchFrame, 100));
    hatchLayout->addWidget(m_pitchEdit = valueField("pitchEdit", hatchFrame));
    m_patternEdit = new HatchComboBox(hatchFrame);
    m_patternEdit->setObjectName(QStringLiteral("patternEdit"));
    m_patternEdit->setMaximumWidth(50);
    hatchLayout->addWidget(m_patternEdit);
    layout->addWidget(hatchFrame);

    QFrame *buttonsFrame = frame("buttonsFrame", this);
    buttonsFrame->setMaximumHeight(40);
    auto *buttonsLayout = new QHBoxLayout(buttonsFrame);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->addStretch();
    m_cancelButton = new QPushButton(tr("Cancel"), buttonsFrame);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_acceptButton = new QPushButton(tr("OK"), buttonsFrame);
    m_acceptButton->setObjectName(QStringLiteral("acceptButton"));
    for (QPushButton *button : {m_cancelButton, m_acceptButton}) {
        button->setMinimumSize(100, 32);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        buttonsLayout->addWidget(button);
    }
    layout->addWidget(buttonsFrame);

    setTabOrder(m_titleEdit, m_descriptionEdit);
    setTabOrder(m_descriptionEdit, m_speedEdit);
    setTabOrder(m_speedEdit, m_powerEdit);
    setTabOrder(m_powerEdit, m_timesEdit);
    setTabOrder(m_timesEdit, m_dpiEdit);

    connect(m_acceptButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_titleEdit, &QLineEdit::textChanged, this,
            &UserParameterEditDialog::onTextEditFinished);
    connect(m_descriptionEdit, &QPlainTextEdit::textChanged, this,
            &UserParameterEditDialog::onTextEditFinished);
    for (QLineEdit *field : {m_speedEdit, m_powerEdit, m_timesEdit, m_dpiEdit, m_pitchEdit}) {
        connect(field, &QLineEdit::editingFinished, this,
                &UserParameterEditDialog::onParameterEditFinished);
    }
    connect(m_patternEdit, &QComboBox::currentIndexChanged, this,
            &UserParameterEditDialog::onParameterEditFinished);
    connect(m_blowEdit, &QComboBox::currentIndexChanged, this,
            &UserParameterEditDialog::onParameterEditFinished);

    updateParameterForms();
}

UserParameterEditDialog::~UserParameterEditDialog() = default;

void UserParameterEditDialog::createNewParameter(int speed, int power, int times, int dpi,
                                                 Hatch hatch, Blow blow)
{
    m_titleEdit->setText(tr("New Parameter"));
    m_descriptionEdit->setPlainText(QString());
    onTextEditFinished();
    m_parameter->setValues(speed, power, times, dpi, hatch, blow, true);
    updateParameterForms();
}

void UserParameterEditDialog::setEditParameter(const LaserParameter &parameter)
{
    m_titleEdit->setText(parameter.name());
    m_descriptionEdit->setPlainText(parameter.description());
    onTextEditFinished();
    m_parameter->setValues(parameter);
    updateParameterForms();
}

void UserParameterEditDialog::onTextEditFinished()
{
    m_parameter->setName(m_titleEdit->text());
    m_parameter->setDescription(m_descriptionEdit->toPlainText());
}

void UserParameterEditDialog::onParameterEditFinished()
{
    bool ok = false;
    double pitch = m_pitchEdit->text().toDouble(&ok);
    // "nan" and "inf" read as numbers; no setting may hold one, so they count as no number.
    if (!ok || !std::isfinite(pitch))
        pitch = 0;
    const Hatch hatch(m_patternEdit->currentHatchPattern(), pitch);
    m_parameter->setValues(integerOf(m_speedEdit), integerOf(m_powerEdit), integerOf(m_timesEdit),
                           integerOf(m_dpiEdit), hatch, Blow(m_blowEdit->currentBlowPower()), true);
    updateParameterForms();
}

void UserParameterEditDialog::updateParameterForms()
{
    m_speedEdit->setText(QString::number(m_parameter->speed()));
    m_powerEdit->setText(QString::number(m_parameter->power()));
    m_timesEdit->setText(QString::number(m_parameter->times()));
    m_dpiEdit->setText(QString::number(m_parameter->dpi()));
    m_pitchEdit->setText(QString::number(m_parameter->hatch().pitch(), 'g', 6));
    const QSignalBlocker patternBlocker(m_patternEdit);
    const QSignalBlocker blowBlocker(m_blowEdit);
    m_patternEdit->setHatchPattern(m_parameter->hatch().pattern());
    m_blowEdit->setBlowPower(m_parameter->blow().power());
}

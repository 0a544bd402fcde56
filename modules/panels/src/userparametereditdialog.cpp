/*
 * Shows one laser parameter set in a form and keeps the widgets and m_parameter in step. Title and
 * description go into the parameter at every change. Numbers, pattern and blow go in together once
 * an edit is finished, and the form is then rewritten from the parameter, so it shows the values
 * actually held. createNewParameter and setEditParameter fill both sides before editing.
 */
#include "userparametereditdialog.h"

#include "ui_userparametereditdialog.h"

#include <document/laserparameter.h>
#include <widgets/blowcombobox.h>
#include <widgets/hatchcombobox.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// A text that is no 32-bit integer counts as 0; the parameter's clamps then apply.
int integerOf(const QLineEdit *field)
{
    return field->text().toInt();
}

} // namespace

UserParameterEditDialog::UserParameterEditDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_UserParameterEditDialog>())
    , m_parameter(std::make_unique<LaserParameter>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The labels of a column are as wide as the longest of them needs in the language shown,
    // so that none is cut and the fields beside them still line up from row to row.
    for (const auto &column :
         {std::initializer_list<QLabel *>{ui->label_3, ui->label_5, ui->label_7},
          std::initializer_list<QLabel *>{ui->label_4, ui->label_6, ui->label_8}}) {
        // The minimum widths from the form act as a floor. With size hints of 40, 65 and 52 and
        // smaller minimums, all three labels get 65.
        int width = 0;
        for (const QLabel *label : column)
            width = std::max({width, label->minimumWidth(), label->sizeHint().width()});
        for (QLabel *label : column)
            label->setMinimumWidth(width);
    }

    connect(ui->titleEdit, &QLineEdit::textChanged, this,
            &UserParameterEditDialog::onTextEditFinished);
    connect(ui->descriptionEdit, &QPlainTextEdit::textChanged, this,
            &UserParameterEditDialog::onTextEditFinished);
    // editingFinished comes on Return or loss of focus and not from setText, so a half-typed
    // number is left alone and the rewrite in updateParameterForms does not run the slot again.
    for (QLineEdit *field :
         {ui->speedEdit, ui->powerEdit, ui->timesEdit, ui->dpiEdit, ui->pitchEdit}) {
        connect(field, &QLineEdit::editingFinished, this,
                &UserParameterEditDialog::onParameterEditFinished);
    }
    connect(ui->patternEdit, &QComboBox::currentIndexChanged, this,
            &UserParameterEditDialog::onParameterEditFinished);
    connect(ui->blowEdit, &QComboBox::currentIndexChanged, this,
            &UserParameterEditDialog::onParameterEditFinished);

    updateParameterForms();
}

// Defined where Ui_UserParameterEditDialog and LaserParameter are complete types, which unique_ptr
// needs to delete them.
UserParameterEditDialog::~UserParameterEditDialog() = default;

void UserParameterEditDialog::createNewParameter(int speed, int power, int times, int dpi,
                                                 Hatch hatch, Blow blow)
{
    ui->titleEdit->setText(tr("New Parameter"));
    ui->descriptionEdit->setPlainText(QString());
    // textChanged stays silent when the title is already the same, so both texts are copied
    // explicitly.
    onTextEditFinished();
    m_parameter->setValues(speed, power, times, dpi, hatch, blow, true);
    updateParameterForms();
}

void UserParameterEditDialog::setEditParameter(const LaserParameter &parameter)
{
    ui->titleEdit->setText(parameter.name());
    ui->descriptionEdit->setPlainText(parameter.description());
    onTextEditFinished();
    m_parameter->setValues(parameter);
    updateParameterForms();
}

void UserParameterEditDialog::onTextEditFinished()
{
    m_parameter->setName(ui->titleEdit->text());
    m_parameter->setDescription(ui->descriptionEdit->toPlainText());
}

void UserParameterEditDialog::onParameterEditFinished()
{
    bool ok = false;
    double pitch = ui->pitchEdit->text().toDouble(&ok);
    // "nan" and "inf" read as numbers; no setting may hold one, so they count as no number.
    if (!ok || !std::isfinite(pitch))
        pitch = 0;
    const Hatch hatch(ui->patternEdit->currentHatchPattern(), pitch);
    // All fields are read at once, so finishing one edit also commits what stands in the others.
    m_parameter->setValues(integerOf(ui->speedEdit), integerOf(ui->powerEdit),
                           integerOf(ui->timesEdit), integerOf(ui->dpiEdit), hatch,
                           Blow(ui->blowEdit->currentBlowPower()), true);
    updateParameterForms();
}

void UserParameterEditDialog::updateParameterForms()
{
    ui->speedEdit->setText(QString::number(m_parameter->speed()));
    ui->powerEdit->setText(QString::number(m_parameter->power()));
    ui->timesEdit->setText(QString::number(m_parameter->times()));
    ui->dpiEdit->setText(QString::number(m_parameter->dpi()));
    // At most six significant digits are shown: 0.1234567 appears as 0.123457.
    ui->pitchEdit->setText(QString::number(m_parameter->hatch().pitch(), 'g', 6));
    // Unlike editingFinished, currentIndexChanged also fires on changes made by code. Unblocked, a
    // new pattern would run onParameterEditFinished while blowEdit still shows the old power, and
    // that would overwrite the one in m_parameter.
    const QSignalBlocker patternBlocker(ui->patternEdit);
    const QSignalBlocker blowBlocker(ui->blowEdit);
    ui->patternEdit->setHatchPattern(m_parameter->hatch().pattern());
    ui->blowEdit->setBlowPower(m_parameter->blow().power());
}

// The dialog keeps ownership of the widgets handed out here and below; the pointers are valid only
// while it lives.
QLineEdit *UserParameterEditDialog::titleEdit() const
{
    return ui->titleEdit;
}

QPlainTextEdit *UserParameterEditDialog::descriptionEdit() const
{
    return ui->descriptionEdit;
}

// A caller's setText on a number field does not reach m_parameter until an edit is finished.
QLineEdit *UserParameterEditDialog::speedEdit() const
{
    return ui->speedEdit;
}

QLineEdit *UserParameterEditDialog::powerEdit() const
{
    return ui->powerEdit;
}

QLineEdit *UserParameterEditDialog::timesEdit() const
{
    return ui->timesEdit;
}

QLineEdit *UserParameterEditDialog::dpiEdit() const
{
    return ui->dpiEdit;
}

QLineEdit *UserParameterEditDialog::pitchEdit() const
{
    return ui->pitchEdit;
}

HatchComboBox *UserParameterEditDialog::patternEdit() const
{
    return ui->patternEdit;
}

BlowComboBox *UserParameterEditDialog::blowEdit() const
{
    return ui->blowEdit;
}

// The constructor's connect calls cover the fields and combo boxes, not this button or the cancel
// button.
QPushButton *UserParameterEditDialog::acceptButton() const
{
    return ui->acceptButton;
}

QPushButton *UserParameterEditDialog::cancelButton() const
{
    return ui->cancelButton;
}

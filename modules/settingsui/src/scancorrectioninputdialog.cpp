#include "scancorrectioninputdialog.h"

#include "ui_scancorrectioninputdialog.h"

#include <gcode/scancorrectionvalue.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <QLineEdit>

namespace {

// "nan" and "inf" parse as doubles but are no speed or offset anyone typed on purpose.
bool readFinite(const QString &text, double *out)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

} // namespace

ScanCorrectionInputDialog::ScanCorrectionInputDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_ScanCorrectionInputDialog>())
{
    ui->setupUi(this);
    connect(ui->speedLineEdit, &QLineEdit::editingFinished, this,
            &ScanCorrectionInputDialog::normaliseSpeed);
    connect(ui->valueLineEdit, &QLineEdit::editingFinished, this,
            &ScanCorrectionInputDialog::normaliseValue);
}

ScanCorrectionInputDialog::~ScanCorrectionInputDialog()
{
    // QDialog's destructor hides the dialog, and a field losing focus then reports
    // editingFinished to slots of a class already torn down.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        disconnect(edit, nullptr, this, nullptr);
}

QLineEdit *ScanCorrectionInputDialog::speedLineEdit() const
{
    return ui->speedLineEdit;
}

QLineEdit *ScanCorrectionInputDialog::valueLineEdit() const
{
    return ui->valueLineEdit;
}

QDialogButtonBox *ScanCorrectionInputDialog::buttonBox() const
{
    return ui->buttonBox;
}

void ScanCorrectionInputDialog::setValues(int speed, double value)
{
    ui->speedLineEdit->setText(QString::number(speed));
    ui->valueLineEdit->setText(QString::number(value, 'f', 2));
}

int ScanCorrectionInputDialog::speed() const
{
    bool ok = false;
    const int v = ui->speedLineEdit->text().trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

double ScanCorrectionInputDialog::value() const
{
    double v = 0.0;
    return readFinite(ui->valueLineEdit->text(), &v) ? v : 0.0;
}

void ScanCorrectionInputDialog::normaliseSpeed()
{
    double v = 0.0;
    if (!readFinite(ui->speedLineEdit->text(), &v))
        v = 0.0;
    // Held inside int so that the text written back always reads back as the same speed.
    v = std::floor(v);
    v = std::clamp(v, double(std::numeric_limits<int>::min()),
                   double(std::numeric_limits<int>::max()));
    ui->speedLineEdit->setText(QString::number(static_cast<int>(v)));
}

void ScanCorrectionInputDialog::normaliseValue()
{
    double v = 0.0;
    if (!readFinite(ui->valueLineEdit->text(), &v))
        v = 0.0;
    v = std::clamp(v, ScanCorrectionValue::MinValue, ScanCorrectionValue::MaxValue);
    ui->valueLineEdit->setText(QString::number(v, 'f', 2));
}

#include "scancorrectioninputdialog.h"

#include <gcode/scancorrectionvalue.h>

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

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

QFrame *row(const QString &label, QLineEdit *edit)
{
    auto *frame = new QFrame;
    auto *layout = new QHBoxLayout(frame);
    layout->addWidget(new QLabel(label));
    layout->addStretch();
    edit->setFixedWidth(100);
    layout->addWidget(edit);
    return frame;
}

} // namespace

ScanCorrectionInputDialog::ScanCorrectionInputDialog(QWidget *parent)
    : QDialog(parent)
{
    m_speedLineEdit = new QLineEdit;
    m_speedLineEdit->setObjectName(QStringLiteral("speedLineEdit"));
    m_valueLineEdit = new QLineEdit;
    m_valueLineEdit->setObjectName(QStringLiteral("valueLineEdit"));
    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(row(tr("Speed: "), m_speedLineEdit));
    layout->addWidget(row(tr("Value:"), m_valueLineEdit));
    layout->addWidget(m_buttonBox);
    resize(223, 160);
    setWindowTitle(QString());

    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_speedLineEdit, &QLineEdit::editingFinished, this,
            &ScanCorrectionInputDialog::normaliseSpeed);
    connect(m_valueLineEdit, &QLineEdit::editingFinished, this,
            &ScanCorrectionInputDialog::normaliseValue);
}

void ScanCorrectionInputDialog::setValues(int speed, double value)
{
    m_speedLineEdit->setText(QString::number(speed));
    m_valueLineEdit->setText(QString::number(value, 'f', 2));
}

int ScanCorrectionInputDialog::speed() const
{
    bool ok = false;
    const int v = m_speedLineEdit->text().trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

double ScanCorrectionInputDialog::value() const
{
    double v = 0.0;
    return readFinite(m_valueLineEdit->text(), &v) ? v : 0.0;
}

void ScanCorrectionInputDialog::normaliseSpeed()
{
    double v = 0.0;
    if (!readFinite(m_speedLineEdit->text(), &v))
        v = 0.0;
    // Held inside int so that the text written back always reads back as the same speed.
    v = std::floor(v);
    v = std::clamp(v, double(std::numeric_limits<int>::min()),
                   double(std::numeric_limits<int>::max()));
    m_speedLineEdit->setText(QString::number(static_cast<int>(v)));
}

void ScanCorrectionInputDialog::normaliseValue()
{
    double v = 0.0;
    if (!readFinite(m_valueLineEdit->text(), &v))
        v = 0.0;
    v = std::clamp(v, ScanCorrectionValue::MinValue, ScanCorrectionValue::MaxValue);
    m_valueLineEdit->setText(QString::number(v, 'f', 2));
}

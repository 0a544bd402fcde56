#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;

// Entry of one scan-correction row. The edits normalise their text when editing finishes, so
// what the user sees on OK is exactly what is stored.
class ScanCorrectionInputDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ScanCorrectionInputDialog(QWidget *parent = nullptr);

    void setValues(int speed, double value);
    // 0 when the text is not a base-10 integer that fits an int.
    int speed() const;
    // 0 when the text is not a finite number.
    double value() const;

    QLineEdit *speedLineEdit() const { return m_speedLineEdit; }
    QLineEdit *valueLineEdit() const { return m_valueLineEdit; }
    QDialogButtonBox *buttonBox() const { return m_buttonBox; }

private:
    void normaliseSpeed();
    void normaliseValue();

    QLineEdit *m_speedLineEdit = nullptr;
    QLineEdit *m_valueLineEdit = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
};

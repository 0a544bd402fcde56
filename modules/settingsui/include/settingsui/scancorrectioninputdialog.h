#pragma once

#include <QDialog>

#include <memory>

class QDialogButtonBox;
class QLineEdit;
class Ui_ScanCorrectionInputDialog;

// Entry of one scan-correction row. The edits normalise their text when editing finishes, so
// what the user sees on OK is exactly what is stored.
class ScanCorrectionInputDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ScanCorrectionInputDialog(QWidget *parent = nullptr);
    ~ScanCorrectionInputDialog() override;

    void setValues(int speed, double value);
    // 0 when the text is not a base-10 integer that fits an int.
    int speed() const;
    // 0 when the text is not a finite number.
    double value() const;

    QLineEdit *speedLineEdit() const;
    QLineEdit *valueLineEdit() const;
    QDialogButtonBox *buttonBox() const;

private:
    void normaliseSpeed();
    void normaliseValue();

    std::unique_ptr<Ui_ScanCorrectionInputDialog> ui;
};

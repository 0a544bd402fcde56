#pragma once

#include <document/blow.h>
#include <document/hatch.h>

#include <QDialog>

#include <memory>

class BlowComboBox;
class HatchComboBox;
class LaserParameter;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Ui_UserParameterEditDialog;

// Names and adjusts one entry of the user's laser-parameter library. Every edit goes into a
// parameter of the dialog's own at once, clamped, and is shown back; the caller reads it with
// editedParameter() after "OK". The dialog stores nothing.
class UserParameterEditDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UserParameterEditDialog(QWidget *parent = nullptr);
    ~UserParameterEditDialog() override;

    // A new entry made from an item's values, titled "New Parameter".
    void createNewParameter(int speed, int power, int times, int dpi, Hatch hatch, Blow blow);
    // An existing entry: its name, description and settings, its enable flag included.
    void setEditParameter(const LaserParameter &parameter);
    // Owned by the dialog and valid until it is destroyed.
    LaserParameter *editedParameter() const { return m_parameter.get(); }

    QLineEdit *titleEdit() const;
    QPlainTextEdit *descriptionEdit() const;
    QLineEdit *speedEdit() const;
    QLineEdit *powerEdit() const;
    QLineEdit *timesEdit() const;
    QLineEdit *dpiEdit() const;
    QLineEdit *pitchEdit() const;
    HatchComboBox *patternEdit() const;
    BlowComboBox *blowEdit() const;
    QPushButton *acceptButton() const;
    QPushButton *cancelButton() const;

public slots:
    void onTextEditFinished();
    void onParameterEditFinished();

private:
    void updateParameterForms();

    std::unique_ptr<Ui_UserParameterEditDialog> ui;
    std::unique_ptr<LaserParameter> m_parameter;
};

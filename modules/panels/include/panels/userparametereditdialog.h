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

    QLineEdit *titleEdit() const { return m_titleEdit; }
    QPlainTextEdit *descriptionEdit() const { return m_descriptionEdit; }
    QLineEdit *speedEdit() const { return m_speedEdit; }
    QLineEdit *powerEdit() const { return m_powerEdit; }
    QLineEdit *timesEdit() const { return m_timesEdit; }
    QLineEdit *dpiEdit() const { return m_dpiEdit; }
    QLineEdit *pitchEdit() const { return m_pitchEdit; }
    HatchComboBox *patternEdit() const { return m_patternEdit; }
    BlowComboBox *blowEdit() const { return m_blowEdit; }
    QPushButton *acceptButton() const { return m_acceptButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

public slots:
    void onTextEditFinished();
    void onParameterEditFinished();

private:
    void updateParameterForms();

    std::unique_ptr<LaserParameter> m_parameter;
    QLineEdit *m_titleEdit = nullptr;
    QPlainTextEdit *m_descriptionEdit = nullptr;
    QLineEdit *m_speedEdit = nullptr;
    QLineEdit *m_powerEdit = nullptr;
    QLineEdit *m_timesEdit = nullptr;
    QLineEdit *m_dpiEdit = nullptr;
    QLineEdit *m_pitchEdit = nullptr;
    HatchComboBox *m_patternEdit = nullptr;
    BlowComboBox *m_blowEdit = nullptr;
    QPushButton *m_acceptButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};

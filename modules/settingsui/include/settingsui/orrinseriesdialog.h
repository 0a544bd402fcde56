#pragma once

#include <QDialog>

#include <memory>

class Machine;
class Ui_OrrinSeriesDialog;

// Whether a and b differ by less than tolerance.
bool areAlmostEqual(double a, double b, double tolerance);

// The setting dialog of the Orrin machines: the rotary attachment (enable, circle pulse,
// diameter) and, behind "Enable editing", the X-axis gear ratio, all kept in the controller.
// It hears the machine's answers only while shown. Rotary Write is offered only once the
// machine has reported its configuration since the dialog was shown, so that what it writes
// back is what the controller holds, not defaults.
class OrrinSeriesDialog : public QDialog
{
    Q_OBJECT
public:
    // Rows of the gear-ratio box and the X-axis step lengths they stand for.
    static constexpr double StepLengths[] = {22.5, 15.625, 7.8125};
    static constexpr double StepLengthTolerance = 1e-9;

    // machine: not owned.
    OrrinSeriesDialog(Machine *machine, QWidget *parent);
    ~OrrinSeriesDialog() override;

    void createGearRatioComboBox();
    void updateValues();
    void setLoadingMode(bool loading);
    // The step length of the selected row; -1 (not valid) when no row is selected.
    double getSelectedStepLength() const;

public slots:
    void onWriteButtonPushed();
    void onLoadButtonPushed();
    void onMachineConfigDidUpdated();
    void onVenderSettingDidUpdated();
    void readStepLength();
    void writeStepLength();
    void enableStepEditingChanged(bool enabled);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool isOrrinConnected() const;
    void waitForStepLength();

    std::unique_ptr<Ui_OrrinSeriesDialog> ui;
    Machine *machine = nullptr;
};

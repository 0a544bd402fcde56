#pragma once

#include <QDialog>

class Machine;
class Ui_ProgressDialog;

// Shows how far a running job has got: the processed share in the bar, the share already sent to
// the machine as a shaded background behind it, and the time left. It follows the machine by
// itself but sends it nothing: pause and stop only leave as signals, for the window to act on.
// Made once and kept hidden between jobs.
class ProgressDialog : public QDialog
{
    Q_OBJECT

public:
    ProgressDialog(QWidget *parent, Machine *machine);
    ~ProgressDialog() override;

    // The bar's background: pale blue-grey up to the sent share (a fraction of 1, whole
    // percent), white beyond, with a hard edge. The developer console draws its bar the same.
    static QString sentShareStyleSheet(double sendingRate);

signals:
    void stopButtonPushed();
    // true: pause the job; false: resume it.
    void pauseButtonPushed(bool checked);

public slots:
    // Shares as fractions of 1 and the seconds the machine still needs.
    void onUpdateProgressRates(double processRate, double sendingRate, int remainingTime);
    void onMachineStateDidUpdated();
    // Escape and the window's close (the window manager's too) come here. While the job it was
    // shown for runs, the dialog stays: closing it would leave the laser working unwatched, and
    // only the stop button ends a job. Once the job has ended, or its machine is gone, it closes.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static QString stoppingText();

    Ui_ProgressDialog *ui;
    Machine *machine;
    // Shown for a job on a connected machine that has not ended yet.
    bool m_jobRunning = false;
};

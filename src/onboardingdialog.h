#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class Ui_OnboardingDialog;

// The first-run wizard: choose the machine, then five pictures of a job's steps and a last
// page. It cannot go past the first page until a machine has been chosen.
class OnboardingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OnboardingDialog(QWidget *parent = nullptr);
    ~OnboardingDialog() override;

    bool isMachineChosen() const { return m_machineChosen; }

public slots:
    void onNextButtonPushed();
    void onPrevButtonPushed();
    void onSettingButtonPushed();
    void onCurrentIndexChanged(int index);

private:
    void setPageNavigation(int index);

    std::unique_ptr<Ui_OnboardingDialog> ui;
    bool m_machineChosen = false;
};

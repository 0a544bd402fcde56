/*
 * Steps through the pages of a stacked widget. The buttons just change the page; its
 * currentChanged signal then makes onCurrentIndexChanged set up buttons and dots from the index
 * and m_machineChosen. The settings dialog, opened from here, is what sets that flag.
 */
#include "onboardingdialog.h"

#include "ui_onboardingdialog.h"

#include <settingsui/usersettingdialog.h>

#include <QPushButton>

OnboardingDialog::OnboardingDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui_OnboardingDialog>())
{
    ui->setupUi(this);
    connect(ui->nextButton, &QPushButton::clicked, this, &OnboardingDialog::onNextButtonPushed);
    connect(ui->prevButton, &QPushButton::clicked, this, &OnboardingDialog::onPrevButtonPushed);
    connect(ui->settingButton, &QPushButton::clicked, this,
            &OnboardingDialog::onSettingButtonPushed);
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, this,
            &OnboardingDialog::onCurrentIndexChanged);
    ui->stackedWidget->setCurrentIndex(0);
    // Called directly because setCurrentIndex(0) emits nothing when page 0 is already current.
    onCurrentIndexChanged(0);
}

OnboardingDialog::~OnboardingDialog() = default;

void OnboardingDialog::onNextButtonPushed()
{
    const int index = ui->stackedWidget->currentIndex();
    if (index == ui->stackedWidget->count() - 1)
        accept();
    else
        ui->stackedWidget->setCurrentIndex(index + 1);
}

void OnboardingDialog::onPrevButtonPushed()
{
    const int index = ui->stackedWidget->currentIndex();
    if (index > 0)
        ui->stackedWidget->setCurrentIndex(index - 1);
}

void OnboardingDialog::onSettingButtonPushed()
{
    UserSettingDialog dialog(this);
    dialog.setOnlyMachineTypeMode();
    // Cancelling leaves m_machineChosen alone, so an earlier choice still counts.
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_machineChosen = true;
    // The page does not change here, so no currentChanged would enable the button.
    ui->nextButton->setEnabled(true);
}

void OnboardingDialog::onCurrentIndexChanged(int index)
{
    if (index == 0) {
        ui->nextButton->setEnabled(m_machineChosen);
        ui->prevButton->hide();
    } else {
        ui->nextButton->setEnabled(true);
        ui->prevButton->show();
    }
    // The same last-page test as in onNextButtonPushed, so the button reads Start exactly where it
    // accepts the dialog.
    ui->nextButton->setText(index == ui->stackedWidget->count() - 1 ? tr("Start") : tr("Next"));
    setPageNavigation(index);
}

void OnboardingDialog::setPageNavigation(int index)
{
    QPushButton *const dots[] = {ui->pagenavi0, ui->pagenavi1, ui->pagenavi2,
                                       ui->pagenavi3, ui->pagenavi4, ui->pagenavi5,
                                       ui->pagenavi6};
    // An index without a dot leaves the dots as they were; the loop would otherwise disable all
    // seven.
    if (index < 0 || index >= 7)
        return;
    for (int i = 0; i < 7; ++i)
        dots[i]->setEnabled(i == index);
}

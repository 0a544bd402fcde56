// The running-time estimate, as the window's slots reach it.

#include "mainwindow.h"

#include "estimatecontroller.h"

ProcessTimeCalculator *MainWindow::processTimeCalculatorForTests() const
{
    return estimateController->calculator();
}

bool MainWindow::estimateWaitingForTests() const
{
    return estimateController->waiting();
}

// The constructor turns estimation on after the connections are made, and the destructor turns it
// off before the machine is deleted. In between, the file controller can switch it by signal.
void MainWindow::setProcessEstimationEnable(bool enable)
{
    estimateController->setProcessEstimationEnable(enable);
}

void MainWindow::estimateProcessTimeConcurrent()
{
    estimateController->estimateProcessTimeConcurrent();
}

void MainWindow::onUndoStackIndexChanged(int index)
{
    estimateController->onUndoStackIndexChanged(index);
}

void MainWindow::onEstimateUpdateRequest()
{
    estimateController->onEstimateUpdateRequest();
}

// The constructor calls this with 0, so the display has a starting value.
void MainWindow::onUpdateEstimationTime(int seconds)
{
    estimateController->onUpdateEstimationTime(seconds);
}

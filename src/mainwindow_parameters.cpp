// The Parameter menu: the user's laser-parameter library.

#include "mainwindow.h"

#include "ui_mainwindow.h"

#include <panels/userparametermanagerdialog.h>

#include <QAction>

// The menu action opens a UserParameterManagerDialog made afresh each time; exec() holds the slot
// until it closes, and its result is not used.
void MainWindow::connectParameterCommands()
{
    connect(ui->actionEditUserParameter, &QAction::triggered, this,
            &MainWindow::onEditUserParameterButtonPushed);
}

void MainWindow::onEditUserParameterButtonPushed()
{
    UserParameterManagerDialog dialog;
    dialog.exec();
}

// The main window's side of the pictures of the work area: the capture button, the two scan
// commands and the camera settings, all handed to the capture controller.

#include "mainwindow.h"

#include "capturecontroller.h"
#include "importcontroller.h"
#include "ui_mainwindow.h"

#include <panels/addmenupanel.h>
#include <panels/symbollistpanel.h>
#include <widgets/tooltippushbutton.h>

#include <QAction>
#include <QPushButton>

void MainWindow::connectCapture()
{
    captureController = new CaptureController(this, machine, scene, ui->captureButton, this);
    captureController->setImportController(importController);
    captureController->setProjectControllers(projectFileController, projectController);
    captureController->setAdditionGuard(additionGuard);

    connect(ui->captureButton, &QPushButton::clicked, this, &MainWindow::onCaptureButtonPushed);
    connect(ui->actionFromScan, &QAction::triggered, this, &MainWindow::addItemFromScan);
    connect(symbolListPanel->addMenuPanel(), &AddMenuPanel::addFromScanButtonPushed, this,
            &MainWindow::addItemFromScan);
    connect(ui->actionCameraSetting, &QAction::triggered, this, &MainWindow::onCameraSettingPushed);
}

void MainWindow::onCaptureButtonPushed()
{
    captureController->onCaptureButtonPushed();
}

void MainWindow::addItemFromScan()
{
    captureController->addItemFromScan();
}

void MainWindow::onCameraSettingPushed()
{
    captureController->onCameraSettingPushed();
}

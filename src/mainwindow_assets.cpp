// The artwork catalogue road of the main window: the dialog is made once, run modally from the
// Add Item menu or the item list's popup, and its choice is added as one undoable step.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <assets/assetcollectiondialog.h>
#include <assets/assetdata.h>
#include <canvas/projectcontroller.h>
#include <panels/addmenupanel.h>
#include <panels/symbollistpanel.h>
#include <setting/usersetting.h>

#include <QAction>

void MainWindow::connectAssetCatalog()
{
    connect(ui->actionFromCatalog, &QAction::triggered, this,
            &MainWindow::addItemFromAssetCatalog);
    connect(symbolListPanel->addMenuPanel(), &AddMenuPanel::addFromCatalogButtonPushed, this,
            &MainWindow::addItemFromAssetCatalog);
}

void MainWindow::addItemFromAssetCatalog()
{
    if (!assetCollectionDialog)
        assetCollectionDialog = std::make_unique<AssetCollectionDialog>();
    if (assetCollectionDialog->exec() != QDialog::Accepted)
        return;
    const AssetData *asset = assetCollectionDialog->selectedAssetData();
    if (!asset)
        return;
    projectController->loadAsset(asset->filePath(), asset->title(),
                                 UserSetting::instance->defaultParameterValue());
}

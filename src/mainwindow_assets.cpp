// The artwork the program makes itself, wired to the Add Item menu, the item list's popup and
// the Parameter menu's generators.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "builtinartworkcontroller.h"

#include <panels/addmenupanel.h>
#include <panels/symbollistpanel.h>

#include <QAction>

// The menu entry and the button in the item list's popup share one slot, so both ways start the
// same catalogue flow.
void MainWindow::connectAssetCatalog()
{
    connect(ui->actionFromCatalog, &QAction::triggered, this, &MainWindow::addItemFromAssetCatalog);
    connect(symbolListPanel->addMenuPanel(), &AddMenuPanel::addFromCatalogButtonPushed, this,
            &MainWindow::addItemFromAssetCatalog);
}

// These go straight to the controller without a slot of the window. The controller must therefore
// exist already, and the constructor makes it before calling this.
void MainWindow::connectGenerators()
{
    connect(ui->actionCreateGrid, &QAction::triggered, builtInArtworkController,
            &BuiltInArtworkController::openGridItemDialog);
    connect(ui->actionCreateParameterItems, &QAction::triggered, builtInArtworkController,
            &BuiltInArtworkController::openParameterItemsDialog);
}

void MainWindow::addItemFromAssetCatalog()
{
    builtInArtworkController->addItemFromAssetCatalog();
}

// Passes both pointers on untouched; the window neither keeps nor deletes the items or the label.
void MainWindow::onParameterItemsCreated(const QList<ParameterItem *> &items, ImageData *label)
{
    builtInArtworkController->onParameterItemsCreated(items, label);
}

// Like the two getters below, asks the controller at each call, so the window holds no dialog
// pointer that could outlast its dialog.
AssetCollectionDialog *MainWindow::assetCatalogDialog() const
{
    return builtInArtworkController->assetCatalogDialog();
}

CreateGridItemDialog *MainWindow::gridItemDialog() const
{
    return builtInArtworkController->gridItemDialog();
}

CreateParameterItemsDialog *MainWindow::parameterItemsDialog() const
{
    return builtInArtworkController->parameterItemsDialog();
}

// The generators of the main window: the laser-setting test grid and the measuring grid. Both
// dialogs are made once and opened window-modal; what they create is added as one undo step.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <canvas/projectcontroller.h>
#include <document/graphicdata.h>
#include <document/laserparameter.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>
#include <panels/creategriditemdialog.h>
#include <panels/createparameteritemsdialog.h>

#include <QAction>

// Wires two generator dialogs to the canvas: an action opens its dialog, and the dialog's created
// signal brings the result back. Grid symbols go straight to projectController->loadImage, while
// parameter items pass through onParameterItemsCreated, which builds artwork, copies laser
// settings and pairs each symbol with a placed node. projectController has to exist before
// connectGenerators runs, since it is the context of a connection.
void MainWindow::connectGenerators()
{
    createGridItemDialog = std::make_unique<CreateGridItemDialog>(this);
    createGridItemDialog->setWindowModality(Qt::WindowModal);
    createParameterItemsDialog = std::make_unique<CreateParameterItemsDialog>(this);
    createParameterItemsDialog->setWindowModality(Qt::WindowModal);
    // open() returns at once, so nothing is read from the dialog here; the result arrives later
    // through its created signal.
    connect(ui->actionCreateGrid, &QAction::triggered, createGridItemDialog.get(),
            &QDialog::open);
    connect(ui->actionCreateParameterItems, &QAction::triggered,
            createParameterItemsDialog.get(), &QDialog::open);
    connect(createGridItemDialog.get(), &CreateGridItemDialog::created, projectController,
            [this](const QList<SymbolPtr> &symbols) { projectController->loadImage(symbols); });
    connect(createParameterItemsDialog.get(), &CreateParameterItemsDialog::created, this,
            &MainWindow::onParameterItemsCreated);
}

void MainWindow::onParameterItemsCreated(const QList<ParameterItem *> &items, ImageData *label)
{
    QList<SymbolPtr> symbols;
    QList<GraphicNodePtr> nodes;
    const SymbolPtr labelSymbol = SymbolPtr::create(label, QStringLiteral("Label"));
    labelSymbol->laserParameter()->setPower(30);
    symbols << labelSymbol;
    nodes << GraphicDataPtr::create(labelSymbol, QTransform());
    // symbols and nodes grow in step, the label first, so that an index means the same thing in
    // both: two items give three symbols and three nodes. An empty list still loads the label.
    for (ParameterItem *item : items) {
        ImageData *artwork = nullptr;
        // Any process type other than Fill is drawn as a stroke.
        if (item->processType == ProcessType::Fill)
            artwork = new VectorFillImageData({item->path}, item->color);
        else
            artwork = new VectorStrokeImageData({item->path}, item->color);
        item->imageData = artwork;
        const SymbolPtr symbol = SymbolPtr::create(artwork, QStringLiteral("Parameters"));
        symbol->laserParameter()->setValues(*item->laserParameter);
        symbols << symbol;
        // The position goes into the node's transform and the path stays as it is: an item at (10,
        // 20) is moved by 10 and 20.
        nodes << GraphicDataPtr::create(
                symbol, QTransform::fromTranslate(item->position.x(), item->position.y()));
    }
    projectController->loadImage(symbols, nodes);
}

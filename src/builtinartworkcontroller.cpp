/*
 * Runs three dialogs that produce artwork and hands their results to the ProjectController. The
 * grid and parameter dialogs live as long as this object and report through their created signals,
 * while the catalogue runs modally and is asked for its selection afterwards. All three roads end
 * in addWhole(), which puts the change under the guard when one is set.
 */
#include "builtinartworkcontroller.h"

#include "additionguard.h"
#include "projectfilecontroller.h"

#include <assets/assetcollectiondialog.h>
#include <assets/assetdata.h>
#include <canvas/projectcontroller.h>
#include <document/graphicdata.h>
#include <document/laserparameter.h>
#include <document/symbol.h>
#include <document/vectorimagedata.h>
#include <panels/creategriditemdialog.h>
#include <panels/createparameteritemsdialog.h>
#include <setting/usersetting.h>
#include <widgets/messagedialog.h>

BuiltInArtworkController::BuiltInArtworkController(ProjectController *projectController,
                                                   QWidget *window)
    : QObject(window)
    , m_projectController(projectController)
    , m_createGridItemDialog(std::make_unique<CreateGridItemDialog>(window))
    , m_createParameterItemsDialog(std::make_unique<CreateParameterItemsDialog>(window))
{
    m_createGridItemDialog->setWindowModality(Qt::WindowModal);
    m_createParameterItemsDialog->setWindowModality(Qt::WindowModal);
    connect(m_createGridItemDialog.get(), &CreateGridItemDialog::created, m_projectController,
            [this](const QList<SymbolPtr> &symbols) {
                // Capturing by reference is enough, since addWhole() runs the addition before it
                // returns.
                addWhole([&] { m_projectController->loadImage(symbols); });
            });
    connect(m_createParameterItemsDialog.get(), &CreateParameterItemsDialog::created, this,
            &BuiltInArtworkController::onParameterItemsCreated);
}

BuiltInArtworkController::~BuiltInArtworkController() = default;

void BuiltInArtworkController::addItemFromAssetCatalog()
{
    if (!m_assetCollectionDialog)
        m_assetCollectionDialog = std::make_unique<AssetCollectionDialog>();
    if (m_assetCollectionDialog->exec() != QDialog::Accepted)
        return;
    const AssetData *asset = m_assetCollectionDialog->selectedAssetData();
    // The dialog can be accepted with nothing selected; then nothing is added.
    if (!asset)
        return;
    addWhole([&] {
        m_projectController->loadAsset(asset->filePath(), asset->title(),
                                       UserSetting::instance->defaultParameterValue());
    });
}

void BuiltInArtworkController::addWhole(const std::function<void()> &addition)
{
    // Without a guard the addition runs unprotected, and std::bad_alloc passes on to the caller.
    if (!m_guard) {
        addition();
        return;
    }
    if (!m_guard->run(addition))
        MessageDialog::showCaution(ProjectFileController::notEnoughMemoryText(), QString());
}

void BuiltInArtworkController::openGridItemDialog()
{
    m_createGridItemDialog->open();
}

void BuiltInArtworkController::openParameterItemsDialog()
{
    m_createParameterItemsDialog->open();
}

void BuiltInArtworkController::onParameterItemsCreated(const QList<ParameterItem *> &items,
                                                       ImageData *label)
{
    QList<SymbolPtr> symbols;
    QList<GraphicNodePtr> nodes;
    const SymbolPtr labelSymbol = SymbolPtr::create(label, QStringLiteral("Label"));
    // The label gets a fixed power of its own, while each square below takes the settings of its
    // item.
    labelSymbol->laserParameter()->setPower(30);
    symbols << labelSymbol;
    nodes << GraphicDataPtr::create(labelSymbol, QTransform());
    // Both lists grow in step, with the label first, so that a symbol and its node share an index:
    // three items give four symbols and four nodes.
    for (ParameterItem *item : items) {
        ImageData *artwork = nullptr;
        if (item->processType == ProcessType::Fill)
            artwork = new VectorFillImageData({item->path}, item->color);
        else
            artwork = new VectorStrokeImageData({item->path}, item->color);
        // The item and the symbol made next refer to the same artwork object.
        item->imageData = artwork;
        const SymbolPtr symbol = SymbolPtr::create(artwork, QStringLiteral("Parameters"));
        // The item's parameters are dereferenced, so every item has to bring some.
        symbol->laserParameter()->setValues(*item->laserParameter);
        symbols << symbol;
        // The path keeps its own coordinates and the node moves it: an item at (10, 20) gets a
        // translation by 10 and 20.
        nodes << GraphicDataPtr::create(
                symbol, QTransform::fromTranslate(item->position.x(), item->position.y()));
    }
    addWhole([&] { m_projectController->loadImage(symbols, nodes); });
}

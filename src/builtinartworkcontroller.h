#pragma once

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class AdditionGuard;
class AssetCollectionDialog;
class CreateGridItemDialog;
class CreateParameterItemsDialog;
class ImageData;
class ParameterItem;
class ProjectController;
class QWidget;

// Artwork the program makes itself: a drawing of the built-in catalogue, the measuring grid and
// the test grid of laser settings. Each dialog is made once and keeps what the user chose
// between openings; what it creates is added as one undo step.
//
// GUI thread only.
class BuiltInArtworkController : public QObject
{
    Q_OBJECT

public:
    // The generators open window-modal over the window.
    BuiltInArtworkController(ProjectController *projectController, QWidget *window);
    ~BuiltInArtworkController() override;

    // Takes an addition back when memory runs out while the canvas or the item list shows it.
    void setAdditionGuard(AdditionGuard *guard) { m_guard = guard; }

    AssetCollectionDialog *assetCatalogDialog() const { return m_assetCollectionDialog.get(); }
    CreateGridItemDialog *gridItemDialog() const { return m_createGridItemDialog.get(); }
    CreateParameterItemsDialog *parameterItemsDialog() const
    {
        return m_createParameterItemsDialog.get();
    }

public slots:
    // Runs the catalogue and adds the chosen drawing at the origin.
    void addItemFromAssetCatalog();
    void openGridItemDialog();
    void openParameterItemsDialog();

public:
    // A test grid of laser settings: one group of the labels and the squares.
    void onParameterItemsCreated(const QList<ParameterItem *> &items, ImageData *label);

private:
    // Runs an addition through the guard when there is one, and says so when memory ran out.
    void addWhole(const std::function<void()> &addition);

    ProjectController *m_projectController;
    AdditionGuard *m_guard = nullptr;
    // Made when first needed, so that it keeps its group and selection between runs.
    std::unique_ptr<AssetCollectionDialog> m_assetCollectionDialog;
    std::unique_ptr<CreateGridItemDialog> m_createGridItemDialog;
    std::unique_ptr<CreateParameterItemsDialog> m_createParameterItemsDialog;
};

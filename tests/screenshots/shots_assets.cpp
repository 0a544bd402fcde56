// Scenes of the artwork catalogue, one per group, with a cell chosen.

#include "screenshots.h"

#include <assets/assetcollectiondialog.h>
#include <setting/usersetting.h>

#include <QListWidget>
#include <QPushButton>

namespace {

// Owns the store the catalogue reads its display language from.
class CatalogueScene : public QWidget
{
public:
    explicit CatalogueScene(const char *group)
    {
        // Kept so the destructor can put it back; the swap comes before the dialog is built, so
        // the dialog finds this store from its constructor on.
        previous = UserSetting::instance;
        UserSetting::instance = &setting;
        setting.setDisplayLocale(QLocale(QLocale::English));
        dialog = new AssetCollectionDialog(this);
        dialog->setWindowFlag(Qt::Window);
        dialog->setWindowModality(Qt::NonModal);
        // `group` must be the object name of a push button in the dialog. The click comes first,
        // so that row 1, the second, is picked from that group's list.
        dialog->findChild<QPushButton *>(QLatin1String(group))->click();
        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("listWidget"));
        list->setCurrentRow(1);
        dialog->findChild<QPushButton *>(QStringLiteral("importButton"))->setEnabled(true);
    }
    ~CatalogueScene() override
    {
        // Deleted by hand while `setting` is still alive; left to the QWidget base as a child, it
        // would outlive that member.
        delete dialog;
        UserSetting::instance = previous;
    }

    UserSetting setting;
    UserSetting *previous = nullptr;
    AssetCollectionDialog *dialog = nullptr;
};

Screenshots::Scene catalogue(const char *group)
{
    // The scene is kept and its dialog grabbed, so `Screenshots::of`, which uses one widget for
    // both, does not fit.
    auto *scene = new CatalogueScene(group);
    return Screenshots::Scene{std::unique_ptr<QWidget>(scene), scene->dialog};
}

const bool shapes = Screenshots::add("asset-catalogue-shapes", [] {
    return catalogue("shapeButton");
});
const bool engraves = Screenshots::add("asset-catalogue-engraves", [] {
    return catalogue("engraveButton");
});
const bool products = Screenshots::add("asset-catalogue-products", [] {
    return catalogue("productButton");
});

} // namespace

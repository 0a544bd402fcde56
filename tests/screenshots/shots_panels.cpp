// Scenes of the panels that set an item's laser settings.

#include "screenshots.h"

#include <document/laserparameter.h>
#include <panels/parametersettingpanel.h>
#include <panels/presetparameterform.h>
#include <panels/userparametereditdialog.h>
#include <setting/usersetting.h>

#include <QColumnView>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QUndoStack>

namespace {

// Owns the store the tab reads, so that it outlives the tab.
class PresetScene : public QWidget
{
public:
    PresetScene()
    {
        QStandardPaths::setTestModeEnabled(true);
        previous = UserSetting::instance;
        UserSetting::instance = &setting;
        setting.setMachineType(MachineType::TolvarLaserMini);
        setting.setLaserType(LaserType::TolvarDL3_5W);
        setting.setDisplayLocale(QLocale(QLocale::English));
        form = new PresetParameterForm(this);
        form->setWindowFlag(Qt::Window);
        // A material and one of its settings chosen, as a user about to apply it sees them.
        const QModelIndex balsa = form->model()->item(1)->index();
        const QModelIndex cut = form->model()->item(1)->child(1)->index();
        form->presetListView()->setCurrentIndex(cut);
        form->onListItemClicked(balsa);
        form->onListItemClicked(cut);
    }
    ~PresetScene() override
    {
        delete form;
        UserSetting::instance = previous;
    }
    UserSetting setting;
    UserSetting *previous = nullptr;
    PresetParameterForm *form = nullptr;
};

const bool presets = Screenshots::add("parameter-presets", [] {
    auto *scene = new PresetScene;
    return Screenshots::Scene{std::unique_ptr<QWidget>(scene), scene->form};
});

// The panel as the item list shows it for a filled vector item.
class PanelScene : public QWidget
{
public:
    PanelScene()
        : parameter(1500, 60, 2, 254, Hatch(Hatch::Horizontal, 0.1), Blow(Blow::High))
    {
        QStandardPaths::setTestModeEnabled(true);
        previous = UserSetting::instance;
        UserSetting::instance = &setting;
        panel = new ParameterSettingPanel(&stack, this);
        panel->setWindowFlag(Qt::Window);
        panel->setTargetParameter(&parameter);
        panel->setPitchEditable(true);
    }
    ~PanelScene() override
    {
        delete panel;
        UserSetting::instance = previous;
    }
    UserSetting setting;
    UserSetting *previous = nullptr;
    QUndoStack stack;
    LaserParameter parameter;
    ParameterSettingPanel *panel = nullptr;
};

const bool parameterPanel = Screenshots::add("parameter-panel", [] {
    auto *scene = new PanelScene;
    return Screenshots::Scene{std::unique_ptr<QWidget>(scene), scene->panel};
});

const bool parameterEdit = Screenshots::add("parameter-edit", [] {
    auto *dialog = new UserParameterEditDialog;
    dialog->createNewParameter(1200, 60, 2, 254, Hatch(Hatch::Horizontal, 0.1), Blow(Blow::High));
    dialog->descriptionEdit()->setPlainText(QStringLiteral("Birch plywood 3 mm, two passes"));
    return Screenshots::of(dialog);
});

} // namespace

// Scenes of the user's parameter library: the panel's tab, the manager, import and export.

#include "screenshots.h"

#include <document/laserparameter.h>
#include <panels/parameterexportdialog.h>
#include <panels/parameterimportdialog.h>
#include <panels/parametersettingpanel.h>
#include <panels/userparameterlibrary.h>
#include <panels/userparametermanagerdialog.h>
#include <panels/userparametertreeview.h>
#include <setting/filepaths.h>
#include <setting/usersetting.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUndoStack>

namespace {

// Builds one entry of the library. The dpi of 254 and the enabled state are the same for every
// sample; the rest comes from the caller.
QJsonObject setting(const QString &name, int speed, int power, int times, const char *hatch,
                    const char *blow, const QString &description)
{
    return {{"name", name},   {"speed", speed}, {"power", power},
            {"times", times}, {"dpi", 254},     {"hatch", hatch},
            {"blow", blow},   {"enable", true}, {"description", description}};
}

// Mixes single entries with folders. The top-level rows are 0 Kraft paper, 1 Birch plywood, 2
// Acrylic and 3 Leather, and the scenes below pick entries by these positions, so a change of
// order changes what they select.
QJsonArray sampleLibrary()
{
    return {
            setting("Kraft paper mark", 3000, 25, 1, "horizontal(0.10)", "Low",
                    "Light mark on brown kraft paper."),
            QJsonObject{{"folder", "Birch plywood 3 mm"},
                        {"parameters",
                         QJsonArray{setting("Cut", 400, 100, 2, "horizontal(0.10)", "High",
                                            "Two passes cut through; keep air assist on."),
                                    setting("Engrave deep", 1500, 70, 1, "grid(0.08)", "High",
                                            "Dark, deep fill for lettering."),
                                    setting("Engrave light", 3000, 45, 1, "horizontal(0.10)", "Low",
                                            "Shallow tone for photos.")}}},
            QJsonObject{
                    {"folder", "Acrylic 2 mm"},
                    {"parameters", QJsonArray{setting("Cut", 300, 100, 3, "horizontal(0.10)",
                                                      "High", "Clear cast acrylic."),
                                              setting("Frost", 4000, 35, 1, "vertical(0.12)", "Low",
                                                      "Frosted fill on the back side.")}}},
            setting("Leather stamp", 2500, 40, 1, "horizontal(0.10)", "Low",
                    "Veg-tan leather, 2 mm."),
    };
}

// A home of its own holding the sample library; the former home comes back afterwards.
class LibraryScene : public QWidget
{
public:
    // Prepares the surroundings before a derived class makes its window: home folder, library file
    // and store. The old HOME is saved in the initializer list, before the body overwrites it.
    LibraryScene()
        : previousHome(qgetenv("HOME"))
    {
        // Set before any path is asked for below, because the standard locations are worked out
        // from the home folder.
        qputenv("HOME", QFile::encodeName(home.path()));
        QStandardPaths::setTestModeEnabled(true);
        // The temporary home starts out empty, so the data folder is created before the library is
        // written.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        UserParameterLibrary::writeFile(FilePaths::userParameterFilePath(), sampleLibrary());
        previous = UserSetting::instance;
        UserSetting::instance = &settings;
        settings.setDisplayLocale(QLocale(QLocale::English));
        settings.setProjectDirectory(home.path());
    }
    // The window is deleted while its store and home folder are still in place. The folder itself
    // goes afterwards, when the member home is destroyed.
    ~LibraryScene() override
    {
        delete window;
        UserSetting::instance = previous;
        qputenv("HOME", previousHome);
    }

    // Chooses an entry by its position, as a click would.
    static void choose(UserParameterTreeView *tree, std::initializer_list<int> rows)
    {
        // An invalid index stands for the root, and each row leads one level down from there. With
        // {1, 2} the loop first reaches the Birch folder and then its third entry, Engrave light.
        QModelIndex index;
        for (int row : rows)
            index = tree->model()->index(row, 0, index);
        // Opens the folder so that the entry can be seen. For a top-level entry the parent is the
        // invalid root index and there is nothing to open.
        tree->expand(index.parent());
        tree->setCurrentIndex(index);
        // Setting the current index sends no click, so the handler has to be called as well.
        tree->onItemClicked(index);
    }

    // Removes its folder with everything in it when the scene is destroyed.
    QTemporaryDir home;
    QByteArray previousHome;
    UserSetting settings;
    UserSetting *previous = nullptr;
    // Set by the derived class's constructor and deleted here in the base class.
    QWidget *window = nullptr;
};

class TabScene : public LibraryScene
{
public:
    TabScene()
        : parameter(1500, 60, 2, 254, Hatch(Hatch::Horizontal, 0.1), Blow(Blow::High))
    {
        auto *panel = new ParameterSettingPanel(&stack);
        window = panel;
        panel->setTargetParameter(&parameter);
        // Tab 1 holds the user's library, the second tab of the panel.
        panel->tabWidget()->setCurrentIndex(1);
        // Shown and hidden once, as after a first use: the tab has written the library and
        // keeps its state from then on, the choice below included.
        panel->show();
        panel->hide();
        // Chooses Engrave deep in the Birch folder.
        choose(panel->findChild<UserParameterTreeView *>(), {1, 1});
    }
    QUndoStack stack;
    LaserParameter parameter;
};

const bool tab = Screenshots::add("parameter-library-tab", [] {
    auto *scene = new TabScene;
    return Screenshots::Scene{std::unique_ptr<QWidget>(scene), scene->window};
});

class ManagerScene : public LibraryScene
{
public:
    ManagerScene()
    {
        auto *dialog = new UserParameterManagerDialog;
        window = dialog;
        UserParameterTreeView *tree = dialog->treeView();
        // Ticks the Birch folder through the model, which stands in for a click on its check box.
        tree->model()->setData(tree->model()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
        // The chosen entry, Cut, lies inside the folder just ticked, so the picture shows a check
        // mark and a selection together.
        choose(tree, {1, 0});
    }
};

const bool manager = Screenshots::add("parameter-library-manager", [] {
    auto *scene = new ManagerScene;
    return Screenshots::Scene{std::unique_ptr<QWidget>(scene), scene->window};
});

class ImportScene : public LibraryScene
{
public:
    ImportScene()
    {
        // A second copy of the sample under another name, still within the temporary home, serves
        // as the file to import.
        const QString file = home.filePath(QStringLiteral("from a friend.json"));
        UserParameterLibrary::writeFile(file, sampleLibrary());
        // Answers the question for a file with this path, so loadData() needs no file dialog and
        // no user. The path is captured by value, so the function does not depend on the local
        // variable.
        SelectParameterDialog::setOpenFileChooser(
                [file](const QString &, const QString &, const QString &) { return file; });
        auto *dialog = new ParameterImportDialog;
        window = dialog;
        dialog->loadData();
        // The chooser is set on the class and not on this dialog, so it is reset to keep it out of
        // scenes that come later.
        SelectParameterDialog::setOpenFileChooser(nullptr);
        UserParameterTreeView *tree = dialog->treeView();
        // Row 0, the Kraft paper entry, is left out of the import, so that the list shows ticked
        // and unticked entries.
        tree->model()->setData(tree->model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
        // Chooses Frost in the Acrylic folder.
        choose(tree, {2, 1});
    }
};

const bool import = Screenshots::add("parameter-import", [] {
    auto *scene = new ImportScene;
    return Screenshots::Scene{std::unique_ptr<QWidget>(scene), scene->window};
});

class ExportScene : public LibraryScene
{
public:
    ExportScene()
    {
        // This tree only loads the library for the dialog. It is gone when the constructor ends,
        // so the dialog has to live on what copyModel() took from it.
        UserParameterTreeView library;
        // Made checkable before loading, so that the setting already applies when the entries are
        // created.
        library.setCheckable(true);
        library.loadLibrary(FilePaths::userParameterFilePath());
        auto *dialog = new ParameterExportDialog;
        window = dialog;
        dialog->copyModel(library.model());
        UserParameterTreeView *tree = dialog->treeView();
        tree->model()->setData(tree->model()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
        // Chooses Engrave light, the last entry of the ticked Birch folder.
        choose(tree, {1, 2});
    }
};

const bool exportScene = Screenshots::add("parameter-export", [] {
    auto *scene = new ExportScene;
    return Screenshots::Scene{std::unique_ptr<QWidget>(scene), scene->window};
});

} // namespace

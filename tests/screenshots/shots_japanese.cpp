// The program in Japanese: scenes of other files made again with the Japanese display language
// chosen in the preferences, so that the translation is loaded as at start-up (from the
// "translations" folder beside this program), and the main window's menus opened.

#include "screenshots.h"

#include <startup.h>

#include <setting/usersetting.h>

#include <QCoreApplication>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTranslator>

#include <memory>

namespace {

// Chooses Japanese in a store of its own, loads the translation as the program does, and keeps
// both until the scene it wraps is gone.
class JapaneseScene : public QWidget
{
public:
    JapaneseScene()
    {
        QStandardPaths::setTestModeEnabled(true);
        previous = UserSetting::instance;
        UserSetting::instance = &setting;
        setting.setDisplayLocale(QLocale(QLocale::Japanese, QLocale::Japan));
        Startup::applyDisplayLanguage(translator);
        // The scenes bring stores of their own; each starts from this one's language.
        UserSetting::instance = previous;
    }

    ~JapaneseScene() override
    {
        inner.reset();
        QCoreApplication::removeTranslator(&translator);
    }

    UserSetting setting;
    UserSetting *previous = nullptr;
    QTranslator translator;
    std::unique_ptr<QWidget> inner;
};

Screenshots::Scene inJapanese(const char *name)
{
    auto *japanese = new JapaneseScene;
    Screenshots::Scene scene;
    if (const Screenshots::Factory make = Screenshots::find(name))
        scene = make();
    japanese->inner = std::move(scene.keep);
    return Screenshots::Scene{std::unique_ptr<QWidget>(japanese), scene.window};
}

// One menu of the main window, opened below its title in the menu bar.
Screenshots::Scene menuInJapanese(const char *menuName)
{
    Screenshots::Scene scene = inJapanese("main-window");
    if (!scene.window)
        return scene;
    auto *menu = scene.window->findChild<QMenu *>(QLatin1String(menuName));
    if (!menu)
        return Screenshots::Scene{std::move(scene.keep), nullptr};
    scene.window->show();
    menu->adjustSize();
    return Screenshots::Scene{std::move(scene.keep), menu};
}

const bool window = Screenshots::add("ja-main-window-selected",
                                     [] { return inJapanese("main-window-selected"); });
const bool estimating = Screenshots::add("ja-main-window-estimating",
                                         [] { return inJapanese("main-window-estimating"); });
const bool connected = Screenshots::add("ja-main-window-connected",
                                        [] { return inJapanese("main-window-connected"); });
const bool fileMenu = Screenshots::add("ja-menu-file", [] { return menuInJapanese("menuFile"); });
const bool editMenu = Screenshots::add("ja-menu-edit", [] { return menuInJapanese("menuEdit"); });
const bool selectionMenu
        = Screenshots::add("ja-menu-selection", [] { return menuInJapanese("menuSelection"); });
const bool machineMenu
        = Screenshots::add("ja-menu-machine", [] { return menuInJapanese("menuMachine"); });
const bool settingMenu
        = Screenshots::add("ja-menu-setting", [] { return menuInJapanese("menuSetting"); });
const bool parameterPanel
        = Screenshots::add("ja-parameter-panel", [] { return inJapanese("parameter-panel"); });
const bool confirm
        = Screenshots::add("ja-confirm-process", [] { return inJapanese("confirm-process"); });
const bool progress
        = Screenshots::add("ja-progress-dialog", [] { return inJapanese("progress-dialog"); });
const bool progressHeld = Screenshots::add("ja-progress-dialog-held",
                                           [] { return inJapanese("progress-dialog-held"); });
const bool progressDropped = Screenshots::add("ja-progress-dialog-resume-dropped", [] {
    return inJapanese("progress-dialog-resume-dropped");
});
const bool preferencesMachine = Screenshots::add("ja-preferences-machine",
                                                 [] { return inJapanese("preferences-machine"); });
const bool preferencesProcessing = Screenshots::add(
        "ja-preferences-processing", [] { return inJapanese("preferences-processing"); });
const bool preferencesOther
        = Screenshots::add("ja-preferences-other", [] { return inJapanese("preferences-other"); });
const bool nibbetPro = Screenshots::add("ja-machine-nibbetpro-setting",
                                        [] { return inJapanese("machine-nibbetpro-setting"); });
const bool parameterLibrary = Screenshots::add(
        "ja-parameter-library-manager", [] { return inJapanese("parameter-library-manager"); });

} // namespace

// Scenes of the panels that set an item's laser settings.

#include "screenshots.h"

#include <canvas/canvasscene.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>
#include <panels/addmenupanel.h>
#include <panels/parametersettingpanel.h>
#include <panels/presetparameterform.h>
#include <panels/symbollistpanel.h>
#include <panels/userparametereditdialog.h>
#include <setting/usersetting.h>

#include <QColumnView>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QUndoStack>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Owns the store the tab reads, so that it outlives the tab.
class PresetScene : public QWidget
{
public:
    // Swaps the global UserSetting::instance for the scene's own store, fills that store and only
    // then builds the form, so that the form finds the machine and laser type it is meant to show
    // presets for.
    PresetScene()
    {
        // Turns the QStandardPaths locations to Qt's test folders, away from the user's own files.
        QStandardPaths::setTestModeEnabled(true);
        previous = UserSetting::instance;
        UserSetting::instance = &setting;
        setting.setMachineType(MachineType::TolvarLaserMini);
        setting.setLaserType(LaserType::TolvarDL3_5W);
        setting.setDisplayLocale(QLocale(QLocale::English));
        form = new PresetParameterForm(this);
        // The form is a child of this widget, yet the window flag makes it a top-level window, so
        // it can be shown while its parent stays hidden.
        form->setWindowFlag(Qt::Window);
        // A material and one of its settings chosen, as a user about to apply it sees them.
        const QModelIndex balsa = form->model()->item(1)->index();
        // Rows count from zero: this is the second setting of the second material.
        const QModelIndex cut = form->model()->item(1)->child(1)->index();
        form->presetListView()->setCurrentIndex(cut);
        // Changing the current index in code does not count as a click, so the handler is called
        // directly, first for the material and then for its setting, in the order a user would go
        // through the columns.
        form->onListItemClicked(balsa);
        form->onListItemClicked(cut);
    }
    ~PresetScene() override
    {
        // Left to QWidget, the child would be deleted after the member setting is gone. Deleting
        // it here keeps the store alive, and installed as the instance, until the form is finished
        // with it.
        delete form;
        UserSetting::instance = previous;
    }
    UserSetting setting;
    UserSetting *previous = nullptr;
    PresetParameterForm *form = nullptr;
};

const bool presets = Screenshots::add("parameter-presets", [] {
    auto *scene = new PresetScene;
    // The Scene carries two pointers: the owner to be destroyed in the end and the widget to be
    // pictured.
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
        // The panel receives the addresses of stack and parameter, both members of this scene, so
        // it must not outlive them.
        panel = new ParameterSettingPanel(&stack, this);
        panel->setWindowFlag(Qt::Window);
        panel->setTargetParameter(&parameter);
        panel->setPitchEditable(true);
    }
    ~PanelScene() override
    {
        // Runs before the members are destroyed, so the stack, the parameter and the store are all
        // still there while the panel is taken down.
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

// The item list with a few items of every kind, one of them switched off; a height too small
// for them all shows the list beside its scroll bar.
class ListScene : public QWidget
{
public:
    // Fills a project with five items and shows it in a list panel. A height of zero, the default,
    // stands for the usual height of the chosen mode.
    explicit ListScene(SymbolListPanel::DisplayMode mode, int height = 0)
    {
        QStandardPaths::setTestModeEnabled(true);
        previous = UserSetting::instance;
        UserSetting::instance = &setting;
        setLayout(new QVBoxLayout);
        layout()->setContentsMargins(0, 0, 0, 0);

        QImage picture(160, 120, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels. Filling it also leaves the area outside the ellipse
        // transparent.
        picture.fill(Qt::transparent);
        {
            // The inner block ends the painter before the picture is used further down.
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            // Black fades from alpha 220 at the centre to 20 at a distance of 70. The ellipse
            // reaches 70 to the left and right, where alpha is 20, but only 60 up and down, where
            // it is about 49.
            QRadialGradient shade(QPointF(80, 60), 70);
            shade.setColorAt(0, QColor(0, 0, 0, 220));
            shade.setColorAt(1, QColor(0, 0, 0, 20));
            painter.setBrush(shade);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QRectF(10, 0, 140, 120));
        }
        QPainterPath star;
        // Ten points, 36 degrees apart around (20, 20), alternate between radius 20 and 8, which
        // gives a star with five tips. Point 0 is the upper tip at (20, 0); point 5, an inner one,
        // lies at (20, 28).
        for (int i = 0; i < 10; ++i) {
            const double radius = i % 2 ? 8 : 20;
            const QPointF point(20 + radius * std::sin(i * M_PI / 5),
                                20 - radius * std::cos(i * M_PI / 5));
            // The first point opens the path and the others draw lines from it.
            i ? star.lineTo(point) : star.moveTo(point);
        }
        star.closeSubpath();
        QPainterPath frame;
        frame.addRoundedRect(QRectF(0, 0, 50, 30), 5, 5);
        // The circle is centred at (25, 15), the middle of the 50 by 30 frame.
        frame.addEllipse(QRectF(15, 5, 20, 20));

        // Sets the laser values before the item joins the project. The project in turn is complete
        // before the panel gets it, so the list starts from finished items.
        const auto add = [this](ImageData *art, const QString &name, int speed, int power,
                                bool enabled = true) {
            auto symbol = SymbolPtr::create(art, name);
            symbol->setName(name);
            LaserParameter *parameter = symbol->laserParameter();
            parameter->setSpeed(speed);
            parameter->setPower(power);
            parameter->setEnable(enabled);
            project.addSymbol(symbol);
        };
        add(new RasterImageData(picture), QStringLiteral("portrait.png"), 3000, 40);
        add(new VectorFillImageData({star}, QColor(0x58, 0x74, 0x99)), QStringLiteral("star.svg"),
            1500, 60);
        add(new VectorStrokeImageData({frame}, Qt::red), QStringLiteral("frame cut"), 400, 100);
        add(new TextImageData(QStringLiteral("Birch"), TextLayout(), ProcessType::Fill),
            QStringLiteral("Birch"), 2000, 50);
        // The one item that is switched off.
        add(new VectorStrokeImageData({star}, Qt::darkGreen), QStringLiteral("guide lines"), 6000,
            30, false);

        panel = new SymbolListPanel(&stack, &scene, this);
        panel->setDisplayMode(mode);
        panel->setProject(&project);
        // The mode decides the width, and a height above zero overrides the mode's own. Detailed
        // with 360 gives DetailedPaneWidth by 360; Default without a height gives DefaultPaneWidth
        // by 680.
        resize(mode == SymbolListPanel::Detailed ? SymbolListPanel::DetailedPaneWidth
                                                 : SymbolListPanel::DefaultPaneWidth,
               // Tall enough for every default cell: the narrow pane has no room for a scroll
               // bar beside them.
               height > 0                          ? height
               : mode == SymbolListPanel::Detailed ? 640
                                                   : 680);
    }
    // The panel first lets go of the project and is then deleted, while the project, the canvas
    // scene and the undo stack it was given still exist. The former store comes back last.
    ~ListScene() override
    {
        panel->removeProject();
        delete panel;
        UserSetting::instance = previous;
    }
    // The order of the members matters: scene is built with the address of stack, so stack is
    // declared before it and destroyed after it.
    UserSetting setting;
    UserSetting *previous = nullptr;
    QUndoStack stack;
    GraphicsScene scene{&stack};
    Project project;
    SymbolListPanel *panel = nullptr;
};

const bool listDefault = Screenshots::add("item-list-default", [] {
    // Here the ListScene is itself the pictured widget, with the panel inside it, so no separate
    // owner is passed.
    return Screenshots::of(new ListScene(SymbolListPanel::Default));
});

const bool listDetailed = Screenshots::add("item-list-detailed", [] {
    return Screenshots::of(new ListScene(SymbolListPanel::Detailed));
});

const bool listDetailedScrolled = Screenshots::add("item-list-detailed-scroll-bar", [] {
    return Screenshots::of(new ListScene(SymbolListPanel::Detailed, 360));
});

const bool addMenu = Screenshots::add("item-list-add-menu", [] {
    auto *menu = new AddMenuPanel;
    return Screenshots::of(menu);
});

} // namespace

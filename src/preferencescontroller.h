#pragma once

#include <QObject>

class GCodeConfig;
class GraphicsScene;
class GraphicsView;
class Machine;
class ProjectFileController;
class PropertyPalette;
class SymbolListPanel;
class Ui_MainWindow;

// The user's preferences as the window follows them: the canvas grid and work area, the unit of
// the view and the property palette, the generation settings of jobs and the estimate, the limits
// of the open document's laser settings, the item list's layout, the machine's driver power and
// pauses, and which commands the machine model offers. It runs after every load and save of the
// settings and whenever a machine connects.
//
// GUI thread only. The window makes it with the canvas, before the item list, the palettes and
// the project commands exist; each is applied once it is handed over.
class PreferencesController : public QObject
{
    Q_OBJECT

public:
    PreferencesController(GraphicsScene *scene, GraphicsView *view, GCodeConfig *config,
                          Machine *machine, Ui_MainWindow *form, QObject *parent = nullptr);

    void setItemList(SymbolListPanel *itemList) { m_itemList = itemList; }
    void setPropertyPalette(PropertyPalette *palette) { m_propertyPalette = palette; }
    void setProjectFiles(ProjectFileController *projectFiles) { m_projectFiles = projectFiles; }

public slots:
    // Returns whether the job the document makes changed: its generation settings, or laser
    // settings brought within the machine's limits.
    bool onUserSettingDidUpdate();

private:
    void applyToCanvas();
    bool applyToGenerationSettings();
    // The model's limits may have changed under the document.
    bool applyToDocument();
    void applyToMachine();

    GraphicsScene *m_scene;
    GraphicsView *m_view;
    GCodeConfig *m_config;
    Machine *m_machine;
    Ui_MainWindow *m_form;
    SymbolListPanel *m_itemList = nullptr;
    PropertyPalette *m_propertyPalette = nullptr;
    ProjectFileController *m_projectFiles = nullptr;
};

#pragma once

#include <QObject>

class GraphicsScene;
class GraphicsView;
class QUndoStack;
class QWidget;
class Ui_MainWindow;

// The tool row over the canvas: the canvas tools (select, pan, zoom) with their pressed look,
// undo and redo, which drop the selection first, and the row's fitting on a narrow window,
// where it gives up first the room between its groups, then the palette's rotation field, then
// its size fields, so that what is shown is never cut.
//
// GUI thread only.
class CanvasToolController : public QObject
{
    Q_OBJECT

public:
    // The tools' numbers are those of GraphicsView::ControlTool.
    enum Tool : int { SelectTool = 0, PanTool = 1, ZoomTool = 2 };

    CanvasToolController(GraphicsScene *scene, GraphicsView *view, QUndoStack *undoStack,
                         Ui_MainWindow *form, QObject *parent = nullptr);

    int canvasTool() const { return m_tool; }
    // The window may be narrower than the whole row: the row makes do with the room it gets.
    // The palettes share the row's palette place.
    void prepareToolRow(QWidget *propertyPalette, QWidget *headPositionPalette);

public slots:
    void setCanvasTool(int tool);
    // Shows the tool in use as pressed.
    void onControlToolChanged();
    void undo();
    void redo();
    void fitToolRow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clearCanvasSelection();

    GraphicsScene *m_scene;
    GraphicsView *m_view;
    QUndoStack *m_undoStack;
    Ui_MainWindow *m_form;
    QWidget *m_propertyPalette = nullptr;
    QWidget *m_headPositionPalette = nullptr;
    int m_tool = SelectTool;
};

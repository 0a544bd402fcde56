#pragma once

#include <document/documentptr.h>
#include <document/projectevent.h>

#include <QGraphicsScene>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QRectF>

class CanvasGrid;
class GraphicsItem;
class ItemController;
class Project;
class QUndoStack;
class TextImageData;

// The canvas: the work area, one item per placement of the bound project, and the selection.
// The items are views that are thrown away and built again whenever placements come or go, so
// the root group's order always reads as the stacking order, front first. Clicks, the view's
// rubber band and arrow keys become changes of the selection, which the ItemController holds;
// every change of the document started here goes through the shared undo stack.
class GraphicsScene : public QGraphicsScene
{
    Q_OBJECT
    Q_MOC_INCLUDE(<document / symbol.h>)
    Q_MOC_INCLUDE(<document / textimagedata.h>)

public:
    explicit GraphicsScene(QUndoStack *undoStack, QObject *parent = nullptr);
    ~GraphicsScene() override;

    ItemController *itemController() const { return m_controller; }
    CanvasGrid *canvasGrid() const { return m_grid; }
    QUndoStack *undoStack() const { return m_undoStack; }
    Project *project() const;

    // The menu of a right click; its "Select" submenu lists what lies under the last right
    // press.
    QMenu *contextMenu() { return &m_contextMenu; }
    QMenu *selectMenu() const { return m_selectMenu; }

    // Binds the scene to a project and shows it. Call removeProject() for the one before.
    void setProject(Project *project);
    // Lets go of the bound project: no selection, no clipboard, no items, no following.
    void removeProject();

    // Every canvas item, topmost first, group members included.
    QList<GraphicsItem *> graphicsItems() const;
    // The placements of the items, in the items' order.
    QList<GraphicNodePtr> fetchNodesFromItems(const QList<GraphicsItem *> &items) const;
    // The items that show the placements now, in the placements' order; placements without an
    // item are left out.
    QList<GraphicsItem *> fetchItemsFromNodes(const QList<GraphicNodePtr> &nodes) const;

    QList<GraphicNodePtr> clipboard() const { return m_clipboard; }

public slots:
    void onProjectChanged(const ProjectEvent &event);
    void syncFromProject();

    void selectAll();
    void selectClear();
    void selectItemsByRect(const QRectF &rect);
    void selectItemsBySymbol(const Symbol *symbol);

    void highlightItemsBySymbols(const QList<SymbolPtr> &symbols);
    void clearHighlightItems();

    void clearClipboard();

signals:
    void editTextImageDataRequired(TextImageData *textImageData);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void leftPress(QGraphicsSceneMouseEvent *event);
    bool rightPress(QGraphicsSceneMouseEvent *event);
    void deleteCanvasItems();

    QMenu m_contextMenu;
    QMenu *m_selectMenu = nullptr;
    ItemController *m_controller = nullptr;
    QPointer<Project> m_project;
    QUndoStack *m_undoStack = nullptr;
    CanvasGrid *m_grid = nullptr;
    // Copies the user took, outside the document; they share the originals' symbols.
    QList<GraphicNodePtr> m_clipboard;
};

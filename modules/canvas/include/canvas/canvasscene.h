#pragma once

#include "alignmentcommand.h"
#include "canvasitemcontroller.h"
#include "pasteposition.h"

#include <document/documentptr.h>
#include <document/projectevent.h>

#include <QGraphicsScene>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QRectF>
#include <QSet>

#include <functional>

class CanvasGrid;
class GraphicsItem;
class QAction;
class Project;
class QUndoStack;
class TextImageData;

// The canvas: the work area, one item per placement of the bound project, and the selection.
// The items are views that are thrown away and built again whenever placements come or go, so
// the root group's order always reads as the stacking order, front first. Placements appended
// to the root group or taken out of its top level get or lose only their own items when the
// stacking then still reads as a rebuild would make it. Clicks, the view's
// rubber band and arrow keys become changes of the selection, which the ItemController holds;
// every change of the document started here goes through the shared undo stack.
class GraphicsScene : public QGraphicsScene
{
    Q_OBJECT
    Q_MOC_INCLUDE(<document / graphicgroup.h>)
    Q_MOC_INCLUDE(<document / graphicnode.h>)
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
    // Runs before each canvas item is made from the document; tests make an allocation fail
    // there, as a document too large for the memory left would.
    void setBuildProbe(std::function<void()> probe) { m_buildProbe = std::move(probe); }

    // Paints the items that reach into `exposed` (scene coordinates), in stacking order, with
    // `painter` already set to scene coordinates. The canvas view paints through this rather
    // than through QGraphicsView's own painting: Qt records, for every item a view paints, where
    // it was painted, a table of over a kilobyte an item, which is most of what a simple item
    // costs. Without it, the scene reports its changes as rectangles (see the constructor).
    void paintItems(QPainter *painter, const QRectF &exposed);

    // Every canvas item, topmost first, group members included.
    QList<GraphicsItem *> graphicsItems() const;
    // The canvas items at the scene's top level, topmost first: the selected items and group
    // members are not among them. Kept up to date as items come, go and change parent, so
    // that nothing has to sort the whole scene to find them.
    QList<GraphicsItem *> topLevelGraphicsItems() const;
    // Puts the top-level items of a canvas scene among `items` in their stacking, topmost
    // first; any others follow as they came.
    static void sortTopmostFirst(QList<GraphicsItem *> &items);
    // The scene rectangle as the scene last announced it, the one its index is laid out on.
    // Asking the scene itself measures every item again after any item changed its bounds.
    QRectF announcedSceneRect() const { return m_announcedSceneRect; }
    // An item changed nothing but what it draws within sceneRect, its place before and after
    // (a text whose layout came in): the views need repaint only there, not all they show.
    void noteChangeWithin(const QRectF &sceneRect);
    // Whether every rectangle of the change the scene reports now (changed()) lies within what
    // items noted for it: if not, something changed that the rectangles may not cover.
    bool changedOnlyWithinNoted(const QList<QRectF> &rects) const;
    // The placements of the items, in the items' order.
    QList<GraphicNodePtr> fetchNodesFromItems(const QList<GraphicsItem *> &items) const;
    // The items that show the placements now, in the placements' order; placements without an
    // item are left out.
    QList<GraphicsItem *> fetchItemsFromNodes(const QList<GraphicNodePtr> &nodes) const;

    QList<GraphicNodePtr> clipboard() const { return m_clipboard; }

    // The menu's entries, for the main window's actions and for tests.
    QAction *deleteAction() const { return m_deleteAction; }
    QAction *copyAction() const { return m_copyAction; }
    QAction *pasteAction() const { return m_pasteAction; }
    QAction *pasteInPlaceAction() const { return m_pasteInPlaceAction; }
    QAction *groupAction() const { return m_groupAction; }
    QAction *ungroupAction() const { return m_ungroupAction; }
    QAction *sendToBackAction() const { return m_sendToBackAction; }
    QAction *alignToSelectionAction() const { return m_alignToSelectionAction; }
    QAction *alignToCanvasAction() const { return m_alignToCanvasAction; }
    QMenu *alignmentMenu() const { return m_alignmentMenu; }
    QMenu *transformMenu() const { return m_transformMenu; }
    // Enables the entries for the present selection and clipboard, as opening the menu does.
    void updateContextMenu();

public slots:
    void onProjectChanged(const ProjectEvent &event);
    void syncFromProject();

    void selectAll();
    void selectClear();
    void selectItemsByRect(const QRectF &rect);
    void selectItemsBySymbol(const Symbol *symbol);
    // Selects every placement of the items, each as the top-level item that holds it; nothing
    // for an empty set.
    void selectItemsBySymbols(const QSet<const Symbol *> &symbols);
    // The items the selection places, group members included.
    QSet<const Symbol *> selectedSymbols() const;

    void highlightItemsBySymbols(const QList<SymbolPtr> &symbols);
    void clearHighlightItems();

    void clearClipboard();

    void deleteSelectedItems();
    void copyItem();
    // Refuses (refused()) a paste that would bring back more text than a document may hold.
    void pasteItem(PastePosition position);
    // The new group, or null when fewer than two items are selected or when the group would
    // nest deeper than groups may (refused()).
    GraphicGroupPtr groupSelectedItems();
    // The released placements; empty unless the selection is exactly one group.
    QList<GraphicNodePtr> ungroupSelectedItem();
    void moveToFront();
    void moveToBehind();
    void alignmentItems(AlignmentCommand::Align align);
    void transformItems(ItemController::Transformation operation);
    void instantiateGraphicsItem(const SymbolPtr &symbol, const QPointF &position);

signals:
    void editTextImageDataRequired(TextImageData *textImageData);
    // A paste or a grouping was refused, the document left as it was: what to tell the user.
    void refused(const QString &text, const QString &informativeText);
    // The items of a changed project could not all be made: the canvas is left empty. Sent
    // while the change is still under way; whoever made it takes it back afterwards.
    void outOfMemory();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;

private:
    // The changes a rebuild would make, made to the items concerned (and to the others where
    // only a rebuild gives the stacking it would); false, with nothing changed but the
    // selection let go, where the change is not of their kind.
    bool placeAppended(const QList<GraphicNodePtr> &nodes);
    bool placeInFront(const QList<GraphicNodePtr> &nodes);
    // A new top-level item for node stacked at depth, its bounds added to extent.
    GraphicsItem *addAtDepth(GraphicNode *node, double depth, QRectF &extent);
    // Widens the scene's rectangle to extent where the new items reach beyond it.
    void reachOut(const QRectF &extent);
    bool takeOutTopLevel(const QList<GraphicNodePtr> &nodes);
    // Lets go of the selection as a rebuild does; a selection of items that all go is deleted
    // where it is, and their number returned.
    // Rebuilds the items of the first `count` placements of the root group alone.
    void rebuildFirst(qsizetype count);
    qsizetype letGoOfSelection(const QSet<const GraphicNode *> &going);
    void leftPress(QGraphicsSceneMouseEvent *event);
    bool rightPress(QGraphicsSceneMouseEvent *event);
    void deleteCanvasItems();
    void buildContextMenu();
    void changeStackOrder(bool toFront);
    // Every canvas item on the scene, in no particular order.
    template<typename Visit>
    void visitGraphicsItems(Visit visit) const;

    // The top-level list: a canvas item that joins the scene or its top level goes on top of
    // the others, as QGraphicsScene stacks items of equal Z value by when they joined.
    friend class GraphicsItem;
    void linkTopLevel(GraphicsItem *item);
    void unlinkTopLevel(GraphicsItem *item);

    QMenu m_contextMenu;
    QMenu *m_selectMenu = nullptr;
    QMenu *m_alignmentMenu = nullptr;
    QMenu *m_transformMenu = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_pasteAction = nullptr;
    QAction *m_pasteInPlaceAction = nullptr;
    QAction *m_groupAction = nullptr;
    QAction *m_ungroupAction = nullptr;
    QAction *m_sendToBackAction = nullptr;
    QAction *m_alignToSelectionAction = nullptr;
    QAction *m_alignToCanvasAction = nullptr;
    ItemController *m_controller = nullptr;
    QPointer<Project> m_project;
    QUndoStack *m_undoStack = nullptr;
    CanvasGrid *m_grid = nullptr;
    // Copies the user took, outside the document; they share the originals' symbols.
    QList<GraphicNodePtr> m_clipboard;
    GraphicsItem *m_topmost = nullptr;
    GraphicsItem *m_bottommost = nullptr;
    quint64 m_stackSerials = 0;
    // The last serial the last rebuild gave. A rebuilt item that joins the top level again
    // (a selection let go) goes on top of the others, out of the document's order, until the
    // next rebuild; `m_outOfOrder` counts those on the top level now.
    quint64 m_rebuiltSerials = 0;
    qsizetype m_outOfOrder = 0;
    qsizetype m_topLevelCount = 0;
    // The stack depth of the lowest item placed below the rebuilt ones, and of the highest
    // placed above them (GraphicsItem).
    qreal m_lowestDepth = 0;
    qreal m_highestDepth = 0;
    // The lowest top-level item placed above the rebuilt ones: a rebuilt item that joins the
    // top level again goes right below it.
    GraphicsItem *m_lowestRaised = nullptr;
    // The items the last placement made alone (placeAppended), with their placements, until
    // any item goes.
    QList<GraphicNodePtr> m_placedNodes;
    QList<GraphicsItem *> m_placedItems;
    // Whether any item may be drawn highlighted or low-lit.
    bool m_highlighting = false;
    QRectF m_announcedSceneRect;
    // What items noted for the next report of changes, and for the one being sent.
    QList<QRectF> m_notedChanges;
    QList<QRectF> m_reportedNotedChanges;
    std::function<void()> m_buildProbe;
};

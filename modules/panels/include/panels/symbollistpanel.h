#pragma once

#include <document/project.h>
#include <document/projectevent.h>
#include <document/symbol.h>

#include <QFrame>
#include <QItemSelection>
#include <QList>
#include <QMenu>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <utility>

class AddMenuPanel;
class FixedSizeDelegate;
class GraphicsScene;
class LaserParameter;
class ParameterSettingPanel;
class QAction;
class QListView;
class QToolButton;
class QUndoStack;
class SymbolCell;
class SymbolListModel;
class ToolTipCheckBox;
class ToolTipPushButton;
class Ui_ThumbnailPanel;

// The side panel that lists the project's items in process order. From it the user opens an
// item's laser settings, enables, deletes and selects items, reorders them by dragging, edits
// several at once in multi-select mode and opens the add-item popup. It changes the document
// only through commands on the shared undo stack. After every change of the project's structure
// its rows are those of the project again, and the list is as a rebuild from the project would
// leave it; a change that only adds or takes out items adds or takes out only their rows.
class SymbolListPanel : public QFrame
{
    Q_OBJECT

public:
    enum DisplayMode { Default = 0, Detailed = 1 };
    Q_ENUM(DisplayMode)

    // Widths the side pane gets in each mode.
    static constexpr int DefaultPaneWidth = 120;
    static constexpr int DetailedPaneWidth = 180;

    // The panel adds itself to the container's layout. The container's parent, when it is a
    // splitter, is the one whose side pane follows the display mode.
    SymbolListPanel(QUndoStack *undoStack, GraphicsScene *scene, QWidget *container);
    ~SymbolListPanel() override;

    void setProject(Project *project);
    void removeProject();
    Project *project() const { return m_project; }
    // Runs before each cell is made; tests make an allocation fail there, as a document too
    // large for the memory left would.
    void setCellProbe(std::function<void()> probe) { m_cellProbe = std::move(probe); }

    void setDisplayMode(DisplayMode mode);
    DisplayMode displayMode() const { return m_displayMode; }

    AddMenuPanel *addMenuPanel() const { return m_addMenuPanel; }
    ParameterSettingPanel *parameterPanel() const { return m_settingPanel; }
    QListView *listView() const { return m_listView; }
    SymbolListModel *model() const { return m_model; }
    FixedSizeDelegate *delegate() const { return m_delegate; }
    QFrame *dropIndicator() const { return m_dropIndicator; }
    QToolButton *addButton() const;
    ToolTipCheckBox *multiSelectCheck() const;
    ToolTipPushButton *defaultModeButton() const;
    ToolTipPushButton *detailedModeButton() const;
    QMenu *contextMenu() { return &m_contextMenu; }
    QAction *enableAction() const { return m_enableAction; }
    QAction *deleteAction() const { return m_deleteAction; }
    QAction *selectAction() const { return m_selectAction; }
    QAction *textEditAction() const { return m_textEditAction; }
    QAction *imageEditAction() const { return m_imageEditAction; }
    QMenu *processTypeMenu() const { return m_processTypeMenu; }
    QAction *vectorFillAction() const { return m_vectorFillAction; }
    QAction *vectorStrokeAction() const { return m_vectorStrokeAction; }
    QAction *rasterAction() const { return m_rasterAction; }
    QAction *disableMultiSelectAction() const { return m_disableMultiSelectAction; }

    bool isMultiSelectionMode() const { return m_multiSelectMode; }
    int contextRow() const { return m_contextRow; }
    bool isClickEnabled() const { return m_clickEnabled; }

    // The item of the row; null for a row the list does not have.
    Symbol *symbolAt(int row) const;
    // The row's cell, made now when the row has not come near the viewport yet; null for a row
    // the list does not have.
    SymbolCell *cellAt(int row) const;

    // Makes the row under the point (viewport coordinates) the context row and sets up the
    // menu's entries for it; false, with no row, when no cell lies there.
    bool prepareContextMenu(const QPoint &pos);

    void hideSettingPanel();
    void showSettingPanel();

public slots:
    void addSymbol(Symbol *symbol);
    void selectSymbolsBySameImageType();
    // 1 vector fill, 2 vector stroke, 0 raster; text counts by how it is processed.
    void selectSymbolsByProcessType(int type);
    void setMultiSelectionMode(bool enabled);
    void updateHighlightGraphicsItems();
    void clearCellsHighLight();
    void showAddMenuPanel();
    void hideAddMenuPanel();

    void onSettingPanelHidden();
    void itemClicked(const QModelIndex &index);
    void onContextMenuRequested(const QPoint &pos);
    void onEnableMenuPushed();
    void onDeleteMenuPushed();
    void onSelectMenuPushed();
    void onTextEditMenuPushed();
    void onImageEditMenuPushed();
    void onListOrderChanged(const QModelIndex &sourceParent, int sourceStart, int sourceEnd,
                            const QModelIndex &destinationParent, int destinationRow);
    void onProjectChanged(const ProjectEvent &event);
    // Shows the items chosen on the canvas as the list's chosen rows.
    void followCanvasSelection();

signals:
    void textEditMenuDidPushed(Symbol *symbol);
    void imageEditMenuDidPushed(Symbol *symbol);
    // A cell could not be made for want of memory: while the project changed (sent while the
    // change is still under way, for whoever made it to take it back), or as the list scrolled
    // or changed its size. The rows without their cells stay empty.
    void outOfMemory();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    // Follows the chosen rows of the model the view has now.
    void watchSelection();
    void onListSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    QSet<const Symbol *> symbolsOfChosenRows() const;
    // Follows a change that adds or takes out items, or none, by adding or taking out their
    // rows and leaving the rest as a rebuild would; false, with nothing changed, for any other.
    bool followChange(const ProjectEvent &event);
    // Makes the row's cell and puts it at `place`, the row's place in the viewport. The view
    // itself places only the first cell it is given before its next layout and moves the others
    // there later; a moved widget is shifted on the screen as the pixels it had, and a cell not
    // yet drawn would leave its row empty until something repainted it.
    void updateThumbnail(const QModelIndex &index, const QRect &place);
    void updateThumbnail(const QModelIndex &index);
    // Drops every cell and makes those of the rows near the viewport again.
    void updateAllThumbnails();
    // Cells cost far more than rows: a row gets its cell only once it comes within half a
    // viewport of the visible part; until then the delegate keeps its place at the cell's size.
    void createCellsNearViewport();
    // The first and last row within half a viewport of the visible ones; last < first when the
    // list is empty.
    std::pair<int, int> rowsNearViewport() const;
    // The same where the failure would otherwise reach the event loop and end the program.
    void createCellsOrSaySo();
    // Widens the side pane by the scroll bar while the bar shows; see the constructor.
    void fitScrollBar();
    SymbolCell *existingCellAt(int row) const;
    QSize cellSize() const;
    Symbol *contextSymbol() const;
    QList<Symbol *> selectedSymbols() const;
    // The settings an edit in the popup reaches, the main one first.
    QList<LaserParameter *> editedParameters(LaserParameter *main) const;
    // Keeps the popup's edits reaching the rows chosen while it shows.
    void followChosenRowsInPopup();
    void setMenuBarsEnabled(bool enabled);
    // The drop indicator's top for a drag at the point; see eventFilter.
    int indicatorY(const QPoint &pos) const;
    int dropDestination(const QPoint &pos) const;

    std::unique_ptr<Ui_ThumbnailPanel> ui;
    QPointer<Project> m_project;
    QUndoStack *m_undoStack = nullptr;
    GraphicsScene *m_scene = nullptr;
    DisplayMode m_displayMode = Default;
    QWidget *m_container = nullptr;
    // The minimum widths of the container and of the list without a scroll bar.
    int m_containerMinimumWidth = 0;
    int m_listMinimumWidth = 0;
    SymbolListModel *m_model = nullptr;
    QListView *m_listView = nullptr;
    ParameterSettingPanel *m_settingPanel = nullptr;
    AddMenuPanel *m_addMenuPanel = nullptr;
    int m_contextRow = -1;
    bool m_clickEnabled = true;
    bool m_multiSelectMode = false;
    FixedSizeDelegate *m_delegate = nullptr;
    QFrame *m_dropIndicator = nullptr;
    QMenu m_contextMenu;
    std::function<void()> m_cellProbe;
    // The keys held at the last click on the list.
    Qt::KeyboardModifiers m_clickModifiers;
    // The rows are being set to the canvas's selection, or the canvas to the rows'.
    bool m_followingCanvas = false;
    bool m_choosingOnCanvas = false;
    // The items the chosen rows show, while the rows are still those they were chosen in.
    QSet<const Symbol *> m_chosenShown;
    bool m_chosenShownValid = false;
    // The cells made since the model was last replaced, so that a change of rows finds them
    // without asking every row.
    struct MadeCell
    {
        QPersistentModelIndex row;
        QPointer<SymbolCell> cell;
    };
    QList<MadeCell> m_cells;

    QAction *m_enableAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_selectAction = nullptr;
    QAction *m_textEditAction = nullptr;
    QAction *m_imageEditAction = nullptr;
    QMenu *m_processTypeMenu = nullptr;
    QAction *m_vectorFillAction = nullptr;
    QAction *m_vectorStrokeAction = nullptr;
    QAction *m_rasterAction = nullptr;
    QAction *m_disableMultiSelectAction = nullptr;
};

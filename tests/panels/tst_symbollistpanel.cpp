/*
 * Checks the item list panel together with the project, canvas, undo stack and parameter popup it
 * works with. ListFixture puts them into one window, and the tests click, drag and trigger menu
 * actions there, then compare the order and selection in project, list and canvas. For longer runs
 * of commands, CanvasShows and ListShows record what is displayed, and Rebuilt makes a second
 * canvas and list from the same document: updates made step by step must end up the same as a
 * fresh build. Other tests compare pointers to see that untouched items and cells are kept, not
 * remade. The fixture replaces the global UserSetting::instance while it lives and puts the former
 * one back.
 */
#include "libraryhome.h"

#include <panels/addmenupanel.h>
#include <panels/parametersettingpanel.h>
#include <panels/symbolcell.h>
#include <panels/symbollistmodel.h>
#include <panels/symbollistpanel.h>

#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasitemcontroller.h>
#include <canvas/canvasscene.h>
#include <canvas/projectcontroller.h>
#include <canvas/texteditdialog.h>
#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>
#include <setting/usersetting.h>
#include <widgets/elidedlabel.h>
#include <widgets/tooltipcheckbox.h>
#include <widgets/tooltippushbutton.h>

#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <memory>

#include <modalanswer.h>

namespace {

// Artwork kinds of the fixture's items, by name prefix.
SymbolPtr makeSymbol(const QString &name, int type, ProcessType textType = ProcessType::Fill)
{
    QPainterPath path;
    path.addRect(0, 0, 20, 10);
    // Each path through the switch sets this: VectorFill and types without a case of their own
    // take the default branch.
    ImageData *art = nullptr;
    switch (type) {
    case ImageData::Raster: {
        QImage picture(20, 10, QImage::Format_ARGB32);
        picture.fill(Qt::black);
        art = new RasterImageData(picture);
        break;
    }
    case ImageData::VectorStroke:
        art = new VectorStrokeImageData({path}, Qt::blue);
        break;
    case ImageData::Text:
        art = new TextImageData(QStringLiteral("Ab"), TextLayout(), textType);
        break;
    default:
        art = new VectorFillImageData({path}, Qt::red);
        break;
    }
    // No parameter is passed, so the items start with the default values, which tests compare with
    // LaserParameter::DefaultSpeed and its neighbours or overwrite first.
    auto symbol = SymbolPtr::create(art, QStringLiteral("x"));
    // Text items are named after their text; the tests name every item themselves.
    symbol->setName(name);
    return symbol;
}

// Makes one placement of a symbol, moved x to the right and 10 down. Several placements may share
// one symbol, as in the paste tests, where the first item lies on the canvas twice and still has a
// single row.
Q_NEVER_INLINE GraphicDataPtr makeData(const SymbolPtr &symbol, double x)
{
    return GraphicDataPtr::create(symbol, QTransform::fromTranslate(x, 10));
}

// The item list as the main window places it: in the side pane of a splitter beside the canvas,
// with its project on the canvas scene.
struct ListFixture
{
    // Members are built in this order and destroyed in reverse. The scene takes the stack's
    // address, so the stack has to come first, and the window is destroyed with the widgets in it
    // while setting, stack, project and scene still exist.
    UserSetting setting;
    // The instance found on construction, put back by the destructor so that fixtures made one
    // after another leave nothing behind.
    UserSetting *previous = nullptr;
    QUndoStack stack;
    Project project;
    GraphicsScene scene{&stack};
    QMainWindow window;
    // The splitter is a child of the window and the container of the splitter, so Qt deletes them
    // with the window and the destructor does not.
    QSplitter *splitter = nullptr;
    QWidget *container = nullptr;
    SymbolListPanel *panel = nullptr;

    explicit ListFixture(const QList<SymbolPtr> &symbols = {})
    {
        // Test mode sends the standard paths to separate folders, so the user's own files are left
        // alone.
        QStandardPaths::setTestModeEnabled(true);
        previous = UserSetting::instance;
        // The global has to point here before the panel is built, so that what the panel saves
        // lands in the fixture's setting, where displayModes reads it.
        UserSetting::instance = &setting;
        // Gives the window a menu bar, which clickOpensParameterPanel expects to be disabled while
        // the popup shows.
        window.menuBar()->addMenu(QStringLiteral("File"));
        splitter = new QSplitter(&window);
        splitter->addWidget(new QWidget);
        container = new QWidget;
        container->setLayout(new QVBoxLayout);
        container->layout()->setContentsMargins(0, 0, 0, 0);
        splitter->addWidget(container);
        window.setCentralWidget(splitter);
        window.resize(800, 700);
        panel = new SymbolListPanel(&stack, &scene, container);

        // Each symbol gets one placement, 30 further right than the last. The vector and raster
        // artwork is 20 wide, so those items lie at 0, 30 and 60 without touching.
        double x = 0;
        for (const SymbolPtr &symbol : symbols) {
            project.addSymbol(symbol);
            project.addGraphicData(makeData(symbol, x));
            x += 30;
        }
        // The document is filled before it is handed over, so the canvas and the list build their
        // first state from a whole project. Later additions reach them as changes.
        scene.setProject(&project);
        panel->setProject(&project);
        window.show();
        // The two sizes add up to the window's width of 800 and are set after show(), when the
        // splitter has its real width to share out.
        splitter->setSizes({680, 120});
    }

    ~ListFixture()
    {
        // Panel and scene let go of the project first, while it still exists. The stack is cleared
        // next because it is declared before the project and so outlives it: commands left on it
        // would be destroyed after the document they work on.
        panel->removeProject();
        scene.removeProject();
        stack.clear();
        UserSetting::instance = previous;
    }

    QStringList projectOrder() const
    {
        QStringList result;
        for (const SymbolPtr &symbol : project.symbols())
            result.append(symbol->name());
        return result;
    }

    QStringList listOrder() const
    {
        QStringList result;
        for (int row = 0; row < panel->model()->rowCount(); ++row) {
            // A row without a symbol becomes "?", so the comparison of orders fails with a
            // readable list instead of the test crashing.
            const Symbol *symbol = panel->symbolAt(row);
            result.append(symbol ? symbol->name() : QStringLiteral("?"));
        }
        return result;
    }

    QListView *view() const { return panel->listView(); }
    QWidget *viewport() const { return panel->listView()->viewport(); }
    // The rectangle is in viewport coordinates and moves as the list scrolls, so take it again
    // after scrolling.
    QRect rowRect(int row) const { return view()->visualRect(panel->model()->index(row)); }

    // A point in the upper or lower half of a row.
    QPoint inRow(int row, bool lower) const
    {
        // Five pixels inside the edge is clearly in one half and still on the row, as long as the
        // row is more than ten pixels high.
        const QRect rect = rowRect(row);
        return QPoint(rect.center().x(), lower ? rect.bottom() - 5 : rect.top() + 5);
    }

    // The events are made by hand because a real drag runs an event loop of its own.
    // QDragMoveEvent takes the type as an argument and so serves for DragEnter too. The viewport
    // is the target, as it is the part of an item view that receives drops.
    void sendDrag(QEvent::Type type, const QPoint &pos, QMimeData *mime) const
    {
        QDragMoveEvent event(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier, type);
        QCoreApplication::sendEvent(viewport(), &event);
    }

    // Drags the row to the point as a user does; returns whether the drop was accepted.
    bool dragRow(int row, const QPoint &to) const
    {
        // The row is made current first, as pressing the mouse on it would do before a drag
        // starts.
        if (row >= 0)
            view()->setCurrentIndex(panel->model()->index(row));
        // mimeData() hands its object over to the caller, hence the unique_ptr. It may also return
        // null, and the events are then given an empty object instead.
        std::unique_ptr<QMimeData> mime(
                panel->model()->mimeData({panel->model()->index(row < 0 ? 0 : row)}));
        if (!mime)
            mime = std::make_unique<QMimeData>();
        // Enter, move and drop come in the order Qt delivers them, so the panel can follow the
        // position before it has to decide on the drop.
        sendDrag(QEvent::DragEnter, to, mime.get());
        sendDrag(QEvent::DragMove, to, mime.get());
        QDropEvent drop(to, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        // Cleared by hand, so that an accepted event afterwards can only be the work of the
        // handler.
        drop.setAccepted(false);
        QCoreApplication::sendEvent(viewport(), &drop);
        return drop.isAccepted();
    }

    void clickRow(int row) const
    {
        // The click goes straight to the viewport and not to the cell widget lying over the row.
        // The row has to be scrolled into view first, or its centre lies outside.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rowRect(row).center());
    }

    // Names the symbols whose canvas items are drawn highlighted. Items without a symbol are
    // passed over, and a symbol with two highlighted placements is named twice. The names are
    // sorted because the canvas lists its items by stacking, so compare with a sorted list.
    QStringList highlighted() const
    {
        QStringList result;
        for (GraphicsItem *item : scene.graphicsItems()) {
            if (item->drawMode() == GraphicsItem::HighLight && item->symbol())
                result.append(item->symbol()->name());
        }
        result.sort();
        return result;
    }

    // The flags are read from the model and not from the cells, so rows that have no cell yet are
    // counted and none is made by looking.
    QList<bool> flags() const
    {
        QList<bool> result;
        for (int row = 0; row < panel->model()->rowCount(); ++row)
            result.append(panel->model()
                                  ->data(panel->model()->index(row), SymbolListModel::SelectedRole)
                                  .toBool());
        return result;
    }
};

// What the canvas shows of its document: every item topmost first, as Qt stacks them, by its
// placement, the group item holding it and whether it is selected; and the selection in order.
struct CanvasShows
{
    // The lists hold document nodes instead of canvas items. Two scenes of one document have
    // different items but the same nodes, which is what lets them be compared at all.
    QList<const GraphicNode *> stacking;
    QList<const GraphicNode *> holders;
    QList<const GraphicNode *> selected;

    explicit CanvasShows(const GraphicsScene &scene)
    {
        for (GraphicsItem *item : scene.graphicsItems()) {
            stacking.append(item->graphicNode());
            // The type is checked before the cast because a parent need not be a GraphicsItem. An
            // item lying directly on the canvas is recorded with a null holder.
            const QGraphicsItem *holder = item->parentItem();
            holders.append(holder && holder->type() == GraphicsItem::Type
                                   ? static_cast<const GraphicsItem *>(holder)->graphicNode()
                                   : nullptr);
        }
        for (GraphicsItem *item : scene.itemController()->selectedItems())
            selected.append(item->graphicNode());
    }
    bool operator==(const CanvasShows &other) const
    {
        // The order counts in all three lists: the same items stacked or selected in another order
        // are a difference.
        return stacking == other.stacking && holders == other.holders && selected == other.selected;
    }
};

// What the item list shows: its rows' items and names, their cells' items, the selection
// flags, the rows chosen (as the canvas's selection), the mode and the current row.
struct ListShows
{
    // Symbols are kept as pointers into the shared document, so two lists of one project can be
    // compared row by row.
    QList<const Symbol *> rows;
    QStringList names;
    QList<bool> flags;
    QList<bool> chosen;
    bool multiSelect = false;
    int current = -1;

    explicit ListShows(const SymbolListPanel &panel)
    {
        for (int row = 0; row < panel.model()->rowCount(); ++row) {
            const Symbol *symbol = panel.symbolAt(row);
            rows.append(symbol);
            names.append(symbol ? symbol->name() : QString());
            // cellAt makes the cell if the row has none yet, so rows far from the viewport are
            // compared with their cells too.
            const SymbolCell *cell = panel.cellAt(row);
            // The mismatch is written into the row's name. The comparison with a list that lacks
            // the mark then fails without a field of its own.
            if (!cell || cell->symbol() != symbol)
                names.last() += QStringLiteral(" (cell of another)");
            flags.append(panel.model()
                                 ->data(panel.model()->index(row), SymbolListModel::SelectedRole)
                                 .toBool());
            // Chosen is not the same as flagged: the flag belongs to the check boxes of
            // multi-select mode, while a chosen row is one selected in the view, in step with the
            // canvas.
            const bool rowChosen
                    = panel.listView()->selectionModel()->isSelected(panel.model()->index(row));
            chosen.append(rowChosen);
            if (cell && cell->isChosen() != rowChosen)
                names.last() += QStringLiteral(" (cell shows another choice)");
        }
        multiSelect = panel.isMultiSelectionMode();
        // Without a current row the index is invalid and its row is -1.
        current = panel.listView()->currentIndex().row();
    }
    bool operator==(const ListShows &other) const
    {
        return rows == other.rows && names == other.names && flags == other.flags
               && chosen == other.chosen && multiSelect == other.multiSelect
               && current == other.current;
    }
};

// A canvas and an item list made afresh from the fixture's document, the same placements
// selected.
struct Rebuilt
{
    // The scene uses the fixture's stack and project, so while this object lives the document has
    // two canvases and two lists attached.
    GraphicsScene scene;
    QWidget container;
    SymbolListPanel *panel = nullptr;

    Rebuilt(ListFixture &f)
        : scene(&f.stack)
    {
        scene.setProject(&f.project);
        QList<GraphicNodePtr> selected;
        // The canvas hands out plain node pointers, but fetchItemsFromNodes needs the document's
        // shared pointers, so each selected node is looked up again in the tree. The order of the
        // selection is kept, as CanvasShows compares it.
        for (GraphicsItem *item : f.scene.itemController()->selectedItems()) {
            const GraphicNode *node = item->graphicNode();
            // The document's shared pointer of the node, found by walking it.
            QList<GraphicNodePtr> pending = f.project.rootGroup()->children();
            // Walks the tree with a list of nodes still to visit. A node is compared before its
            // children are added, so a selected group is found as itself and its members are not
            // taken in its place.
            while (!pending.isEmpty()) {
                const GraphicNodePtr next = pending.takeLast();
                if (next.data() == node) {
                    selected.append(next);
                    break;
                }
                if (next->isGroup())
                    pending.append(next.staticCast<GraphicGroup>()->children());
            }
        }
        // The selection is set before the panel exists. The new list must therefore read its
        // chosen rows from the canvas as it finds it, without having seen a change.
        scene.itemController()->selectItems(scene.fetchItemsFromNodes(selected));
        container.setLayout(new QVBoxLayout);
        panel = new SymbolListPanel(&f.stack, &scene, &container);
        panel->setProject(&f.project);
        // Near the size of the fixture's side pane. A container without a window of its own has to
        // be given a size, or the view would have no sensible viewport to fill.
        container.resize(120, 700);
        container.show();
    }
    ~Rebuilt()
    {
        // The project belongs to the fixture and lives on, so both must detach before the panel
        // and the scene are destroyed.
        panel->removeProject();
        scene.removeProject();
    }
};

QList<SymbolPtr> threeFills()
{
    // Three items alike in all but their names, so a test of the order can tell them apart only by
    // name.
    return {makeSymbol(QStringLiteral("a"), ImageData::VectorFill),
            makeSymbol(QStringLiteral("b"), ImageData::VectorFill),
            makeSymbol(QStringLiteral("c"), ImageData::VectorFill)};
}

// One of every kind, text in each of its process types.
QList<SymbolPtr> everyKind()
{
    // The tests address these by row: 0 fill, 1 stroke, 2 raster, 3 to 5 the texts. Add a new kind
    // at the end, and lengthen the expected lists that have one entry for each row.
    return {makeSymbol(QStringLiteral("fill"), ImageData::VectorFill),
            makeSymbol(QStringLiteral("stroke"), ImageData::VectorStroke),
            makeSymbol(QStringLiteral("raster"), ImageData::Raster),
            makeSymbol(QStringLiteral("text fill"), ImageData::Text, ProcessType::Fill),
            makeSymbol(QStringLiteral("text stroke"), ImageData::Text, ProcessType::Stroke),
            makeSymbol(QStringLiteral("text both"), ImageData::Text, ProcessType::FillAndStroke)};
}

} // namespace

// Qt Test runs initTestCase once before the other slots, then the tests in the order declared.
// Each test makes its own ListFixture or model, so none depends on what another left in the list.
class TestSymbolListPanel : public QObject
{
    Q_OBJECT

private slots:
    // The parameter panel's library tab reads and writes the user's library: a test one.
    void initTestCase()
    {
        // When a check fails in initTestCase, Qt Test runs none of the tests, so they do not go on
        // without the test library.
        QVERIFY(m_library.setUp());
        m_library.reset();
    }
    void modelMoveRows_data();
    void modelMoveRows();
    void modelSelectionFlag();

    void rowsFollowTheProject();
    void removeProjectEmptiesTheList();
    void dragReorder_data();
    void dragReorder();
    void dragOverEmptyList();
    void dropIndicatorPosition_data();
    void dropIndicatorPosition();
    void noDragInMultiSelectMode();

    void multiSelectByProcessType_data();
    void multiSelectByProcessType();
    void checkBoxSelectsAndHighlights();
    void projectEventEndsMultiSelect();
    void rebuildKeepsScrollPosition();
    void cellsComeNearTheViewport();

    void contextMenuEntries_data();
    void contextMenuEntries();
    void contextMenuOutsideCells();
    void enableFromList();
    void deleteFromList();
    void selectFromList();
    void rowsChosenTakeWholeGroups();
    void editRequests();

    void displayModes();
    void displayModeKeepsSelection();
    void detailedRowsBesideScrollBar();
    void defaultRowsBesideScrollBar();

    void clickOpensParameterPanel_data();
    void clickOpensParameterPanel();
    void multiSelectClickTargetsSelection();
    void closedPanelIgnoresClickBriefly();
    void popupEditsTheRowsChosenWhileItShows();

    void addButtonShowsPopup();

    void pastesAndUndosShowWhatARebuildShows_data();
    void pastesAndUndosShowWhatARebuildShows();
    void pasteMakesOnlyItsOwnItemsAndRows();
    void additionsAndUndosShowWhatARebuildShows_data();
    void additionsAndUndosShowWhatARebuildShows();
    void additionMakesOnlyItsOwnItemAndRow();

private:
    // A member, not a local of initTestCase, so the test library stays in place until the last
    // test has run.
    LibraryHome m_library;
};

// The destination is counted in rows as they stand before the move, the way QAbstractItemModel
// does it: with four rows, 4 means behind the last one.
void TestSymbolListPanel::modelMoveRows_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("destination");
    QTest::addColumn<QString>("order");
    // Refused moves leave "abcd".
    QTest::newRow("first to end") << 0 << 1 << 4 << "bcda";
    QTest::newRow("last to front") << 3 << 1 << 0 << "dabc";
    // Rows 0 and 1 go in front of row 3, which is d: c moves up, then come a and b, then d.
    QTest::newRow("two down") << 0 << 2 << 3 << "cabd";
    QTest::newRow("two up") << 2 << 2 << 1 << "acdb";
    // A destination from the source up to source + count would leave the order as it is. The model
    // refuses it and does not report a move that changes nothing.
    QTest::newRow("onto itself") << 1 << 1 << 1 << "abcd";
    QTest::newRow("just after itself") << 1 << 1 << 2 << "abcd";
    QTest::newRow("no rows") << 1 << 0 << 3 << "abcd";
    QTest::newRow("negative source") << -1 << 1 << 3 << "abcd";
    QTest::newRow("negative destination") << 2 << 1 << -1 << "abcd";
    // Two rows from row 3 would need a row 4, but the last row is 3, so the whole move is refused
    // and not cut short.
    QTest::newRow("past the end") << 3 << 2 << 0 << "abcd";
    QTest::newRow("destination past the end") << 0 << 1 << 5 << "abcd";
}

void TestSymbolListPanel::modelMoveRows()
{
    QFETCH(int, source);
    QFETCH(int, count);
    QFETCH(int, destination);
    QFETCH(QString, order);
    // The model is given plain pointers, so this list keeps the symbols alive. It is declared
    // before the model and so is destroyed after it.
    QList<SymbolPtr> keep;
    SymbolListModel model;
    for (const char *name : {"a", "b", "c", "d"}) {
        keep.append(makeSymbol(QLatin1String(name), ImageData::VectorFill));
        model.addSymbol(keep.constLast().data(), false);
    }
    // The selection flags travel with their rows.
    model.setData(model.index(0), true, SymbolListModel::SelectedRole);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    const bool ok = model.moveRows({}, source, count, {}, destination);
    // No accepted row of the table ends in "abcd", so the expected order also tells whether the
    // call should succeed.
    QCOMPARE(ok, order != QLatin1String("abcd"));
    // A refused move must not emit rowsMoved, or the view would rearrange its rows for nothing.
    QCOMPARE(moved.count(), ok ? 1 : 0);
    QString shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        shown += model.symbolAt(row)->name();
        const bool selected = model.data(model.index(row), SymbolListModel::SelectedRole).toBool();
        // Only a was flagged, so the flag must be found on a wherever it went and on no other row.
        QCOMPARE(selected, model.symbolAt(row)->name() == QLatin1String("a"));
    }
    QCOMPARE(shown, order);
}

void TestSymbolListPanel::modelSelectionFlag()
{
    const SymbolPtr symbol = makeSymbol(QStringLiteral("a"), ImageData::VectorFill);
    SymbolListModel model;
    const QModelIndex row = model.addSymbol(symbol.data(), false);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(row, true, SymbolListModel::SelectedRole));
    QCOMPARE(changed.count(), 1);
    // The third argument of dataChanged lists the roles. Naming only SelectedRole lets a view see
    // that the symbol itself is unchanged.
    QCOMPARE(changed.constFirst().at(2).value<QList<int>>(),
             QList<int>{SymbolListModel::SelectedRole});
    // Setting the same flag again is accepted but says nothing.
    QVERIFY(model.setData(row, true, SymbolListModel::SelectedRole));
    QCOMPARE(changed.count(), 1);
    // Only the selection flag can be set, and only on a valid row.
    QVERIFY(!model.setData(row, false, Qt::DisplayRole));
    QVERIFY(!model.setData(QModelIndex(), false, SymbolListModel::SelectedRole));
    QCOMPARE(model.data(row, SymbolListModel::SymbolRole).value<Symbol *>(), symbol.data());
    QVERIFY(!model.data(row, Qt::DisplayRole).isValid());
    // The invalid index stands for the space outside the rows. It has to accept drops, or an item
    // could not be dropped below the last cell.
    QCOMPARE(model.flags(QModelIndex()), Qt::ItemIsDropEnabled);
    QVERIFY(model.flags(row).testFlag(Qt::ItemIsDragEnabled));
}

void TestSymbolListPanel::rowsFollowTheProject()
{
    ListFixture f(threeFills());
    QCOMPARE(f.listOrder(), QStringList({"a", "b", "c"}));
    // The fixture's new setting starts in the default display mode, which uses the compact cells.
    QVERIFY(qobject_cast<ThumbnailCell *>(f.panel->cellAt(0)));

    const SymbolPtr added = makeSymbol(QStringLiteral("d"), ImageData::Raster);
    // The symbol is added without a placement on the canvas: a row depends on the symbol alone.
    f.project.addSymbol(added);
    QCOMPARE(f.listOrder(), QStringList({"a", "b", "c", "d"}));
    QCOMPARE(f.panel->cellAt(3)->symbol(), added.data());

    f.project.removeSymbol(f.project.symbols().at(1));
    QCOMPARE(f.listOrder(), QStringList({"a", "c", "d"}));
    // Asking for a row past the end gives null, which is how the list shows that the removed row
    // is gone.
    QVERIFY(!f.panel->symbolAt(3));
}

void TestSymbolListPanel::removeProjectEmptiesTheList()
{
    ListFixture f(threeFills());
    // The click opens the parameter popup and gives it a target, so there is something for
    // removeProject to clear.
    f.clickRow(1);
    QVERIFY(f.panel->parameterPanel()->mainTarget());
    f.panel->parameterPanel()->hide();
    f.panel->removeProject();
    QCOMPARE(f.panel->model()->rowCount(), 0);
    // The popup must drop its target with the project, because the parameter belongs to an item
    // that may not outlive it. The fixture's destructor calls removeProject again, so the panel
    // must also accept the call when it has no project.
    QVERIFY(!f.panel->parameterPanel()->mainTarget());
    // The old project's events reach the list no more.
    f.project.addSymbol(makeSymbol(QStringLiteral("late"), ImageData::VectorFill));
    QCOMPARE(f.panel->model()->rowCount(), 0);
}

void TestSymbolListPanel::dragReorder_data()
{
    QTest::addColumn<int>("dragged");
    QTest::addColumn<int>("onto"); // -1: below the last cell
    QTest::addColumn<bool>("lowerHalf");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QList<int>>("moveRows"); // source, destination; empty when nothing moves
    const QStringList same{"a", "b", "c"};
    // The lower half of row 2 means behind it, destination 3, so a moves from 0 to 3 and the order
    // becomes b, c, a. The upper half of a row means in front of it, with the row's own number as
    // the destination.
    QTest::newRow("first onto lower half of third")
            << 0 << 2 << true << QStringList{"b", "c", "a"} << QList<int>{0, 3};
    QTest::newRow("third onto upper half of first")
            << 2 << 0 << false << QStringList{"c", "a", "b"} << QList<int>{2, 0};
    QTest::newRow("first below the last cell")
            << 0 << -1 << false << QStringList{"b", "c", "a"} << QList<int>{0, 3};
    // The lower half of row 0 gives destination 1, which is where b already is. The upper half of
    // the next row gives the place just after the dragged one. Neither moves anything.
    QTest::newRow("second onto lower half of first") << 1 << 0 << true << same << QList<int>();
    QTest::newRow("onto own upper half") << 1 << 1 << false << same << QList<int>();
    QTest::newRow("onto own lower half") << 1 << 1 << true << same << QList<int>();
    QTest::newRow("onto upper half of next") << 0 << 1 << false << same << QList<int>();
    QTest::newRow("second onto lower half of third")
            << 1 << 2 << true << QStringList{"a", "c", "b"} << QList<int>{1, 3};
}

void TestSymbolListPanel::dragReorder()
{
    QFETCH(int, dragged);
    QFETCH(int, onto);
    QFETCH(bool, lowerHalf);
    QFETCH(QStringList, order);
    QFETCH(QList<int>, moveRows);
    ListFixture f(threeFills());
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // A drop below the last cell needs free viewport there, which three rows in the fixture's
    // window leave.
    const QPoint to = onto < 0 ? QPoint(20, f.rowRect(2).bottom() + 20) : f.inRow(onto, lowerHalf);
    QSignalSpy moved(f.panel->model(), &QAbstractItemModel::rowsMoved);

    const bool accepted = f.dragRow(dragged, to);
    QVERIFY(f.panel->dropIndicator()->isHidden());
    // A drop that changes nothing is not accepted, emits no move and puts no empty command on the
    // stack.
    QCOMPARE(accepted, !moveRows.isEmpty());
    QCOMPARE(moved.count(), moveRows.isEmpty() ? 0 : 1);
    if (!moveRows.isEmpty()) {
        // rowsMoved carries parent, first row, last row, destination parent and destination row,
        // so entry 1 is the source and entry 4 the destination.
        QCOMPARE(moved.constFirst().at(1).toInt(), moveRows.at(0));
        QCOMPARE(moved.constFirst().at(4).toInt(), moveRows.at(1));
    }
    QCOMPARE(f.projectOrder(), order);
    QCOMPARE(f.listOrder(), order);
    QCOMPARE(f.stack.count(), moveRows.isEmpty() ? 0 : 1);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(f.panel->cellAt(row)->symbol()->name(), order.at(row));

    if (!moveRows.isEmpty()) {
        // Undo and redo work on the project, and the list has to follow without another drag.
        f.stack.undo();
        QCOMPARE(f.projectOrder(), QStringList({"a", "b", "c"}));
        QCOMPARE(f.listOrder(), QStringList({"a", "b", "c"}));
        f.stack.redo();
        QCOMPARE(f.listOrder(), order);
    }
}

void TestSymbolListPanel::dragOverEmptyList()
{
    ListFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QMimeData mime;
    // Without rows there is nothing to take a row edge from, so the indicator goes to the top of
    // the viewport. It is 3 high and centred on y 0, which puts its top at -1.
    f.sendDrag(QEvent::DragEnter, QPoint(30, 40), &mime);
    QVERIFY(f.panel->dropIndicator()->isVisible());
    QCOMPARE(f.panel->dropIndicator()->geometry(), QRect(0, -1, f.viewport()->width(), 3));
    QDropEvent drop(QPoint(30, 40), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QCoreApplication::sendEvent(f.viewport(), &drop);
    // Nothing can be moved in an empty list, so the drop is refused, but the indicator still has
    // to go.
    QVERIFY(!drop.isAccepted());
    QVERIFY(f.panel->dropIndicator()->isHidden());
    QCOMPARE(f.stack.count(), 0);
}

void TestSymbolListPanel::dropIndicatorPosition_data()
{
    QTest::addColumn<int>("row"); // -1: below the last cell
    QTest::addColumn<bool>("lowerHalf");
    // The row and the edge of it where the line is expected. Below the last cell this is the
    // bottom of row 2, the last of the three.
    QTest::addColumn<int>("edgeOfRow");
    QTest::addColumn<bool>("bottomEdge");
    QTest::newRow("upper half of second") << 1 << false << 1 << false;
    QTest::newRow("lower half of second") << 1 << true << 1 << true;
    QTest::newRow("below the last") << -1 << false << 2 << true;
}

void TestSymbolListPanel::dropIndicatorPosition()
{
    QFETCH(int, row);
    QFETCH(bool, lowerHalf);
    QFETCH(int, edgeOfRow);
    QFETCH(bool, bottomEdge);
    ListFixture f(threeFills());
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const QPoint at = row < 0 ? QPoint(20, f.rowRect(2).bottom() + 30) : f.inRow(row, lowerHalf);
    QMimeData mime;
    f.sendDrag(QEvent::DragEnter, at, &mime);
    f.sendDrag(QEvent::DragMove, at, &mime);
    const QRect rect = f.rowRect(edgeOfRow);
    // The indicator is 3 high and centred on the edge. If a row covered y 90 to 179, the line for
    // its lower half would start at 178 and cover 178 to 180.
    const int y = bottomEdge ? rect.bottom() : rect.top();
    QVERIFY(f.panel->dropIndicator()->isVisible());
    QCOMPARE(f.panel->dropIndicator()->geometry(), QRect(0, y - 1, f.viewport()->width(), 3));
    // A drag may leave the list without a drop, so leaving has to hide the indicator by itself.
    QEvent leave(QEvent::DragLeave);
    QCoreApplication::sendEvent(f.viewport(), &leave);
    QVERIFY(f.panel->dropIndicator()->isHidden());
}

void TestSymbolListPanel::noDragInMultiSelectMode()
{
    ListFixture f(threeFills());
    QCOMPARE(f.view()->dragDropMode(), QAbstractItemView::InternalMove);
    // The mode is switched by clicking the box, as a user does, so the connection from the box to
    // the panel is tested along with it.
    QTest::mouseClick(f.panel->multiSelectCheck(), Qt::LeftButton);
    QVERIFY(f.panel->isMultiSelectionMode());
    QCOMPARE(f.view()->dragDropMode(), QAbstractItemView::NoDragDrop);
    QTest::mouseClick(f.panel->multiSelectCheck(), Qt::LeftButton);
    QVERIFY(!f.panel->isMultiSelectionMode());
    QCOMPARE(f.view()->dragDropMode(), QAbstractItemView::InternalMove);
}

void TestSymbolListPanel::multiSelectByProcessType_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QList<bool>>("selected");
    // Rows: fill, stroke, raster, text fill, text stroke, text both.
    QTest::newRow("vector fill") << "Vector Fill"
                                 << QList<bool>{true, false, false, true, false, true};
    QTest::newRow("vector stroke")
            << "Vector Stroke" << QList<bool>{false, true, false, false, true, true};
    QTest::newRow("raster") << "Raster" << QList<bool>{false, false, true, false, false, false};
}

void TestSymbolListPanel::multiSelectByProcessType()
{
    QFETCH(QString, entry);
    QFETCH(QList<bool>, selected);
    ListFixture f(everyKind());
    // The entry is found by its text in the menu. If it is missing, the pointer stays null and the
    // check below stops the test before the pointer is used.
    QAction *action = nullptr;
    for (QAction *each : f.panel->processTypeMenu()->actions()) {
        if (each->text() == entry)
            action = each;
    }
    QVERIFY(action);
    action->trigger();
    QVERIFY(f.panel->isMultiSelectionMode());
    // The mode was started from the menu, so the box above the list has to follow it.
    QVERIFY(f.panel->multiSelectCheck()->isChecked());
    QCOMPARE(f.flags(), selected);
    QStringList names;
    for (int row = 0; row < selected.size(); ++row) {
        // The choice is held in the model and shown by the cells, so both are compared row by row.
        QCOMPARE(f.panel->cellAt(row)->isSelected(), selected.at(row));
        if (selected.at(row))
            names.append(f.panel->symbolAt(row)->name());
    }
    names.sort();
    QCOMPARE(f.highlighted(), names);

    // An unknown type chooses nothing and highlights nothing.
    f.panel->selectSymbolsByProcessType(7);
    QCOMPARE(f.flags(), QList<bool>(selected.size(), false));
    QVERIFY(f.highlighted().isEmpty());
}

void TestSymbolListPanel::checkBoxSelectsAndHighlights()
{
    ListFixture f(everyKind());
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.panel->setMultiSelectionMode(true);
    // The box belongs to the cell, and the pointer is used over several clicks, so selecting must
    // not replace the cell.
    QCheckBox *box = f.panel->cellAt(2)->selectedCheckbox();
    QVERIFY(box->isVisible());
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(f.flags(), (QList<bool>{false, false, true, false, false, false}));
    QVERIFY(f.panel->cellAt(2)->isSelected());
    QCOMPARE(f.highlighted(), QStringList{"raster"});
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!f.panel->cellAt(2)->isSelected());
    QVERIFY(f.highlighted().isEmpty());

    // The disable entry ends the mode and every selection with it.
    QTest::mouseClick(box, Qt::LeftButton);
    // The third click has chosen the raster again, so there is a selection for the entry to clear.
    f.panel->disableMultiSelectAction()->trigger();
    QVERIFY(!f.panel->isMultiSelectionMode());
    QCOMPARE(f.flags(), QList<bool>(6, false));
    QVERIFY(!f.panel->cellAt(2)->isSelected());
}

void TestSymbolListPanel::projectEventEndsMultiSelect()
{
    ListFixture f(everyKind());
    // The selection is made before the project changes, so the checks below show that the new row
    // ends the mode and clears the flags of the six old rows as well as its own.
    f.panel->selectSymbolsByProcessType(1);
    QVERIFY(f.panel->isMultiSelectionMode());
    f.project.addSymbol(makeSymbol(QStringLiteral("new"), ImageData::VectorFill));
    QVERIFY(!f.panel->isMultiSelectionMode());
    QVERIFY(!f.panel->multiSelectCheck()->isChecked());
    QCOMPARE(f.flags(), QList<bool>(7, false));
    for (int row = 0; row < 7; ++row)
        QVERIFY(!f.panel->cellAt(row)->isMultiSelectMode());
}

void TestSymbolListPanel::rebuildKeepsScrollPosition()
{
    QList<SymbolPtr> many;
    // Twelve compact cells are far higher than the window, which gives the scroll bar the range of
    // more than 300 that the test needs.
    for (int i = 0; i < 12; ++i)
        many.append(makeSymbol(QStringLiteral("item %1").arg(i), ImageData::VectorFill));
    ListFixture f(many);
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QScrollBar *bar = f.view()->verticalScrollBar();
    QVERIFY(bar->maximum() > 300);
    bar->setValue(300);
    f.project.addSymbol(makeSymbol(QStringLiteral("new"), ImageData::VectorFill));
    // Nothing waits here: the position has to be restored by the time addSymbol returns, not on a
    // later layout.
    QCOMPARE(f.view()->verticalScrollBar()->value(), 300);
}

void TestSymbolListPanel::cellsComeNearTheViewport()
{
    QList<SymbolPtr> many;
    // Odd rows are strokes and even rows fills, so choosing the strokes selects row 39 and leaves
    // row 38 next to it unselected.
    for (int i = 0; i < 40; ++i)
        many.append(makeSymbol(QStringLiteral("item %1").arg(i),
                               i % 2 ? ImageData::VectorStroke : ImageData::VectorFill));
    ListFixture f(many);
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Asks the view for the widget instead of calling cellAt, which would make the missing cell
    // and spoil the check.
    const auto made = [&f](int row) {
        return f.view()->indexWidget(f.panel->model()->index(row)) != nullptr;
    };
    QVERIFY(made(0));
    QVERIFY(!made(20));
    QVERIFY(!made(39));

    // The selection reaches rows without cells; cells made later show it.
    f.panel->selectSymbolsByProcessType(2);
    f.view()->scrollToBottom();
    QVERIFY(made(39));
    // Row 20 lies far from both ends, so the jump to the bottom passes over it without making its
    // cell.
    QVERIFY(!made(20));
    QVERIFY(f.panel->cellAt(39)->isMultiSelectMode());
    QVERIFY(f.panel->cellAt(39)->isSelected());
    QVERIFY(!f.panel->cellAt(38)->isSelected());
    QTRY_COMPARE(f.panel->cellAt(39)->geometry(), f.rowRect(39));

    // A row far from the viewport gets its cell when it is asked for.
    QCOMPARE(f.panel->cellAt(20)->symbol(), f.project.symbols().at(20).data());
    QVERIFY(made(20));

    // A rebuild makes only the cells near the kept scroll position.
    f.project.addSymbol(makeSymbol(QStringLiteral("new"), ImageData::VectorFill));
    // The new symbol became row 40, near the bottom where the view stands. Rows 0 and 20 had cells
    // before the rebuild and have none after it.
    QVERIFY(made(40));
    QVERIFY(!made(0));
    QVERIFY(!made(20));
    // symbolAt reads the model, so it answers for a row without a cell.
    QCOMPARE(f.panel->symbolAt(20), f.project.symbols().at(20).data());
}

void TestSymbolListPanel::contextMenuEntries_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("multiSelect");
    // Text editing is offered for text items only and image editing for raster items only; for the
    // other kinds neither entry is visible.
    QTest::addColumn<bool>("textEditVisible");
    QTest::addColumn<bool>("imageEditVisible");
    // Rows of everyKind(): 0 fill, 2 raster, 3 text.
    QTest::newRow("fill") << 0 << false << false << false;
    QTest::newRow("raster") << 2 << false << false << true;
    QTest::newRow("text") << 3 << false << true << false;
    QTest::newRow("text, multi-select") << 3 << true << true << false;
}

void TestSymbolListPanel::contextMenuEntries()
{
    QFETCH(int, row);
    QFETCH(bool, multiSelect);
    QFETCH(bool, textEditVisible);
    QFETCH(bool, imageEditVisible);
    ListFixture f(everyKind());
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.panel->setMultiSelectionMode(multiSelect);
    // Sets up the entries for the row at this point without opening the menu, which would block
    // the test.
    QVERIFY(f.panel->prepareContextMenu(f.rowRect(row).center()));
    QCOMPARE(f.panel->contextRow(), row);
    QCOMPARE(f.panel->textEditAction()->isVisible(), textEditVisible);
    QCOMPARE(f.panel->imageEditAction()->isVisible(), imageEditVisible);
    // A hidden action always reads as disabled.
    for (QAction *action :
         {f.panel->enableAction(), f.panel->deleteAction(), f.panel->selectAction(),
          f.panel->textEditAction(), f.panel->imageEditAction()}) {
        if (action->isVisible())
            QCOMPARE(action->isEnabled(), !multiSelect);
    }
    // This entry works the other way round from those above: they act on one item and are off in
    // multi-select mode, while this one is of use only there.
    QCOMPARE(f.panel->disableMultiSelectAction()->isEnabled(), multiSelect);
    QVERIFY(f.panel->processTypeMenu()->isEnabled());
}

void TestSymbolListPanel::contextMenuOutsideCells()
{
    ListFixture f(threeFills());
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Thirty pixels below the last row there is no cell, so the call returns false and no row is
    // remembered for the actions.
    QVERIFY(!f.panel->prepareContextMenu(QPoint(20, f.rowRect(2).bottom() + 30)));
    QCOMPARE(f.panel->contextRow(), -1);
    // The real request shows no menu either (a menu would block here).
    f.panel->onContextMenuRequested(QPoint(20, f.rowRect(2).bottom() + 30));
    QVERIFY(!f.panel->contextMenu()->isVisible());
}

void TestSymbolListPanel::enableFromList()
{
    QList<SymbolPtr> symbols = threeFills();
    // The list holds shared pointers, so this changes the very item the fixture then puts into its
    // project.
    symbols[1]->laserParameter()->setEnable(false);
    ListFixture f(symbols);
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Opening the menu on items of either state changes nothing.
    QVERIFY(f.panel->prepareContextMenu(f.rowRect(0).center()));
    // The entry's check mark is set from the item under the menu. Setting it must not count as the
    // user switching it, or opening the menu would already put a command on the stack.
    QVERIFY(f.panel->enableAction()->isChecked());
    QVERIFY(f.panel->prepareContextMenu(f.rowRect(1).center()));
    QVERIFY(!f.panel->enableAction()->isChecked());
    QCOMPARE(f.stack.count(), 0);

    QVERIFY(f.panel->prepareContextMenu(f.rowRect(0).center()));
    SymbolCell *cell = f.panel->cellAt(0);
    // Triggering a checkable action flips its mark: it was checked for the enabled item, so this
    // disables the item.
    f.panel->enableAction()->trigger();
    QCOMPARE(f.stack.count(), 1);
    QVERIFY(!symbols[0]->laserParameter()->enable());
    // The cell follows the parameter itself: no rebuild, the same cell shows the change.
    QCOMPARE(f.panel->cellAt(0), cell);
    auto *thumbnail = qobject_cast<ThumbnailCell *>(cell);
    QCOMPARE(thumbnail->parameterLabel()->text(), QStringLiteral("ignore"));
    QCOMPARE(cell->flashAnimation()->state(), QAbstractAnimation::Running);
    // The other values are untouched.
    QCOMPARE(symbols[0]->laserParameter()->speed(), LaserParameter::DefaultSpeed);

    f.stack.undo();
    QVERIFY(symbols[0]->laserParameter()->enable());
    // The default values are back in the label after the undo, again in the same cell, whose
    // pointer was taken before the change.
    QCOMPARE(thumbnail->parameterLabel()->text(), QStringLiteral("S%1 / P%2 / T%3")
                                                          .arg(LaserParameter::DefaultSpeed)
                                                          .arg(LaserParameter::DefaultPower)
                                                          .arg(LaserParameter::DefaultTimes));
}

void TestSymbolListPanel::deleteFromList()
{
    ListFixture f(threeFills());
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Item a is selected on the canvas before b is deleted from the list, so the check below shows
    // that the deletion clears the selection even when it holds another item.
    f.scene.selectItemsBySymbol(f.project.symbols().at(0).data());
    QVERIFY(f.scene.itemController()->hasItem());
    QVERIFY(f.panel->prepareContextMenu(f.rowRect(1).center()));
    f.panel->deleteAction()->trigger();
    QCOMPARE(f.stack.count(), 1);
    QCOMPARE(f.projectOrder(), QStringList({"a", "c"}));
    QCOMPARE(f.listOrder(), QStringList({"a", "c"}));
    QVERIFY(!f.scene.itemController()->hasItem());
    f.stack.undo();
    QCOMPARE(f.projectOrder(), QStringList({"a", "b", "c"}));
    // The row returns to its old place between a and c, not to the end of the list.
    QCOMPARE(f.listOrder(), QStringList({"a", "b", "c"}));
}

void TestSymbolListPanel::selectFromList()
{
    ListFixture f(threeFills());
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QVERIFY(f.panel->prepareContextMenu(f.rowRect(2).center()));
    f.panel->selectAction()->trigger();
    const QList<GraphicsItem *> selected = f.scene.itemController()->selectedItems();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.constFirst()->symbol()->name(), QStringLiteral("c"));
    // Selecting on the canvas is no change of the document, so there is nothing to undo.
    QCOMPARE(f.stack.count(), 0);
}

// A row of an item inside a group chooses the group on the canvas, and the list then shows every
// item of it chosen; the canvas has the last word on what is chosen.
void TestSymbolListPanel::rowsChosenTakeWholeGroups()
{
    ListFixture f(threeFills());
    const SymbolPtr d = makeSymbol(QStringLiteral("d"), ImageData::VectorStroke);
    const SymbolPtr e = makeSymbol(QStringLiteral("e"), ImageData::Raster);
    // The two items become rows 3 and 4 and lie on the canvas as one group, so the canvas can
    // select them only together.
    f.project.addSymbol({d, e});
    f.project.addGraphicData(GraphicGroupPtr::create(
            QList<GraphicNodePtr>{makeData(d, 150), makeData(e, 180)}, QTransform()));
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const auto chosenRows = [&f] {
        QList<int> rows;
        for (int row = 0; row < f.panel->model()->rowCount(); ++row) {
            if (f.view()->selectionModel()->isSelected(f.panel->model()->index(row)))
                rows.append(row);
        }
        return rows;
    };
    // Counts selected canvas items, where a group is one. Rows 0, 3 and 4 chosen therefore mean
    // two items on the canvas.
    const auto onCanvas = [&f] {
        return int(f.scene.itemController()->selectedItems().size());
    };

    f.clickRow(3);
    QCOMPARE(onCanvas(), 1);
    QCOMPARE(chosenRows(), QList<int>({3, 4}));
    QTest::mouseClick(f.viewport(), Qt::LeftButton, Qt::ControlModifier, f.rowRect(0).center());
    QCOMPARE(onCanvas(), 2);
    QCOMPARE(chosenRows(), QList<int>({0, 3, 4}));
    // Taking one item of the group out leaves the group chosen, the other item with it.
    QTest::mouseClick(f.viewport(), Qt::LeftButton, Qt::ControlModifier, f.rowRect(4).center());
    QCOMPARE(onCanvas(), 2);
    QCOMPARE(chosenRows(), QList<int>({0, 3, 4}));
    // The canvas lets go: so do the rows, and their cells.
    f.scene.selectClear();
    QCOMPARE(chosenRows(), QList<int>());
    for (int row = 0; row < 5; ++row)
        QVERIFY(!f.panel->cellAt(row)->isChosen());
    // The plain click on row 3 opened the parameter popup, so it is put away before the fixture
    // goes.
    f.panel->hideSettingPanel();
}

void TestSymbolListPanel::editRequests()
{
    ListFixture f(everyKind());
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QSignalSpy text(f.panel, &SymbolListPanel::textEditMenuDidPushed);
    QSignalSpy image(f.panel, &SymbolListPanel::imageEditMenuDidPushed);
    // The edit actions work on the row the menu was last prepared for, so each one is prepared
    // before it is triggered. The signal then carries the symbol of that row.
    QVERIFY(f.panel->prepareContextMenu(f.rowRect(3).center()));
    f.panel->textEditAction()->trigger();
    QVERIFY(f.panel->prepareContextMenu(f.rowRect(2).center()));
    f.panel->imageEditAction()->trigger();
    QCOMPARE(text.count(), 1);
    QCOMPARE(text.constFirst().at(0).value<Symbol *>(), f.project.symbols().at(3).data());
    QCOMPARE(image.count(), 1);
    QCOMPARE(image.constFirst().at(0).value<Symbol *>(), f.project.symbols().at(2).data());
}

void TestSymbolListPanel::displayModes()
{
    ListFixture f(everyKind());
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Counts how often the setting is saved, so a save too many shows as well as a missing one.
    QSignalSpy saved(&f.setting, &UserSetting::update);
    const int width = f.splitter->width();

    QTest::mouseClick(f.panel->detailedModeButton(), Qt::LeftButton);
    QCOMPARE(f.panel->displayMode(), SymbolListPanel::Detailed);
    QCOMPARE(f.setting.symbolListDisplayMode(), 1);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(f.splitter->sizes().constLast(), SymbolListPanel::DetailedPaneWidth);
    // The list's pane gets its width from the canvas beside it: both panes and the handle still
    // add up to the old width of the splitter.
    QCOMPARE(f.splitter->sizes().constFirst() + f.splitter->sizes().constLast()
                     + f.splitter->handleWidth(),
             width);
    QCOMPARE(f.view()->gridSize(), ShrinkCell::CellSize);
    QCOMPARE(f.panel->delegate()->size(), ShrinkCell::CellSize);
    // The new mode uses another cell class, so each row needs a new cell, and it must still show
    // the symbol of its row.
    for (int row = 0; row < 6; ++row) {
        auto *cell = qobject_cast<ShrinkCell *>(f.panel->cellAt(row));
        QVERIFY(cell);
        QCOMPARE(cell->symbol(), f.project.symbols().at(row).data());
    }
    QCOMPARE(qobject_cast<ShrinkCell *>(f.panel->cellAt(2))->pitchLabel()->text(),
             QStringLiteral("D %1").arg(LaserParameter::DefaultDpi));

    // The same mode again neither saves nor resizes.
    f.splitter->setSizes({500, 300});
    const QList<int> sizes = f.splitter->sizes();
    QTest::mouseClick(f.panel->detailedModeButton(), Qt::LeftButton);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(f.splitter->sizes(), sizes);

    QTest::mouseClick(f.panel->defaultModeButton(), Qt::LeftButton);
    QCOMPARE(f.panel->displayMode(), SymbolListPanel::Default);
    QCOMPARE(f.setting.symbolListDisplayMode(), 0);
    QCOMPARE(saved.count(), 2);
    QCOMPARE(f.splitter->sizes().constLast(), SymbolListPanel::DefaultPaneWidth);
    QCOMPARE(f.view()->gridSize(), ThumbnailCell::CellSize);
    QVERIFY(qobject_cast<ThumbnailCell *>(f.panel->cellAt(5)));
}

// With more rows than the pane shows, the scroll bar narrows every row; the values still show
// whole and the right value column lines up from row to row.
void TestSymbolListPanel::detailedRowsBesideScrollBar()
{
    // Five times six items are thirty rows, more than the pane can show, which brings up the
    // scroll bar.
    QList<SymbolPtr> many;
    for (int i = 0; i < 5; ++i)
        many.append(everyKind());
    many.first()->setName(QStringLiteral("a name far too long for the narrow side pane"));
    for (const SymbolPtr &symbol : std::as_const(many))
        symbol->laserParameter()->setSpeed(3000);
    ListFixture f(many);
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QTest::mouseClick(f.panel->detailedModeButton(), Qt::LeftButton);
    QTRY_VERIFY(f.view()->verticalScrollBar()->isVisible());

    // Rounded down, so only rows that fit whole are counted. At least six are needed for each kind
    // of item to be checked.
    const int rows = f.view()->viewport()->height() / ShrinkCell::CellSize.height();
    QVERIFY(rows >= 6);
    const auto *first = qobject_cast<ShrinkCell *>(f.panel->cellAt(0));
    QVERIFY(first);
    // The cell follows the narrower viewport only when the view lays out its rows again, so the
    // width is waited for.
    QTRY_COMPARE(first->width(), f.view()->viewport()->width());
    // The left edge of the passes label within its cell. Comparing it with the first row shows
    // that differing texts do not shift the column.
    const auto column = [](const ShrinkCell *cell) {
        return cell->timesLabel()->mapTo(cell, QPoint(0, 0)).x();
    };
    for (int row = 0; row < rows; ++row) {
        const auto *cell = qobject_cast<ShrinkCell *>(f.panel->cellAt(row));
        QVERIFY(cell);
        QTRY_COMPARE(column(cell), column(first));
        const QLabel *name = cell->nameLabel();
        for (const QLabel *label :
             std::initializer_list<const QLabel *>{name, cell->speedLabel(), cell->powerLabel(),
                                                   cell->timesLabel(), cell->pitchLabel()}) {
            const QRect inCell(label->mapTo(cell, QPoint(0, 0)), label->size());
            QVERIFY2(cell->rect().contains(inCell), qPrintable(label->text()));
            // The name is elided to its width; the values must show whole.
            if (label != name)
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
    }
}

void TestSymbolListPanel::defaultRowsBesideScrollBar()
{
    QList<SymbolPtr> many;
    // Eight times six items are forty-eight rows, again enough to need the scroll bar.
    for (int i = 0; i < 8; ++i)
        many.append(everyKind());
    for (const SymbolPtr &symbol : std::as_const(many)) {
        symbol->laserParameter()->setSpeed(600);
        symbol->laserParameter()->setPower(10);
        symbol->laserParameter()->setTimes(1);
    }
    ListFixture f(many);
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QTRY_VERIFY(f.view()->verticalScrollBar()->isVisible());

    // Every cell of the default layout shows whole beside the bar: the pane grew by its width.
    const QWidget *viewport = f.viewport();
    QTRY_VERIFY2(viewport->width() >= ThumbnailCell::CellSize.width(),
                 qPrintable(QString::number(viewport->width())));
    // The division leaves out the row cut off at the bottom, which could not pass the check for
    // lying whole in the viewport.
    const int rows = viewport->height() / ThumbnailCell::CellSize.height();
    QVERIFY(rows >= 1);
    // The cell's rectangle in viewport coordinates, taken anew on each try because the layout may
    // still move the cell.
    const auto shown = [viewport](const ThumbnailCell *cell) {
        return QRect(cell->mapTo(viewport, QPoint(0, 0)), cell->size());
    };
    for (int row = 0; row < rows; ++row) {
        const auto *cell = qobject_cast<ThumbnailCell *>(f.panel->cellAt(row));
        QVERIFY(cell);
        QTRY_VERIFY2(viewport->rect().contains(shown(cell)),
                     qPrintable(QStringLiteral("row %1: %2 to %3 in %4")
                                        .arg(row)
                                        .arg(shown(cell).left())
                                        .arg(shown(cell).right())
                                        .arg(viewport->width())));
    }
}

void TestSymbolListPanel::displayModeKeepsSelection()
{
    ListFixture f(everyKind());
    // Type 2 chooses the items with a stroke: rows 1 and 4, and row 5, which has both stroke and
    // fill.
    f.panel->selectSymbolsByProcessType(2);
    f.panel->setDisplayMode(SymbolListPanel::Detailed);
    QVERIFY(f.panel->isMultiSelectionMode());
    const QList<bool> expected{false, true, false, false, true, true};
    QCOMPARE(f.flags(), expected);
    for (int row = 0; row < 6; ++row) {
        // Changing the mode replaces the cells by those of another class, so both the mode and the
        // selection have to be carried over to the new ones.
        QVERIFY(f.panel->cellAt(row)->isMultiSelectMode());
        QCOMPARE(f.panel->cellAt(row)->isSelected(), expected.at(row));
    }
}

void TestSymbolListPanel::clickOpensParameterPanel_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("page");
    // A stroke has no hatch, so the pitch field is hidden for rows 1 and 4. Row 5 also has a fill
    // and keeps it.
    QTest::addColumn<bool>("fieldVisible");
    // Rows of everyKind(); page 0 hatch, 1 dpi.
    QTest::newRow("fill") << 0 << 0 << true;
    QTest::newRow("stroke") << 1 << 0 << false;
    QTest::newRow("raster") << 2 << 1 << true;
    QTest::newRow("text fill") << 3 << 0 << true;
    QTest::newRow("text stroke") << 4 << 0 << false;
    QTest::newRow("text both") << 5 << 0 << true;
}

void TestSymbolListPanel::clickOpensParameterPanel()
{
    QFETCH(int, row);
    QFETCH(int, page);
    QFETCH(bool, fieldVisible);
    ListFixture f(everyKind());
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    ParameterSettingPanel *popup = f.panel->parameterPanel();
    // The last rows may lie below the visible part of the list, and a click there would miss them.
    f.view()->scrollTo(f.panel->model()->index(row));
    f.clickRow(row);

    QVERIFY(popup->isVisible());
    LaserParameter *parameter = f.project.symbols().at(row)->laserParameter();
    QCOMPARE(popup->mainTarget(), parameter);
    QCOMPARE(popup->targets(), QList<LaserParameter *>{parameter});
    QCOMPARE(f.panel->contextRow(), row);
    QCOMPARE(popup->advancedStackedWidget()->currentIndex(), page);
    // The page decides which field is looked at: the resolution for a raster, the hatch pitch for
    // the other kinds.
    QWidget *field = page == 1 ? static_cast<QWidget *>(popup->dpiForm()) : popup->pitchForm();
    QCOMPARE(field->isVisibleTo(popup), fieldVisible);

    // The popup's right edge touches the list; its top is the cell's, kept inside the window.
    QCOMPARE(popup->pos().x() + popup->width(), f.panel->mapToGlobal(QPoint(0, 0)).x());
    const int cellTop = f.viewport()->mapToGlobal(f.rowRect(row).topLeft()).y();
    const int bottom = f.window.mapToGlobal(QPoint(0, f.window.height())).y();
    // With the cell's top at 500, the window's bottom at 700 and a popup 300 high, the popup goes
    // to min(500, 400) = 400, so it ends where the window does.
    QCOMPARE(popup->y(), std::min(cellTop, bottom - popup->height()));
    QCOMPARE(f.highlighted(), QStringList{f.project.symbols().at(row)->name()});
    QVERIFY(!f.window.menuBar()->isEnabled());

    // An edit in the popup is one command on the list's stack and reaches the cell.
    popup->timesForm()->setText(QStringLiteral("4"));
    // setText does not emit editingFinished, and it is this signal that makes the popup apply the
    // value, so the test emits it.
    emit popup->timesForm()->editingFinished();
    QCOMPARE(f.stack.count(), 1);
    QCOMPARE(parameter->times(), 4);

    // Closing has to undo what opening did: the menu bar works again, no row is remembered and the
    // canvas highlight is gone.
    popup->close();
    QVERIFY(f.window.menuBar()->isEnabled());
    QCOMPARE(f.panel->contextRow(), -1);
    QVERIFY(f.highlighted().isEmpty());
}

void TestSymbolListPanel::multiSelectClickTargetsSelection()
{
    ListFixture f(everyKind());
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    ParameterSettingPanel *popup = f.panel->parameterPanel();
    f.panel->selectSymbolsByProcessType(1); // rows 0, 3 and 5
    // In multi-select mode a click on a row that is not selected opens nothing, as the popup is
    // meant for the selected rows.
    f.clickRow(1);
    QVERIFY(!popup->isVisible());
    f.clickRow(3);
    QVERIFY(popup->isVisible());
    const QList<SymbolPtr> symbols = f.project.symbols();
    QCOMPARE(popup->mainTarget(), symbols.at(3)->laserParameter());
    // The targets come in row order here, and only mainTarget tells that row 3 was clicked.
    QCOMPARE(popup->targets(), (QList<LaserParameter *>{symbols.at(0)->laserParameter(),
                                                        symbols.at(3)->laserParameter(),
                                                        symbols.at(5)->laserParameter()}));

    // One edit gives the three the clicked item's values; one undo gives each its own back.
    symbols.at(0)->laserParameter()->setPower(11);
    // Set directly and not through the stack, so the undo below goes back to these values: 11, the
    // default and 55, each to its own item.
    symbols.at(5)->laserParameter()->setPower(55);
    popup->powerForm()->setText(QStringLiteral("70"));
    emit popup->powerForm()->editingFinished();
    QCOMPARE(f.stack.count(), 1);
    for (int row : {0, 3, 5})
        QCOMPARE(symbols.at(row)->laserParameter()->power(), 70);
    // Row 1 was clicked but never selected, so the edit must not reach it.
    QCOMPARE(symbols.at(1)->laserParameter()->power(), LaserParameter::DefaultPower);
    f.stack.undo();
    QCOMPARE(symbols.at(0)->laserParameter()->power(), 11);
    QCOMPARE(symbols.at(3)->laserParameter()->power(), LaserParameter::DefaultPower);
    QCOMPARE(symbols.at(5)->laserParameter()->power(), 55);
    popup->close();
}

// The popup's edits reach the rows chosen with the clicked one, also those chosen while it shows,
// and the canvas highlights what they reach.
void TestSymbolListPanel::popupEditsTheRowsChosenWhileItShows()
{
    ListFixture f(threeFills());
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    ParameterSettingPanel *popup = f.panel->parameterPanel();
    QList<LaserParameter *> all;
    for (const SymbolPtr &symbol : f.project.symbols())
        all.append(symbol->laserParameter());

    f.clickRow(1);
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->mainTarget(), all.at(1));
    QCOMPARE(popup->targets(), QList<LaserParameter *>{all.at(1)});
    // The field is filled without editingFinished, like a value still being typed. It must survive
    // the change of targets that follows.
    popup->speedForm()->setText(QStringLiteral("7000"));
    QCOMPARE(popup->speedForm()->text(), QStringLiteral("7000"));

    // Selecting on the canvas chooses the rows in the list, and the open popup takes them as
    // further targets.
    f.scene.selectAll();
    QCOMPARE(popup->mainTarget(), all.at(1));
    // The clicked item stays the main target and comes first, followed by the others in row order:
    // 1, then 0 and 2.
    QCOMPARE(popup->targets(), (QList<LaserParameter *>{all.at(1), all.at(0), all.at(2)}));
    QCOMPARE(f.highlighted().size(), 3);
    // What the fields hold is left as the user typed it.
    QCOMPARE(popup->speedForm()->text(), QStringLiteral("7000"));
    emit popup->speedForm()->editingFinished();
    // Three items are changed by one command, so the single undo below brings all three back.
    QCOMPARE(f.stack.count(), 1);
    for (const LaserParameter *parameter : std::as_const(all))
        QCOMPARE(parameter->speed(), 7000);

    f.scene.selectClear();
    // When the canvas lets go, the popup falls back to the clicked item and not to an empty list,
    // so it still has something to edit.
    QCOMPARE(popup->targets(), QList<LaserParameter *>{all.at(1)});
    QCOMPARE(f.highlighted(), QStringList{f.project.symbols().at(1)->name()});
    f.stack.undo();
    for (const LaserParameter *parameter : std::as_const(all))
        QCOMPARE(parameter->speed(), 6000);
    popup->close();
}

void TestSymbolListPanel::closedPanelIgnoresClickBriefly()
{
    ListFixture f(threeFills());
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    ParameterSettingPanel *popup = f.panel->parameterPanel();
    f.clickRow(0);
    QVERIFY(popup->isVisible());
    popup->close();
    QVERIFY(!popup->isVisible());
    // Closing the popup switches clicks off for a moment, and the panel switches them on again by
    // itself; the wait further down is for that.
    QVERIFY(!f.panel->isClickEnabled());
    // The click that closed the popup by landing on a cell does not open it again.
    f.panel->itemClicked(f.panel->model()->index(1));
    QVERIFY(!popup->isVisible());
    QTRY_VERIFY(f.panel->isClickEnabled());
    f.clickRow(1);
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->mainTarget(), f.project.symbols().at(1)->laserParameter());
    popup->close();
}

void TestSymbolListPanel::addButtonShowsPopup()
{
    ListFixture f(threeFills());
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    AddMenuPanel *menu = f.panel->addMenuPanel();
    QTest::mouseClick(f.panel->addButton(), Qt::LeftButton);
    QVERIFY(menu->isVisible());
    const QPoint corner = f.panel->mapToGlobal(QPoint(0, 0));
    // The popup stands to the left of the list with its top level with the panel's, so its width
    // is taken off the corner's x.
    QCOMPARE(menu->pos(), QPoint(corner.x() - menu->width(), corner.y()));
    // The list hides the popup before anyone else hears of the button.
    bool hiddenFirst = false;
    connect(menu, &AddMenuPanel::addFromTextDataButtonPushed, this,
            [&] { hiddenFirst = !menu->isVisible(); });
    // Qt calls slots in the order they were connected. This one was connected after the panel's
    // own, so the menu must already be hidden when it runs.
    QTest::mouseClick(menu->fromTextDataButton(), Qt::LeftButton);
    QVERIFY(hiddenFirst);
    QVERIFY(!menu->isVisible());
}

void TestSymbolListPanel::pastesAndUndosShowWhatARebuildShows_data()
{
    // Commands in turn: c select all and copy, 1 select the second placement and copy, k copy
    // the selection, p paste, i paste in place, u undo, r redo, x click away, d delete, g group.
    QTest::addColumn<QString>("commands");
    // Each paste leaves its copies selected, so pasting again has to let go of one batch and stack
    // the next above it.
    QTest::newRow("pastes") << "cppppp";
    QTest::newRow("pastes in place") << "ciiii";
    // Three pastes, two undone and one redone leave two. The next paste makes three again and
    // discards the paste that could still have been redone, so the three undos and three redos at
    // the end use up the stack exactly.
    QTest::newRow("undos and redos") << "cpppuurpuuurrr";
    QTest::newRow("selection let go between") << "cpxpxixuu";
    QTest::newRow("one placement") << "1ppupxp";
    // The placement copied here is the only one of item b, so deleting it takes the row away and
    // the paste has to bring back the symbol with the placement.
    QTest::newRow("pasted items come back") << "1dppuurp";
    QTest::newRow("pasted items come back and go") << "1dppuuurrr";
    // Pastes copies of a group that itself holds the fixture's group, so the holders recorded in
    // CanvasShows are checked for nested groups too.
    QTest::newRow("groups pasted") << "cgkppuip";
    QTest::newRow("pastes grouped") << "cppgpuuu";
    QTest::newRow("pastes deleted") << "cppdpuu";
}

void TestSymbolListPanel::pastesAndUndosShowWhatARebuildShows()
{
    QFETCH(QString, commands);
    ListFixture f(threeFills());
    // A second placement of the first item, and a group of two more items.
    const SymbolPtr d = makeSymbol(QStringLiteral("d"), ImageData::VectorStroke);
    const SymbolPtr e = makeSymbol(QStringLiteral("e"), ImageData::Raster);
    f.project.addSymbol({d, e});
    // Item a now has two placements but one row, so the canvas and the list differ in number.
    f.project.addGraphicData(makeData(f.project.symbols().at(0), 120));
    f.project.addGraphicData(GraphicGroupPtr::create(
            QList<GraphicNodePtr>{makeData(d, 150), makeData(e, 180)}, QTransform()));
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // An undo action made without a parent belongs to the caller. It is enabled only while there
    // is something to undo, which the cases below check before using it.
    const std::unique_ptr<QAction> undo(f.stack.createUndoAction(nullptr));
    const std::unique_ptr<QAction> redo(f.stack.createRedoAction(nullptr));
    // A scene action is enabled or disabled by updateContextMenu, and triggering a disabled one
    // does nothing, so the state is refreshed and checked first. A check that fails in here leaves
    // only the lambda, but the test is marked as failed all the same.
    const auto press = [&f](QAction *action) {
        f.scene.updateContextMenu();
        QVERIFY(action->isEnabled());
        action->trigger();
    };

    for (qsizetype step = 0; step < commands.size(); ++step) {
        switch (commands.at(step).toLatin1()) {
        case 'c':
            f.scene.selectAll();
            press(f.scene.copyAction());
            break;
        case '1':
            // The second child of the root is the placement of b, the one item of the first three
            // that is placed only once.
            f.scene.itemController()->selectItems(
                    f.scene.fetchItemsFromNodes({f.project.rootGroup()->children().at(1)}));
            press(f.scene.copyAction());
            break;
        case 'k':
            press(f.scene.copyAction());
            break;
        case 'p':
            press(f.scene.pasteAction());
            break;
        case 'i':
            press(f.scene.pasteInPlaceAction());
            break;
        case 'u':
            QVERIFY(undo->isEnabled());
            undo->trigger();
            break;
        case 'r':
            QVERIFY(redo->isEnabled());
            redo->trigger();
            break;
        case 'x':
            f.scene.selectClear();
            break;
        case 'd':
            press(f.scene.deleteAction());
            break;
        case 'g':
            press(f.scene.groupAction());
            break;
        }
        // Only a change of the document rebuilds: a selection let go stacks its items on top
        // until then, as ever.
        if (commands.at(step) == u'x' || commands.at(step) == u'c' || commands.at(step) == u'1'
            || commands.at(step) == u'k')
            continue;
        // The commands run so far are the failure message: "cpp" means the second paste of that
        // row went wrong.
        const QByteArray where = commands.left(step + 1).toLatin1();
        QVERIFY2(f.listOrder() == f.projectOrder(), where.constData());
        // Lives for this step only. Its canvas and list are detached before the next command runs,
        // so only the fixture's own have to follow that command.
        const Rebuilt rebuilt(f);
        QVERIFY2(CanvasShows(f.scene) == CanvasShows(rebuilt.scene), where.constData());
        QVERIFY2(ListShows(*f.panel) == ListShows(*rebuilt.panel), where.constData());
    }
}

void TestSymbolListPanel::pasteMakesOnlyItsOwnItemsAndRows()
{
    ListFixture f(threeFills());
    const SymbolPtr d = makeSymbol(QStringLiteral("d"), ImageData::VectorFill);
    f.project.addSymbol(d);
    f.project.addGraphicData(makeData(d, 120));
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // The fourth placement, index 3, is the one of d. It is copied and then deleted, which also
    // removes its row because it has no other placement.
    f.scene.itemController()->selectItems(
            f.scene.fetchItemsFromNodes({f.project.rootGroup()->children().at(3)}));
    f.scene.copyAction()->trigger();
    f.scene.deleteAction()->trigger();
    QCOMPARE(f.listOrder(), QStringList({"a", "b", "c"}));
    f.scene.pasteAction()->trigger();
    QCOMPARE(f.listOrder(), QStringList({"a", "b", "c", "d"}));

    // Collects the addresses of the canvas items and then of the cells. Equal addresses mean that
    // the object was kept, where comparing names would not notice one that was remade.
    const auto shown = [&f] {
        QList<const void *> result;
        for (GraphicsItem *item : f.scene.graphicsItems())
            result.append(item);
        for (int row = 0; row < f.panel->model()->rowCount(); ++row)
            result.append(f.panel->cellAt(row));
        return result;
    };
    // Topmost first: the selected copy, a, b, c; then the cells of a, b, c, d.
    const QList<const void *> before = shown();
    QCOMPARE(before.size(), 4 + 4);
    // The paste brought the deleted item back with it: its row comes and goes with the paste,
    // and only its row and its copy's item.
    const std::unique_ptr<QAction> undo(f.stack.createUndoAction(nullptr));
    undo->trigger();
    QCOMPARE(f.listOrder(), QStringList({"a", "b", "c"}));
    // In the earlier list, places 1 to 3 are the items a, b, c and places 4 to 6 their cells. Only
    // place 0, the copy, and place 7, the cell of d, may go.
    QCOMPARE(shown(), before.mid(1, 3) + before.mid(4, 3));
    f.scene.pasteInPlaceAction()->trigger();
    QCOMPARE(f.listOrder(), QStringList({"a", "b", "c", "d"}));
    const QList<const void *> after = shown();
    QCOMPARE(after.size(), 4 + 4);
    // The new copy at place 0 and the new cell at place 7 are left out of the comparison, since
    // the undo removed the old ones.
    QCOMPARE(after.mid(1, 3), before.mid(1, 3));
    QCOMPARE(after.mid(4, 3), before.mid(4, 3));
    // The item is in the document now: the next paste adds a placement and no row, and the
    // copy before it, let go, lies below the others again.
    f.scene.pasteAction()->trigger();
    const QList<const void *> again = shown();
    // Place 0 is the newest copy, 1 to 3 are a, b, c, place 4 is the copy before it and 5 to 8 are
    // the four cells, which stay the same.
    QCOMPARE(again.size(), 5 + 4);
    QCOMPARE(again.mid(1, 3), after.mid(1, 3));
    QCOMPARE(again.at(4), after.at(0));
    QCOMPARE(again.mid(5), after.mid(4));
}

namespace {

// The roads new content takes into the fixture's document, as the main window wires them: the
// text dialog, artwork files, catalogue assets and ready-made items (grids). Every question is
// answered No, so that artwork stays where its file puts it.
struct Additions
{
    // The drawings are written here, and the folder is deleted with its content when the object
    // goes.
    QTemporaryDir folder;
    ProjectController controller;
    // Counts the drawings, so each gets a file name of its own and an earlier one is not
    // overwritten.
    int files = 0;

    // Works on the fixture's scene, stack and project by pointer, so the object has to be declared
    // after the fixture and go before it.
    explicit Additions(ListFixture &f)
        : controller(&f.scene, &f.stack)
    {
        controller.setProject(&f.project);
        controller.setAsker([](ProjectController::Question, const QString &, const QString &) {
            return false;
        });
    }

    // A drawing of filled squares in millimetres, one item each, inside the work area.
    QString drawing(int squares)
    {
        QString body;
        // Squares 8 wide start at 10, 22, 34 and so on, which leaves 4 between them. The colours
        // differ as well: i = 0 gives 200000 and i = 1 gives 400000. Six digits are enough for up
        // to seven squares, where i = 6 gives e00000.
        for (int i = 0; i < squares; ++i)
            body += QStringLiteral("<rect x=\"%1\" y=\"20\" width=\"8\" height=\"8\" "
                                   "fill=\"#%2\"/>")
                            .arg(10 + 12 * i)
                            .arg(0x200000 * (i + 1), 6, 16, QLatin1Char('0'));
        QFile file(folder.filePath(QStringLiteral("drawing%1.svg").arg(++files)));
        // When the file cannot be opened the name is empty, and the caller has no drawing to load.
        if (!file.open(QIODevice::WriteOnly))
            return {};
        // The page is 200 by 100 mm with a view box of the same numbers, so one unit in the
        // drawing is one millimetre. The file is closed when the function returns, so its content
        // is complete before anyone loads it.
        file.write(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200mm\" "
                                  "height=\"100mm\" viewBox=\"0 0 200 100\">%1</svg>")
                           .arg(body)
                           .toUtf8());
        return file.fileName();
    }

    // Types text into the text dialog and presses its OK button.
    void text(const QString &typed)
    {
        // The answer has to be arranged beforehand, because createTextItem opens the dialog and
        // does not return until it is closed. A modal widget of another kind is left alone.
        answerNextModal(&controller, [typed](QWidget *modal) {
            auto *dialog = qobject_cast<TextEditDialog *>(modal);
            if (!dialog)
                return;
            // The field and the button are found by their object names, so these have to stay the
            // same in the dialog.
            QTest::keyClicks(dialog->findChild<QTextEdit *>(QStringLiteral("textEdit")), typed);
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("acceptButton")),
                              Qt::LeftButton);
        });
        controller.createTextItem(LaserParameterValue());
    }
};

} // namespace

void TestSymbolListPanel::additionsAndUndosShowWhatARebuildShows_data()
{
    // Commands in turn: t a text through the dialog, f a file of two items, a a catalogue
    // asset, g ready-made items (a grid), u undo, r redo, c select all and copy, p paste, s
    // select the topmost placement, x click away, d delete.
    QTest::addColumn<QString>("commands");
    QTest::newRow("texts") << "ttt";
    QTest::newRow("files, assets and grids") << "fagfag";
    QTest::newRow("undos and redos") << "tfauurrgur";
    // Four additions of different kinds, all undone and then redone in the same order, so each
    // kind is checked in both directions.
    QTest::newRow("all undone and redone") << "ftgauuuurrrr";
    QTest::newRow("pastes between") << "fcpfpauurp";
    QTest::newRow("selection let go between") << "fsxfsxuu";
    QTest::newRow("selected and deleted") << "fasdufu";
    // The import after the undo discards the paste that could have been redone, so the last redo
    // has to bring back the file's items and not the paste.
    QTest::newRow("added after an undone paste") << "cpufur";
}

void TestSymbolListPanel::additionsAndUndosShowWhatARebuildShows()
{
    QFETCH(QString, commands);
    ListFixture f(threeFills());
    // A second placement of the first item, and a group of two more items.
    const SymbolPtr d = makeSymbol(QStringLiteral("d"), ImageData::VectorStroke);
    const SymbolPtr e = makeSymbol(QStringLiteral("e"), ImageData::Raster);
    f.project.addSymbol({d, e});
    f.project.addGraphicData(makeData(f.project.symbols().at(0), 120));
    f.project.addGraphicData(GraphicGroupPtr::create(
            QList<GraphicNodePtr>{makeData(d, 150), makeData(e, 180)}, QTransform()));
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    Additions add(f);
    const std::unique_ptr<QAction> undo(f.stack.createUndoAction(nullptr));
    const std::unique_ptr<QAction> redo(f.stack.createRedoAction(nullptr));
    const auto press = [&f](QAction *action) {
        f.scene.updateContextMenu();
        QVERIFY(action->isEnabled());
        action->trigger();
    };

    for (qsizetype step = 0; step < commands.size(); ++step) {
        // Remembered to prove that the command did something. An undo lowers the index, and an
        // addition, paste, deletion or redo raises it.
        const int before = f.stack.index();
        switch (commands.at(step).toLatin1()) {
        case 't':
            // The step number makes each text different, such as Ab0 and then Ab1.
            add.text(QStringLiteral("Ab%1").arg(step));
            break;
        case 'f':
            // A file with two squares adds two items in one step, so a single undo has to take
            // both away.
            QVERIFY(add.controller.loadImage(add.drawing(2), ImageLoadConfig(),
                                             LaserParameterValue()));
            break;
        case 'a':
            add.controller.loadAsset(add.drawing(1), QStringLiteral("Star"), LaserParameterValue());
            break;
        case 'g':
            // This overload takes finished symbols and reads no file, the way a grid arrives.
            add.controller.loadImage(
                    QList<SymbolPtr>{makeSymbol(QStringLiteral("g1"), ImageData::VectorFill),
                                     makeSymbol(QStringLiteral("g2"), ImageData::VectorStroke)});
            break;
        case 'u':
            QVERIFY(undo->isEnabled());
            undo->trigger();
            break;
        case 'r':
            QVERIFY(redo->isEnabled());
            redo->trigger();
            break;
        case 'c':
            f.scene.selectAll();
            press(f.scene.copyAction());
            break;
        case 'p':
            press(f.scene.pasteAction());
            break;
        case 's':
            // The root's first child is the topmost placement. With it selected, the next addition
            // has to let go of a selection and still stack as a rebuild does.
            f.scene.itemController()->selectItems(
                    f.scene.fetchItemsFromNodes({f.project.rootGroup()->children().at(0)}));
            break;
        case 'x':
            f.scene.selectClear();
            break;
        case 'd':
            press(f.scene.deleteAction());
            break;
        }
        // These three only change the selection or the clipboard, so the stack does not move and
        // there is no change of the document to compare.
        if (commands.at(step) == u'c' || commands.at(step) == u's' || commands.at(step) == u'x')
            continue;
        const QByteArray where = commands.left(step + 1).toLatin1();
        // Without this check a command that silently did nothing, such as a dialog left
        // unanswered, would pass, since an unchanged list equals a rebuilt one.
        QVERIFY2(f.stack.index() != before, where.constData());
        QVERIFY2(f.listOrder() == f.projectOrder(), where.constData());
        const Rebuilt rebuilt(f);
        QVERIFY2(CanvasShows(f.scene) == CanvasShows(rebuilt.scene), where.constData());
        QVERIFY2(ListShows(*f.panel) == ListShows(*rebuilt.panel), where.constData());
    }
}

void TestSymbolListPanel::additionMakesOnlyItsOwnItemAndRow()
{
    ListFixture f(threeFills());
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    Additions add(f);
    const auto shown = [&f] {
        QList<const void *> result;
        for (GraphicsItem *item : f.scene.graphicsItems())
            result.append(item);
        for (int row = 0; row < f.panel->model()->rowCount(); ++row)
            result.append(f.panel->cellAt(row));
        return result;
    };
    // Topmost first: a, b, c; then their cells.
    const QList<const void *> before = shown();
    // Three items and three cells. Later positions are counted from this layout, items first and
    // cells behind them.
    QCOMPARE(before.size(), 3 + 3);

    // An imported item goes on top and its row to the end; the others keep theirs.
    add.controller.loadAsset(add.drawing(1), QStringLiteral("Star"), LaserParameterValue());
    QCOMPARE(f.listOrder(), QStringList({"a", "b", "c", "Star"}));
    const QList<const void *> imported = shown();
    QCOMPARE(imported.size(), 4 + 4);
    // The new item has taken place 0, so the three old ones moved up by one. Their cells now begin
    // at 4, behind four items, and the new cell is last at place 7.
    QCOMPARE(imported.mid(1, 3), before.mid(0, 3));
    QCOMPARE(imported.mid(4, 3), before.mid(3, 3));

    // A text goes below all; its undo takes only its own item and row, the redo makes only
    // them again.
    add.text(QStringLiteral("Hello"));
    const QList<const void *> texted = shown();
    QCOMPARE(texted.size(), 5 + 5);
    // The text lies lowest, at place 4, so the four items above it keep their places. The old
    // cells follow at 5 to 8 and the text's own cell at 9.
    QCOMPARE(texted.mid(0, 4), imported.mid(0, 4));
    QCOMPARE(texted.mid(5, 4), imported.mid(4, 4));
    f.stack.undo();
    // The whole list of addresses is the same as before the text, so the undo removed two objects
    // and remade none.
    QCOMPARE(shown(), imported);
    f.stack.undo();
    QCOMPARE(shown(), before);
    f.stack.redo();
    const QList<const void *> again = shown();
    QCOMPARE(again.size(), 4 + 4);
    // The item and the cell of Star, at places 0 and 7, are made anew by the redo and so are not
    // compared; the other six must be the same objects as at the start.
    QCOMPARE(again.mid(1, 3), before.mid(0, 3));
    QCOMPARE(again.mid(4, 3), before.mid(3, 3));
}

// Creates the QApplication the widgets need and runs the slots of the class. A test named on the
// command line is run on its own.
QTEST_MAIN(TestSymbolListPanel)
#include "tst_symbollistpanel.moc"

/*
 * Drives the canvas scene through a small document of known geometry and checks what the user
 * would see: the selection, the placements in the document, the undo stack, the stacking and the
 * painted pixels. Most tests build a fixture, show its view if they send input to it, act through
 * viewport events, menu actions or direct scene calls, and then compare names or positions.
 * Placement changes rebuild the canvas items, so tests hold on to document nodes and look the
 * items up again by name instead of keeping item pointers over an edit. The last tests compare
 * painting: one watches which regions the canvas view repaints, the other compares the scene's own
 * painting with Qt's, pixel by pixel.
 */
#include "canvasfixture.h"

#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasgrid.h>
#include <canvas/canvasitemcontroller.h>
#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/laserparameter.h>
#include <document/project.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QAction>
#include <QGraphicsView>
#include <QMap>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QUndoStack>

#include <cmath>
#include <memory>

namespace {

// The path starts at the symbol's own origin, so the translation of a placement is the scene
// position of its top left corner. With size 20 x 20 and a placement at (40, 40) the item covers
// 40 to 60 on both axes. The fill is plain red on purpose: its green and blue are equal, which the
// marker test needs to tell a marker from a fill.
SymbolPtr rectSymbol(const QString &name, const QSizeF &size)
{
    QPainterPath path;
    path.addRect(QRectF(QPointF(0, 0), size));
    return SymbolPtr::create(new VectorFillImageData({path}, Qt::red), name);
}

Q_NEVER_INLINE GraphicDataPtr makeData(const SymbolPtr &symbol, const QPointF &at)
{
    return GraphicDataPtr::create(symbol, QTransform::fromTranslate(at.x(), at.y()));
}

// A project on the canvas scene, shown in a plain view at one pixel per millimetre. The
// named placements, front to back:
//   "front"     20 x 20 at (40, 40), over the left part of "back"
//   "back"      40 x 20 at (50, 40)
//   "disabled"  20 x 20 at (120, 40), laser off, over the left part of "under"
//   "under"     40 x 20 at (130, 40)
//   "lonely"    20 x 20 at (200, 40), laser off, nothing below
//   "group"     two 10 x 10 members at (40, 120) and (70, 120)
struct SceneFixture
{
    // The scene is given the address of the stack, so the stack must be declared before it.
    // Members are destroyed in reverse order: the view goes before the scene it shows, and the
    // scene before the project and the stack.
    QUndoStack stack;
    Project project;
    GraphicsScene scene{&stack};
    QGraphicsView view;
    // Finds placements by name. The shared pointers keep a node alive while it is out of the
    // project, so a test can remove a placement and put the same one back. Items are not stored
    // here because a rebuild replaces them.
    QMap<QString, GraphicNodePtr> nodes;

    SceneFixture()
    {
        view.setScene(&scene);
        // This rectangle is 200 larger than the 300 x 230 viewport on both axes, so the hidden
        // scroll bars still have a range. arrowKeysNudge() depends on that to notice a key that
        // scrolled the view instead of moving the items.
        view.setSceneRect(-100, -100, 500, 430);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFrameShape(QFrame::NoFrame);
        // rubberBandSelects() needs this mode; without it a drag from empty space would start no
        // rubber band.
        view.setDragMode(QGraphicsView::RubberBandDrag);
        view.resize(300, 230);

        QList<GraphicNodePtr> order;
        // Symbol and node get the same name: the tests look placements up by it, and the select
        // menu shows it as the entry's text. The laser switch is set before the project is bound,
        // so the items are built with it. New placements go to the end of the order, which puts
        // each one below those added earlier.
        const auto add = [&](const QString &name, const QSizeF &size, const QPointF &at,
                             bool enabled = true) {
            const SymbolPtr symbol = rectSymbol(name, size);
            symbol->laserParameter()->setEnable(enabled);
            project.addSymbol(symbol);
            const GraphicDataPtr data = makeData(symbol, at);
            nodes.insert(name, data);
            order.append(data);
        };
        add(QStringLiteral("front"), {20, 20}, {40, 40});
        add(QStringLiteral("back"), {40, 20}, {50, 40});
        add(QStringLiteral("disabled"), {20, 20}, {120, 40}, false);
        add(QStringLiteral("under"), {40, 20}, {130, 40});
        add(QStringLiteral("lonely"), {20, 20}, {200, 40}, false);

        // One symbol serves both members, so a request made by symbol reaches the two placements
        // at once; the highlight and select-by-symbol tests count on this.
        const SymbolPtr member = rectSymbol(QStringLiteral("member"), {10, 10});
        project.addSymbol(member);
        const GraphicDataPtr left = makeData(member, {40, 120});
        const GraphicDataPtr right = makeData(member, {70, 120});
        nodes.insert(QStringLiteral("left member"), left);
        nodes.insert(QStringLiteral("right member"), right);
        // The members are entered by name but not added to the order themselves; they come into
        // the project through their group. Adding them to the order as well would place them
        // twice.
        const GraphicGroupPtr group = GraphicGroup::createGroup(nullptr, {left, right});
        nodes.insert(QStringLiteral("group"), group);
        order.append(group);

        // The document is complete before the scene is bound to it, so the canvas is built in one
        // go from the finished order rather than once per placement.
        project.addGraphicData(order);
        scene.setProject(&project);
    }

    // The body of a destructor runs before the members go, so the scene lets go of the project
    // while scene, project and stack are all still alive.
    ~SceneFixture() { scene.removeProject(); }

    // Looks the item up afresh at each call. Returns null when the name is unknown or the
    // placement has no item, as after it was deleted. The pointer must not be kept over a change
    // that adds or removes placements, since that rebuilds the items.
    GraphicsItem *item(const QString &name) const
    {
        const QList<GraphicsItem *> items = scene.fetchItemsFromNodes({nodes.value(name)});
        return items.isEmpty() ? nullptr : items.constFirst();
    }

    // Goes from each item to its node and searches the map by value. A node the fixture did not
    // create, such as the group made by the group action, reads as "?". The items must not be
    // null, as each one is dereferenced. The order of the list is kept, so comparisons of the
    // result also check order.
    QStringList names(const QList<GraphicsItem *> &items) const
    {
        QStringList result;
        for (const GraphicsItem *item : items)
            result.append(nodes.key(item->graphicNode()->sharedFromThis(), QStringLiteral("?")));
        return result;
    }

    QStringList selection() const { return names(scene.itemController()->selectedItems()); }

    // Selects through the controller and not through the mouse, so it can also take items a click
    // would pass over, such as "lonely" with its laser off. An empty list is how the tests clear
    // the selection.
    void select(const QStringList &names)
    {
        QList<GraphicsItem *> items;
        for (const QString &name : names)
            items.append(item(name));
        scene.itemController()->selectItems(items);
    }

    // Scene positions must go through the view, because its scene rectangle starts at (-100, -100)
    // and scrolling shifts the picture; scene and viewport coordinates need not agree.
    QPoint toView(const QPointF &point) const { return view.mapFromScene(point); }

    void show() { showActive(view); }

    // Press and release at the same point, with no move between them. The events go to the
    // viewport, since that is the widget of a graphics view that receives the mouse; key events
    // are sent to the view itself.
    void click(const QPointF &at, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(view.viewport(), button, modifiers, toView(at));
    }
};

// Reads the document and not the canvas item, so a check with it proves that a move reached the
// model. The symbols start at their own origin, so for an unrotated placement this is the top left
// corner: (40, 40) for "front".
QPointF placedAt(const GraphicNodePtr &node)
{
    return node->sceneTransform().map(QPointF(0, 0));
}

// A child with no extent that says when the canvas item it was given to is deleted: canvas
// items are not objects a guard could follow.
class DeletionProbe : public QGraphicsItem
{
public:
    // As a child item the probe is owned by its parent, whose destructor deletes it and thereby
    // sets the flag. That is why the tests create it with a bare new and do not store the pointer.
    DeletionProbe(QGraphicsItem *parent, std::shared_ptr<bool> gone)
        : QGraphicsItem(parent)
        , m_gone(std::move(gone))
    {}
    ~DeletionProbe() override { *m_gone = true; }
    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}

private:
    // Shared: the probe may outlive the test's own variables, going with the scene.
    std::shared_ptr<bool> m_gone;
};

// The canvas scene, also painting its items the plain way: every top-level item through
// QGraphicsScene::drawItems().
class PlainPaintingScene : public GraphicsScene
{
public:
    using GraphicsScene::GraphicsScene;

    // Needs a subclass because drawItems() is protected. The query returns parents and children
    // alike in painting order, while drawItems() is to get whole trees, so each hit is replaced by
    // its top-level ancestor. The painter's transform is passed along because items that ignore
    // transformations cover a different scene area at each scale.
    void paintThroughQt(QPainter *painter, const QRectF &exposed)
    {
        QList<QGraphicsItem *> topLevel;
        for (QGraphicsItem *item : items(exposed, Qt::IntersectsItemBoundingRect,
                                         Qt::AscendingOrder, painter->worldTransform())) {
            // Comparing with the last entry is enough, as the items of one tree come one after
            // another in stacking order. A group and its two members give the same ancestor three
            // times in a row and leave a single entry.
            if (topLevel.isEmpty() || topLevel.constLast() != item->topLevelItem())
                topLevel.append(item->topLevelItem());
        }
        // drawItems() takes two parallel arrays, so there must be one style option for each
        // top-level item.
        std::vector<QStyleOptionGraphicsItem> options(size_t(topLevel.size()));
        drawItems(painter, int(topLevel.size()), topLevel.data(), options.data(), nullptr);
    }
};

} // namespace

// Each test builds its own stack, project and scene, so none depends on what another left behind.
// A slot ending in _data supplies the rows for the slot of the same name without that ending.
class TestCanvasScene : public QObject
{
    Q_OBJECT

private slots:
    void startsWithDefaultWorkArea();
    void rebuildsOnlyOnPlacementEvents_data();
    void rebuildsOnlyOnPlacementEvents();
    void firstChildIsOnTop();
    void groupMembersComeBeforeTheirGroup();
    void itemsFoundInTheOrderOfTheirPlacements();
    void itemsFoundFarBeyondTheWorkArea();
    void clickSelection_data();
    void clickSelection();
    void clickOnSelectionKeepsItOnTop();
    void draggingASelectedItemMovesTheSelection();
    void rubberBandSelects();
    void selectByRect_data();
    void selectByRect();
    void rightPressListsItemsUnderThePointer();
    void rightPressKeepsOrSkipsTheSelection_data();
    void rightPressKeepsOrSkipsTheSelection();
    void chosenEntryOfARebuiltItemSelectsNothing();
    void arrowKeysNudge_data();
    void arrowKeysNudge();
    void arrowKeysWithoutSelection();
    void nudgeUndoKeepsFrameOrderAndStacking_data();
    void nudgeUndoKeepsFrameOrderAndStacking();
    void doubleClickAsksForTheTextDialog_data();
    void doubleClickAsksForTheTextDialog();
    void selectAllTakesEveryVisibleTopItem();
    void deleteOrGroupThrowsTheSelectionAway_data();
    void deleteOrGroupThrowsTheSelectionAway();
    void groupLeavesTheCanvasAsARebuildWould_data();
    void groupLeavesTheCanvasAsARebuildWould();
    void stackingAndMarkersFollowEdits_data();
    void stackingAndMarkersFollowEdits();
    void selectBySymbolTakesTopLevelPlacements();
    void highlightBySymbols();
    void removeProjectLetsGo();
    void projectDeletedWhileBound();
    void canvasViewRepaintsWhatChanged_data();
    void canvasViewRepaintsWhatChanged();
    void paintsAsQtWould_data();
    void paintsAsQtWould();
};

// Checks a scene no project was ever bound to. The work area and the controller belong to the
// scene and must exist from the start, while there are no placement items yet.
void TestCanvasScene::startsWithDefaultWorkArea()
{
    QUndoStack stack;
    GraphicsScene scene(&stack);
    QVERIFY(scene.canvasGrid());
    QCOMPARE(scene.canvasGrid()->workArea(), QRectF(0, 0, 300, 230));
    QCOMPARE(scene.canvasGrid()->scene(), &scene);
    QCOMPARE(scene.itemController()->scene(), &scene);
    QCOMPARE(scene.undoStack(), &stack);
    QVERIFY(!scene.project());
    QVERIFY(scene.graphicsItems().isEmpty());
    // Nothing bound: rebuilding does nothing.
    scene.syncFromProject();
    QVERIFY(scene.graphicsItems().isEmpty());
}

// Canvas items stand for placements, so events about the symbol list alone must leave them as they
// are. A needless rebuild would cost the user the selection.
void TestCanvasScene::rebuildsOnlyOnPlacementEvents_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("rebuilt");
    QTest::newRow("symbol added") << int(ProjectEvent::SymbolsAdded) << false;
    QTest::newRow("symbol removed") << int(ProjectEvent::SymbolsRemoved) << false;
    QTest::newRow("symbols reordered") << int(ProjectEvent::SymbolOrderChanged) << false;
    QTest::newRow("placement added") << int(ProjectEvent::GraphicDataAdded) << true;
    QTest::newRow("placement removed") << int(ProjectEvent::GraphicDataRemoved) << true;
}

// Makes one change of the given kind and tells a rebuild from an untouched canvas by three signs:
// whether an existing item was deleted, whether the selection survived, and how many items there
// are.
void TestCanvasScene::rebuildsOnlyOnPlacementEvents()
{
    QFETCH(int, change);
    QFETCH(bool, rebuilt);
    SceneFixture f;
    f.select({QStringLiteral("front"), QStringLiteral("under")});
    const auto gone = std::make_shared<bool>(false);
    // The probe hangs on "back", which is neither selected nor touched by any of the changes
    // below. If it is deleted, the whole canvas was rebuilt and not just the item concerned.
    new DeletionProbe(f.item(QStringLiteral("back")), gone);
    const int itemCount = f.scene.graphicsItems().size();
    QSignalSpy events(&f.project, &Project::projectChanged);

    const SymbolPtr extra = rectSymbol(QStringLiteral("extra"), {5, 5});
    switch (change) {
    case ProjectEvent::SymbolsAdded:
        f.project.addSymbol(extra);
        break;
    case ProjectEvent::SymbolsRemoved:
        f.project.removeSymbol(f.project.symbols().constLast());
        break;
    case ProjectEvent::SymbolOrderChanged:
        f.project.symbolOrderChange(0, 2);
        break;
    case ProjectEvent::GraphicDataAdded:
        // The symbol has to be in the project before a placement of it. This step raises an event
        // of its own that must not be mistaken for the one under test.
        f.project.addSymbol(extra);
        f.project.addGraphicData(makeData(extra, {250, 150}));
        break;
    case ProjectEvent::GraphicDataRemoved:
        f.project.removeGraphicData(f.nodes.value(QStringLiteral("lonely")));
        break;
    }
    // Looks at the last event, since adding a placement is preceded by the event for its symbol.
    // This makes sure the row really caused the kind of event it names.
    QCOMPARE(events.constLast().at(0).value<ProjectEvent>().kind, change);

    if (rebuilt) {
        QVERIFY(*gone);
        QVERIFY(f.selection().isEmpty());
        QVERIFY(!f.scene.itemController()->isVisible());
        // The fixture has 8 items: five single placements, the group and its two members. One
        // placement more gives 9, and taking out "lonely" gives 7.
        QCOMPARE(f.scene.graphicsItems().size(),
                 itemCount + (change == ProjectEvent::GraphicDataAdded ? 1 : -1));
    } else {
        QVERIFY(!*gone);
        QCOMPARE(f.selection(), QStringList({"front", "under"}));
        QCOMPARE(f.scene.graphicsItems().size(), itemCount);
    }
}

void TestCanvasScene::firstChildIsOnTop()
{
    SceneFixture f;
    // Hits come topmost first, so the first canvas item without a parent is the one on top. Group
    // members are skipped because their parent is the group, and the work area because it is of
    // another type. Gives an empty string where no such item lies.
    const auto topmostAt = [&](const QPointF &point) -> QString {
        for (QGraphicsItem *item : f.scene.items(point)) {
            if (item->type() == GraphicsItem::Type && !item->parentItem())
                return f.names({static_cast<GraphicsItem *>(item)}).constFirst();
        }
        return {};
    };
    // "front" covers x 40 to 60 and "back" covers 50 to 90, so x = 55 lies on both and the answer
    // depends on the stacking alone.
    QCOMPARE(topmostAt(QPointF(55, 50)), QStringLiteral("front"));

    // Put "back" in front: the canvas follows the root group's order, not the order of making.
    const GraphicNodePtr back = f.nodes.value(QStringLiteral("back"));
    // The local pointer keeps the node alive between these two calls. It returns at index 0, ahead
    // of "front", so it must now win at the shared point.
    f.project.removeGraphicData(back);
    f.project.insertGraphicData(0, back);
    QCOMPARE(topmostAt(QPointF(55, 50)), QStringLiteral("back"));

    // A new placement appended at the end lies below all others.
    const SymbolPtr extra = rectSymbol(QStringLiteral("extra"), {100, 100});
    // This 100 x 100 item covers 30 to 130 on both axes. At (55, 50) it lies under the two others,
    // while (35, 35) is left of "front" and above it, so there it is the only placement to find.
    f.project.addSymbol(extra);
    const GraphicDataPtr low = makeData(extra, {30, 30});
    f.nodes.insert(QStringLiteral("low"), low);
    f.project.addGraphicData(low);
    QCOMPARE(topmostAt(QPointF(55, 50)), QStringLiteral("back"));
    QCOMPARE(topmostAt(QPointF(35, 35)), QStringLiteral("low"));

    // The stacking of all top-level items is the root group's order, front first.
    QStringList stacking;
    for (GraphicsItem *item : f.scene.graphicsItems()) {
        if (!item->parentItem())
            stacking += f.names({item});
    }
    QStringList children;
    for (const GraphicNodePtr &node : f.project.rootGroup()->children())
        children += f.nodes.key(node);
    QCOMPARE(stacking, children);
    // The work area lies below everything.
    QVERIFY(f.scene.items(QPointF(35, 35)).constLast() == f.scene.canvasGrid());
}

// The list of all items is flat, with members ahead of the group that holds them. Besides the
// order, the parent link is checked, since it is what makes the members move and stack with their
// group.
void TestCanvasScene::groupMembersComeBeforeTheirGroup()
{
    SceneFixture f;
    const QStringList all = f.names(f.scene.graphicsItems());
    QCOMPARE(all.size(), 8);
    QVERIFY(all.indexOf(QStringLiteral("left member")) < all.indexOf(QStringLiteral("group")));
    QVERIFY(all.indexOf(QStringLiteral("right member")) < all.indexOf(QStringLiteral("group")));
    QCOMPARE(f.item(QStringLiteral("left member"))->parentItem(), f.item(QStringLiteral("group")));
}

// The scene's rectangle is set when the canvas is built; items beyond it, placed there or moved
// there afterwards, must still be found where they are.
void TestCanvasScene::itemsFoundFarBeyondTheWorkArea()
{
    SceneFixture f;
    const SymbolPtr far = rectSymbol(QStringLiteral("far"), {10, 10});
    f.project.addSymbol(far);
    const GraphicDataPtr placed = makeData(far, {5000, -3000});
    f.nodes.insert(QStringLiteral("far"), placed);
    f.project.addGraphicData(placed);
    // Updates the scene put off until the event loop runs are carried out before the queries, as
    // they would be in the running program.
    QCoreApplication::processEvents();

    // Unlike topmostAt() above, this collects the names of all canvas items at the point, so it
    // also shows that nothing else is found there. The 10 x 10 item at (5000, -3000) has its
    // centre at (5005, -2995).
    const auto namesAt = [&](const QPointF &point) {
        QStringList found;
        for (QGraphicsItem *item : f.scene.items(point)) {
            if (item->type() == GraphicsItem::Type)
                found += f.names({static_cast<GraphicsItem *>(item)});
        }
        return found;
    };
    QCOMPARE(namesAt(QPointF(5005, -2995)), QStringList{QStringLiteral("far")});
    // The scene's rectangle has to have grown to take in the far item, and it must not have lost
    // the work area in doing so.
    QVERIFY(f.scene.sceneRect().contains(f.item(QStringLiteral("far"))->sceneBoundingRect()));
    QVERIFY(f.scene.sceneRect().contains(f.scene.canvasGrid()->sceneBoundingRect()));

    // Moved beyond the scene's rectangle, in each direction, an item is found at its new
    // place and no longer at its old one.
    GraphicsItem *lonely = f.item(QStringLiteral("lonely"));
    // The rectangle is read once, before the moves, so all targets are measured from its first
    // extent even if it grows on the way. They lie beyond the right edge, beyond the top left
    // corner and beyond the bottom edge.
    const QRectF rect = f.scene.sceneRect();
    for (const QPointF &to : {QPointF(rect.right() + 4000, 40), QPointF(-9000, -7000),
                              QPointF(210, rect.bottom() + 12000)}) {
        const QPointF from = lonely->sceneBoundingRect().center();
        // The targets are centres, while setPos() takes the item's origin. Adding the difference
        // of the centres moves the item so that its centre lands on the target, wherever its
        // origin is.
        lonely->setPos(lonely->pos() + (to - from));
        QCoreApplication::processEvents();
        QCOMPARE(namesAt(lonely->sceneBoundingRect().center()),
                 QStringList{QStringLiteral("lonely")});
        QVERIFY(!namesAt(from).contains(QStringLiteral("lonely")));
    }
    // After all that moving, the items that stayed in place are still found, and in front-to-back
    // order.
    QCOMPARE(namesAt(QPointF(55, 50)), QStringList({"front", "back"}));
}

void TestCanvasScene::itemsFoundInTheOrderOfTheirPlacements()
{
    SceneFixture f;
    // Asks out of stacking order, with a null in the middle and a member inside a group. The null
    // is skipped without leaving a gap and the rest keep the order they were asked in: four asked,
    // three found.
    const QList<GraphicNodePtr> asked = {f.nodes.value(QStringLiteral("under")), nullptr,
                                         f.nodes.value(QStringLiteral("front")),
                                         f.nodes.value(QStringLiteral("right member"))};
    QCOMPARE(f.names(f.scene.fetchItemsFromNodes(asked)),
             QStringList({"under", "front", "right member"}));
    // A placement just taken out has no item any more.
    const GraphicNodePtr lonely = f.nodes.value(QStringLiteral("lonely"));
    f.project.removeGraphicData(lonely);
    QVERIFY(f.scene.fetchItemsFromNodes({lonely}).isEmpty());

    // The way back from items to placements follows the same rules: order kept, null skipped.
    const QList<GraphicsItem *> items
            = {f.item(QStringLiteral("back")), nullptr, f.item(QStringLiteral("front"))};
    const QList<GraphicNodePtr> found = f.scene.fetchNodesFromItems(items);
    QCOMPARE(found, QList<GraphicNodePtr>({f.nodes.value(QStringLiteral("back")),
                                           f.nodes.value(QStringLiteral("front"))}));
}

void TestCanvasScene::clickSelection_data()
{
    // Each row gives the selection before, the point clicked, whether shift is held, and the
    // selection afterwards. The lists are compared in order, so an item added with shift is
    // expected at the end.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QStringList>("after");

    const QStringList none;
    QTest::newRow("item") << none << QPointF(45, 45) << false << QStringList{"front"};
    QTest::newRow("overlap picks the front")
            << none << QPointF(55, 50) << false << QStringList{"front"};
    QTest::newRow("item behind, where it shows")
            << QStringList{"front"} << QPointF(80, 50) << false << QStringList{"back"};
    QTest::newRow("empty space clears")
            << QStringList{"front", "under"} << QPointF(250, 200) << false << none;
    // The point (135, 45) lies on "disabled", which covers x 120 to 140, and on "under", which
    // covers 130 to 170. The upper one has its laser off and cannot be picked, so the click
    // reaches the lower one.
    QTest::newRow("laser off falls through")
            << none << QPointF(135, 45) << false << QStringList{"under"};
    // With nothing pickable below it, an item with its laser off counts as empty space: the click
    // clears the selection.
    QTest::newRow("laser off over empty space")
            << QStringList{"front"} << QPointF(205, 45) << false << none;
    QTest::newRow("member picks its group")
            << none << QPointF(45, 125) << false << QStringList{"group"};
    // The members cover x 40 to 50 and 70 to 80, so x = 60 is in the gap. The group is picked over
    // its whole extent and not just where its members are.
    QTest::newRow("between members picks the group")
            << none << QPointF(60, 125) << false << QStringList{"group"};
    // A press on a selected item may be the start of a drag of the whole selection, so it must not
    // cut the selection down to that one item.
    QTest::newRow("selected item keeps the selection")
            << QStringList{"front", "under"} << QPointF(150, 50) << false
            << QStringList{"front", "under"};
    QTest::newRow("shift adds") << QStringList{"front"} << QPointF(150, 50) << true
                                << QStringList{"front", "under"};
    QTest::newRow("shift removes only that item")
            << QStringList{"front", "under", "group"} << QPointF(150, 50) << true
            << QStringList{"front", "group"};
    // Taking out the last one empties the selection, and then the release takes up what Qt's
    // own press handling marked, as it does after a rubber band: the item stays selected.
    QTest::newRow("shift on the only one")
            << QStringList{"front"} << QPointF(45, 45) << true << QStringList{"front"};
    QTest::newRow("shift on empty space keeps")
            << QStringList{"front", "under"} << QPointF(250, 200) << true
            << QStringList{"front", "under"};
    QTest::newRow("shift ignores laser off")
            << QStringList{"front"} << QPointF(205, 45) << true << QStringList{"front"};
    // selectAll can hold an item with its laser off; a click on it is a click on the selection.
    QTest::newRow("laser off inside the selection")
            << QStringList{"lonely", "front"} << QPointF(205, 45) << false
            << QStringList{"lonely", "front"};
}

void TestCanvasScene::clickSelection()
{
    QFETCH(QStringList, before);
    QFETCH(QPointF, at);
    QFETCH(bool, shift);
    QFETCH(QStringList, after);
    SceneFixture f;
    f.show();
    f.select(before);
    // Makes sure the row starts from the selection it names, in that order, before the click is
    // judged.
    QCOMPARE(f.selection(), before);

    f.click(at, shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(f.selection(), after);
    // The controller is visible exactly when something is selected, and a click that changes the
    // selection alone leaves no undo step.
    QCOMPARE(f.scene.itemController()->isVisible(), !after.isEmpty());
    QCOMPARE(f.stack.count(), 0);
}

void TestCanvasScene::clickOnSelectionKeepsItOnTop()
{
    SceneFixture f;
    f.show();
    f.click(QPointF(45, 45));
    ItemController *controller = f.scene.itemController();
    // The highest z value used here puts the controller, and with it the items it holds as
    // children, above the other top-level items.
    QCOMPARE(controller->zValue(), qreal(std::numeric_limits<qint32>::max()));
    // The selected item, inside the controller, stays above whatever overlapped it.
    QGraphicsItem *top
            = f.scene.items(QPointF(55, 50), Qt::IntersectsItemShape, Qt::DescendingOrder)
                      .constFirst();
    QVERIFY(top == controller || controller->isAncestorOf(top));
}

// Grabs one of two selected items and drags it in two moves. Both must follow as one undo step,
// and "back", which is not selected, must stay where it is.
void TestCanvasScene::draggingASelectedItemMovesTheSelection()
{
    SceneFixture f;
    f.show();
    f.select({QStringLiteral("front"), QStringLiteral("under")});
    QWidget *viewport = f.view.viewport();
    const QPointF grab(150, 50);
    QTest::mousePress(viewport, Qt::LeftButton, {}, f.toView(grab));
    // The stop on the way shows that the moves are not added up from the press point: the final
    // offset must be (10, 20) and not (15, 25). So "front" goes from (40, 40) to (50, 60) and
    // "under" from (130, 40) to (140, 60).
    QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, {}, f.toView(grab + QPointF(5, 5)));
    QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, {},
                      f.toView(grab + QPointF(10, 20)));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, f.toView(grab + QPointF(10, 20)));

    QCOMPARE(f.stack.count(), 1);
    QCOMPARE(placedAt(f.nodes.value(QStringLiteral("front"))), QPointF(50, 60));
    QCOMPARE(placedAt(f.nodes.value(QStringLiteral("under"))), QPointF(140, 60));
    QCOMPARE(placedAt(f.nodes.value(QStringLiteral("back"))), QPointF(50, 40));
    QStringList selected = f.selection();
    selected.sort();
    QCOMPARE(selected, QStringList({"front", "under"}));
}

void TestCanvasScene::rubberBandSelects()
{
    SceneFixture f;
    f.show();
    f.select({QStringLiteral("group")});
    QWidget *viewport = f.view.viewport();
    // From empty space across "back", "disabled" and "under"; "disabled" cannot be picked.
    const QPointF from(65, 30);
    const QPointF to(135, 55);
    QTest::mousePress(viewport, Qt::LeftButton, {}, f.toView(from));
    // The old selection is gone with the press already, not just when the band is finished.
    QVERIFY(f.selection().isEmpty());
    QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, {}, f.toView((from + to) / 2));
    QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, {}, f.toView(to));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, f.toView(to));

    QStringList selected = f.selection();
    selected.sort();
    QCOMPARE(selected, QStringList({"back", "under"}));
    QCOMPARE(f.stack.count(), 0);
}

void TestCanvasScene::selectByRect_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QStringList>("after");
    // The rectangle spans x 100 to 200. It touches "disabled" and "under", but an item with its
    // laser off is not taken, so "under" alone remains.
    QTest::newRow("empty selection")
            << QStringList() << QRectF(100, 30, 100, 40) << QStringList{"under"};
    // The rectangle reaches x and y up to 45 and 125, which touches the left member at (40, 120).
    // A member stands for its group, as it does when clicked.
    QTest::newRow("members pick their group")
            << QStringList() << QRectF(35, 115, 10, 10) << QStringList{"group"};
    QTest::newRow("nothing there") << QStringList() << QRectF(250, 180, 20, 20) << QStringList();
    // Same rectangle as in the first row, but with something selected already the call leaves the
    // selection as it is.
    QTest::newRow("selection kept")
            << QStringList{"front"} << QRectF(100, 30, 100, 40) << QStringList{"front"};
}

void TestCanvasScene::selectByRect()
{
    QFETCH(QStringList, before);
    QFETCH(QRectF, rect);
    QFETCH(QStringList, after);
    SceneFixture f;
    f.select(before);
    f.scene.selectItemsByRect(rect);
    QCOMPARE(f.selection(), after);
}

void TestCanvasScene::rightPressListsItemsUnderThePointer()
{
    SceneFixture f;
    f.show();
    // The pointer is fetched once and used for the whole test: presses refill this menu, they do
    // not replace it.
    QMenu *menu = f.scene.selectMenu();
    QVERIFY(f.scene.contextMenu()->actions().contains(menu->menuAction()));

    // Reads the menu at each call, so the same helper shows its contents before and after it is
    // refilled.
    const auto entries = [menu] {
        QStringList labels;
        for (const QAction *action : menu->actions())
            labels.append(action->text());
        return labels;
    };
    // 5 x 5 mm around (128, 58) reaches "disabled" and "under", laser off or not.
    QTest::mousePress(f.view.viewport(), Qt::RightButton, {}, f.toView(QPointF(128, 58)));
    QTest::mouseRelease(f.view.viewport(), Qt::RightButton, {}, f.toView(QPointF(128, 58)));
    QCOMPARE(entries(), QStringList({"disabled", "under"}));

    // A group is listed once, as a group, not by its members; a selected item still counts.
    f.select({QStringLiteral("group")});
    QTest::mousePress(f.view.viewport(), Qt::RightButton, {}, f.toView(QPointF(48, 122)));
    // Checked before the release, because it is the press that fills the menu.
    QCOMPARE(entries(), QStringList({"Group item"}));
    QTest::mouseRelease(f.view.viewport(), Qt::RightButton, {}, f.toView(QPointF(48, 122)));

    // Each press refills the menu; choosing an entry selects that item alone.
    f.select({QStringLiteral("front")});
    // The square around x = 72 starts at 69.5, past the right edge of "front" at 60, so "back" is
    // the one entry. The right click itself leaves "front" selected; the change comes with the
    // chosen entry.
    QTest::mousePress(f.view.viewport(), Qt::RightButton, {}, f.toView(QPointF(72, 58)));
    QTest::mouseRelease(f.view.viewport(), Qt::RightButton, {}, f.toView(QPointF(72, 58)));
    QCOMPARE(entries(), QStringList({"back"}));
    QCOMPARE(f.selection(), QStringList({"front"}));
    menu->actions().constFirst()->trigger();
    QCOMPARE(f.selection(), QStringList({"back"}));

    // A group's entry selects the group.
    f.select({});
    QTest::mousePress(f.view.viewport(), Qt::RightButton, {}, f.toView(QPointF(48, 122)));
    QTest::mouseRelease(f.view.viewport(), Qt::RightButton, {}, f.toView(QPointF(48, 122)));
    QCOMPARE(entries(), QStringList({"Group item"}));
    menu->actions().constFirst()->trigger();
    QCOMPARE(f.selection(), QStringList({"group"}));

    // Items rebuilt after the menu was filled are gone for it: choosing selects nothing.
    f.select({});
    QTest::mousePress(f.view.viewport(), Qt::RightButton, {}, f.toView(QPointF(72, 58)));
    QTest::mouseRelease(f.view.viewport(), Qt::RightButton, {}, f.toView(QPointF(72, 58)));
    QVERIFY(!entries().isEmpty());
    const SymbolPtr extra = rectSymbol(QStringLiteral("extra"), {5, 5});
    // Adding a placement rebuilds the items while the menu still shows an entry made for an old
    // one. Triggering that entry must not lead to the deleted item.
    f.project.addSymbol(extra);
    f.project.addGraphicData(makeData(extra, {250, 150}));
    menu->actions().constFirst()->trigger();
    QVERIFY(f.selection().isEmpty());

    // A press on empty space has to drop the entries of the press before, so none of them can be
    // chosen by mistake.
    QTest::mousePress(f.view.viewport(), Qt::RightButton, {}, f.toView(QPointF(250, 200)));
    QTest::mouseRelease(f.view.viewport(), Qt::RightButton, {}, f.toView(QPointF(250, 200)));
    QVERIFY(entries().isEmpty());
}

void TestCanvasScene::rightPressKeepsOrSkipsTheSelection_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QPointF>("at");
    QTest::newRow("selection kept on empty space")
            << QStringList{"front", "under"} << QPointF(250, 200);
    QTest::newRow("selection kept on another item") << QStringList{"front"} << QPointF(150, 50);
    QTest::newRow("no selection, empty space") << QStringList() << QPointF(250, 200);
    // Without a selection the press gets the default handling, which selects nothing either.
    QTest::newRow("no selection, on an item") << QStringList() << QPointF(150, 50);
}

void TestCanvasScene::rightPressKeepsOrSkipsTheSelection()
{
    QFETCH(QStringList, before);
    QFETCH(QPointF, at);
    SceneFixture f;
    f.show();
    f.select(before);
    f.click(at, Qt::NoModifier, Qt::RightButton);
    QCOMPARE(f.selection(), before);
}

// Harder than adding a placement: the document ends up just as it was when the menu was filled,
// with the same nodes in the same order, yet the items are new objects. The entry must not be
// taken as valid because the document looks unchanged.
void TestCanvasScene::chosenEntryOfARebuiltItemSelectsNothing()
{
    SceneFixture f;
    f.show();
    QTest::mousePress(f.view.viewport(), Qt::RightButton, {}, f.toView(QPointF(150, 50)));
    QTest::mouseRelease(f.view.viewport(), Qt::RightButton, {}, f.toView(QPointF(150, 50)));
    QCOMPARE(f.scene.selectMenu()->actions().size(), 1);
    // The items are rebuilt while the menu is open: a placement goes and comes back between
    // others.
    const GraphicNodePtr lonely = f.nodes.value(QStringLiteral("lonely"));
    const int index = f.project.rootGroup()->children().indexOf(lonely);
    // Makes sure "lonely" has neighbours on both sides, so it really goes back between others. In
    // the fixture's order it is at index 4 of 6.
    QVERIFY(index > 0 && index < f.project.rootGroup()->childCount() - 1);
    f.project.removeGraphicData(lonely);
    // The index was taken among the root group's children, and the null group given as the parent
    // puts the node back there.
    f.project.restoreGraphicData({lonely}, {GraphicGroupPtr()}, {index});
    f.scene.selectMenu()->actions().constFirst()->trigger();
    QVERIFY(f.selection().isEmpty());
}

void TestCanvasScene::arrowKeysNudge_data()
{
    // One key press moves by 1 mm, or by 5 mm with shift. Scene y grows downwards, so the up key
    // has the negative offset.
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QPointF>("offset");
    QTest::newRow("left") << int(Qt::Key_Left) << false << QPointF(-1, 0);
    QTest::newRow("up") << int(Qt::Key_Up) << false << QPointF(0, -1);
    QTest::newRow("right") << int(Qt::Key_Right) << false << QPointF(1, 0);
    QTest::newRow("down") << int(Qt::Key_Down) << false << QPointF(0, 1);
    QTest::newRow("shift left") << int(Qt::Key_Left) << true << QPointF(-5, 0);
    QTest::newRow("shift up") << int(Qt::Key_Up) << true << QPointF(0, -5);
    QTest::newRow("shift right") << int(Qt::Key_Right) << true << QPointF(5, 0);
    QTest::newRow("shift down") << int(Qt::Key_Down) << true << QPointF(0, 5);
}

void TestCanvasScene::arrowKeysNudge()
{
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(QPointF, offset);
    SceneFixture f;
    f.show();
    // The selection is made by clicking, as a user would do it, the second click adding "under"
    // with shift held.
    f.click(QPointF(45, 45));
    f.click(QPointF(150, 50), Qt::ShiftModifier);
    QCOMPARE(f.selection(), QStringList({"front", "under"}));
    // Scroll positions are noted before the key, since a graphics view scrolls on arrow keys by
    // itself when nothing takes them.
    const int scrollX = f.view.horizontalScrollBar()->value();
    const int scrollY = f.view.verticalScrollBar()->value();

    QTest::keyClick(&f.view, Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(f.stack.count(), 1);
    QCOMPARE(placedAt(f.nodes.value(QStringLiteral("front"))), QPointF(40, 40) + offset);
    QCOMPARE(placedAt(f.nodes.value(QStringLiteral("under"))), QPointF(130, 40) + offset);
    QCOMPARE(placedAt(f.nodes.value(QStringLiteral("back"))), QPointF(50, 40));
    // The command brings the same items back, topmost first.
    QStringList selected = f.selection();
    selected.sort();
    QCOMPARE(selected, QStringList({"front", "under"}));
    // The key moved the items, not the view.
    QCOMPARE(f.view.horizontalScrollBar()->value(), scrollX);
    QCOMPARE(f.view.verticalScrollBar()->value(), scrollY);

    // A second press makes a second undo step and is not merged into the first. With shift and
    // right, "front" goes from x = 40 to 45 to 50, and two undos bring it back to 40.
    QTest::keyClick(&f.view, Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(f.stack.count(), 2);
    QCOMPARE(placedAt(f.nodes.value(QStringLiteral("front"))), QPointF(40, 40) + 2 * offset);

    f.stack.undo();
    f.stack.undo();
    QCOMPARE(placedAt(f.nodes.value(QStringLiteral("front"))), QPointF(40, 40));
    QCOMPARE(placedAt(f.nodes.value(QStringLiteral("under"))), QPointF(130, 40));
}

void TestCanvasScene::nudgeUndoKeepsFrameOrderAndStacking_data()
{
    QTest::addColumn<QStringList>("picked");
    QTest::newRow("two") << QStringList({"front", "under"});
    // Overlapping items and a group: the order they are drawn in shows in the pixels.
    QTest::newRow("overlapping and group") << QStringList({"front", "back", "under", "group"});
    QTest::newRow("taken bottom first") << QStringList({"group", "under", "back", "front"});
}

// Moves the held selection by one key press and undoes it. The frame must follow exactly, and the
// drawing order inside the controller must survive both steps, whatever order the items were
// picked in.
void TestCanvasScene::nudgeUndoKeepsFrameOrderAndStacking()
{
    QFETCH(QStringList, picked);
    SceneFixture f;
    f.show();
    ItemController *controller = f.scene.itemController();
    // Ascending order puts what is painted first at the start of the list. The filter keeps the
    // items the controller holds; the members of a held group do not count as carried, so a group
    // adds one name.
    const auto stacking = [&] {
        QStringList order;
        for (QGraphicsItem *item : f.scene.items(Qt::AscendingOrder)) {
            if (item->type() == GraphicsItem::Type && controller->carries(item))
                order.append(f.names({static_cast<GraphicsItem *>(item)}));
        }
        return order;
    };
    // Takes the list by value, so the caller's list keeps its order. Used where the set of
    // selected items matters but not their sequence.
    const auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };
    // Held, they are drawn topmost first, whatever order they were taken in.
    QStringList topmostFirst;
    // Walks the document front to back and keeps the picked names, so the expected order does not
    // depend on the order in the row.
    for (const GraphicNodePtr &node : f.project.rootGroup()->children()) {
        if (picked.contains(f.nodes.key(node)))
            topmostFirst.append(f.nodes.key(node));
    }
    f.select(picked);
    QCOMPARE(stacking(), topmostFirst);
    const QRectF frame = controller->currentRect();

    QTest::keyClick(&f.view, Qt::Key_Down);
    QCOMPARE(f.stack.count(), 1);
    // The down key moves by 1 mm, so the frame must be the recorded one shifted by (0, 1). Both
    // the rectangle the controller reports and its place in the scene are checked, since the two
    // could drift apart.
    QCOMPARE(controller->currentRect(), frame.translated(0, 1));
    QCOMPARE(controller->sceneBoundingRect(), frame.translated(0, 1));
    QCOMPARE(sorted(f.selection()), sorted(picked));
    QCOMPARE(stacking(), topmostFirst);

    f.stack.undo();
    QCOMPARE(controller->currentRect(), frame);
    QCOMPARE(controller->sceneBoundingRect(), frame);
    QCOMPARE(sorted(f.selection()), sorted(picked));
    QCOMPARE(stacking(), topmostFirst);
    // Every item shows its placement again, inside the selection.
    for (GraphicsItem *item : controller->selectedItems()) {
        QVERIFY(controller->carries(item));
        QVERIFY(qFuzzyCompare(item->sceneTransform().dx(),
                              item->graphicNode()->sceneTransform().dx()));
        // One is added on both sides because qFuzzyCompare() allows a difference relative to the
        // smaller value, which leaves no tolerance near zero.
        QVERIFY(qFuzzyCompare(item->sceneTransform().dy() + 1,
                              item->graphicNode()->sceneTransform().dy() + 1));
    }
    // The controller keeps the selection on its own; Qt's selection marks stay unset for the items
    // it holds.
    QCOMPARE(f.scene.selectedItems().size(), 0);

    // Handing the items back must make them top-level items again and take away their selected
    // state.
    controller->removeItems();
    for (const QString &name : picked) {
        QVERIFY(!f.item(name)->parentItem());
        QCOMPARE(f.item(name)->isSelectedByController(), false);
    }
}

// Without a selection arrow keys have nothing to move and must leave no empty undo step. The
// checks at the end cover both halves of the test.
void TestCanvasScene::arrowKeysWithoutSelection()
{
    SceneFixture f;
    f.show();
    for (int key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down})
        QTest::keyClick(&f.view, Qt::Key(key));
    // Other keys with a selection do not move it either.
    f.click(QPointF(45, 45));
    QTest::keyClick(&f.view, Qt::Key_A);
    QTest::keyClick(&f.view, Qt::Key_PageDown);
    QCOMPARE(f.stack.count(), 0);
    QCOMPARE(placedAt(f.nodes.value(QStringLiteral("front"))), QPointF(40, 40));
}

void TestCanvasScene::doubleClickAsksForTheTextDialog_data()
{
    // The dialog is asked for when the text is the one selected item and is the one
    // double-clicked. A second selected item is enough to prevent it.
    QTest::addColumn<bool>("withOther");
    QTest::addColumn<bool>("onText");
    QTest::addColumn<bool>("asked");
    QTest::newRow("text alone") << false << true << true;
    QTest::newRow("text among two") << true << true << false;
    QTest::newRow("not a text") << false << false << false;
}

void TestCanvasScene::doubleClickAsksForTheTextDialog()
{
    QFETCH(bool, withOther);
    QFETCH(bool, onText);
    QFETCH(bool, asked);
    SceneFixture f;
    // The pointer is kept to compare with the signal's argument later: the signal must carry the
    // very object that was placed and not a copy.
    auto *text = new TextImageData(QStringLiteral("Ab"), TextLayout(), ProcessType::Fill);
    const SymbolPtr symbol = SymbolPtr::create(text, QStringLiteral("text"));
    f.project.addSymbol(symbol);
    const QRectF bounds = text->boundingRect();
    // 40 mm wide, its top left corner at (150, 120).
    const double scale = 40.0 / bounds.width();
    // QTransform products apply from left to right: first the top left corner of the bounds goes
    // to the origin, then the text is scaled about it, then it is moved into place. In another
    // order the scaling would shift the corner away from (150, 120).
    const GraphicDataPtr placed = GraphicDataPtr::create(
            symbol, QTransform::fromTranslate(-bounds.left(), -bounds.top())
                            * QTransform::fromScale(scale, scale)
                            * QTransform::fromTranslate(150, 120));
    f.nodes.insert(QStringLiteral("text"), placed);
    // Index 0 puts the text on top. It has to happen before the selection is made, because a new
    // placement rebuilds the items and drops the selection.
    f.project.insertGraphicData(0, placed);
    f.show();

    QSignalSpy spy(&f.scene, &GraphicsScene::editTextImageDataRequired);
    QStringList selection{onText ? QStringLiteral("text") : QStringLiteral("front")};
    if (withOther)
        selection.append(QStringLiteral("under"));
    f.select(selection);
    // The middle of the scaled text, which is 40 wide and as high as the bounds times the scale;
    // for the other row a point on "front".
    const QPointF at = onText ? QPointF(150, 120) + QPointF(40, bounds.height() * scale) / 2
                              : QPointF(45, 45);
    QTest::mouseDClick(f.view.viewport(), Qt::LeftButton, {}, f.toView(at));
    QCOMPARE(spy.count(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(spy.constFirst().at(0).value<TextImageData *>(), text);
}

void TestCanvasScene::selectAllTakesEveryVisibleTopItem()
{
    SceneFixture f;
    // A hidden item must be left out, while "disabled" and "lonely" are taken although a click
    // would pass them over. The group counts as one, without its members.
    f.item(QStringLiteral("back"))->setVisible(false);
    f.select({QStringLiteral("front")});
    QSignalSpy changes(f.scene.itemController(), &ItemController::targetItemsChanged);
    f.scene.selectAll();
    QStringList selected = f.selection();
    QCOMPARE(selected, QStringList({"front", "disabled", "under", "lonely", "group"}));
    // Something was selected before, so the selection changes at least twice on the way. More
    // signals would be fine, which is why the count is not compared exactly.
    QVERIFY(changes.count() >= 2);

    f.scene.selectClear();
    QVERIFY(f.selection().isEmpty());
    // The second clear finds nothing to clear and must not announce a change.
    changes.clear();
    f.scene.selectClear();
    QCOMPARE(changes.count(), 0);
}

void TestCanvasScene::deleteOrGroupThrowsTheSelectionAway_data()
{
    QTest::addColumn<bool>("group");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("delete") << false << QStringList({"disabled", "lonely", "group"});
    // The new group is unknown to the fixture and reads as "?". It comes first because it takes
    // the place of its topmost member, "front".
    QTest::newRow("group") << true << QStringList({"?", "disabled", "lonely", "group"});
}

// The selected items go with the rebuild instead of being handed back first: nothing of them
// may stay behind in the controller or in the scene, clicks must find what is shown, and undo
// must bring the items back in their stacking order.
void TestCanvasScene::deleteOrGroupThrowsTheSelectionAway()
{
    QFETCH(bool, group);
    QFETCH(QStringList, left);
    SceneFixture f;
    f.show();
    ItemController *controller = f.scene.itemController();
    const QStringList before = f.names(f.scene.graphicsItems());
    // The controller's own children, noted while it holds no items. Finding the same list at the
    // end shows that none of the selected items was left behind as a child.
    const QList<QGraphicsItem *> grips = controller->childItems();
    // Counts over all items in the scene rather than asking the controller for its list, so an
    // item still attached but no longer listed would be noticed.
    const auto held = [&] {
        qsizetype count = 0;
        for (QGraphicsItem *item : f.scene.items())
            count += controller->carries(item) ? 1 : 0;
        return count;
    };
    f.select({QStringLiteral("front"), QStringLiteral("back"), QStringLiteral("under")});
    // Updates the menu for the new selection first, since trigger() does nothing on an action that
    // is disabled.
    f.scene.updateContextMenu();
    (group ? f.scene.groupAction() : f.scene.deleteAction())->trigger();
    QCOMPARE(f.stack.count(), 1);

    QStringList top;
    for (GraphicsItem *item : f.scene.graphicsItems()) {
        QCOMPARE(item->scene(), &f.scene);
        // A held item has the controller as its parent but still counts as top-level. Members of a
        // group have a parent the controller does not carry and are left out.
        if (!item->parentItem() || controller->carries(item))
            top.append(f.names({item}));
    }
    QCOMPARE(top, left);
    QCOMPARE(controller->markerPositions().size(), group ? 1 : 0);
    if (group) {
        // After grouping, the new group is itself selected and held, so it has to be cleared
        // before the count can drop to zero.
        QCOMPARE(controller->selectedItems().size(), 1);
        QCOMPARE(held(), 1);
        f.scene.selectClear();
    } else {
        QVERIFY(controller->selectedItems().isEmpty());
    }
    QCOMPARE(held(), 0);
    QCOMPARE(controller->childItems(), grips);
    // After deleting, nothing is left at this point and the selection stays empty; after grouping,
    // the same click finds the new group.
    f.click(QPointF(45, 45));
    QCOMPARE(f.selection(), group ? QStringList({"?"}) : QStringList());

    f.stack.undo();
    QCOMPARE(f.names(f.scene.graphicsItems()), before);
    f.click(QPointF(45, 45));
    QCOMPARE(f.selection(), QStringList({"front"}));
    // This point is also on the right edge of "disabled", which has its laser off, so the click
    // belongs to "under" once that is back.
    f.click(QPointF(140, 50));
    QCOMPARE(f.selection(), QStringList({"under"}));
}

void TestCanvasScene::groupLeavesTheCanvasAsARebuildWould_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<bool>("highlighted");
    QTest::addColumn<bool>("turned");
    QTest::newRow("placements") << QStringList({"front", "back", "under"}) << false << false;
    QTest::newRow("picked backwards")
            << QStringList({"under", "lonely", "front"}) << false << false;
    QTest::newRow("with a group") << QStringList({"back", "group", "front"}) << false << false;
    QTest::newRow("highlighted") << QStringList({"front", "back"}) << true << false;
    QTest::newRow("turned") << QStringList({"front", "under"}) << false << true;
}

// Grouping the selection and undoing it, the new group still selected, must leave the canvas
// as a rebuild from the document makes it: the same items in the same stacking, placed,
// picked and drawn the same way, whatever the items were before.
void TestCanvasScene::groupLeavesTheCanvasAsARebuildWould()
{
    QFETCH(QStringList, chosen);
    QFETCH(bool, highlighted);
    QFETCH(bool, turned);
    SceneFixture f;
    f.show();
    ItemController *controller = f.scene.itemController();
    const QStringList before = f.names(f.scene.graphicsItems());
    // Lights the symbol of "back" and dims the rest, so the two items to be grouped start with
    // different draw modes and opacity.
    if (highlighted) {
        f.scene.highlightItemsBySymbols(
                {f.nodes.value(QStringLiteral("back")).staticCast<GraphicData>()->symbol()});
    }
    f.select(chosen);
    // Two quarter turns add up to a half turn, so the placements now hold a real rotation and not
    // just a translation when they are grouped. The items are then picked again in the row's
    // order.
    if (turned) {
        f.scene.transformItems(ItemController::Rotate90Clockwise);
        f.scene.transformItems(ItemController::Rotate90Clockwise);
        f.select(chosen);
    }
    // Writes each item's state as a line of text. Pointers cannot be compared over a rebuild, but
    // names, matrices and flags can, and a failed comparison shows which property differs. Six
    // decimals leave room for rounding.
    const auto canvas = [&] {
        QStringList state;
        for (GraphicsItem *item : f.scene.graphicsItems()) {
            const QTransform t = item->sceneTransform();
            QString parent = QStringLiteral("top");
            // Must come before the branch on the parent: a held item's parent is the controller,
            // which is not a canvas item and must not be cast to one.
            if (controller->carries(item))
                parent = QStringLiteral("controller");
            else if (item->parentItem())
                parent = f.names({static_cast<GraphicsItem *>(item->parentItem())}).constFirst();
            state.append(QStringLiteral("%1 in %2 at %3 %4 %5 %6 %7 %8 selectable %9 hover %10 "
                                        "opacity %11 mode %12 shown %13 enabled %14 chosen %15")
                                 .arg(f.names({item}).constFirst(), parent)
                                 .arg(t.m11(), 0, 'f', 6)
                                 .arg(t.m12(), 0, 'f', 6)
                                 .arg(t.m21(), 0, 'f', 6)
                                 .arg(t.m22(), 0, 'f', 6)
                                 .arg(t.dx(), 0, 'f', 6)
                                 .arg(t.dy(), 0, 'f', 6)
                                 .arg(item->flags().testFlag(QGraphicsItem::ItemIsSelectable))
                                 .arg(item->acceptHoverEvents())
                                 .arg(item->opacity())
                                 .arg(int(item->drawMode()))
                                 .arg(item->isVisible())
                                 .arg(item->isEnabled())
                                 .arg(item->isSelectedByController() || item->isSelected()));
        }
        int markers = 0;
        // Counts children of canvas items that ignore the view's scaling. The number is part of
        // the state, so a marker left behind or missing makes the two lists differ.
        for (QGraphicsItem *item : f.scene.items()) {
            if (item->flags().testFlag(QGraphicsItem::ItemIgnoresTransformations)
                && item->parentItem() && item->parentItem()->type() == GraphicsItem::Type)
                ++markers;
        }
        state.append(QStringLiteral("markers %1").arg(markers));
        return state;
    };

    f.scene.updateContextMenu();
    f.scene.groupAction()->trigger();
    const QStringList grouped = canvas();
    const QList<GraphicsItem *> selected = controller->selectedItems();
    QCOMPARE(selected.size(), 1);
    // Keeps the group's node alive through the undo, so that its new item can be found by it after
    // the redo.
    const GraphicNodePtr group = selected.constFirst()->graphicNode()->sharedFromThis();
    const QRectF frame = controller->sceneBoundingRect();

    // Undone with the new group selected, as right after grouping.
    f.stack.undo();
    QCOMPARE(f.names(f.scene.graphicsItems()), before);
    const QStringList undone = canvas();
    // Forces a build from the document right after the undo. Any difference from the list taken
    // just before means the undo left the canvas in a state a rebuild would not produce.
    f.scene.syncFromProject();
    QCOMPARE(canvas(), undone);

    f.stack.redo();
    // The group is selected here explicitly, so the state can be compared with the one taken right
    // after grouping, when it was selected too.
    controller->selectItems(f.scene.fetchItemsFromNodes({group}));
    QCOMPARE(canvas(), grouped);
    QCOMPARE(controller->sceneBoundingRect(), frame);

    // What is shown is what a click finds, the new group taking in its members.
    f.scene.selectClear();
    // The expected name depends on the row: if "front" was among the chosen items, the click finds
    // the new group, which reads as "?"; otherwise it finds "front" itself. The second click does
    // the same for "under".
    f.click(QPointF(45, 45));
    QCOMPARE(f.selection(),
             QStringList({chosen.contains(QStringLiteral("front")) ? "?" : "front"}));
    f.click(QPointF(140, 50));
    QCOMPARE(f.selection(),
             QStringList({chosen.contains(QStringLiteral("under")) ? "?" : "under"}));
}

void TestCanvasScene::stackingAndMarkersFollowEdits_data()
{
    // A step is a verb, followed by placement names where it needs them. Some words occur in both
    // roles: "back" alone sends the selection to the back, while in "select under back" it names a
    // placement, and "group" works the same way.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("built") << QStringList();
    // A deselected item joins the top level again, on top of the others.
    QTest::newRow("select and clear")
            << QStringList({"select under back", "clear", "select front", "clear"});
    QTest::newRow("select all twice") << QStringList({"all", "clear", "all", "clear"});
    QTest::newRow("group and undo")
            << QStringList({"select back front under", "group", "clear", "undo", "redo", "undo"});
    QTest::newRow("group everything, ungroup")
            << QStringList({"all", "group", "ungroup", "clear", "undo", "clear", "undo"});
    QTest::newRow("ungroup the group and undo")
            << QStringList({"select group", "ungroup", "clear", "undo", "clear", "redo"});
    QTest::newRow("delete and undo")
            << QStringList({"select front under", "delete", "undo", "clear", "redo", "undo"});
    QTest::newRow("delete everything with a group and undo")
            << QStringList({"all", "delete", "undo", "clear", "redo", "undo", "all", "delete"});
    QTest::newRow("delete a group and an item back to front, undo")
            << QStringList({"select lonely group", "delete", "undo", "redo", "undo"});
    QTest::newRow("send to back") << QStringList(
            {"select front disabled", "back", "clear", "undo", "all", "back"});
    QTest::newRow("hidden and removed")
            << QStringList({"hide back", "all", "clear", "remove lonely", "all", "group"});
}

// The scene's own list of its top-level items must read as Qt stacks them, whatever the
// items went through, and select-all must take them in that order. Every selected item shows
// its marker on its centre (faint where the item is), and no other item shows one.
void TestCanvasScene::stackingAndMarkersFollowEdits()
{
    QFETCH(QStringList, steps);
    SceneFixture f;
    f.show();
    // Asks Qt for the real stacking, topmost first, to check the scene's own list against. Held
    // items have a parent and are missing here, so the scene's list must leave them out as well.
    // Hidden items are included.
    const auto stacking = [&] {
        QList<GraphicsItem *> top;
        for (QGraphicsItem *item : f.scene.items(Qt::DescendingOrder)) {
            if (item->type() == GraphicsItem::Type && !item->parentItem())
                top.append(static_cast<GraphicsItem *>(item));
        }
        return top;
    };
    for (const QString &step : std::as_const(steps)) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString verb = words.constFirst();
        if (verb == QLatin1String("select")) {
            f.select(words.mid(1));
        } else if (verb == QLatin1String("clear")) {
            f.scene.selectClear();
        } else if (verb == QLatin1String("all")) {
            // Taken beforehand, because selecting moves the items into the controller and out of
            // this list. For the same reason a row should have nothing selected when it comes to
            // "all": items held already would be missing from the expected list.
            const QList<GraphicsItem *> before = stacking();
            f.scene.selectAll();
            QList<GraphicsItem *> visible;
            for (GraphicsItem *item : before) {
                if (item->isVisible())
                    visible.append(item);
            }
            QCOMPARE(f.scene.itemController()->selectedItems(), visible);
        } else if (verb == QLatin1String("group")) {
            QVERIFY(f.scene.groupSelectedItems());
        } else if (verb == QLatin1String("ungroup")) {
            QVERIFY(!f.scene.ungroupSelectedItem().isEmpty());
        } else if (verb == QLatin1String("delete")) {
            f.scene.deleteSelectedItems();
        } else if (verb == QLatin1String("back")) {
            f.scene.moveToBehind();
        } else if (verb == QLatin1String("undo")) {
            f.stack.undo();
        } else if (verb == QLatin1String("redo")) {
            f.stack.redo();
        } else if (verb == QLatin1String("hide")) {
            f.item(words.at(1))->setVisible(false);
        } else if (verb == QLatin1String("remove")) {
            GraphicsItem *item = f.item(words.at(1));
            // removeItem() hands ownership to the caller, so the item must be deleted here. The
            // document keeps its placement; the canvas alone loses the item, and the scene's lists
            // must follow.
            f.scene.removeItem(item);
            delete item;
        } else {
            // An unknown word fails the test, so a mistyped step cannot pass as one that does
            // nothing.
            QFAIL(qPrintable(step));
        }
        QCOMPARE(f.scene.topLevelGraphicsItems(), stacking());
        // Every canvas item can still be found by its placement.
        for (GraphicsItem *item : f.scene.graphicsItems())
            QCOMPARE(f.scene.fetchItemsFromNodes({item->graphicNode()->sharedFromThis()}),
                     QList<GraphicsItem *>({item}));

        const QList<GraphicsItem *> selected = f.scene.itemController()->selectedItems();
        // Renders the viewport as it would be painted now. The markers are judged by their pixels
        // and not merely by what the controller reports.
        const QImage shot = f.view.viewport()->grab().toImage();
        int marked = 0;
        for (GraphicsItem *item : f.scene.graphicsItems()) {
            // The marker check is limited to visible paths and groups. Members inside a group are
            // skipped below, since the group stands for them and they show no marker of their own.
            const bool shape = item->itemType() == GraphicsItem::PathItemType
                               || item->itemType() == GraphicsItem::GroupItemType;
            if (!item->isVisible() || !shape)
                continue;
            if (item->parentItem() && !f.scene.itemController()->carries(item))
                continue;
            const QColor pixel = shot.pixelColor(f.toView(item->mapToScene(item->markerCentre())));
            const QString what = step + QLatin1Char(' ') + f.names({item}).constFirst();
            // The fixture's fills are red, of equal green and blue, and so is white.
            if (!selected.contains(item)) {
                // More blue than green is the sign of a marker. On the red fills and the white
                // ground the two are equal, so an item that is not selected must not show it.
                QVERIFY2(pixel.blue() <= pixel.green(), qPrintable(what));
                continue;
            }
            ++marked;
            // On a faint item the marker blends with what is below it, so the test asks for a
            // bluish tint; on an opaque item the marker's exact colour must appear.
            if (item->effectiveOpacity() < 1.0)
                QVERIFY2(pixel.blue() > pixel.green(), qPrintable(what));
            else
                QVERIFY2(pixel == GraphicsItem::ShapeDrawColor, qPrintable(what));
        }
        // Ties both views together: the number of markers the controller reports equals the number
        // of selected items examined in the picture.
        QCOMPARE(f.scene.itemController()->markerPositions().size(), marked);
    }
}

// A symbol selects the top-level items its placements belong to. The two members inside the group
// lead to the same group, which must appear once, next to the loose placement.
void TestCanvasScene::selectBySymbolTakesTopLevelPlacements()
{
    SceneFixture f;
    // "member" is placed twice inside the group and once more on its own.
    const SymbolPtr member
            = f.nodes.value(QStringLiteral("left member")).staticCast<GraphicData>()->symbol();
    const GraphicDataPtr loose = makeData(member, {200, 150});
    f.nodes.insert(QStringLiteral("loose"), loose);
    f.project.addGraphicData(loose);

    f.scene.selectItemsBySymbol(member.data());
    QStringList selected = f.selection();
    selected.sort();
    QCOMPARE(selected, QStringList({"group", "loose"}));

    // A symbol without placements empties the selection.
    const SymbolPtr unplaced = rectSymbol(QStringLiteral("unplaced"), {5, 5});
    f.project.addSymbol(unplaced);
    f.scene.selectItemsBySymbol(unplaced.data());
    QVERIFY(f.selection().isEmpty());
}

// Highlighting goes by symbol and not by placement: naming the symbol of the left member lights
// the right one too. The group has no symbol of its own and is dimmed, although both its members
// are lit.
void TestCanvasScene::highlightBySymbols()
{
    SceneFixture f;
    const auto symbolOf = [&](const QString &name) {
        return f.nodes.value(name).staticCast<GraphicData>()->symbol();
    };
    f.scene.highlightItemsBySymbols(
            {symbolOf(QStringLiteral("front")), symbolOf(QStringLiteral("left member"))});
    QMap<QString, int> modes;
    for (GraphicsItem *item : f.scene.graphicsItems())
        modes.insert(f.names({item}).constFirst(), item->drawMode());
    QCOMPARE(modes.value(QStringLiteral("front")), int(GraphicsItem::HighLight));
    QCOMPARE(modes.value(QStringLiteral("left member")), int(GraphicsItem::HighLight));
    QCOMPARE(modes.value(QStringLiteral("right member")), int(GraphicsItem::HighLight));
    QCOMPARE(modes.value(QStringLiteral("back")), int(GraphicsItem::LowLight));
    QCOMPARE(modes.value(QStringLiteral("group")), int(GraphicsItem::LowLight));
    // Dimmed items are drawn at a fifth of full opacity, and clearing the highlight must restore
    // both the mode and the opacity.
    QCOMPARE(f.item(QStringLiteral("back"))->opacity(), 0.2);
    QCOMPARE(f.item(QStringLiteral("front"))->opacity(), 1.0);

    f.scene.clearHighlightItems();
    for (GraphicsItem *item : f.scene.graphicsItems())
        QCOMPARE(item->drawMode(), GraphicsItem::Normal);
    QCOMPARE(f.item(QStringLiteral("back"))->opacity(), 1.0);
}

// Unbinding empties the canvas, the controller and the clipboard but leaves the document alone.
// That is why binding it again shows 9 items: the original 8 and the one added while the scene was
// not looking.
void TestCanvasScene::removeProjectLetsGo()
{
    SceneFixture f;
    f.select({QStringLiteral("front")});
    f.scene.removeProject();
    QVERIFY(f.scene.graphicsItems().isEmpty());
    QVERIFY(!f.scene.itemController()->hasItem());
    QVERIFY(f.scene.clipboard().isEmpty());
    QVERIFY(!f.scene.project());
    // Only the work area and the controller are left.
    QCOMPARE(f.scene.canvasGrid()->scene(), &f.scene);
    QCOMPARE(f.scene.itemController()->scene(), &f.scene);

    // The old project is no longer followed.
    const SymbolPtr extra = rectSymbol(QStringLiteral("extra"), {5, 5});
    f.project.addSymbol(extra);
    f.project.addGraphicData(makeData(extra, {10, 10}));
    QVERIFY(f.scene.graphicsItems().isEmpty());

    // Bound again, it shows the project as it is now.
    f.scene.setProject(&f.project);
    QCOMPARE(f.scene.graphicsItems().size(), 9);
}

// Covers both orders of parting: first the project is unbound and then deleted, then a project is
// deleted while it is still bound. In the second case the scene must notice by itself, and later
// calls must behave as if nothing were bound.
void TestCanvasScene::projectDeletedWhileBound()
{
    QUndoStack stack;
    GraphicsScene scene(&stack);
    auto *project = new Project;
    const SymbolPtr symbol = rectSymbol(QStringLiteral("a"), {5, 5});
    project->addSymbol(symbol);
    project->addGraphicData(makeData(symbol, {10, 10}));
    scene.setProject(project);
    QCOMPARE(scene.graphicsItems().size(), 1);
    scene.removeProject();
    delete project;
    // A project deleted without removeProject() first is not touched afterwards either.
    auto *second = new Project;
    scene.setProject(second);
    delete second;
    QVERIFY(!scene.project());
    scene.syncFromProject();
    scene.removeProject();
}

namespace {

// Gathers the region of every paint event a widget gets.
class PaintedRegion : public QObject
{
public:
    explicit PaintedRegion(QWidget *widget) { widget->installEventFilter(this); }
    QRegion region;

protected:
    // Returns false so the event goes on to the widget, which still paints as usual; the filter
    // just notes the region. The regions add up until the test resets them, in the coordinates of
    // the widget watched.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

} // namespace

void TestCanvasScene::canvasViewRepaintsWhatChanged_data()
{
    QTest::addColumn<QString>("change");
    // The tag picks the step to be watched. Each row starts with "under" selected by a click; the
    // undo row first makes a nudge that is not watched, so there is something to undo.
    QTest::newRow("nudged") << QStringLiteral("nudge");
    QTest::newRow("nudge undone") << QStringLiteral("undo");
    QTest::newRow("laser turned off") << QStringLiteral("laser");
    QTest::newRow("deleted") << QStringLiteral("delete");
}

// The canvas view paints the scene's items itself, so it must still learn of every place that
// changed: where an item was as well as where it is.
void TestCanvasScene::canvasViewRepaintsWhatChanged()
{
    QFETCH(QString, change);
    SceneFixture f;
    // A second view on the fixture's scene; the fixture's own view stays hidden. It is declared
    // after the fixture, so it is destroyed while the scene still exists.
    GraphicsView canvas;
    canvas.setScene(&f.scene);
    canvas.resize(700, 500);
    canvas.setBaseViewportSize(300, 230);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    canvas.setViewportToCanvas();
    canvas.setControlTool(GraphicsView::ControlTool::Select);
    canvas.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&canvas));
    PaintedRegion painted(canvas.viewport());
    // Gives the item's rectangle in viewport pixels as it is at the time of the call. For a place
    // an item is about to leave, this must be asked before the change.
    const auto shown = [&](const QString &name) {
        // Inside by a pixel: the edges round either way.
        return canvas.mapFromScene(f.item(name)->sceneBoundingRect())
                .boundingRect()
                .adjusted(1, 1, -1, -1);
    };
    // Waits for a first paint event, lets the remaining ones through and then forgets them. It may
    // be called only after a step that causes a repaint; otherwise the wait runs into its timeout.
    const auto settle = [&] {
        // Whatever the last step asked to repaint is painted before the next step is watched.
        QTRY_VERIFY(!painted.region.isEmpty());
        QCoreApplication::processEvents();
        painted.region = QRegion();
    };
    const QRect placed = shown(QStringLiteral("under"));
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, Qt::NoModifier,
                      canvas.mapFromScene(QPointF(150, 50)));
    QCOMPARE(f.selection(), QStringList({"under"}));
    settle();
    if (change == QLatin1String("undo")) {
        QTest::keyClick(&canvas, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(f.stack.count(), 1);
        settle();
    }
    // Taken right before the change. In the undo row this is the nudged place and differs from the
    // one stored in placed; after a deletion there would be no item left to ask.
    const QRect before = shown(QStringLiteral("under"));

    if (change == QLatin1String("nudge")) {
        QTest::keyClick(&canvas, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(f.stack.count(), 1);
    } else if (change == QLatin1String("undo")) {
        f.stack.undo();
    } else if (change == QLatin1String("laser")) {
        f.item(QStringLiteral("under"))->symbol()->laserParameter()->setEnable(false);
    } else {
        f.scene.updateContextMenu();
        f.scene.deleteAction()->trigger();
        QCOMPARE(f.item(QStringLiteral("under")), nullptr);
    }
    QTRY_VERIFY(painted.region.contains(before));
    // Only moves have a new place to check. After a nudge it differs from the first place; after
    // undoing one it must be that first place again.
    if (change == QLatin1String("nudge") || change == QLatin1String("undo")) {
        const QRect after = shown(QStringLiteral("under"));
        QCOMPARE(after == placed, change == QLatin1String("undo"));
        QVERIFY(after != before);
        QTRY_VERIFY(painted.region.contains(after));
    }
}

void TestCanvasScene::paintsAsQtWould_data()
{
    QTest::addColumn<QTransform>("view");
    QTest::addColumn<QRectF>("exposed");
    QTest::addColumn<QString>("state");

    const QRectF all(-20, -20, 340, 270);
    const QTransform whole = QTransform::fromScale(2, 2);
    // Enlarges first and shifts afterwards, so a scene point (x, y) lands at (9.5x - 300, 9.5y -
    // 200). The point (40, 35), for example, is painted at (80, 132.5), well inside the 640 x 480
    // picture.
    const QTransform close
            = QTransform::fromScale(9.5, 9.5) * QTransform::fromTranslate(-300, -200);
    QTransform turned = QTransform::fromScale(2.5, 2.5);
    turned.rotate(17);
    turned.translate(40, -30);
    // Mirrors x: scene x = 0 lands at pixel 560 and x = 100 at 390. Painting that assumes a
    // positive scale would go wrong here.
    const QTransform flipped(-1.7, 0, 0, 1.7, 560, 10);
    // Two views with four states each give eight rows; the rows after the loop add special views
    // and exposed areas.
    for (const QString &state : {QStringLiteral("plain"), QStringLiteral("selected"),
                                 QStringLiteral("hovered"), QStringLiteral("low light")}) {
        QTest::addRow("whole, %s", qPrintable(state)) << whole << all << state;
        QTest::addRow("turned, %s", qPrintable(state)) << turned << all << state;
    }
    QTest::newRow("close") << close << all << QStringLiteral("plain");
    QTest::newRow("flipped") << flipped << all << QStringLiteral("selected");
    QTest::newRow("partly exposed") << whole << QRectF(30, 25, 70, 60) << QStringLiteral("plain");
    // At a scale of 9.5 this strip is about 31 x 7 pixels, smaller than the items it cuts through.
    // Both ways of painting must agree on which items it touches.
    QTest::newRow("sliver exposed")
            << close << QRectF(35.2, 30.1, 3.3, 0.7) << QStringLiteral("hovered");
    // No item lies here, so both ways must paint nothing and still leave the painter fit for use.
    QTest::newRow("nothing exposed")
            << whole << QRectF(500, 500, 10, 10) << QStringLiteral("plain");
}

void TestCanvasScene::paintsAsQtWould()
{
    QFETCH(QTransform, view);
    QFETCH(QRectF, exposed);
    QFETCH(QString, state);

    // Every kind of item, stacked so that path items lie between items of other kinds.
    QUndoStack stack;
    Project project;
    PlainPaintingScene scene(&stack);
    QList<GraphicNodePtr> order;
    QList<SymbolPtr> symbols;
    // Earlier calls end up on top, as the first child of the root is in front. Symbols are
    // gathered separately because they are added to the project before the placements that use
    // them.
    const auto add = [&](ImageData *art, const QTransform &at, bool enabled = true) {
        const SymbolPtr symbol = SymbolPtr::create(art, QStringLiteral("s"));
        symbol->laserParameter()->setEnable(enabled);
        symbols.append(symbol);
        const GraphicDataPtr data = GraphicDataPtr::create(symbol, at);
        order.append(data);
        return data;
    };
    // Half transparent on purpose: where such shapes overlap, a wrong order or an item painted
    // twice changes the colour, which opaque shapes would hide.
    const QColor see(200, 30, 30, 120);
    QPainterPath segment(QPointF(0, 0));
    segment.lineTo(17, 9);
    QPainterPath curve(QPointF(0, 0));
    curve.cubicTo(10, 25, 20, -10, 30, 12);
    // Two circles about the same centre, of radius 10 and 5. Under the default odd-even rule of a
    // painter path the inner one is a hole, so items below show through it.
    QPainterPath ring;
    ring.addEllipse(QPointF(10, 10), 10, 10);
    ring.addEllipse(QPointF(10, 10), 5, 5);
    QImage picture(16, 12, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        // Red grows with x up to 240 and green with y up to 220, so no two pixels are alike and a
        // shifted or mirrored picture would be noticed.
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(x * 16, y * 20, 128, 255));
    }
    QTransform rotated = QTransform::fromTranslate(60, 30);
    rotated.rotate(33);
    add(new VectorStrokeImageData({segment}, Qt::black), QTransform::fromTranslate(30, 30));
    add(new VectorStrokeImageData({segment}, see), rotated);
    add(new RasterImageData(picture), rotated * QTransform::fromTranslate(5, 8));
    // Mirrored in x: the ring's 0 to 20 comes to lie at 80 down to 60. A later curve is mirrored
    // in y in the same manner.
    add(new VectorFillImageData({ring}, see), QTransform(-1, 0, 0, 1, 80, 40));
    add(new VectorStrokeImageData({curve}, Qt::blue), QTransform::fromTranslate(35, 28));
    add(new TextImageData(QStringLiteral("Ab"), TextLayout(), ProcessType::Fill),
        QTransform::fromTranslate(40, 35));
    add(new VectorFillImageData({ring}, Qt::green), QTransform::fromTranslate(34, 31), false);
    add(new VectorStrokeImageData({segment}, Qt::red), QTransform::fromTranslate(45, 45), false);
    add(new VectorStrokeImageData({curve}, see), QTransform(1, 0, 0, -1, 100, 60));
    const SymbolPtr member = SymbolPtr::create(new VectorStrokeImageData({segment}, Qt::black),
                                               QStringLiteral("member"));
    symbols.append(member);
    const GraphicGroupPtr group = GraphicGroup::createGroup(
            nullptr, {GraphicDataPtr::create(member, QTransform::fromTranslate(36, 50)),
                      GraphicDataPtr::create(member, QTransform::fromTranslate(50, 36))});
    order.append(group);
    add(new VectorFillImageData({ring}, see), QTransform::fromTranslate(38, 40));
    project.addSymbol(symbols);
    project.addGraphicData(order);
    scene.setProject(&project);
    const QList<GraphicsItem *> items = scene.graphicsItems();
    // Ten single placements, the group and its two members make 13 items. The check also guards
    // the fixed indexes used below, the highest of which is 7.
    QVERIFY(items.size() >= 12);
    if (state == QLatin1String("selected")) {
        scene.itemController()->selectItems({items.at(1), items.at(4), items.at(7)});
    } else {
        // Every second item gets the state, so items with and without it alternate in the stacking
        // and a painter that carries settings over from one item to the next is caught.
        for (qsizetype i = 0; i < items.size(); i += 2) {
            if (state == QLatin1String("hovered"))
                items.at(i)->setDrawGuideEnable(true);
            else if (state == QLatin1String("low light"))
                items.at(i)->setDrawMode(GraphicsItem::LowLight);
        }
    }

    // Paints into a fresh white picture with the same hints and transform both times, so the two
    // results can differ by the way of painting alone.
    const auto paint = [&](bool plain) {
        QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setWorldTransform(view);
        if (plain)
            scene.paintThroughQt(&painter, exposed);
        else
            scene.paintItems(&painter, exposed);
        // What the view paints after the items finds the painter as it left it.
        painter.setBrush(QColor(0, 0, 255, 60));
        // Pen, transform, opacity and clipping are not set again before this rectangle, so
        // whatever the item painting left changed in the painter shows in the picture.
        painter.drawRect(QRectF(20, 20, 30, 30));
        return image;
    };
    const QImage plain = paint(true);
    // The pictures are compared pixel for pixel, with no tolerance: the scene's own painting must
    // match Qt's exactly.
    QCOMPARE(paint(false), plain);
    scene.removeProject();
}

// Supplies a main() with the application object that the views and menus in these tests need.
QTEST_MAIN(TestCanvasScene)
#include "tst_canvasscene.moc"

/*
 * Drives the canvas scene's context menu and the edits behind it: deleting, copying, pasting,
 * grouping, ordering and aligning. A fixture fills a small project, hands it to the scene and
 * keeps its placements by name. Tests select by name, trigger an action or call the scene, then
 * read back the order of the root's children, the item boxes, the selection and the undo stack.
 * Canvas items are looked up through their placements, since edits may replace them. Where an edit
 * would go past a limit, the tests also listen for the refused signal and check that nothing
 * changed.
 */
#include <canvas/alignmentcommand.h>
#include <canvas/canvasgraphicsitem.h>
#include <canvas/canvasgrid.h>
#include <canvas/canvasitemcontroller.h>
#include <canvas/canvasscene.h>

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QAction>
#include <QGraphicsView>
#include <QMenu>
#include <QPainterPath>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace {

// Q_NEVER_INLINE keeps the creation apart from the conversion to GraphicNodePtr in the callers, as
// CanvasFixture::makeData does.
Q_NEVER_INLINE GraphicDataPtr makeData(const SymbolPtr &symbol, const QPointF &at)
{
    return GraphicDataPtr::create(symbol, QTransform::fromTranslate(at.x(), at.y()));
}

// Three squares "a", "b", "c" (front to back) and a group "g" of two, on the canvas scene in a
// view at one pixel per millimetre.
struct MenuFixture
{
    // The stack and the project come before the scene, so the stack exists when the scene takes
    // its address and both outlive it: members are destroyed in reverse order.
    QUndoStack stack;
    Project project;
    GraphicsScene scene{&stack};
    QGraphicsView view;
    // Holds a share in each placement, so one taken out of the project stays alive and can still
    // be named.
    QMap<QString, GraphicNodePtr> nodes;

    MenuFixture()
    {
        view.setScene(&scene);
        view.setSceneRect(0, 0, 300, 230);
        view.resize(300, 230);
        QList<GraphicNodePtr> order;
        // Adds only the symbol to the project; the caller decides whether the placement goes to
        // the root or into a group.
        const auto square = [&](const QString &name, const QPointF &at, double size = 10) {
            QPainterPath path;
            path.addRect(QRectF(0, 0, size, size));
            const SymbolPtr symbol
                    = SymbolPtr::create(new VectorFillImageData({path}, Qt::red), name);
            project.addSymbol(symbol);
            return makeData(symbol, at);
        };
        for (const auto &[name, at] :
             {std::pair{"a", QPointF(20, 20)}, std::pair{"b", QPointF(60, 30)},
              std::pair{"c", QPointF(100, 40)}}) {
            nodes.insert(name, square(name, at));
            order.append(nodes.value(name));
        }
        // The two members are reached only through the group, so the root has four children and g1
        // and g2 get no entry in the map.
        const GraphicGroupPtr group = GraphicGroup::createGroup(
                nullptr, {square("g1", QPointF(20, 120)), square("g2", QPointF(40, 120))});
        nodes.insert("g", group);
        order.append(group);
        // The order of this list is the stacking order, front first, which rootOrder() reads back
        // as a, b, c, g.
        project.addGraphicData(order);
        scene.setProject(&project);
    }
    // Runs before the members are destroyed, so the scene lets go of the project while both still
    // exist.
    ~MenuFixture() { scene.removeProject(); }

    // Selects through the controller, without mouse input, in the order of the names;
    // sendToBackIsAnEdit() relies on that order. A name missing from the map would give a null
    // pointer, so add a placement to the map before selecting it.
    void select(const QStringList &names)
    {
        QList<GraphicNodePtr> chosen;
        for (const QString &name : names)
            chosen.append(nodes.value(name));
        scene.itemController()->selectItems(scene.fetchItemsFromNodes(chosen));
    }

    // Names the root's children from front to back. A placement the map does not know, such as a
    // pasted copy, comes out as a question mark.
    QStringList rootOrder() const
    {
        QStringList names;
        for (const GraphicNodePtr &node : project.rootGroup()->children())
            names << nodes.key(node, QStringLiteral("?"));
        return names;
    }

    QRectF boxOf(const QString &name) const
    {
        // The item is found anew on each call, so the result holds after a rebuild; a placement
        // without an item gives a null rectangle.
        const QList<GraphicsItem *> items = scene.fetchItemsFromNodes({nodes.value(name)});
        return items.isEmpty() ? QRectF() : items.first()->confrontationBoundingRect();
    }
};

} // namespace

class TestCanvasContextMenu : public QObject
{
    Q_OBJECT

private slots:
    void menuEntries();
    void enabling_data();
    void enabling();
    void pasteInPlaceAfterDeletingOriginals();
    void pasteInViewCentre();
    void pasteRefusesTextBeyondTheDocument_data();
    void pasteRefusesTextBeyondTheDocument();
    void sendToBackIsAnEdit();
    void bandSentToBackKeepsItsStacking();
    void alignmentReference();
    void alignPasteUndoUndo();
    void groupSelectsTheNewGroup();
    void ungroupSelectsTheMembers();
    void groupRefusesNestingBeyondTheBound_data();
    void groupRefusesNestingBeyondTheBound();
};

// Separators are written as dashes, so the comparisons fix the grouping of the entries as well as
// their order.
void TestCanvasContextMenu::menuEntries()
{
    MenuFixture f;
    QStringList top;
    for (QAction *action : f.scene.contextMenu()->actions())
        top << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(top, QStringList({"Delete", "Copy", "Paste", "Paste in Place", "-", "Alignment", "-",
                               "Transform", "-", "Select", "-", "Group", "Ungroup", "-",
                               "Send to Back"}));
    QStringList align;
    for (QAction *action : f.scene.alignmentMenu()->actions()) {
        align << (action->isSeparator() ? QStringLiteral("-") : action->text());
        // The two checkable entries, which choose the reference, may go without an icon; the
        // commands may not.
        if (!action->isSeparator() && !action->isCheckable())
            QVERIFY2(!action->icon().isNull(), qPrintable(action->text()));
    }
    QCOMPARE(align, QStringList({"Horizontal Align Left", "Horizontal Align Center",
                                 "Horizontal Align Right", "-", "Vertical Align Top",
                                 "Vertical Align Center", "Vertical Align Bottom", "-",
                                 "Distribute Horizontal Spacing", "Distribute Vertical Spacing",
                                 "-", "Alignment to selection", "Alignment to canvas"}));
    QVERIFY(f.scene.alignToCanvasAction()->isChecked());
    f.scene.alignToSelectionAction()->trigger();
    QVERIFY(!f.scene.alignToCanvasAction()->isChecked());
}

void TestCanvasContextMenu::enabling_data()
{
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<bool>("clipboard");
    // Delete, Copy, Paste, Paste in Place, Group, Ungroup, Send to Back, Alignment, Transform.
    QTest::addColumn<QString>("enabled");
    // Each string has nine places, one per action, with a dash for a disabled one. In DC--G-SAT
    // both pastes are off because nothing was copied, and Ungroup is off because the selection is
    // more than a single group.
    QTest::newRow("nothing") << QStringList() << false << "---------";
    QTest::newRow("nothing, clipboard") << QStringList() << true << "--PP-----";
    // This row follows one that copied something, yet expects both pastes to be off, so copied
    // items must not carry over from one scene to the next.
    QTest::newRow("one item") << QStringList{"a"} << false << "DC----SAT";
    QTest::newRow("two items, clipboard") << QStringList{"a", "b"} << true << "DCPPG-SAT";
    QTest::newRow("one group") << QStringList{"g"} << false << "DC---USAT";
    QTest::newRow("group and item") << QStringList{"g", "a"} << false << "DC--G-SAT";
}

void TestCanvasContextMenu::enabling()
{
    QFETCH(QStringList, selection);
    QFETCH(bool, clipboard);
    QFETCH(QString, enabled);
    MenuFixture f;
    if (clipboard) {
        f.select({"c"});
        f.scene.copyItem();
        f.scene.selectClear();
    }
    f.select(selection);
    // The menu is not opened here, so its enabled states are refreshed by hand once the selection
    // is made.
    f.scene.updateContextMenu();
    const QList<QAction *> actions{f.scene.deleteAction(),
                                   f.scene.copyAction(),
                                   f.scene.pasteAction(),
                                   f.scene.pasteInPlaceAction(),
                                   f.scene.groupAction(),
                                   f.scene.ungroupAction(),
                                   f.scene.sendToBackAction(),
                                   f.scene.alignmentMenu()->menuAction(),
                                   f.scene.transformMenu()->menuAction()};
    QString shown;
    const QString letters = QStringLiteral("DCPPGUSAT");
    // Place i of both lists is the same action. P occurs twice, so only its place tells the two
    // pastes apart, and the lists must be changed together.
    for (int i = 0; i < actions.size(); ++i)
        shown += actions.at(i)->isEnabled() ? letters.at(i) : QLatin1Char('-');
    QCOMPARE(shown, enabled);
    // Nothing was under a right press, so the select submenu has nothing to offer.
    QVERIFY(!f.scene.selectMenu()->menuAction()->isEnabled());
}

void TestCanvasContextMenu::pasteInPlaceAfterDeletingOriginals()
{
    MenuFixture f;
    // Measured before the deletion, since boxOf() finds no item afterwards.
    const QRectF a = f.boxOf("a");
    const QRectF b = f.boxOf("b");
    f.select({"a", "b"});
    f.scene.copyItem();
    f.scene.deleteSelectedItems();
    QCOMPARE(f.rootOrder(), QStringList({"c", "g"}));

    f.scene.pasteItem(InPlace);
    const QList<GraphicsItem *> pasted = f.scene.itemController()->selectedItems();
    QCOMPARE(pasted.size(), 2);
    QList<QRectF> boxes;
    for (const GraphicsItem *item : pasted)
        boxes << item->confrontationBoundingRect();
    QVERIFY(boxes.contains(a));
    QVERIFY(boxes.contains(b));
    // The clipboard still holds its copies: a second paste adds two more.
    f.scene.pasteItem(InPlace);
    // c and g are left from the start, and each of the two pastes added two.
    QCOMPARE(f.project.rootGroup()->children().size(), 2 + 4);
    // One step for the deletion and one for each paste; copying adds none.
    QCOMPARE(f.stack.count(), 3);
}

void TestCanvasContextMenu::pasteInViewCentre()
{
    MenuFixture f;
    f.view.show();
    // The paste goes by what the view shows, so the window has to be laid out first.
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.select({"a"});
    f.scene.copyItem();
    f.scene.pasteItem(ViewCenter);
    const QList<GraphicsItem *> pasted = f.scene.itemController()->selectedItems();
    QCOMPARE(pasted.size(), 1);
    const QPointF centre = f.view.mapToScene(f.view.viewport()->rect().center());
    // The middle is taken in whole pixels and may be off by one each way. For a viewport of 300 by
    // 230 it is (149, 114) and not (150, 115), a distance of about 1.41, which stays under 1.5.
    QVERIFY(QLineF(pasted.first()->confrontationBoundingRect().center(), centre).length() < 1.5);
    // Pasted items come out lowest in the stacking order.
    QCOMPARE(f.project.rootGroup()->children().last(),
             pasted.first()->graphicNode()->sharedFromThis());
}

void TestCanvasContextMenu::pasteRefusesTextBeyondTheDocument_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<int>("blanksLeft");
    QTest::addColumn<bool>("pasted");

    // Blanks count among the characters in all; a few glyphs keep the layout quick.
    const int left = int(TextCost::MaxCharacters) - 150003;
    QTest::newRow("paste, fits") << false << left << true;
    QTest::newRow("paste, one beyond") << false << left + 1 << false;
    QTest::newRow("paste in place, one beyond") << true << left + 1 << false;
}

// A text item deleted since it was copied comes back with the paste, and counts as the text
// dialog counts a new text: beyond what a document may hold, nothing is pasted and the scene
// says so.
void TestCanvasContextMenu::pasteRefusesTextBeyondTheDocument()
{
    QFETCH(bool, inPlace);
    QFETCH(int, blanksLeft);
    QFETCH(bool, pasted);
    MenuFixture f;
    // Goes straight to the project and not through the undo stack, so it adds no step to the
    // count.
    const auto addText = [&](const QString &name, const QString &text) {
        const SymbolPtr symbol
                = SymbolPtr::create(new TextImageData(text, TextLayout(), ProcessType::Fill), name);
        f.project.addSymbol(symbol);
        const GraphicNodePtr node = makeData(symbol, QPointF(150, 100));
        f.project.addGraphicData(node);
        f.nodes.insert(name, node);
    };
    addText("copied", u"ab"_s + QString(150000, u' '));
    f.select({"copied"});
    // A disabled action ignores trigger(), so the menu is refreshed for the new selection first.
    f.scene.updateContextMenu();
    f.scene.copyAction()->trigger();
    f.scene.deleteAction()->trigger();
    // Made through the text dialog while the copied one is gone.
    addText("new", u"c"_s + QString(blanksLeft, u' '));
    const int steps = f.stack.count();
    const QList<SymbolPtr> held = f.project.symbols();
    QSignalSpy refused(&f.scene, &GraphicsScene::refused);

    f.scene.updateContextMenu();
    (inPlace ? f.scene.pasteInPlaceAction() : f.scene.pasteAction())->trigger();
    if (pasted) {
        QCOMPARE(refused.count(), 0);
        QCOMPARE(f.stack.count(), steps + 1);
        // A paste may reach the limit exactly; only going past it is refused.
        QCOMPARE(TextCost::ofProject(f.project).characters, TextCost::MaxCharacters);
        return;
    }
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.first().at(0).toString(), QStringLiteral("The items cannot be pasted."));
    // The 3 characters that draw something are the letters a, b and c of the two texts.
    QCOMPARE(refused.first().at(1).toString(),
             QStringLiteral("The texts of one project may have at most 10,000 characters that "
                            "draw something (blanks and line breaks aside) and 200,000 "
                            "characters in all. With the pasted items the project would have 3 "
                            "and 200,001."));
    QCOMPARE(f.stack.count(), steps);
    QCOMPARE(f.project.symbols(), held);
    QCOMPARE(f.rootOrder(), QStringList({"a", "b", "c", "g", "new"}));
}

void TestCanvasContextMenu::sendToBackIsAnEdit()
{
    MenuFixture f;
    // Marks this state as saved, so isClean() can tell below whether the move went through the
    // undo stack.
    f.stack.setClean();
    f.select({"b", "a"});
    f.scene.sendToBackAction()->trigger();
    // b was selected before a, and the two keep that order at the back.
    QCOMPARE(f.rootOrder(), QStringList({"c", "g", "b", "a"}));
    QVERIFY(f.scene.itemController()->selectedItems().isEmpty());
    QVERIFY(!f.stack.isClean()); // the project counts as changed
    f.stack.undo();
    QCOMPARE(f.rootOrder(), QStringList({"a", "b", "c", "g"}));
    QVERIFY(f.stack.isClean());
    f.stack.redo();
    QCOMPARE(f.rootOrder(), QStringList({"c", "g", "b", "a"}));

    f.select({"g"});
    f.scene.moveToFront();
    QCOMPARE(f.rootOrder(), QStringList({"g", "c", "b", "a"}));
    f.stack.undo();
    QCOMPARE(f.rootOrder(), QStringList({"c", "g", "b", "a"}));
}

// A rubber band's items go to the back in their own stacking, whatever order Qt's hash of
// selected items gives them.
void TestCanvasContextMenu::bandSentToBackKeepsItsStacking()
{
    MenuFixture f;
    f.view.setDragMode(QGraphicsView::RubberBandDrag);
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QWidget *viewport = f.view.viewport();
    // The band starts on empty ground and ends at (120, 60). It takes in the three squares, the
    // farthest of which ends at (110, 50), and leaves out the group, which begins at y = 120.
    const QPoint from = f.view.mapFromScene(QPointF(5, 5));
    const QPoint to = f.view.mapFromScene(QPointF(120, 60));
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, {}, (from + to) / 2);
    QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, {}, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    QCOMPARE(f.scene.itemController()->selectedItems().size(), 3);
    f.scene.sendToBackAction()->trigger();
    QCOMPARE(f.rootOrder(), QStringList({"g", "a", "b", "c"}));
}

void TestCanvasContextMenu::alignmentReference()
{
    MenuFixture f;
    f.select({"b", "c"});
    f.scene.alignmentItems(AlignmentCommand::AlignLeft);
    QCOMPARE(f.boxOf("b").left(), 0.0); // the work area's left edge
    QCOMPARE(f.boxOf("c").left(), 0.0);
    // Puts the squares back at x 60 and 100, so the second alignment has something to move: c has
    // to go from 100 to 60.
    f.stack.undo();

    f.scene.alignToSelectionAction()->trigger();
    f.select({"b", "c"});
    f.scene.alignmentItems(AlignmentCommand::AlignLeft);
    // The selection frame's left edge, through the frame's own arithmetic.
    QVERIFY(qAbs(f.boxOf("b").left() - 60.0) < 1e-6);
    QVERIFY(qAbs(f.boxOf("c").left() - 60.0) < 1e-6);
}

void TestCanvasContextMenu::alignPasteUndoUndo()
{
    // Align, paste (every canvas item is rebuilt), undo the paste, undo the align: the
    // alignment must find its items again rather than move the ones a rebuild threw away.
    MenuFixture f;
    f.select({"a", "b"});
    f.scene.alignmentItems(AlignmentCommand::AlignTop);
    f.scene.copyItem();
    f.scene.pasteItem(InPlace);
    f.stack.undo();
    f.stack.undo();
    QCOMPARE(f.boxOf("a"), QRectF(20, 20, 10, 10));
    QCOMPARE(f.boxOf("b"), QRectF(60, 30, 10, 10));
    // The placement itself must be back too, not only the item that shows it.
    QCOMPARE(f.nodes.value("b")->sceneTransform(), QTransform::fromTranslate(60, 30));
    // Redoes the alignment alone, while the paste stays undone. b goes back to y = 0, the top of
    // the canvas.
    f.stack.redo();
    QCOMPARE(f.boxOf("b"), QRectF(60, 0, 10, 10));
}

void TestCanvasContextMenu::groupRefusesNestingBeyondTheBound_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("grouped");

    // Grouping adds one level, so MaxDepth - 1 levels end up exactly at MaxDepth, while MaxDepth
    // levels would need one more.
    QTest::newRow("to the bound") << GraphicGroup::MaxDepth - 1 << true;
    QTest::newRow("beyond the bound") << GraphicGroup::MaxDepth << false;
}

// Grouping a placement with a group nested as deep as groups may be would make a tree a file
// does not give back: the scene says so and changes nothing.
void TestCanvasContextMenu::groupRefusesNestingBeyondTheBound()
{
    QFETCH(int, levels);
    QFETCH(bool, grouped);
    MenuFixture f;
    GraphicNodePtr nested = f.nodes.value("a");
    // Taken out of the root first, as it is about to become the innermost member of the nest.
    f.project.removeGraphicData(nested);
    // Each pass wraps the previous result in one more group, so the number of passes is the depth,
    // which levelsBelow() confirms before the test goes on.
    for (int i = 0; i < levels; ++i)
        nested = GraphicGroup::createGroup(nullptr, {nested});
    f.project.addGraphicData(nested);
    f.nodes.insert("nested", nested);
    QCOMPARE(GraphicGroup::levelsBelow(*nested), levels);
    f.select({"nested", "b"});
    const int steps = f.stack.count();
    QSignalSpy refused(&f.scene, &GraphicsScene::refused);

    f.scene.updateContextMenu();
    f.scene.groupAction()->trigger();
    if (grouped) {
        QCOMPARE(refused.count(), 0);
        QCOMPARE(f.stack.count(), steps + 1);
        // The new group is expected last among the root's children, and the grouping itself has
        // used up the one level that was left.
        const GraphicNodePtr group = f.project.rootGroup()->children().constLast();
        QCOMPARE(GraphicGroup::levelsBelow(*group), GraphicGroup::MaxDepth);
        return;
    }
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.first().at(0).toString(), QStringLiteral("The items cannot be grouped."));
    QCOMPARE(refused.first().at(1).toString(),
             QStringLiteral("Groups may be nested at most %L1 levels deep, and grouping these "
                            "items would nest them deeper. Ungroup some of them first.")
                     .arg(GraphicGroup::MaxDepth));
    // A refusal adds no undo step, leaves the order alone and keeps both items selected.
    QCOMPARE(f.stack.count(), steps);
    QCOMPARE(f.rootOrder(), QStringList({"b", "c", "g", "nested"}));
    QCOMPARE(f.scene.itemController()->selectedItems().size(), 2);
}

void TestCanvasContextMenu::groupSelectsTheNewGroup()
{
    MenuFixture f;
    f.select({"a", "b", "c"});
    const GraphicGroupPtr group = f.scene.groupSelectedItems();
    QVERIFY(group);
    const QList<GraphicsItem *> selected = f.scene.itemController()->selectedItems();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first()->graphicNode(), group.data());
    f.select({"a"});
    QVERIFY(!f.scene.groupSelectedItems()); // one item is no group
}

void TestCanvasContextMenu::ungroupSelectsTheMembers()
{
    MenuFixture f;
    f.select({"g"});
    // Returns the members set free, here g1 and g2. For a selection that is no group the list is
    // empty, as the last check shows.
    const QList<GraphicNodePtr> released = f.scene.ungroupSelectedItem();
    QCOMPARE(released.size(), 2);
    QCOMPARE(f.scene.itemController()->selectedItems().size(), 2);
    f.select({"a"});
    QVERIFY(f.scene.ungroupSelectedItem().isEmpty());
}

// The moc file included below carries this source file's name, because the test class is declared
// here and not in a header.
QTEST_MAIN(TestCanvasContextMenu)
#include "tst_canvascontextmenu.moc"

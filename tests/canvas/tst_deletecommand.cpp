/*
 * Runs the two delete commands through an undo stack and checks what each step leaves in the
 * project. Every test builds its own CommandFixture, so no state passes from one to the next. A
 * typical test places nodes, takes a snapshot of the root children and the symbols, pushes a
 * command, then undoes it and compares with the snapshot. Where the number of change events
 * matters, the recorded events are cleared after the setup, because building the scene raises
 * events too.
 */
#include "commandfixture.h"

#include <canvas/deletecommand.h>

#include <QTest>

class TestDeleteCommand : public QObject
{
    Q_OBJECT

private slots:
    // QTest pairs a slot with its row supplier by the _data suffix, so both names must change
    // together.
    void deletedPlacementsComeBackWhereTheyWere_data();
    void deletedPlacementsComeBackWhereTheyWere();
    void itemStaysWhileAnotherPlacementUsesIt();
    void deletedGroupTakesItsOwnItems();
    void symbolWithoutPlacementGoesAlone();
    void symbolInsideGroupOfThree();
    void symbolInsideNestedGroups();
    void twoPlacementsInOneGroupDissolveItOnce();
    void symbolNotHeldIsRefused();
    void deleteOfManyIsOneChange_data();
    void deleteOfManyIsOneChange();
    void itemPlacedInDeepGroupsGoesInOneChange();
};

// Five placements of five items, front to back a..e; rows pick which to delete.
void TestDeleteCommand::deletedPlacementsComeBackWhereTheyWere_data()
{
    // Indexes into the root children, 0 at the front and 4 at the back. Their order is the order
    // in which the nodes are handed to the command, which must not affect where they return.
    QTest::addColumn<QList<int>>("picked");
    QTest::newRow("front") << QList<int>{0};
    QTest::newRow("middle") << QList<int>{2};
    QTest::newRow("back") << QList<int>{4};
    QTest::newRow("two-apart-selected-back-first") << QList<int>{3, 1};
    QTest::newRow("all") << QList<int>{4, 0, 2, 1, 3};
    QTest::newRow("all-front-to-back") << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("all-back-to-front") << QList<int>{4, 3, 2, 1, 0};
    QTest::newRow("in-order-with-a-gap") << QList<int>{1, 2, 4};
    QTest::newRow("back-then-forward") << QList<int>{3, 2, 4};
}

void TestDeleteCommand::deletedPlacementsComeBackWhereTheyWere()
{
    QFETCH(QList<int>, picked);
    CommandFixture f;
    for (int i = 0; i < 5; ++i)
        f.placeRect(i * 20, 0);
    // The lists hold shared pointers, so the comparisons after an undo ask for the same objects in
    // the same order, not for equal copies.
    const QList<GraphicNodePtr> before = f.rootChildren();
    const QList<SymbolPtr> symbolsBefore = f.project.symbols();

    QList<GraphicNodePtr> nodes;
    for (int index : picked)
        nodes.append(before.at(index));
    f.stack.push(new DeleteCommand(&f.project, f.itemsOf(nodes)));
    // Each rectangle brings a symbol of its own, so placements and symbols shrink together:
    // picking {3, 1} leaves 3 of each.
    QCOMPARE(f.rootChildren().size(), 5 - picked.size());
    QCOMPARE(f.project.symbols().size(), 5 - picked.size());

    // The second round undoes a command that has been redone, which shows that a redo leaves it
    // able to undo again.
    for (int round = 0; round < 2; ++round) {
        f.stack.undo();
        QCOMPARE(f.rootChildren(), before);
        QCOMPARE(f.project.symbols(), symbolsBefore);
        // Being back in the list is not enough: the order number stored in each symbol must match
        // its index again.
        for (int i = 0; i < symbolsBefore.size(); ++i)
            QCOMPARE(symbolsBefore.at(i)->processOrder(), i);
        f.stack.redo();
    }
}

// Two placements share one symbol. Deleting the first must leave the symbol in the project, since
// the second still uses it.
void TestDeleteCommand::itemStaysWhileAnotherPlacementUsesIt()
{
    CommandFixture f;
    const GraphicDataPtr a = f.placeRect(0, 0);
    const GraphicDataPtr twin
            = CanvasFixture::makeData(a->symbol(), QTransform::fromTranslate(30, 0));
    // Only the placement is added here; its symbol came in with the first rectangle. The twin
    // lands behind it, so an undo has to put the deleted placement back in front.
    f.project.addGraphicData(twin);

    f.stack.push(new DeleteCommand(&f.project, f.itemsOf({a})));
    QCOMPARE(f.project.symbols(), QList<SymbolPtr>{a->symbol()});
    QCOMPARE(f.rootChildren(), QList<GraphicNodePtr>{twin});
    f.stack.undo();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(f.rootChildren(), (QList<GraphicNodePtr>{a, twin}));
}

// Deleting a group also removes the symbols that were placed only inside it, while those of its
// neighbours stay.
void TestDeleteCommand::deletedGroupTakesItsOwnItems()
{
    CommandFixture f;
    const GraphicDataPtr keep = f.placeRect(0, 0);
    const GraphicDataPtr a = f.placeRect(20, 0);
    const GraphicDataPtr b = f.placeRect(40, 0);
    const GraphicDataPtr last = f.placeRect(60, 0);
    // Forming the group takes its children out of the root, which leaves two nodes there.
    // Inserting at index 1 therefore puts the group between them.
    const GraphicGroupPtr group = GraphicGroup::createGroup(nullptr, {a, b});
    f.project.insertGraphicData(1, group);
    const QList<GraphicNodePtr> before = f.rootChildren();
    const QList<SymbolPtr> symbolsBefore = f.project.symbols();

    f.stack.push(new DeleteCommand(&f.project, f.itemsOf({group})));
    QCOMPARE(f.project.symbols(), (QList<SymbolPtr>{keep->symbol(), last->symbol()}));
    f.stack.undo();
    QCOMPARE(f.project.symbols(), symbolsBefore);
    QCOMPARE(f.rootChildren(), before);
    // The test holds the group throughout, so this checks that the same group object has its
    // children back in their old order.
    QCOMPARE(group->children(), (QList<GraphicNodePtr>{a, b}));
}

void TestDeleteCommand::symbolWithoutPlacementGoesAlone()
{
    CommandFixture f;
    const GraphicDataPtr a = f.placeRect(0, 0);
    const SymbolPtr lonely = CanvasFixture::rectSymbol(QRectF(0, 0, 5, 5));
    // Index 0 puts the unplaced symbol ahead of the placed one, so an undo that merely appended it
    // would fail the last comparison.
    f.project.insertSymbol(lonely, 0);
    f.events.clear();

    // Nothing on the canvas stands for this symbol, so the command is given the symbol itself
    // rather than a list of items.
    f.stack.push(new DeleteSymbolCommand(&f.project, lonely));
    QCOMPARE(f.project.symbols(), QList<SymbolPtr>{a->symbol()});
    QCOMPARE(f.rootChildren(), QList<GraphicNodePtr>{a});
    QCOMPARE(f.eventCount(ProjectEvent::SymbolsRemoved), 1);
    f.stack.undo();
    QCOMPARE(f.project.symbols(), (QList<SymbolPtr>{lonely, a->symbol()}));
}

// Deleting a symbol placed inside a group dissolves that group, even though two other children
// remain. They move to the root, and the undo has to form the group again around all three.
void TestDeleteCommand::symbolInsideGroupOfThree()
{
    CommandFixture f;
    const GraphicDataPtr front = f.placeRect(100, 100);
    const GraphicDataPtr a = f.placeRect(0, 0);
    const GraphicDataPtr target = f.placeRect(20, 0);
    const GraphicDataPtr c = f.placeRect(40, 0);
    const GraphicDataPtr back = f.placeRect(100, 150);
    const GraphicGroupPtr group = GraphicGroup::createGroup(nullptr, {a, target, c});
    f.project.insertGraphicData(1, group);
    const QList<GraphicNodePtr> before = f.rootChildren();
    const QList<SymbolPtr> symbolsBefore = f.project.symbols();
    // The survivor changes parent when the group dissolves, but its place in the scene must stay
    // the same.
    const QRectF aBounds = a->sceneBoundingRect();

    f.stack.push(new DeleteSymbolCommand(&f.project, target->symbol()));
    // The root goes from front, group, back to front, back, a, c: released children go behind
    // everything else, in their order within the group.
    QCOMPARE(f.rootChildren(), (QList<GraphicNodePtr>{front, back, a, c}));
    QCOMPARE(a->sceneBoundingRect(), aBounds);
    QVERIFY(!f.project.symbols().contains(target->symbol()));
    QVERIFY(!group->parent());

    f.stack.undo();
    // The group is formed again where it stood, not at the back.
    QCOMPARE(f.rootChildren(), before);
    QCOMPARE(group->children(), (QList<GraphicNodePtr>{a, target, c}));
    QCOMPARE(f.project.symbols(), symbolsBefore);
}

// The deleted symbol sits two groups deep, so both groups have to dissolve, and the undo must
// rebuild them with the same nesting, order and angles.
void TestDeleteCommand::symbolInsideNestedGroups()
{
    CommandFixture f;
    const GraphicDataPtr front = f.placeRect(100, 100);
    const GraphicDataPtr x = f.placeRect(0, 0);
    const GraphicDataPtr target = f.placeRect(20, 0);
    const GraphicDataPtr y = f.placeRect(40, 0);
    const GraphicDataPtr back = f.placeRect(100, 150);
    const GraphicGroupPtr inner = GraphicGroup::createGroup(nullptr, {x, target});
    // The three angles differ, so losing any of them changes the sum: x has 5 of its own, 15 from
    // the inner group and 30 from the outer one, 50 in all.
    inner->addRotateAngle(15);
    const GraphicGroupPtr outer = GraphicGroup::createGroup(nullptr, {inner, y});
    outer->addRotateAngle(30);
    x->addRotateAngle(5);
    f.project.insertGraphicData(1, outer);
    const QList<GraphicNodePtr> before = f.rootChildren();
    const QList<SymbolPtr> symbolsBefore = f.project.symbols();

    f.stack.push(new DeleteSymbolCommand(&f.project, target->symbol()));
    // The order is that of dissolving from the outside in: the outer group releases inner and y at
    // the back, then the inner group releases x behind y.
    QCOMPARE(f.rootChildren(), (QList<GraphicNodePtr>{front, back, y, x}));
    // x left both groups and so carries both their angles.
    QCOMPARE(x->rotatedAngle(), 50.0);
    // This node was only in the outer group, so it gains 30 and nothing from the inner one.
    QCOMPARE(y->rotatedAngle(), 30.0);

    for (int round = 0; round < 2; ++round) {
        f.stack.undo();
        QCOMPARE(f.rootChildren(), before);
        QCOMPARE(outer->children(), (QList<GraphicNodePtr>{inner, y}));
        QCOMPARE(inner->children(), (QList<GraphicNodePtr>{x, target}));
        QCOMPARE(x->rotatedAngle(), 5.0);
        QCOMPARE(y->rotatedAngle(), 0.0);
        QCOMPARE(f.project.symbols(), symbolsBefore);
        // A restored group needs its item on the canvas as well as its node in the tree.
        QVERIFY(f.itemOf(outer.data()));
        f.stack.redo();
        QCOMPARE(f.rootChildren(), (QList<GraphicNodePtr>{front, back, y, x}));
    }
}

// Both placements of the symbol share one group, which must be dissolved once, not once for each
// placement.
void TestDeleteCommand::twoPlacementsInOneGroupDissolveItOnce()
{
    CommandFixture f;
    const GraphicDataPtr target = f.placeRect(0, 0);
    const GraphicDataPtr twin
            = CanvasFixture::makeData(target->symbol(), QTransform::fromTranslate(30, 0));
    const GraphicDataPtr other = f.placeRect(60, 0);
    const GraphicGroupPtr group = GraphicGroup::createGroup(nullptr, {target, twin, other});
    f.project.addGraphicData(group);
    // Adding the group raised events of its own, which would spoil the count below.
    f.events.clear();

    f.stack.push(new DeleteSymbolCommand(&f.project, target->symbol()));
    // One ungroup (one event), the removal of both placements, the removal of the item.
    QCOMPARE(f.eventCount(ProjectEvent::GraphicDataAdded), 1);
    QCOMPARE(f.rootChildren(), QList<GraphicNodePtr>{other});
    f.stack.undo();
    QCOMPARE(f.rootChildren(), QList<GraphicNodePtr>{group});
    QCOMPARE(group->children(), (QList<GraphicNodePtr>{target, twin, other}));
}

// The stranger's placement is in the project but its symbol was never added to the symbol list.
// The command must then do nothing, and leave the placement alone too.
void TestDeleteCommand::symbolNotHeldIsRefused()
{
    CommandFixture f;
    const GraphicDataPtr a = f.placeRect(0, 0);
    const SymbolPtr stranger = CanvasFixture::rectSymbol(QRectF(0, 0, 5, 5));
    const GraphicDataPtr strangerPlacement = CanvasFixture::makeData(stranger, {});
    f.project.addGraphicData(strangerPlacement);
    f.events.clear();

    f.stack.push(new DeleteSymbolCommand(&f.project, stranger));
    // A refused command does not stay on the stack, so the user gets no undo step that changes
    // nothing.
    QCOMPARE(f.stack.count(), 0);
    QVERIFY(f.events.isEmpty());
    QCOMPARE(f.rootChildren(), (QList<GraphicNodePtr>{a, strangerPlacement}));
    QCOMPARE(f.project.symbols(), QList<SymbolPtr>{a->symbol()});
}

void TestDeleteCommand::deleteOfManyIsOneChange_data()
{
    QTest::addColumn<int>("count");
    // A placement is picked when its index divides evenly by this: 1 picks all, while 3 picks 0,
    // 3, 6 up to 297, which is 100 of 300.
    QTest::addColumn<int>("every");
    QTest::newRow("all-of-300") << 300 << 1;
    QTest::newRow("every-third-of-300") << 300 << 3;
    QTest::newRow("every-other-of-3000") << 3000 << 2;
}

// Deleting many placements, and undoing it, is one change of the document each way, whatever
// their number: the item list and the canvas are rebuilt once, not once per item. Items that
// stay (and one nobody places, between them) keep their places among those that come back.
void TestDeleteCommand::deleteOfManyIsOneChange()
{
    QFETCH(int, count);
    QFETCH(int, every);
    CommandFixture f;
    QList<SymbolPtr> symbols;
    QList<GraphicNodePtr> placed;
    QList<GraphicNodePtr> picked;
    for (int i = 0; i < count; ++i) {
        symbols.append(CanvasFixture::rectSymbol(QRectF(0, 0, 4, 4)));
        // Lays the placements out in rows of 50, 5 units apart, so the 4-unit squares do not
        // touch. Index 123 lands at x 115, y 10.
        placed.append(CanvasFixture::makeData(symbols.last(),
                                              QTransform::fromTranslate(i % 50 * 5, i / 50 * 5)));
        if (i % every == 0)
            picked.append(placed.last());
    }
    f.project.addSymbol(symbols);
    f.project.addGraphicData(placed);
    // The unplaced symbol goes in the middle of the list, so the undo has to restore a gap that
    // belongs to no placement.
    f.project.insertSymbol(CanvasFixture::rectSymbol(QRectF(0, 0, 5, 5)), count / 2);
    const QList<GraphicNodePtr> before = f.rootChildren();
    const QList<SymbolPtr> symbolsBefore = f.project.symbols();
    f.events.clear();

    f.stack.push(new DeleteCommand(&f.project, f.itemsOf(picked)));
    QCOMPARE(f.eventCount(ProjectEvent::GraphicDataRemoved), 1);
    QCOMPARE(f.eventCount(ProjectEvent::SymbolsRemoved), 1);
    // The unplaced item goes with them: nothing places it.
    QCOMPARE(f.project.symbols().size(), symbolsBefore.size() - picked.size() - 1);
    // Cleared again so that the counts below cover the undo alone.
    f.events.clear();

    f.stack.undo();
    QCOMPARE(f.eventCount(ProjectEvent::GraphicDataAdded), 1);
    QCOMPARE(f.eventCount(ProjectEvent::SymbolsAdded), 1);
    QCOMPARE(f.rootChildren(), before);
    QCOMPARE(f.project.symbols(), symbolsBefore);
    for (int i = 0; i < symbolsBefore.size(); ++i)
        QCOMPARE(symbolsBefore.at(i)->processOrder(), i);
}

// An item placed many times, each placement deep in groups: all the groups around it are
// dissolved, and that is told as one step each way, not once per group (each telling rebuilds
// the canvas and the list, so a paste of many deep placements made a row's delete quadratic).
void TestDeleteCommand::itemPlacedInDeepGroupsGoesInOneChange()
{
    // Each of the 30 placements sits in 12 groups, and each group adds one sibling, so 360 groups
    // dissolve and 360 siblings survive.
    constexpr int Placements = 30;
    constexpr int Depth = 12;
    CommandFixture f;
    const GraphicDataPtr first = f.placeRect(0, 0);
    const SymbolPtr target = first->symbol();
    // Takes away the placement but keeps the symbol in the project, since a symbol the project
    // does not hold would be refused.
    f.project.removeGraphicData(first);
    QList<GraphicNodePtr> outermost;
    QList<QList<GraphicNodePtr>> levels;
    for (int p = 0; p < Placements; ++p) {
        GraphicNodePtr inner
                = CanvasFixture::makeData(target, QTransform::fromTranslate(p * 20, 0));
        QList<GraphicNodePtr> groups;
        // Builds from the inside out: each pass wraps the previous result and a new sibling in a
        // group, which becomes the inner node of the next pass.
        for (int d = 0; d < Depth; ++d) {
            const GraphicDataPtr sibling
                    = CanvasFixture::makeData(CanvasFixture::rectSymbol(QRectF(0, 0, 3, 3)),
                                              QTransform::fromTranslate(p * 20, 20 + d * 5));
            f.project.addSymbol(sibling->symbol());
            GraphicGroupPtr group = GraphicGroup::createGroup(nullptr, {inner, sibling});
            group->addRotateAngle(d % 3 * 10);
            groups.append(group);
            inner = group;
        }
        // Index 0 is the innermost group of a placement and the last index its outermost, the one
        // added to the root.
        levels.append(groups);
        outermost.append(inner);
    }
    f.project.addGraphicData(outermost);
    const QList<SymbolPtr> symbolsBefore = f.project.symbols();
    f.events.clear();

    f.stack.push(new DeleteSymbolCommand(&f.project, target));
    QCOMPARE(f.eventCount(ProjectEvent::GraphicDataAdded), 1);
    QCOMPARE(f.rootChildren().size(), Placements * Depth);
    QVERIFY(!f.project.symbols().contains(target));
    for (const GraphicNodePtr &node : f.rootChildren())
        QVERIFY(f.itemOf(node.data()));

    for (int round = 0; round < 2; ++round) {
        f.events.clear();
        f.stack.undo();
        // The placements back at the top level, then the groups formed around them.
        QCOMPARE(f.eventCount(ProjectEvent::GraphicDataAdded), 2);
        QCOMPARE(f.rootChildren(), outermost);
        QCOMPARE(f.project.symbols(), symbolsBefore);
        for (int p = 0; p < Placements; ++p) {
            // Starts at 1 because the innermost group's first child is the placement itself; from
            // there on, each group must hold the next smaller one first.
            for (int d = 1; d < Depth; ++d)
                QCOMPARE(levels.at(p).at(d).staticCast<GraphicGroup>()->children().constFirst(),
                         levels.at(p).at(d - 1));
        }
        QVERIFY(f.itemOf(outermost.constFirst().data()));
        f.stack.redo();
        QCOMPARE(f.rootChildren().size(), Placements * Depth);
    }
}

// The Q_OBJECT class is declared in this .cpp, so the moc output has to be included here, after
// the class.
QTEST_MAIN(TestDeleteCommand)
#include "tst_deletecommand.moc"

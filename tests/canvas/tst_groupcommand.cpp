/*
 * Checks grouping and ungrouping through the undo stack: where nodes end up in the root order, how
 * rotation angles pass between a group and its children, and which events are raised. The two
 * commands mirror each other, so a child's angle drops by the group's angle on entering and rises
 * by it on leaving, while its bounds in the scene stay put. Each test has its own CommandFixture
 * and compares the state after a push, undo or redo with values known beforehand.
 */
#include "commandfixture.h"

#include <canvas/groupcommand.h>

#include <QTest>

namespace {

// Supplies the frame whose angle the new group takes over; everything else in it keeps its
// default.
Transform frameTurnedBy(double angle)
{
    Transform frame;
    frame.setAngle(angle);
    return frame;
}

} // namespace

class TestGroupCommand : public QObject
{
    Q_OBJECT

private slots:
    void groupingKeepsPlacesAndMovesAngles();
    void undoneGroupingRestoresTheStackingOrder();
    void undoneGroupIsFreedWithItsCommand();
    void ungroupGivesTheAngleBack();
    void eachStepIsOneEvent();
};

// Only the split of the angle changes: with the group at 30, a child at 0 becomes -30 and one at
// 10 becomes -20, so each sum is what it was.
void TestGroupCommand::groupingKeepsPlacesAndMovesAngles()
{
    CommandFixture f;
    const GraphicDataPtr a = f.placeRect(0, 0);
    const GraphicDataPtr b = f.placeRect(20, 0);
    const GraphicDataPtr c = f.placeRect(40, 0);
    const GraphicDataPtr d = f.placeRect(60, 0);
    b->addRotateAngle(10);
    const QList<QRectF> bounds{a->sceneBoundingRect(), b->sceneBoundingRect(),
                               c->sceneBoundingRect()};

    auto *command = new GroupCommand(&f.project, frameTurnedBy(30), f.itemsOf({a, b, c}));
    // The group exists as soon as the command is built, before the push fills it.
    const GraphicGroupPtr group = command->group();
    f.stack.push(command);

    // The new group goes behind the node that was left out, although its children stood in front
    // of it.
    QCOMPARE(f.rootChildren(), (QList<GraphicNodePtr>{d, group}));
    QCOMPARE(group->children(), (QList<GraphicNodePtr>{a, b, c}));
    QCOMPARE(group->rotatedAngle(), 30.0);
    QCOMPARE(a->rotatedAngle(), -30.0);
    QCOMPARE(b->rotatedAngle(), -20.0);
    QCOMPARE(c->rotatedAngle(), -30.0);
    QCOMPARE(
            (QList<QRectF>{a->sceneBoundingRect(), b->sceneBoundingRect(), c->sceneBoundingRect()}),
            bounds);
    QVERIFY(f.itemOf(group.data()));

    f.stack.undo();
    QCOMPARE(a->rotatedAngle(), 0.0);
    QCOMPARE(b->rotatedAngle(), 10.0);
    QCOMPARE(c->rotatedAngle(), 0.0);
    QVERIFY(!group->parent());
    // The undo empties the group, so the children have a single parent again.
    QCOMPARE(group->childCount(), 0);
}

// The picked nodes are not neighbours, so the undo must return each to its own index rather than
// put both back as a block.
void TestGroupCommand::undoneGroupingRestoresTheStackingOrder()
{
    CommandFixture f;
    QList<GraphicNodePtr> placed;
    for (int i = 0; i < 5; ++i)
        placed.append(f.placeRect(i * 20, 0));
    const QList<GraphicNodePtr> before = f.rootChildren();

    // Selected back first, with one left between them.
    f.stack.push(new GroupCommand(&f.project, Transform(), f.itemsOf({placed[3], placed[1]})));
    for (int round = 0; round < 2; ++round) {
        f.stack.undo();
        QCOMPARE(f.rootChildren(), before);
        f.stack.redo();
        // Of five nodes two are grouped, which leaves three and the group.
        QCOMPARE(f.rootChildren().size(), 4);
    }
}

void TestGroupCommand::undoneGroupIsFreedWithItsCommand()
{
    CommandFixture f;
    const GraphicDataPtr a = f.placeRect(0, 0);
    const GraphicDataPtr b = f.placeRect(20, 0);
    // A weak pointer watches the group without keeping it alive.
    QWeakPointer<GraphicNode> watch;
    {
        auto *command = new GroupCommand(&f.project, Transform(), f.itemsOf({a, b}));
        watch = command->group();
        f.stack.push(command);
    }
    f.stack.undo();
    f.events.clear(); // events hold what they name
    // Pushing after an undo drops the undone command from the stack, and the last strong reference
    // to its group goes with it.
    f.stack.push(new GroupCommand(&f.project, Transform(), f.itemsOf({a, b})));
    QVERIFY(watch.isNull());
}

void TestGroupCommand::ungroupGivesTheAngleBack()
{
    CommandFixture f;
    const GraphicDataPtr front = f.placeRect(100, 100);
    const GraphicDataPtr a = f.placeRect(0, 0);
    const GraphicDataPtr b = f.placeRect(20, 0);
    const GraphicDataPtr back = f.placeRect(100, 150);
    const GraphicGroupPtr group = GraphicGroup::createGroup(nullptr, {a, b});
    group->addRotateAngle(45);
    // Cancels the group's 45, so this child comes out at 0 while its sibling, at 0 inside, comes
    // out at 45.
    a->addRotateAngle(-45);
    f.project.insertGraphicData(1, group);
    const QList<GraphicNodePtr> before = f.rootChildren();
    const QRectF aBounds = a->sceneBoundingRect();

    // Here the command is built from the group's canvas item; the event test builds it from the
    // node.
    f.stack.push(new UngroupCommand(&f.project,
                                    static_cast<GraphicsItemGroup *>(f.itemOf(group.data()))));
    QCOMPARE(f.rootChildren(), (QList<GraphicNodePtr>{front, back, a, b}));
    QCOMPARE(a->rotatedAngle(), 0.0);
    QCOMPARE(b->rotatedAngle(), 45.0);
    QCOMPARE(a->sceneBoundingRect(), aBounds);
    QVERIFY(!group->parent());

    group->setSceneTransform(QTransform::fromTranslate(7, 7)); // empty: moves nothing
    f.stack.undo();
    QCOMPARE(f.rootChildren(), before);
    QCOMPARE(group->children(), (QList<GraphicNodePtr>{a, b}));
    // The transform set while the group was detached must not survive the undo, or the children
    // would come back under a shifted group.
    QCOMPARE(group->sceneTransform(), QTransform());
    QCOMPARE(a->rotatedAngle(), -45.0);
    QCOMPARE(b->rotatedAngle(), 0.0);
    QCOMPARE(a->sceneBoundingRect(), aBounds);
}

// Each push, undo and redo must raise a single event that names the nodes which arrive in the
// root: the group when it is formed, its children when it is dissolved.
void TestGroupCommand::eachStepIsOneEvent()
{
    CommandFixture f;
    const GraphicDataPtr a = f.placeRect(0, 0);
    const GraphicDataPtr b = f.placeRect(20, 0);
    auto *group = new GroupCommand(&f.project, Transform(), f.itemsOf({a, b}));
    const GraphicGroupPtr node = group->group();

    // Clears the events after checking, ready for the next step. A failed QCOMPARE returns from
    // the lambda only, so the test runs on with the old events still in the list.
    const auto expectOne = [&](const QList<GraphicNodePtr> &nodes) {
        QCOMPARE(f.events.size(), 1);
        QCOMPARE(f.events.constFirst().kind, int(ProjectEvent::GraphicDataAdded));
        QCOMPARE(f.events.constFirst().nodes, nodes);
        f.events.clear();
    };
    f.events.clear();
    f.stack.push(group);
    expectOne({node});
    f.stack.undo();
    expectOne({a, b});
    f.stack.redo();
    expectOne({node});

    f.stack.push(new UngroupCommand(&f.project, node));
    expectOne({a, b});
    f.stack.undo();
    expectOne({node});
}

QTEST_MAIN(TestGroupCommand)
#include "tst_groupcommand.moc"

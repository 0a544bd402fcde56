/*
 * Checks that lining up and spreading out selected items moves the placements in the document and
 * the canvas items together, and that undo and redo keep the two in step. A test places rectangles
 * in a project, calls rebuild() to give them canvas items, selects those and pushes an
 * AlignmentCommand, which the undo stack runs at once. Results are read from two sides: from the
 * canvas item through boxOf(), and from the document through placedBox() or the placement itself.
 * The plain fixture does not follow the document, so a test must rebuild before it asks for an
 * item.
 */
#include "canvasfixture.h"

#include <canvas/alignmentcommand.h>

#include <QTest>

#include <cmath>

namespace {

// Looks the item up anew by its placement, so it still works after rebuild() has replaced the
// items. A placement with no item gives a null rectangle, which fails a comparison with a real box
// instead of crashing.
QRectF boxOf(CanvasFixture &f, const GraphicDataPtr &data)
{
    GraphicsItem *item = f.itemOf(data.data());
    return item ? item->confrontationBoundingRect() : QRectF();
}

// The document's own idea of where the artwork is, independent of canvas items.
QRectF placedBox(const GraphicDataPtr &data)
{
    return data->sceneTransform().mapRect(data->symbol()->imageData()->boundingRect());
}

// Compares the four edges with an absolute tolerance, which still leaves room at an edge of 0,
// where a relative one would not. Turned items go through sines and cosines, so boxes that should
// be equal may differ in the last digits.
bool near(const QRectF &a, const QRectF &b)
{
    constexpr double Tolerance = 1e-9;
    return std::abs(a.left() - b.left()) <= Tolerance && std::abs(a.top() - b.top()) <= Tolerance
           && std::abs(a.right() - b.right()) <= Tolerance
           && std::abs(a.bottom() - b.bottom()) <= Tolerance;
}

} // namespace

// Qt Test runs the private slots as tests and takes a slot of the same name with _data at the end
// as the source of rows. The two names must stay in step, or QFETCH finds no data.
class TestAlignmentCommand : public QObject
{
    Q_OBJECT

private slots:
    void align_data();
    void align();
    void distribute_data();
    void distribute();
    void distributeTwoMovesNothing();
    void undoRestoresExactTransforms();
    void undoAfterItemsWereRebuilt();
    void alignTurnedSelection_data();
    void alignTurnedSelection();
};

void TestAlignmentCommand::align_data()
{
    QTest::addColumn<int>("align");
    QTest::addColumn<QRectF>("first");
    QTest::addColumn<QRectF>("second");
    // Reference (0, 0, 300, 200); boxes (10, 20, 10, 10) and (50, 60, 20, 40).
    QTest::newRow("left") << int(AlignmentCommand::AlignLeft) << QRectF(0, 20, 10, 10)
                          << QRectF(0, 60, 20, 40);
    // The right edges meet at 300: 300 - 10 = 290 and 300 - 20 = 280.
    QTest::newRow("right") << int(AlignmentCommand::AlignRight) << QRectF(290, 20, 10, 10)
                           << QRectF(280, 60, 20, 40);
    QTest::newRow("top") << int(AlignmentCommand::AlignTop) << QRectF(10, 0, 10, 10)
                         << QRectF(50, 0, 20, 40);
    QTest::newRow("bottom") << int(AlignmentCommand::AlignBottom) << QRectF(10, 190, 10, 10)
                            << QRectF(50, 160, 20, 40);
    // The middle is x = 150, and half of each width is taken off: 150 - 5 = 145 and 150 - 10 =
    // 140.
    QTest::newRow("horizontal centre") << int(AlignmentCommand::AlignHCenter)
                                       << QRectF(145, 20, 10, 10) << QRectF(140, 60, 20, 40);
    QTest::newRow("vertical centre") << int(AlignmentCommand::AlignVCenter)
                                     << QRectF(10, 95, 10, 10) << QRectF(50, 80, 20, 40);
    QTest::newRow("centre") << int(AlignmentCommand::AlignCenter) << QRectF(145, 95, 10, 10)
                            << QRectF(140, 80, 20, 40);
}

void TestAlignmentCommand::align()
{
    QFETCH(int, align);
    QFETCH(QRectF, first);
    QFETCH(QRectF, second);
    CanvasFixture f;
    const GraphicDataPtr a = f.place(CanvasFixture::rectSymbol(QRectF(10, 20, 10, 10)));
    const GraphicDataPtr b = f.place(CanvasFixture::rectSymbol(QRectF(50, 60, 20, 40)));
    // place() only adds to the document; without this step itemOf() would find nothing and the
    // selection would hold null pointers.
    f.rebuild();
    const QList<GraphicsItem *> items{f.itemOf(a.data()), f.itemOf(b.data())};
    f.controller->selectItems(items);

    // push() calls redo() at once, so the result can be checked straight after it. The stack owns
    // the command from here on.
    f.stack.push(new AlignmentCommand(items, f.controller, AlignmentCommand::Align(align),
                                      QRectF(0, 0, 300, 200)));
    QCOMPARE(boxOf(f, a), first);
    QCOMPARE(boxOf(f, b), second);
    QCOMPARE(placedBox(a), first);
    QCOMPARE(placedBox(b), second);
    QCOMPARE(f.controller->selectedItems().size(), 2);
    // The scene finds the items where they went, and again where they were after undo.
    GraphicsItem *itemA = f.itemOf(a.data());
    GraphicsItem *itemB = f.itemOf(b.data());
    QVERIFY(f.scene.items(first.center()).contains(itemA));
    QVERIFY(f.scene.items(second.center()).contains(itemB));
    f.stack.undo();
    QVERIFY(f.scene.items(QPointF(15, 25)).contains(itemA));
    QVERIFY(f.scene.items(QPointF(60, 80)).contains(itemB));
    // Only the first item is tested for absence. In the vertical centre row the second one's
    // centre was (60, 100), which lies on the bottom edge of its starting box, y 60 to 100.
    QVERIFY(!f.scene.items(first.center()).contains(itemA));
}

void TestAlignmentCommand::distribute_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::newRow("horizontal") << true;
    QTest::newRow("vertical") << false;
}

void TestAlignmentCommand::distribute()
{
    QFETCH(bool, horizontal);
    CanvasFixture f;
    // Widths 10, 20 and 30 in a muddled order; across 100 from 0 the gap is 20.
    const auto rect = [horizontal](double at, double size) {
        return horizontal ? QRectF(at, 5, size, 8) : QRectF(5, at, 8, size);
    };
    const GraphicDataPtr wide = f.place(CanvasFixture::rectSymbol(rect(40, 30)));
    const GraphicDataPtr narrow = f.place(CanvasFixture::rectSymbol(rect(-20, 10)));
    const GraphicDataPtr middle = f.place(CanvasFixture::rectSymbol(rect(5, 20)));
    f.rebuild();
    // The widest comes first in the list but last on the axis, so the result shows that positions
    // (-20, 5, 40) decide the order, not the selection.
    const QList<GraphicsItem *> items{f.itemOf(wide.data()), f.itemOf(narrow.data()),
                                      f.itemOf(middle.data())};
    f.controller->selectItems(items);
    const QRectF reference = horizontal ? QRectF(0, 0, 100, 50) : QRectF(0, 0, 50, 100);
    f.stack.push(new AlignmentCommand(items, f.controller,
                                      horizontal ? AlignmentCommand::DistributeHorizontal
                                                 : AlignmentCommand::DistributeVertical,
                                      reference));
    const auto start = [horizontal](const QRectF &box) {
        return horizontal ? box.left() : box.top();
    };
    QCOMPARE(start(placedBox(narrow)), 0.0);
    // The middle one starts after the narrow one and a gap, 0 + 10 + 20 = 30; the wide one at 30 +
    // 20 + 20 = 70, which ends it at 100.
    QCOMPARE(start(placedBox(middle)), 30.0);
    QCOMPARE(start(placedBox(wide)), 70.0);
    QCOMPARE(start(boxOf(f, wide)), 70.0);
    // The other axis stays.
    QCOMPARE(horizontal ? placedBox(wide).top() : placedBox(wide).left(), 5.0);
}

void TestAlignmentCommand::distributeTwoMovesNothing()
{
    CanvasFixture f;
    const GraphicDataPtr a = f.place(CanvasFixture::rectSymbol(QRectF(10, 10, 10, 10)));
    const GraphicDataPtr b = f.place(CanvasFixture::rectSymbol(QRectF(40, 10, 10, 10)));
    f.rebuild();
    const QList<GraphicsItem *> items{f.itemOf(a.data()), f.itemOf(b.data())};
    f.controller->selectItems(items);
    f.stack.push(new AlignmentCommand(items, f.controller, AlignmentCommand::DistributeHorizontal,
                                      QRectF(0, 0, 300, 200)));
    // The command stays on the stack though nothing moved. Spread to the ends of the reference,
    // the boxes would have started at 0 and 290.
    QCOMPARE(f.stack.count(), 1);
    QCOMPARE(placedBox(a), QRectF(10, 10, 10, 10));
    QCOMPARE(f.controller->selectedItems().size(), 2);
    f.stack.undo();
    QCOMPARE(f.controller->selectedItems().size(), 2);
}

void TestAlignmentCommand::undoRestoresExactTransforms()
{
    CanvasFixture f;
    QTransform turned;
    // Each call puts its step in front of the earlier ones, so a point is scaled first, then
    // turned, then shifted. The matrix is full of rounded values, and taking a shift back off it
    // could miss the start by a last digit.
    turned.translate(33.3, 12.7).rotate(17).scale(1.3, 0.7);
    const GraphicDataPtr a = f.place(CanvasFixture::rectSymbol(QRectF(0, 0, 10, 10)), turned);
    const GraphicDataPtr b = f.place(CanvasFixture::rectSymbol(QRectF(60, 60, 10, 10)));
    f.rebuild();
    const QList<GraphicsItem *> items{f.itemOf(a.data()), f.itemOf(b.data())};
    f.controller->selectItems(items);
    const QTransform beforeB = b->sceneTransform();
    f.stack.push(new AlignmentCommand(items, f.controller, AlignmentCommand::AlignCenter,
                                      QRectF(0, 0, 300, 200)));
    // Without a real move the undo check below would pass for a command that does nothing.
    QVERIFY(a->sceneTransform() != turned);
    f.stack.undo();
    QCOMPARE(a->sceneTransform(), turned);
    QCOMPARE(b->sceneTransform(), beforeB);
    QCOMPARE(boxOf(f, b), placedBox(b));
    f.stack.redo();
    QCOMPARE(boxOf(f, b).center(), QPointF(150, 100));
}

void TestAlignmentCommand::undoAfterItemsWereRebuilt()
{
    // Align, then something rebuilds every canvas item (a paste), then undo: the command must
    // not touch the items it moved, which are gone.
    CanvasFixture f;
    const GraphicDataPtr a = f.place(CanvasFixture::rectSymbol(QRectF(10, 20, 10, 10)));
    const GraphicDataPtr b = f.place(CanvasFixture::rectSymbol(QRectF(50, 60, 20, 40)));
    f.rebuild();
    const QList<GraphicsItem *> items{f.itemOf(a.data()), f.itemOf(b.data())};
    f.controller->selectItems(items);
    f.stack.push(new AlignmentCommand(items, f.controller, AlignmentCommand::AlignLeft,
                                      QRectF(0, 0, 300, 200)));
    // This deletes the items the command was given, so the pointers in the list above dangle from
    // here on. Later checks have to find their items through boxOf().
    f.rebuild();
    QCOMPARE(boxOf(f, a), QRectF(0, 20, 10, 10));

    f.stack.undo();
    QCOMPARE(placedBox(a), QRectF(10, 20, 10, 10));
    QCOMPARE(boxOf(f, a), QRectF(10, 20, 10, 10));
    QCOMPARE(boxOf(f, b), QRectF(50, 60, 20, 40));
    f.rebuild();
    f.stack.redo();
    QCOMPARE(boxOf(f, b), QRectF(0, 60, 20, 40));
    QCOMPARE(placedBox(b), QRectF(0, 60, 20, 40));
}

void TestAlignmentCommand::alignTurnedSelection_data()
{
    QTest::addColumn<int>("align");
    QTest::addColumn<double>("angleB");
    // Turned alike the frame turns with the items, so every item's shift has to be carried
    // through a frame that is itself turned and changes size; turned otherwise it stands
    // upright.
    QTest::newRow("left, turned alike") << int(AlignmentCommand::AlignLeft) << 30.0;
    QTest::newRow("bottom, turned alike") << int(AlignmentCommand::AlignBottom) << 30.0;
    QTest::newRow("centre, turned alike") << int(AlignmentCommand::AlignCenter) << 30.0;
    QTest::newRow("spread, turned alike") << int(AlignmentCommand::DistributeHorizontal) << 30.0;
    QTest::newRow("left, turned otherwise") << int(AlignmentCommand::AlignLeft) << 0.0;
    QTest::newRow("top, turned otherwise") << int(AlignmentCommand::AlignTop) << 0.0;
}

void TestAlignmentCommand::alignTurnedSelection()
{
    QFETCH(int, align);
    QFETCH(double, angleB);
    CanvasFixture f;
    const auto turned = [](double x, double y, double angle) {
        // A point is turned before it is shifted, so the rectangle turns about its own top-left
        // corner, which lands on (x, y). The first one, 20 by 10 at (40, 30), gets its left edge
        // at 40 - 10 * sin 30 = 35.
        QTransform t = QTransform::fromTranslate(x, y);
        t.rotate(angle);
        return t;
    };
    const QList<QPointF> places{{40, 30}, {120, 90}, {200, 50}};
    QList<GraphicDataPtr> nodes;
    QList<QTransform> before;
    for (qsizetype i = 0; i < places.size(); ++i) {
        const double angle = i == 1 ? angleB : 30.0;
        nodes.append(f.place(CanvasFixture::rectSymbol(QRectF(0, 0, 20 + 10 * i, 10)),
                             turned(places.at(i).x(), places.at(i).y(), angle)));
        nodes.last()->addRotateAngle(angle);
        before.append(nodes.last()->sceneTransform());
    }
    f.rebuild();
    QList<GraphicsItem *> items;
    for (const GraphicDataPtr &node : nodes)
        items.append(f.itemOf(node.data()));
    f.controller->selectItems(items);
    // The frame's angle is 30 when all are turned alike and 0 when it stands upright. Comparing
    // with angleB works because the mixed rows use 0; another mixed angle would need its own
    // expected value.
    QCOMPARE(f.controller->currentRotate(), angleB);

    const QRectF reference(0, 0, 300, 200);
    f.stack.push(
            new AlignmentCommand(items, f.controller, AlignmentCommand::Align(align), reference));
    QList<QRectF> boxes;
    for (const GraphicDataPtr &node : nodes) {
        // The canvas shows each item where its placement went.
        boxes.append(node->confrontationBoundingRect());
        QVERIFY(near(boxOf(f, node), boxes.last()));
    }
    for (const QRectF &box : std::as_const(boxes)) {
        // The spread has no case here and is checked below. A row for another alignment needs its
        // own case, or the loop passes without checking its edges.
        switch (align) {
        case AlignmentCommand::AlignLeft:
            QCOMPARE(box.left(), reference.left());
            break;
        case AlignmentCommand::AlignTop:
            QCOMPARE(box.top(), reference.top());
            break;
        case AlignmentCommand::AlignBottom:
            QCOMPARE(box.bottom(), reference.bottom());
            break;
        case AlignmentCommand::AlignCenter:
            QCOMPARE(box.center(), reference.center());
            break;
        }
    }
    // The nodes were placed from left to right, at x 40, 120 and 200, so list order is also the
    // order on the axis. The boxes are about 22.3, 31.0 and 39.6 wide, which leaves two gaps of
    // about 103.5 in 300.
    if (align == AlignmentCommand::DistributeHorizontal) {
        QCOMPARE(boxes.first().left(), reference.left());
        QCOMPARE(boxes.last().right(), reference.right());
        QCOMPARE(boxes.at(1).left() - boxes.at(0).right(),
                 boxes.at(2).left() - boxes.at(1).right());
    }
    // The frame is measured around where the items went, as selecting them again would.
    const Transform frame = f.controller->controlTransform();
    // Selecting again measures the frame afresh, so a frame left stale by the command would differ
    // from the copy taken just before.
    f.controller->selectItems(items);
    QVERIFY(near(f.controller->controlTransform().rect(), frame.rect()));
    QCOMPARE(f.controller->currentRotate(), angleB);

    f.stack.undo();
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        QCOMPARE(nodes.at(i)->sceneTransform(), before.at(i));
        QVERIFY(near(boxOf(f, nodes.at(i)), nodes.at(i)->confrontationBoundingRect()));
    }
    f.stack.redo();
    for (qsizetype i = 0; i < nodes.size(); ++i)
        QVERIFY(near(boxOf(f, nodes.at(i)), boxes.at(i)));
}

// Makes the application object that the view needs before the tests run. The test class is
// declared in a source file, so its moc output has to be included below.
QTEST_MAIN(TestAlignmentCommand)
#include "tst_alignmentcommand.moc"

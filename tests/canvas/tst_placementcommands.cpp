/*
 * Checks the undo commands that put artwork on the canvas: importing new symbols, dropping a
 * symbol at a point, and pasting copies, also after a delete. A test sets up a fixture with a
 * project, a scene and an undo stack, pushes a command and then looks at the project's symbols,
 * the root group's children and the recorded events. QUndoStack::push runs the command's redo, so
 * pushing is what applies it. Undo and redo must then lead back to the same lists, and weak
 * pointers show whether a command that has left the history lets go of what it held.
 */
#include "commandfixture.h"

#include <canvas/copycommand.h>
#include <canvas/deletecommand.h>
#include <canvas/loadcommand.h>

#include <QImage>
#include <QTest>

#include <cmath>

namespace {

// Compares per axis, not by distance, so a point may be off by the tolerance in x and in y at once
// and still pass.
bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-6)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// Width and height are in pixels; the size on the canvas follows from the scale of the placement.
SymbolPtr rasterSymbol(int width, int height)
{
    // QImage leaves its pixels uninitialised, so the fill below is needed for a defined picture.
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(Qt::black);
    return SymbolPtr::create(new RasterImageData(picture), QStringLiteral("picture"));
}

} // namespace

// Every slot makes its own CommandFixture, so no test depends on another having run. QtTest pairs
// a slot with the one of the same name ending in _data and runs it once per row.
class TestPlacementCommands : public QObject
{
    Q_OBJECT

private slots:
    void importGoesOnTopAndComesBackOnTop();
    void undoneImportLeavesNothing();
    void dropCentresTheTightBounds_data();
    void dropCentresTheTightBounds();
    void undoneDropIsFreedWithItsCommand();
    void pasteOfHeldItemsAddsNoItems();
    void pasteAfterDeletingEveryPlacementBringsTheItemBackOnce();
    void pastePositions_data();
    void pastePositions();
    void pastedGroupKeepsItsStructure();
    void pastedCopyStartsUpright();
};

void TestPlacementCommands::importGoesOnTopAndComesBackOnTop()
{
    CommandFixture f;
    // Two earlier placements give the import something to go on top of, and their two symbols make
    // the later index checks meaningful.
    f.placeRect(0, 0);
    f.placeRect(20, 0);
    const SymbolPtr a = CanvasFixture::rectSymbol(QRectF(0, 0, 5, 5));
    const SymbolPtr b = CanvasFixture::rectSymbol(QRectF(0, 0, 5, 5));
    const GraphicGroupPtr node = GraphicGroup::createGroup(
            nullptr, {CanvasFixture::makeData(a, {}), CanvasFixture::makeData(b, {})});

    f.stack.push(new AddSymboslAndNodeCommand(&f.project, {a, b}, node));
    // The first child is the topmost one, so an import shows up at the front of the list.
    QCOMPARE(f.rootChildren().constFirst(), GraphicNodePtr(node));
    // The first two symbols belong to the rectangles placed above; mid(2) leaves the imported
    // ones, in the order they were given.
    QCOMPARE(f.project.symbols().mid(2), (QList<SymbolPtr>{a, b}));
    QVERIFY(f.itemOf(node.data()));

    f.stack.undo();
    QCOMPARE(f.rootChildren().size(), 2);
    QCOMPARE(f.project.symbols().size(), 2);
    // The node itself is still alive through the local pointer, so this checks that the scene
    // dropped its item, not that the node died.
    QVERIFY(!f.itemOf(node.data()));

    // Something else went on top meanwhile; the redone import still comes back on top.
    f.project.insertGraphicData(0, CanvasFixture::makeData(f.project.symbols().first(), {}));
    // Redo must put the node at the front again rather than at a remembered index, since the list
    // has grown by one since the undo.
    f.stack.redo();
    QCOMPARE(f.rootChildren().constFirst(), GraphicNodePtr(node));
    QCOMPARE(f.project.symbols().mid(2), (QList<SymbolPtr>{a, b}));
    // The order counts from zero: a is the third symbol after the two rectangles, hence 2.
    QCOMPARE(a->processOrder(), 2);
}

void TestPlacementCommands::undoneImportLeavesNothing()
{
    // An import that is undone and then dropped from the history is reclaimed: nothing else
    // holds its items or its node.
    CommandFixture f;
    QWeakPointer<Symbol> watchSymbol;
    QWeakPointer<GraphicNode> watchNode;
    {
        // These strong pointers end with the block. After it the weak pointers tell whether
        // something other than this test keeps the symbol and the node alive.
        const SymbolPtr a = CanvasFixture::rectSymbol(QRectF(0, 0, 5, 5));
        const GraphicDataPtr node = CanvasFixture::makeData(a, {});
        watchSymbol = a;
        watchNode = node;
        f.stack.push(new AddSymboslAndNodeCommand(&f.project, {a}, node));
    }
    f.stack.undo();
    // The undone command is still on the stack and must keep its symbol, or a redo would have
    // nothing to add.
    QVERIFY(!watchSymbol.isNull());
    f.events.clear(); // events hold what they name
    // Pushing after an undo makes QUndoStack delete the commands that could have been redone,
    // which is what releases the first import.
    f.stack.push(new AddSymboslAndNodeCommand(
            &f.project, {}, CanvasFixture::makeData(CanvasFixture::rectSymbol({0, 0, 1, 1}), {})));
    QVERIFY(watchSymbol.isNull());
    QVERIFY(watchNode.isNull());
}

void TestPlacementCommands::dropCentresTheTightBounds_data()
{
    QTest::addColumn<bool>("raster");
    QTest::addColumn<double>("scale");
    QTest::newRow("picture-at-a-tenth") << true << 0.1;
    QTest::newRow("vector-at-its-size") << false << 1.0;
}

void TestPlacementCommands::dropCentresTheTightBounds()
{
    QFETCH(bool, raster);
    QFETCH(double, scale);
    CommandFixture f;
    // The vector rectangle starts at (3, 4), so its centre is (23, 14) and not half its size. A
    // drop that ignored that offset would miss the target by (3, 4). The picture measures 200 by
    // 80 pixels, which is 20 by 8 at a scale of 0.1.
    const SymbolPtr symbol
            = raster ? rasterSymbol(200, 80) : CanvasFixture::rectSymbol(QRectF(3, 4, 40, 20));
    // With the symbol already in the project, the drop has to add a placement without adding the
    // symbol again; the count of 1 below relies on this.
    f.place(symbol, QTransform::fromTranslate(200, 200));

    auto *command = new InstantiateCommand(&f.project, symbol, QPointF(100, 50));
    // The shared pointer is taken before the stack owns the command, and it keeps the placement
    // readable after the undo.
    const GraphicDataPtr placement = command->primaryItem();
    f.stack.push(command);

    QCOMPARE(f.rootChildren().constFirst(), GraphicNodePtr(placement));
    QCOMPARE(placement->sceneTransform().m11(), scale);
    QCOMPARE(placement->sceneTransform().m22(), scale);
    // The centre is measured on the tight bounds, because bounds with a margin or a pen width
    // could be centred while the artwork is not.
    QVERIFY(near(placement->confrontationBoundingRect().center(), QPointF(100, 50)));
    QCOMPARE(f.project.symbols().size(), 1);

    f.stack.undo();
    QCOMPARE(f.rootChildren().size(), 1);
    // An undone placement must have no parent left, or it would still point into the group it was
    // taken out of.
    QVERIFY(!placement->parent());
}

void TestPlacementCommands::undoneDropIsFreedWithItsCommand()
{
    CommandFixture f;
    const GraphicDataPtr original = f.placeRect(0, 0);
    QWeakPointer<GraphicNode> undone;
    {
        auto *command = new InstantiateCommand(&f.project, original->symbol(), {10, 10});
        // Assigned to a weak pointer, so the command's own reference stays the one under test.
        undone = command->primaryItem();
        f.stack.push(command);
    }
    f.stack.undo();
    f.events.clear(); // events hold what they name
    // This push discards the undone drop, and with it the last holder of its placement.
    f.stack.push(new InstantiateCommand(&f.project, original->symbol(), {20, 20}));
    QVERIFY(undone.isNull());

    // Clearing the stack while the drop is done leaves the placement to the document.
    const GraphicNodePtr done = f.rootChildren().constFirst();
    QWeakPointer<GraphicNode> watch = done;
    // QUndoStack::clear deletes the commands without undoing them, so a command that is done must
    // not take its placement along.
    f.stack.clear();
    QVERIFY(!watch.isNull());
    QCOMPARE(f.rootChildren().constFirst(), done);
}

void TestPlacementCommands::pasteOfHeldItemsAddsNoItems()
{
    CommandFixture f;
    const GraphicDataPtr a = f.placeRect(0, 0);
    f.events.clear();
    auto *paste = new PasteCommand({a->copy()}, &f.project, &f.scene, InPlace);
    // The symbol of a is already in the project, so the command has none to bring along.
    QVERIFY(paste->symbols().isEmpty());
    f.stack.push(paste);

    QCOMPARE(f.project.symbols().size(), 1);
    QCOMPARE(f.rootChildren().size(), 2);
    // Two events are expected even with no new symbol: an empty SymbolsAdded first, then
    // GraphicDataAdded. Listeners can rely on symbols being announced before the placements that
    // use them.
    QCOMPARE(f.events.size(), 2);
    QCOMPARE(f.events.at(0).kind, int(ProjectEvent::SymbolsAdded));
    QVERIFY(f.events.at(0).symbols.isEmpty());
    QCOMPARE(f.events.at(1).kind, int(ProjectEvent::GraphicDataAdded));
    // A paste is appended at the end of the list, unlike an import or a drop, which go to the
    // front.
    QCOMPARE(f.rootChildren().constLast(), paste->copies().constFirst());

    f.stack.undo();
    QCOMPARE(f.rootChildren().size(), 1);
    QCOMPARE(f.project.symbols().size(), 1);
}

void TestPlacementCommands::pasteAfterDeletingEveryPlacementBringsTheItemBackOnce()
{
    CommandFixture f;
    const GraphicDataPtr other = f.placeRect(50, 50);
    const SymbolPtr shared = CanvasFixture::rectSymbol(QRectF(0, 0, 10, 10));
    const GraphicDataPtr a = f.place(shared, QTransform::fromTranslate(0, 0));
    const GraphicDataPtr b = CanvasFixture::makeData(shared, QTransform::fromTranslate(20, 0));
    // The symbol came into the project with a, so here the second placement alone is added.
    f.project.addGraphicData(b);

    // The clipboard holds copies, as the scene's does.
    const QList<GraphicNodePtr> clipboard{a->copy(), b->copy()};
    f.stack.push(new DeleteCommand(&f.project, f.itemsOf({a, b})));
    // Deleting the last placements of a symbol takes the symbol out of the project as well, which
    // leaves the one of the untouched rectangle.
    QCOMPARE(f.project.symbols(), QList<SymbolPtr>{other->symbol()});

    f.stack.push(new PasteCommand(clipboard, &f.project, &f.scene, InPlace));
    // Both clipboard copies name the same symbol, and it must come back once, not once per copy.
    QCOMPARE(f.project.symbols(), (QList<SymbolPtr>{other->symbol(), shared}));
    // One untouched rectangle plus the two pasted copies makes three; mid(1) below skips the
    // rectangle.
    QCOMPARE(f.rootChildren().size(), 3);
    for (const GraphicNodePtr &node : f.rootChildren().mid(1))
        QCOMPARE(node.staticCast<GraphicData>()->symbol(), shared);

    f.stack.undo();
    QCOMPARE(f.project.symbols(), QList<SymbolPtr>{other->symbol()});
    QCOMPARE(f.rootChildren().size(), 1);
    f.stack.redo();
    QCOMPARE(f.project.symbols().size(), 2);
}

void TestPlacementCommands::pastePositions_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("view-centre") << int(ViewCenter);
    QTest::newRow("in-place") << int(InPlace);
}

void TestPlacementCommands::pastePositions()
{
    QFETCH(int, position);
    CommandFixture f;
    const GraphicDataPtr a = f.placeRect(10, 20, 30, 10);
    // The rectangles cover x from 10 to 70 and y from 20 to 60 together. Their top left corners
    // are 50 apart in x and level in y, which is the (50, 0) checked below.
    const GraphicDataPtr b = f.placeRect(60, 20, 10, 40);
    const QPointF viewCentre = f.view.mapToScene(f.view.viewport()->rect().center());

    QList<QRectF> firstBounds;
    // The second round pastes the same copies again and must land on the same spot, so repeated
    // pastes do not drift.
    for (int round = 0; round < 2; ++round) {
        auto *paste = new PasteCommand({a->copy(), b->copy()}, &f.project, &f.scene,
                                       PastePosition(position));
        const QList<GraphicNodePtr> copies = paste->copies();
        f.stack.push(paste);
        QCOMPARE(copies.size(), 2);
        // The view centre applies to the joined bounds of the copies, not to each copy alone.
        const QRectF united = copies.at(0)->confrontationBoundingRect()
                              | copies.at(1)->confrontationBoundingRect();
        if (position == ViewCenter) {
            QVERIFY2(near(united.center(), viewCentre),
                     qPrintable(QStringLiteral("%1,%2")
                                        .arg(united.center().x())
                                        .arg(united.center().y())));
        } else {
            QCOMPARE(copies.at(0)->sceneTransform(), a->sceneTransform());
            QCOMPARE(copies.at(1)->sceneTransform(), b->sceneTransform());
        }
        // Each copy keeps its place relative to the other.
        QVERIFY(near(copies.at(1)->sceneBoundingRect().topLeft()
                             - copies.at(0)->sceneBoundingRect().topLeft(),
                     QPointF(50, 0)));
        QList<QRectF> bounds{copies.at(0)->sceneBoundingRect(), copies.at(1)->sceneBoundingRect()};
        if (round == 0)
            firstBounds = bounds;
        else
            QCOMPARE(bounds, firstBounds);
    }
    // Two originals and two rounds of two copies make six.
    QCOMPARE(f.rootChildren().size(), 6);
}

void TestPlacementCommands::pastedGroupKeepsItsStructure()
{
    CommandFixture f;
    const GraphicDataPtr a = f.placeRect(0, 0);
    const GraphicDataPtr b = f.placeRect(20, 0);
    const GraphicDataPtr c = f.placeRect(40, 40);
    const GraphicGroupPtr inner = GraphicGroup::createGroup(nullptr, {b, c});
    // The nesting is a beside a group of b and c, so a paste that flattened it would give three
    // children instead of two.
    const GraphicGroupPtr outer = GraphicGroup::createGroup(nullptr, {a, inner});
    f.project.addGraphicData(outer);

    auto *paste = new PasteCommand({outer}, &f.project, &f.scene, ViewCenter);
    f.stack.push(paste);
    const GraphicNodePtr copy = paste->copies().constFirst();
    QVERIFY(copy->isGroup());
    const QList<GraphicNodePtr> children = copy.staticCast<GraphicGroup>()->children();
    QCOMPARE(children.size(), 2);
    QVERIFY(!children.at(0)->isGroup());
    QVERIFY(children.at(1)->isGroup());
    QCOMPARE(children.at(1).staticCast<GraphicGroup>()->childCount(), 2);

    // Passing true descends into inner groups and yields the three leaves, in the same order for
    // the original and the copy.
    const QList<GraphicDataPtr> originals = outer->childrenGraphicDatas(true);
    const QList<GraphicDataPtr> copies = copy->childrenGraphicDatas(true);
    QCOMPARE(copies.size(), 3);
    const QPointF offset = copies.at(0)->sceneBoundingRect().topLeft()
                           - originals.at(0)->sceneBoundingRect().topLeft();
    // The paste has to move the group at all, otherwise equal offsets below would prove nothing.
    QVERIFY(!near(offset, QPointF()));
    // Leaf 0 defined the offset, so the comparison starts at 1.
    for (int i = 1; i < 3; ++i) {
        QVERIFY(near(copies.at(i)->sceneBoundingRect().topLeft()
                             - originals.at(i)->sceneBoundingRect().topLeft(),
                     offset));
        QCOMPARE(copies.at(i)->symbol(), originals.at(i)->symbol());
    }
}

void TestPlacementCommands::pastedCopyStartsUpright()
{
    CommandFixture f;
    QTransform turned;
    turned.translate(50, 50).rotate(30);
    const GraphicDataPtr a = f.place(CanvasFixture::rectSymbol(QRectF(0, 0, 20, 10)), turned);
    // The turn is kept twice: in the transform, which places the artwork, and as an angle counted
    // separately.
    a->addRotateAngle(30);

    auto *paste = new PasteCommand({a->copy()}, &f.project, &f.scene, InPlace);
    f.stack.push(paste);
    const GraphicNodePtr copy = paste->copies().constFirst();
    // The copy starts counting its angle from zero, yet keeps the turned transform, so it looks
    // the same as the original.
    QCOMPARE(copy->rotatedAngle(), 0.0);
    QCOMPARE(copy->sceneTransform(), a->sceneTransform());
}

// Creates the application object before running the slots. The moc include after it is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestPlacementCommands)
#include "tst_placementcommands.moc"

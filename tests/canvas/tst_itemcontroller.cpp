/*
 * Exercises an ItemController through the fixture's scene, view and undo stack by selecting items,
 * dragging grips with simulated mouse input, calling the edit methods, and undoing and redoing. A
 * typical test places data in the document, records its angle, rebuilds the canvas items, then
 * selects and edits them, in that order. Results are read on two sides that have to agree, the
 * placement held by the data and the scene transform of the item. The frame's own coordinates run
 * from 0 to 100 on both axes whatever its size, so (50, 50) is its centre. The y axis points down,
 * so positive angles turn clockwise.
 */
#include "canvasfixture.h"

#include <canvas/canvasitemgrip.h>
#include <canvas/transformcommand.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// The tolerance is inclusive and applies to x and y separately, so the accepted area is a square
// around b, not a circle. The scale drags widen it to 1e-4.
bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-6)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

bool near(const QRectF &a, const QRectF &b, double tolerance = 1e-6)
{
    // Comparing two opposite corners instead of position and size also tells a normalised
    // rectangle from one of negative width over the same area: QRectF(100, 0, -50, 10) has its
    // top-left at x = 100, QRectF(50, 0, 50, 10) at x = 50.
    return near(a.topLeft(), b.topLeft(), tolerance)
           && near(a.bottomRight(), b.bottomRight(), tolerance);
}

bool near(const QTransform &a, const QTransform &b, double tolerance = 1e-9)
{
    // Compares the affine part, four matrix terms and the translation, all against one tolerance.
    // An error in a matrix term is multiplied by the coordinate it is applied to, so 1e-9 in m11
    // moves a point at x = 100 by 1e-7.
    const double x[] = {a.m11(), a.m12(), a.m21(), a.m22(), a.dx(), a.dy()};
    const double y[] = {b.m11(), b.m12(), b.m21(), b.m22(), b.dx(), b.dy()};
    for (int i = 0; i < 6; ++i) {
        if (std::abs(x[i] - y[i]) > tolerance)
            return false;
    }
    return true;
}

QTransform turnedAbout(const QPointF &centre, double degrees)
{
    // translate and rotate on a QTransform act before what the matrix already holds, so the calls
    // read backwards: a point is moved by -centre, then turned, then moved back. For centre (150,
    // 125) and 90 degrees, (200, 125) becomes (50, 0), then (0, 50), then (150, 175), while the
    // centre itself stays put.
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(degrees);
    t.translate(-centre.x(), -centre.y());
    return t;
}

} // namespace

// Qt Test runs the private slots as tests, except that a slot ending in _data fills the table for
// the test of the same name, which then runs once per row. Every test builds its own canvas, so no
// selection or undo history passes from one to the next. The application's override cursor stack
// is shared between them, though.
class TestItemController : public QObject
{
    Q_OBJECT

private slots:
    void emptySelectionStaysHidden();
    void selectionFitsOutlines();
    void frameAngleRule_data();
    void frameAngleRule();
    void thinSelectionsHideGrips_data();
    void thinSelectionsHideGrips();
    void positionOfTurnedFrame();
    void zeroSizeDoesNothing();
    void scaleGripDrags_data();
    void scaleGripDrags();
    void shiftRotateSnaps_data();
    void shiftRotateSnaps();
    void moveDrags_data();
    void moveDrags();
    void pressReleaseWithoutMotion_data();
    void pressReleaseWithoutMotion();
    void flipIsOneCommandAndUndoes_data();
    void flipIsOneCommandAndUndoes();
    void mixedRotationStaysUpright();
    void turnUndoRedoEveryPlacementOnce_data();
    void turnUndoRedoEveryPlacementOnce();
    void commandFindsRebuiltItems();
    void hoverCursorFollowsFrameAngle();
    void gripCursorsPushAndPopInPairs();
    void straightLinesSurviveEdits_data();
    void straightLinesSurviveEdits();
    void rotationFromThePalette();
    void turnedFrameScalesAlongItsOwnAxes();
    void emptyGroupFrameIsStill();
    void controllerLetsItemsGoWhenDeleted();
    void sceneEndsWithSelection();

private:
    // A 100 x 50 rectangle placed at (100, 100), selected, with the view shown.
    struct Selected
    {
        CanvasFixture canvas;
        GraphicDataPtr data;
        GraphicsItem *item = nullptr;
        explicit Selected(double angle = 0.0)
        {
            QTransform placement = QTransform::fromTranslate(100, 100);
            // Multiplying on the right applies the turn after the translation, in scene
            // coordinates, about (150, 125), the centre of the placed rectangle. Its bounding box
            // therefore keeps that centre at any angle.
            if (angle != 0.0)
                placement = placement * turnedAbout(QPointF(150, 125), angle);
            data = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 100, 50)), placement);
            // The angle is recorded apart from the matrix, and the frame takes its angle from this
            // record. Without the call a turned rectangle would sit in an upright frame.
            data->addRotateAngle(angle);
            // Canvas items are looked up by their data, so the rebuild has to come before itemOf,
            // and the selection after both.
            canvas.rebuild();
            item = canvas.itemOf(data.data());
            canvas.controller->selectItems({item});
            canvas.view.show();
        }
        QPoint toView(const QPointF &scene) const { return canvas.view.mapFromScene(scene); }
        // Presses at from, moves through the points of path and releases at the last one, or at
        // from when path is empty, which gives a click without motion. Points are in scene
        // coordinates; toView turns them into whole viewport pixels, so positions between pixels
        // are rounded.
        void drag(const QPointF &from, const QList<QPointF> &path, Qt::KeyboardModifiers mods)
        {
            QWidget *viewport = canvas.view.viewport();
            QTest::mousePress(viewport, Qt::LeftButton, mods, toView(from));
            // QTest::mouseMove takes no modifiers, so the moves are sent with mouseEvent. Shift
            // and Alt have to be present on the moves themselves, not just on the press and the
            // release.
            for (const QPointF &point : path)
                QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, mods, toView(point));
            QTest::mouseRelease(viewport, Qt::LeftButton, mods,
                                toView(path.isEmpty() ? from : path.last()));
        }
    };
};

void TestItemController::emptySelectionStaysHidden()
{
    CanvasFixture canvas;
    QSignalSpy spy(canvas.controller, &ItemController::targetItemsChanged);
    canvas.controller->selectItems({});
    // Even an empty selection reports one change. It is the same step through the empty state that
    // makes a real selection report two.
    QCOMPARE(spy.count(), 1);
    QVERIFY(!canvas.controller->isVisible());
    QVERIFY(!canvas.controller->hasItem());
    QVERIFY(canvas.controller->controlTransform() == Transform());
    QCOMPARE(canvas.controller->transform(), QTransform());
    // Complete edits need a selection.
    canvas.controller->moveSelectedItemPosition(QPointF(5, 5));
    canvas.controller->addSelectedItemsTransformation(ItemController::FlipHorizontal);
    QCOMPARE(canvas.stack.count(), 0);
}

void TestItemController::selectionFitsOutlines()
{
    CanvasFixture canvas;
    auto a = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 10, 10)),
                          QTransform::fromTranslate(5, 5));
    auto b = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 20, 10)),
                          QTransform::fromTranslate(30, 40));
    canvas.rebuild();
    const QTransform before = a->sceneTransform();
    QSignalSpy spy(canvas.controller, &ItemController::targetItemsChanged);
    canvas.controller->selectItems({canvas.itemOf(a.data()), canvas.itemOf(b.data())});
    // Every change of selection passes through the empty one.
    QCOMPARE(spy.count(), 2);
    const Transform frame = canvas.controller->controlTransform();
    // a covers (5, 5) to (15, 15) and b covers (30, 40) to (50, 50). The union is 45 by 45 from
    // (5, 5), so the centre is 5 + 22.5 = 27.5 on both axes and the aspect ratio is 1.
    QVERIFY(near(frame.rect(), QRectF(5, 5, 45, 45)));
    QCOMPARE(frame.position(), QPointF(0, 0));
    QVERIFY(near(frame.rotateOrigin(), QPointF(27.5, 27.5)));
    QCOMPARE(frame.fixedAspectRatio(), 1.0);
    QCOMPARE(canvas.controller->transform(), frame.calcQTransform());
    QVERIFY(canvas.controller->isVisible());
    // 2147483647 is the largest 32-bit signed integer, which stacks the controller above top-level
    // items with lower z values.
    QCOMPARE(canvas.controller->zValue(), 2147483647.0);
    // Selected items become descendants of the controller, so their parent changes while their
    // scene transform must not. removeItems reverses this and makes them top-level items again,
    // also without a visible jump.
    QVERIFY(canvas.controller->carries(canvas.itemOf(a.data())));
    QVERIFY(canvas.controller->isAncestorOf(canvas.itemOf(a.data())));
    QCOMPARE(a->sceneTransform(), before);
    // The items stay where they are on the screen.
    QVERIFY(near(canvas.itemOf(a.data())->sceneTransform(), before));
    canvas.controller->removeItems();
    QVERIFY(!canvas.itemOf(a.data())->parentItem());
    QVERIFY(near(canvas.itemOf(a.data())->sceneTransform(), before));
}

void TestItemController::frameAngleRule_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::addColumn<double>("frameAngle");
    QTest::newRow("same") << 30.0 << 30.0 << 30.0;
    QTest::newRow("mixed") << 30.0 << 31.0 << 0.0;
    QTest::newRow("upright") << 0.0 << 0.0 << 0.0;
}

void TestItemController::frameAngleRule()
{
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(double, frameAngle);
    CanvasFixture canvas;
    // Two 20 x 10 rectangles side by side along a line turned by `first`.
    QList<GraphicsItem *> items;
    QList<GraphicDataPtr> nodes;
    for (int i = 0; i < 2; ++i) {
        QTransform t = QTransform::fromTranslate(30.0 * i, 0);
        t = t * turnedAbout(QPointF(0, 0), first);
        auto data = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 20, 10)), t);
        // Both matrices are turned by first, also in the mixed row; there just the recorded angle
        // of the second rectangle differs, 31 against 30. The frame still becomes upright, so the
        // rule goes by the recorded angles and not by the matrices.
        data->addRotateAngle(i == 0 ? first : second);
        nodes.append(data);
    }
    canvas.rebuild();
    for (const auto &node : nodes)
        items.append(canvas.itemOf(node.data()));
    canvas.controller->selectItems(items);
    const Transform frame = canvas.controller->controlTransform();
    QCOMPARE(frame.angle(), frameAngle);
    // The upright row takes this branch too, since all its angles are 0. Before the turn the
    // rectangles span x from 0 to 20 and from 30 to 50, which gives 50 by 10. frame.rect() is the
    // rectangle before the frame's own rotation, so at 30 degrees its size is unchanged and its
    // centre alone has moved.
    if (frameAngle == first) {
        // Fitted in the turned frame: 50 x 10, centred on the turned centre (25, 5).
        QVERIFY(near(QPointF(frame.rect().width(), frame.rect().height()), QPointF(50, 10)));
        QVERIFY(near(frame.rect().center(), turnedAbout(QPointF(0, 0), first).map(QPointF(25, 5))));
    } else {
        // A null rectangle is a neutral start for the union, because QRectF's | returns the other
        // operand when one of them is null.
        QRectF box;
        for (const auto &node : nodes)
            box = box | node->confrontationBoundingRect();
        QVERIFY(near(frame.rect(), box));
    }
}

void TestItemController::thinSelectionsHideGrips_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("sidesShown");
    QTest::newRow("narrow") << 2.0 << true;
    QTest::newRow("vertical line") << 0.0 << false;
}

void TestItemController::thinSelectionsHideGrips()
{
    QFETCH(double, width);
    QFETCH(bool, sidesShown);
    CanvasFixture canvas;
    // At width 2 this is an open outline with three sides, 50 high. At width 0 the horizontal
    // pieces have no length, and what remains is a vertical line whose bounds have no width.
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(width, 0);
    path.lineTo(width, 50);
    path.lineTo(0, 50);
    auto data = canvas.place(SymbolPtr::create(new VectorStrokeImageData({path}, Qt::black),
                                               QStringLiteral("thin")));
    canvas.rebuild();
    canvas.controller->selectItems({canvas.itemOf(data.data())});
    const QList<ItemControlGrip *> grips = canvas.controller->grips();
    QCOMPARE(grips.size(), 17);
    for (ItemControlGrip *grip : grips) {
        const int anchor = grip->anchor();
        bool shown = true;
        // The move grip is expected to show at any width. For the others the parity of the anchor
        // number is tested first, so renumbering the anchors changes what this test expects. After
        // that Left and Right depend on the width, and the remaining even anchors stay shown.
        if (grip->role() != ItemControlGrip::MoveRole) {
            if (anchor % 2 == 1)
                shown = false;
            else if (anchor == ItemControlGrip::Left || anchor == ItemControlGrip::Right)
                shown = sidesShown;
        }
        QVERIFY2(grip->isVisible() == shown,
                 qPrintable(QStringLiteral("anchor %1 role %2").arg(anchor).arg(grip->role())));
    }
}

void TestItemController::positionOfTurnedFrame()
{
    Selected s(45.0);
    QCOMPARE(s.canvas.controller->currentRotate(), 45.0);
    s.canvas.controller->setSelectedItemPosition(10, 20);
    QCOMPARE(s.canvas.stack.count(), 1);
    // The position that was set is the top-left of the upright bounding box, not a corner of the
    // rectangle. At 45 degrees the rectangle's first corner is the topmost point of that box, at y
    // = 20 but x = 10 + 50 / sqrt(2), about 45.36.
    const QRectF box = s.data->confrontationBoundingRect();
    QVERIFY(near(box.topLeft(), QPointF(10, 20), 1e-6));
    // The frame's own corner is not there: it is turned.
    QVERIFY(!near(s.data->sceneTransform().map(QPointF(0, 0)), QPointF(10, 20), 1.0));
}

void TestItemController::zeroSizeDoesNothing()
{
    Selected s;
    // A zero in either direction has to leave the stack empty, even when the other value is
    // usable. The size set afterwards is applied with the top-left corner held at (100, 100).
    s.canvas.controller->setSelectedItemSize(0, 10);
    s.canvas.controller->setSelectedItemSize(10, 0);
    QCOMPARE(s.canvas.stack.count(), 0);
    s.canvas.controller->setSelectedItemSize(50, 25);
    QCOMPARE(s.canvas.stack.count(), 1);
    QVERIFY(near(s.data->confrontationBoundingRect(), QRectF(100, 100, 50, 25)));
}

void TestItemController::scaleGripDrags_data()
{
    QTest::addColumn<QPointF>("grab");
    QTest::addColumn<QPointF>("motion");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QRectF>("expected");
    // The frame is (100, 100, 100, 50).
    QTest::newRow("corner proportional")
            << QPointF(200, 150) << QPointF(10, 5) << 0 << QRectF(100, 100, 112.5, 56.25);
    // At a corner Shift releases the fixed ratio, so width and height take the x and y motion
    // independently. At an edge it does the opposite and ties the two together, as the row for the
    // bottom edge shows.
    QTest::newRow("corner free with Shift") << QPointF(200, 150) << QPointF(10, 5)
                                            << int(Qt::ShiftModifier) << QRectF(100, 100, 110, 55);
    // An edge grip follows motion along its own axis alone: the 10 widens the frame and the 7 is
    // ignored.
    QTest::newRow("edge stretches")
            << QPointF(200, 125) << QPointF(10, 7) << 0 << QRectF(100, 100, 110, 50);
    // With Alt the centre at x = 150 is held. The 10 units widen the frame to 110 in total, so
    // each side moves by 5, from 100 to 95 and from 200 to 205.
    QTest::newRow("edge about centre with Alt") << QPointF(200, 125) << QPointF(10, 0)
                                                << int(Qt::AltModifier) << QRectF(95, 100, 110, 50);
    // The bottom edge moves from 150 to 160, so the height becomes 1.2 times 50 and the width
    // follows to 120. The top stays at y = 100, and the extra width is spread evenly about x =
    // 150.
    QTest::newRow("edge proportional with Shift")
            << QPointF(150, 150) << QPointF(0, 10) << int(Qt::ShiftModifier)
            << QRectF(90, 100, 120, 60);
    // The opposite corner (200, 150) is held: 75 + 125 = 200 and 87.5 + 62.5 = 150. In both
    // proportional corner rows the width grows by the outward horizontal motion plus half the
    // vertical one, 20 + 5 = 25 here and 10 + 2.5 = 12.5 in the first row, and the height grows by
    // half as much.
    QTest::newRow("top-left corner")
            << QPointF(100, 100) << QPointF(-20, -10) << 0 << QRectF(75, 87.5, 125, 62.5);
    // The right edge passes the held left edge at x = 100 and ends at 200 - 150 = 50. The expected
    // box is normalised and runs from 50 to 100.
    QTest::newRow("past the opposite side mirrors")
            << QPointF(200, 125) << QPointF(-150, 0) << 0 << QRectF(50, 100, 50, 50);
}

void TestItemController::scaleGripDrags()
{
    QFETCH(QPointF, grab);
    QFETCH(QPointF, motion);
    QFETCH(int, modifiers);
    QFETCH(QRectF, expected);
    Selected s;
    const auto mods = Qt::KeyboardModifiers(modifiers);
    // In two steps, so that each move adds its own motion.
    s.drag(grab, {grab + motion / 2, grab + motion}, mods);
    // A drag is one command from press to release, however many moves it had.
    QCOMPARE(s.canvas.stack.count(), 1);
    const QRectF box = s.data->confrontationBoundingRect();
    QVERIFY2(near(box, expected, 1e-4), qPrintable(QStringLiteral("%1 %2 %3 %4")
                                                           .arg(box.x())
                                                           .arg(box.y())
                                                           .arg(box.width())
                                                           .arg(box.height())));
    QCOMPARE(s.canvas.controller->selectedItems().size(), 1);
    // The frame has to match the box of the data after the drag, also in the mirrored row, where
    // currentRect must come back with a positive width.
    QVERIFY(near(s.canvas.controller->currentRect(), expected, 1e-4));
}

void TestItemController::shiftRotateSnaps_data()
{
    QTest::addColumn<double>("turn");
    QTest::addColumn<double>("expected");
    // Snapping applies to the turn since the press, not to the resulting angle. From a start of
    // 10, a turn of 50 becomes 45 and ends at 55, which is itself no multiple of 45.
    QTest::newRow("50 snaps to 45") << 50.0 << 55.0;
    QTest::newRow("20 snaps to 0") << 20.0 << 10.0;
    // 10 - 90 = -80, which the frame reports as 280. The angle of the data gains the same
    // difference of 270 and so also ends at 280, not at -80.
    QTest::newRow("-100 snaps to -90") << -100.0 << 280.0;
    // 160 lies 20 from 180 and 25 from 135, so the nearer step wins, and 10 + 180 = 190.
    QTest::newRow("160 snaps to 180") << 160.0 << 190.0;
}

void TestItemController::shiftRotateSnaps()
{
    QFETCH(double, turn);
    QFETCH(double, expected);
    Selected s(10.0);
    const QPointF centre(150, 125);
    // Just outside the top-right corner: the rotate grip, not the scale square.
    const QPointF corner = s.canvas.controller->mapToScene(QPointF(100, 0));
    // Extends the line from the centre to the corner by 8 scene units. The factor is 1 + 8 /
    // length, so the distance past the corner does not depend on the frame's size.
    const QPointF grab = centre + (corner - centre) * (1.0 + 8.0 / QLineF(centre, corner).length());
    // The pointer circles the centre in two steps, half the turn and then all of it. The mapped
    // points get rounded to pixels, yet the angles below can be compared to 1e-9, because snapping
    // absorbs the rounding.
    const QTransform pointer = turnedAbout(centre, turn);
    s.drag(grab, {turnedAbout(centre, turn / 2).map(grab), pointer.map(grab)}, Qt::ShiftModifier);
    // Snapping back to the angle of the press is no change at all.
    QCOMPARE(s.canvas.stack.count(), expected == 10.0 ? 0 : 1);
    QVERIFY(std::abs(s.canvas.controller->currentRotate() - expected) < 1e-9);
    // The placement accumulates the change of the normalised frame angle.
    QVERIFY(std::abs(s.data->rotatedAngle() - expected) < 1e-9);
    // The turn is about the frame centre.
    QVERIFY(near(s.data->confrontationBoundingRect().center(), centre, 1e-6));
}

void TestItemController::moveDrags_data()
{
    QTest::addColumn<QPointF>("motion");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPointF>("expected");
    QTest::newRow("free") << QPointF(10, -9) << 0 << QPointF(10, -9);
    // Shift keeps the length of the motion and turns it to the nearest 45 degree direction. (10,
    // -9) is sqrt(181), about 13.45, long and points at about -42 degrees, so it becomes roughly
    // (9.51, -9.51). In the horizontal row (20, 3) becomes about 20.22 along x.
    const double leg = std::sqrt(181.0) / std::sqrt(2.0);
    QTest::newRow("Shift along 45 degrees")
            << QPointF(10, -9) << int(Qt::ShiftModifier) << QPointF(leg, -leg);
    QTest::newRow("Shift horizontal")
            << QPointF(20, 3) << int(Qt::ShiftModifier) << QPointF(std::hypot(20.0, 3.0), 0);
}

void TestItemController::moveDrags()
{
    QFETCH(QPointF, motion);
    QFETCH(int, modifiers);
    QFETCH(QPointF, expected);
    Selected s;
    // This point is inside the frame and away from its edges, so the press takes hold of the move
    // grip.
    const QPointF grab(130, 120);
    s.drag(grab, {grab + motion / 2, grab + motion}, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(s.canvas.stack.count(), 1);
    QVERIFY(near(s.data->sceneTransform().map(QPointF(0, 0)), QPointF(100, 100) + expected, 1e-6));
    QCOMPARE(s.data->rotatedAngle(), 0.0);
}

void TestItemController::pressReleaseWithoutMotion_data()
{
    QTest::addColumn<QPointF>("grab");
    QTest::newRow("move grip") << QPointF(130, 120);
    QTest::newRow("scale grip") << QPointF(200, 150);
    // (208, 92) is 8 units outside the top-right corner (200, 100) on both axes, where the rotate
    // grip takes the press instead of the scale grip.
    QTest::newRow("rotate grip") << QPointF(208, 92);
}

void TestItemController::pressReleaseWithoutMotion()
{
    QFETCH(QPointF, grab);
    Selected s;
    const QTransform before = s.data->sceneTransform();
    s.drag(grab, {}, Qt::NoModifier);
    QCOMPARE(s.canvas.stack.count(), 0);
    QCOMPARE(s.data->sceneTransform(), before);
}

void TestItemController::flipIsOneCommandAndUndoes_data()
{
    QTest::addColumn<int>("operation");
    QTest::newRow("flip horizontal") << int(ItemController::FlipHorizontal);
    QTest::newRow("flip vertical") << int(ItemController::FlipVertical);
    QTest::newRow("quarter turn") << int(ItemController::Rotate90Clockwise);
    QTest::newRow("half turn") << int(ItemController::Rotate180);
    QTest::newRow("quarter turn back") << int(ItemController::Rotate90CounterClockwise);
}

void TestItemController::flipIsOneCommandAndUndoes()
{
    QFETCH(int, operation);
    CanvasFixture canvas;
    auto a = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 30, 10)),
                          QTransform::fromTranslate(10, 10));
    // This matrix is sheared and unevenly scaled, so undo has to restore a placement that no plain
    // move or turn could describe. The recorded angle of 7 against 0 for a also makes the frame
    // upright.
    auto b = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 10, 40)),
                          QTransform(0.5, 0.2, -0.1, 1.5, 60, 20));
    b->addRotateAngle(7);
    canvas.rebuild();
    const QList<GraphicsItem *> items = {canvas.itemOf(a.data()), canvas.itemOf(b.data())};
    canvas.controller->selectItems(items);
    const QTransform beforeA = a->sceneTransform();
    const QTransform beforeB = b->sceneTransform();

    canvas.controller->addSelectedItemsTransformation(ItemController::Transformation(operation));
    QCOMPARE(canvas.stack.count(), 1);
    QCOMPARE(canvas.stack.command(0)->id(), 90);
    QCOMPARE(canvas.controller->selectedItems().size(), 2);
    for (GraphicsItem *item : canvas.controller->selectedItems())
        QVERIFY(items.contains(item));
    // A flip must not leave the frame with a negative size.
    QVERIFY(canvas.controller->currentRect().width() > 0);
    QVERIFY(canvas.controller->currentRect().height() > 0);
    QVERIFY(!near(a->sceneTransform(), beforeA));
    const QTransform afterA = a->sceneTransform();
    const QTransform afterB = b->sceneTransform();
    const double turnedA = a->rotatedAngle();
    // The canvas shows what the document holds.
    QVERIFY(near(canvas.itemOf(a.data())->sceneTransform(), afterA));

    // Dropping the selection first makes undo start from items that the controller does not hold.
    // It then has to select both again itself, which the size check below confirms.
    canvas.controller->removeItems();
    canvas.stack.undo();
    QVERIFY(near(a->sceneTransform(), beforeA));
    QVERIFY(near(b->sceneTransform(), beforeB));
    QCOMPARE(a->rotatedAngle(), 0.0);
    QCOMPARE(b->rotatedAngle(), 7.0);
    QVERIFY(near(canvas.itemOf(b.data())->sceneTransform(), beforeB));
    QCOMPARE(canvas.controller->selectedItems().size(), 2);

    canvas.stack.redo();
    QVERIFY(near(a->sceneTransform(), afterA));
    QVERIFY(near(b->sceneTransform(), afterB));
    QCOMPARE(a->rotatedAngle(), turnedA);
}

void TestItemController::mixedRotationStaysUpright()
{
    CanvasFixture canvas;
    auto a = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 10, 10)));
    auto b = canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 10, 10)),
                          QTransform::fromTranslate(20, 0));
    // The matrices stay upright and just the recorded angles are 30 and 31. Since they differ, the
    // frame angle is 0 both before and after the turn, while each record still gains its 90.
    a->addRotateAngle(30);
    b->addRotateAngle(31);
    canvas.rebuild();
    canvas.controller->selectItems({canvas.itemOf(a.data()), canvas.itemOf(b.data())});
    QCOMPARE(canvas.controller->currentRotate(), 0.0);
    // The pair spans 30 by 10 from (0, 0). After a quarter turn it covers x from 15 - 5 to 15 + 5
    // and y from 5 - 15 to 5 + 15.
    canvas.controller->addSelectedItemsTransformation(ItemController::Rotate90Clockwise);
    QCOMPARE(a->rotatedAngle(), 120.0);
    QCOMPARE(b->rotatedAngle(), 121.0);
    QCOMPARE(canvas.controller->currentRotate(), 0.0);
    // Turned about the frame centre (15, 5): the pair now stands vertically.
    QVERIFY(near(a->confrontationBoundingRect() | b->confrontationBoundingRect(),
                 QRectF(10, -10, 10, 30)));
}

void TestItemController::turnUndoRedoEveryPlacementOnce_data()
{
    QTest::addColumn<QList<double>>("angles");
    QTest::addColumn<double>("frameAngle");
    QTest::addColumn<double>("frameAngleAfter");
    // Whether the frame turns with the items is found while they change: every placement
    // must still change once, also those after the first one that turns out to differ.
    QTest::newRow("upright") << QList<double>{0, 0, 0} << 0.0 << 90.0;
    QTest::newRow("upright first") << QList<double>{0, 30, 30} << 0.0 << 0.0;
    QTest::newRow("second differs") << QList<double>{30, 31, 30} << 0.0 << 0.0;
    QTest::newRow("last differs") << QList<double>{30, 30, 0} << 0.0 << 0.0;
    // Equal angles let the frame turn along, 30 + 90 = 120. With unequal ones it stays at 0,
    // although the items themselves turn.
    QTest::newRow("turned alike") << QList<double>{30, 30, 30} << 30.0 << 120.0;
}

void TestItemController::turnUndoRedoEveryPlacementOnce()
{
    QFETCH(QList<double>, angles);
    QFETCH(double, frameAngle);
    QFETCH(double, frameAngleAfter);
    CanvasFixture canvas;
    QList<GraphicDataPtr> nodes;
    QList<GraphicsItem *> items;
    QList<QTransform> before;
    for (qsizetype i = 0; i < angles.size(); ++i) {
        // Calling rotate on the translated matrix turns each rectangle about its own first corner,
        // so these corners stay at (0, 0), (40, 10) and (80, 20) whatever the angles are.
        QTransform t = QTransform::fromTranslate(40.0 * i, 10.0 * i);
        t.rotate(angles.at(i));
        nodes.append(canvas.place(CanvasFixture::rectSymbol(QRectF(0, 0, 20, 10)), t));
        nodes.last()->addRotateAngle(angles.at(i));
        before.append(t);
    }
    canvas.rebuild();
    for (const GraphicDataPtr &node : nodes)
        items.append(canvas.itemOf(node.data()));
    canvas.controller->selectItems(items);
    QCOMPARE(canvas.controller->currentRotate(), frameAngle);
    // Taken before the edit, because the frame is fitted anew by it, while the expected matrices
    // need the centre that the turn was made about.
    const QPointF centre = canvas.controller->mapToScene(QPointF(50, 50));

    canvas.controller->addSelectedItemsTransformation(ItemController::Rotate90Clockwise);
    QCOMPARE(canvas.stack.count(), 1);
    QList<QTransform> after;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        // Record and matrix are checked separately: a placement changed twice would be off by 180
        // degrees and a skipped one by 0, and either could happen to one of them alone.
        QCOMPARE(nodes.at(i)->rotatedAngle(), angles.at(i) + 90.0);
        QVERIFY(near(nodes.at(i)->sceneTransform(), before.at(i) * turnedAbout(centre, 90)));
        after.append(nodes.at(i)->sceneTransform());
    }
    QCOMPARE(canvas.controller->currentRotate(), frameAngleAfter);

    // The selection stays as the edit left it.
    canvas.stack.undo();
    QCOMPARE(canvas.controller->selectedItems(), items);
    QCOMPARE(canvas.controller->currentRotate(), frameAngle);
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        QCOMPARE(nodes.at(i)->rotatedAngle(), angles.at(i));
        // This reads the document, and the check after it reads the canvas item. Undo has to
        // restore both, or the canvas would go on showing the turned state.
        QVERIFY(near(nodes.at(i)->sceneTransform(), before.at(i)));
        QVERIFY(near(items.at(i)->sceneTransform(), before.at(i)));
    }
    canvas.stack.redo();
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        QCOMPARE(nodes.at(i)->rotatedAngle(), angles.at(i) + 90.0);
        QVERIFY(near(nodes.at(i)->sceneTransform(), after.at(i)));
        QVERIFY(near(items.at(i)->sceneTransform(), after.at(i)));
    }
}

void TestItemController::commandFindsRebuiltItems()
{
    Selected s;
    s.canvas.controller->moveSelectedItemPosition(QPointF(5, 0));
    QCOMPARE(s.canvas.stack.count(), 1);
    // The node gets a new canvas item while the command is already on the stack. A command that
    // kept the item it had moved could not select fresh on undo, so items have to be found through
    // their nodes.
    s.canvas.rebuild();
    GraphicsItem *fresh = s.canvas.itemOf(s.data.data());
    s.canvas.stack.undo();
    QCOMPARE(s.canvas.controller->selectedItems(), QList<GraphicsItem *>{fresh});
    QVERIFY(near(s.data->sceneTransform(), QTransform::fromTranslate(100, 100)));
    QVERIFY(near(fresh->sceneTransform(), QTransform::fromTranslate(100, 100)));
    // A node whose item is gone selects nothing and still restores the document.
    s.canvas.controller->removeItems();
    s.canvas.clearItems();
    s.canvas.stack.redo();
    QVERIFY(!s.canvas.controller->hasItem());
    QVERIFY(near(s.data->sceneTransform(), QTransform::fromTranslate(105, 100)));
    // A null entry is skipped instead of becoming a null node, so the result is empty.
    QCOMPARE(TransformCommand::fetchNodesFromItems({nullptr}).size(), 0);
}

void TestItemController::hoverCursorFollowsFrameAngle()
{
    Selected upright;
    Selected turned(90.0);
    // A resize cursor shows a direction on the screen. In a frame turned by 90 degrees the Top
    // grip lies at the side, so it needs the horizontal arrow where the upright frame has the
    // vertical one.
    for (ItemControlGrip *grip : turned.canvas.controller->grips()) {
        if (grip->role() == ItemControlGrip::ScaleRole && grip->anchor() == ItemControlGrip::Top)
            QCOMPARE(grip->hoverCursor().shape(), Qt::SizeHorCursor);
    }
    for (ItemControlGrip *grip : upright.canvas.controller->grips()) {
        if (grip->role() == ItemControlGrip::ScaleRole && grip->anchor() == ItemControlGrip::Top)
            QCOMPARE(grip->hoverCursor().shape(), Qt::SizeVerCursor);
        if (grip->role() == ItemControlGrip::ScaleRole
            && grip->anchor() == ItemControlGrip::TopRight)
            QCOMPARE(grip->hoverCursor().shape(), Qt::SizeBDiagCursor);
        // The rotate grips show the program's own turning arrow, not a stand-in.
        if (grip->role() == ItemControlGrip::RotateRole) {
            const QCursor rotate = grip->hoverCursor();
            QCOMPARE(rotate.shape(), Qt::BitmapCursor);
            QVERIFY(!rotate.pixmap().isNull());
            QCOMPARE(rotate.hotSpot(), QPoint(6, 6));
        }
    }
}

void TestItemController::gripCursorsPushAndPopInPairs()
{
    Selected s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.canvas.view));
    QWidget *viewport = s.canvas.view.viewport();
    // Earlier gestures may end with the pointer still on a grip.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    // The view's tool cursor.
    QGuiApplication::setOverrideCursor(Qt::OpenHandCursor);
    // (130, 120) is on the move grip and (400, 400) is clear of the frame. After entering and
    // leaving, the tool cursor must be on top of the stack again.
    QTest::mouseMove(viewport, s.toView(QPointF(130, 120)));
    QTest::mouseMove(viewport, s.toView(QPointF(400, 400)));
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::OpenHandCursor);
    // A scale grip shows its arrow and gives the tool cursor back on leaving.
    QTest::mouseMove(viewport, s.toView(QPointF(200, 125)));
    // Hover changes may arrive after mouseMove returns, so QTRY_COMPARE keeps processing events
    // until the shape matches or the time is up.
    QTRY_COMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
    QTest::mouseMove(viewport, s.toView(QPointF(400, 400)));
    QTRY_COMPARE(QGuiApplication::overrideCursor()->shape(), Qt::OpenHandCursor);
    // Popping the one cursor set above must empty the stack. Anything left would be a push by a
    // grip without its pop.
    QGuiApplication::restoreOverrideCursor();
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestItemController::straightLinesSurviveEdits_data()
{
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<int>("edit");
    // std::pair deduces const char * for both names, so the two pairs have the same type and fit
    // one initializer list although the strings differ in length.
    for (const auto &[name, end] :
         {std::pair{"vertical", QPointF(0, 50)}, std::pair{"horizontal", QPointF(50, 0)}}) {
        QTest::addRow("%s line moved", name) << end << 0;
        QTest::addRow("%s line turned", name) << end << 1;
        QTest::addRow("%s line flipped", name) << end << 2;
    }
}

// A straight line has a frame without width or height; editing it must not collapse or
// scatter the line.
void TestItemController::straightLinesSurviveEdits()
{
    QFETCH(QPointF, end);
    QFETCH(int, edit);
    CanvasFixture canvas;
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(end);
    auto data = canvas.place(
            SymbolPtr::create(new VectorStrokeImageData({path}, Qt::black), QStringLiteral("line")),
            QTransform::fromTranslate(20, 30));
    canvas.rebuild();
    canvas.controller->selectItems({canvas.itemOf(data.data())});
    const QTransform before = data->sceneTransform();
    if (edit == 0)
        canvas.controller->moveSelectedItemPosition(QPointF(5, 7));
    else if (edit == 1)
        canvas.controller->addSelectedItemsTransformation(ItemController::Rotate90Clockwise);
    else
        canvas.controller->addSelectedItemsTransformation(ItemController::FlipHorizontal);
    // Maps both ends through the placement, so the length shows the scale that the edit left
    // behind. A collapsed line would give 0, and a division by the missing width could give
    // infinity or NaN, which isfinite catches.
    const QLineF line(data->sceneTransform().map(QPointF(0, 0)), data->sceneTransform().map(end));
    QVERIFY(std::isfinite(line.length()));
    QVERIFY2(std::abs(line.length() - 50.0) < 1e-6, qPrintable(QString::number(line.length())));
    if (edit == 0)
        QVERIFY(near(line.p1(), QPointF(25, 37)));
    canvas.controller->removeItems();
    canvas.stack.undo();
    QVERIFY(near(data->sceneTransform(), before));
}

void TestItemController::rotationFromThePalette()
{
    Selected s;
    s.canvas.controller->setSelectedItemRotation(30);
    QCOMPARE(s.canvas.stack.count(), 1);
    QCOMPARE(s.data->rotatedAngle(), 30.0);
    QCOMPARE(s.canvas.controller->currentRotate(), 30.0);
    // currentRect is the frame before its rotation, so it still reads (100, 100, 100, 50) at 30
    // degrees. The turn holds the centre.
    QVERIFY(near(s.canvas.controller->currentRect(), QRectF(100, 100, 100, 50)));
    QVERIFY(near(s.data->confrontationBoundingRect().center(), QPointF(150, 125)));
}

void TestItemController::turnedFrameScalesAlongItsOwnAxes()
{
    Selected s(90.0);
    ItemController *controller = s.canvas.controller;
    // In frame coordinates (100, 50) is the middle of the right edge and (0, 50) the middle of the
    // left. Turned by 90 degrees about (150, 125), they lie at (150, 175) and (150, 75).
    const QPointF rightEdge = controller->mapToScene(QPointF(100, 50));
    const QPointF leftEdge = controller->mapToScene(QPointF(0, 50));
    // The frame's own x axis points down the screen after a clockwise quarter turn.
    QVERIFY(near(rightEdge - leftEdge, QPointF(0, 100)));
    // Along the frame's axes this motion is 10 in width and 3 across it. An edge grip uses the 10
    // alone, so the width goes from 100 to 110 while the height and the left edge stay.
    s.drag(rightEdge, {rightEdge + QPointF(3, 10)}, Qt::NoModifier);
    QCOMPARE(s.canvas.stack.count(), 1);
    QCOMPARE(controller->currentRotate(), 90.0);
    QVERIFY(std::abs(controller->currentRect().width() - 110.0) < 1e-6);
    QVERIFY(std::abs(controller->currentRect().height() - 50.0) < 1e-6);
    QVERIFY(near(controller->mapToScene(QPointF(0, 50)), leftEdge, 1e-6));
    QCOMPARE(s.data->rotatedAngle(), 90.0);
}

void TestItemController::emptyGroupFrameIsStill()
{
    CanvasFixture canvas;
    // A group without children has bounds of 0 by 0, so a plain width to height ratio would be 0 /
    // 0. The resulting NaN compares unequal even to itself, and the frame could then differ from
    // itself in the check below.
    const GraphicGroupPtr group = GraphicGroup::createGroup(nullptr, {});
    canvas.project.addGraphicData(group);
    canvas.rebuild();
    GraphicsItem *item = canvas.itemOf(group.data());
    QVERIFY(item);
    canvas.controller->selectItems({item});
    QCOMPARE(canvas.controller->currentRect().size(), QSizeF(0, 0));
    QVERIFY(!qIsNaN(canvas.controller->controlTransform().fixedAspectRatio()));
    QVERIFY(canvas.controller->controlTransform() == canvas.controller->controlTransform());

    // A gesture that changes nothing, and a rotation to where it already is, push nothing.
    canvas.controller->transformStart();
    canvas.controller->transformEnd();
    canvas.controller->setSelectedItemRotation(0.0);
    canvas.controller->moveSelectedItemPosition(QPointF(0, 0));
    QCOMPARE(canvas.stack.count(), 0);
    // A real move still is one.
    canvas.controller->moveSelectedItemPosition(QPointF(5, 0));
    QCOMPARE(canvas.stack.count(), 1);
}

void TestItemController::controllerLetsItemsGoWhenDeleted()
{
    Selected s;
    const QTransform onScreen = s.item->sceneTransform();
    QSignalSpy spy(s.canvas.controller, &ItemController::targetItemsChanged);
    // Qt deletes the children of a graphics item along with it, and the selected item hangs below
    // the controller. The destructor therefore has to hand it back first, and it does so without
    // emitting targetItemsChanged.
    delete s.canvas.controller;
    QCOMPARE(spy.count(), 0);
    // The item is the scene's again, where it was, and no longer marked.
    QCOMPARE(s.item->scene(), &s.canvas.scene);
    QVERIFY(!s.item->parentItem());
    QVERIFY(!s.item->isSelectedByController());
    QVERIFY(s.item->childItems().isEmpty());
    QVERIFY(near(s.item->sceneTransform(), onScreen));
    // The fixture's pointer refers to a deleted object at this point, so a new controller takes
    // its place. Selecting the same item again shows that it is still usable.
    s.canvas.controller = new ItemController(&s.canvas.stack);
    s.canvas.scene.addItem(s.canvas.controller);
    s.canvas.controller->selectItems({s.item});
    QVERIFY(s.canvas.controller->hasItem());
}

void TestItemController::sceneEndsWithSelection()
{
    // The scene deletes its top-level items in whatever order; a controller going first must
    // neither take the selected items with it nor leave them to be deleted twice.
    Project project;
    QUndoStack stack;
    auto scene = std::make_unique<QGraphicsScene>();
    auto *controller = new ItemController(&stack);
    scene->addItem(controller);
    const SymbolPtr symbol = CanvasFixture::rectSymbol(QRectF(0, 0, 10, 10));
    project.addSymbol(symbol);
    const GraphicDataPtr data = CanvasFixture::makeData(symbol, QTransform());
    project.addGraphicData(data);
    GraphicsItem *item = GraphicsItem::createFromNode(data.data());
    scene->addItem(item);
    controller->selectItems({item});
    QVERIFY(controller->carries(item));
    // Ends the scene while project and stack still exist, so the nodes outlive their canvas items
    // and the stack can be checked afterwards. Letting the selection go on the way out must not
    // push a command.
    scene.reset();
    QCOMPARE(stack.count(), 0);
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the definition.
QTEST_MAIN(TestItemController)
#include "tst_itemcontroller.moc"

/*
 * Drives a GraphicsView on screen with hand-built events and checks where it looks, how far it is
 * zoomed, which cursor it shows and what reaches the scene. Most tests build a ViewFixture, which
 * starts at a scale of 2 px/mm; an expected scene distance is therefore a pixel distance halved.
 * Events go straight to the view or its viewport, so their effect can be read on the next line.
 * Override cursors belong to the whole application, so they are drained before each test and again
 * when a fixture goes. The last test uses a real project and scene instead, and holds the layout
 * threads to fix the order of layout and paint.
 */
#include <canvas/canvasruler.h>
#include <canvas/canvasscene.h>
#include <canvas/canvasview.h>
#include <canvas/viewcontrolpalette.h>

#include <document/graphicdata.h>
#include <document/project.h>
#include <document/symbol.h>
#include <document/textimagedata.h>

#include <QAbstractButton>
#include <QGraphicsScene>
#include <QGraphicsSceneEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QThreadPool>
#include <QUndoStack>

#include <cmath>
#include <memory>

namespace {

// The rulers take this many pixels off the top and the left of the view, so viewport positions
// start at (Breadth, Breadth) and a view is made that much larger than its wanted viewport.
constexpr int Breadth = CanvasRuler::Breadth;

// The graphics view places the scene on whole scroll pixels, and a zoom picks its fixed point
// through that placement, so a point meant to stay put may move by a pixel or two.
constexpr double PixelSlack = 2.0;

// The tolerance is absolute and inclusive. A caller that wants a relative one multiplies it by the
// expected value, and a NaN on either side compares as not near.
bool near(double a, double b, double tolerance)
{
    return std::abs(a - b) <= tolerance;
}

// Each axis is held to the tolerance on its own, so the accepted area is a square around the
// point, not a circle.
bool near(const QPointF &a, const QPointF &b, double tolerance)
{
    return near(a.x(), b.x(), tolerance) && near(a.y(), b.y(), tolerance);
}

// Pops every override cursor and says how many there were.
int drainOverrideCursors()
{
    // Counting empties the stack, so a test that also wants to look at the current cursor must do
    // so before it calls this.
    int count = 0;
    while (QGuiApplication::overrideCursor()) {
        QGuiApplication::restoreOverrideCursor();
        ++count;
    }
    return count;
}

// With no override present this answers BlankCursor, so a comparison with a visible shape simply
// fails and a null cursor is not dereferenced.
Qt::CursorShape overrideShape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::BlankCursor;
}

// The zoom-in and zoom-out cursors both have the shape BitmapCursor, so the shape alone can't tell
// them apart. The cache key compares the identity of the pixmap, not its pixels: the view has to
// show a copy of the very cursor it hands out, not one drawn anew.
bool overrideIs(const QCursor &expected)
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::BitmapCursor
           && cursor->pixmap().cacheKey() == expected.pixmap().cacheKey();
}

// The scene the view shows; counts what of the pointer reaches it.
class CountingScene : public QGraphicsScene
{
public:
    int presses = 0;
    int wheels = 0;
    int keys = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        // Counted before the base class passes the press on to items, so the count doesn't depend
        // on an item being hit or accepting it.
        ++presses;
        QGraphicsScene::mousePressEvent(event);
    }
    void wheelEvent(QGraphicsSceneWheelEvent *event) override
    {
        ++wheels;
        QGraphicsScene::wheelEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        ++keys;
        QGraphicsScene::keyPressEvent(event);
    }
};

// A 300 x 230 mm canvas shown whole in a view whose viewport is 700 x 460 pixels: the view is
// the wider of the two, so the canvas fills the height at 2 px/mm.
struct ViewFixture
{
    // Declared before the view, so it is destroyed after it and the view never outlives the scene
    // it shows.
    CountingScene scene;
    GraphicsView view;
    bool exposed = false;

    explicit ViewFixture(QSize viewport = QSize(700, 460))
    {
        // Without a pen the rectangle's bounds are exactly 300 x 230; an outline would widen them
        // by its own width.
        scene.addRect(0, 0, 300, 230, QPen(Qt::NoPen), Qt::white);
        view.setScene(&scene);
        // The rulers' share is added, so that the viewport itself comes out at the requested size.
        view.resize(viewport + QSize(Breadth, Breadth));
        view.show();
        // The window must be on screen and laid out before the fit below, which depends on the
        // viewport's real size.
        exposed = QTest::qWaitForWindowExposed(&view);
        // The canvas size comes first because the fit is worked out from it: 700 / 300 is about
        // 2.33 and 460 / 230 is 2, and the smaller one wins.
        view.setBaseViewportSize(300, 230);
        view.setViewportToCanvas();
    }

    // A failed check returns from the test at once. The destructor still runs then, so a cursor
    // left on the stack doesn't reach the next test.
    ~ViewFixture() { drainOverrideCursors(); }

    QWidget *viewport() { return view.viewport(); }

    QPointF sceneAt(const QPoint &pixel) { return view.mapToScene(pixel); }

    void mouse(QEvent::Type type, const QPoint &position, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Sent directly to the viewport and handled before the call returns. No real pointer
        // moves, and Qt makes no double click out of two quick presses.
        const QPointF global = viewport()->mapToGlobal(QPointF(position));
        QMouseEvent event(type, QPointF(position), global, button, buttons, modifiers);
        QCoreApplication::sendEvent(viewport(), &event);
    }
    void press(const QPoint &p, Qt::MouseButton b = Qt::LeftButton,
               Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // The pressed button counts both as the cause and as already held; a move has no causing
        // button, and a release names the button but no longer lists it as held. This is how Qt
        // reports real mouse events.
        mouse(QEvent::MouseButtonPress, p, b, b, m);
    }
    void move(const QPoint &p, Qt::MouseButtons b = Qt::LeftButton,
              Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, p, Qt::NoButton, b, m);
    }
    void release(const QPoint &p, Qt::MouseButton b = Qt::LeftButton,
                 Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton, m);
    }
    // Keys go to the view, not the viewport, and being sent directly they need neither focus nor
    // an active window.
    void key(QEvent::Type type, int key, bool autoRepeat = false,
             Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QKeyEvent event(type, key, m, QString(), autoRepeat);
        QCoreApplication::sendEvent(&view, &event);
    }
    void wheel(const QPoint &position, const QPoint &delta, Qt::KeyboardModifiers modifiers)
    {
        // The pixel delta is left null and there is no scroll phase, as with an ordinary notched
        // wheel, so only the angle delta carries the movement.
        QWheelEvent event(QPointF(position), viewport()->mapToGlobal(QPointF(position)), QPoint(),
                          delta, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport(), &event);
    }
    void enter()
    {
        // The point is in the view's coordinates, 50 pixels past both rulers, so it lies over the
        // canvas and not over a ruler.
        const QPointF inside(Breadth + 50, Breadth + 50);
        QEnterEvent event(inside, inside, view.mapToGlobal(inside));
        QCoreApplication::sendEvent(&view, &event);
    }
    void leave()
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&view, &event);
    }
};

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot ending in _data
// fills the table for its namesake, which then runs once for each row, and init runs before each
// of those runs.
class TestCanvasView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void layout();
    void wholeCanvasShowsAll_data();
    void wholeCanvasShowsAll();
    void emptyCanvasKeepsAFiniteScale();
    void rulersFollowTheView();
    void zoomLimits_data();
    void zoomLimits();
    void zoomKeepsThePointInPlace();
    void wheel_data();
    void wheel();
    void panTool();
    void middleButtonPansInAnyTool();
    void zoomTool_data();
    void zoomTool();
    void rightAndDoubleClicks();
    void temporaryModes_data();
    void temporaryModes();
    void autoRepeatDoesNotEndThePan();
    void keysOutsideTheViewShowNoCursor();
    void setControlTool_data();
    void setControlTool();
    void overrideStackHoldsOneEntryOfTheView();
    void dragEnter_data();
    void dragEnter();
    void drop_data();
    void drop();
    void paletteButtons();
    void paletteShortcuts();
    void paletteStopsThePointer();
    void paletteCursor();
    void paletteStaysInItsCorner();
    void textLaidOutRepaintsOnlyItsPlace();
};

// The cursor stack is shared by the whole application, and many tests expect it to be empty when
// they start.
void TestCanvasView::init()
{
    drainOverrideCursors();
}

void TestCanvasView::layout()
{
    ViewFixture f;
    QCOMPARE(f.view.toolMode(), GraphicsView::ControlTool::Pan);
    QCOMPARE(f.view.controlMode(), GraphicsView::ControlMode::Pan);
    QCOMPARE(f.viewport()->geometry(), QRect(Breadth, Breadth, 700, 460));
    QCOMPARE(f.view.horizontalRuler()->geometry(), QRect(Breadth, 0, 700, Breadth));
    QCOMPARE(f.view.verticalRuler()->geometry(), QRect(0, Breadth, Breadth, 460));
    QCOMPARE(f.view.horizontalRuler()->rulerType(), CanvasRuler::Horizontal);
    QCOMPARE(f.view.verticalRuler()->rulerType(), CanvasRuler::Vertical);
    // The two-point form of QRect includes both corners, so 700 pixels starting at 18 end at 18 +
    // 700 - 1 = 717, and 460 pixels end at 477. These literals match the viewport's geometry for a
    // Breadth of 18.
    QCOMPARE(f.view.visibleViewRect(), QRect(QPoint(Breadth, Breadth), QPoint(717, 477)));
    QCOMPARE(f.view.dragMode(), QGraphicsView::RubberBandDrag);
    QCOMPARE(f.view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(f.view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(f.view.backgroundBrush().color(), GraphicsView::BackgroundColor);
    QVERIFY(f.view.acceptDrops());

    // The corner square between the rulers wears the ruler's colour.
    const QImage picture = f.view.grab(QRect(0, 0, Breadth, Breadth)).toImage();
    // The sample is taken from the middle of the square, away from its edges.
    QCOMPARE(picture.pixelColor(Breadth / 2, Breadth / 2), CanvasRuler::BaseColor);
}

// The fit is the smaller of the two ratios of viewport to canvas. In the first row 600 / 300 = 2
// is below 500 / 230 = 2.17, so the width limits; in the second 800 / 300 = 2.67 is above 400 /
// 230 = 1.74, so the height does.
void TestCanvasView::wholeCanvasShowsAll_data()
{
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<QSize>("canvas");

    // The view's aspect against the canvas's decides which side limits the fit.
    QTest::newRow("landscape view, canvas wider still") << QSize(600, 500) << QSize(300, 230);
    QTest::newRow("landscape view, canvas narrower") << QSize(800, 400) << QSize(300, 230);
    QTest::newRow("portrait view") << QSize(400, 700) << QSize(300, 230);
    // Here a portrait view is limited by its height: 400 / 100 = 4 against 700 / 400 = 1.75. The
    // orientation of the view alone therefore doesn't decide the side.
    QTest::newRow("portrait view, tall canvas") << QSize(400, 700) << QSize(100, 400);
    QTest::newRow("square view, wide canvas") << QSize(500, 500) << QSize(600, 200);
    // Both ratios are 2, so either side gives the same answer.
    QTest::newRow("same aspect") << QSize(600, 460) << QSize(300, 230);
}

void TestCanvasView::wholeCanvasShowsAll()
{
    QFETCH(QSize, viewport);
    QFETCH(QSize, canvas);
    ViewFixture f(viewport);
    // The rectangle in the scene stays 300 x 230 in all rows, so the expected fit can only come
    // from the size set here and not from the bounds of the items.
    f.view.setBaseViewportSize(canvas.width(), canvas.height());
    QCOMPARE(f.view.baseViewportSize(), QSizeF(canvas));
    const double fit = std::min(double(viewport.width()) / canvas.width(),
                                double(viewport.height()) / canvas.height());

    // The first round goes through setViewportToCanvas and the second through reset; both have to
    // end in the same place.
    for (int round = 0; round < 2; ++round) {
        // Zoomed and moved away first, so the fit has something to undo.
        f.view.zoom(3.0, QPointF(40, 40));
        f.view.pan(-35, 12);
        if (round == 0)
            f.view.setViewportToCanvas();
        else
            f.view.reset();
        QVERIFY2(near(f.view.currentZoom(), fit, 1e-9),
                 qPrintable(QStringLiteral("%1 != %2").arg(f.view.currentZoom()).arg(fit)));
        // One screen pixel is 1 / fit in scene units, for example 0.5 at a fit of 2, and that is
        // all the rounding allowed in the checks below.
        const QRectF shown = f.view.mapToScene(f.viewport()->rect()).boundingRect();
        QVERIFY(near(shown.topLeft(), QPointF(0, 0), 1.0 / fit));
        // Only a lower bound, since the side that doesn't limit shows more than the canvas: 800
        // pixels at 1.74 px/mm show about 460 mm of a canvas 300 mm wide.
        QVERIFY(shown.width() >= canvas.width() - 1.0 / fit);
        QVERIFY(shown.height() >= canvas.height() - 1.0 / fit);
        QCOMPARE(f.view.sceneRect(), f.view.targetViewRect());
    }
}

// This view has no scene and is never shown, and the calls come before it has a canvas size and
// again with a canvas of zero, where the ratio of viewport to canvas would divide by zero.
void TestCanvasView::emptyCanvasKeepsAFiniteScale()
{
    GraphicsView view;
    view.resize(300, 200);
    view.reset();
    view.setViewportToCanvas();
    view.setBaseViewportSize(0, 0);
    view.setViewportToCanvas();
    view.zoom(2.0);
    view.pan(1, 1);
    QVERIFY(std::isfinite(view.currentZoom()));
    // Finite is not enough: a scale of zero could not be undone by any later zoom, which only
    // multiplies.
    QVERIFY(view.currentZoom() > 0);
    QVERIFY(std::isfinite(view.horizontalRuler()->rulerZoom()));
    QVERIFY(std::isfinite(view.horizontalRuler()->origin()));

    // Not laid out yet (no room beside the rulers): nothing divides by zero either.
    GraphicsView tiny;
    // A square of just Breadth leaves the viewport no width or height, so a plain ratio to the
    // canvas would give a scale of zero.
    tiny.resize(Breadth, Breadth);
    tiny.setBaseViewportSize(300, 230);
    tiny.setViewportToCanvas();
    tiny.zoom(1.2);
    QVERIFY(std::isfinite(tiny.currentZoom()));
}

void TestCanvasView::rulersFollowTheView()
{
    ViewFixture f;
    CanvasRuler *top = f.view.horizontalRuler();
    CanvasRuler *left = f.view.verticalRuler();
    // The rulers must know the scale without a call of their own: the fixture has only fitted the
    // view.
    QVERIFY(near(top->rulerZoom(), 2.0, 1e-9));
    QVERIFY(near(left->rulerZoom(), 2.0, 1e-9));
    QVERIFY(near(top->origin(), 0.0, 1.0));
    QVERIFY(near(left->origin(), 0.0, 1.0));

    // Scene zero moves right and down on screen when the view moves left and up.
    f.view.pan(-25, -10);
    // pan takes scene units, while origin is in pixels: 25 mm and 10 mm at 2 px/mm make 50 and 20.
    QVERIFY(near(top->origin(), 50.0, 1.0));
    QVERIFY(near(left->origin(), 20.0, 1.0));
    // The zoom holds the viewport's top left pixel, so the distance of scene zero from that corner
    // doubles with the scale, from 50 to 100 and from 20 to 40.
    f.view.zoom(2.0, QPointF(0, 0));
    QVERIFY(near(top->rulerZoom(), 4.0, 1e-9));
    QVERIFY(near(top->origin(), 100.0, 1.0));
    QVERIFY(near(left->origin(), 40.0, 1.0));

    // The unit is set once on the view and read back from both rulers.
    f.view.setUnit(QPageSize::Inch);
    QCOMPARE(top->unit(), QPageSize::Inch);
    QCOMPARE(left->unit(), QPageSize::Inch);
    QCOMPARE(top->rulerUnit(), 0.508);
    f.view.setUnit(QPageSize::Millimeter);
    QCOMPARE(left->rulerUnit(), 1.0);
}

// The limits are 0.5 and 200. A step beyond one lands exactly on it: 150 * 1.5 = 225 becomes 200,
// and 0.6 * 0.5 = 0.3 becomes 0.5.
void TestCanvasView::zoomLimits_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("expected");

    QTest::newRow("in, stops at the top") << 150.0 << 1.5 << 200.0;
    QTest::newRow("out, stops at the bottom") << 0.6 << 0.5 << 0.5;
    QTest::newRow("in, within") << 10.0 << 1.2 << 12.0;
    QTest::newRow("out, within") << 10.0 << 1.0 / 1.2 << 10.0 / 1.2;
    QTest::newRow("at the top, further in") << 200.0 << 4.0 << 200.0;
    QTest::newRow("at the bottom, further out") << 0.5 << 0.1 << 0.5;
    // A scale resting on a limit isn't stuck there: 0.5 * 3 = 1.5 is reached in full.
    QTest::newRow("from the bottom, in") << 0.5 << 3.0 << 1.5;
}

void TestCanvasView::zoomLimits()
{
    QFETCH(double, start);
    QFETCH(double, factor);
    QFETCH(double, expected);
    ViewFixture f;
    // zoom takes a factor and not a target, so the start is divided by the current scale: for 150
    // the factor is 150 / 2 = 75.
    f.view.zoom(start / f.view.currentZoom());
    // The tolerance grows with the value, because the rounding error of a double does too.
    // Checking the start first keeps a wrong start from being blamed on the step under test.
    QVERIFY(near(f.view.currentZoom(), start, 1e-9 * start));
    f.view.zoom(factor);
    QVERIFY2(near(f.view.currentZoom(), expected, 1e-9 * expected),
             qPrintable(QString::number(f.view.currentZoom(), 'g', 17)));
    // The ruler must get the scale after limiting, not the one asked for.
    QVERIFY(near(f.view.horizontalRuler()->rulerZoom(), expected, 1e-9 * expected));
}

void TestCanvasView::zoomKeepsThePointInPlace()
{
    ViewFixture f;
    const QPoint pixel(123, 77);
    // Read before the zoom, since the same pixel is mapped again afterwards with the new scale.
    const QPointF before = f.sceneAt(pixel);
    f.view.zoom(2.5, QPointF(pixel));
    QVERIFY(near(f.view.currentZoom(), 5.0, 1e-9));
    // The slack is in pixels and the points are in scene units, so it is divided by the new scale:
    // 2 / 5 = 0.4 mm.
    QVERIFY(near(f.sceneAt(pixel), before, PixelSlack / 5.0));

    // About the centre: the viewport's middle pixel stays where it was.
    const QPoint middle((700 - 1) / 2, (460 - 1) / 2);
    const QPointF centre = f.sceneAt(middle);
    // Without a point the zoom works about the middle of the viewport. The scale goes from 5 to
    // 2.5, which makes the slack 2 / 2.5 = 0.8 mm.
    f.view.zoom(0.5);
    QVERIFY(near(f.sceneAt(middle), centre, PixelSlack / 2.5));
}

void TestCanvasView::wheel_data()
{
    // The delta is what the wheel reports, in eighths of a degree, 120 for one usual notch. The
    // view moves against it: -120 moves it 120 pixels down.
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<double>("zoomFactor");
    QTest::addColumn<QPointF>("panPixels");

    // Modifiers are kept in the table as plain ints and turned back into flags in the test.
    const int none = Qt::NoModifier;
    QTest::newRow("plain wheel pans down") << QPoint(0, -120) << none << 1.0 << QPointF(0, 120);
    QTest::newRow("plain wheel pans up") << QPoint(0, 240) << none << 1.0 << QPointF(0, -240);
    QTest::newRow("sideways pans") << QPoint(-60, 0) << none << 1.0 << QPointF(60, 0);
    QTest::newRow("Ctrl is no zoom")
            << QPoint(0, 120) << int(Qt::ControlModifier) << 1.0 << QPointF(0, -120);
    QTest::newRow("Alt with Shift is no zoom")
            << QPoint(0, 120) << int(Qt::AltModifier | Qt::ShiftModifier) << 1.0
            << QPointF(0, -120);
    // The factor is 1.0015 to the power of the delta, about 1.197 for 120. The same notch back
    // gives the exact reciprocal, about 0.835, so in and out cancel.
    QTest::newRow("Alt zooms in") << QPoint(0, 120) << int(Qt::AltModifier) << std::pow(1.0015, 120)
                                  << QPointF();
    QTest::newRow("Alt zooms out")
            << QPoint(0, -120) << int(Qt::AltModifier) << std::pow(1.0015, -120) << QPointF();
    // Some platforms turn the wheel sideways while Alt is held.
    QTest::newRow("Alt, turned sideways")
            << QPoint(120, 0) << int(Qt::AltModifier) << std::pow(1.0015, 120) << QPointF();
}

void TestCanvasView::wheel()
{
    QFETCH(QPoint, delta);
    QFETCH(int, modifiers);
    QFETCH(double, zoomFactor);
    QFETCH(QPointF, panPixels);

    ViewFixture f;
    // The cursor is away from the viewport's centre at (350, 230). A zoom about the centre by
    // mistake would shift the point under the cursor by several mm, far more than the tolerance of
    // 1.
    const QPoint cursor(300, 150);
    const QPointF under = f.sceneAt(cursor);
    const QRectF target = f.view.targetViewRect();
    f.wheel(cursor, delta, Qt::KeyboardModifiers(modifiers));

    // For the rows that pan the factor is 1, so this also says that panning leaves the scale
    // alone.
    QVERIFY(near(f.view.currentZoom(), 2.0 * zoomFactor, 1e-9));
    if (zoomFactor != 1.0) {
        QVERIFY(near(f.sceneAt(cursor), under, 1.0));
    } else {
        // The target rectangle is not rounded to scroll pixels, so the distance can be checked to
        // 1e-9. A pan of 120 pixels is 60 mm at 2 px/mm.
        const QPointF moved = f.view.targetViewRect().topLeft() - target.topLeft();
        QVERIFY(near(moved, panPixels / 2.0, 1e-9));
    }
    // The view uses up the wheel for itself, whether it pans or zooms.
    QCOMPARE(f.scene.wheels, 0);
}

void TestCanvasView::panTool()
{
    ViewFixture f;
    QCOMPARE(f.view.toolMode(), GraphicsView::ControlTool::Pan);
    const QRectF target = f.view.targetViewRect();
    // The pointer goes from (100, 100) to (170, 90) in two steps. The canvas follows it, so the
    // view moves the other way, by (-70, 10) pixels or (-35, 5) mm. With two moves, counting from
    // the press each time instead of from the last position would show as too long a pan.
    f.press({100, 100});
    f.move({150, 120});
    f.move({170, 90});
    f.release({170, 90});
    const QPointF moved = f.view.targetViewRect().topLeft() - target.topLeft();
    QVERIFY(near(moved, QPointF(-70, 10) / 2.0, 1e-9));
    QCOMPARE(f.scene.presses, 0);

    // Moves without a press do nothing.
    f.move({300, 300}, Qt::NoButton);
    QVERIFY(near(f.view.targetViewRect().topLeft() - target.topLeft(), moved, 1e-9));
}

void TestCanvasView::middleButtonPansInAnyTool()
{
    ViewFixture f;
    f.view.setControlTool(GraphicsView::ControlTool::Select);
    const QRectF target = f.view.targetViewRect();
    f.press({200, 200}, Qt::MiddleButton);
    // The held button changes the mode, which says what the pointer does now; the tool that was
    // chosen stays Select, and the release returns to its mode.
    QCOMPARE(f.view.controlMode(), GraphicsView::ControlMode::Pan);
    QCOMPARE(overrideShape(), Qt::OpenHandCursor);
    f.move({180, 230}, Qt::MiddleButton);
    f.release({180, 230}, Qt::MiddleButton);
    // The pointer moved by (-20, 30) pixels, so the view moves by (20, -30) pixels, which is (10,
    // -15) mm.
    QVERIFY(near(f.view.targetViewRect().topLeft() - target.topLeft(), QPointF(10, -15), 1e-9));
    QCOMPARE(f.view.controlMode(), GraphicsView::ControlMode::Select);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(f.scene.presses, 0);

    // Back in the select tool, a left press reaches the scene.
    f.press({50, 50});
    f.release({50, 50});
    QCOMPARE(f.scene.presses, 1);
}

void TestCanvasView::zoomTool_data()
{
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<double>("factor");

    QTest::newRow("click") << QList<QPoint>{} << int(Qt::NoModifier) << 1.2;
    // A click out is 0.8 and not 1 / 1.2, so one click in and one out end at 0.96 of the scale.
    // The palette's buttons differ here: their steps cancel.
    QTest::newRow("click with Alt") << QList<QPoint>{} << int(Qt::AltModifier) << 0.8;
    // Alt has to be the only modifier for a click to zoom out.
    QTest::newRow("click with Alt and Shift is a zoom in")
            << QList<QPoint>{} << int(Qt::AltModifier | Qt::ShiftModifier) << 1.2;
    // A drag adds its horizontal and vertical pixels and raises 1.0015 to the sum: 100 to the
    // right gives about 1.16.
    QTest::newRow("drag right") << QList<QPoint>{{300, 100}} << int(Qt::NoModifier)
                                << std::pow(1.0015, 100);
    QTest::newRow("drag down in steps")
            << QList<QPoint>{{200, 130}, {200, 160}} << int(Qt::NoModifier) << std::pow(1.0015, 60);
    // From (200, 100) to (150, 80) is -50 and -20, which together make -70 and zoom out.
    QTest::newRow("drag up and left")
            << QList<QPoint>{{150, 80}} << int(Qt::NoModifier) << std::pow(1.0015, -70);
    // Gone and back: the drag zoomed out and in again; the release is no click.
    QTest::newRow("drag there and back")
            << QList<QPoint>{{260, 100}, {200, 100}} << int(Qt::NoModifier) << 1.0;
}

void TestCanvasView::zoomTool()
{
    QFETCH(QList<QPoint>, moves);
    QFETCH(int, modifiers);
    QFETCH(double, factor);

    ViewFixture f;
    f.view.setControlTool(GraphicsView::ControlTool::Zoom);
    QCOMPARE(f.view.controlMode(), GraphicsView::ControlMode::Zoom);
    const QPoint start(200, 100);
    const QPointF under = f.sceneAt(start);
    const auto m = Qt::KeyboardModifiers(modifiers);
    f.press(start, Qt::LeftButton, m);
    // The release has to come where the last move ended; with no moves it is the press position,
    // which makes it a click.
    QPoint last = start;
    for (const QPoint &p : moves) {
        f.move(p, Qt::LeftButton, m);
        last = p;
    }
    f.release(last, Qt::LeftButton, m);
    // The scale starts at 2, so dividing it by 2 in the message shows the factor that really
    // applied, ready to compare with the row's.
    QVERIFY2(near(f.view.currentZoom(), 2.0 * factor, 1e-9),
             qPrintable(QString::number(f.view.currentZoom() / 2.0, 'g', 12)));
    // Clicks zoom about the pointer, drags about where they started: the same pixel here.
    QVERIFY(near(f.sceneAt(start), under, 1.0));
    // In this tool the view keeps the press to itself and the scene gets none.
    QCOMPARE(f.scene.presses, 0);
}

// The right button selects through the scene only in the select tool, and is no pan or zoom
// button; a double click with the zoom tool is a second zoom click.
void TestCanvasView::rightAndDoubleClicks()
{
    // The fixture starts with the pan tool, which is the one tested first.
    ViewFixture f;
    const QRectF target = f.view.targetViewRect();
    f.press({100, 100}, Qt::RightButton);
    f.move({160, 140}, Qt::RightButton);
    f.release({160, 140}, Qt::RightButton);
    // Compared exactly, because not even a fraction of a pixel may have moved.
    QCOMPARE(f.view.targetViewRect(), target);
    QCOMPARE(f.scene.presses, 0);

    f.view.setControlTool(GraphicsView::ControlTool::Zoom);
    f.press({100, 100}, Qt::RightButton);
    f.release({100, 100}, Qt::RightButton);
    QVERIFY(near(f.view.currentZoom(), 2.0, 1e-9));

    f.press({100, 100});
    f.release({100, 100});
    // Qt delivers the second press of a double click as an event of this type in place of a press,
    // so a tool that handles only presses would miss every second quick click.
    f.mouse(QEvent::MouseButtonDblClick, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    f.release({100, 100});
    // Two clicks in make 2 * 1.2 * 1.2 = 2.88.
    QVERIFY(near(f.view.currentZoom(), 2.0 * 1.2 * 1.2, 1e-9));
    QCOMPARE(f.scene.presses, 0);

    f.view.setControlTool(GraphicsView::ControlTool::Select);
    f.press({100, 100}, Qt::RightButton);
    f.release({100, 100}, Qt::RightButton);
    // The count was still 0 after both other tools, so this one press came from the select tool.
    QCOMPARE(f.scene.presses, 1);
    QVERIFY(near(f.view.currentZoom(), 2.0 * 1.2 * 1.2, 1e-9));
}

void TestCanvasView::temporaryModes_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("during"); // cursor shape while held; BitmapCursor: zoom-out cursor
    // Compared with the mode as an int: 1 stands for Pan and 2 for Zoom, so the order of the
    // enumerators matters to this table.
    QTest::addColumn<int>("modeDuring");

    using Tool = GraphicsView::ControlTool;
    QTest::newRow("Space in select")
            << int(Tool::Select) << int(Qt::Key_Space) << int(Qt::OpenHandCursor) << 1;
    QTest::newRow("Space in zoom")
            << int(Tool::Zoom) << int(Qt::Key_Space) << int(Qt::OpenHandCursor) << 1;
    // The mode is Pan before, during and after. The row guards the cursor: letting go must neither
    // drop the tool's own hand nor add a second one.
    QTest::newRow("Space in pan") << int(Tool::Pan) << int(Qt::Key_Space) << int(Qt::OpenHandCursor)
                                  << 1;
    QTest::newRow("Alt in zoom") << int(Tool::Zoom) << int(Qt::Key_Alt) << int(Qt::BitmapCursor)
                                 << 2;
}

// Holding the key changes what the pointer does and shows; letting go gives back the tool's
// own mode and cursor, which for the select tool is no override at all.
void TestCanvasView::temporaryModes()
{
    QFETCH(int, tool);
    QFETCH(int, key);
    QFETCH(int, during);
    QFETCH(int, modeDuring);

    ViewFixture f;
    f.view.setControlTool(GraphicsView::ControlTool(tool));
    // The view shows its cursors only while it believes the pointer is over it.
    f.enter();
    f.key(QEvent::KeyPress, key);
    QCOMPARE(int(f.view.controlMode()), modeDuring);
    // In the table BitmapCursor is only a marker for the zoom-out cursor, which is then checked by
    // its pixmap.
    if (during == Qt::BitmapCursor)
        QVERIFY(overrideIs(f.view.zoomOutCursor()));
    else
        QCOMPARE(int(overrideShape()), during);

    if (key == Qt::Key_Space) {
        // The drag goes 20 pixels right, so the left edge of the view moves 10 mm left. With the
        // zoom tool chosen the scale must stay too, as Space has taken the drag away from it.
        const QRectF target = f.view.targetViewRect();
        f.press({100, 100});
        f.move({120, 100});
        f.release({120, 100});
        QVERIFY(near(f.view.targetViewRect().left(), target.left() - 10, 1e-9));
        QVERIFY(near(f.view.currentZoom(), 2.0, 1e-9));
        QCOMPARE(f.scene.presses, 0);
    }

    f.key(QEvent::KeyRelease, key);
    // This compares a mode with a tool by number, so Pan, Zoom and Select need equal values in
    // both enums.
    QCOMPARE(int(f.view.controlMode()), tool);
    switch (GraphicsView::ControlTool(tool)) {
    case GraphicsView::ControlTool::Select:
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        break;
    case GraphicsView::ControlTool::Pan:
        QCOMPARE(overrideShape(), Qt::OpenHandCursor);
        break;
    case GraphicsView::ControlTool::Zoom:
        QVERIFY(overrideIs(f.view.zoomInCursor()));
        break;
    }
    // At most one entry may be left after the key and the drag together. It is counted last
    // because counting removes it.
    QCOMPARE(drainOverrideCursors(), tool == int(GraphicsView::ControlTool::Select) ? 0 : 1);
}

void TestCanvasView::autoRepeatDoesNotEndThePan()
{
    ViewFixture f;
    f.view.setControlTool(GraphicsView::ControlTool::Select);
    f.enter();
    f.key(QEvent::KeyPress, Qt::Key_Space);
    // A held key can arrive as pairs of release and press marked as auto-repeat. Taking such a
    // release for a real one would drop the pan in the middle of a drag.
    for (int i = 0; i < 3; ++i) {
        f.key(QEvent::KeyRelease, Qt::Key_Space, true);
        f.key(QEvent::KeyPress, Qt::Key_Space, true);
    }
    QCOMPARE(f.view.controlMode(), GraphicsView::ControlMode::Pan);
    QCOMPARE(overrideShape(), Qt::OpenHandCursor);
    // Only a release without the repeat mark ends the pan.
    f.key(QEvent::KeyRelease, Qt::Key_Space);
    QCOMPARE(f.view.controlMode(), GraphicsView::ControlMode::Select);
    QCOMPARE(drainOverrideCursors(), 0);
}

// Focus stays with the view after the pointer has left it: Space and Alt then change the mode
// for the pointer's return but put no cursor of the view over the rest of the window.
void TestCanvasView::keysOutsideTheViewShowNoCursor()
{
    ViewFixture f;
    f.view.setControlTool(GraphicsView::ControlTool::Zoom);
    f.enter();
    f.leave();
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    // With both keys held Space wins over Alt, and the mode is Pan rather than Zoom.
    f.key(QEvent::KeyPress, Qt::Key_Alt);
    f.key(QEvent::KeyPress, Qt::Key_Space);
    QCOMPARE(f.view.controlMode(), GraphicsView::ControlMode::Pan);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // Neither release may bring a cursor back either, even though each one changes what the
    // pointer would do.
    f.key(QEvent::KeyRelease, Qt::Key_Space);
    f.key(QEvent::KeyRelease, Qt::Key_Alt);
    QCOMPARE(f.view.controlMode(), GraphicsView::ControlMode::Zoom);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(!f.view.holdsOverrideCursor());

    // No tool or key changes here: the entry alone brings up the cursor of the mode that is
    // current by then.
    f.enter();
    QVERIFY(overrideIs(f.view.zoomInCursor()));
}

void TestCanvasView::setControlTool_data()
{
    QTest::addColumn<bool>("pointerInside");

    QTest::newRow("pointer over the canvas") << true;
    QTest::newRow("pointer elsewhere") << false;
}

void TestCanvasView::setControlTool()
{
    QFETCH(bool, pointerInside);
    ViewFixture f;
    QSignalSpy changed(&f.view, &GraphicsView::controlToolChanged);
    const QPoint inside = f.viewport()->mapToGlobal(QPoint(100, 100));
    // The real pointer and the event sent below are made to agree, so the result is the same
    // whichever of them the view goes by.
    QCursor::setPos(pointerInside ? inside : f.view.mapToGlobal(QPoint(-200, -200)));
    // Some platforms ignore a request to move the pointer, and the row for a pointer inside would
    // then test something else.
    if (pointerInside && QCursor::pos() != inside)
        QSKIP("this platform does not move the pointer");
    if (pointerInside)
        f.enter();
    else
        f.leave();

    // Pan is already the tool, so choosing it again must not emit the signal.
    f.view.setControlTool(GraphicsView::ControlTool::Pan);
    QCOMPARE(changed.count(), 0);

    f.view.setControlTool(GraphicsView::ControlTool::Zoom);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.view.toolMode(), GraphicsView::ControlTool::Zoom);
    QCOMPARE(f.view.controlMode(), GraphicsView::ControlMode::Zoom);
    if (pointerInside)
        QVERIFY(overrideIs(f.view.zoomInCursor()));
    else
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    f.view.setControlTool(GraphicsView::ControlTool::Select);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(f.view.controlMode(), GraphicsView::ControlMode::Select);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    f.view.setControlTool(GraphicsView::ControlTool::Pan);
    QCOMPARE(changed.count(), 3);
    // The three tools chosen before may not have left entries behind: one cursor for the pan tool
    // with the pointer inside, none otherwise.
    QCOMPARE(drainOverrideCursors(), pointerInside ? 1 : 0);
}

// Whatever mix of tools, keys, buttons and entries comes, the view has at most one cursor of its
// own on the application's stack, and none once the pointer has left it.
void TestCanvasView::overrideStackHoldsOneEntryOfTheView()
{
    ViewFixture f;
    QCursor::setPos(f.viewport()->mapToGlobal(QPoint(100, 100)));
    using Tool = GraphicsView::ControlTool;
    f.enter();
    // A second entry without a leave in between must replace the view's cursor, not push another
    // on top.
    f.enter();
    f.view.setControlTool(Tool::Zoom);
    f.key(QEvent::KeyPress, Qt::Key_Alt);
    f.key(QEvent::KeyPress, Qt::Key_Space);
    // The middle button goes down while both keys are held and Alt comes a second time before it
    // is up, so several reasons for a temporary mode overlap.
    f.press({10, 10}, Qt::MiddleButton);
    f.key(QEvent::KeyPress, Qt::Key_Alt);
    f.release({10, 10}, Qt::MiddleButton);
    f.view.setControlTool(Tool::Pan);
    f.key(QEvent::KeyPress, Qt::Key_Space);
    f.enter();
    f.view.resetMouseCursor();
    f.view.resetMouseCursor();
    QVERIFY(f.view.holdsOverrideCursor());

    // Someone else's cursor underneath is left alone.
    f.leave();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    f.enter();
    f.key(QEvent::KeyPress, Qt::Key_Space);
    f.key(QEvent::KeyRelease, Qt::Key_Space);
    f.view.setControlTool(Tool::Zoom);
    f.enter();
    f.leave();
    QVERIFY(!f.view.holdsOverrideCursor());
    QCOMPARE(overrideShape(), Qt::WaitCursor);
    // Exactly the foreign cursor is left. A count of 2 would mean a leftover of the view's, and 0
    // would mean that the view had popped one that wasn't its own.
    QCOMPARE(drainOverrideCursors(), 1);

    // The view's entry goes with the view.
    {
        // The inner scope destroys the view while its cursor is showing and no leave has come, so
        // only its destruction can clear the stack.
        GraphicsView view;
        view.resize(300, 200);
        QEnterEvent event(QPointF(50, 50), QPointF(50, 50), QPointF(50, 50));
        QCoreApplication::sendEvent(&view, &event);
        QCOMPARE(overrideShape(), Qt::OpenHandCursor);
    }
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestCanvasView::dragEnter_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("itemRows");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("picture") << QStringList{"a.png"} << false << true;
    // Suffixes are compared without regard to case.
    QTest::newRow("upper-case suffix") << QStringList{"A.PNG"} << false << true;
    QTest::newRow("jpeg") << QStringList{"a.jpeg"} << false << true;
    QTest::newRow("tiff") << QStringList{"a.tif"} << false << true;
    QTest::newRow("bmp") << QStringList{"a.bmp"} << false << true;
    QTest::newRow("gif") << QStringList{"a.gif"} << false << true;
    QTest::newRow("svg") << QStringList{"a.svg"} << false << true;
    QTest::newRow("dxf") << QStringList{"drawing.DXF"} << false << true;
    QTest::newRow("project") << QStringList{"job.hvpj"} << false << true;
    QTest::newRow("older project kwm") << QStringList{"old.kwm"} << false << true;
    QTest::newRow("older project kpz") << QStringList{"old.Kpz"} << false << true;
    QTest::newRow("spaces in the name") << QStringList{"my picture.png"} << false << true;
    QTest::newRow("text file") << QStringList{"notes.txt"} << false << false;
    QTest::newRow("no suffix") << QStringList{"README"} << false << false;
    // The suffix is taken from the file name and not from the whole path, where a folder could
    // carry one.
    QTest::newRow("suffix only in the folder")
            << QStringList{"pictures.png/plain"} << false << false;
    QTest::newRow("first file decides: refused") << QStringList{"a.txt", "b.png"} << false << false;
    QTest::newRow("first file decides: accepted") << QStringList{"b.png", "a.txt"} << false << true;
    // The data under the item format is empty here, so on entry its presence alone decides and
    // nothing is decoded yet.
    QTest::newRow("item rows") << QStringList{} << true << true;
    QTest::newRow("item rows and a text file") << QStringList{"notes.txt"} << true << true;
    QTest::newRow("neither") << QStringList{} << false << false;
}

void TestCanvasView::dragEnter()
{
    QFETCH(QStringList, files);
    QFETCH(bool, itemRows);
    QFETCH(bool, accepted);

    ViewFixture f;
    QMimeData data;
    QList<QUrl> urls;
    // The test creates none of these files: what is accepted depends on the name alone.
    for (const QString &name : files)
        urls << QUrl::fromLocalFile(QStringLiteral("/tmp/drop/") + name);
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (itemRows)
        data.setData(GraphicsView::ItemRowsMimeType, QByteArray());
    if (!itemRows && files.isEmpty())
        data.setText(QStringLiteral("just text"));

    QDragEnterEvent event(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Refused beforehand, so an accepted event can only be the work of the view.
    event.setAccepted(false);
    QCoreApplication::sendEvent(f.viewport(), &event);
    QCOMPARE(event.isAccepted(), accepted);
    if (accepted)
        QCOMPARE(event.dropAction(), Qt::CopyAction);
}

void TestCanvasView::drop_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("row"); // -1: no item rows
    QTest::addColumn<bool>("damagedRows");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one file") << 1 << -1 << false << QStringList{"files 1"};
    // The files of one drop arrive together in a single signal, whose list has all three.
    QTest::newRow("several files, one signal") << 3 << -1 << false << QStringList{"files 3"};
    QTest::newRow("an item row") << 0 << 2 << false << QStringList{"symbol 2"};
    QTest::newRow("the first row") << 0 << 0 << false << QStringList{"symbol 0"};
    // The log keeps the order of the signals, so this row also fixes that the symbol comes before
    // the files.
    QTest::newRow("rows and files, rows first")
            << 2 << 1 << false << QStringList{"symbol 1", "files 2"};
    // The drag is accepted on entry by its format, and the damage shows only when the drop is
    // decoded; then no signal is sent.
    QTest::newRow("damaged rows name none") << 0 << 1 << true << QStringList{};
    QTest::newRow("nothing of either") << 0 << -1 << false << QStringList{};
}

void TestCanvasView::drop()
{
    QFETCH(int, files);
    QFETCH(int, row);
    QFETCH(bool, damagedRows);
    QFETCH(QStringList, expected);

    ViewFixture f;
    QStringList log;
    QPointF dropped;
    connect(&f.view, &GraphicsView::filesDroped, &f.view,
            [&](const QList<QUrl> &urls) { log << QStringLiteral("files %1").arg(urls.size()); });
    connect(&f.view, &GraphicsView::symbolDroped, &f.view, [&](int r, const QPointF &position) {
        log << QStringLiteral("symbol %1").arg(r);
        dropped = position;
    });

    // Rows as the item list drags them: the model's own encoding of the selected rows.
    QStandardItemModel model;
    for (int i = 0; i < 4; ++i)
        model.appendRow(new QStandardItem(QStringLiteral("item %1").arg(i)));
    std::unique_ptr<QMimeData> data;
    if (row >= 0) {
        // Two rows are dragged, the row under test and row 3, but each expected log names only the
        // first of them. The caller owns the data that mimeData returns, hence the unique_ptr.
        data.reset(model.mimeData({model.index(row, 0), model.index(3, 0)}));
        // This replaces what the model wrote under the same format. Two bytes are too few for even
        // one 32-bit row number, and the explicit length is needed because a zero byte would
        // otherwise end the string.
        if (damagedRows)
            data->setData(GraphicsView::ItemRowsMimeType, QByteArray("\x00\x00", 2));
    } else {
        data = std::make_unique<QMimeData>();
    }
    QList<QUrl> urls;
    for (int i = 0; i < files; ++i)
        urls << QUrl::fromLocalFile(QStringLiteral("/tmp/drop/file%1.svg").arg(i));
    if (files > 0)
        data->setUrls(urls);

    // A drop arrives only after an accepted entry; what the data holds by the drop is another
    // matter, so a drag that offered rows may come down with nothing.
    const bool empty = files == 0 && row < 0;
    // The empty item format is there only to get the entry accepted. It is cleared before the
    // drop, which then finds neither rows nor files.
    if (empty)
        data->setData(GraphicsView::ItemRowsMimeType, QByteArray());
    QDragEnterEvent enter(QPoint(120, 80), Qt::CopyAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(f.viewport(), &enter);
    QVERIFY(enter.isAccepted());
    if (empty)
        data->clear();

    // The position is given in fractions of a pixel and reported rounded to whole ones: (120.6,
    // 80.5) becomes (121, 81). It stays in viewport pixels; in scene units it would be about (60,
    // 40).
    QDropEvent event(QPointF(120.6, 80.5), Qt::CopyAction, data.get(), Qt::LeftButton,
                     Qt::NoModifier);
    event.setAccepted(false);
    QCoreApplication::sendEvent(f.viewport(), &event);
    QCOMPARE(log, expected);
    // The drop counts as accepted in all rows, also where it sent no signal.
    QVERIFY(event.isAccepted());
    if (row >= 0 && !damagedRows)
        QCOMPARE(dropped, QPointF(121, 81));
}

void TestCanvasView::paletteButtons()
{
    ViewFixture f;
    ViewControlPalette *palette = f.view.viewControlPalette();
    auto *in = palette->findChild<QAbstractButton *>(QStringLiteral("zoomInButton"));
    auto *out = palette->findChild<QAbstractButton *>(QStringLiteral("zoomOutButton"));
    auto *whole = palette->findChild<QAbstractButton *>(QStringLiteral("zoomResetButton"));
    // Checked before use: a button that was renamed fails here instead of crashing below.
    QVERIFY(in && out && whole);
    QCOMPARE(in->toolTip(), QStringLiteral("Zoom in"));
    QCOMPARE(out->toolTip(), QStringLiteral("Zoom out"));
    QCOMPARE(whole->toolTip(), QStringLiteral("Whole canvas"));
    QVERIFY(!in->icon().isNull());
    QVERIFY(!out->icon().isNull());
    QVERIFY(!whole->icon().isNull());

    const QPoint middle((700 - 1) / 2, (460 - 1) / 2);
    const QPointF centre = f.sceneAt(middle);
    // One step is a factor of 1.2 about the centre, so 2 becomes 2.4.
    QTest::mouseClick(in, Qt::LeftButton);
    QVERIFY(near(f.view.currentZoom(), 2.4, 1e-9));
    QVERIFY(near(f.sceneAt(middle), centre, PixelSlack / 2.4));
    QTest::mouseClick(out, Qt::LeftButton);
    // The step out divides by 1.2, so in and out return exactly to 2, and a further step out gives
    // about 1.67.
    QVERIFY(near(f.view.currentZoom(), 2.0, 1e-9));
    QTest::mouseClick(out, Qt::LeftButton);
    QVERIFY(near(f.view.currentZoom(), 2.0 / 1.2, 1e-9));
    QVERIFY(near(f.sceneAt(middle), centre, 1.0));

    // Within the limits: at the top one more step in stays at the top.
    f.view.zoom(GraphicsView::MaxZoomScale);
    QTest::mouseClick(in, Qt::LeftButton);
    QVERIFY(near(f.view.currentZoom(), GraphicsView::MaxZoomScale, 1e-9));

    // Moved away from the corner first, so that the button has a position to restore as well as a
    // scale.
    f.view.pan(40, 40);
    QTest::mouseClick(whole, Qt::LeftButton);
    QVERIFY(near(f.view.currentZoom(), 2.0, 1e-9));
    QVERIFY(near(f.sceneAt({0, 0}), QPointF(0, 0), PixelSlack / 2.0));
}

void TestCanvasView::paletteShortcuts()
{
    ViewFixture f;
    f.view.activateWindow();
    // Shortcuts work only in an active window, so without one the keys below would do nothing and
    // the test would fail for no fault of the view.
    if (!QTest::qWaitForWindowActive(&f.view))
        QSKIP("this platform does not activate windows");
    f.view.setFocus();

    // A shortcut clicks its button the animated way, a moment later.
    QTest::keyClick(&f.view, Qt::Key_Plus, Qt::ControlModifier);
    // The click hasn't happened yet when keyClick returns, so the check is repeated until it holds
    // or times out. Each step waits for its result before the next key.
    QTRY_VERIFY(near(f.view.currentZoom(), 2.4, 1e-9));
    QTest::keyClick(&f.view, Qt::Key_Minus, Qt::ControlModifier);
    QTRY_VERIFY(near(f.view.currentZoom(), 2.0, 1e-9));
    QTest::keyClick(&f.view, Qt::Key_Minus, Qt::ControlModifier);
    QTRY_VERIFY(near(f.view.currentZoom(), 2.0 / 1.2, 1e-9));
    f.view.pan(-30, 10);
    QTest::keyClick(&f.view, Qt::Key_0, Qt::ControlModifier);
    QTRY_VERIFY(near(f.view.currentZoom(), 2.0, 1e-9));
    QVERIFY(near(f.sceneAt({0, 0}), QPointF(0, 0), PixelSlack / 2.0));
}

// A press on the palette, even between its buttons, neither starts a pan nor reaches the scene.
void TestCanvasView::paletteStopsThePointer()
{
    // A press that slipped through would show differently in each tool: as a pan of the view in
    // one, as a press counted by the scene in the other.
    for (const auto tool : {GraphicsView::ControlTool::Pan, GraphicsView::ControlTool::Select}) {
        ViewFixture f;
        f.view.setControlTool(tool);
        ViewControlPalette *palette = f.view.viewControlPalette();
        const QRectF target = f.view.targetViewRect();
        // The palette's right end is frame only, no button.
        const QPoint onFrame(palette->width() - 3, palette->height() / 2);
        // Makes sure that the point still misses the buttons if the palette's layout changes. With
        // no child at that point the cast gives null, which passes too.
        QVERIFY(!qobject_cast<QAbstractButton *>(palette->childAt(onFrame)));
        QTest::mousePress(palette, Qt::LeftButton, Qt::NoModifier, onFrame);
        // The move reaches the viewport with the left button held, as if the pointer had been
        // dragged off the palette. Without a press of its own the viewport must not pan.
        f.move({300, 300});
        f.release({300, 300});
        QCOMPARE(f.view.targetViewRect(), target);
        QCOMPARE(f.scene.presses, 0);

        auto *in = palette->findChild<QAbstractButton *>(QStringLiteral("zoomInButton"));
        QTest::mouseClick(in, Qt::LeftButton);
        QCOMPARE(f.scene.presses, 0);
    }
}

void TestCanvasView::paletteCursor()
{
    ViewFixture f;
    QCursor::setPos(f.viewport()->mapToGlobal(QPoint(100, 100)));
    ViewControlPalette *palette = f.view.viewControlPalette();
    f.enter();
    QCOMPARE(overrideShape(), Qt::OpenHandCursor);

    // The palette gets an entry of its own while the view has had no leave, so the arrow has to
    // take the place of the hand and not wait for it to go.
    QEnterEvent enterPalette(QPointF(5, 5), QPointF(5, 5), palette->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(palette, &enterPalette);
    QCOMPARE(overrideShape(), Qt::ArrowCursor);

    // A tool chosen while the pointer is over the palette shows once the pointer leaves it.
    f.view.setControlTool(GraphicsView::ControlTool::Zoom);
    QCOMPARE(overrideShape(), Qt::ArrowCursor);
    QEvent leavePalette(QEvent::Leave);
    QCoreApplication::sendEvent(palette, &leavePalette);
    // The cursor that returns belongs to the tool chosen in the meantime, not to the one that was
    // showing when the palette was entered.
    QVERIFY(overrideIs(f.view.zoomInCursor()));
    f.leave();
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestCanvasView::paletteStaysInItsCorner()
{
    ViewFixture f;
    ViewControlPalette *palette = f.view.viewControlPalette();
    // As a child of the view and not of the viewport, the palette is placed in coordinates that
    // include the rulers, so it starts at Breadth to clear the left one.
    QCOMPARE(palette->parentWidget(), &f.view);
    QCOMPARE(palette->pos(), QPoint(Breadth, f.view.height() - palette->height()));
    const double zoom = f.view.currentZoom();
    const QPointF topLeft = f.view.targetViewRect().topLeft();

    f.view.resize(700, 520);
    // A shown window may take its new size a little later, so this waits for it. The height then
    // is 520 - 18 = 502, and the scale below may be either the old 2 or 2 * 502 / 460, about 2.18.
    QTRY_COMPARE(f.viewport()->size(), QSize(700 - Breadth, 520 - Breadth));
    QCOMPARE(palette->pos(), QPoint(Breadth, 520 - palette->height()));
    // A resize keeps the scale of a landscape view and the top left corner of the canvas.
    QVERIFY(near(f.view.currentZoom(), zoom * 502.0 / 460.0, 1e-9)
            || near(f.view.currentZoom(), zoom, 1e-9));
    QVERIFY(near(f.view.targetViewRect().topLeft(), topLeft, 1e-9));
    QCOMPARE(f.view.sceneRect(), f.view.targetViewRect());
}

// What the viewport repaints, paint after paint.
class PaintRecorder : public QObject
{
public:
    QList<QRegion> painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The region is copied while the event is still alive, and the type check is what makes
        // the cast valid.
        if (event->type() == QEvent::Paint)
            painted.append(static_cast<QPaintEvent *>(event)->region());
        // False lets the event go on, so the viewport still paints as usual.
        return false;
    }
};

// A project's text laid out behind its opening repaints only its own place when its outline
// comes in: the whole view, every text's tiles placed again, once for each batch of texts
// laid out, held the window for seconds while a project of many texts opened.
void TestCanvasView::textLaidOutRepaintsOnlyItsPlace()
{
    // Every layout thread held, so that the text surely comes in after the first paint.
    QThreadPool &threads = TextImageData::layoutThreads();
    // One blocking task for each thread of the pool; a single free thread could lay the text out
    // before the first paint.
    const int count = threads.maxThreadCount();
    QSemaphore holding;
    QSemaphore gate;
    for (int i = 0; i < count; ++i) {
        threads.start([&] {
            // Each task first reports that it occupies a thread, then waits at the gate.
            holding.release();
            gate.acquire();
        });
    }
    // Returns only when all the tasks are really running, so from here on any layout handed to the
    // pool has to queue.
    holding.acquire(count);
    // If a check fails and returns early, the blocked tasks still have to be let go, or the pool
    // could never finish.
    auto releaseGate = qScopeGuard([&] { gate.release(count); });

    TextLayout layout;
    layout.font.setPixelSize(20);
    TextImageData *text = nullptr;
    {
        TextImageData::LayoutTogether together;
        text = new TextImageData(QStringLiteral("laid out behind"), layout, ProcessType::Fill);
        // Called before the object leaves its scope. The text comes out of this block not yet laid
        // out, which the isLaidOut check further down confirms.
        together.finishBehind();
    }
    const SymbolPtr symbol = SymbolPtr::create(text, QStringLiteral("text"));
    QUndoStack stack;
    Project project;
    project.addSymbol(symbol);
    const GraphicNodePtr placement
            = GraphicDataPtr::create(symbol, QTransform::fromTranslate(100, 100));
    project.addGraphicData(QList<GraphicNodePtr>{placement});
    GraphicsScene scene(&stack);
    scene.setProject(&project);
    // Takes the project out of the scene while both still exist, also when a check returns early.
    auto removeProject = qScopeGuard([&] { scene.removeProject(); });

    GraphicsView view;
    view.setScene(&scene);
    view.resize(QSize(700, 460) + QSize(Breadth, Breadth));
    PaintRecorder recorder;
    // Installed before the view is shown, so that the very first paint is recorded.
    view.viewport()->installEventFilter(&recorder);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setBaseViewportSize(300, 230);
    view.setViewportToCanvas();
    QTRY_VERIFY(!recorder.painted.isEmpty());
    // Confirms the order the test depends on: the view has painted once and the text is still
    // without its outline.
    QVERIFY(!text->isLaidOut());

    // Whatever showing and fitting the view left to repaint, repainted now.
    view.viewport()->repaint();
    // The spy has to exist before the gate opens, or the signal could be missed; the record is
    // cleared after the repaint for the same reason, so that only later paints count.
    QSignalSpy laidOut(text, &ImageData::dataChanged);
    recorder.painted.clear();
    // The gate is opened by hand now, so the guard is called off first; otherwise it would release
    // the tasks a second time.
    releaseGate.dismiss();
    gate.release(count);
    QVERIFY(laidOut.wait());
    // The signal only asks for a repaint, which comes later through the event loop.
    QTRY_VERIFY(!recorder.painted.isEmpty());

    // The outline is known by now, so its bounds are final. They are moved by the placement's
    // (100, 100) and mapped to viewport pixels, the coordinates that paint regions use, with a
    // margin of 3 pixels on each side.
    const QRect place = view.mapFromScene(text->boundingRect().translated(100, 100))
                                .boundingRect()
                                .adjusted(-3, -3, 3, 3);
    // The repaint may come in several pieces, so they are joined before they are judged.
    QRegion painted;
    for (const QRegion &region : std::as_const(recorder.painted))
        painted += region;
    // The bounding rectangle of all the pieces must fit in the place, so even one small strip
    // painted elsewhere fails the test.
    QVERIFY2(place.contains(painted.boundingRect()),
             qPrintable(QStringLiteral("painted %1,%2 %3x%4")
                                .arg(painted.boundingRect().x())
                                .arg(painted.boundingRect().y())
                                .arg(painted.boundingRect().width())
                                .arg(painted.boundingRect().height())));
    // And all of the text's place, where it now shows.
    QVERIFY((QRegion(place.adjusted(3, 3, -3, -3)) - painted).isEmpty());
}

// Creates the application object that widgets need and runs the slots. The moc output is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestCanvasView)
#include "tst_canvasview.moc"

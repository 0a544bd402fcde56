/*
 * Checks the zooming, scrolling and panning of CalibGraphicsView and the dragging and drawing of
 * its anchors. Most tests build a ViewFixture, which shows a real window on a scene with one
 * anchor in the middle of the image, then send wheel, mouse and key events to the viewport. The
 * outcome is read back in scene coordinates: constraintRect() is the widest view allowed and
 * targetRect() the part shown now. Distances on screen are divided by currentZoom() before they
 * are compared with scene distances.
 */
#include <cameraui/calibanchorgraphicsitem.h>
#include <cameraui/calibgraphicsview.h>

#include <QGraphicsScene>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// A view of a given size on a scene of one anchor, shown so that it gets real events.
struct ViewFixture
{
    QGraphicsScene scene;
    CalibGraphicsView view;
    // The scene owns the anchor once it is added. The view is declared after the scene, so it is
    // destroyed first and never outlives what it shows.
    CalibAnchorGraphicsItem *anchor = new CalibAnchorGraphicsItem;

    ViewFixture(QSize viewSize, QSize imageSize)
    {
        scene.addItem(anchor);
        anchor->setPos(imageSize.width() / 2.0, imageSize.height() / 2.0);
        view.setScene(&scene);
        view.resize(viewSize);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qFatal("view not shown");
        // Given last, when the window has its real size, as the expected rectangles depend on the
        // shape of the view.
        view.setImageSize(imageSize);
    }

    QPoint anchorOnScreen() const { return view.mapFromScene(anchor->pos()); }
};

void wheel(QWidget *viewport, QPoint at, int angle, Qt::KeyboardModifiers modifiers)
{
    // The angle counts in eighths of a degree, so 120 is one notch of an ordinary wheel. The pixel
    // delta stays empty, which leaves the view just the angle to go by.
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &event);
}

} // namespace

class TestCalibGraphicsView : public QObject
{
    Q_OBJECT
private slots:
    void constraint_data();
    void constraint();
    void zoomStopsAtLimits();
    void resizeShowsWholeImage();
    void spaceDragPansInsteadOfMovingAnchors();
    void rightPressInPanModeDoesNothing();
    void anchorReportsItsDrop();
    void anchorShapeIsRebuilt();
};

void TestCalibGraphicsView::constraint_data()
{
    // The expected rectangle is the image with 300 scene units around it, then widened on one axis
    // to the view's shape. For 3840 x 2880 in a square view the width is 3840 + 600 = 4440; the
    // height grows to 4440 too, which puts the top at -(4440 - 2880) / 2 = -780.
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("square-in-square")
            << QSize(400, 400) << QSize(1000, 1000) << QRectF(-300, -300, 1600, 1600);
    QTest::newRow("wider-than-view")
            << QSize(400, 400) << QSize(3840, 2880) << QRectF(-300, -780, 4440, 4440);
    QTest::newRow("taller-than-view")
            << QSize(800, 400) << QSize(1000, 1000) << QRectF(-1100, -300, 3200, 1600);
}

void TestCalibGraphicsView::constraint()
{
    QFETCH(QSize, viewSize);
    QFETCH(QSize, imageSize);
    QFETCH(QRectF, expected);
    ViewFixture f(viewSize, imageSize);
    // Both rectangles must agree at the start: a new image is shown whole, so 4440 units in a 400
    // pixel view give a zoom of about 0.09.
    QCOMPARE(f.view.constraintRect(), expected);
    QCOMPARE(f.view.targetRect(), expected);
    QCOMPARE(f.view.currentZoom(), viewSize.width() / expected.width());
}

void TestCalibGraphicsView::zoomStopsAtLimits()
{
    ViewFixture f({400, 300}, {3840, 2880});
    const QPoint middle = f.view.viewport()->rect().center();
    for (int i = 0; i < 80; ++i)
        wheel(f.view.viewport(), middle, 120, Qt::AltModifier);
    QVERIFY(qFuzzyCompare(f.view.currentZoom(), CalibGraphicsView::MaxZoomScale));

    // Zooming out ends at the whole image with its margins, whatever the lower limit says.
    for (int i = 0; i < 12; ++i)
        QTest::mouseClick(f.view.findChild<QPushButton *>("zoomOutButton"), Qt::LeftButton);
    for (int i = 0; i < 80; ++i)
        wheel(f.view.viewport(), middle, -120, Qt::AltModifier);
    QCOMPARE(f.view.targetRect(), f.view.constraintRect());

    // Without Alt the wheel scrolls by 120 viewport pixels a notch.
    for (int i = 0; i < 6; ++i)
        QTest::mouseClick(f.view.findChild<QPushButton *>("zoomInButton"), Qt::LeftButton);
    const double zoom = f.view.currentZoom();
    const QRectF before = f.view.targetRect();
    wheel(f.view.viewport(), middle, -120, Qt::NoModifier);
    QCOMPARE(f.view.currentZoom(), zoom);
    // Turning the wheel down moves the view down the scene. The 120 pixels of a notch cover more
    // scene units the smaller the zoom, hence the division.
    QVERIFY(qFuzzyCompare(f.view.targetRect().top(), before.top() + 120 / zoom));
}

void TestCalibGraphicsView::resizeShowsWholeImage()
{
    ViewFixture f({400, 300}, {3840, 2880});
    QTest::mouseClick(f.view.findChild<QPushButton *>("zoomInButton"), Qt::LeftButton);
    QVERIFY(f.view.targetRect() != f.view.constraintRect());
    f.view.resize(500, 300);
    // The resize may reach the view through the event loop, so the comparison is retried until it
    // holds.
    QTRY_COMPARE(f.view.targetRect(), f.view.constraintRect());
    QCOMPARE(f.view.constraintRect().width() / f.view.constraintRect().height(), 500.0 / 300.0);
}

void TestCalibGraphicsView::spaceDragPansInsteadOfMovingAnchors()
{
    ViewFixture f({400, 300}, {1000, 800});
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(f.view.findChild<QPushButton *>("zoomInButton"), Qt::LeftButton);
    QSignalSpy dropped(f.anchor, &CalibAnchorGraphicsItem::positionUpdated);
    const QPointF anchorAt = f.anchor->pos();
    const QRectF before = f.view.targetRect();

    QTest::keyPress(&f.view, Qt::Key_Space);
    // Read once before the press: panning moves the anchor on screen, and a position read later
    // would shift the drag's end point.
    const QPoint start = f.anchorOnScreen();
    QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(f.view.viewport(), start + QPoint(-40, -30));
    QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, start + QPoint(-40, -30));
    QTest::keyRelease(&f.view, Qt::Key_Space);

    QCOMPARE(f.anchor->pos(), anchorAt);
    QCOMPARE(dropped.size(), 0);
    const double zoom = f.view.currentZoom();
    // Dragging 40 pixels to the left brings the scene along, so the visible part moves right by 40
    // / zoom. The small tolerance takes up rounding in the view's transforms.
    QVERIFY(qAbs(f.view.targetRect().left() - (before.left() + 40 / zoom)) < 1e-6);
    QVERIFY(qAbs(f.view.targetRect().top() - (before.top() + 30 / zoom)) < 1e-6);
    // An override cursor holds for the whole application, so one left behind by the pan would
    // outlast this view.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestCalibGraphicsView::rightPressInPanModeDoesNothing()
{
    ViewFixture f({400, 300}, {1000, 800});
    QSignalSpy pressed(f.anchor, &CalibAnchorGraphicsItem::onMousePressed);
    f.view.setControlMode(CalibGraphicsView::PanMode);
    const QRectF before = f.view.targetRect();
    QTest::mousePress(f.view.viewport(), Qt::RightButton, {}, f.anchorOnScreen());
    QTest::mouseMove(f.view.viewport(), f.anchorOnScreen() + QPoint(30, 30));
    QTest::mouseRelease(f.view.viewport(), Qt::RightButton, {}, f.anchorOnScreen());
    QCOMPARE(f.view.targetRect(), before);
    QCOMPARE(pressed.size(), 0);
}

void TestCalibGraphicsView::anchorReportsItsDrop()
{
    ViewFixture f({400, 300}, {1000, 800});
    QSignalSpy pressed(f.anchor, &CalibAnchorGraphicsItem::onMousePressed);
    QSignalSpy dropped(f.anchor, &CalibAnchorGraphicsItem::positionUpdated);
    f.anchor->setPos(400, 300);
    // Moving the anchor from code is silent; the signal tells of a drop by the mouse.
    QCOMPARE(dropped.size(), 0);

    const QPoint start = f.anchorOnScreen();
    QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(f.view.viewport(), start + QPoint(20, 10));
    QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, start + QPoint(20, 10));
    QCOMPARE(pressed.size(), 1);
    QCOMPARE(dropped.size(), 1);
    QVERIFY(f.anchor->pos() != QPointF(400, 300));
    QCOMPARE(dropped.first().at(0).toPointF(), f.anchor->pos());
}

void TestCalibGraphicsView::anchorShapeIsRebuilt()
{
    CalibAnchorGraphicsItem anchor;
    anchor.setSizeFromGridScale(150);
    anchor.createPath(40, 30);
    QCOMPARE(anchor.childItems().size(), 2);
    // The circle of radius 30 and its pen of width 3.
    QCOMPARE(anchor.boundingRect(), QRectF(-31.5, -31.5, 63, 63));
    // Sizing the anchor again must replace the path made by createPath(), so the bounds change
    // from those of the 30 unit circle.
    anchor.setSizeFromGridScale(150);
    QCOMPARE(anchor.boundingRect(), QRectF(-39, -39, 79, 79));
}

QTEST_MAIN(TestCalibGraphicsView)
#include "tst_calibgraphicsview.moc"

/*
 * Tests zooming with Alt and the wheel, panning with Space and the busy ring of
 * ZoomPanGraphicsView. Each test builds a Fixture, whose constructor shows the view over a scene
 * much larger than it, sends events to the view or its viewport, and then reads back the
 * transform, scroll bars, cursor or painted pixels. Wheel events go through Fixture::wheel, which
 * also reports whether the view accepted them. The ring is judged from grabbed pictures, since it
 * leaves no other trace that the test reads.
 */
#include <widgets/zoompangraphicsview.h>

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

namespace {

// A view of a large scene, shown so that mapping and scroll bars behave as on screen.
struct Fixture
{
    // Declared before the view, so it is destroyed after it and the view never outlives its scene.
    QGraphicsScene scene{0, 0, 4000, 3000};
    ZoomPanGraphicsView view;

    Fixture()
    {
        scene.addRect(QRectF(100, 100, 200, 200), QPen(Qt::red), QBrush(Qt::red));
        view.setScene(&scene);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    // The position is in viewport coordinates. Delivery is synchronous, so callers can check the
    // view as soon as this returns.
    bool wheel(QPoint position, QPoint angleDelta, Qt::KeyboardModifiers modifiers,
               QPoint pixelDelta = QPoint())
    {
        QWheelEvent event(QPointF(position), QPointF(view.viewport()->mapToGlobal(position)),
                          pixelDelta, angleDelta, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(view.viewport(), &event);
        return event.isAccepted();
    }

    // Reads the horizontal scale alone; scaleLimits checks the vertical one, m22, itself.
    double scale() const { return view.transform().m11(); }
};

} // namespace

class tst_ZoomPanGraphicsView : public QObject
{
    Q_OBJECT

private slots:
    void wheelZoom_data();
    void wheelZoom();
    void wheelWithoutAltScrolls();
    void horizontalWheelIsIgnored();
    void scaleLimits_data();
    void scaleLimits();
    void spacePans();
    void busyRing();
};

void tst_ZoomPanGraphicsView::wheelZoom_data()
{
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<QPoint>("pixelDelta");
    QTest::addColumn<double>("factor");

    // The factor is 1.0015 to the power of the delta: 120 gives about 1.197 and -120 about 0.835.
    // In the pixel row below, 60 gives about 1.094, far enough from 1.197 to tell which delta was
    // used.
    QTest::newRow("notch in") << QPoint(0, 120) << QPoint() << 1.197;
    QTest::newRow("notch out") << QPoint(0, -120) << QPoint() << 0.835;
    // A touchpad's pixel delta wins over its angle delta.
    QTest::newRow("pixels") << QPoint(0, 120) << QPoint(0, 60) << std::pow(1.0015, 60);
}

void tst_ZoomPanGraphicsView::wheelZoom()
{
    QFETCH(QPoint, angleDelta);
    QFETCH(QPoint, pixelDelta);
    QFETCH(double, factor);

    Fixture f;
    // Away from the scene's edges the scroll bars can move both ways; at an edge they would stop
    // short and the point could not stay under the mouse.
    f.view.centerOn(1000, 1000);
    // Deliberately off the centre: a zoom about the middle of the view would shift this point by
    // some 15 scene units for a notch in, well past the limit of 2 below.
    const QPoint mouse(120, 90);
    const QPointF under = f.view.mapToScene(mouse);
    QVERIFY(f.wheel(mouse, angleDelta, Qt::AltModifier, pixelDelta));
    QVERIFY(qAbs(f.scale() - factor) < 0.001);
    const QPointF after = f.view.mapToScene(mouse);
    // Whole pixels are mapped both ways, so the point may move by a pixel of the old scale.
    QVERIFY2(QLineF(under, after).length() < 2.0, "the point under the mouse stays there");
}

void tst_ZoomPanGraphicsView::wheelWithoutAltScrolls()
{
    Fixture f;
    const int before = f.view.verticalScrollBar()->value();
    // A negative vertical delta turns the wheel towards the user, which raises the scroll bar's
    // value.
    f.wheel(QPoint(100, 100), QPoint(0, -120), Qt::NoModifier);
    QCOMPARE(f.scale(), 1.0);
    QVERIFY(f.view.verticalScrollBar()->value() > before);
}

void tst_ZoomPanGraphicsView::horizontalWheelIsIgnored()
{
    Fixture f;
    const QTransform before = f.view.transform();
    const int scroll = f.view.horizontalScrollBar()->value();
    // Neither delta has a vertical part, so there is nothing to zoom by. The event must be left
    // unaccepted and must not scroll sideways either.
    QVERIFY(!f.wheel(QPoint(100, 100), QPoint(120, 0), Qt::AltModifier, QPoint(30, 0)));
    QCOMPARE(f.view.transform(), before);
    QCOMPARE(f.view.horizontalScrollBar()->value(), scroll);
}

void tst_ZoomPanGraphicsView::scaleLimits_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("delta");
    QTest::addColumn<double>("expected");

    QTest::newRow("at max, in") << 20.0 << 120 << 20.0;
    // 19 times 1.197 would be about 22.7, so the result is cut to the upper bound of 20. At the
    // other end, 0.2 times 0.835 would be about 0.167 and is held at 0.2.
    QTest::newRow("near max, in") << 19.0 << 120 << 20.0;
    QTest::newRow("at min, out") << 0.2 << -120 << 0.2;
    // A view fitted below the lower bound jumps to it, even when zooming out.
    QTest::newRow("fitted small, out") << 0.05 << -120 << 0.2;
    // One notch would reach only about 0.06, still below the bound, so the scale goes to 0.2 at
    // once.
    QTest::newRow("fitted small, in") << 0.05 << 120 << 0.2;
}

void tst_ZoomPanGraphicsView::scaleLimits()
{
    QFETCH(double, start);
    QFETCH(int, delta);
    QFETCH(double, expected);

    Fixture f;
    // Setting the transform directly bypasses the wheel's limits, which is how a start of 0.05 is
    // possible.
    f.view.setTransform(QTransform::fromScale(start, start));
    f.wheel(QPoint(200, 150), QPoint(0, delta), Qt::AltModifier);
    QVERIFY(qAbs(f.scale() - expected) < 1e-9);
    QVERIFY(qAbs(f.view.transform().m22() - expected) < 1e-9);
}

void tst_ZoomPanGraphicsView::spacePans()
{
    Fixture f;
    // A mode other than the default, so that the last checks prove the earlier mode is restored
    // and not merely reset.
    f.view.setDragMode(QGraphicsView::RubberBandDrag);
    QVERIFY(!f.view.testAttribute(Qt::WA_SetCursor));

    QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY2(!f.view.testAttribute(Qt::WA_SetCursor), "no hand without Space");
    QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, QPoint(50, 50));

    QTest::keyPress(&f.view, Qt::Key_Space);
    QCOMPARE(f.view.dragMode(), QGraphicsView::ScrollHandDrag);
    QCOMPARE(f.view.cursor().shape(), Qt::OpenHandCursor);

    const int before = f.view.horizontalScrollBar()->value();
    QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, QPoint(200, 150));
    QCOMPARE(f.view.cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseMove(f.view.viewport(), QPoint(100, 150));
    QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, QPoint(100, 150));
    QCOMPARE(f.view.cursor().shape(), Qt::OpenHandCursor);
    QVERIFY2(f.view.horizontalScrollBar()->value() > before, "dragging left scrolls right");

    // Holding the key repeats it, with a release before each repeated press; the pan goes on.
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QString(" "), true);
    QApplication::sendEvent(&f.view, &repeatRelease);
    QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QString(" "), true);
    QApplication::sendEvent(&f.view, &repeatPress);
    QCOMPARE(f.view.dragMode(), QGraphicsView::ScrollHandDrag);
    QCOMPARE(f.view.cursor().shape(), Qt::OpenHandCursor);

    QTest::keyRelease(&f.view, Qt::Key_Space);
    QCOMPARE(f.view.dragMode(), QGraphicsView::RubberBandDrag);
    QCOMPARE(f.view.cursor().shape(), Qt::ArrowCursor);
}

void tst_ZoomPanGraphicsView::busyRing()
{
    Fixture f;
    f.scene.setBackgroundBrush(Qt::white);
    // At this scale a ring drawn in scene units would come out three times too large and miss the
    // sampled points; its size must follow the viewport instead.
    f.view.setTransform(QTransform::fromScale(3, 3));
    f.view.centerOn(2000, 1500);
    const QSize size = f.view.viewport()->size();
    // Three tenths of half the shorter side, in whole pixels: a height of 284 gives 142, then 42.
    const int radius = std::min(size.width(), size.height()) / 2 * 3 / 10;
    const QPoint centre((size.width() - 1) / 2, (size.height() - 1) / 2);

    // Twelve points round the ring: the 60-degree gap covers two at most, whatever the turn.
    auto ringPoints = [&] {
        const QImage picture = f.view.viewport()->grab().toImage();
        int coloured = 0;
        for (int i = 0; i < 12; ++i) {
            const double angle = i * M_PI / 6;
            const QPoint point
                    = centre
                      + QPoint(qRound(radius * std::cos(angle)), qRound(radius * std::sin(angle)));
            // Adds 1 for an exact match of the ring's colour, so a blended edge pixel does not
            // count.
            coloured += picture.pixelColor(point).rgb() == QColor(0x587499).rgb();
        }
        return coloured;
    };
    auto centreColour = [&] {
        return f.view.viewport()->grab().toImage().pixelColor(centre);
    };

    QCOMPARE(ringPoints(), 0);
    f.view.setLoading(true);
    // Two points in the gap leave ten; asking for nine allows one more to miss. The retry gives
    // the ring time to appear.
    QTRY_VERIFY(ringPoints() >= 9);
    // The middle must still show the white background: the ring is hollow and the scene behind it
    // stays uncovered.
    QCOMPARE(centreColour(), QColor(Qt::white));
    f.view.setLoading(false);
    QTRY_COMPARE(ringPoints(), 0);
}

QTEST_MAIN(tst_ZoomPanGraphicsView)
#include "tst_zoompangraphicsview.moc"

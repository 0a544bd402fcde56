/*
 * Pins down how a Transform places a base square of 100 x 100 units on the canvas from its rect,
 * rotation origin, angle and shift, and how its setters treat odd input. Each slot builds its own
 * objects, so no state passes between slots; a slot ending in _data fills a table whose rows QTest
 * feeds one by one to the slot it is named after. The rotation origin and the fixed aspect ratio
 * do not follow the rect by themselves, so the tests call their update methods after setRect where
 * they need them.
 */
#include <canvas/transform.h>

#include <QTest>

#include <cmath>
#include <limits>

class TestTransform : public QObject
{
    Q_OBJECT

private slots:
    void defaultMapsBaseSquareByOneHundredth();
    void baseSquareLandsOnTurnedShiftedFrame();
    void setSize_data();
    void setSize();
    void negativeWidthAboutCenterMirrors();
    void setAngle_data();
    void setAngle();
    void rotateDoesNotNormalise();
    void equality_data();
    void equality();
    void degenerateAspectRatio();
};

void TestTransform::defaultMapsBaseSquareByOneHundredth()
{
    const Transform t;
    // The default rect is 1 x 1 and the base square 100 x 100, so the scale is 1 / 100 on both
    // axes.
    QCOMPARE(t.calcQTransform(), QTransform::fromScale(0.01, 0.01));
    QCOMPARE(t.rect(), QRectF(0, 0, 1, 1));
    QCOMPARE(t.fixedAspectRatio(), 1.0);
}

void TestTransform::baseSquareLandsOnTurnedShiftedFrame()
{
    Transform t;
    t.setRect(QRectF(10, 20, 40, 20));
    // Must come after setRect: it takes the rect's centre, (10 + 40 / 2, 20 + 20 / 2) = (30, 30),
    // as the point that the turn leaves in place.
    t.updateRotateOrigin();
    t.setAngle(90);
    t.setPosition(5, -5);
    const QTransform q = t.calcQTransform();
    // Centre (30, 30) stays, turned clockwise on the y-down canvas, then shifted by (5, -5).
    const QPointF centre = q.map(QPointF(50, 50));
    QVERIFY(qFuzzyCompare(centre.x(), 35.0) && qFuzzyCompare(centre.y(), 25.0));
    // Top-left (10, 20) is (-20, -10) from the centre; clockwise quarter turn gives (10, -20).
    const QPointF topLeft = q.map(QPointF(0, 0));
    // The turned corner plus the shift is (30 + 10 + 5, 30 - 20 - 5) = (45, 5); the absolute
    // tolerance absorbs the rounding of the turn.
    QVERIFY(std::abs(topLeft.x() - 45.0) < 1e-9);
    QVERIFY(std::abs(topLeft.y() - 5.0) < 1e-9);
    t.reset();
    QVERIFY(t == Transform());
}

// The size grows by 10 and 20 while the named anchor keeps its place. Center therefore moves the
// corner by (-5, -10) to (5, 0), and BottomRight by (-10, -20) to (0, -10).
void TestTransform::setSize_data()
{
    QTest::addColumn<int>("origin");
    QTest::addColumn<QRectF>("expected");
    // From (10, 10, 20, 20) to 30 x 40.
    QTest::newRow("TopCenter") << int(TopCenter) << QRectF(5, 10, 30, 40);
    QTest::newRow("TopRight") << int(TopRight) << QRectF(0, 10, 30, 40);
    QTest::newRow("RightCenter") << int(RightCenter) << QRectF(0, 0, 30, 40);
    QTest::newRow("BottomRight") << int(BottomRight) << QRectF(0, -10, 30, 40);
    QTest::newRow("BottomCenter") << int(BottomCenter) << QRectF(5, -10, 30, 40);
    QTest::newRow("BottomLeft") << int(BottomLeft) << QRectF(10, -10, 30, 40);
    QTest::newRow("LeftCenter") << int(LeftCenter) << QRectF(10, 0, 30, 40);
    QTest::newRow("TopLeft") << int(TopLeft) << QRectF(10, 10, 30, 40);
    QTest::newRow("Center") << int(Center) << QRectF(5, 0, 30, 40);
    // A value outside the enumeration puts the corner at (0, 0). With these numbers that is the
    // same rect as in the RightCenter row.
    QTest::newRow("unknown") << 42 << QRectF(0, 0, 30, 40);
}

void TestTransform::setSize()
{
    QFETCH(int, origin);
    QFETCH(QRectF, expected);
    Transform t;
    t.setRect(QRectF(10, 10, 20, 20));
    t.updateRotateOrigin();
    // The turn shows that the anchor is worked out in the unturned rect: the expected rects hold
    // no trace of the 15 degrees.
    t.setAngle(15);
    t.setSize(QSizeF(30, 40), Origin(origin));
    QCOMPARE(t.rect(), expected);
    // Only the rect changes.
    QCOMPARE(t.rotateOrigin(), QPointF(20, 20));
    QCOMPARE(t.angle(), 15.0);
    QCOMPARE(t.fixedAspectRatio(), 1.0);
}

void TestTransform::negativeWidthAboutCenterMirrors()
{
    Transform t;
    t.setRect(QRectF(10, 10, 20, 10));
    // The centre x of 20 stays, so the new x is 20 - (-20) / 2 = 30 and the rect runs leftwards
    // from 30 to 10.
    t.setSize(QSizeF(-20, 10), Center);
    QCOMPARE(t.rect(), QRectF(30, 10, -20, 10));
    QCOMPARE(t.rect().center(), QPointF(20, 15));
    t.updateRotateOrigin();
    const QTransform q = t.calcQTransform();
    // The left edge of the base square lands on the right edge of the frame.
    QCOMPARE(q.map(QPointF(0, 0)), QPointF(30, 10));
    QCOMPARE(q.map(QPointF(100, 100)), QPointF(10, 20));
}

void TestTransform::setAngle_data()
{
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("stored");
    QTest::newRow("negative") << -30.0 << 330.0;
    QTest::newRow("minus quarter") << -90.0 << 270.0;
    QTest::newRow("over a turn") << 450.0 << 90.0;
    // 360 does not count as over a turn, so it is not folded to 0.
    QTest::newRow("exactly a turn") << 360.0 << 360.0;
    QTest::newRow("zero") << 0.0 << 0.0;
    // A full turn is added or taken away once at most: -400 + 360 = -40 and 800 - 360 = 440, both
    // still outside one turn.
    QTest::newRow("far negative shifted once") << -400.0 << -40.0;
    QTest::newRow("far positive shifted once") << 800.0 << 440.0;
}

void TestTransform::setAngle()
{
    QFETCH(double, input);
    QFETCH(double, stored);
    Transform t;
    t.setAngle(input);
    QCOMPARE(t.angle(), stored);
}

void TestTransform::rotateDoesNotNormalise()
{
    Transform t;
    t.setAngle(10);
    t.rotate(-30);
    // 10 - 30 is kept as -20, whereas setAngle turns small negative input into its positive equal,
    // as -30 into 330.
    QCOMPARE(t.angle(), -20.0);
}

void TestTransform::equality_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("equal");
    QTest::newRow("same") << QRectF(1, 1, 1, 1) << 0.0 << 1.0 << true;
    // The rect is compared with a tolerance: near 1, a difference of 1e-13 passes and one of 1e-9
    // does not. The angle and the ratio are compared exactly.
    QTest::newRow("1e-13 in x") << QRectF(1 + 1e-13, 1, 1, 1) << 0.0 << 1.0 << true;
    QTest::newRow("1e-9 in x") << QRectF(1 + 1e-9, 1, 1, 1) << 0.0 << 1.0 << false;
    QTest::newRow("tiny angle") << QRectF(1, 1, 1, 1) << 1e-15 << 1.0 << false;
    // Doubles near 1 lie about 2.2e-16 apart, so 1 + 1e-15 really is another number than 1.
    QTest::newRow("tiny ratio") << QRectF(1, 1, 1, 1) << 0.0 << 1.0 + 1e-15 << false;
    QTest::newRow("near zero x") << QRectF(1e-13, 1, 1, 1) << 0.0 << 1.0 << false;
}

void TestTransform::equality()
{
    QFETCH(QRectF, rect);
    QFETCH(double, angle);
    QFETCH(double, ratio);
    QFETCH(bool, equal);
    Transform a;
    a.setRect(QRectF(1, 1, 1, 1));
    a.updateRotateOrigin();
    Transform b;
    b.setRect(rect);
    b.updateRotateOrigin();
    b.rotate(angle);
    // The ratio field has no setter of its own; derive it from a rect of that ratio.
    if (ratio != 1.0) {
        const QRectF r = b.rect();
        b.setRect(QRectF(r.x(), r.y(), ratio, 1.0));
        // Takes the ratio from the temporary rect. The setRect that follows puts the old rect back
        // and must leave the ratio alone, or the "tiny ratio" row would compare equal.
        b.updateFixedAspectRatio();
        b.setRect(r);
    }
    QCOMPARE(a == b, equal);
    QCOMPARE(a != b, !equal);
}

void TestTransform::degenerateAspectRatio()
{
    Transform t;
    t.setRect(QRectF(0, 0, 5, 0));
    // 5 / 0 is infinity in floating point, a value that still equals itself, unlike the NaN of 0 /
    // 0.
    t.updateFixedAspectRatio();
    QVERIFY(std::isinf(t.fixedAspectRatio()));
    // Without any extent there is no proportion; a number keeps the frame equal to itself.
    t.setRect(QRectF(0, 0, 0, 0));
    t.updateFixedAspectRatio();
    QCOMPARE(t.fixedAspectRatio(), 1.0);
    QVERIFY(t == t);
    t.setRect(QRectF(0, 0, 0, 5));
    t.updateFixedAspectRatio();
    QCOMPARE(t.fixedAspectRatio(), 0.0);
}

QTEST_APPLESS_MAIN(TestTransform)
#include "tst_transform.moc"

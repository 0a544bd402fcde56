/*
 * Drives the crop guide the way a user would, with mouse presses, moves and releases sent to a
 * real view, and also through its setters. The drag rows share one fixture, which maps scene
 * points to viewport pixels, and compare both the resulting rectangle and the positions of the
 * four grips. The remaining tests build a guide directly and check clipping to the base, the dark
 * area around the crop, and who owns the items once they are in a scene.
 */
#include <imageedit/imagecropguide.h>

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>

namespace {

// A guide over a 200 x 100 picture, shown one scene unit per pixel.
struct Fixture
{
    QGraphicsScene scene{-100, -100, 400, 300};
    QGraphicsView view{&scene};
    ImageCropGuide *guide = new ImageCropGuide(QRectF(0, 0, 200, 100));

    Fixture()
    {
        guide->setBaseAndCropRect(QRectF(0, 0, 200, 100), QRectF(20, 20, 100, 50));
        guide->addToScene(&scene);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The size leaves room for the whole 400 x 300 scene, so with the scroll bars off nothing
        // scrolls and one scene unit stays one pixel while dragging.
        view.resize(420, 320);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    // The body runs before the members are destroyed, so the guide goes while its scene still
    // exists.
    ~Fixture() { delete guide; }

    void drag(int anchor, QPointF to)
    {
        QWidget *viewport = view.viewport();
        const QPoint from = view.mapFromScene(guide->grips().at(anchor)->pos());
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, view.mapFromScene(to));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, view.mapFromScene(to));
    }
};

} // namespace

class tst_ImageCropGuide : public QObject
{
    Q_OBJECT

private slots:
    void drag_data();
    void drag();
    void cropIsClippedToBase();
    void maskLeavesCropClear();
    void deletingGuideFreesItsItems();
};

void tst_ImageCropGuide::drag_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QRectF>("expected");

    QTest::newRow("top-left inside") << 0 << QPointF(40, 30) << QRectF(40, 30, 80, 40);
    // The dragged corner stops 5 units short of the fixed one instead of crossing it: with the
    // bottom right at (120, 70) the top left ends at (115, 65).
    QTest::newRow("top-left past opposite") << 0 << QPointF(180, 90) << QRectF(115, 65, 5, 5);
    QTest::newRow("bottom-right past opposite") << 2 << QPointF(5, 5) << QRectF(20, 20, 5, 5);
    // Each coordinate is held to the picture on its own: x 260 becomes 200 and y -40 becomes 0,
    // while left 20 and bottom 70 stay, giving 180 x 70.
    QTest::newRow("top-right outside") << 1 << QPointF(260, -40) << QRectF(20, 0, 180, 70);
    QTest::newRow("bottom-left outside") << 3 << QPointF(-50, 150) << QRectF(0, 20, 120, 80);
    QTest::newRow("bottom-right outside") << 2 << QPointF(300, 300) << QRectF(20, 20, 180, 80);
}

void tst_ImageCropGuide::drag()
{
    QFETCH(int, anchor);
    QFETCH(QPointF, to);
    QFETCH(QRectF, expected);

    Fixture f;
    f.drag(anchor, to);
    QCOMPARE(f.guide->rect(), expected);
    const QList<QPointF> corners{expected.topLeft(), expected.topRight(), expected.bottomRight(),
                                 expected.bottomLeft()};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(f.guide->grips().at(i)->pos(), corners.at(i));
}

void tst_ImageCropGuide::cropIsClippedToBase()
{
    ImageCropGuide guide(QRectF(0, 0, 10, 10));
    guide.setBaseAndCropRect(QRectF(0, 0, 50, 40), QRectF(-10, -10, 100, 100));
    QCOMPARE(guide.rect(), QRectF(0, 0, 50, 40));
    // Right and bottom would both reach 70; the base cuts them to 50 and 40, which leaves 20 x 10.
    guide.setCropRect(QRectF(30, 30, 40, 40));
    QCOMPARE(guide.rect(), QRectF(30, 30, 20, 10));
    QCOMPARE(guide.grips().at(ImageCropGuideGrip::BottomRight)->pos(), QPointF(50, 40));
}

void tst_ImageCropGuide::maskLeavesCropClear()
{
    ImageCropGuide guide(QRectF(0, 0, 100, 100));
    guide.setCropRect(QRectF(10, 10, 30, 30));
    const QPainterPath mask = guide.darkArea()->path();
    QVERIFY(!mask.contains(QPointF(25, 25)));
    QVERIFY(mask.contains(QPointF(5, 25)));
    // The dark area reaches far beyond the picture, but it is finite, as the point at 6000 shows.
    QVERIFY(mask.contains(QPointF(-5000, 5000)));
    QVERIFY(!mask.contains(QPointF(6000, 0)));
    QCOMPARE(guide.darkArea()->brush().color(), QColor(0, 0, 0, 172));
    for (const ImageCropGuideGrip *grip : guide.grips())
        QVERIFY(grip->flags() & QGraphicsItem::ItemIgnoresTransformations);
}

void tst_ImageCropGuide::deletingGuideFreesItsItems()
{
    // Under the address sanitizer a double free or a dangling scene entry shows here.
    QGraphicsScene scene;
    auto *guide = new ImageCropGuide(QRectF(0, 0, 100, 100));
    guide->addToScene(&scene);
    QCOMPARE(scene.items().size(), 6);
    // The loop runs over its own list, so removals do not disturb it. removeItem gives an item up
    // without deleting it, so the guide can be added again.
    for (QGraphicsItem *item : scene.items())
        scene.removeItem(item);
    guide->addToScene(&scene);
    delete guide;
    QCOMPARE(scene.items().size(), 0);
}

QTEST_MAIN(tst_ImageCropGuide)
#include "tst_imagecropguide.moc"

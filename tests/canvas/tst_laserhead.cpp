/*
 * Checks the laser head marker together with the palette that shows and sets its position. Data
 * flows both ways: updatePosition or the end of a drag clamps the marker into its work area and
 * emits positionUpdated, which refreshes the spin boxes, while typed values and the user origin
 * button move the marker through the palette. HeadFixture does the binding, which takes both
 * setLaserHeadItem and a signal connection. The work area has to be set first, since an empty one
 * pins the marker to (0, 0). The last tests run the palette with no marker, an unbound one and a
 * deleted one.
 */
#include <canvas/graphicslaserheaditem.h>
#include <canvas/headpositionpalette.h>
#include <ui_headpositionpalette.h>

#include <QGraphicsScene>
#include <QGraphicsSvgItem>
#include <QGraphicsView>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>

// The marker on a 300 x 230 mm work area in a view at two pixels per millimetre, bound to a
// palette the way the main window binds them.
struct HeadFixture
{
    // Members are destroyed in reverse order: first the palette, then the view, then the scene,
    // which owns the marker once it is added and deletes it. The palette is therefore gone before
    // the marker it is bound to.
    QGraphicsScene scene;
    QGraphicsView view;
    GraphicsLaserHeadItem *marker = new GraphicsLaserHeadItem(GraphicsLaserHeadItem::TolvarCo2);
    HeadPositionPalette palette;

    HeadFixture()
    {
        scene.setSceneRect(-100, -100, 500, 430);
        scene.addItem(marker);
        marker->setWorkArea(QRectF(0, 0, 300, 230));
        view.setScene(&scene);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFrameShape(QFrame::NoFrame);
        // At two pixels per unit, 1000 x 860 pixels show 500 x 430 units, exactly the scene
        // rectangle, as there is no frame or scroll bar to take space. Scene (0, 0) is at pixel
        // (200, 200), which leaves a margin of 100 units around the work area for drops outside
        // it.
        view.resize(1000, 860);
        view.scale(2, 2);
        view.centerOn(150, 115);
        palette.setLaserHeadItem(marker);
        QObject::connect(marker, &GraphicsLaserHeadItem::positionUpdated, &palette,
                         &HeadPositionPalette::updateUI);
    }

    Ui_LaserHeadPositionPalette *ui() const { return palette.form(); }

    // Replaces the value as a user would. selectAll makes the typed text overwrite the old number,
    // and Return makes the box emit editingFinished, which setValue alone does not.
    static void type(QDoubleSpinBox *box, const QString &text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
};

class TestLaserHead : public QObject
{
    Q_OBJECT

private slots:
    void clampsIntoWorkArea_data();
    void clampsIntoWorkArea();
    void emptyWorkAreaPinsToOrigin();
    void updateReachesPalette();
    void dragSnapsBackOnRelease_data();
    void dragSnapsBackOnRelease();
    void picturesSitOnThePosition_data();
    void picturesSitOnThePosition();
    void paletteButtonsFollowMode();
    void typedCoordinatesMoveMarker();
    void setUserOriginUsesTypedValue();
    void withoutMarkerOnlyResetSpeaks();
    void deletedMarkerIsForgotten();
};

void TestLaserHead::clampsIntoWorkArea_data()
{
    QTest::addColumn<QPointF>("asked");
    QTest::addColumn<QPointF>("placed");
    QTest::newRow("inside") << QPointF(120.5, 80.25) << QPointF(120.5, 80.25);
    // Each axis is clamped on its own, and y grows downwards, so "above" is a negative y: 400
    // becomes 300 and -5 becomes 0.
    QTest::newRow("right and above") << QPointF(400, -5) << QPointF(300, 0);
    QTest::newRow("left and below") << QPointF(-1, 231) << QPointF(0, 230);
    QTest::newRow("far corner is allowed") << QPointF(300, 230) << QPointF(300, 230);
    QTest::newRow("origin") << QPointF(0, 0) << QPointF(0, 0);
}

void TestLaserHead::clampsIntoWorkArea()
{
    QFETCH(QPointF, asked);
    QFETCH(QPointF, placed);
    HeadFixture f;
    QCOMPARE(f.marker->validatePosition(asked), placed);
    QSignalSpy spy(f.marker, &GraphicsLaserHeadItem::positionUpdated);
    f.marker->updatePosition(asked);
    QCOMPARE(f.marker->pos(), placed);
    // One update gives one signal, and it carries the clamped position, not the one asked for.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toPointF(), placed);

    // An area away from the origin clamps to its own edges.
    f.marker->setWorkArea(QRectF(50, 20, 100, 100));
    QCOMPARE(f.marker->pos(), placed); // setting the area moves nothing
    // x = 0 is left of 50 and y = 500 is beyond 20 + 100 = 120, so the result is the corner (50,
    // 120).
    QCOMPARE(f.marker->validatePosition(QPointF(0, 500)), QPointF(50, 120));
}

void TestLaserHead::emptyWorkAreaPinsToOrigin()
{
    GraphicsLaserHeadItem marker(GraphicsLaserHeadItem::Nibbet);
    QCOMPARE(marker.workArea(), QRectF(0, 0, 0, 0));
    // With no width or height, the lower and upper limit of each axis are both 0, so every
    // position ends there.
    QCOMPARE(marker.validatePosition(QPointF(120, -40)), QPointF(0, 0));
    marker.updatePosition(QPointF(5, 5));
    QCOMPARE(marker.pos(), QPointF(0, 0));
}

void TestLaserHead::updateReachesPalette()
{
    HeadFixture f;
    f.marker->updatePosition(QPointF(400, -5));
    QCOMPARE(f.ui()->spinBoxX->value(), 300.0);
    QCOMPARE(f.ui()->spinBoxY->value(), 0.0);
    QCOMPARE(f.ui()->spinBoxX->text(), QStringLiteral("300.00 mm"));
    QCOMPARE(f.ui()->spinBoxY->text(), QStringLiteral("0.00 mm"));
}

void TestLaserHead::dragSnapsBackOnRelease_data()
{
    QTest::addColumn<QPointF>("dropAt");
    QTest::addColumn<QPointF>("placed");
    QTest::newRow("inside") << QPointF(200, 150) << QPointF(200, 150);
    QTest::newRow("past the right edge") << QPointF(340, 100) << QPointF(300, 100);
    QTest::newRow("above and left") << QPointF(-30, -20) << QPointF(0, 0);
}

void TestLaserHead::dragSnapsBackOnRelease()
{
    QFETCH(QPointF, dropAt);
    QFETCH(QPointF, placed);
    HeadFixture f;
    f.marker->updatePosition(QPointF(100, 100));
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QSignalSpy spy(f.marker, &GraphicsLaserHeadItem::positionUpdated);
    QWidget *viewport = f.view.viewport();
    const QPoint from = f.view.mapFromScene(QPointF(100, 100));
    // (340, 100) maps to pixel (880, 400) and (-30, -20) to (140, 160). Both are inside the
    // viewport, so a drop outside the work area still happens on the view.
    const QPoint to = f.view.mapFromScene(dropAt);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(viewport, (from + to) / 2);
    QTest::mouseMove(viewport, to);
    // While dragged the marker follows the pointer, even outside the work area.
    QVERIFY(QLineF(f.marker->pos(), dropAt).length() < 1.0);
    // Nothing is reported during the drag; the release clamps the marker and then sends the single
    // signal.
    QCOMPARE(spy.count(), 0);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    QCOMPARE(spy.count(), 1);
    const QPointF reported = spy.at(0).at(0).toPointF();
    QCOMPARE(reported, f.marker->pos());
    QVERIFY(QLineF(reported, placed).length() < 1.0);
    // Clamping the reported position again changes nothing, so it already lay inside the work
    // area.
    QCOMPARE(f.marker->validatePosition(reported), reported);
    // The spin box keeps two decimals, so the reported value is rounded the same way before
    // comparing.
    QCOMPARE(f.ui()->spinBoxX->value(), std::round(reported.x() * 100) / 100);
}

void TestLaserHead::picturesSitOnThePosition_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("picture");
    QTest::newRow("diode") << 0 << ":/machine/machine/laserhead_tolvar_mini.svg";
    QTest::newRow("co2") << 1 << ":/machine/machine/laserhead_tolvar_co2ds.svg";
    QTest::newRow("engraver") << 2 << ":/machine/machine/laserhead_nibbet.svg";
    QTest::newRow("engraver pro") << 3 << ":/machine/machine/laserhead_nibbet_pro.svg";
    // Type 4 and numbers without a model, such as 17, fall back to the same picture as type 1.
    QTest::newRow("later models") << 4 << ":/machine/machine/laserhead_tolvar_co2ds.svg";
    QTest::newRow("unknown") << 17 << ":/machine/machine/laserhead_tolvar_co2ds.svg";
}

void TestLaserHead::picturesSitOnThePosition()
{
    QFETCH(int, type);
    QFETCH(QString, picture);
    QCOMPARE(GraphicsLaserHeadItem::headPicture(type), picture);
    GraphicsLaserHeadItem marker{GraphicsLaserHeadItem::HeadType(type)};
    // Movable without being selectable: the marker can be dragged but does not join the scene's
    // selection.
    QVERIFY(marker.flags() & QGraphicsItem::ItemIsMovable);
    QVERIFY(!(marker.flags() & QGraphicsItem::ItemIsSelectable));
    for (QGraphicsSvgItem *child : {marker.headItem(), marker.originItem()}) {
        // The pictures are compiled in: a missing one would show nothing at all.
        QVERIFY(child->renderer()->isValid());
        // The picture's rectangle in marker coordinates has to be centred on (0, 0), so that the
        // marker's pos() is the middle of the picture and not its corner.
        const QRectF placed = child->mapRectToParent(child->boundingRect());
        QVERIFY(!placed.isEmpty());
        QVERIFY(QLineF(placed.center(), QPointF(0, 0)).length() < 1e-9);
    }
    QCOMPARE(marker.headItem()->opacity(), 0.3);
    QCOMPARE(marker.originItem()->opacity(), 0.8);
    QCOMPARE(marker.boundingRect(),
             marker.headItem()->mapRectToParent(marker.headItem()->boundingRect()));
}

void TestLaserHead::paletteButtonsFollowMode()
{
    HeadPositionPalette palette;
    Ui_LaserHeadPositionPalette *ui = palette.form();
    // The palette is not shown in this test, so isVisible would be false for all its buttons.
    // isVisibleTo asks whether a button would show if the palette did.
    const auto shows = [&](QPushButton *b) {
        return b->isVisibleTo(&palette) && b->isEnabled();
    };
    QVERIFY(shows(ui->userOriginButton));
    QVERIFY(!ui->resetOriginButton->isVisibleTo(&palette));
    QVERIFY(!ui->resetOriginButton->isEnabled());
    palette.setUserOriginMode(true);
    QVERIFY(!ui->userOriginButton->isVisibleTo(&palette));
    QVERIFY(!ui->userOriginButton->isEnabled());
    QVERIFY(shows(ui->resetOriginButton));
    palette.setUserOriginMode(false);
    QVERIFY(shows(ui->userOriginButton));
    QVERIFY(!ui->resetOriginButton->isVisibleTo(&palette));
    palette.hideUserOriginButton();
    QVERIFY(!ui->userOriginButton->isVisibleTo(&palette));
    // Nothing bound: the fields show the origin.
    palette.updateUI();
    QCOMPARE(ui->spinBoxX->value(), 0.0);
    QCOMPARE(ui->spinBoxX->maximum(), 9999.0);
    QCOMPARE(ui->spinBoxX->suffix(), QStringLiteral(" mm"));
}

void TestLaserHead::typedCoordinatesMoveMarker()
{
    HeadFixture f;
    f.palette.show();
    QSignalSpy spy(f.marker, &GraphicsLaserHeadItem::positionUpdated);
    HeadFixture::type(f.ui()->spinBoxX, QStringLiteral("120.5"));
    QCOMPARE(f.marker->pos(), QPointF(120.5, 0));
    // The box accepts 500, as its maximum is 9999; it is the marker that limits y to 230.
    HeadFixture::type(f.ui()->spinBoxY, QStringLiteral("500"));
    // Clamped, not refused, and the palette shows where the marker went.
    QCOMPARE(f.marker->pos(), QPointF(120.5, 230));
    QCOMPARE(f.ui()->spinBoxY->value(), 230.0);
    // At least two, because a spin box also emits editingFinished when it loses the focus, which
    // can add updates.
    QVERIFY(spy.count() >= 2);
}

void TestLaserHead::setUserOriginUsesTypedValue()
{
    HeadFixture f;
    f.marker->updatePosition(QPointF(10, 10));
    // Typed but never confirmed: the button still takes them.
    f.ui()->spinBoxX->setValue(350);
    f.ui()->spinBoxY->setValue(40);
    QList<QPointF> asked;
    bool fieldsLocked = false;
    // The signal is delivered during the click itself, so the lambda sees the fields as they are
    // while the request is being handled. They are locked then and usable again once the click
    // returns.
    connect(&f.palette, &HeadPositionPalette::setUserOriginRequest, &f.palette,
            [&](bool set, const QPointF &at) {
                QVERIFY(set);
                asked.append(at);
                fieldsLocked = !f.ui()->spinBoxX->isEnabled() && !f.ui()->spinBoxY->isEnabled();
            });
    QTest::mouseClick(f.ui()->userOriginButton, Qt::LeftButton);
    // The typed 350 is clamped to 300 before the request goes out, so the request, the marker and
    // the field agree.
    QCOMPARE(asked, QList<QPointF>{QPointF(300, 40)});
    QCOMPARE(f.marker->pos(), QPointF(300, 40));
    QCOMPARE(f.ui()->spinBoxX->value(), 300.0);
    QVERIFY(fieldsLocked);
    QVERIFY(f.ui()->spinBoxX->isEnabled() && f.ui()->spinBoxY->isEnabled());
}

void TestLaserHead::withoutMarkerOnlyResetSpeaks()
{
    HeadPositionPalette palette;
    QSignalSpy spy(&palette, &HeadPositionPalette::setUserOriginRequest);
    palette.onUserOriginButtonPushed();
    palette.onPositionEditingFinished();
    QCOMPARE(spy.count(), 0);
    palette.setUserOriginMode(true);
    // Resetting needs no position, so it works without a marker: it sends false together with (0,
    // 0).
    QTest::mouseClick(palette.form()->resetOriginButton, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QCOMPARE(spy.at(0).at(1).toPointF(), QPointF(0, 0));

    // Unbinding leaves the marker alone and the palette deaf to it.
    GraphicsLaserHeadItem marker(GraphicsLaserHeadItem::TolvarMini);
    marker.setWorkArea(QRectF(0, 0, 300, 230));
    palette.setLaserHeadItem(&marker);
    palette.removeLaserHeadItem();
    // The marker would accept x = 50, since its work area is 300 wide. That it stays at (0, 0) is
    // due to the unbinding alone.
    palette.form()->spinBoxX->setValue(50);
    palette.onPositionEditingFinished();
    QCOMPARE(marker.pos(), QPointF(0, 0));
}

void TestLaserHead::deletedMarkerIsForgotten()
{
    HeadPositionPalette palette;
    auto *marker = new GraphicsLaserHeadItem(GraphicsLaserHeadItem::TolvarCo2);
    marker->setWorkArea(QRectF(0, 0, 300, 230));
    marker->updatePosition(QPointF(30, 40));
    // Binding fills the fields from the marker at once; no signal connection is made in this test.
    palette.setLaserHeadItem(marker);
    QCOMPARE(palette.form()->spinBoxX->value(), 30.0);
    // The mode ends without unbinding first; the palette must not reach a deleted marker.
    delete marker;
    QSignalSpy spy(&palette, &HeadPositionPalette::setUserOriginRequest);
    // With the marker gone the palette behaves as if none had been bound: no request is sent and
    // the fields go back to 0.
    palette.onUserOriginButtonPushed();
    palette.onPositionEditingFinished();
    palette.updateUI();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(palette.form()->spinBoxX->value(), 0.0);
}

QTEST_MAIN(TestLaserHead)
#include "tst_laserhead.moc"

/*
 * Exercises a property palette against a live canvas, controller and undo stack, checking what its
 * fields show and what an edit does to the document. Most tests build a fixture holding one
 * selected rectangle, type into a spin box, then compare the controller's geometry, the document's
 * transform, the number of undo commands and the redisplayed fields. Scene lengths are in
 * millimetres, so expected values for inch display are scaled by 25.4. Tests share no state: each
 * builds its own canvas or stack, and the table-driven ones do so for each row.
 */
#include "canvasfixture.h"

#include <canvas/propertypalette.h>
#include <ui_propertypalette.h>

#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// The tolerance is absolute and inclusive, so it does not scale with the size of the values. A NaN
// on either side makes the comparison false, so a broken transform fails the check.
bool near(double a, double b, double tolerance = 1e-6)
{
    return std::abs(a - b) <= tolerance;
}

QTransform turnedAbout(const QPointF &centre, double degrees)
{
    // QTransform applies the most recently added operation to a point first. Read from the bottom
    // up: the centre moves to the origin, the turn happens there, and the centre moves back. With
    // centre (150, 125) that point goes to (0, 0), stays there under rotation and returns to (150,
    // 125).
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(degrees);
    t.translate(-centre.x(), -centre.y());
    return t;
}

} // namespace

// A 100 x 50 rectangle placed at (100, 100) and selected, with the palette bound to the
// canvas's controller as the main window binds it.
struct PaletteFixture
{
    // Must stay declared before the palette, whose initializer takes the address of this canvas's
    // stack. Members are destroyed in reverse order, so the palette also goes before the stack it
    // points to.
    CanvasFixture canvas;
    PropertyPalette palette{&canvas.stack};
    GraphicDataPtr data;
    GraphicsItem *item = nullptr;

    explicit PaletteFixture(const QRectF &art = QRectF(0, 0, 100, 50),
                            const QTransform &placement = QTransform::fromTranslate(100, 100))
    {
        // The controller is bound before anything is selected, so the palette has to react to the
        // selection made at the end. The item is looked up after the rebuild that follows placing
        // the data.
        palette.setController(canvas.controller);
        data = canvas.place(CanvasFixture::rectSymbol(art), placement);
        canvas.rebuild();
        item = canvas.itemOf(data.data());
        canvas.controller->selectItems({item});
    }

    Ui_PropertyPalette *ui() const { return palette.form(); }
    QRectF frame() const { return canvas.controller->currentRect(); }
    QRectF box() const { return canvas.controller->sceneBoundingRect(); }

    // Types into a field and confirms with Return, as a user does.
    void type(QDoubleSpinBox *field, const QString &text)
    {
        field->setFocus();
        // In a spin box this selects the number but not the suffix, so the typed keys replace the
        // old value and " mm" or " in" stays.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    QDoubleSpinBox *field(const QString &name) const
    {
        // Looks a field up by object name so that data rows can name it as text. A misspelt name
        // yields a null pointer, which type() would then dereference.
        return palette.findChild<QDoubleSpinBox *>(name);
    }
};

// QTest runs each private slot as a test, except those ending in _data, which fill the table for
// the slot of the same name. That slot then runs once per row.
class TestPropertyPalette : public QObject
{
    Q_OBJECT

private slots:
    void followsSelection();
    void startsInMillimetres();
    void editIsOneCommand_data();
    void editIsOneCommand();
    void zeroSizeLeavesSelection_data();
    void zeroSizeLeavesSelection();
    void unitChangesShowOnNextUpdate();
    void turnedFrameShowsBoxAndSides();
    void straightLinesDisableTheirThinSide_data();
    void straightLinesDisableTheirThinSide();
    void rotationRefreshesThroughController();
    void sizeEditsStayQuietForListeners();
    void formMatchesLayout();
};

void TestPropertyPalette::followsSelection()
{
    PaletteFixture f;
    QVERIFY(f.palette.isVisible());
    QVERIFY(f.palette.isEnabled());
    QCOMPARE(f.ui()->spinBoxX->value(), 100.0);
    QCOMPARE(f.ui()->spinBoxY->value(), 100.0);
    QCOMPARE(f.ui()->spinBoxWidth->value(), 100.0);
    QCOMPARE(f.ui()->spinBoxHeight->value(), 50.0);
    QCOMPARE(f.ui()->spinBoxRotate->value(), 0.0);

    f.canvas.controller->removeItems();
    QVERIFY(!f.palette.isVisible());
    QVERIFY(!f.palette.isEnabled());
    for (QDoubleSpinBox *box : f.palette.findChildren<QDoubleSpinBox *>())
        QCOMPARE(box->value(), 0.0);

    // Bound to a controller that already holds a selection, the palette shows at once.
    PropertyPalette late(&f.canvas.stack);
    QVERIFY(!late.isVisible());
    f.canvas.controller->selectItems({f.item});
    late.setController(f.canvas.controller);
    QVERIFY(late.isVisible());
    QCOMPARE(late.form()->spinBoxWidth->value(), 100.0);
}

void TestPropertyPalette::startsInMillimetres()
{
    PaletteFixture f;
    // The main window has not yet said which unit to show.
    QCOMPARE(f.palette.factor(), 1.0);
    QCOMPARE(f.ui()->spinBoxWidth->suffix(), QStringLiteral(" mm"));
    // The aspect lock starts switched on, so the height follows: 40 / 100 = 0.4, and 50 * 0.4 =
    // 20. Both sides change within one undo command.
    f.type(f.ui()->spinBoxWidth, QStringLiteral("40"));
    QVERIFY(near(f.frame().width(), 40.0));
    QVERIFY(near(f.frame().height(), 20.0));
    QCOMPARE(f.canvas.stack.count(), 1);
}

void TestPropertyPalette::editIsOneCommand_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QRectF>("box"); // axis-aligned scene box afterwards
    QTest::addColumn<double>("shown");

    const int mm = QPageSize::Millimeter;
    const int in = QPageSize::Inch;
    // Resizing keeps the top-left corner at (100, 100). Locked, 50 / 100 halves both sides to 50 x
    // 25; free, only the typed side changes.
    QTest::newRow("mm width locked") << mm << true << "spinBoxWidth"
                                     << "50" << QRectF(100, 100, 50, 25) << 50.0;
    QTest::newRow("mm width free") << mm << false << "spinBoxWidth"
                                   << "50" << QRectF(100, 100, 50, 50) << 50.0;
    QTest::newRow("mm height locked") << mm << true << "spinBoxHeight"
                                      << "100" << QRectF(100, 100, 200, 100) << 100.0;
    QTest::newRow("mm height free") << mm << false << "spinBoxHeight"
                                    << "20" << QRectF(100, 100, 100, 20) << 20.0;
    QTest::newRow("mm x") << mm << true << "spinBoxX"
                          << "12.5" << QRectF(12.5, 100, 100, 50) << 12.5;
    QTest::newRow("mm y") << mm << true << "spinBoxY"
                          << "-30" << QRectF(100, -30, 100, 50) << -30.0;
    QTest::newRow("in width free") << in << false << "spinBoxWidth"
                                   << "2" << QRectF(100, 100, 50.8, 50) << 2.0;
    QTest::newRow("in width locked") << in << true << "spinBoxWidth"
                                     << "2" << QRectF(100, 100, 50.8, 25.4) << 2.0;
    // One inch is 25.4 mm of height, and the locked 2:1 ratio makes the width 50.8 mm.
    QTest::newRow("in height locked") << in << true << "spinBoxHeight"
                                      << "1" << QRectF(100, 100, 50.8, 25.4) << 1.0;
    QTest::newRow("in x") << in << true << "spinBoxX"
                          << "1" << QRectF(25.4, 100, 100, 50) << 1.0;
    QTest::newRow("in y") << in << true << "spinBoxY"
                          << "10" << QRectF(100, 254, 100, 50) << 10.0;
}

void TestPropertyPalette::editIsOneCommand()
{
    QFETCH(int, unit);
    QFETCH(bool, locked);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QRectF, box);
    QFETCH(double, shown);

    PaletteFixture f;
    f.palette.setDisplayUnit(QPageSize::Unit(unit));
    // Setting the unit changes the suffix and factor but leaves the numbers alone, so the fields
    // are recomputed here before anything is typed.
    f.palette.updateValues();
    f.ui()->keepAspectButton->setChecked(locked);
    const QTransform before = f.data->sceneTransform();

    f.type(f.field(field), typed);
    QCOMPARE(f.canvas.stack.count(), 1);
    QVERIFY2(near(f.box().x(), box.x()) && near(f.box().y(), box.y())
                     && near(f.box().width(), box.width()) && near(f.box().height(), box.height()),
             qPrintable(QStringLiteral("box %1 %2 %3 %4")
                                .arg(f.box().x())
                                .arg(f.box().y())
                                .arg(f.box().width())
                                .arg(f.box().height())));
    // The document follows, not only the canvas.
    const QRectF placed = f.data->sceneTransform().mapRect(QRectF(0, 0, 100, 50));
    QVERIFY(near(placed.width(), box.width()) && near(placed.left(), box.left()));
    // Half of the last displayed digit, as the fields show two decimals.
    QVERIFY(near(f.field(field)->value(), shown, 0.005));
    // The other fields show the new frame in the chosen unit too.
    const double factor = unit == QPageSize::Inch ? 25.4 : 1.0;
    // Expected values are rounded to two decimals as the fields are. In the free inch width row
    // the height stays 50 mm, and 50 / 25.4 = 1.9685 shows as 1.97.
    QVERIFY(near(f.ui()->spinBoxWidth->value(), std::round(box.width() / factor * 100) / 100));
    QVERIFY(near(f.ui()->spinBoxHeight->value(), std::round(box.height() / factor * 100) / 100));

    f.canvas.controller->removeItems();
    f.canvas.stack.undo();
    const QTransform after = f.data->sceneTransform();
    // Compares where two opposite corners land rather than matrix entries, so tiny rounding
    // differences left by undo are accepted while a shift or resize is not.
    for (const QPointF &corner : {QPointF(0, 0), QPointF(100, 50)})
        QVERIFY(QLineF(after.map(corner), before.map(corner)).length() < 1e-9);
}

void TestPropertyPalette::zeroSizeLeavesSelection_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("locked");
    QTest::newRow("width locked") << "spinBoxWidth" << true;
    QTest::newRow("width free") << "spinBoxWidth" << false;
    QTest::newRow("height locked") << "spinBoxHeight" << true;
    QTest::newRow("height free") << "spinBoxHeight" << false;
}

void TestPropertyPalette::zeroSizeLeavesSelection()
{
    QFETCH(QString, field);
    QFETCH(bool, locked);
    PaletteFixture f;
    f.ui()->keepAspectButton->setChecked(locked);
    const QTransform before = f.data->sceneTransform();
    // A zero side would scale by 0 / 100 = 0, which flattens the item and cannot be inverted. The
    // edit must push no command, and the fields must return to the real size.
    f.type(f.field(field), QStringLiteral("0"));
    QCOMPARE(f.canvas.stack.count(), 0);
    // An exact comparison is right here, since a refused edit must not touch the transform at all.
    QCOMPARE(f.data->sceneTransform(), before);
    QCOMPARE(f.ui()->spinBoxWidth->value(), 100.0);
    QCOMPARE(f.ui()->spinBoxHeight->value(), 50.0);
}

void TestPropertyPalette::unitChangesShowOnNextUpdate()
{
    // The size is chosen to be exactly 1 x 2 inches.
    PaletteFixture f(QRectF(0, 0, 25.4, 50.8));
    f.palette.setDisplayUnit(QPageSize::Inch);
    QCOMPARE(f.ui()->spinBoxWidth->suffix(), QStringLiteral(" in"));
    QCOMPARE(f.ui()->spinBoxX->suffix(), QStringLiteral(" in"));
    QCOMPARE(f.ui()->spinBoxRotate->suffix(), QString());
    QCOMPARE(f.ui()->spinBoxWidth->value(), 25.4); // not recomputed yet
    f.palette.updateValues();
    QCOMPARE(f.ui()->spinBoxWidth->text(), QStringLiteral("1.00 in"));
    QCOMPARE(f.ui()->spinBoxHeight->value(), 2.0);
    f.palette.setDisplayUnit(QPageSize::Point); // anything else is millimetres
    QCOMPARE(f.palette.factor(), 1.0);
    QCOMPARE(f.ui()->spinBoxWidth->suffix(), QStringLiteral(" mm"));
}

void TestPropertyPalette::turnedFrameShowsBoxAndSides()
{
    // In a QTransform product the left factor applies first: the rectangle is placed, then turned
    // about (150, 125), the centre of its placed position.
    const QTransform placement
            = QTransform::fromTranslate(100, 100) * turnedAbout(QPointF(150, 125), 45);
    PaletteFixture f(QRectF(0, 0, 100, 50), placement);
    f.canvas.controller->removeItems();
    // The turn in the matrix and the recorded angle are separate, so the angle is added by hand.
    // The fixture had already selected the item, hence the deselect and reselect around this line
    // to pick the angle up.
    f.data->addRotateAngle(45);
    f.canvas.controller->selectItems({f.item});
    // At 45 degrees the box is (100 + 50) * 0.7071 = 106.07 on each side. Its left edge is 150 -
    // 53.03 = 96.97 and its top 125 - 53.03 = 71.97, while the width and height fields keep the
    // unturned 100 and 50.
    const QRectF box = placement.mapRect(QRectF(0, 0, 100, 50));
    QVERIFY(near(f.ui()->spinBoxX->value(), std::round(box.left() * 100) / 100));
    QVERIFY(near(f.ui()->spinBoxY->value(), std::round(box.top() * 100) / 100));
    QCOMPARE(f.ui()->spinBoxWidth->value(), 100.0);
    QCOMPARE(f.ui()->spinBoxHeight->value(), 50.0);
    QCOMPARE(f.ui()->spinBoxRotate->value(), 45.0);

    // Moving it puts the corner of the box, not of the frame, where asked.
    f.type(f.ui()->spinBoxX, QStringLiteral("10"));
    QVERIFY(near(f.box().left(), 10.0));
    QCOMPARE(f.canvas.stack.count(), 1);
}

void TestPropertyPalette::straightLinesDisableTheirThinSide_data()
{
    QTest::addColumn<QRectF>("line");
    QTest::addColumn<bool>("widthOn");
    QTest::addColumn<bool>("heightOn");
    QTest::newRow("vertical") << QRectF(0, 0, 0, 40) << false << true;
    QTest::newRow("horizontal") << QRectF(0, 0, 40, 0) << true << false;
    // A side of 0.02 is small but still has a ratio to scale by, so it must stay editable; only
    // the zero sides above are disabled.
    QTest::newRow("thin but measurable") << QRectF(0, 0, 0.02, 40) << true << true;
}

void TestPropertyPalette::straightLinesDisableTheirThinSide()
{
    QFETCH(QRectF, line);
    QFETCH(bool, widthOn);
    QFETCH(bool, heightOn);
    // Built by hand because the fixture places a rectangle symbol, and this test needs a stroked
    // line.
    CanvasFixture canvas;
    PropertyPalette palette(&canvas.stack);
    palette.setController(canvas.controller);
    QPainterPath path;
    path.moveTo(line.topLeft());
    path.lineTo(line.bottomRight());
    const SymbolPtr symbol = SymbolPtr::create(new VectorStrokeImageData({path}, Qt::black), "l");
    const GraphicDataPtr data = canvas.place(symbol, QTransform::fromTranslate(20, 20));
    canvas.rebuild();
    canvas.controller->selectItems({canvas.itemOf(data.data())});
    QCOMPARE(palette.form()->spinBoxWidth->isEnabled(), widthOn);
    QCOMPARE(palette.form()->spinBoxHeight->isEnabled(), heightOn);

    // With the lock on, the open side of a line still resizes it, and only along its length.
    palette.form()->keepAspectButton->setChecked(true);
    // The thin but measurable row has both sides open and skips the resize.
    if (!widthOn || !heightOn) {
        QDoubleSpinBox *open
                = widthOn ? palette.form()->spinBoxWidth : palette.form()->spinBoxHeight;
        open->setValue(80);
        // setValue() does not emit editingFinished, so the signal is raised by hand to stand in
        // for a confirmed entry.
        emit open->editingFinished();
        const QTransform t = data->sceneTransform();
        // Scaling the flat side by its own ratio would be 0 / 0, and a NaN would spread through
        // the matrix. The long side scales by 80 / 40 = 2.
        QVERIFY(std::isfinite(t.m11()) && std::isfinite(t.m22()));
        const QRectF placed = t.map(path).boundingRect();
        QVERIFY(near(widthOn ? placed.width() : placed.height(), 80.0));
        QVERIFY(near(widthOn ? placed.height() : placed.width(), 0.0));
        QVERIFY(canvas.stack.count() <= 1);
    }
}

void TestPropertyPalette::rotationRefreshesThroughController()
{
    PaletteFixture f;
    // Created after the fixture has made its selection, so only signals caused by the edits are
    // counted.
    QSignalSpy spy(f.canvas.controller, &ItemController::transformChanged);
    f.type(f.ui()->spinBoxRotate, QStringLiteral("30"));
    QCOMPARE(f.canvas.stack.count(), 1);
    QVERIFY(spy.count() > 0);
    QCOMPARE(f.canvas.controller->currentRotate(), 30.0);
    QCOMPARE(f.data->rotatedAngle(), 30.0);
    QCOMPARE(f.ui()->spinBoxRotate->value(), 30.0);
    QCOMPARE(f.ui()->spinBoxWidth->value(), 100.0);

    // The typed angle is absolute, not added to the current 30, and is brought into the range from
    // 0 to 360: -90 + 360 = 270.
    f.type(f.ui()->spinBoxRotate, QStringLiteral("-90"));
    QCOMPARE(f.canvas.stack.count(), 2);
    QCOMPARE(f.canvas.controller->currentRotate(), 270.0);
    QCOMPARE(f.ui()->spinBoxRotate->value(), 270.0);
}

void TestPropertyPalette::sizeEditsStayQuietForListeners()
{
    PaletteFixture f;
    QSignalSpy transforms(f.canvas.controller, &ItemController::transformChanged);
    QSignalSpy targets(f.canvas.controller, &ItemController::targetItemsChanged);
    f.type(f.ui()->spinBoxWidth, QStringLiteral("80"));
    f.type(f.ui()->spinBoxX, QStringLiteral("5"));
    QCOMPARE(f.canvas.stack.count(), 2);
    // Neither the edit nor the command's re-selection reached a listener.
    QCOMPARE(transforms.count(), 0);
    QCOMPARE(targets.count(), 0);
    // The controller must be able to signal again once an edit is over, or later changes would
    // reach nobody.
    QVERIFY(f.canvas.controller->signalsBlocked() == false);
    QCOMPARE(f.ui()->spinBoxX->value(), 5.0);
    // The palette shows the results although no signal was sent: the locked height follows the
    // width, 50 * 80 / 100 = 40.
    QCOMPARE(f.ui()->spinBoxHeight->value(), 40.0);
}

void TestPropertyPalette::formMatchesLayout()
{
    QUndoStack stack;
    PropertyPalette palette(&stack);
    Ui_PropertyPalette *ui = palette.form();
    QCOMPARE(palette.size(), QSize(620, 40));
    QCOMPARE(palette.minimumWidth(), 620);
    QCOMPARE(palette.focusPolicy(), Qt::NoFocus);
    QCOMPARE(ui->labelY->text(), QStringLiteral("X : "));
    QCOMPARE(ui->labelX->text(), QStringLiteral("Y : "));
    QCOMPARE(ui->spinBoxWidth->minimum(), -9999.0);
    QCOMPARE(ui->spinBoxWidth->maximum(), 9999.99);
    QCOMPARE(ui->spinBoxRotate->minimum(), -360.0);
    QVERIFY(ui->keepAspectButton->isCheckable());
    QVERIFY(ui->keepAspectButton->isChecked());
    QVERIFY(!ui->keepAspectButton->icon().isNull());
    // The button's icon has to show whether the lock is on, so its two states are rendered and
    // compared as images, which compares pixel content.
    const QPixmap on = ui->keepAspectButton->icon().pixmap(QSize(22, 22), QIcon::Normal, QIcon::On);
    const QPixmap off
            = ui->keepAspectButton->icon().pixmap(QSize(22, 22), QIcon::Normal, QIcon::Off);
    QVERIFY(!on.isNull() && !off.isNull());
    QVERIFY(on.toImage() != off.toImage());
    // Editing before a controller is bound does nothing.
    ui->spinBoxWidth->setValue(30);
    palette.onWidthChanged();
    palette.onPositionChanged();
    palette.onRotateChanged();
    QCOMPARE(stack.count(), 0);
}

// Supplies main() with an application object, which widgets need. The .moc include is required
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestPropertyPalette)
#include "tst_propertypalette.moc"

/*
 * Checks the two picker boxes, HatchComboBox and BlowComboBox, along the same lines: their
 * entries, setting a value from code, reading the value back, and a choice made by the user. A
 * setter must move the index without any signal, while wheel or key input must emit exactly one
 * change. The conversions between index and value are tested in both directions, including values
 * with no entry and a box with nothing selected.
 */
#include <widgets/blowcombobox.h>
#include <widgets/hatchcombobox.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

class tst_Pickers : public QObject
{
    Q_OBJECT

private slots:
    void hatchEntries();
    void setHatchPatternEmitsNothing_data();
    void setHatchPatternEmitsNothing();
    void currentHatchPattern_data();
    void currentHatchPattern();
    void hatchChosenByMouse();
    void hatchHighlightedPictureStandsOut();

    void blowEntries();
    void setBlowPowerEmitsNothing_data();
    void setBlowPowerEmitsNothing();
    void currentBlowPower_data();
    void currentBlowPower();
    void blowChosenByKeyboard();
};

void tst_Pickers::hatchEntries()
{
    HatchComboBox box;
    QCOMPARE(box.count(), 3);
    QList<QImage> pictures;
    for (int i = 0; i < box.count(); ++i) {
        // Entries carry neither text nor data, so the position of an entry is all that ties it to
        // a pattern; reordering them would change what is read back.
        QVERIFY(box.itemText(i).isEmpty());
        QVERIFY(!box.itemData(i).isValid());
        const QPixmap picture = box.itemIcon(i).pixmap(QSize(24, 24));
        QVERIFY2(!picture.isNull(), qPrintable(QStringLiteral("entry %1").arg(i)));
        pictures << picture.toImage();
    }
    // Three different pictures, one per pattern.
    QVERIFY(pictures[0] != pictures[1]);
    QVERIFY(pictures[0] != pictures[2]);
    QVERIFY(pictures[1] != pictures[2]);
    QCOMPARE(box.currentIndex(), 0);
    QCOMPARE(box.currentHatchPattern(), Hatch::Horizontal);
}

void tst_Pickers::setHatchPatternEmitsNothing_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("pattern");
    QTest::addColumn<int>("index");

    // Each known pattern starts from a different index, so the setter has a real change to keep
    // quiet about.
    QTest::newRow("horizontal") << 2 << int(Hatch::Horizontal) << 0;
    QTest::newRow("vertical") << 0 << int(Hatch::Vertical) << 1;
    QTest::newRow("grid") << 0 << int(Hatch::Grid) << 2;
    // 3 is the one other value the pattern type can hold.
    QTest::newRow("unknown-ignored") << 1 << 3 << 1;
}

void tst_Pickers::setHatchPatternEmitsNothing()
{
    QFETCH(int, start);
    QFETCH(int, pattern);
    QFETCH(int, index);

    HatchComboBox box;
    box.setCurrentIndex(start);
    // The spies are attached after the start index is set, because that call may itself emit.
    QSignalSpy indexSpy(&box, &QComboBox::currentIndexChanged);
    QSignalSpy activatedSpy(&box, &QComboBox::activated);
    box.setHatchPattern(static_cast<Hatch::Pattern>(pattern));
    QCOMPARE(box.currentIndex(), index);
    QCOMPARE(indexSpy.count(), 0);
    QCOMPARE(activatedSpy.count(), 0);
    // Signals are on again for the user's choices.
    QVERIFY(!box.signalsBlocked());
    // Always picks another entry than the current one, for example 2 leads to (2 + 1) % 3 = 0, so
    // exactly one signal is due.
    box.setCurrentIndex((index + 1) % 3);
    QCOMPARE(indexSpy.count(), 1);
}

void tst_Pickers::currentHatchPattern_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("pattern");
    QTest::newRow("first-horizontal") << 0 << int(Hatch::Horizontal);
    QTest::newRow("second-vertical") << 1 << int(Hatch::Vertical);
    QTest::newRow("third-grid") << 2 << int(Hatch::Grid);
    // With no entry selected the index is -1, and the getter still answers with a pattern: Grid,
    // the same as for the last entry.
    QTest::newRow("none-grid") << -1 << int(Hatch::Grid);
}

void tst_Pickers::currentHatchPattern()
{
    QFETCH(int, index);
    QFETCH(int, pattern);
    HatchComboBox box;
    box.setCurrentIndex(index);
    QCOMPARE(box.currentIndex(), index);
    QCOMPARE(int(box.currentHatchPattern()), pattern);
}

void tst_Pickers::hatchChosenByMouse()
{
    QWidget window;
    auto *box = new HatchComboBox(&window);
    box->setGeometry(10, 10, 60, 30);
    window.resize(200, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    box->setHatchPattern(Hatch::Vertical);

    // One notch of the wheel down over the picker, as a user steps to the next entry.
    QSignalSpy spy(box, &QComboBox::currentIndexChanged);
    const QPoint at = box->rect().center();
    // Qt counts wheel angles in eighths of a degree, so 120 is one 15 degree step, and the minus
    // sign turns it towards the user.
    QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);

    QCOMPARE(spy.count(), 1);
    // The signal's argument is the new index: one step on from Vertical at 1 is 2.
    QCOMPARE(spy.first().first().toInt(), 2);
    QCOMPARE(box->currentHatchPattern(), Hatch::Grid);
}

void tst_Pickers::hatchHighlightedPictureStandsOut()
{
    QWidget window;
    auto *box = new HatchComboBox(&window);
    box->setGeometry(10, 10, 60, 30);
    window.resize(200, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    box->showPopup();
    QAbstractItemView *view = box->view();
    QTRY_VERIFY(view->isVisible());
    for (int row = 0; row < box->count(); ++row) {
        const QModelIndex index = box->model()->index(row, 0);
        // Making the row current is what gets it painted as highlighted; no pointer is moved.
        view->setCurrentIndex(index);
        // The row drawn as under the pointer: filled with the highlight, its picture on top.
        // The picture's own blue would vanish there; its lines must come out light.
        const QImage shown = view->viewport()->grab(view->visualRect(index)).toImage();
        int light = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor pixel = shown.pixelColor(x, y);
                // Adds 1 for a pixel whose three channels all exceed 220. A pixel of 230, 230, 230
                // counts, while a pure blue of 0, 0, 255 does not.
                light += pixel.red() > 220 && pixel.green() > 220 && pixel.blue() > 220;
            }
        }
        // More than 20 light pixels are asked for, so that a few stray ones do not pass for a
        // picture. The message names the failing row.
        QVERIFY2(light > 20, qPrintable(QString::number(row)));
    }
    box->hidePopup();
}

void tst_Pickers::blowEntries()
{
    BlowComboBox box;
    QCOMPARE(box.count(), 2);
    QCOMPARE(box.itemText(0), QStringLiteral("Low"));
    QCOMPARE(box.itemText(1), QStringLiteral("High"));
    for (int i = 0; i < box.count(); ++i) {
        QVERIFY(box.itemIcon(i).isNull());
        QVERIFY(!box.itemData(i).isValid());
    }
    QCOMPARE(box.currentBlowPower(), Blow::Low);
}

void tst_Pickers::setBlowPowerEmitsNothing_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("power");
    QTest::addColumn<int>("index");

    QTest::newRow("low") << 1 << int(Blow::Low) << 0;
    QTest::newRow("high") << 0 << int(Blow::High) << 1;
    QTest::newRow("unknown-ignored") << 1 << 4 << 1;
    // 1 is the index of the second entry but not a known power. From index 0 the box must stay at
    // 0, which shows that the value is looked up and not used as an index.
    QTest::newRow("index-like-value-ignored") << 0 << 1 << 0;
}

void tst_Pickers::setBlowPowerEmitsNothing()
{
    QFETCH(int, start);
    QFETCH(int, power);
    QFETCH(int, index);

    BlowComboBox box;
    box.setCurrentIndex(start);
    QSignalSpy spy(&box, &QComboBox::currentIndexChanged);
    box.setBlowPower(static_cast<Blow::Power>(power));
    QCOMPARE(box.currentIndex(), index);
    QCOMPARE(spy.count(), 0);
    QVERIFY(!box.signalsBlocked());
}

void tst_Pickers::currentBlowPower_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("power");
    QTest::newRow("first-low") << 0 << int(Blow::Low);
    QTest::newRow("second-high") << 1 << int(Blow::High);
    // An empty selection reads as High, again the same answer as for the last entry.
    QTest::newRow("none-high") << -1 << int(Blow::High);
}

void tst_Pickers::currentBlowPower()
{
    QFETCH(int, index);
    QFETCH(int, power);
    BlowComboBox box;
    box.setCurrentIndex(index);
    QCOMPARE(box.currentIndex(), index);
    QCOMPARE(int(box.currentBlowPower()), power);
}

void tst_Pickers::blowChosenByKeyboard()
{
    QWidget window;
    auto *box = new BlowComboBox(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    box->setBlowPower(Blow::Low);
    box->setFocus();

    // Attached after the box is set to Low, so that only the key press is counted.
    QSignalSpy spy(box, &QComboBox::currentIndexChanged);
    // Down steps the closed box from its first entry to the second without opening the list.
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(box->currentBlowPower(), Blow::High);
}

QTEST_MAIN(tst_Pickers)
#include "tst_pickers.moc"

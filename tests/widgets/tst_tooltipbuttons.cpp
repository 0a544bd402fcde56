/*
 * Checks how the two tool tip buttons show, hide and refuse tips, and that they still click, check
 * and answer shortcuts. Each test builds its own Rig, a shown window with one button in it, and
 * waits for exposure before sending events. The pairs of _data and test functions share the int
 * column "kind", which makeButton turns into a widget. The tool tip is global to the application,
 * so cleanup has to clear it before the next row looks at it.
 */
#include <widgets/tooltipcheckbox.h>
#include <widgets/tooltippushbutton.h>

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

namespace {

// PlainPushButton is the control: a stock Qt button that shows what happens without the tool tip
// classes.
enum Kind { PushButton, CheckBox, PlainPushButton };

// The kind is an int because it comes straight from a test data column. The parent takes ownership
// of the new button.
QAbstractButton *makeButton(int kind, QWidget *parent)
{
    switch (kind) {
    case PushButton:
        return new ToolTipPushButton(parent);
    case CheckBox:
        return new ToolTipCheckBox(parent);
    default:
        return new QPushButton(parent);
    }
}

// QToolTip tells whether a tip is visible but not where it is, so the tip's window is looked up by
// the name of Qt's internal class, QTipLabel. A hidden label may linger among the top-level
// widgets, hence the visibility check; the result is null when no tip shows.
QWidget *shownToolTip()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// A window with one button of the kind asked for, placed away from the screen's edges.
struct Rig
{
    explicit Rig(int kind)
    {
        window.resize(240, 120);
        window.move(100, 100);
        button = makeButton(kind, &window);
        button->setGeometry(20, 30, 120, 32);
        button->setText(QStringLiteral("Button"));
        window.show();
    }

    // Moves the pointer onto the button from outside it: a move to where the pointer already
    // is would not reach the button.
    void hover()
    {
        QTest::mouseMove(&window, QPoint(5, 5));
        QTest::mouseMove(button, QPoint(30, 10));
    }

    // Owns the button as its parent, so the button dies with the rig and needs no delete.
    QWidget window;
    QAbstractButton *button = nullptr;
};

} // namespace

class tst_ToolTipButtons : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void showsAtOnceOnMove_data();
    void showsAtOnceOnMove();
    void emptyTextHidesShownTip_data();
    void emptyTextHidesShownTip();
    void delayedToolTipRefused_data();
    void delayedToolTipRefused();
    void staysAButton();
};

// Qt Test runs this after each test function and each data row. hideText() hides the tip after a
// short delay, so the wait is needed; otherwise a tip left by one row could satisfy or spoil the
// next.
void tst_ToolTipButtons::cleanup()
{
    QToolTip::hideText();
    QTRY_VERIFY(!shownToolTip());
}

void tst_ToolTipButtons::showsAtOnceOnMove_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<QString>("shown");

    // The native text differs between platforms, so the expected strings are built from it rather
    // than written out.
    const QString ctrlO = QKeySequence(Qt::CTRL | Qt::Key_O).toString(QKeySequence::NativeText);
    const QString ctrlS = QKeySequence(Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText);
    for (int kind : {PushButton, CheckBox}) {
        const QString prefix = kind == PushButton ? "button-" : "checkbox-";
        QTest::addRow("%s", qPrintable(prefix + "no-shortcut"))
                << kind << "Open" << QKeySequence() << "Open";
        QTest::addRow("%s", qPrintable(prefix + "with-shortcut"))
                << kind << "Save" << QKeySequence(Qt::CTRL | Qt::Key_S) << "Save (" + ctrlS + ")";
        // With no tip text the shortcut part still appears with its leading space, as in "
        // (Ctrl+O)" where that is the native form.
        QTest::addRow("%s", qPrintable(prefix + "only-shortcut"))
                << kind << "" << QKeySequence(Qt::CTRL | Qt::Key_O) << " (" + ctrlO + ")";
        // Placeholders in the tool tip are text like any other.
        QTest::addRow("%s", qPrintable(prefix + "percent-in-tip"))
                << kind << "Power %1 %2" << QKeySequence(Qt::CTRL | Qt::Key_S)
                << "Power %1 %2 (" + ctrlS + ")";
    }
}

void tst_ToolTipButtons::showsAtOnceOnMove()
{
    QFETCH(int, kind);
    QFETCH(QString, toolTip);
    QFETCH(QKeySequence, shortcut);
    QFETCH(QString, shown);

    Rig rig(kind);
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    // Without mouse tracking a widget gets move events only while a mouse button is held, and
    // hover() holds none.
    QVERIFY(rig.button->hasMouseTracking());
    rig.button->setToolTip(toolTip);
    rig.button->setShortcut(shortcut);

    rig.hover();
    // Checked without a retry, as the tip must be there as soon as the move has been handled.
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), shown);

    // Just below the button's bottom-left corner, wherever the pointer is.
    const QPoint anchor = rig.button->mapToGlobal(QPoint(0, rig.button->height() - 11));
    QWidget *tip = shownToolTip();
    QVERIFY(tip);
    QVERIFY2(qAbs(tip->x() - anchor.x()) <= 4,
             qPrintable(QStringLiteral("tip at x %1, anchor %2").arg(tip->x()).arg(anchor.x())));
    QVERIFY2(tip->y() >= anchor.y() && tip->y() <= anchor.y() + 24,
             qPrintable(QStringLiteral("tip at y %1, anchor %2").arg(tip->y()).arg(anchor.y())));
}

void tst_ToolTipButtons::emptyTextHidesShownTip_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("button") << int(PushButton);
    QTest::newRow("checkbox") << int(CheckBox);
}

void tst_ToolTipButtons::emptyTextHidesShownTip()
{
    QFETCH(int, kind);
    Rig rig(kind);
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    // This tip belongs to no widget. The rig's button has neither tool tip nor shortcut, so its
    // text is empty and moving onto it must take the earlier tip away.
    QToolTip::showText(rig.window.mapToGlobal(QPoint(5, 5)), QStringLiteral("Earlier tip"));
    QVERIFY(QToolTip::isVisible());

    rig.hover();
    QTRY_VERIFY(!QToolTip::isVisible());
}

void tst_ToolTipButtons::delayedToolTipRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("shows");
    QTest::newRow("button") << int(PushButton) << false;
    QTest::newRow("checkbox") << int(CheckBox) << false;
    // The same event makes a plain button show its tip: the refusal above is not the rig's.
    QTest::newRow("plain-button-shows") << int(PlainPushButton) << true;
}

void tst_ToolTipButtons::delayedToolTipRefused()
{
    QFETCH(int, kind);
    QFETCH(bool, shows);

    Rig rig(kind);
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    rig.button->setToolTip(QStringLiteral("Open"));

    // What the platform sends after the pointer rests on the button.
    const QPoint at(30, 10);
    // Sent by hand, the event arrives synchronously and spares the test the platform's hover
    // delay, so the result can be compared right after it.
    QHelpEvent event(QEvent::ToolTip, at, rig.button->mapToGlobal(at));
    QApplication::sendEvent(rig.button, &event);
    QCOMPARE(QToolTip::isVisible(), shows);
}

void tst_ToolTipButtons::staysAButton()
{
    Rig button(PushButton);
    Rig checkBox(CheckBox);
    QVERIFY(QTest::qWaitForWindowExposed(&button.window));
    QVERIFY(QTest::qWaitForWindowExposed(&checkBox.window));
    // Set explicitly so that the click further down can change the checked state.
    checkBox.button->setCheckable(true);

    int clicks = 0;
    connect(button.button, &QAbstractButton::clicked, this, [&] { ++clicks; });
    QTest::mouseClick(button.button, Qt::LeftButton);
    QCOMPARE(clicks, 1);

    // The point is near the left edge and halfway down the 32-pixel height, because a check box
    // may react only over its indicator and label, not across its whole width.
    QTest::mouseClick(checkBox.button, Qt::LeftButton, {}, QPoint(8, 16));
    QVERIFY(checkBox.button->isChecked());

    button.button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // A window shortcut fires only in the active window, and the check box's window was shown
    // last, so this one is activated and waited for before the key is sent.
    button.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&button.window));
    QTest::keyClick(&button.window, Qt::Key_S, Qt::ControlModifier);
    // A shortcut presses the button for a moment before it clicks.
    QTRY_COMPARE(clicks, 2);
}

QTEST_MAIN(tst_ToolTipButtons)
#include "tst_tooltipbuttons.moc"

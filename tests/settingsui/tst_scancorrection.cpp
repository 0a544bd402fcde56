/*
 * Exercises the scan correction table editor and its row dialog through their controls. Table
 * tests load a value with setValue, act through a button handler, editRow or a mouse click, then
 * compare getValue, the rows of the model and the number of valueChanged signals. A dialog runner
 * given to the widget answers the row dialog in place of a user, so it has to be set before the
 * action that asks for a row. The dialog is also tested alone: once with editingFinished, which
 * normalises the text, and once without it, to see what the getters make of raw text.
 */
#include <settingsui/scancorrectioninputdialog.h>
#include <settingsui/scancorrectionwidget.h>

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {

// The map orders entries by speed, so the order in the braces does not matter: {{3000, 0.25},
// {1000, 0.1}} is walked as 1000, then 3000.
ScanCorrectionValue makeValue(bool enabled, const QMap<int, double> &entries)
{
    ScanCorrectionValue value;
    value.setEnabled(enabled);
    value.x() = entries;
    return value;
}

// Reads what the user sees, not the stored numbers. A cell without an item and a cell with empty
// text both come out as "", so blank rows compare alike either way.
QStringList column(const ScanCorrectionWidget &widget, int column)
{
    QStringList texts;
    for (int row = 0; row < widget.model()->rowCount(); ++row) {
        const QStandardItem *item = widget.model()->item(row, column);
        texts << (item ? item->data(Qt::DisplayRole).toString() : QString());
    }
    return texts;
}

// Answers the row dialog with typed text, as a user would: typing, then leaving the edit.
ScanCorrectionWidget::DialogRunner typeAndAnswer(const QString &speed, const QString &value,
                                                 int result)
{
    // Captures by copy, because the widget calls the runner after this function has returned and
    // its reference parameters may be gone.
    return [=](ScanCorrectionInputDialog &dialog) {
        dialog.speedLineEdit()->setText(speed);
        // setText does not emit editingFinished, so the signal is sent by hand; without it the
        // dialog would not normalise the text.
        emit dialog.speedLineEdit()->editingFinished();
        dialog.valueLineEdit()->setText(value);
        emit dialog.valueLineEdit()->editingFinished();
        return result;
    };
}

} // namespace

class TestScanCorrection : public QObject
{
    Q_OBJECT
private slots:
    void showsEntriesThenEmptyRows();
    void growsForManyEntries();
    void addedRowSortsIntoPlace();
    void cancelledAddLeavesEmptyRowSilently();
    void fullTableTakesNoMoreRows();
    void laterDuplicateWins();
    void checkBoxDisablesTableAndEmits();
    void deleteRemovesSelectedRowOnly();
    void setValueEmitsNothing();
    void dialogNormalises_data();
    void dialogNormalises();
    void dialogReadsRawText_data();
    void dialogReadsRawText();
};

void TestScanCorrection::showsEntriesThenEmptyRows()
{
    ScanCorrectionWidget widget;
    const ScanCorrectionValue value = makeValue(true, {{3000, 0.25}, {1000, 0.1}});
    widget.setValue(value);
    // Two entries are padded with blank rows to four, and they appear by ascending speed although
    // 3000 was listed first.
    QCOMPARE(column(widget, ScanCorrectionWidget::SpeedColumn),
             QStringList({"1000", "3000", "", ""}));
    QCOMPARE(column(widget, ScanCorrectionWidget::ValueColumn),
             QStringList({"0.10", "0.25", "", ""}));
    QVERIFY(widget.checkBox()->isChecked());
    QVERIFY(widget.tableView()->isEnabled());
    // The two blank rows must not come back as entries, for example as a speed of 0.
    QCOMPARE(widget.getValue(), value);
}

void TestScanCorrection::growsForManyEntries()
{
    ScanCorrectionWidget widget;
    // Six entries exceed the usual four rows, so the table has to grow. The value is disabled,
    // which must grey out the table but still fill it.
    widget.setValue(makeValue(false, {{6, 9.0}, {5, -9.0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}}));
    QCOMPARE(widget.model()->rowCount(), 6);
    QCOMPARE(column(widget, 0), QStringList({"1", "2", "3", "4", "5", "6"}));
    // Out-of-range offsets from a stored value are shown clamped.
    QCOMPARE(column(widget, 1).mid(4), QStringList({"-5.00", "5.00"}));
    QVERIFY(!widget.tableView()->isEnabled());
}

void TestScanCorrection::addedRowSortsIntoPlace()
{
    ScanCorrectionWidget widget;
    widget.setValue(makeValue(true, {{1000, 0.1}, {3000, 0.25}}));
    widget.setDialogRunner(typeAndAnswer("2000", "0.2", QDialog::Accepted));
    QSignalSpy changed(&widget, &ScanCorrectionWidget::valueChanged);
    widget.onAddButtonPushed();
    // Adding, filling and sorting the row count as one change: listeners hear a single signal.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(column(widget, 0).mid(0, 3), QStringList({"1000", "2000", "3000"}));
    QCOMPARE(widget.getValue().x().value(2000), 0.2);
}

void TestScanCorrection::cancelledAddLeavesEmptyRowSilently()
{
    ScanCorrectionWidget widget;
    const ScanCorrectionValue value = makeValue(true, {{1000, 0.1}});
    widget.setValue(value);
    widget.setDialogRunner(typeAndAnswer("2000", "0.2", QDialog::Rejected));
    QSignalSpy changed(&widget, &ScanCorrectionWidget::valueChanged);
    widget.onAddButtonPushed();
    QCOMPARE(changed.count(), 0);
    // Four padded rows plus the one appended by the button. It stays blank, so getValue below
    // still equals the loaded value.
    QCOMPARE(widget.model()->rowCount(), 5);
    QCOMPARE(widget.getValue(), value);
}

// A table as long as a scan correction file may hold asks for no further row: an export of it
// would not be read back.
void TestScanCorrection::fullTableTakesNoMoreRows()
{
    QMap<int, double> entries;
    for (int speed = 1; speed <= ScanCorrectionValue::MaxEntries; ++speed)
        entries.insert(speed, 0.5);
    const ScanCorrectionValue full = makeValue(true, entries);
    ScanCorrectionWidget widget;
    widget.setValue(full);
    int asked = 0;
    widget.setDialogRunner([&asked](ScanCorrectionInputDialog &) {
        ++asked;
        return int(QDialog::Accepted);
    });
    QSignalSpy changed(&widget, &ScanCorrectionWidget::valueChanged);
    QAction *add = nullptr;
    for (QAction *action : widget.findChildren<QAction *>()) {
        if (action->text() == QStringLiteral("Add"))
            add = action;
    }
    // Stops here if no action carries the text "Add", since the next line dereferences the
    // pointer.
    QVERIFY(add);
    // trigger does nothing on a disabled action, so the test holds whether the action is disabled
    // or its handler declines.
    add->trigger();
    QCOMPARE(asked, 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(widget.getValue(), full);
}

void TestScanCorrection::laterDuplicateWins()
{
    ScanCorrectionWidget widget;
    widget.setValue(makeValue(true, {}));
    widget.setDialogRunner(typeAndAnswer("1000", "0.1", QDialog::Accepted));
    // An empty value still has four blank rows, so rows 0 and 1 exist. Both get speed 1000, and
    // reading the table keeps one entry, with 0.3 from the lower row.
    widget.editRow(0);
    widget.setDialogRunner(typeAndAnswer("1000", "0.3", QDialog::Accepted));
    widget.editRow(1);
    const ScanCorrectionValue value = widget.getValue();
    QCOMPARE(value.x().size(), 1);
    QCOMPARE(value.x().value(1000), 0.3);
}

void TestScanCorrection::checkBoxDisablesTableAndEmits()
{
    ScanCorrectionWidget widget;
    widget.setValue(makeValue(true, {{1000, 0.1}}));
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QSignalSpy changed(&widget, &ScanCorrectionWidget::valueChanged);
    // Clicks near the left edge, on the indicator. A check box reacts only over its indicator and
    // label, so the centre of a widely stretched one could miss.
    QTest::mouseClick(widget.checkBox(), Qt::LeftButton, {},
                      QPoint(4, widget.checkBox()->height() / 2));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!widget.tableView()->isEnabled());
    QCOMPARE(widget.getValue(), makeValue(false, {{1000, 0.1}}));
}

void TestScanCorrection::deleteRemovesSelectedRowOnly()
{
    ScanCorrectionWidget widget;
    widget.setValue(makeValue(true, {{1000, 0.1}, {2000, 0.2}}));
    QSignalSpy changed(&widget, &ScanCorrectionWidget::valueChanged);
    // Nothing is selected yet, so the button must neither remove a row nor emit.
    widget.onDeleteButtonPushed();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(widget.model()->rowCount(), 4);

    widget.tableView()->selectRow(0);
    widget.onDeleteButtonPushed();
    QCOMPARE(changed.count(), 1);
    // Not refilled to four rows.
    QCOMPARE(widget.model()->rowCount(), 3);
    QCOMPARE(widget.getValue(), makeValue(true, {{2000, 0.2}}));
}

void TestScanCorrection::setValueEmitsNothing()
{
    ScanCorrectionWidget widget;
    QSignalSpy changed(&widget, &ScanCorrectionWidget::valueChanged);
    widget.setValue(makeValue(true, {{1000, 0.1}}));
    // Switches the enabled flag from true to false as well, so a signal leaking from the check box
    // would be counted.
    widget.setValue(makeValue(false, {}));
    QCOMPARE(changed.count(), 0);
}

void TestScanCorrection::dialogNormalises_data()
{
    QTest::addColumn<QString>("speedIn");
    QTest::addColumn<QString>("valueIn");
    QTest::addColumn<QString>("speedOut");
    QTest::addColumn<QString>("valueOut");
    // The speed is cut, not rounded: 1500.7 gives 1500, while the value 0.126 is rounded to 0.13.
    QTest::newRow("rounds") << "1500.7"
                            << "0.126"
                            << "1500"
                            << "0.13";
    QTest::newRow("clamps high") << "100"
                                 << "9"
                                 << "100"
                                 << "5.00";
    // Only the value has the range -5 to 5 here; the speed -20 passes unchanged.
    QTest::newRow("clamps low") << "-20"
                                << "-7.5"
                                << "-20"
                                << "-5.00";
    QTest::newRow("not numbers") << "abc"
                                 << "x"
                                 << "0"
                                 << "0.00";
    QTest::newRow("nan") << "nan"
                         << "nan"
                         << "0"
                         << "0.00";
    QTest::newRow("inf") << "inf"
                         << "-inf"
                         << "0"
                         << "0.00";
    // 1e12 does not fit an int and becomes the largest one, 2147483647, instead of wrapping.
    QTest::newRow("beyond int") << "1e12"
                                << "0"
                                << "2147483647"
                                << "0.00";
}

void TestScanCorrection::dialogNormalises()
{
    QFETCH(QString, speedIn);
    QFETCH(QString, valueIn);
    QFETCH(QString, speedOut);
    QFETCH(QString, valueOut);
    ScanCorrectionInputDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.speedLineEdit()->setFocus();
    dialog.speedLineEdit()->clear();
    QTest::keyClicks(dialog.speedLineEdit(), speedIn);
    // Return makes the line edit emit editingFinished, so the speed is normalised as it is for a
    // user.
    QTest::keyClick(dialog.speedLineEdit(), Qt::Key_Return);
    dialog.valueLineEdit()->clear();
    dialog.valueLineEdit()->setText(valueIn);
    emit dialog.valueLineEdit()->editingFinished();
    QCOMPARE(dialog.speedLineEdit()->text(), speedOut);
    QCOMPARE(dialog.valueLineEdit()->text(), valueOut);
    QCOMPARE(QString::number(dialog.speed()), speedOut);
}

void TestScanCorrection::dialogReadsRawText_data()
{
    QTest::addColumn<QString>("speedText");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<int>("speed");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << "1200"
                           << "0.35" << 1200 << 0.35;
    // Raw text must be a whole number: "12.5" reads as 0 and is not cut to 12.
    QTest::newRow("fraction speed") << "12.5"
                                    << "1" << 0 << 1.0;
    QTest::newRow("too large") << "99999999999"
                               << "nan" << 0 << 0.0;
    QTest::newRow("inf value") << "-3"
                               << "inf" << -3 << 0.0;
}

void TestScanCorrection::dialogReadsRawText()
{
    QFETCH(QString, speedText);
    QFETCH(QString, valueText);
    ScanCorrectionInputDialog dialog;
    // Starts from values other than zero, so a 0 read later comes from the new text and not from
    // an untouched dialog.
    dialog.setValues(7, 0.5);
    QCOMPARE(dialog.speedLineEdit()->text(), QStringLiteral("7"));
    QCOMPARE(dialog.valueLineEdit()->text(), QStringLiteral("0.50"));
    dialog.speedLineEdit()->setText(speedText);
    // No editingFinished follows, so the getters have to cope with text that was never normalised.
    dialog.valueLineEdit()->setText(valueText);
    QTEST(dialog.speed(), "speed");
    QTEST(dialog.value(), "value");
}

QTEST_MAIN(TestScanCorrection)
#include "tst_scancorrection.moc"

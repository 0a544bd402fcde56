/*
 * Shows an AddMenuPanel on screen and drives it with simulated mouse clicks, checking which
 * signals come out and how tall the popup is. A data table feeds the click test with button names,
 * while the other two tests work on the scan button alone, first hidden and then disabled. Every
 * test builds its own panel and waits for it to be exposed before clicking or measuring, so no
 * state passes between them.
 */
#include <panels/addmenupanel.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TestAddMenuPanel : public QObject
{
    Q_OBJECT

private slots:
    void eachButtonAnnouncesItself_data();
    void eachButtonAnnouncesItself();
    void hidingScanButtonResizes();
    void disabledScanButtonEmitsNothing();
};

// The signal column is the position of the expected spy in the list of counts that the test
// builds, so both must keep the order file, catalogue, text, scan.
void TestAddMenuPanel::eachButtonAnnouncesItself_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("signal");
    QTest::newRow("file") << QStringLiteral("fromLocalFileButton") << 0;
    QTest::newRow("catalogue") << QStringLiteral("fromCatalogButton") << 1;
    QTest::newRow("text") << QStringLiteral("fromTextDataButton") << 2;
    QTest::newRow("scan") << QStringLiteral("fromScanButton") << 3;
}

void TestAddMenuPanel::eachButtonAnnouncesItself()
{
    QFETCH(QString, button);
    QFETCH(int, signal);
    AddMenuPanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy file(&panel, &AddMenuPanel::addFromLocalFileButtonPushed);
    QSignalSpy catalogue(&panel, &AddMenuPanel::addFromCatalogButtonPushed);
    QSignalSpy text(&panel, &AddMenuPanel::addFromTextDataButtonPushed);
    QSignalSpy scan(&panel, &AddMenuPanel::addFromScanButtonPushed);
    auto *pushed = panel.findChild<QPushButton *>(button);
    QVERIFY(pushed);
    QTest::mouseClick(pushed, Qt::LeftButton);
    // Comparing all four counts at once also catches a button that emits a second signal. For the
    // row "text", signal is 2 and the expected counts are 0, 0, 1, 0.
    const QList<int> counts{int(file.count()), int(catalogue.count()), int(text.count()),
                            int(scan.count())};
    QList<int> expected{0, 0, 0, 0};
    expected[signal] = 1;
    QCOMPARE(counts, expected);
}

void TestAddMenuPanel::hidingScanButtonResizes()
{
    AddMenuPanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const int four = panel.height();
    panel.setScanButtonHidden(true);
    QVERIFY(panel.fromScanButton()->isHidden());
    const int three = panel.height();
    // One button of 48 pixels and one gap of 18 less.
    QCOMPARE(four - three, 48 + 18);
    panel.setScanButtonHidden(false);
    QCOMPARE(panel.height(), four);

    // The state survives hiding and showing the popup.
    panel.setScanButtonHidden(true);
    panel.hide();
    panel.show();
    QVERIFY(panel.fromScanButton()->isHidden());
    QCOMPARE(panel.height(), three);
}

void TestAddMenuPanel::disabledScanButtonEmitsNothing()
{
    AddMenuPanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy scan(&panel, &AddMenuPanel::addFromScanButtonPushed);
    panel.setScanButtonEnable(false);
    QTest::mouseClick(panel.fromScanButton(), Qt::LeftButton);
    QCOMPARE(scan.count(), 0);
    // The same click must count once the button is enabled again, which shows that the zero above
    // came from disabling and not from a click that missed.
    panel.setScanButtonEnable(true);
    QTest::mouseClick(panel.fromScanButton(), Qt::LeftButton);
    QCOMPARE(scan.count(), 1);
}

QTEST_MAIN(TestAddMenuPanel)
#include "tst_addmenupanel.moc"

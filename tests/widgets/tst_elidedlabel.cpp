#include <widgets/elidedlabel.h>

#include <QLabel>
#include <QTest>

namespace {

const QString LongText = QStringLiteral("A long name of an item read from a drawing file.svg");

// What a plain label of the same size draws when given `shown` as its text: the picture an
// eliding label must match.
QImage plainLabelPicture(const QLabel &like, const QString &shown)
{
    QLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setFont(like.font());
    label.setAlignment(like.alignment());
    label.setFrameStyle(like.frameStyle());
    label.setMargin(like.margin());
    label.setIndent(like.indent());
    label.setStyleSheet(like.styleSheet());
    label.setText(shown);
    label.resize(like.size());
    return label.grab().toImage();
}

QString elided(const QLabel &label, const QString &text, Qt::TextElideMode mode)
{
    return label.fontMetrics().elidedText(text, mode, label.width(), Qt::TextShowMnemonic);
}

} // namespace

class tst_ElidedLabel : public QObject
{
    Q_OBJECT

private slots:
    void elidesToItsWidth_data();
    void elidesToItsWidth();
    void noElidingPaintsWholeText();
    void followsTextAndModeChanges();
    void drawsInItsFrame();
    void drawsWithStyleSheet();
};

void tst_ElidedLabel::elidesToItsWidth_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("right") << int(Qt::ElideRight);
    QTest::newRow("left") << int(Qt::ElideLeft);
    QTest::newRow("middle") << int(Qt::ElideMiddle);
}

void tst_ElidedLabel::elidesToItsWidth()
{
    QFETCH(int, mode);
    const auto elideMode = static_cast<Qt::TextElideMode>(mode);

    ElidedLabel label;
    if (elideMode != Qt::ElideRight)
        label.setElideMode(elideMode);
    label.setText(LongText);
    label.resize(60, 20);

    const QString narrow = elided(label, LongText, elideMode);
    QVERIFY(narrow != LongText);
    QVERIFY(narrow.contains(QChar(0x2026)));
    QCOMPARE(label.grab().toImage(), plainLabelPicture(label, narrow));
    QCOMPARE(label.text(), LongText);

    // Widened, it is elided anew to the new width.
    label.resize(200, 20);
    const QString wider = elided(label, LongText, elideMode);
    QVERIFY(wider.size() > narrow.size());
    QCOMPARE(label.grab().toImage(), plainLabelPicture(label, wider));

    // Wide enough for all of it.
    label.resize(label.fontMetrics().horizontalAdvance(LongText) + 10, 20);
    QCOMPARE(label.grab().toImage(), plainLabelPicture(label, LongText));
    QCOMPARE(label.text(), LongText);
}

void tst_ElidedLabel::noElidingPaintsWholeText()
{
    ElidedLabel label;
    label.setText(LongText);
    label.resize(60, 20);
    label.grab();

    label.setElideMode(Qt::ElideNone);
    QCOMPARE(label.elideMode(), Qt::ElideNone);
    // Clipped as a plain label would be, not shortened.
    QCOMPARE(label.grab().toImage(), plainLabelPicture(label, LongText));

    label.setElideMode(Qt::ElideRight);
    QCOMPARE(label.grab().toImage(),
             plainLabelPicture(label, elided(label, LongText, Qt::ElideRight)));
}

void tst_ElidedLabel::followsTextAndModeChanges()
{
    ElidedLabel label;
    label.resize(60, 20);
    label.setText(LongText);
    label.grab();

    const QString other = QStringLiteral("Another rather long name of an item");
    label.setText(other);
    QCOMPARE(label.grab().toImage(),
             plainLabelPicture(label, elided(label, other, Qt::ElideRight)));

    label.setElideMode(Qt::ElideLeft);
    QCOMPARE(label.grab().toImage(), plainLabelPicture(label, elided(label, other, Qt::ElideLeft)));

    // Emptied and resized before it paints again: nothing of the old text is drawn.
    label.setText(QString());
    label.resize(80, 20);
    QCOMPARE(label.grab().toImage(), plainLabelPicture(label, QString()));
}

void tst_ElidedLabel::drawsInItsFrame()
{
    // Frame, margin and alignment place the shortened text where a plain label puts its text.
    ElidedLabel label;
    label.setFrameStyle(QFrame::Box | QFrame::Plain);
    label.setMargin(3);
    label.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label.setText(LongText);
    label.resize(90, 30);
    QCOMPARE(label.grab().toImage(),
             plainLabelPicture(label, elided(label, LongText, Qt::ElideRight)));
    QCOMPARE(label.text(), LongText);
}

void tst_ElidedLabel::drawsWithStyleSheet()
{
    // The look of a name in the item list: padding and a bottom border from a style sheet.
    ElidedLabel label;
    label.setStyleSheet(QStringLiteral(
            "background-color: rgba(128,128,128,16); font-size: 13px; padding-left: 2px; "
            "color: #666; border-style: solid; border-width: 0 0 1px 0; border-color: #ccc;"));
    label.setText(LongText);
    label.resize(120, 20);
    label.ensurePolished();
    QCOMPARE(label.grab().toImage(),
             plainLabelPicture(label, elided(label, LongText, Qt::ElideRight)));
}

QTEST_MAIN(tst_ElidedLabel)
#include "tst_elidedlabel.moc"

/*
 * Checks MessageDialog by building it for each type, finding its parts by object name and reading
 * what they show. Table-driven cases pair a _data method, which lists inputs and expected values,
 * with the method that runs once per row. Modal runs need their answer arranged before exec()
 * blocks, which answerNextModal does; the other cases call show() or just read the unshown card.
 * Pictures are compared as QImage, pixel by pixel.
 */
#include <widgets/messagedialog.h>

#include "modalanswer.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Kept as paths and loaded inside the tests, because a QPixmap needs the application object that
// QTEST_MAIN creates first.
const char *const CautionPicture = ":/uiIcon/icon/icon_caution_color.svg";
const char *const SuccessPicture = ":/uiIcon/icon/icon_success_color.svg";

QImage pictureOf(const QLabel *label)
{
    // Converted because QImage compares by content, which QPixmap does not offer.
    return label->pixmap().toImage();
}

QImage resourcePicture(const char *path)
{
    return QPixmap(QString::fromLatin1(path)).toImage();
}

} // namespace

class tst_MessageDialog : public QObject
{
    Q_OBJECT

private slots:
    void picturesAreCompiledIn();
    void buttonsFollowType_data();
    void buttonsFollowType();
    void execResult_data();
    void execResult();
    void noButtonsBoxStaysUntilClosed();
    void cardIsFramelessAndOnTop();
    void textsAreShownPlain();
    void textsResizeTheCard();
    void setImage_data();
    void setImage();
    void dragMovesTheCard();
};

void tst_MessageDialog::picturesAreCompiledIn()
{
    const QImage caution = resourcePicture(CautionPicture);
    const QImage success = resourcePicture(SuccessPicture);
    // buttonsFollowType loads its expected picture from these same paths. If a resource were
    // absent, both sides there could be null and compare equal, so its presence is settled here.
    QVERIFY(!caution.isNull());
    QVERIFY(!success.isNull());
    QCOMPARE(caution.size(), QSize(64, 64));
    QCOMPARE(success.size(), QSize(64, 64));
    QVERIFY(caution != success);
}

void tst_MessageDialog::buttonsFollowType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("acceptShown");
    QTest::addColumn<bool>("cancelShown");
    QTest::addColumn<bool>("rowShown");
    QTest::addColumn<QString>("picture");

    const QString caution = QString::fromLatin1(CautionPicture);
    const QString success = QString::fromLatin1(SuccessPicture);
    QTest::newRow("caution") << int(MessageDialog::Caution) << true << false << true << caution;
    QTest::newRow("question") << int(MessageDialog::Question) << true << true << true << caution;
    QTest::newRow("success") << int(MessageDialog::Success) << true << false << true << success;
    QTest::newRow("no-buttons") << int(MessageDialog::NoButtons) << false << false << false
                                << caution;
    // Numbers outside the named types, one above and one below, must give the two buttons and
    // caution picture of a question.
    QTest::newRow("unknown-is-question") << 7 << true << true << true << caution;
    QTest::newRow("negative-is-question") << -1 << true << true << true << caution;
}

void tst_MessageDialog::buttonsFollowType()
{
    QFETCH(int, type);
    QFETCH(bool, acceptShown);
    QFETCH(bool, cancelShown);
    QFETCH(bool, rowShown);
    QFETCH(QString, picture);

    MessageDialog dialog(static_cast<MessageDialog::Type>(type), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto *acceptButton = dialog.findChild<QPushButton *>("acceptButton");
    auto *cancelButton = dialog.findChild<QPushButton *>("cancelButton");
    auto *buttonsFrame = dialog.findChild<QFrame *>("buttonsFrame");
    auto *iconLabel = dialog.findChild<QLabel *>("iconLabel");
    QVERIFY(acceptButton && cancelButton && buttonsFrame && iconLabel);

    // isVisible() also depends on the parents, so the dialog has to be on screen for these checks
    // to mean anything. For the caution type the row is visible while its cancel button is not.
    QCOMPARE(acceptButton->isVisible(), acceptShown);
    QCOMPARE(cancelButton->isVisible(), cancelShown);
    QCOMPARE(buttonsFrame->isVisible(), rowShown);
    QCOMPARE(acceptButton->text(), QStringLiteral("Accept"));
    QCOMPARE(cancelButton->text(), QStringLiteral("Cancel"));
    QCOMPARE(pictureOf(iconLabel), QPixmap(picture).toImage());
}

// Each row names a type, the way the box is answered and the code exec() must return. Escape, the
// cancel button and closing the window all count as Rejected; only the accept button gives
// Accepted.
void tst_MessageDialog::execResult_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");

    QTest::newRow("caution-accept")
            << int(MessageDialog::Caution) << "accept" << int(QDialog::Accepted);
    QTest::newRow("caution-escape")
            << int(MessageDialog::Caution) << "escape" << int(QDialog::Rejected);
    QTest::newRow("question-accept")
            << int(MessageDialog::Question) << "accept" << int(QDialog::Accepted);
    QTest::newRow("question-cancel")
            << int(MessageDialog::Question) << "cancel" << int(QDialog::Rejected);
    QTest::newRow("question-escape")
            << int(MessageDialog::Question) << "escape" << int(QDialog::Rejected);
    QTest::newRow("question-closed")
            << int(MessageDialog::Question) << "close" << int(QDialog::Rejected);
    QTest::newRow("success-accept")
            << int(MessageDialog::Success) << "accept" << int(QDialog::Accepted);
}

void tst_MessageDialog::execResult()
{
    QFETCH(int, type);
    QFETCH(QString, action);
    QFETCH(int, result);

    MessageDialog dialog(static_cast<MessageDialog::Type>(type), nullptr);
    dialog.setTitle(QStringLiteral("Title"));
    dialog.setDescription(QStringLiteral("Description"));

    // Set by the callback, so that a box which returned the expected code without being answered
    // still fails the test.
    bool answered = false;
    // Capturing by reference is fine here: the callback runs inside exec() below, while these
    // locals are still alive.
    answerNextModal(this, [&](QWidget *modal) {
        answered = true;
        QCOMPARE(modal, &dialog);
        // The action "close" has no branch of its own and falls through to the last one.
        if (action == QLatin1String("accept"))
            QTest::mouseClick(modal->findChild<QPushButton *>("acceptButton"), Qt::LeftButton);
        else if (action == QLatin1String("cancel"))
            QTest::mouseClick(modal->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
        else if (action == QLatin1String("escape"))
            QTest::keyClick(modal, Qt::Key_Escape);
        else
            modal->close();
    });
    QCOMPARE(dialog.exec(), result);
    QVERIFY(answered);
}

void tst_MessageDialog::noButtonsBoxStaysUntilClosed()
{
    MessageDialog dialog(MessageDialog::NoButtons, nullptr);
    dialog.setTitle(QStringLiteral("Communication error was detected"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Runs the event loop for a moment, so a box that closed itself through a timer or a queued
    // call would be caught by the next check.
    QTest::qWait(50);
    QVERIFY(dialog.isVisible());
    dialog.close();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void tst_MessageDialog::cardIsFramelessAndOnTop()
{
    QWidget parent;
    MessageDialog dialog(MessageDialog::Caution, &parent);
    QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // With a parent given, a plain widget would be embedded in it; the card has to stay a window
    // of its own.
    QVERIFY(dialog.isWindow());

    // Flags taken away before showing come back when the card shows, and it still shows.
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowStaysOnTopHint);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The widget's flags are only Qt's own record. The native window, which exists once the card
    // has been shown, is asked as well.
    QVERIFY(dialog.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

void tst_MessageDialog::textsAreShownPlain()
{
    // A file name that looks like markup is shown as it is written.
    const QString name = QStringLiteral("<b>part</b>&amp;<img src=x>.svg");
    MessageDialog dialog(MessageDialog::Caution, nullptr);
    dialog.setTitle(name);
    dialog.setDescription(QStringLiteral("Failed to create data folder.\n'") + name);

    auto *titleLabel = dialog.findChild<QLabel *>("titleLabel");
    auto *descriptionLabel = dialog.findChild<QLabel *>("descriptionLabel");
    QCOMPARE(titleLabel->text(), name);
    QCOMPARE(titleLabel->textFormat(), Qt::PlainText);
    QCOMPARE(descriptionLabel->textFormat(), Qt::PlainText);

    // Two labels with the title's font measure the same string, so a difference in width comes
    // from the text format alone. This proves that the chosen name really contains markup that
    // would be swallowed.
    QLabel asRichText;
    asRichText.setTextFormat(Qt::RichText);
    asRichText.setFont(titleLabel->font());
    asRichText.setText(name);
    QLabel asPlainText;
    asPlainText.setTextFormat(Qt::PlainText);
    asPlainText.setFont(titleLabel->font());
    asPlainText.setText(name);
    // Drawn plain, the tags take room; drawn as markup they would vanish.
    QVERIFY(asPlainText.sizeHint().width() > asRichText.sizeHint().width());
}

void tst_MessageDialog::textsResizeTheCard()
{
    MessageDialog dialog(MessageDialog::Caution, nullptr);
    dialog.setTitle(QStringLiteral("Short"));
    dialog.setDescription(QStringLiteral("Short."));
    // The card is never shown in this test, so its size must already follow the text when
    // setDescription returns, without waiting for a show.
    const QSize small = dialog.size();

    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += QStringLiteral("Check the connection to the machine. ");
    dialog.setDescription(longText);
    // The 40 sentences need many wrapped lines, and more than 50 pixels of growth rules out a mere
    // rounding or margin change. On failure both heights are printed.
    QVERIFY2(dialog.height() > small.height() + 50,
             qPrintable(QStringLiteral("%1 -> %2").arg(small.height()).arg(dialog.height())));
    // Short or long, the card keeps one width and wraps long text: a short question is not
    // squeezed into a narrow column.
    QVERIFY(dialog.width() <= 444);
    // Together with its neighbours this keeps the width between 420 and 444 for both texts, so
    // that only the height reacts to length.
    QCOMPARE(dialog.width(), small.width());
    QVERIFY(small.width() >= 420);
}

void tst_MessageDialog::setImage_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QSize>("shownSize");

    // One flat colour survives scaling unchanged, so the test can check a single pixel of the
    // scaled result exactly.
    auto filled = [](int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    };
    // Pictures are scaled to a width of 300 with their proportions kept: 600x400 is halved to
    // 300x200, and 150x100 is doubled to the same size.
    QTest::newRow("halved") << filled(600, 400) << true << QSize(300, 200);
    QTest::newRow("doubled") << filled(150, 100) << true << QSize(300, 200);
    QTest::newRow("exact") << filled(300, 17) << true << QSize(300, 17);
    // Scaled by 0.3, a height of 1 would round down to 0 and leave nothing to draw; at least one
    // row must remain.
    QTest::newRow("thin-keeps-a-row") << filled(1000, 1) << true << QSize(300, 1);
    QTest::newRow("null-skipped") << QImage() << false << QSize();
    // Qt makes a null image from a zero width, so this row reaches the dialog as another null
    // picture, whatever height was asked for.
    QTest::newRow("zero-width-skipped") << QImage(0, 40, QImage::Format_RGB32) << false << QSize();
}

void tst_MessageDialog::setImage()
{
    QFETCH(QImage, image);
    QFETCH(bool, shown);
    QFETCH(QSize, shownSize);

    MessageDialog dialog(MessageDialog::Caution, nullptr);
    dialog.setImage(image);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto *imageFrame = dialog.findChild<QFrame *>("imageFrame");
    auto *imageLabel = dialog.findChild<QLabel *>("imageLabel");
    QCOMPARE(imageFrame->isVisible(), shown);
    if (!shown) {
        // A skipped picture must leave the label empty as well as the frame hidden.
        QVERIFY(imageLabel->pixmap().isNull());
        return;
    }
    QCOMPARE(imageLabel->pixmap().size(), shownSize);
    QCOMPARE(imageLabel->pixmap().toImage().pixelColor(0, 0), QColor(Qt::darkCyan));
    // The whole picture fits in the card.
    QVERIFY(imageLabel->width() >= shownSize.width());
    QVERIFY(imageLabel->height() >= shownSize.height());
}

void tst_MessageDialog::dragMovesTheCard()
{
    MessageDialog dialog(MessageDialog::Caution, nullptr);
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Read after the window is exposed, since the platform may place it elsewhere than the
    // requested 100, 100.
    const QPoint start = dialog.pos();

    // The title is a plain label: pressing on it grabs the card.
    auto *titleLabel = dialog.findChild<QLabel *>("titleLabel");
    // The mouse events are sent to the dialog itself, so the point inside the title is translated
    // to the dialog's coordinates.
    const QPoint grip = titleLabel->mapTo(&dialog, QPoint(5, 5));
    QTest::mousePress(&dialog, Qt::LeftButton, {}, grip);
    QTest::mouseMove(&dialog, grip + QPoint(40, 30));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, grip + QPoint(40, 30));
    // Retried because a window system may apply a move late. From 100, 100 the card should end at
    // 140, 130, the same offset the pointer travelled.
    QTRY_COMPARE(dialog.pos(), start + QPoint(40, 30));
}

QTEST_MAIN(tst_MessageDialog)
#include "tst_messagedialog.moc"

/*
 * Checks LoadingDialog from the outside: its labels and button are found by object name, and its
 * animation is judged through the QMovie that the picture label holds. Each case builds its own
 * dialog, so no state passes from one to the next. The cases that depend on visibility first wait
 * until the window is exposed, then read the movie's state or the button.
 */
#include <widgets/loadingdialog.h>

#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTest>

namespace {

// Null when no label has that name or the label holds no movie; pictureIsAnimation checks for this
// before it uses the result.
QMovie *movieOf(const LoadingDialog &dialog)
{
    auto *imageLabel = dialog.findChild<QLabel *>("imageLabel");
    return imageLabel ? imageLabel->movie() : nullptr;
}

// Waits long enough for several frames; the animation advances only while it runs.
bool advances(QMovie *movie)
{
    // Compared for a difference rather than for growth, because a looping movie goes back to frame
    // 0 after its last one.
    const int first = movie->currentFrameNumber();
    // The wait keeps the event loop running, which the movie's timer needs, and ends at the first
    // change; 5000 ms is just the upper limit.
    return QTest::qWaitFor([&] { return movie->currentFrameNumber() != first; }, 5000);
}

} // namespace

class tst_LoadingDialog : public QObject
{
    Q_OBJECT

private slots:
    void pictureIsAnimation();
    void animatesOnlyWhileShown();
    void closingStopsTheAnimation();
    void windowHasNoTitleBarButtons_data();
    void windowHasNoTitleBarButtons();
    void cannotBeCancelled();
    void setTextSetsTitle();
};

void tst_LoadingDialog::pictureIsAnimation()
{
    QWidget parent;
    LoadingDialog dialog(&parent);
    QMovie *movie = movieOf(dialog);
    QVERIFY(movie);
    QVERIFY(movie->isValid());
    QVERIFY(movie->frameCount() > 1);
    movie->jumpToFrame(0);
    QVERIFY(movie->currentImage().width() <= 66);
    QVERIFY(movie->currentImage().width() >= 64);
}

void tst_LoadingDialog::animatesOnlyWhileShown()
{
    QWidget parent;
    LoadingDialog dialog(&parent);
    QMovie *movie = movieOf(dialog);
    QCOMPARE(movie->state(), QMovie::NotRunning);

    // The second round shows that a hidden dialog can be shown again and its movie starts anew.
    for (int round = 0; round < 2; ++round) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(movie->state(), QMovie::Running);
        QVERIFY(advances(movie));

        dialog.hide();
        QCOMPARE(movie->state(), QMovie::NotRunning);
        const int stoppedAt = movie->currentFrameNumber();
        QTest::qWait(300);
        QCOMPARE(movie->currentFrameNumber(), stoppedAt);
    }
}

void tst_LoadingDialog::closingStopsTheAnimation()
{
    QWidget parent;
    LoadingDialog dialog(&parent);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(movieOf(dialog)->state(), QMovie::Running);
    // The state is read straight after close(), with no events handled between, so the movie must
    // stop within that call.
    dialog.close();
    QCOMPARE(movieOf(dialog)->state(), QMovie::NotRunning);
}

void tst_LoadingDialog::windowHasNoTitleBarButtons_data()
{
    QTest::addColumn<bool>("withParent");
    QTest::newRow("parent-window") << true;
    // Forms always pass one; without, the dialog still builds as a frameless window.
    QTest::newRow("no-parent") << false;
}

void tst_LoadingDialog::windowHasNoTitleBarButtons()
{
    QFETCH(bool, withParent);

    // The parent carries the button hints that the dialog must lack, so flags taken over from the
    // parent would fail the checks below.
    QWidget parent(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                    | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    LoadingDialog dialog(withParent ? &parent : nullptr);
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(dialog.isWindow());
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(flags.testFlag(Qt::WindowTitleHint), withParent);
    QCOMPARE(dialog.parentWidget(), withParent ? &parent : nullptr);
}

void tst_LoadingDialog::cannotBeCancelled()
{
    QWidget parent;
    LoadingDialog dialog(&parent);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *cancelButton = dialog.findChild<QPushButton *>("cancelButton");
    // The button must exist yet stay hidden. A child of an unshown dialog is never visible, hence
    // the show() first.
    QVERIFY(cancelButton);
    QVERIFY(!cancelButton->isVisible());
}

void tst_LoadingDialog::setTextSetsTitle()
{
    QWidget parent;
    LoadingDialog dialog(&parent);
    auto *textLabel = dialog.findChild<QLabel *>("textLabel");
    QCOMPARE(textLabel->text(), QStringLiteral("Processing..."));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Processing"));

    dialog.setText(QStringLiteral("Updating <firmware>"));
    QCOMPARE(textLabel->text(), QStringLiteral("Updating <firmware>"));
    QCOMPARE(textLabel->textFormat(), Qt::PlainText);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Updating <firmware>"));
}

QTEST_MAIN(tst_LoadingDialog)
#include "tst_loadingdialog.moc"

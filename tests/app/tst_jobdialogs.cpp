// The dialogs of a job: progress while it runs, the confirmation before it starts and the warning
// when the engraver's bottom cover comes off. The progress dialog is driven through a machine
// facade with no ports to discover, by the very signals and state a connected machine publishes.

#include <confirmprocessdialog.h>
#include <drawerwarningdialog.h>
#include <progressdialog.h>

#include <modalanswer.h>

#include <machine/machine.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// A facade that never finds a machine: nothing but the test speaks through it.
std::unique_ptr<Machine> idleMachine()
{
    // Only listPorts is replaced. The other members of the environment keep the values their type
    // gives them, so a test that depended on another part of discovery would have to set that part
    // here as well.
    DiscoveryEnvironment environment;
    environment.listPorts = [] {
        return QList<SerialPortEntry>{};
    };
    // createMachineBehavior is handed over as a function pointer for the facade to call. Nothing
    // in this document calls it directly.
    return std::make_unique<Machine>(&createMachineBehavior, environment);
}

// Builds the state of an open port with a job in process, which the tests publish through
// machineStateUpdated(). The flags are positional bools with the hold text between them, so count
// them at each call: stateWith(true, false, false, QString(), true) is a user pause with the
// machine still stopping. There is no parameter for noResponse; tests that need it fill a
// GrblControlState themselves and replace the one set here.
MachineState stateWith(bool userPause, bool safetyPause, bool autoIntervalPause,
                       const QString &machineHold = QString(), bool stopping = false,
                       bool resumeDropped = false, bool holdIgnored = false)
{
    GrblControlState report;
    report.holdIgnored = holdIgnored;
    report.userPause = userPause;
    report.machineHold = machineHold;
    report.stopping = stopping;
    report.resumeDropped = resumeDropped;
    report.safetyPause = safetyPause;
    report.autoIntervalPause = autoIntervalPause;
    MachineState state;
    // Port and process state are the same for every caller, so two states from this helper differ
    // only in the report, and a change in the dialog can be traced to a flag.
    state.setPortState(MachineState::Open);
    state.setProcessState(MachineState::Processing);
    state.setMachineState(report);
    return state;
}

// Finds a widget by its object name and type, at any depth below the dialog. findChild() gives
// null when either does not match, and the callers use the result directly, so renaming a widget
// in a dialog means renaming it here too.
template<typename T>
T *child(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QLatin1String(name));
}

} // namespace

// Qt Test runs each private slot as a test, except init(), cleanup() and the slots ending in
// _data, which fill the table for the slot of the same name. init() and cleanup() surround each
// table row, not just each function, so every row gets a new window, machine and progress dialog.
// The confirmation and drawer tests build their own dialogs and leave the shared one hidden.
class tst_JobDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void progress_formatsReport_data();
    void progress_formatsReport();
    void progress_fullShareClosesWithoutUpdate_data();
    void progress_fullShareClosesWithoutUpdate();
    void progress_showAndHideReset();
    void progress_pauseButtonFollowsMachine_data();
    void progress_pauseButtonFollowsMachine();
    void progress_buttonsOnlySignal();
    void progress_resumeWaitsForTheCompleteHold();
    void progress_keepsItsPlaceWhateverItSays_data();
    void progress_keepsItsPlaceWhateverItSays();
    void progress_saysWhenTheMachineIsSilent();
    void progress_escapeClosesIt();
    void progress_hasNoCloseButtonAndItsIcons();

    void confirm_machineModel_data();
    void confirm_machineModel();
    void confirm_answers_data();
    void confirm_answers();
    void confirm_framelessWithPictures();

    void drawer_showsRulesAndOkAccepts();

private:
    // Parent and therefore owner of the progress dialog. Left to themselves, members are destroyed
    // in reverse order, the machine before this window, which is why cleanup() resets them by
    // hand.
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<Machine> m_machine;
    // Does not own the dialog; it is valid only between init() and cleanup().
    ProgressDialog *m_progress = nullptr;
};

void tst_JobDialogs::init()
{
    m_window = std::make_unique<QWidget>();
    m_machine = idleMachine();
    // The dialog gets a plain pointer to the machine, so the machine has to exist first and has to
    // outlive the dialog.
    m_progress = new ProgressDialog(m_window.get(), m_machine.get());
}

void tst_JobDialogs::cleanup()
{
    // The window goes before the machine, so the dialog is destroyed while the machine it was
    // given still exists.
    m_window.reset(); // deletes the dialog
    m_progress = nullptr;
    m_machine.reset();
}

// The time column follows one rule: zero stays "0 sec", and anything else moves up to the next
// multiple of ten seconds, even from an exact multiple. So 45 gives 50 sec, 50 gives 1 min 0 sec
// and 100 gives 1 min 50 sec. From ten minutes on the seconds are dropped, and from an hour on the
// text has hours and minutes.
void tst_JobDialogs::progress_formatsReport_data()
{
    QTest::addColumn<double>("processRate");
    QTest::addColumn<double>("sendingRate");
    QTest::addColumn<int>("remainingTime");
    QTest::addColumn<int>("barValue");
    QTest::addColumn<QString>("percentText");
    // The two gradient stops that mark the sent share on the bar's background. They lie a
    // thousandth apart, which makes a sharp edge between the colours instead of a fade.
    QTest::addColumn<QString>("sentStops");
    QTest::addColumn<QString>("timeText");

    // The label rounds while the bar truncates.
    QTest::newRow("under way") << 0.456 << 0.5 << 45 << 45 << " 46 %"
                               << "stop:0.499 #bcd, stop:0.500 #fff"
                               << "50 sec";
    QTest::newRow("nothing yet") << 0.0 << 0.0 << 0 << 0 << "  0 %"
                                 << "stop:0.000 #bcd, stop:0.000 #fff"
                                 << "0 sec";
    // 0.256 is cut to 0.25, not rounded to 0.26. The second stop is then 0.250 and the first a
    // thousandth below it, 0.249.
    QTest::newRow("sent share cut to hundredths") << 0.1 << 0.256 << 100 << 10 << " 10 %"
                                                  << "stop:0.249 #bcd, stop:0.250 #fff"
                                                  << "1 min 50 sec";
    // 0.0005 is cut to 0, and the first stop is held at 0.000 rather than going to -0.001, so both
    // stops coincide.
    QTest::newRow("sent share below a hundredth") << 0.004 << 0.0005 << 50 << 0 << "  0 %"
                                                  << "stop:0.000 #bcd, stop:0.000 #fff"
                                                  << "1 min 0 sec";
    QTest::newRow("ten minutes drop the seconds") << 0.5 << 0.75 << 600 << 50 << " 50 %"
                                                  << "stop:0.749 #bcd, stop:0.750 #fff"
                                                  << "10 min";
    // 3589 moves up to 3590 seconds, still short of 3600, so the text stays at 59 min and does not
    // turn into an hour early.
    QTest::newRow("last minute before the hour") << 0.5 << 0.5 << 3589 << 50 << " 50 %"
                                                 << "stop:0.499 #bcd, stop:0.500 #fff"
                                                 << "59 min";
    QTest::newRow("an hour") << 0.5 << 0.5 << 3600 << 50 << " 50 %"
                             << "stop:0.499 #bcd, stop:0.500 #fff"
                             << "1 hr 0 min";
    QTest::newRow("hours and minutes") << 0.25 << 0.3 << 2 * 3600 + 15 * 60 << 25 << " 25 %"
                                       << "stop:0.299 #bcd, stop:0.300 #fff"
                                       << "2 hr 15 min";
    // The label rounds 99.9 up to 100 while the bar is cut to 99. The text may therefore read "100
    // %" before the job has ended; the test also expects the dialog to be still open here.
    QTest::newRow("nearly done") << 0.999 << 1.0 << 5 << 99 << "100 %"
                                 << "stop:0.999 #bcd, stop:1.000 #fff"
                                 << "10 sec";
    QTest::newRow("undefined share shows nothing done")
            << std::numeric_limits<double>::quiet_NaN() << 0.0 << 0 << 0 << "  0 %"
            << "stop:0.000 #bcd, stop:0.000 #fff"
            << "0 sec";
    // 2147483647 seconds are 596523 hours and 847 seconds, that is 14 full minutes. Adding the
    // ten-second step to this value in an int would overflow, so the row pins down that the
    // formatting copes with the whole range.
    QTest::newRow("longest estimate")
            << 0.5 << 0.5 << std::numeric_limits<int>::max() << 50 << " 50 %"
            << "stop:0.499 #bcd, stop:0.500 #fff"
            << "596523 hr 14 min";
}

void tst_JobDialogs::progress_formatsReport()
{
    QFETCH(double, processRate);
    QFETCH(double, sendingRate);
    QFETCH(int, remainingTime);
    QFETCH(int, barValue);
    QFETCH(QString, percentText);
    QFETCH(QString, sentStops);
    QFETCH(QString, timeText);

    m_progress->show();
    // The result can be checked on the next line because the signal reaches the dialog within this
    // call; no event loop runs in between.
    emit m_machine->processRateUpdated(processRate, sendingRate, remainingTime);

    // Any share below 1 leaves the dialog open, and so does an undefined one, which compares false
    // with everything.
    QVERIFY(m_progress->isVisible());
    auto *bar = child<QProgressBar>(m_progress, "progressBar");
    QCOMPARE(bar->value(), barValue);
    QCOMPARE(child<QLabel>(m_progress, "progressLabel")->text(), percentText);
    QCOMPARE(bar->styleSheet(),
             QStringLiteral("background-color: qlineargradient(x1:0, y1:0, x2:1, y2:0,") + sentStops
                     + QLatin1Char(')'));
    QCOMPARE(child<QLabel>(m_progress, "remainingTimeLabel")->text(),
             QStringLiteral("Estimated time remaining: ") + timeText);
}

void tst_JobDialogs::progress_fullShareClosesWithoutUpdate_data()
{
    QTest::addColumn<double>("processRate");
    QTest::newRow("job ended") << 1.0;
    QTest::newRow("beyond the end") << 1.25;
}

// A share of 1 or more is taken as the end of the job: the dialog closes and the report's figures
// are not shown. The first report leaves 30 %, 1 min 50 sec and a sent share of 0.400, and the
// checks expect exactly these after the second one.
void tst_JobDialogs::progress_fullShareClosesWithoutUpdate()
{
    QFETCH(double, processRate);

    m_progress->show();
    emit m_machine->processRateUpdated(0.3, 0.4, 100);
    emit m_machine->processRateUpdated(processRate, 1.0, 0);

    QVERIFY(!m_progress->isVisible());
    QCOMPARE(child<QLabel>(m_progress, "progressLabel")->text(), QStringLiteral(" 30 %"));
    QCOMPARE(child<QLabel>(m_progress, "remainingTimeLabel")->text(),
             QStringLiteral("Estimated time remaining: 1 min 50 sec"));
    QVERIFY(child<QProgressBar>(m_progress, "progressBar")->styleSheet().contains("0.400 #fff"));
}

// Covers both halves of the reset. Hiding clears the bar, the modality and the buttons; showing
// clears whatever reached the dialog while it was hidden.
void tst_JobDialogs::progress_showAndHideReset()
{
    auto *bar = child<QProgressBar>(m_progress, "progressBar");
    auto *pause = child<QPushButton>(m_progress, "pauseButton");
    auto *stop = child<QPushButton>(m_progress, "stopButton");

    m_progress->show();
    emit m_machine->processRateUpdated(0.6, 0.7, 30);
    m_machine->machineStateUpdated(stateWith(true, false, false));
    QVERIFY(pause->isChecked());

    m_progress->hide();
    QVERIFY(!m_progress->isModal());
    QVERIFY(pause->isHidden());
    QVERIFY(stop->isHidden());
    // QProgressBar::reset() puts the value one below the minimum, which means no progress yet.
    // This is different from a value at the minimum, which a report of 0 % would set.
    QCOMPARE(bar->value(), bar->minimum() - 1);

    // The next job starts from a clean dialog even if the last one left its traces.
    emit m_machine->processRateUpdated(0.2, 0.2, 30);
    pause->setChecked(true);
    m_progress->show();
    QVERIFY(m_progress->isModal());
    QVERIFY(pause->isVisible());
    QVERIFY(stop->isVisible());
    QVERIFY(!pause->isChecked());
    QCOMPARE(bar->value(), bar->minimum() - 1);
    // A plain white background without a gradient: the sent share of 0.2 that arrived while the
    // dialog was hidden must not show in the next job.
    QCOMPARE(bar->styleSheet(), QStringLiteral("background-color: #fff"));
    QCOMPARE(child<QLabel>(m_progress, "progressLabel")->text(), QString());
    QCOMPARE(child<QLabel>(m_progress, "remainingTimeLabel")->text(),
             QStringLiteral("Processing..."));
}

// The rows also fix which message wins when several conditions hold at once. A hold the machine
// ignored comes before stopping, and stopping comes before both a dropped resume and a hold at the
// machine. A plain user or safety pause has no message.
void tst_JobDialogs::progress_pauseButtonFollowsMachine_data()
{
    QTest::addColumn<bool>("userPause");
    QTest::addColumn<bool>("safetyPause");
    QTest::addColumn<bool>("autoIntervalPause");
    QTest::addColumn<QString>("machineHold");
    QTest::addColumn<bool>("stopping");
    QTest::addColumn<bool>("resumeDropped");
    QTest::addColumn<bool>("holdIgnored");
    QTest::addColumn<QString>("message");

    const QString stoppingText = QStringLiteral("The machine is still stopping…");
    const QString droppedText
            = QStringLiteral("The machine was still stopping; press Resume again.");
    QTest::newRow("paused by the user")
            << true << false << false << QString() << false << false << false << QString();
    QTest::newRow("paused by the user, still stopping")
            << true << false << false << QString() << true << false << false << stoppingText;
    QTest::newRow("paused for safety")
            << false << true << false << QString() << false << false << false << QString();
    QTest::newRow("automatic interval")
            << false << false << true << QString() << false << false << false
            << QStringLiteral("Processing is paused at regular intervals.");
    QTest::newRow("held at the machine")
            << true << false << false << QStringLiteral("Hold:0") << false << false << false
            << QStringLiteral("The machine holds the job (Hold:0). Resume to go on.");
    QTest::newRow("held at the machine, still stopping")
            << true << false << false << QStringLiteral("Hold:1") << true << false << false
            << stoppingText;
    QTest::newRow("resume dropped by the machine")
            << true << false << false << QString() << false << true << false << droppedText;
    QTest::newRow("resume dropped by the machine, still stopping")
            << true << false << false << QString() << true << true << false << stoppingText;
    // The stopping flag is set as well, so Resume stays disabled in this row, yet the text must
    // tell the user that the machine runs on instead of that it is stopping.
    QTest::newRow("holds ignored by the machine")
            << true << false << false << QString() << true << false << true
            << QStringLiteral("The machine did not take the pause and runs on. Stop ends the job.");
}

void tst_JobDialogs::progress_pauseButtonFollowsMachine()
{
    QFETCH(bool, userPause);
    QFETCH(bool, safetyPause);
    QFETCH(bool, autoIntervalPause);
    QFETCH(QString, machineHold);
    QFETCH(bool, stopping);
    QFETCH(bool, resumeDropped);
    QFETCH(bool, holdIgnored);
    QFETCH(QString, message);

    auto *pause = child<QPushButton>(m_progress, "pauseButton");
    auto *messageLabel = child<QLabel>(m_progress, "messageLabel");
    // Counts what the dialog asks for. The test has to tell a click by the user from a change of
    // the button that merely follows a published state.
    QSignalSpy pushed(m_progress, &ProgressDialog::pauseButtonPushed);
    m_progress->show();

    m_machine->machineStateUpdated(stateWith(userPause, safetyPause, autoIntervalPause, machineHold,
                                             stopping, resumeDropped, holdIgnored));
    // The button is checked for every kind of pause in the table, not only for one the user asked
    // for.
    QVERIFY(pause->isChecked());
    QCOMPARE(messageLabel->text(), message);
    // Resume waits for the hold to be complete: a click now does nothing.
    QCOMPARE(pause->isEnabled(), !stopping);
    QTest::mouseClick(pause, Qt::LeftButton);
    // A disabled button swallows the click, so rows with stopping set expect no signal. The spy is
    // then cleared so that the last check counts only what the return to a running state causes.
    QCOMPARE(pushed.count(), stopping ? 0 : 1);
    pushed.clear();

    m_machine->machineStateUpdated(stateWith(false, false, false));
    QVERIFY(!pause->isChecked());
    QVERIFY(pause->isEnabled());
    QCOMPARE(messageLabel->text(), QString());

    // Following the machine must not send it a command back.
    QCOMPARE(pushed.count(), 0);
}

// The press of Pause itself takes Resume away: the state published next may still show the job
// running, or paused with the machine still stopping. Only a report of the complete hold brings
// Resume; a state that shows the job running offers Pause again, never Resume.
void tst_JobDialogs::progress_resumeWaitsForTheCompleteHold()
{
    auto *pause = child<QPushButton>(m_progress, "pauseButton");
    auto *messageLabel = child<QLabel>(m_progress, "messageLabel");
    QSignalSpy pushed(m_progress, &ProgressDialog::pauseButtonPushed);
    m_progress->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_progress));
    m_machine->machineStateUpdated(stateWith(false, false, false));

    // The click checks and disables the button and sets the message at once, before any new state
    // has been published. That closes the gap in which a second click could ask for Resume too
    // early.
    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(pushed.count(), 1);
    QVERIFY(pause->isChecked());
    QVERIFY(!pause->isEnabled());
    QCOMPARE(messageLabel->text(), QStringLiteral("The machine is still stopping…"));
    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(pushed.count(), 1);

    // A state that shows the job running: the machine took no pause.
    m_machine->machineStateUpdated(stateWith(false, false, false));
    QVERIFY(!pause->isChecked());
    // The pause now comes from the report rather than from a click, and the button must end up the
    // same way: checked but disabled until the hold is complete.
    m_machine->machineStateUpdated(stateWith(true, false, false, QString(), true));
    QVERIFY(pause->isChecked());
    QVERIFY(!pause->isEnabled());
    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(pushed.count(), 1);

    m_machine->machineStateUpdated(stateWith(true, false, false));
    QVERIFY(pause->isEnabled());
    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(pushed.count(), 2);
    // The signal carries the wanted pause state: true asks for a pause, false for going on. The
    // second signal in the spy is the accepted Resume click.
    QCOMPARE(pushed.at(1).at(0).toBool(), false);
}

// Crosses two languages with six situations, which makes twelve rows. The strings in the list are
// keys that the test compares literally, so a new one needs a matching line where the report is
// filled in.
void tst_JobDialogs::progress_keepsItsPlaceWhateverItSays_data()
{
    QTest::addColumn<bool>("japanese");
    QTest::addColumn<QString>("says");
    const QStringList sayings{u"silent"_qs,
                              u"stopping"_qs,
                              u"resume dropped"_qs,
                              u"held at the machine"_qs,
                              u"automatic interval"_qs,
                              u"long time left"_qs};
    for (const bool japanese : {false, true}) {
        for (const QString &says : sayings)
            QTest::addRow("%s, %s", japanese ? "Japanese" : "English", qPrintable(says))
                    << japanese << says;
    }
}

// The dialog keeps its size, and Pause and Stop their places under the user's pointer, whatever
// its lines say, the longest of them in either language; and they say it whole.
void tst_JobDialogs::progress_keepsItsPlaceWhateverItSays()
{
    QFETCH(bool, japanese);
    QFETCH(QString, says);
    QTranslator translator;
    if (japanese) {
        // The dialog was already built by init(), so its texts must follow a translator that is
        // installed later.
        QVERIFY(translator.load(QStringLiteral(HC_TRANSLATION_FILE)));
        QVERIFY(QCoreApplication::installTranslator(&translator));
    }
    // The guard also runs when a failing check returns early, so Japanese texts do not leak into
    // the tests that follow. It is declared after the translator and is therefore destroyed first,
    // while the translator still exists.
    const auto removeTranslator = qScopeGuard([&] {
        if (japanese)
            QCoreApplication::removeTranslator(&translator);
    });

    auto *pause = child<QPushButton>(m_progress, "pauseButton");
    auto *stop = child<QPushButton>(m_progress, "stopButton");
    QList<QLabel *> lines{child<QLabel>(m_progress, "remainingTimeLabel"),
                          child<QLabel>(m_progress, "messageLabel")};
    m_progress->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_progress));
    m_machine->machineStateUpdated(stateWith(false, false, false));
    // The reference is a running job with a short time: 65 seconds moves up to 70 and reads 1 min
    // 10 sec. The message line is empty here, so the comparison shows whether a message appearing
    // later pushes the buttons.
    m_machine->processRateUpdated(0.25, 0.5, 65);
    // Layout changes are posted, not carried out at once. Without delivering them here and again
    // after the change, the geometry read next could be stale and the comparison would prove
    // nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QSize size = m_progress->size();
    const QRect pausePlace(pause->mapTo(m_progress, QPoint()), pause->size());
    const QRect stopPlace(stop->mapTo(m_progress, QPoint()), stop->size());

    // The report is filled in by hand because stateWith() cannot set noResponse. The three
    // situations in which the machine stops or holds are user pauses; the other three are not.
    GrblControlState report;
    report.userPause
            = says != u"silent" && says != u"automatic interval" && says != u"long time left";
    report.noResponse = says == u"silent";
    report.stopping = says == u"stopping";
    report.resumeDropped = says == u"resume dropped";
    report.machineHold = says == u"held at the machine" ? u"Hold:0"_qs : QString();
    report.autoIntervalPause = says == u"automatic interval";
    MachineState state = stateWith(false, false, false);
    state.setMachineState(report);
    m_machine->machineStateUpdated(state);
    // 99 hours and 59 minutes is 359940 seconds. The step up to 359950 stays within the same
    // minute, so this is the longest text with two-digit hours.
    if (says == u"long time left")
        m_machine->processRateUpdated(0.25, 0.5, 99 * 3600 + 59 * 60);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A long time changes only the time line and leaves the message empty, so it is left out of
    // this check, and the check for Japanese accepts an empty text.
    if (says != u"long time left")
        QVERIFY(!lines.last()->text().isEmpty());
    // Looks for at least one kana or CJK ideograph. A message without a translation would stay in
    // English and fail here instead of passing the size checks unnoticed.
    if (japanese)
        QVERIFY2(lines.last()->text().isEmpty()
                         || lines.last()->text().contains(QRegularExpression(
                                 u"[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"_qs)),
                 qPrintable(lines.last()->text()));

    QCOMPARE(m_progress->size(), size);
    QCOMPARE(QRect(pause->mapTo(m_progress, QPoint()), pause->size()), pausePlace);
    QCOMPARE(QRect(stop->mapTo(m_progress, QPoint()), stop->size()), stopPlace);
    for (QLabel *line : lines) {
        // A wrapping label runs out of height, a single-line label out of width, so each is
        // measured in the direction in which its text would be cut off. The failure message gives
        // the text and both pixel counts.
        const int needed = line->wordWrap() ? line->heightForWidth(line->width())
                                            : line->fontMetrics().horizontalAdvance(line->text());
        const int room = line->wordWrap() ? line->height() : line->width();
        QVERIFY2(
                needed <= room,
                qPrintable(
                        QStringLiteral("%1: %2 of %3 px").arg(line->text()).arg(needed).arg(room)));
    }
}

void tst_JobDialogs::progress_saysWhenTheMachineIsSilent()
{
    auto *messageLabel = child<QLabel>(m_progress, "messageLabel");
    m_progress->show();
    m_machine->machineStateUpdated(stateWith(false, false, false));
    QCOMPARE(messageLabel->text(), QString());

    // Silence outweighs an interval pause: the bar stands still either way, but only one of
    // them needs the user.
    MachineState silent = stateWith(false, false, true);
    GrblControlState report;
    report.autoIntervalPause = true;
    report.noResponse = true;
    silent.setMachineState(report);
    m_machine->machineStateUpdated(silent);
    QCOMPARE(messageLabel->text(), QStringLiteral("The machine does not respond."));

    m_machine->machineStateUpdated(stateWith(false, false, false));
    QCOMPARE(messageLabel->text(), QString());
}

void tst_JobDialogs::progress_buttonsOnlySignal()
{
    QSignalSpy paused(m_progress, &ProgressDialog::pauseButtonPushed);
    QSignalSpy stopped(m_progress, &ProgressDialog::stopButtonPushed);
    m_progress->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_progress));

    auto *pause = child<QPushButton>(m_progress, "pauseButton");
    // The first click asks for a pause and leaves the button disabled. Without the published hold
    // that follows, the second click would be ignored and the count would stay at one.
    QTest::mouseClick(pause, Qt::LeftButton);
    // Resume waits for the machine to report the hold complete.
    m_machine->machineStateUpdated(stateWith(true, false, false));
    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(paused.count(), 2);
    QCOMPARE(paused.at(0).at(0).toBool(), true);
    QCOMPARE(paused.at(1).at(0).toBool(), false);

    QTest::mouseClick(child<QPushButton>(m_progress, "stopButton"), Qt::LeftButton);
    QCOMPARE(stopped.count(), 1);
    // Stopping is the window's business: the dialog stays until it is told.
    QVERIFY(m_progress->isVisible());
}

void tst_JobDialogs::progress_escapeClosesIt()
{
    // With the machine gone no report closes the dialog; the user still gets out of it.
    m_progress->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_progress));
    QTest::keyClick(m_progress, Qt::Key_Escape);
    QVERIFY(!m_progress->isVisible());
}

void tst_JobDialogs::progress_hasNoCloseButtonAndItsIcons()
{
    // Qt applies the single title bar hints only when CustomizeWindowHint is set, so both flags
    // are checked: one alone does not establish that the close button is gone.
    const Qt::WindowFlags flags = m_progress->windowFlags();
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    QVERIFY(flags & Qt::CustomizeWindowHint);

    const QIcon pauseIcon = child<QPushButton>(m_progress, "pauseButton")->icon();
    const QImage pauseImage = pauseIcon.pixmap(24, QIcon::Normal, QIcon::Off).toImage();
    // A checked button draws the On picture of its icon. QIcon falls back to the Off picture when
    // there is no other, so the images must be compared; a check for null would not notice a
    // missing Resume picture.
    const QImage resumeImage = pauseIcon.pixmap(24, QIcon::Normal, QIcon::On).toImage();
    QVERIFY(!pauseImage.isNull());
    QVERIFY(!resumeImage.isNull());
    QVERIFY(pauseImage != resumeImage);
    QVERIFY(!child<QPushButton>(m_progress, "stopButton")->icon().pixmap(24).isNull());
}

// Models with an air line get the extra label and a dialog of 400 pixels, the others 360. A new
// machine type needs a row here to fix which group it belongs to.
void tst_JobDialogs::confirm_machineModel_data()
{
    QTest::addColumn<MachineType>("type");
    QTest::addColumn<bool>("airLine");
    QTest::addColumn<int>("height");

    QTest::newRow("diode model") << MachineType::TolvarLaserMini << false << 360;
    QTest::newRow("engraver") << MachineType::NibbetLaser << false << 360;
    QTest::newRow("CO2 model") << MachineType::TolvarLaserCo2 << true << 400;
    QTest::newRow("Dunmore") << MachineType::Dunmore << true << 400;
}

void tst_JobDialogs::confirm_machineModel()
{
    QFETCH(MachineType, type);
    QFETCH(bool, airLine);
    QFETCH(int, height);

    ConfirmProcessDialog dialog;
    // The type is set before the dialog is shown, so the size and the visible label are checked as
    // the user first sees them.
    dialog.setMachineType(type);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QCOMPARE(child<QLabel>(&dialog, "airLabel")->isVisible(), airLine);
    QCOMPARE(dialog.height(), height);
    QCOMPARE(dialog.width(), 440);
}

void tst_JobDialogs::confirm_answers_data()
{
    // Holds the object name of the button to click; an empty string stands for the Escape key.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("result");

    // The cast matters: Qt Test compares the type of the value with that of the column, and the
    // enumerator is not an int.
    QTest::newRow("Start") << "acceptButton" << int(QDialog::Accepted);
    QTest::newRow("Cancel") << "cancelButton" << int(QDialog::Rejected);
    QTest::newRow("Escape") << QString() << int(QDialog::Rejected);
}

void tst_JobDialogs::confirm_answers()
{
    QFETCH(QString, answer);
    QFETCH(int, result);

    ConfirmProcessDialog dialog;
    dialog.setMachineType(MachineType::TolvarLaserCo2);
    // Must be set up before exec(), which does not return until the dialog is closed. The answer
    // is captured by value, so the callback does not depend on the local variable.
    answerNextModal(this, [answer](QWidget *modal) {
        if (answer.isEmpty())
            QTest::keyClick(modal, Qt::Key_Escape);
        else
            QTest::mouseClick(modal->findChild<QPushButton *>(answer), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), result);
}

void tst_JobDialogs::confirm_framelessWithPictures()
{
    ConfirmProcessDialog dialog;
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!child<QLabel>(&dialog, "label_2")->pixmap().isNull());
    QVERIFY(!child<QLabel>(&dialog, "label")->pixmap().isNull());
}

void tst_JobDialogs::drawer_showsRulesAndOkAccepts()
{
    QWidget window;
    // The window on the stack owns the dialog and deletes it at the end of the test, also when a
    // check fails and returns early.
    auto *dialog = new DrawerWarningDialog(&window);
    QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!child<QLabel>(dialog, "label_2")->pixmap().isNull());

    auto *rules = child<QPlainTextEdit>(dialog, "plainTextEdit");
    QVERIFY(rules->isReadOnly());
    const QStringList lines = rules->toPlainText().split(QLatin1Char('\n'));
    // Splitting at line breaks counts blank lines too, so an added empty line or a rule broken in
    // two changes the count and moves the rule expected at index 4.
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines.first(), QStringLiteral("ALWAYS wear your safety glasses. Do not look at the "
                                           "laser, and do not remove glasses until the laser "
                                           "stops completely."));
    QCOMPARE(lines.at(4),
             QStringLiteral("Make sure to keep a 2 ft. radius away from the Nibbet Laser."));
    QVERIFY(lines.last().endsWith(QStringLiteral("while the laser head moves.")));

    answerNextModal(this, [](QWidget *modal) {
        QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("acceptButton")),
                          Qt::LeftButton);
    });
    QCOMPARE(dialog->exec(), int(QDialog::Accepted));
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_JobDialogs)

#include "tst_jobdialogs.moc"

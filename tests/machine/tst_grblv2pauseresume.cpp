#include <support/gen2line.h>

#include <atomic>

// Pause and resume of a Gen2 job against the simulated machine: the controller follows the
// machine's holds and never starts a cycle the machine did not take from the user.
class tst_GrblV2PauseResume : public QObject
{
    Q_OBJECT

private slots:
    void pauseAndResumeUseRealtimeBytes();
    void holdReportedBeforeResumeIsOver_data();
    void holdReportedBeforeResumeIsOver();
    void holdAnsweredBeforeTheCycleStarts_data();
    void holdAnsweredBeforeTheCycleStarts();
    void pauseBehindAResumeNotYetTaken_data();
    void pauseBehindAResumeNotYetTaken();
    void resumeDuringDecelerationIsTheUsersToRepeat();
    void holdRaisedAfterTheMachineRanIsShown_data();
    void holdRaisedAfterTheMachineRanIsShown();
    void holdRaisedAtTheMachineRightAfterTheResumeStays_data();
    void holdRaisedAtTheMachineRightAfterTheResumeStays();
    void endOfTheMachinesHoldIsTakenFromThePollsOwnReport();
    void machineThatStaysHeldIsShownPaused_data();
    void machineThatStaysHeldIsShownPaused();
    void safetyHold_data();
    void safetyHold();
    void cycleStartPairsWithAnEarlierPermission();
    void holdWhileTheSpindleIsRestoredIsIgnored();
    void pauseRightAfterTheResumeIsTaken_data();
    void pauseRightAfterTheResumeIsTaken();
    void holdsIgnoredThroughoutAreShown();
    void resumeEndsTheHoldsSentAgain();
    void repeatedHoldIsTheUsersOnly();
};

namespace {

// Grbl's time for the spindle after it takes a cycle start, during which it ignores a hold.
constexpr double SpindleRestoreMs = 11.0;

// A machine that restores the spindle after every cycle start, on a clock the test drives, and
// is paused in the middle of a job (pauseWhileRunning) at machine time 0.
struct RestoringLine
{
    explicit RestoringLine(double lineTimeMs = 20.0)
        : line(options(lineTimeMs))
    {
        line.sim.setRestoreClock([this] { return machineMs.load(); });
    }

    static SimulatedGen2Machine::Options options(double lineTimeMs)
    {
        SimulatedGen2Machine::Options options = movingAt(lineTimeMs);
        options.spindleRestoreMs = SpindleRestoreMs;
        return options;
    }

    // The user's resume, taken by the machine, which then runs on (to the end of its last line
    // until a hold reaches it, when keepMoving).
    bool resumeTaken(bool keepMoving = true)
    {
        if (keepMoving)
            line.sim.keepMovingUntilHeld();
        const int starts = line.sim.cycleStartCount();
        resumeAsUser(line);
        return QTest::qWaitFor([&] { return line.sim.cycleStartCount() > starts; }, 15000);
    }

    // The feed holds after the last cycle start.
    qsizetype holdsSinceResume() const
    {
        const QByteArray bytes = line.sim.realtimeBytes();
        return bytes.mid(bytes.lastIndexOf('~') + 1).count('!');
    }

    std::atomic<double> machineMs{0.0};
    Line line;
};

} // namespace

// The simulated firmware ignores a hold that comes while it restores the spindle after a cycle
// start: it reports Run, runs every line it holds and turns Idle, as Grbl does.
void tst_GrblV2PauseResume::holdWhileTheSpindleIsRestoredIsIgnored()
{
    RestoringLine rig(100.0);
    Line &line = rig.line;
    QVERIFY(line.open());
    const QString text = mixedJob(8);
    QVERIFY(line.controller->addJob(Job(text, Job::Process)));
    QVERIFY(line.stepUntil([&] { return line.sim.lines() == linesOf(text); }));
    line.sim.pressCycleStartButton();
    rig.machineMs = SpindleRestoreMs - 1.0;
    QCOMPARE(line.device.safeWriteByte('!'), 1);
    line.device.flush();
    QVERIFY(QTest::qWaitFor([&] { return line.sim.ignoredHolds() == 1; }, 15000));
    QCOMPARE(line.sim.stateWord(), QByteArray("Run"));
    QVERIFY(line.sim.waitForState("Idle"));
    QCOMPARE(line.sim.executedLines(), linesOf(text));
}

void tst_GrblV2PauseResume::pauseRightAfterTheResumeIsTaken_data()
{
    QTest::addColumn<double>("offsetMs");
    for (const double offsetMs : {0.0, 5.0, 10.0, 20.0, 50.0})
        QTest::addRow("after-%d-ms", int(offsetMs)) << offsetMs;
}

// The user pauses right after a resume. A hold that reaches the machine while it still restores
// the spindle is ignored: the machine reports Run and runs on. The controller sends the same hold
// again once a report asked for after one that said Run still says so, and again for as long as
// the machine ignores it; the hold is taken, the job shows paused, and the user's next resume
// runs it to its end with every line sent once.
void tst_GrblV2PauseResume::pauseRightAfterTheResumeIsTaken()
{
    QFETCH(double, offsetMs);
    RestoringLine rig;
    Line &line = rig.line;
    const QString text = mixedJob(160);
    QVERIFY(pauseWhileRunning(line, text));
    QVERIFY(rig.resumeTaken());

    rig.machineMs = offsetMs;
    QVERIFY(line.controller->pause());
    const bool ignored = offsetMs < SpindleRestoreMs;
    if (ignored) {
        // Ignored, and ignored again while the clock stands: the hold is sent until it is taken.
        QVERIFY(line.stepUntil([&] { return line.sim.ignoredHolds() >= 2; }));
        QVERIFY(line.sim.stateWord() == "Run");
        QVERIFY(line.controller->getState().stopping);
        rig.machineMs = SpindleRestoreMs;
    }
    QVERIFY(line.stepUntil([&] {
        return line.controller->machineState() == GrblState::Hold
               && !line.controller->getState().stopping;
    }));
    QVERIFY(line.sim.stateWord().startsWith("Hold"));
    QVERIFY(line.controller->getState().userPause);
    QCOMPARE(line.controller->getState().machineHold, QString());
    QCOMPARE(rig.holdsSinceResume(), 1 + line.sim.ignoredHolds());
    QCOMPARE(line.sim.ignoredHolds() > 0, ignored);
    QCOMPARE(line.sim.repeatedHolds(), line.sim.ignoredHolds());
    checkStaysPaused(line, 3, 1);
    QCOMPARE(rig.holdsSinceResume(), 1 + line.sim.ignoredHolds());

    resumeAsUser(line);
    checkEndsResumed(line, text);
    QCOMPARE(cycleStarts(line), 2);
    QCOMPARE(rig.holdsSinceResume(), 0);
    QCOMPARE(line.sim.acknowledgementCount(), linesOf(text).size());
    QCOMPARE(line.sim.unaskedHolds(), 0);
}

// A machine that ignores every hold (its clock stands in the spindle's restore) gets the user's
// hold a bounded number of times; then the state says that it runs on, and no more holds go out.
// The user's stop ends the job.
void tst_GrblV2PauseResume::holdsIgnoredThroughoutAreShown()
{
    RestoringLine rig;
    Line &line = rig.line;
    const QString text = mixedJob(160);
    QVERIFY(pauseWhileRunning(line, text));
    QVERIFY(rig.resumeTaken());

    QVERIFY(line.controller->pause());
    QVERIFY(line.stepUntil([&] { return line.controller->getState().holdIgnored; }, 30000));
    QCOMPARE(rig.holdsSinceResume(), 1 + GrblV2Controller::MaxHoldRepeats);
    QVERIFY(line.controller->getState().userPause);
    QVERIFY(line.controller->getState().stopping);
    QVERIFY(stepPolls(line, 3));
    QCOMPARE(rig.holdsSinceResume(), 1 + GrblV2Controller::MaxHoldRepeats);
    QCOMPARE(line.sim.stateWord(), QByteArray("Run"));

    line.controller->sendStop();
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }));
    QCOMPARE(line.sim.resetCount(), 1);
    QVERIFY(!line.controller->getState().holdIgnored);
    QCOMPARE(line.sim.unaskedHolds(), 0);
}

// The user resumes while the hold is still unconfirmed: nothing of the pause goes out after the
// cycle start, however long the machine runs.
void tst_GrblV2PauseResume::resumeEndsTheHoldsSentAgain()
{
    RestoringLine rig(10.0);
    Line &line = rig.line;
    const QString text = mixedJob(160);
    QVERIFY(pauseWhileRunning(line, text));
    QVERIFY(rig.resumeTaken(false));

    QVERIFY(line.controller->pause());
    QVERIFY(line.stepUntil([&] { return line.sim.ignoredHolds() >= 1; }));
    rig.machineMs = SpindleRestoreMs;
    resumeAsUser(line);
    QVERIFY(QTest::qWaitFor([&] { return line.sim.cycleStartRequests() == 2; }, 15000));
    checkEndsResumed(line, text);
    QCOMPARE(rig.holdsSinceResume(), 0);
}

// The simulated machine takes a second "!" before the next "~" only after one it ignored, to a
// machine that does not hold; the stop's "!" in front of its reset is the stop's.
void tst_GrblV2PauseResume::repeatedHoldIsTheUsersOnly()
{
    SimulatedGen2Machine::Options options = movingAt(20.0);
    options.failOnUnaskedHold = false;
    Line line(options);
    const QString text = mixedJob(160);
    QVERIFY(pauseWhileRunning(line, text));
    const auto write = [&](const QByteArray &bytes) {
        const qsizetype before = line.sim.realtimeBytes().size();
        for (const char byte : bytes) {
            if (line.device.safeWriteByte(static_cast<unsigned char>(byte)) != 1)
                return false;
        }
        line.device.flush();
        return QTest::qWaitFor(
                [&] { return line.sim.realtimeBytes().size() == before + bytes.size(); }, 15000);
    };

    QVERIFY(write("\xA0!"));
    QCOMPARE(line.sim.unaskedHolds(), 1);
    QVERIFY(write("!\x18"));
    QCOMPARE(line.sim.unaskedHolds(), 1);
    QCOMPARE(line.sim.repeatedHolds(), 0);
}

void tst_GrblV2PauseResume::pauseAndResumeUseRealtimeBytes()
{
    Line line(movingAt(20.0));
    QVERIFY(line.open());
    const QString text = mixedJob(150);
    line.sim.keepMovingUntilHeld();
    QVERIFY(startJob(line, text));

    QVERIFY(line.controller->pause());
    QVERIFY(line.controller->getState().userPause);
    QVERIFY(line.sim.waitForState("Hold"));
    const qsizetype held = line.sim.lines().size();
    QVERIFY(line.stepUntil([&] { return line.controller->machineState() == GrblState::Hold; }));
    QCOMPARE(line.sim.lines().size(), held);

    resumeAsUser(line);
    QVERIFY(!line.controller->getState().userPause);
    QVERIFY(QTest::qWaitFor([&] { return line.sim.received().endsWith("\xA0~"); }, 10000));
    QCOMPARE(line.sim.realtimeBytes(), QByteArray("\xA0!\xA0~"));
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }, 60000));
    QCOMPARE(line.sim.lines(), linesOf(text));
    QCOMPARE(line.sim.budgetViolations(), 0);
}

void tst_GrblV2PauseResume::holdReportedBeforeResumeIsOver_data()
{
    QTest::addColumn<int>("lateReports");
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
    QTest::newRow("four") << 4;
    QTest::newRow("five") << 5;
}

// The machine's answers to status requests sent while it held reach the controller only after
// the user resumed: they tell of the hold that is over, not of a new one.
void tst_GrblV2PauseResume::holdReportedBeforeResumeIsOver()
{
    QFETCH(int, lateReports);
    Line line(movingAt(20.0));
    const QString text = mixedJob(60);
    QVERIFY(pauseWhileRunning(line, text));

    line.sim.holdReports(true);
    QVERIFY(line.stepUntil([&] { return line.sim.heldReportCount() >= lateReports; }));
    resumeAsUser(line);
    QVERIFY(QTest::qWaitFor([&] { return line.sim.received().endsWith("\xA0~"); }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return line.sim.stateWord() != "Hold:0"; }, 10000));
    line.sim.holdReports(false);

    checkEndsResumed(line, text);
}

void tst_GrblV2PauseResume::holdAnsweredBeforeTheCycleStarts_data()
{
    QTest::addColumn<int>("reportsFirst");
    QTest::newRow("one-report") << 1;
    QTest::newRow("two-reports") << 2;
}

// A firmware that restores the spindle answers a status request sent after the resume with the
// complete hold, the head where it stood, and only then starts the cycle. The first such report
// is the hold being left: the job is not shown paused, and lines go on to the machine. A hold
// reported longer cannot be told from one raised at the machine, so the job may show paused for
// a poll; it goes on as soon as the machine runs, without a second cycle start.
void tst_GrblV2PauseResume::holdAnsweredBeforeTheCycleStarts()
{
    QFETCH(int, reportsFirst);
    Line line(movingAt(20.0));
    const QString text = mixedJob(60);
    QVERIFY(pauseWhileRunning(line, text));
    QVERIFY(line.stepUntil([&] { return !line.controller->getState().stopping; }));

    line.sim.delayNextCycleStart(reportsFirst);
    const int requests = line.sim.statusRequestCount();
    resumeAsUser(line);
    bool shownPaused = false;
    QVERIFY(line.stepUntil(
            [&] {
                shownPaused = shownPaused || line.controller->getState().userPause;
                return line.isIdle();
            },
            30000));
    QCOMPARE(line.sim.reportedWords().mid(requests, reportsFirst),
             QList<QByteArray>(reportsFirst, "Hold:0"));
    if (reportsFirst == 1)
        QVERIFY(!shownPaused);
    checkEndsResumed(line, text);
    QCOMPARE(cycleStarts(line), 1);
}

void tst_GrblV2PauseResume::pauseBehindAResumeNotYetTaken_data()
{
    QTest::addColumn<int>("staleReports");
    QTest::newRow("one-stale-report") << 1;
    QTest::newRow("two-stale-reports") << 2;
}

// The user pauses at once after a resume, while the firmware still answers with the complete hold
// it has not yet left (the head where it stood). Those reports tell nothing of the new hold: the
// firmware then starts the cycle, having passed over the hold, and runs. The Run is the resume's,
// not a cycle start at the machine, and the user's hold, still untaken, goes out again: the job
// ends held and paused by the user, and the user's next resume runs it to its end.
void tst_GrblV2PauseResume::pauseBehindAResumeNotYetTaken()
{
    QFETCH(int, staleReports);
    Line line(movingAt(20.0));
    const QString text = mixedJob(200);
    QVERIFY(pauseWhileRunning(line, text));
    QVERIFY(line.stepUntil([&] { return !line.controller->getState().stopping; }));

    line.sim.delayNextCycleStart(staleReports);
    line.sim.keepMovingUntilHeld();
    const int requests = line.sim.statusRequestCount();
    resumeAsUser(line);
    QVERIFY(line.controller->pause());
    QVERIFY(line.stepUntil(
            [&] {
                const GrblControlState state = line.controller->getState();
                return line.isIdle()
                       || (line.sim.cycleStartCount() == 1 && line.sim.stateWord() == "Hold:0"
                           && state.userPause && !state.stopping
                           && line.controller->machineState() == GrblState::Hold);
            },
            30000));
    QCOMPARE(line.sim.reportedWords().mid(requests, staleReports),
             QList<QByteArray>(staleReports, "Hold:0"));
    QVERIFY(!line.isIdle());
    QVERIFY(line.controller->getState().machineHold.isEmpty());
    checkStaysPaused(line, 3, 1);
    QVERIFY(line.sim.stateWord().startsWith("Hold"));

    resumeAsUser(line);
    checkEndsResumed(line, text);
    QCOMPARE(cycleStarts(line), 2);
    QCOMPARE(line.sim.acknowledgementCount(), linesOf(text).size());
}

// While the head decelerates into the user's hold the state says the machine is still stopping:
// Grbl would ignore a cycle start then. A resume that comes anyway goes out once and is dropped;
// the job shows paused again by the user, never as a hold of the machine's, and the user resumes
// once the hold is complete. The controller never sends that second cycle start itself.
void tst_GrblV2PauseResume::resumeDuringDecelerationIsTheUsersToRepeat()
{
    Line line(movingAt(20.0));
    QVERIFY(line.open());
    const QString text = mixedJob(60);
    line.sim.keepMovingUntilHeld();
    QVERIFY(startJob(line, text));

    line.sim.setDecelerating(true);
    QVERIFY(line.controller->pause());
    QVERIFY(line.controller->getState().stopping);
    QVERIFY(line.sim.waitForState("Hold:1"));
    QVERIFY(stepPolls(line, 2));
    QVERIFY(line.controller->getState().userPause);
    QVERIFY(line.controller->getState().stopping);

    resumeAsUser(line);
    QVERIFY(!line.controller->getState().userPause);
    QVERIFY(QTest::qWaitFor([&] { return line.sim.received().endsWith("\xA0~"); }, 10000));
    QVERIFY(line.stepUntil([&] { return line.controller->getState().userPause; }));
    QVERIFY(line.controller->getState().stopping);
    QVERIFY(line.controller->getState().resumeDropped);
    QCOMPARE(line.controller->getState().machineHold, QString());
    QCOMPARE(line.sim.droppedCycleStarts(), 1);

    line.sim.setDecelerating(false);
    QVERIFY(line.stepUntil([&] { return !line.controller->getState().stopping; }));
    QVERIFY(line.controller->getState().resumeDropped);
    QCOMPARE(line.controller->getState().machineHold, QString());
    checkStaysPaused(line, 3, 1);
    QCOMPARE(line.sim.cycleStartCount(), 0);

    resumeAsUser(line);
    QVERIFY(!line.controller->getState().resumeDropped);
    checkEndsResumed(line, text);
    QCOMPARE(cycleStarts(line), 2);
    QCOMPARE(line.sim.droppedCycleStarts(), 1);
}

void tst_GrblV2PauseResume::holdRaisedAfterTheMachineRanIsShown_data()
{
    addUnansweredRows();
}

// Once a report has shown the machine running again after the resume, a hold is one it raised
// itself (its hold button): the first report of it shows the job paused, and the controller does
// not start the cycle the machine's user stopped.
void tst_GrblV2PauseResume::holdRaisedAfterTheMachineRanIsShown()
{
    QFETCH(int, unanswered);
    Line line(movingAt(30.0));
    const QString text = mixedJob(200);
    QVERIFY(pauseWhileRunning(line, text, unanswered));

    resumeAsUser(line);
    QVERIFY(line.stepUntil([&] { return line.controller->machineState() == GrblState::Run; }));
    line.sim.pressHoldButton();
    QVERIFY(line.stepUntil([&] { return line.controller->machineState() == GrblState::Hold; }));
    QVERIFY(line.controller->getState().userPause);
    checkStaysPaused(line, 2, 1);

    resumeAsUser(line);
    checkEndsResumed(line, text);
}

void tst_GrblV2PauseResume::holdRaisedAtTheMachineRightAfterTheResumeStays_data()
{
    QTest::addColumn<double>("delayMs");
    QTest::addColumn<int>("unanswered");
    QTest::addColumn<double>("decelerationMs");
    QTest::newRow("at-once") << 0.0 << 0 << 0.0;
    QTest::newRow("after-15-ms") << 15.0 << 0 << 0.0;
    QTest::newRow("after-100-ms") << 100.0 << 0 << 0.0;
    QTest::newRow("after-300-ms") << 300.0 << 0 << 0.0;
    QTest::newRow("after-50-ms-decelerating") << 50.0 << 0 << 150.0;
    QTest::newRow("after-300-ms-decelerating") << 300.0 << 0 << 150.0;
    QTest::newRow("at-once-1-unanswered") << 0.0 << 1 << 0.0;
    QTest::newRow("after-150-ms-2-unanswered") << 150.0 << 2 << 0.0;
    QTest::newRow("after-300-ms-3-unanswered") << 300.0 << 3 << 0.0;
    QTest::newRow("after-1400-ms-3-unanswered") << 1400.0 << 3 << 0.0;
    QTest::newRow("after-200-ms-3-unanswered-decelerating") << 200.0 << 3 << 150.0;
}

// The machine takes the user's resume and its operator holds it again at the machine before a
// report has shown it running: that hold is the operator's, and the controller never starts the
// cycle again. The job shows paused, with the machine's word for it, until the user resumes.
void tst_GrblV2PauseResume::holdRaisedAtTheMachineRightAfterTheResumeStays()
{
    QFETCH(double, delayMs);
    QFETCH(int, unanswered);
    QFETCH(double, decelerationMs);
    // Slow enough that the machine holds a good part of a second of work: on a busy computer it
    // must not run dry before its button is pressed.
    SimulatedGen2Machine::Options options = movingAt(20.0);
    options.decelerationMs = decelerationMs;
    Line line(options);
    const QString text = mixedJob(100 + int(delayMs / 10.0));
    QVERIFY(pauseWhileRunning(line, text));
    // The hold is complete, and the controller has read so: the resume is one the machine takes.
    if (decelerationMs > 0.0) {
        QVERIFY(line.sim.waitForState("Hold:0"));
        QVERIFY(stepPolls(line, 1));
    }

    line.sim.pressHoldButtonAfterCycleStart(delayMs);
    line.sim.leaveStatusRequestsUnanswered(unanswered);
    resumeAsUser(line);
    QVERIFY(!line.controller->getState().userPause);
    QVERIFY(line.stepUntil([&] { return line.sim.holdButtonPresses() == 1; }));
    QVERIFY(line.sim.stateWord().startsWith("Hold"));
    QVERIFY(line.stepUntil([&] { return line.controller->getState().userPause; }));
    QCOMPARE(line.sim.cycleStartCount(), 1);
    QVERIFY(line.controller->getState().machineHold.startsWith(QLatin1String("Hold")));
    checkStaysPaused(line, 2, 1);
    QVERIFY(line.sim.stateWord().startsWith("Hold"));
    QCOMPARE(line.sim.cycleStartCount(), 1);

    resumeAsUser(line);
    QVERIFY(line.controller->getState().machineHold.isEmpty());
    checkEndsResumed(line, text);
    QCOMPARE(cycleStarts(line), 2);
}

// The machine's own cycle start ends the hold the controller took from its reports: the first
// status request after it brings the report that shows the machine running, even when older
// replies are ahead of it on the line. A report that comes later than a poll waits (a computer
// too busy to run the machine in time) is taken by the next poll, so not every round can count.
void tst_GrblV2PauseResume::endOfTheMachinesHoldIsTakenFromThePollsOwnReport()
{
    Line line(movingAt(30.0));
    QVERIFY(line.open());
    const QString text = mixedJob(240);
    // Every press of the hold button finds the head moving, however slowly the rounds go.
    line.sim.keepMovingUntilHeld();
    QVERIFY(startJob(line, text));
    line.sim.pressHoldButton();
    QVERIFY(line.stepUntil([&] { return line.controller->getState().userPause; }));
    QVERIFY(line.controller->getState().machineHold.startsWith(QLatin1String("Hold")));

    constexpr int Rounds = 4;
    int atTheFirstRequest = 0;
    for (int round = 0; round < Rounds; ++round) {
        line.sim.keepMovingUntilHeld();
        line.sim.pressCycleStartButton();
        QVERIFY(line.sim.waitForState("Run"));
        const int requests = line.sim.statusRequestCount();
        QVERIFY(line.stepUntil([&] { return !line.controller->getState().userPause; }));
        if (line.sim.statusRequestCount() <= requests + 1)
            ++atTheFirstRequest;
        QVERIFY(line.controller->getState().machineHold.isEmpty());
        line.sim.pressHoldButton();
        QVERIFY(line.stepUntil([&] { return line.controller->getState().userPause; }));
    }
    QVERIFY2(atTheFirstRequest * 2 >= Rounds,
             qPrintable(QStringLiteral("%1 of %2 rounds").arg(atTheFirstRequest).arg(Rounds)));
    line.sim.pressCycleStartButton();
    checkEndsResumed(line, text);
    QCOMPARE(cycleStarts(line), 0);
}

void tst_GrblV2PauseResume::machineThatStaysHeldIsShownPaused_data()
{
    addUnansweredRows();
}

// A machine that stays in its complete hold after the resume is not asked again, whatever it
// holds for: after a few polls the job shows paused, with the machine's word, and streaming
// waits for the user's next resume.
void tst_GrblV2PauseResume::machineThatStaysHeldIsShownPaused()
{
    QFETCH(int, unanswered);
    Line line(movingAt(20.0));
    const QString text = mixedJob(60);
    QVERIFY(pauseWhileRunning(line, text, unanswered));

    line.sim.setIgnoreCycleStart(true);
    resumeAsUser(line);
    QVERIFY(!line.controller->getState().userPause);
    QVERIFY(line.stepUntil([&] { return line.controller->getState().userPause; }));
    QCOMPARE(cycleStarts(line), 1);
    QCOMPARE(line.controller->getState().machineHold, QStringLiteral("Hold:0"));
    checkStaysPaused(line, 3, 1);

    line.sim.setIgnoreCycleStart(false);
    resumeAsUser(line);
    checkEndsResumed(line, text);
}

void tst_GrblV2PauseResume::safetyHold_data()
{
    QTest::addColumn<bool>("door");
    QTest::newRow("door") << true;
    QTest::newRow("chiller") << false;
}

void tst_GrblV2PauseResume::safetyHold()
{
    QFETCH(bool, door);
    Line line(movingAt(20.0));
    QVERIFY(line.open());
    const QString text = mixedJob(100);
    QVERIFY(startJob(line, text));

    door ? line.sim.setDoorOpen(true) : line.sim.setChillerFault(true);
    QVERIFY(line.stepUntil([&] { return line.controller->getState().safetyPause; }));
    const GrblControlState state = line.controller->getState();
    QCOMPARE(state.doorOpen, door);
    QVERIFY(state.badWaterTemperature != door);
    QCOMPARE(line.controller->machineState(), door ? GrblState::Door : GrblState::Chiller);
    // The machine holds by itself: a user pause adds no second hold.
    QVERIFY(line.controller->pause());
    QCOMPARE(line.sim.realtimeBytes(), QByteArray());

    door ? line.sim.setDoorOpen(false) : line.sim.setChillerFault(false);
    resumeAsUser(line);
    QVERIFY(QTest::qWaitFor([&] { return line.sim.received().endsWith("\xA0~"); }, 10000));
    QCOMPARE(line.sim.realtimeBytes(), QByteArray("\xA0~"));
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }, 20000));
    QVERIFY(!line.controller->getState().safetyPause);
    QCOMPARE(line.sim.lines(), linesOf(text));
}

// The simulated machine pairs each "~" with a permission given before it: one that came first is
// unasked even when a permission follows, and a permission left unused pairs with the next.
void tst_GrblV2PauseResume::cycleStartPairsWithAnEarlierPermission()
{
    SimulatedGen2Machine::Options options;
    options.failOnUnaskedCycleStart = false;
    Line line(options);
    QVERIFY(line.open());
    const auto writeCycleStart = [&](int requests) {
        if (line.device.safeWriteByte('~') != 1)
            return false;
        line.device.flush();
        return QTest::qWaitFor([&] { return line.sim.cycleStartRequests() == requests; }, 15000);
    };

    QVERIFY(writeCycleStart(1));
    line.sim.permitResume();
    QCOMPARE(line.sim.unaskedCycleStarts(), 1);
    QVERIFY(writeCycleStart(2));
    QCOMPARE(line.sim.unaskedCycleStarts(), 1);
    QVERIFY(writeCycleStart(3));
    QCOMPARE(line.sim.unaskedCycleStarts(), 2);
}

QTEST_GUILESS_MAIN(tst_GrblV2PauseResume)
#include "tst_grblv2pauseresume.moc"

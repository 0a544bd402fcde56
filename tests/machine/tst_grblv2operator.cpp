#include <support/gen2line.h>

#include <QRandomGenerator>
#include <QStringList>

// The machine's operator at work while a Gen2 job is paused and resumed: holds and cycle starts
// pressed at the machine, at any moment of the user's own. The machine moves only at a command:
// the user's resume (one cycle start each, never repeated by the program) or its own buttons,
// which the job follows.
class tst_GrblV2Operator : public QObject
{
    Q_OBJECT

private slots:
    void resumeDuringDecelerationIsNotRepeated_data();
    void resumeDuringDecelerationIsNotRepeated();
    void holdAtTheMachineIsShownWithinOnePoll_data();
    void holdAtTheMachineIsShownWithinOnePoll();
    void cycleStartAtTheMachineDuringThePauseIsFollowed_data();
    void cycleStartAtTheMachineDuringThePauseIsFollowed();
    void randomHoldTimings();
};

void tst_GrblV2Operator::resumeDuringDecelerationIsNotRepeated_data()
{
    QTest::addColumn<double>("holdAfterMs");
    QTest::addColumn<int>("unanswered");
    QTest::newRow("hold-at-once") << 0.0 << 0;
    QTest::newRow("hold-after-90-ms") << 90.0 << 0;
    QTest::newRow("hold-after-200-ms") << 200.0 << 0;
    QTest::newRow("hold-after-330-ms") << 330.0 << 0;
    QTest::newRow("hold-after-600-ms") << 600.0 << 0;
    QTest::newRow("hold-at-once-2-unanswered") << 0.0 << 2;
    QTest::newRow("hold-after-150-ms-2-unanswered") << 150.0 << 2;
    QTest::newRow("hold-after-330-ms-3-unanswered") << 330.0 << 3;
    QTest::newRow("hold-after-600-ms-1-unanswered") << 600.0 << 1;
}

// The user pauses and resumes before the controller has read that the deceleration is over; the
// machine has completed its hold meanwhile and takes the cycle start, and its operator holds it
// again at the machine, with some status requests unanswered. Whatever the reports say after
// that, the program sends no second cycle start: it would undo the operator's hold. A report of
// the machine running tells that it took the resume, and the hold is the machine's own; without
// one, the hold cannot be told from the one the resume went out too early for, and the job shows
// the user's resume dropped. Either way the user resumes.
void tst_GrblV2Operator::resumeDuringDecelerationIsNotRepeated()
{
    QFETCH(double, holdAfterMs);
    QFETCH(int, unanswered);
    SimulatedGen2Machine::Options options = movingAt(30.0);
    options.decelerationMs = 150.0;
    Line line(options);
    QVERIFY(line.open());
    // Enough work in the machine for its operator to find it running.
    const QString text = mixedJob(120 + int(holdAfterMs / 10.0));
    line.sim.keepMovingUntilHeld();
    QVERIFY(startJob(line, text));

    QVERIFY(line.controller->pause());
    QVERIFY(line.sim.waitForState("Hold:0"));
    line.sim.leaveStatusRequestsUnanswered(unanswered);
    line.sim.pressHoldButtonAfterCycleStart(holdAfterMs);
    const qsizetype requestsBefore = line.sim.statusRequestCount();
    resumeAsUser(line);
    QVERIFY(line.stepUntil([&] { return line.sim.holdButtonPresses() == 1; }));
    QVERIFY(line.stepUntil(
            [&] {
                const GrblControlState state = line.controller->getState();
                return state.userPause && !state.stopping;
            },
            15000));
    const QList<QByteArray> words = line.sim.reportedWords().mid(requestsBefore);
    bool ran = false;
    for (const QByteArray &word : words) {
        if (word.startsWith("Hold"))
            break;
        ran = ran || !word.isEmpty();
    }
    QCOMPARE(line.controller->getState().machineHold, ran ? QStringLiteral("Hold:0") : QString());
    QVERIFY2(line.controller->getState().resumeDropped != ran, words.join(' ').constData());
    checkStaysPaused(line, 3, 1);
    QCOMPARE(line.sim.stateWord(), QByteArray("Hold:0"));
    QCOMPARE(line.sim.cycleStartCount(), 1);

    // The rest of the job tells nothing more.
    line.sim.setLineTimeMs(2.0);
    resumeAsUser(line);
    checkEndsResumed(line, text);
    QCOMPARE(cycleStarts(line), 2);
}

void tst_GrblV2Operator::holdAtTheMachineIsShownWithinOnePoll_data()
{
    QTest::addColumn<double>("holdAfterMs");
    QTest::addColumn<double>("decelerationMs");
    QTest::addColumn<int>("unanswered");
    QTest::newRow("at-once") << 0.0 << 0.0 << 0;
    QTest::newRow("after-100-ms") << 100.0 << 0.0 << 0;
    QTest::newRow("after-300-ms") << 300.0 << 0.0 << 0;
    QTest::newRow("after-900-ms") << 900.0 << 0.0 << 0;
    QTest::newRow("at-once-decelerating") << 0.0 << 150.0 << 0;
    QTest::newRow("after-100-ms-2-unanswered") << 100.0 << 0.0 << 2;
}

// The machine takes the user's resume and its operator holds it at the machine: the job shows
// paused at the poll that brings the first report of that hold (one more when the report comes
// after the poll stopped waiting for it), not polls later.
void tst_GrblV2Operator::holdAtTheMachineIsShownWithinOnePoll()
{
    QFETCH(double, holdAfterMs);
    QFETCH(double, decelerationMs);
    QFETCH(int, unanswered);
    SimulatedGen2Machine::Options options = movingAt(30.0);
    options.decelerationMs = decelerationMs;
    Line line(options);
    const QString text = mixedJob(120 + int(holdAfterMs / 10.0));
    QVERIFY(pauseWhileRunning(line, text));
    QVERIFY(line.stepUntil([&] { return !line.controller->getState().stopping; }));

    line.sim.pressHoldButtonAfterCycleStart(holdAfterMs);
    line.sim.leaveStatusRequestsUnanswered(unanswered);
    // Every request from here on was sent after the cycle start.
    const qsizetype requestsBefore = line.sim.statusRequestCount();
    resumeAsUser(line);
    QVERIFY(line.stepUntil([&] { return line.sim.holdButtonPresses() == 1; }));
    QVERIFY(line.stepUntil([&] { return line.controller->getState().userPause; }));
    const qsizetype shownAt = line.sim.statusRequestCount();
    const QList<QByteArray> words = line.sim.reportedWords();
    // The first report after the cycle start may tell of the complete hold being left, while
    // the firmware restores the spindle: with the head where it stood, a complete hold proves
    // one of the machine's own only at the next report.
    qsizetype first = -1;
    qsizetype proving = -1;
    bool answered = false;
    for (qsizetype i = requestsBefore; i < words.size() && proving < 0; ++i) {
        if (words.at(i).startsWith("Hold")) {
            if (first < 0)
                first = i;
            if (words.at(i) == "Hold:1" || answered)
                proving = i;
        }
        answered = answered || !words.at(i).isEmpty();
    }
    if (proving < 0)
        proving = first;
    QVERIFY2(proving >= 0, words.join(' ').constData());
    QVERIFY2(shownAt - (proving + 1) <= 1,
             qPrintable(QStringLiteral("the first report of the hold answered request %1, the "
                                       "pause was shown after request %2: %3")
                                .arg(proving + 1)
                                .arg(shownAt)
                                .arg(QString::fromLatin1(words.mid(requestsBefore).join(' ')))));
    QVERIFY(line.controller->getState().machineHold.startsWith(QLatin1String("Hold")));
    checkStaysPaused(line, 2, 1);

    line.sim.setLineTimeMs(2.0);
    resumeAsUser(line);
    checkEndsResumed(line, text);
    QCOMPARE(cycleStarts(line), 2);
}

void tst_GrblV2Operator::cycleStartAtTheMachineDuringThePauseIsFollowed_data()
{
    QTest::addColumn<int>("unanswered");
    QTest::addColumn<bool>("idleFirst");
    QTest::newRow("every-request-answered") << 0 << false;
    QTest::newRow("requests-left-unanswered-before") << 3 << false;
    QTest::newRow("runs-dry-before-a-report") << 0 << true;
}

// The user paused the job and the operator starts the cycle at the machine: the machine runs
// off what it holds, and the job is shown running and streamed on, without a cycle start of
// the program's.
void tst_GrblV2Operator::cycleStartAtTheMachineDuringThePauseIsFollowed()
{
    QFETCH(int, unanswered);
    QFETCH(bool, idleFirst);
    Line line(movingAt(20.0));
    const QString text = mixedJob(200);
    QVERIFY(pauseWhileRunning(line, text, unanswered));
    checkStaysPaused(line, 1, 0);

    line.sim.setLineTimeMs(2.0);
    line.sim.pressCycleStartButton();
    // No report comes before the machine has run everything it held.
    if (idleFirst)
        QVERIFY(line.sim.waitForState("Idle"));
    QVERIFY(line.stepUntil([&] { return !line.controller->getState().userPause; }));
    QVERIFY(line.controller->getState().machineHold.isEmpty());
    checkEndsResumed(line, text);
    QCOMPARE(cycleStarts(line), 0);
    QCOMPARE(line.sim.budgetViolations(), 0);
}

namespace {

// One run with timings drawn from the seed: a user who pauses and resumes at any moment (during
// the deceleration too) and resumes again whenever the job shows paused and the hold complete,
// an operator who may hold the machine after it took the resume, status requests left
// unanswered. Empty when the run kept the rules, else what went wrong.
QString runWithHoldTimings(quint32 seed)
{
    QRandomGenerator random(seed);
    SimulatedGen2Machine::Options options = movingAt(random.bounded(15, 35));
    options.decelerationMs = random.bounded(0, 300);
    const int resumeAfterMs = random.bounded(0, 600);
    const int unanswered = random.bounded(0, 4);
    const int holdAfterMs = random.bounded(0, 3) == 0 ? -1 : random.bounded(0, 600);
    const QString timings = QStringLiteral("seed %1 (deceleration %2 ms, resume after %3 ms, %4 "
                                           "unanswered, operator's hold after %5 ms)")
                                    .arg(seed)
                                    .arg(options.decelerationMs)
                                    .arg(resumeAfterMs)
                                    .arg(unanswered)
                                    .arg(holdAfterMs);
    Line line(options);
    const QString text = mixedJob(150);
    line.sim.keepMovingUntilHeld();
    if (!line.open() || !startJob(line, text) || !line.controller->pause())
        return timings + QStringLiteral(": not started");
    stepFor(line, resumeAfterMs);
    line.sim.leaveStatusRequestsUnanswered(unanswered);
    if (holdAfterMs >= 0)
        line.sim.pressHoldButtonAfterCycleStart(holdAfterMs);
    resumeAsUser(line);
    int resumes = 1;
    constexpr int MaxResumes = 8;
    while (!line.isIdle()) {
        const bool shown = line.stepUntil(
                [&] {
                    const GrblControlState state = line.controller->getState();
                    return line.isIdle() || (state.userPause && !state.stopping);
                },
                20000);
        if (!shown)
            return timings + QStringLiteral(": neither ended nor shown paused; the machine says ")
                   + QString::fromLatin1(line.sim.stateWord());
        if (line.isIdle())
            break;
        if (++resumes > MaxResumes)
            return timings + QStringLiteral(": still paused after %1 resumes").arg(MaxResumes);
        resumeAsUser(line);
    }
    if (line.sim.unaskedCycleStarts() > 0)
        return timings
               + QStringLiteral(": %1 cycle starts for %2 resumes")
                         .arg(line.sim.cycleStartRequests())
                         .arg(resumes);
    if (line.sim.lines() != linesOf(text))
        return timings + QStringLiteral(": the lines were not sent once each, in order");
    if (line.sim.budgetViolations() > 0)
        return timings + QStringLiteral(": the receive buffer overflowed");
    return QString();
}

} // namespace

// Random hold timings over seeds (HC_HOLD_SEEDS): every run ends with each line sent once, and
// no cycle start reaches the machine but the user's.
void tst_GrblV2Operator::randomHoldTimings()
{
    const QList<quint32> seeds = seedsFromEnvironment("HC_HOLD_SEEDS", 4);
    QStringList failures;
    for (const quint32 seed : seeds) {
        const QString failure = runWithHoldTimings(seed);
        if (!failure.isEmpty())
            failures.append(failure);
    }
    qInfo("%lld of %lld seeds kept the rules", qlonglong(seeds.size() - failures.size()),
          qlonglong(seeds.size()));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(tst_GrblV2Operator)
#include "tst_grblv2operator.moc"

#include <machine/device.h>
#include <machine/grblv2controller.h>
#include <machine/job.h>

#include <support/pseudoterminal.h>
#include <support/simulatedgen2machine.h>
#include <support/simulatedpeer.h>

#include <QElapsedTimer>
#include <QSerialPortInfo>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

using GrblState = GrblV2Controller::GrblState;

// A controller on the test thread, talking to a simulated Gen2 machine through a real port.
struct Line
{
    explicit Line(const SimulatedGen2Machine::Options &options = {})
        : sim(options)
    {}

    bool open(int budget = 254)
    {
        if (!sim.isValid())
            return false;
        device.setPortName(sim.portName());
        if (!openPortEnd(device) || !sim.waitForOpened())
            return false;
        device.setGrblName(QStringLiteral("Pellam"));
        controller = std::make_unique<GrblV2Controller>(&device);
        controller->setTxRxChunkSize(budget, 256);
        return true;
    }

    // Steps the controller as its behaviour would until the condition holds.
    bool stepUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            controller->update();
        }
        return true;
    }

    bool isIdle() const { return controller->controlMode() == GrblController::Idle; }

    SimulatedGen2Machine sim;
    Device device{QSerialPortInfo()};
    std::unique_ptr<GrblV2Controller> controller;
};

// A machine that takes this long for a line: slow enough to be caught in the middle of a job.
SimulatedGen2Machine::Options movingAt(double lineTimeMs)
{
    SimulatedGen2Machine::Options options;
    options.lineTimeMs = lineTimeMs;
    return options;
}

QString mixedJob(int lineCount)
{
    QStringList lines{QStringLiteral("# TOLVAR GCode Gen2.0"), QStringLiteral("G90")};
    for (int i = 0; i < lineCount; ++i) {
        QString line = QStringLiteral("G1X%1Y%2").arg(i % 300).arg((i * 7) % 200);
        if (i % 4 == 0)
            line += QStringLiteral(".25F3000S%1").arg(i % 1000);
        if (i % 9 == 0)
            line += QStringLiteral(" G0X%1.125Y%2.875").arg(i % 500).arg(i % 400);
        lines.append(line);
    }
    lines.append(QStringLiteral("M2"));
    return lines.join(QLatin1Char('\n'));
}

QList<QByteArray> linesOf(const QString &text)
{
    QList<QByteArray> lines;
    for (const QString &line : Job(text, Job::Process).lines())
        lines.append(line.toUtf8());
    return lines;
}

// Streams a job and steps the controller until the machine has taken the first lines of it.
bool startJob(Line &line, const QString &text)
{
    return line.controller->addJob(Job(text, Job::Process))
           && line.stepUntil([&] { return line.sim.lines().size() > 10; });
}

} // namespace

class tst_GrblV2Controller : public QObject
{
    Q_OBJECT

private slots:
    void wholeJobStreamsWithinBudget_data();
    void wholeJobStreamsWithinBudget();
    void statusReports_data();
    void statusReports();
    void garbledReportIsIgnoredWhole_data();
    void garbledReportIsIgnoredWhole();
    void errorReplyCountsAsDone();
    void lockOutErrorAfterPollIsNotAnAcknowledgement();
    void repliesWithoutLineInFlightAreIgnored();
    void tildeAcknowledgesAtOnceWhenAsked();
    void jobRetiresOnlyWhenMachineIsIdle();
    void pauseAndResumeUseRealtimeBytes();
    void holdReportedBeforeResumeIsOver_data();
    void holdReportedBeforeResumeIsOver();
    void holdAnsweredBeforeTheCycleStarts_data();
    void holdAnsweredBeforeTheCycleStarts();
    void resumeDuringDecelerationIsCarriedOut();
    void holdRaisedAfterTheMachineRanIsShown_data();
    void holdRaisedAfterTheMachineRanIsShown();
    void holdRaisedAtTheMachineRightAfterTheResumeStays_data();
    void holdRaisedAtTheMachineRightAfterTheResumeStays();
    void endOfTheMachinesHoldIsTakenFromThePollsOwnReport();
    void machineThatStaysHeldIsShownPaused_data();
    void machineThatStaysHeldIsShownPaused();
    void safetyHold_data();
    void safetyHold();
    void stopWaitsForBannerBounded_data();
    void stopWaitsForBannerBounded();
    void alarmStopsJob_data();
    void alarmStopsJob();
    void homingRunsWhileLocked();
    void stopEndsAtBannerOfEitherForm_data();
    void stopEndsAtBannerOfEitherForm();
    void idleMachineReleasesLostAcknowledgements_data();
    void idleMachineReleasesLostAcknowledgements();
    void dwellKeepsTheBudget_data();
    void dwellKeepsTheBudget();
};

void tst_GrblV2Controller::wholeJobStreamsWithinBudget_data()
{
    QTest::addColumn<double>("lineTimeMs");
    QTest::newRow("instant-machine") << 0.0;
    QTest::newRow("slow-machine") << 1.0;
}

void tst_GrblV2Controller::wholeJobStreamsWithinBudget()
{
    QFETCH(double, lineTimeMs);
    Line line(movingAt(lineTimeMs));
    QVERIFY(line.open());
    const QString text = mixedJob(400);
    QVERIFY(line.controller->addJob(Job(text, Job::Process)));
    QCOMPARE(line.controller->controlMode(), GrblController::Stream);

    QVERIFY(line.stepUntil([&] { return line.isIdle(); }, 30000));
    // Every line once, in order, and nothing else but real-time bytes.
    QCOMPARE(line.sim.lines(), linesOf(text));
    QCOMPARE(line.sim.realtimeBytes(), QByteArray());
    QCOMPARE(line.sim.budgetViolations(), 0);
    QVERIFY(line.sim.maxInFlight() <= 254);
    if (lineTimeMs > 0.0)
        QVERIFY(line.sim.maxInFlight() > 254 - 40);
    QCOMPARE(line.controller->queuedJobCount(), 0);
}

void tst_GrblV2Controller::statusReports_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("machineState");
    QTest::addColumn<bool>("userPause");
    QTest::addColumn<bool>("safetyPause");
    QTest::addColumn<bool>("doorOpen");
    QTest::addColumn<bool>("badWater");
    QTest::addColumn<bool>("limitHit");
    QTest::addColumn<QPointF>("position");

    // Each row starts from a safety pause left by an earlier Door report at (5, 6).
    QTest::newRow("hold-with-door-pin")
            << u"<Hold:0|MPos:1.000,2.000,0.000|FS:0,0|Pn:D>\r"_qs << int(GrblState::Hold) << true
            << false << true << false << false << QPointF(1, 2);
    QTest::newRow("run-clears-safety-pause")
            << u"<Run|MPos:3.500,-4.250,0.000|FS:0,0>"_qs << int(GrblState::Run) << false << false
            << false << false << false << QPointF(3.5, -4.25);
    QTest::newRow("door-keeps-safety-pause")
            << u"<Door:1|MPos:5.000,6.000,0.000|Pn:D>"_qs << int(GrblState::Door) << false << true
            << true << false << false << QPointF(5, 6);
    QTest::newRow("chiller-sets-water-flag")
            << u"<Chiller|MPos:5.000,6.000,0.000>"_qs << int(GrblState::Chiller) << false << true
            << false << true << false << QPointF(5, 6);
    QTest::newRow("limit-pins") << u"<Idle|MPos:0.000,0.000,0.000|Pn:XY>"_qs << int(GrblState::Idle)
                                << false << false << false << false << true << QPointF(0, 0);
    QTest::newRow("unknown-word-keeps-pauses")
            << u"<Jog|MPos:7.000,8.000,0.000>"_qs << int(GrblState::Unknown) << false << true
            << false << false << false << QPointF(7, 8);
    QTest::newRow("no-position-keeps-position")
            << u"<Idle|FS:0,0>"_qs << int(GrblState::Idle) << false << false << false << false
            << false << QPointF(5, 6);
}

void tst_GrblV2Controller::statusReports()
{
    QFETCH(QString, report);
    QFETCH(int, machineState);
    QFETCH(bool, userPause);
    QFETCH(bool, safetyPause);
    QFETCH(bool, doorOpen);
    QFETCH(bool, badWater);
    QFETCH(bool, limitHit);
    QFETCH(QPointF, position);

    GrblV2Controller controller(nullptr);
    controller.parseResponce(u"<Door:0|MPos:5.000,6.000,0.000>"_qs);
    QVERIFY(controller.getState().safetyPause);
    controller.parseResponce(report);
    const GrblControlState state = controller.getState();
    QCOMPARE(int(controller.machineState()), machineState);
    QCOMPARE(state.userPause, userPause);
    QCOMPARE(state.safetyPause, safetyPause);
    QCOMPARE(state.doorOpen, doorOpen);
    QCOMPARE(state.badWaterTemperature, badWater);
    QCOMPARE(state.limitHit, limitHit);
    QCOMPARE(QPointF(state.positionX, state.positionY), position);
    QVERIFY(!state.alarm);
}

void tst_GrblV2Controller::garbledReportIsIgnoredWhole_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("stars") << u"<*****************>"_qs;
    QTest::newRow("bad-state-word") << u"<Id*e|MPos:0.000,0.000,0.000>"_qs;
    QTest::newRow("bad-position") << u"<Idle|MPos:0.0*0,1.000,0.000>"_qs;
    QTest::newRow("bad-pins") << u"<Idle|MPos:0.000,0.000,0.000|Pn:?>"_qs;
    QTest::newRow("field-without-key") << u"<Idle|***|Pn:X>"_qs;
    QTest::newRow("no-bracket") << u"Idle|MPos:0.000,0.000,0.000"_qs;
}

void tst_GrblV2Controller::garbledReportIsIgnoredWhole()
{
    QFETCH(QString, line);
    GrblV2Controller controller(nullptr);
    controller.parseResponce(u"<Door:1|MPos:5.000,6.000,0.000|Pn:D>"_qs);
    controller.parseResponce(line);
    // Neither the door flag nor the position nor the state moved.
    const GrblControlState state = controller.getState();
    QCOMPARE(controller.machineState(), GrblState::Door);
    QVERIFY(state.doorOpen);
    QVERIFY(state.safetyPause);
    QCOMPARE(QPointF(state.positionX, state.positionY), QPointF(5, 6));
}

void tst_GrblV2Controller::errorReplyCountsAsDone()
{
    Line line;
    QVERIFY(line.open());
    line.sim.refuseLines("G1X2Y2", 20);
    const QString text = u"# TOLVAR GCode Gen2.0\nG1X1Y1\nG1X2Y2\nG1X3Y3"_qs;
    QVERIFY(line.controller->addJob(Job(text, Job::Process)));
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }));
    QCOMPARE(line.sim.errorCount(), 1);
    QCOMPARE(line.sim.lines(), linesOf(text));
    QCOMPARE(line.sim.executedLines().size(), 3);
    QCOMPARE(line.sim.position(), QPointF(3, 3));
}

void tst_GrblV2Controller::lockOutErrorAfterPollIsNotAnAcknowledgement()
{
    // A peer that answers the status request with a report and a lock-out error, and job lines
    // not at all.
    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    peer.onByte('?', {"<Run|MPos:1.000,1.000,0.000|FS:0,0>\r\nerror:9\r\n"});
    Device device{QSerialPortInfo()};
    device.setPortName(peer.portName());
    QVERIFY(openPortEnd(device));
    QVERIFY(peer.waitForOpened());
    GrblV2Controller controller(&device);
    controller.setTxRxChunkSize(254, 256);
    QVERIFY(controller.addJob(Job(u"G1X1Y1\nG1X2Y2"_qs, Job::Process)));

    QElapsedTimer clock;
    clock.start();
    // Two polls, both answered with "error:9", and a third that comes after the second answer
    // was read: none of it counts.
    while (peer.received().count('?') < 3 && clock.elapsed() < 30000)
        controller.update();
    QCOMPARE(peer.receivedLines().size(), 2);
    QVERIFY(peer.received().count('?') >= 3);
    QCOMPARE(controller.currentJob()->recievedNewLineCount(), 0);

    // The same error in the streaming read answers a line.
    peer.send("error:9\r\n");
    QVERIFY(peer.waitForSent());
    // Capped like the polls above: a sanitizer build beside busy loops reads slowly.
    clock.restart();
    while (controller.currentJob()->recievedNewLineCount() == 0 && clock.elapsed() < 30000)
        controller.update();
    QCOMPARE(controller.currentJob()->recievedNewLineCount(), 1);
}

void tst_GrblV2Controller::repliesWithoutLineInFlightAreIgnored()
{
    Line line;
    QVERIFY(line.open());
    line.sim.setStalled(true);
    const QString text = mixedJob(60);
    QVERIFY(line.controller->addJob(Job(text, Job::Process)));
    // Everything the controller has written must have arrived before the stray replies go out.
    QVERIFY(line.stepUntil([&] {
        return line.sim.inFlight() > 200
               && line.sim.lines().size()
                          == line.controller->currentJob()->unrecievedNewLineCount();
    }));
    // Replies that answer nothing sent: they must not open room for more than the buffer holds.
    line.sim.send("ok\r\nerror:2\r\n");
    line.sim.setStalled(false);
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }));
    QCOMPARE(line.sim.budgetViolations(), 0);
    QCOMPARE(line.sim.lines(), linesOf(text));
}

void tst_GrblV2Controller::tildeAcknowledgesAtOnceWhenAsked()
{
    Line line;
    QVERIFY(line.open());
    line.sim.setStalled(true);
    line.controller->setIgnoreTildeNewLine(true);
    QVERIFY(line.controller->addJob(Job(u"G1X1Y1\n~G1X2Y2\nG1X3Y3"_qs, Job::Process)));
    QVERIFY(line.stepUntil([&] { return line.sim.lines().size() == 3; }));
    // The stalled machine acknowledged nothing: one line counts as done by its "~".
    QCOMPARE(line.controller->currentJob()->recievedNewLineCount(), 1);
}

void tst_GrblV2Controller::jobRetiresOnlyWhenMachineIsIdle()
{
    Line line(movingAt(400.0));
    QVERIFY(line.open());
    QVERIFY(line.controller->addJob(Job(u"G1X10Y0\nG1X10Y10"_qs, Job::Process)));
    // Both lines are planned and acknowledged long before the head has run them.
    QVERIFY(line.stepUntil([&] {
        const Job *job = line.controller->currentJob();
        return job && job->recievedNewLineCount() == 2
               && line.controller->machineState() == GrblState::Run;
    }));
    QCOMPARE(line.controller->controlMode(), GrblController::Stream);
    QCOMPARE(line.controller->queuedJobCount(), 1);
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }));
    QCOMPARE(line.sim.executedLines().size(), 2);
}

void tst_GrblV2Controller::pauseAndResumeUseRealtimeBytes()
{
    Line line(movingAt(20.0));
    QVERIFY(line.open());
    const QString text = mixedJob(150);
    QVERIFY(startJob(line, text));

    QVERIFY(line.controller->pause());
    QVERIFY(line.controller->getState().userPause);
    QVERIFY(line.sim.waitForState("Hold"));
    const qsizetype held = line.sim.lines().size();
    QVERIFY(line.stepUntil([&] { return line.controller->machineState() == GrblState::Hold; }));
    QCOMPARE(line.sim.lines().size(), held);

    line.controller->resume();
    QVERIFY(!line.controller->getState().userPause);
    QVERIFY(QTest::qWaitFor([&] { return line.sim.received().endsWith("\xA0~"); }, 10000));
    QCOMPARE(line.sim.realtimeBytes(), QByteArray("\xA0!\xA0~"));
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }, 60000));
    QCOMPARE(line.sim.lines(), linesOf(text));
    QCOMPARE(line.sim.budgetViolations(), 0);
}

namespace {

// Steps the controller until the machine has answered count more status requests, or left them
// unanswered.
bool stepPolls(Line &line, int count)
{
    const int requests = line.sim.statusRequestCount();
    return line.stepUntil([&] { return line.sim.statusRequestCount() >= requests + count; });
}

// Opens the line, has the machine leave this many status requests unanswered, streams a job into
// it (moving slowly enough to be paused in the middle of it) and pauses it there: the machine
// holds and the controller has read a report that says so, asked for after the hold.
bool pauseWhileRunning(Line &line, const QString &text, int unanswered = 0)
{
    if (!line.open())
        return false;
    line.sim.leaveStatusRequestsUnanswered(unanswered);
    if (!stepPolls(line, unanswered) || !startJob(line, text))
        return false;
    if (!line.controller->pause() || !line.sim.waitForState("Hold"))
        return false;
    return line.stepUntil([&] { return line.controller->machineState() == GrblState::Hold; })
           && stepPolls(line, 1);
}

qsizetype cycleStarts(const Line &line)
{
    return line.sim.realtimeBytes().count('~');
}

// Steps the controller through polls more status requests and checks that the job stays paused
// meanwhile: no cycle start beyond the starts sent so far, and no line sent.
void checkStaysPaused(Line &line, int polls, qsizetype starts)
{
    const int sent = line.controller->currentJob()->sendNewLineCount();
    QVERIFY(stepPolls(line, polls));
    QVERIFY(line.controller->getState().userPause);
    QCOMPARE(cycleStarts(line), starts);
    QCOMPARE(line.controller->currentJob()->sendNewLineCount(), sent);
}

// Steps the controller until the job is over, and checks that it ended resumed with every line
// of it sent once, in order.
void checkEndsResumed(Line &line, const QString &text)
{
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }, 30000));
    QVERIFY(!line.controller->getState().userPause);
    QCOMPARE(line.sim.lines(), linesOf(text));
}

// Rows for a test run with every status request answered, and after some left unanswered.
void addUnansweredRows()
{
    QTest::addColumn<int>("unanswered");
    QTest::newRow("every-request-answered") << 0;
    QTest::newRow("requests-left-unanswered-before") << 3;
}

} // namespace

void tst_GrblV2Controller::holdReportedBeforeResumeIsOver_data()
{
    QTest::addColumn<int>("lateReports");
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
    QTest::newRow("four") << 4;
    QTest::newRow("five") << 5;
}

// The machine's answers to status requests sent while it held reach the controller only after
// the user resumed: they tell of the hold that is over, not of a new one.
void tst_GrblV2Controller::holdReportedBeforeResumeIsOver()
{
    QFETCH(int, lateReports);
    Line line(movingAt(20.0));
    const QString text = mixedJob(60);
    QVERIFY(pauseWhileRunning(line, text));

    line.sim.holdReports(true);
    QVERIFY(line.stepUntil([&] { return line.sim.heldReportCount() >= lateReports; }));
    line.controller->resume();
    QVERIFY(QTest::qWaitFor([&] { return line.sim.received().endsWith("\xA0~"); }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return line.sim.stateWord() != "Hold:0"; }, 10000));
    line.sim.holdReports(false);

    checkEndsResumed(line, text);
}

void tst_GrblV2Controller::holdAnsweredBeforeTheCycleStarts_data()
{
    QTest::addColumn<int>("reportsFirst");
    QTest::newRow("one-report") << 1;
    QTest::newRow("two-reports") << 2;
}

// A stalled firmware answers a status request sent after the resume with the hold, and only then
// starts the cycle: the report tells of the resume not taken yet, not of a new hold.
void tst_GrblV2Controller::holdAnsweredBeforeTheCycleStarts()
{
    QFETCH(int, reportsFirst);
    Line line(movingAt(20.0));
    const QString text = mixedJob(60);
    QVERIFY(pauseWhileRunning(line, text));

    line.sim.delayNextCycleStart(reportsFirst);
    line.controller->resume();
    checkEndsResumed(line, text);
}

// Grbl ignores a cycle start that comes while the head still decelerates into the hold: the
// resume is carried out once the hold is complete, and the job is not shown paused meanwhile.
void tst_GrblV2Controller::resumeDuringDecelerationIsCarriedOut()
{
    Line line(movingAt(20.0));
    QVERIFY(line.open());
    const QString text = mixedJob(60);
    QVERIFY(startJob(line, text));

    line.sim.setDecelerating(true);
    QVERIFY(line.controller->pause());
    QVERIFY(line.sim.waitForState("Hold:1"));
    line.controller->resume();
    QVERIFY(QTest::qWaitFor([&] { return line.sim.received().endsWith("\xA0~"); }, 10000));
    // Still decelerating: the controller waits, neither pausing nor asking again.
    QVERIFY(line.stepUntil([&] { return line.controller->machineState() == GrblState::Hold; }));
    QVERIFY(stepPolls(line, 2));
    QCOMPARE(line.sim.stateWord(), QByteArray("Hold:1"));
    QVERIFY(!line.controller->getState().userPause);
    QCOMPARE(cycleStarts(line), 1);

    line.sim.setDecelerating(false);
    checkEndsResumed(line, text);
    QCOMPARE(cycleStarts(line), 2);
}

void tst_GrblV2Controller::holdRaisedAfterTheMachineRanIsShown_data()
{
    addUnansweredRows();
}

// Once a report has shown the machine running again after the resume, a hold is one it raised
// itself (its hold button): the first report of it shows the job paused, and the controller does
// not start the cycle the machine's user stopped.
void tst_GrblV2Controller::holdRaisedAfterTheMachineRanIsShown()
{
    QFETCH(int, unanswered);
    Line line(movingAt(30.0));
    const QString text = mixedJob(200);
    QVERIFY(pauseWhileRunning(line, text, unanswered));

    line.controller->resume();
    QVERIFY(line.stepUntil([&] { return line.controller->machineState() == GrblState::Run; }));
    line.sim.pressHoldButton();
    QVERIFY(line.stepUntil([&] { return line.controller->machineState() == GrblState::Hold; }));
    QVERIFY(line.controller->getState().userPause);
    checkStaysPaused(line, 2, 1);

    line.controller->resume();
    checkEndsResumed(line, text);
}

void tst_GrblV2Controller::holdRaisedAtTheMachineRightAfterTheResumeStays_data()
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
void tst_GrblV2Controller::holdRaisedAtTheMachineRightAfterTheResumeStays()
{
    QFETCH(double, delayMs);
    QFETCH(int, unanswered);
    QFETCH(double, decelerationMs);
    SimulatedGen2Machine::Options options = movingAt(10.0);
    options.decelerationMs = decelerationMs;
    Line line(options);
    // Long enough for the machine to be running still when its button is pressed.
    const QString text = mixedJob(120 + int(delayMs / 5.0));
    QVERIFY(pauseWhileRunning(line, text));
    // The hold is complete, and the controller has read so: the resume is one the machine takes.
    if (decelerationMs > 0.0) {
        QVERIFY(line.sim.waitForState("Hold:0"));
        QVERIFY(stepPolls(line, 1));
    }

    line.sim.pressHoldButtonAfterCycleStart(delayMs);
    line.sim.leaveStatusRequestsUnanswered(unanswered);
    line.controller->resume();
    QVERIFY(!line.controller->getState().userPause);
    QVERIFY(line.stepUntil([&] { return line.sim.holdButtonPresses() == 1; }));
    QVERIFY(line.sim.stateWord().startsWith("Hold"));
    QVERIFY(line.stepUntil([&] { return line.controller->getState().userPause; }));
    QCOMPARE(line.sim.cycleStartCount(), 1);
    QVERIFY(line.controller->getState().machineHold.startsWith(QLatin1String("Hold")));
    checkStaysPaused(line, 2, 1);
    QVERIFY(line.sim.stateWord().startsWith("Hold"));
    QCOMPARE(line.sim.cycleStartCount(), 1);

    line.controller->resume();
    QVERIFY(line.controller->getState().machineHold.isEmpty());
    checkEndsResumed(line, text);
    QCOMPARE(cycleStarts(line), 2);
}

// The machine's own cycle start ends the hold the controller took from its reports: the first
// status request after it brings the report that shows the machine running, even when older
// replies are ahead of it on the line.
void tst_GrblV2Controller::endOfTheMachinesHoldIsTakenFromThePollsOwnReport()
{
    Line line(movingAt(30.0));
    QVERIFY(line.open());
    const QString text = mixedJob(200);
    QVERIFY(startJob(line, text));
    line.sim.pressHoldButton();
    QVERIFY(line.stepUntil([&] { return line.controller->getState().userPause; }));
    QVERIFY(line.controller->getState().machineHold.startsWith(QLatin1String("Hold")));

    for (int round = 0; round < 3; ++round) {
        line.sim.pressCycleStartButton();
        QVERIFY(line.sim.waitForState("Run"));
        const int requests = line.sim.statusRequestCount();
        QVERIFY(line.stepUntil([&] { return !line.controller->getState().userPause; }));
        QVERIFY2(line.sim.statusRequestCount() <= requests + 1,
                 qPrintable(QStringLiteral("%1 requests")
                                    .arg(line.sim.statusRequestCount() - requests)));
        QVERIFY(line.controller->getState().machineHold.isEmpty());
        line.sim.pressHoldButton();
        QVERIFY(line.stepUntil([&] { return line.controller->getState().userPause; }));
    }
    line.sim.pressCycleStartButton();
    checkEndsResumed(line, text);
    QCOMPARE(cycleStarts(line), 0);
}

void tst_GrblV2Controller::machineThatStaysHeldIsShownPaused_data()
{
    addUnansweredRows();
}

// A machine that stays in its complete hold after the resume is not asked again, whatever it
// holds for: after a few polls the job shows paused, with the machine's word, and streaming
// waits for the user's next resume.
void tst_GrblV2Controller::machineThatStaysHeldIsShownPaused()
{
    QFETCH(int, unanswered);
    Line line(movingAt(20.0));
    const QString text = mixedJob(60);
    QVERIFY(pauseWhileRunning(line, text, unanswered));

    line.sim.setIgnoreCycleStart(true);
    line.controller->resume();
    QVERIFY(!line.controller->getState().userPause);
    QVERIFY(line.stepUntil([&] { return line.controller->getState().userPause; }));
    QCOMPARE(cycleStarts(line), 1);
    QCOMPARE(line.controller->getState().machineHold, QStringLiteral("Hold:0"));
    checkStaysPaused(line, 3, 1);

    line.sim.setIgnoreCycleStart(false);
    line.controller->resume();
    checkEndsResumed(line, text);
}

void tst_GrblV2Controller::safetyHold_data()
{
    QTest::addColumn<bool>("door");
    QTest::newRow("door") << true;
    QTest::newRow("chiller") << false;
}

void tst_GrblV2Controller::safetyHold()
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
    line.controller->resume();
    QVERIFY(QTest::qWaitFor([&] { return line.sim.received().endsWith("\xA0~"); }, 10000));
    QCOMPARE(line.sim.realtimeBytes(), QByteArray("\xA0~"));
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }, 20000));
    QVERIFY(!line.controller->getState().safetyPause);
    QCOMPARE(line.sim.lines(), linesOf(text));
}

void tst_GrblV2Controller::stopWaitsForBannerBounded_data()
{
    QTest::addColumn<bool>("banner");
    QTest::newRow("banner") << true;
    QTest::newRow("silent-machine") << false;
}

void tst_GrblV2Controller::stopWaitsForBannerBounded()
{
    QFETCH(bool, banner);
    SimulatedGen2Machine::Options options = movingAt(20.0);
    options.bannerOnReset = banner;
    Line line(options);
    QVERIFY(line.open());
    QVERIFY(startJob(line, mixedJob(200)));
    line.controller->pause();

    QElapsedTimer clock;
    clock.start();
    line.controller->sendStop();
    const qint64 took = clock.elapsed();
    QCOMPARE(line.sim.resetCount(), 1);
    QVERIFY(line.sim.realtimeBytes().endsWith("!\x18"));
    QCOMPARE(line.controller->queuedJobCount(), 0);
    QCOMPARE(line.controller->controlMode(), GrblController::Stop);
    QVERIFY(!line.controller->getState().userPause);
    QVERIFY(!line.controller->takeJobStoppedByFault());
    // With the banner the stop ends when it arrives; without it, at the time-out and not
    // later than a loaded machine may add.
    if (banner)
        QVERIFY2(took < GrblV2Controller::StopBannerTimeoutMs, qPrintable(QString::number(took)));
    else
        QVERIFY2(took >= GrblV2Controller::StopBannerTimeoutMs - 100
                         && took < GrblV2Controller::StopBannerTimeoutMs + 5000,
                 qPrintable(QString::number(took)));
    // Stopped in motion, the machine locks; the code it announced with the banner is kept,
    // a machine that said nothing shows an alarm of unknown code.
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }));
    QVERIFY(line.controller->getState().alarm);
    QCOMPARE(line.controller->getState().alarmCode, banner ? 3 : 0);
    QVERIFY(!line.controller->takeJobStoppedByFault());
}

void tst_GrblV2Controller::stopEndsAtBannerOfEitherForm_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("help");
    QTest::newRow("grbl") << QByteArray("Grbl") << QByteArray("['$' for help]");
    QTest::newRow("grblhal") << QByteArray("GrblHAL") << QByteArray("['$' or '$HELP' for help]");
}

void tst_GrblV2Controller::stopEndsAtBannerOfEitherForm()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, help);
    SimulatedGen2Machine::Options options;
    options.bannerName = name;
    options.bannerHelp = help;
    Line line(options);
    QVERIFY(line.open());
    // An idle machine: the banner alone answers the reset, without an alarm before it.
    QElapsedTimer clock;
    clock.start();
    line.controller->sendStop();
    const qint64 took = clock.elapsed();
    QCOMPARE(line.sim.resetCount(), 1);
    QVERIFY2(took < GrblV2Controller::StopBannerTimeoutMs, qPrintable(QString::number(took)));
    QVERIFY(!line.controller->getState().alarm);
}

void tst_GrblV2Controller::idleMachineReleasesLostAcknowledgements_data()
{
    QTest::addColumn<bool>("garbled");
    QTest::newRow("dropped") << false;
    QTest::newRow("garbled") << true;
}

void tst_GrblV2Controller::idleMachineReleasesLostAcknowledgements()
{
    QFETCH(bool, garbled);
    Line line;
    QVERIFY(line.open());
    // Two answers never arrive whole: the job would wait for them for ever.
    if (garbled)
        line.sim.garbleAcknowledgements(2);
    else
        line.sim.dropAcknowledgements(2);
    const QString text = mixedJob(30);
    const int total = int(linesOf(text).size());
    QVERIFY(line.controller->addJob(Job(text, Job::Process)));
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }, 30000));
    QCOMPARE(line.sim.executedLines().size(), total);
    QVERIFY(!line.controller->takeJobEnd());
}

void tst_GrblV2Controller::dwellKeepsTheBudget_data()
{
    QTest::addColumn<int>("buffer");
    QTest::addColumn<bool>("reportsBuffer");
    QTest::newRow("128-idle-only") << 128 << false;
    QTest::newRow("128-buffer-reported") << 128 << true;
    QTest::newRow("1024-idle-only") << 1024 << false;
    QTest::newRow("1024-buffer-reported") << 1024 << true;
}

void tst_GrblV2Controller::dwellKeepsTheBudget()
{
    QFETCH(int, buffer);
    QFETCH(bool, reportsBuffer);
    // Grbl's ring buffer behind a UART: one byte less than stated, and what does not fit is lost.
    SimulatedGen2Machine::Options options;
    options.budget = buffer;
    options.ringBuffer = true;
    options.dropOverflow = true;
    options.reportsBuffer = reportsBuffer;
    options.lineTimeMs = 0.2;
    Line line(options);
    const int budget = std::min(254, buffer - 1);
    QVERIFY(line.open(budget));
    // Connected a while before the job, as in the program: the machine has been seen empty.
    QVERIFY(line.stepUntil([&] { return line.sim.statusRequestCount() >= 2; }));

    // The machine reports Idle through a dwell longer than the silence after which answers
    // count as lost, with a full budget of lines waiting behind it; some lines are refused.
    QStringList lines{QStringLiteral("# TOLVAR GCode Gen2.0"), QStringLiteral("G90"),
                      QStringLiteral("M8"), QStringLiteral("G4 P3")};
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("G1X%1.25Y%2.5S%3").arg(i % 90).arg(i % 70).arg((i % 10) * 100 + 5);
    const QString text = lines.join(QLatin1Char('\n'));
    line.sim.refuseLines("S305", 20);
    QVERIFY(line.controller->addJob(Job(text, Job::Process)));
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }, 60000));

    QCOMPARE(line.sim.droppedBytes(), 0);
    QCOMPARE(line.sim.budgetViolations(), 0);
    QVERIFY2(line.sim.maxInFlight() <= budget, qPrintable(QString::number(line.sim.maxInFlight())));
    QCOMPARE(line.sim.lines(), linesOf(text));
    QCOMPARE(line.sim.errorCount(), 20);

    // The reason counts exactly what the machine refused, from the first refused line on.
    const std::optional<JobEnd> end = line.controller->takeJobEnd();
    QVERIFY(end);
    QCOMPARE(end->reason(), JobEnd::LinesRefused);
    QCOMPARE(end->refusedLineCount(), 20);
    QCOMPARE(end->firstRefusal(), QStringLiteral("error:20"));
    QCOMPARE(end->firstRefusedLine(), int(linesOf(text).indexOf("G1X3.25Y3.5S305")) + 1);
}

void tst_GrblV2Controller::alarmStopsJob_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("alarm-during-job") << true;
    QTest::newRow("machine-found-locked") << false;
}

void tst_GrblV2Controller::alarmStopsJob()
{
    QFETCH(bool, announced);
    const SimulatedGen2Machine::Options options = movingAt(20.0);
    Line line(options);
    QVERIFY(line.open());
    if (!announced) {
        line.sim.raiseAlarm(2);
        QVERIFY(line.stepUntil([&] { return line.controller->getState().alarm; }));
        line.sim.clearRecords();
    }
    QVERIFY(line.controller->addJob(Job(mixedJob(200), Job::Process)));
    if (announced) {
        QVERIFY(line.stepUntil([&] { return line.sim.lines().size() > 10; }));
        line.sim.raiseAlarm(1);
    }
    QVERIFY(line.stepUntil([&] { return line.controller->queuedJobCount() == 0; }));
    QVERIFY(line.controller->takeJobStoppedByFault());
    const GrblControlState state = line.controller->getState();
    QVERIFY(state.alarm);
    QCOMPARE(state.alarmCode, announced ? 1 : 2);
    // Streaming ends: a locked machine would answer every further line with an error. Lines
    // written before the alarm was seen may still be on their way, no more than the machine's
    // receive buffer holds.
    const qsizetype sent = line.sim.lines().size();
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }));
    for (int i = 0; i < 50; ++i)
        line.controller->update();
    const QList<QByteArray> lines = line.sim.lines();
    qsizetype late = 0;
    for (qsizetype i = sent; i < lines.size(); ++i)
        late += lines.at(i).size() + 1;
    QVERIFY2(late <= options.budget,
             qPrintable(QString::number(late) + QStringLiteral(" characters after the alarm")));
    QVERIFY(sent < 100);
}

void tst_GrblV2Controller::homingRunsWhileLocked()
{
    Line line;
    QVERIFY(line.open());
    line.sim.raiseAlarm(9);
    QVERIFY(line.stepUntil([&] { return line.controller->getState().alarm; }));
    // Homing is how a locked machine comes back; it is not stopped by the alarm it clears.
    QVERIFY(line.controller->addJob(Job(u"$H"_qs, Job::Maintenance)));
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }));
    QVERIFY(!line.controller->takeJobStoppedByFault());
    QVERIFY(line.stepUntil([&] { return !line.controller->getState().alarm; }));
    QCOMPARE(line.sim.executedLines(), (QList<QByteArray>{"$H"}));
    // A head move the locked machine refuses ends all the same.
    line.sim.raiseAlarm(1);
    QVERIFY(line.stepUntil([&] { return line.controller->getState().alarm; }));
    QVERIFY(line.controller->addJob(Job(u"$J=X1.00Y1.00F500"_qs, Job::Maintenance)));
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }));
    QCOMPARE(line.sim.errorCount(), 1);
}

QTEST_GUILESS_MAIN(tst_GrblV2Controller)
#include "tst_grblv2controller.moc"

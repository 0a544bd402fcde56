#include <support/gen2line.h>

#include <algorithm>
#include <optional>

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

    // The same error in the streaming read answers a line. A busy computer may let a poll fall
    // due first, whose read takes the error as the poll's: it is sent again after each poll
    // until a streaming read has it. The reports answer alone from now on, so that every error
    // on the line is one of these, each sent after the report that follows the one before: one
    // line is answered, exactly. Capped like the polls above: a sanitizer build beside busy
    // loops reads slowly.
    peer.clearRules();
    peer.onByte('?', {"<Run|MPos:1.000,1.000,0.000|FS:0,0>\r\n"});
    // A report asked for under the old rule, with its error, is read before the first error.
    const qsizetype asked = peer.received().count('?');
    while (peer.received().count('?') == asked && clock.elapsed() < 30000)
        controller.update();
    QCOMPARE(controller.currentJob()->recievedNewLineCount(), 0);
    clock.restart();
    qsizetype polls = -1;
    while (controller.currentJob()->recievedNewLineCount() == 0 && clock.elapsed() < 30000) {
        if (const qsizetype seen = peer.received().count('?'); seen != polls) {
            polls = seen;
            peer.send("error:9\r\n");
            QVERIFY(peer.waitForSent());
        }
        controller.update();
    }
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
    // The "~" of the job's own line is asked for.
    line.sim.permitResume();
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

void tst_GrblV2Controller::stopWaitsForBannerBounded_data()
{
    QTest::addColumn<bool>("banner");
    QTest::newRow("banner") << true;
    QTest::newRow("silent-machine") << false;
}

// The stop waits for the machine's banner on a clock of the test's: it stands still until the
// machine has said all it will (the banner, or at once for a silent machine) and moves on at
// every later look. A stop that ends at the banner returns before the clock has reached the
// time-out; one that waits in vain returns at the first look past it. A stop that looks on
// past it would never return: the port closes under it, and the count of looks tells.
void tst_GrblV2Controller::stopWaitsForBannerBounded()
{
    QFETCH(bool, banner);
    SimulatedGen2Machine::Options options = movingAt(20.0);
    options.bannerOnReset = banner;
    Line line(options);
    QVERIFY(line.open());
    line.sim.keepMovingUntilHeld();
    QVERIFY(startJob(line, mixedJob(200)));
    line.controller->pause();

    constexpr qint64 Timeout = GrblV2Controller::StopBannerTimeoutMs;
    // Fine steps after the banner: it must stay unread for a hundred looks before a stop that
    // takes it could time out.
    const qint64 step = banner ? Timeout / 100 : Timeout / 6;
    qint64 now = 1000;
    std::optional<qint64> start;
    qint64 last = 0;
    int looksPastTimeout = 0;
    line.controller->setClock([&] {
        last = now;
        if (!start)
            start = now;
        if (now - *start >= Timeout && ++looksPastTimeout > 3)
            line.device.close();
        if (!banner || line.sim.bannerSent())
            now += step;
        return last;
    });
    line.controller->sendStop();
    QVERIFY(start);
    QCOMPARE(line.sim.resetCount(), 1);
    QVERIFY(line.sim.realtimeBytes().endsWith("!\x18"));
    if (banner) {
        QVERIFY2(last - *start < Timeout, qPrintable(QString::number(last - *start)));
        QCOMPARE(looksPastTimeout, 0);
    } else {
        QCOMPARE(last - *start, Timeout);
        QCOMPARE(looksPastTimeout, 1);
    }
    QVERIFY(line.device.isOpen());
    QCOMPARE(line.controller->queuedJobCount(), 0);
    QCOMPARE(line.controller->controlMode(), GrblController::Stop);
    QVERIFY(!line.controller->getState().userPause);
    QVERIFY(!line.controller->takeJobStoppedByFault());
    // Stopped in motion, the machine locks; the code it announced with the banner is kept,
    // a machine that said nothing shows an alarm of unknown code from its next report.
    QVERIFY(line.stepUntil([&] { return line.isIdle() && line.controller->getState().alarm; }));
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

/*
 * Drives a GrblV1Controller against a simulated machine at the other end of a port, then compares
 * what the machine recorded with what the controller believes. Controller and test share one
 * thread, so streaming, polling and reply handling advance through repeated update() calls. A test
 * opens the line first, because the controller does not exist before that; it then queues a job
 * and steps until a condition holds. Stalling the machine withholds its acknowledgements, which
 * freezes the lines in flight so that the counters can be checked exactly. One test skips the port
 * and feeds reply lines straight to the parser.
 */
#include <machine/grblv1controller.h>
#include <machine/job.h>

#include <support/pseudoterminal.h>
#include <support/simulatedgen1machine.h>
#include <support/streamingline.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

namespace {

// A controller on the test thread, talking to a simulated Gen1 machine through a real port.
struct Line : StreamingLine<GrblV1Controller, SimulatedGen1Machine>
{
    using StreamingLine::StreamingLine;

    // Must succeed before `controller` is used, since it is created here. The return value also
    // tells whether the expected greeting came. `budget` is the most characters, newlines
    // included, that may be unacknowledged at once; `mode` lets a test open a port that cannot
    // write.
    bool open(int budget = 64, QIODevice::OpenMode mode = QIODevice::ReadWrite)
    {
        if (!sim.isValid())
            return false;
        device.setPortName(sim.portName());
        if (!openPortEnd(device, mode) || !sim.waitForOpened())
            return false;
        // Discovery reads the greeting before a controller exists.
        QByteArray greeting;
        QElapsedTimer clock;
        clock.start();
        // The greeting may arrive in pieces, so reading goes on until a newline is seen. Waiting
        // in slices of 50 ms keeps a silent machine from holding the test much longer than two
        // seconds.
        while (!greeting.contains('\n') && clock.elapsed() < 2000) {
            device.waitForReadyRead(50);
            greeting += device.readAll();
        }
        // The name is set before the controller is built on the device. It shows up in the
        // controller's state and decides whether the drawer letter "M" counts.
        device.setGrblName(QStringLiteral("TolvarLaserMini"));
        controller = std::make_unique<GrblV1Controller>(&device);
        controller->setTxRxChunkSize(budget, 256);
        return greeting.startsWith("# TolvarLaserMini");
    }

    // A fixed number of updates, for showing that something does not happen; there is no condition
    // to wait for in that case.
    void steps(int count)
    {
        for (int i = 0; i < count; ++i)
            controller->update();
    }
};

// Lines of 6 to about 40 characters, as a job holds them.
QString mixedJob(int lineCount)
{
    return ::mixedJob({QStringLiteral("# TOLVAR GCode Gen1.0"), QStringLiteral("~M96X400Y800")},
                      QStringLiteral(" S0 G0X%1.125Y%2.875"), QStringLiteral("G0X0.00Y0.00 S0"),
                      lineCount);
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// its namesake, which then runs once per row and reads the columns with QFETCH. Column names and
// types must match on both sides.
class tst_GrblV1Controller : public QObject
{
    Q_OBJECT

private slots:
    void wholeJobStreamsWithinBudget_data();
    void wholeJobStreamsWithinBudget();
    void nextLineWaitsForRoomInBudget();
    void lineThatFillsBudgetIsRefused_data();
    void lineThatFillsBudgetIsRefused();
    void positionReportsDoNotAcknowledge();
    void replyLinesSetFlags_data();
    void replyLinesSetFlags();
    void unexpectedRepliesLeaveCountersSound();
    void pauseWithholdsLinesAndResumeInvalidatesPosition();
    void stopSendsBangAndClearsPause();
    void machineSideStopDropsQueue();
    void lostAcknowledgementIsReleased();
    void maintenanceJobEndsWithoutWaitingForRest();
    void returnToOriginInvalidatesPosition();
    void persistentWriteFailureStopsJob();
};

void tst_GrblV1Controller::wholeJobStreamsWithinBudget_data()
{
    QTest::addColumn<int>("budget");
    QTest::addColumn<double>("lineTimeMs");
    QTest::newRow("budget-64-instant") << 64 << 0.0;
    QTest::newRow("budget-64-slow-machine") << 64 << 1.0;
    // Slow enough that a controller held up on a busy computer still gets ahead of it.
    QTest::newRow("budget-4095-slow-machine") << 4095 << 5.0;
}

void tst_GrblV1Controller::wholeJobStreamsWithinBudget()
{
    QFETCH(int, budget);
    QFETCH(double, lineTimeMs);

    // The simulated machine gets the same budget as the controller, so its count of violations
    // measures the limit the controller was told to keep.
    Line line({"TolvarLaserMini", "1.23", budget, lineTimeMs, 0});
    QVERIFY(line.open(budget));
    const QString text = mixedJob(400);
    QVERIFY(line.controller->addJob(Job(text, Job::Process)));
    QCOMPARE(line.controller->controlMode(), GrblV1Controller::Stream);

    // The job ends once the machine reports its head at rest.
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }, 20000));
    // Lines are compared in order as well as by content, so a lost, repeated or swapped line fails
    // here. The size check after it counts two bytes for each status request.
    QCOMPARE(line.sim.jobLines(), linesOf(text));
    // Nothing but the job and the status requests went out.
    QCOMPARE(line.sim.received().size(),
             line.sim.jobBytes() + 2 * qsizetype(line.sim.statusRequestCount()));
    QCOMPARE(line.sim.budgetViolations(), 0);
    // With the lower bound below, the peak on a slow machine is held to a band: 20 to 64
    // characters for a budget of 64, 4051 to 4095 for 4095. The 45 leaves room for one longest
    // line and its newline, which may have to wait just short of the limit.
    QVERIFY(line.sim.maxInFlight() <= budget);
    // A machine slower than the line gets its buffer filled, not merely respected.
    if (lineTimeMs > 0.0)
        QVERIFY(line.sim.maxInFlight() > budget - 45);
    QCOMPARE(line.controller->queuedJobCount(), 0);
    // A process job needs at least one position report before it can end, so a count of zero would
    // mean it ended on acknowledgements alone.
    QVERIFY(line.sim.statusRequestCount() >= 1);
}

void tst_GrblV1Controller::nextLineWaitsForRoomInBudget()
{
    Line line;
    QVERIFY(line.open(64));
    // Without acknowledgements nothing sent is ever taken off the count, so the room left depends
    // on the line lengths alone.
    line.sim.setStalled(true);
    const QString twenty = QStringLiteral("G1X11111111Y22222222"); // 20 characters
    const QString thirty = QStringLiteral("G1X1111111111111Y2222222222222");
    QCOMPARE(thirty.size(), 30);
    // Each line costs its length plus a newline: 21, then 42 in flight. The third needs 31, and 42
    // + 31 = 73 is over 64, so it has to wait although the job still has lines to send.
    QVERIFY(line.controller->addJob(Job(twenty + u'\n' + twenty + u'\n' + thirty, Job::Process)));

    QVERIFY(line.stepUntil([&] { return line.sim.jobLines().size() == 2; }));
    line.steps(10);
    // 42 in flight: 30 more would reach the budget.
    QCOMPARE(line.sim.jobLines().size(), 2);
    // The two newlines are part of the count: 2 × 21 = 42, not 40.
    QCOMPARE(line.controller->currentJob()->sendedCharCount(), 42);

    line.sim.setStalled(false);
    QVERIFY(line.stepUntil([&] { return line.sim.jobLines().size() == 3; }));
    QCOMPARE(line.sim.budgetViolations(), 0);
}

void tst_GrblV1Controller::lineThatFillsBudgetIsRefused_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");
    // 63 characters and a newline make exactly 64, which is still allowed; one character more
    // could not go out even with nothing in flight.
    QTest::newRow("63-fits-with-newline") << 63 << true;
    QTest::newRow("64-can-never-go") << 64 << false;
    QTest::newRow("200-can-never-go") << 200 << false;
}

void tst_GrblV1Controller::lineThatFillsBudgetIsRefused()
{
    QFETCH(int, length);
    QFETCH(bool, accepted);

    Line line;
    QVERIFY(line.open(64));
    // The prefix has 6 characters, so padding with length - 6 zeros gives exactly the wanted
    // length, for example 57 zeros for 63. A length below 6 would not work.
    const QString longLine = u"G1X1Y1"_qs + QString(length - 6, u'0');
    const QString text = u"G0X1Y1\n"_qs + longLine + u"\nG0X0Y0"_qs;
    QCOMPARE(line.controller->addJob(Job(text, Job::Process)), accepted);
    if (!accepted) {
        // The job is refused as a whole when it is added. Its first line would fit, yet the
        // updates below must not send it, or the machine would be left with half a job.
        QCOMPARE(line.controller->queuedJobCount(), 0);
        QCOMPARE(line.controller->controlMode(), GrblV1Controller::Idle);
        QVERIFY(line.controller->lastError().contains(QString::number(length)));
        line.steps(5);
        QVERIFY(line.sim.jobLines().isEmpty());
        return;
    }
    // The long line fills the budget by itself, so it goes out only after the first line's 7
    // characters are acknowledged: 7 + 64 = 71 would be too many.
    QVERIFY(line.stepUntil([&] { return line.sim.jobLines().size() == 3; }));
    QCOMPARE(line.sim.jobLines().at(1), longLine.toUtf8());
    QCOMPARE(line.sim.budgetViolations(), 0);
}

void tst_GrblV1Controller::positionReportsDoNotAcknowledge()
{
    Line line;
    QVERIFY(line.open());
    // The stalled machine answers no line by itself, so the replies written by hand below are the
    // ones that count.
    line.sim.setStalled(true);
    QVERIFY(line.controller->addJob(Job(u"G0X1Y1\nG0X2Y2\nG0X3Y3"_qs, Job::Process)));
    QVERIFY(line.stepUntil([&] { return line.sim.jobLines().size() == 3; }));

    // Two acknowledgements and half a report in one read; the report completes in the next.
    line.sim.send("ok\nok\nX1.0");
    QVERIFY(line.stepUntil(
            [&] { return line.controller->currentJob()->recievedNewLineCount() == 2; }));
    line.sim.send("0Y2.00B\n");
    QVERIFY(line.stepUntil([&] { return line.controller->getState().positionX == 1.0; }));
    const GrblControlState state = line.controller->getState();
    QCOMPARE(state.positionY, 2.0);
    QVERIFY(state.bufferOverflow);
    // Four reply lines' worth of text would be miscounted if a report passed for an "ok". Three
    // lines sent less two acknowledged leaves one open.
    QCOMPARE(line.controller->currentJob()->recievedNewLineCount(), 2);
    QCOMPARE(line.controller->currentJob()->unrecievedNewLineCount(), 1);
}

void tst_GrblV1Controller::replyLinesSetFlags_data()
{
    QTest::addColumn<QString>("machineName");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QString>("expected"); // the flags set, by letter, in table order

    QTest::newRow("all-letters") << u"TolvarLaserMini"_qs << QStringList{u"BTNEUPLRDC"_qs}
                                 << u"BTNEUPLRDC"_qs;
    // A plain "ok" clears B, T, P, L, R, D and C, which describe the present moment, while the
    // error flags N, E and U stay set.
    QTest::newRow("plain-line-clears-all-but-sticky")
            << u"TolvarLaserMini"_qs << QStringList{u"BTNEUPLRDC"_qs, u"ok"_qs} << u"NEU"_qs;
    QTest::newRow("drawer-only-on-nibbet")
            << u"TolvarLaserMini"_qs << QStringList{u"M"_qs} << QString();
    QTest::newRow("drawer-on-nibbet") << u"NibbetLaser"_qs << QStringList{u"M"_qs} << u"M"_qs;
    // A comment must have no effect in either direction: "# BTLDC" may not set B or T from its
    // letters, nor clear the D left by the line before, as a plain line would. The row for "^"
    // checks the same.
    QTest::newRow("comment-ignored")
            << u"TolvarLaserMini"_qs << QStringList{u"D"_qs, u"# BTLDC"_qs} << u"D"_qs;
    QTest::newRow("correction-ignored")
            << u"TolvarLaserMini"_qs << QStringList{u"D"_qs, u"^ BT"_qs} << u"D"_qs;
}

void tst_GrblV1Controller::replyLinesSetFlags()
{
    QFETCH(QString, machineName);
    QFETCH(QStringList, replies);
    QFETCH(QString, expected);

    // The port is never opened here; the device serves to carry the machine name, and replies go
    // directly to the parser.
    Device device{QSerialPortInfo()};
    device.setGrblName(machineName);
    GrblV1Controller controller(&device);
    for (const QString &reply : std::as_const(replies))
        controller.parseResponce(reply);

    const GrblControlState s = controller.getState();
    QString set;
    // The order of this table fixes the order of letters in the resulting string, so the expected
    // strings in the data rows must follow it.
    const std::pair<QChar, bool> flags[]
            = {{u'B', s.bufferOverflow},     {u'T', s.transmissionError}, {u'N', s.badNumberError},
               {u'E', s.commandLetterError}, {u'U', s.unsupportedError},  {u'P', s.powerOff},
               {u'L', s.limitHit},           {u'R', s.stopRequest},       {u'D', s.doorOpen},
               {u'M', s.drawerOpen},         {u'C', s.chillerOff}};
    for (const auto &[letter, on] : flags) {
        if (on)
            set += letter;
    }
    QCOMPARE(set, expected);
    QCOMPARE(s.machineName, machineName);
}

void tst_GrblV1Controller::unexpectedRepliesLeaveCountersSound()
{
    Line line;
    QVERIFY(line.open(64));
    const QString text = mixedJob(40);
    QVERIFY(line.controller->addJob(Job(text, Job::Process)));
    // Pausing before the first update keeps every line back, so the job is current while nothing
    // is in flight and no acknowledgement can be genuine.
    QVERIFY(line.controller->pause());
    line.steps(2);
    QVERIFY(line.controller->currentJob());

    // Acknowledgements of nothing, line noise, an endless line and a stray report.
    QByteArray noise = "ok\nok\n\n\xff\xfe\x01garbage\nok";
    // The text before ends in "ok" without a newline, so these 5000 characters extend it into one
    // huge line that begins like an acknowledgement.
    noise += QByteArray(5000, 'k');
    noise += "\nX5.00Y5.00\nok\n";
    line.sim.send(noise);
    // The report comes near the end of the noise, so seeing X at 5 proves that what precedes it
    // has been read. The few updates after it take in the last "ok".
    QVERIFY(line.stepUntil([&] { return line.controller->getState().positionX == 5.0; }));
    line.steps(3);
    QCOMPARE(line.controller->currentJob()->recievedNewLineCount(), 0);
    QCOMPARE(line.controller->currentJob()->unrecievedNewLineCount(), 0);

    line.sim.setStalled(true);
    line.controller->resume();
    QVERIFY(line.stepUntil([&] { return line.sim.jobLines().size() >= 2; }));
    line.steps(5);
    const Job *job = line.controller->currentJob();
    QCOMPARE(job->recievedNewLineCount(), 0);
    // Had the stray acknowledgements been stored as credit, fewer lines would be open than were
    // sent, and the controller would later overfill the machine's buffer.
    QCOMPARE(job->unrecievedNewLineCount(), line.sim.jobLines().size());

    line.sim.setStalled(false);
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }));
    QCOMPARE(line.sim.jobLines(), linesOf(text));
    QCOMPARE(line.sim.budgetViolations(), 0);
}

void tst_GrblV1Controller::pauseWithholdsLinesAndResumeInvalidatesPosition()
{
    Line line;
    QVERIFY(line.open());
    QVERIFY(!line.controller->pause()); // nothing streams
    const QString text = mixedJob(60);
    QVERIFY(line.controller->addJob(Job(text, Job::Process)));
    QVERIFY(line.stepUntil([&] { return line.sim.jobLines().size() >= 5; }));
    QVERIFY(line.controller->pause());
    QVERIFY(line.controller->getState().userPause);

    // The machine works off what it has; polling goes on.
    const int polls = line.sim.statusRequestCount();
    // Waiting for two further polls gives lines already written time to arrive, so the count taken
    // next is steady and any growth comes from a line sent during the pause.
    QVERIFY(line.stepUntil([&] { return line.sim.statusRequestCount() >= polls + 2; }));
    const qsizetype sent = line.sim.jobLines().size();
    line.steps(5);
    QCOMPARE(line.sim.jobLines().size(), sent);
    QVERIFY(line.controller->getState().positionX != GrblV1Controller::InvalidPosition);

    line.controller->resume();
    QVERIFY(!line.controller->getState().userPause);
    // Resuming discards the known position at once, before any update. The check above made sure
    // there was a valid one to discard.
    QCOMPARE(line.controller->getState().positionX, GrblV1Controller::InvalidPosition);
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }));
    QCOMPARE(line.sim.jobLines(), linesOf(text));
}

void tst_GrblV1Controller::stopSendsBangAndClearsPause()
{
    Line line;
    QVERIFY(line.open());
    // At 20 ms a line the job lasts about two seconds, so the stop falls in the middle of it.
    line.sim.setLineTimeMs(20);
    QVERIFY(line.controller->addJob(Job(mixedJob(100), Job::Process)));
    QVERIFY(line.stepUntil([&] { return line.sim.jobLines().size() >= 3; }));
    QVERIFY(line.controller->pause());
    line.controller->sendStop();
    QVERIFY(line.sim.waitForStopBytes(1));
    // The bang has to be the last byte received: a job line after it would reach a machine that
    // was just told to stop.
    QVERIFY(line.sim.received().endsWith('!'));
    QVERIFY(!line.controller->getState().userPause);
    QCOMPARE(line.controller->controlMode(), GrblV1Controller::Stop);
    QCOMPARE(line.controller->queuedJobCount(), 0);
    line.steps(1);
    QVERIFY(line.isIdle());

    // The next job streams at once.
    line.sim.setLineTimeMs(0);
    // Old records are dropped so that the count of two below means the new job's lines alone.
    line.sim.clearRecords();
    QVERIFY(line.controller->addJob(Job(u"G0X7Y7\nG0X0Y0"_qs, Job::Process)));
    QVERIFY(line.stepUntil([&] { return line.sim.jobLines().size() == 2; }));
}

void tst_GrblV1Controller::machineSideStopDropsQueue()
{
    Line line;
    QVERIFY(line.open());
    line.sim.setLineTimeMs(20);
    QVERIFY(line.controller->addJob(Job(mixedJob(100), Job::Process)));
    // A second job waits behind the first to show that a stop by the machine empties the whole
    // queue and does not just move on to the next job.
    QVERIFY(line.controller->addJob(Job(u"G0X0Y0"_qs, Job::Maintenance)));
    QVERIFY(line.stepUntil([&] { return line.sim.jobLines().size() >= 3; }));
    line.sim.stopOnItsOwn();
    QVERIFY(line.stepUntil(
            [&] { return line.controller->controlMode() != GrblV1Controller::Stream; }));
    QCOMPARE(line.controller->queuedJobCount(), 0);
    line.steps(1);
    QVERIFY(line.isIdle());
    // The machine has stopped already, so the controller sends no stop byte of its own.
    QCOMPARE(line.sim.stopByteCount(), 0);
}

void tst_GrblV1Controller::lostAcknowledgementIsReleased()
{
    Line line;
    QVERIFY(line.open());
    line.sim.dropAcknowledgements(1);
    const QString text = u"G0X5Y5\nG0X6Y6\nG0X9Y9"_qs;
    QVERIFY(line.controller->addJob(Job(text, Job::Process)));
    QVERIFY(line.stepUntil([&] { return line.sim.executedLines().size() == 3; }));
    line.steps(5);
    // Two of three acknowledgements arrived, so the job stays open although the machine has
    // executed everything.
    QCOMPARE(line.controller->currentJob()->unrecievedNewLineCount(), 1);

    // The first report shows the head moved; after five more of a head at rest, one
    // acknowledgement is released per report.
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }, 15000));
    QVERIFY(line.sim.statusRequestCount() >= 6);
    QCOMPARE(line.sim.jobLines(), linesOf(text));
}

void tst_GrblV1Controller::maintenanceJobEndsWithoutWaitingForRest()
{
    Line line;
    QVERIFY(line.open());
    QVERIFY(line.controller->addJob(Job(u"~S0\nG0F3000\nG0X10.00Y10.00"_qs, Job::Maintenance)));
    // The limit is kept short on purpose: a maintenance job ends on its acknowledgements, and
    // waiting for a poll would overrun it.
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }, 900));
    // Gone before the first position report could have shown the head at rest.
    QCOMPARE(line.sim.statusRequestCount(), 0);
    QCOMPARE(line.sim.jobLines().size(), 3);
}

void tst_GrblV1Controller::returnToOriginInvalidatesPosition()
{
    Line line;
    QVERIFY(line.open());
    line.sim.setStalled(true);
    QVERIFY(line.controller->addJob(Job(u"~G30"_qs, Job::Process)));
    QVERIFY(line.stepUntil([&] { return line.sim.jobLines().size() == 1; }));
    QCOMPARE(line.controller->getState().positionX, GrblV1Controller::InvalidPosition);
    // While the position is unknown the head counts as moving, so nothing can take the machine for
    // being at rest before a report arrives.
    QVERIFY(line.controller->isHeadMoving(1));
    line.sim.setStalled(false);
    QVERIFY(line.stepUntil([&] { return line.isIdle(); }));
    QCOMPARE(line.controller->getState().positionX, 0.0);
}

void tst_GrblV1Controller::persistentWriteFailureStopsJob()
{
    // A port that reads but will not take a byte, while it stays open.
    Line line;
    QVERIFY(line.open(64, QIODevice::ReadOnly));
    const QRegularExpression refused(u"ReadOnly device"_qs);
    // Each call swallows one matching warning, and Qt Test fails the test if an expected one does
    // not come. The loop therefore also proves that at least MaxWriteAttempts writes were tried.
    for (int i = 0; i < GrblV1Controller::MaxWriteAttempts; ++i)
        QTest::ignoreMessage(QtWarningMsg, refused);
    QVERIFY(line.controller->addJob(Job(mixedJob(10), Job::Process)));
    line.controller->update();

    QVERIFY(line.device.isOpen());
    QVERIFY(line.controller->takeJobStoppedByFault());
    // Taking the fault clears it, so it is reported once for each stopped job.
    QVERIFY(!line.controller->takeJobStoppedByFault());
    QCOMPARE(line.controller->queuedJobCount(), 0);
    QVERIFY(line.controller->getState().transmissionError);
    QVERIFY(line.controller->lastError().contains(u"job line"_qs));
    line.controller->update();
    QVERIFY(line.isIdle());

    // The stop cannot be written either; it still ends promptly.
    for (int i = 0; i < GrblV1Controller::MaxWriteAttempts; ++i)
        QTest::ignoreMessage(QtWarningMsg, refused);
    // The stop byte goes through its own round of failing attempts, which is why the warnings were
    // announced again above.
    line.controller->sendStop();
    QCOMPARE(line.controller->controlMode(), GrblV1Controller::Stop);
}

// Provides a main() with an event loop but no GUI, so the tests run without a display. The moc
// file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_GrblV1Controller)
#include "tst_grblv1controller.moc"

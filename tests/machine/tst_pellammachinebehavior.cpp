#include <machine/connectionobserver.h>
#include <machine/device.h>
#include <machine/grblv2controller.h>
#include <machine/machine.h>
#include <machine/machinebehaviorfactory.h>
#include <machine/pellammachinebehavior.h>

#include <support/machinerig.h>
#include <support/pseudoterminal.h>
#include <support/simulatedgen2machine.h>
#include <support/simulatedportlist.h>

#include <QPointer>
#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

const QString Header = QStringLiteral("# TOLVAR GCode Gen2.0");

struct Rig : MachineRig<SimulatedGen2Machine>
{
    using MachineRig::MachineRig;

    bool start() { return MachineRig::start(true); }

    // The user's resume through the facade: the one cycle start the machine may receive for it.
    void resume()
    {
        sim.permitResume();
        machine->resume();
    }

    bool waitForLines(int count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return sim.lines().size() >= count; }, timeoutMs);
    }
};

SimulatedGen2Machine::Options slowMachine(double lineTimeMs = 15.0)
{
    SimulatedGen2Machine::Options options;
    options.lineTimeMs = lineTimeMs;
    return options;
}

QList<QByteArray> bytesOf(const QStringList &lines)
{
    QList<QByteArray> result;
    for (const QString &line : lines)
        result.append(line.toUtf8());
    return result;
}

QString longJob(int lineCount)
{
    QStringList lines{Header};
    for (int i = 0; i < lineCount; ++i)
        lines.append(QStringLiteral("G1X%1Y%2S300").arg(i % 100).arg(i % 50));
    return lines.join(QLatin1Char('\n'));
}

bool isIdle(const MachineState &s)
{
    return s.getProcessState() == MachineState::Idle;
}

enum class Fault { Alarm, RefusedLines, LineTooLong, PulledCable };
enum class Loss { Dropped, Garbled };

} // namespace

class tst_PellamMachineBehavior : public QObject
{
    Q_OBJECT

private slots:
    void factoryMakesPellam();
    void connectsWithoutCheck();
    void jobTextOnTheWire_data();
    void jobTextOnTheWire();
    void otherDialectIsRefused();
    void maintenancePrograms_data();
    void maintenancePrograms();
    void headMoveRefusedWhileJobRuns();
    void pauseResumeAndStop();
    void holdRaisedAtTheMachineAfterTheResumeStays_data();
    void holdRaisedAtTheMachineAfterTheResumeStays();
    void doorHoldIsSafetyPause();
    void alarmStopsJobAndIsPublished();
    void pulledCableEndsJob();
    void lostMachineLeavesItsStateClosed();
    void faultEndsJobWithReason_data();
    void faultEndsJobWithReason();
    void lostAcknowledgementsEndJob_data();
    void lostAcknowledgementsEndJob();
    void silentMachineIsReportedAndCarriesOn();
    void statedReceiveBufferIsHonoured_data();
    void statedReceiveBufferIsHonoured();
    void startWhileLocked();
    void staleBehaviourLeavesReopenedPortAlone();
    void shutdownDuringStopIsBounded();
};

void tst_PellamMachineBehavior::factoryMakesPellam()
{
    Device device{QSerialPortInfo()};
    device.setFirmType(FirmType::Pellam);
    std::unique_ptr<MachineBehavior> behavior(createMachineBehavior(&device, device.firmType()));
    auto *pellam = qobject_cast<PellamMachineBehavior *>(behavior.get());
    QVERIFY(pellam);
    QCOMPARE(pellam->convertToSafetyCode(u"G1X1Y1S500"_qs), u"G1X1Y1S500"_qs);
    QCOMPARE(pellam->applyUserOriginMode(u"$H\n"_qs), u"$H\n"_qs);
}

void tst_PellamMachineBehavior::connectsWithoutCheck()
{
    Rig rig;
    QVERIFY(rig.start());
    QCOMPARE(rig.machine->machineSeries(), 2);
    QCOMPARE(rig.machine->getState().connectionError(), ConnectionError::NoError);
    QTest::qWait(300);
    // The connection check sends nothing; the line carries only status requests.
    QVERIFY(rig.sim.lines().isEmpty());
}

void tst_PellamMachineBehavior::jobTextOnTheWire_data()
{
    QTest::addColumn<QString>("gcode");
    QTest::addColumn<QPointF>("userOrigin"); // (0, 0): off
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("ends-with-homing")
            << Header + u"\nG1X10Y10S500\nM2"_qs << QPointF()
            << QStringList{Header, u"G1X10Y10S500"_qs, u"M2"_qs, u"$H"_qs};
    QTest::newRow("user-origin-replaces-homing")
            << Header + u"\n$H\nG1X1Y1S10\nM2"_qs << QPointF(12.5, 30)
            << QStringList{Header, u"$J=X12.50Y30.00F5500"_qs, u"G1X1Y1S10"_qs, u"M2"_qs,
                           u"$J=X12.50Y30.00F5500"_qs};
}

void tst_PellamMachineBehavior::jobTextOnTheWire()
{
    QFETCH(QString, gcode);
    QFETCH(QPointF, userOrigin);
    QFETCH(QStringList, expected);

    Rig rig;
    QVERIFY(rig.start());
    if (!userOrigin.isNull()) {
        rig.machine->setUserOriginMode(true, userOrigin.x(), userOrigin.y());
        // Home first, then jog to the user origin; the two runs end as one.
        QVERIFY(rig.finished->wait(8000));
        QVERIFY(QTest::qWaitFor([&] { return rig.sim.executedLines().size() == 2; }, 3000));
        QCOMPARE(rig.sim.lines(), (QList<QByteArray>{"$H", "$J=X12.50Y30.00F5500"}));
        QCOMPARE(rig.sim.position(), userOrigin);
        rig.finished->clear();
    }
    rig.sim.clearRecords();
    rig.rates->clear();

    rig.machine->processStart(gcode);
    QVERIFY(rig.finished->wait(8000));
    QCOMPARE(rig.sim.lines(), bytesOf(expected));
    QCOMPARE(rig.rates->first().at(0).toDouble(), 0.0);
    QVERIFY(rig.lastRatesAre(1.0, 1.0, 0));
    // Finished means the machine ran it all and stands idle.
    QCOMPARE(rig.sim.executedLines().size(), expected.size());
    QVERIFY(rig.waitForState(isIdle));
    QCOMPARE(rig.sim.budgetViolations(), 0);
}

void tst_PellamMachineBehavior::otherDialectIsRefused()
{
    Rig rig;
    QVERIFY(rig.start());
    rig.machine->processStart(u"# TOLVAR GCode Gen1.0\n# Gen2\nG1X5Y5"_qs);
    rig.machine->processStart(Header + u"\nG1X3Y3S1"_qs);
    QVERIFY(rig.finished->wait(8000));
    QCOMPARE(rig.sim.lines(), (QList<QByteArray>{Header.toUtf8(), "G1X3Y3S1", "$H"}));
}

void tst_PellamMachineBehavior::maintenancePrograms_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("go-to-origin") << u"origin"_qs << QStringList{u"$H"_qs};
    QTest::newRow("move-to") << u"move"_qs << QStringList{u"$J=X0.00Y0.00F1200"_qs};
    QTest::newRow("move-rect") << u"rect"_qs
                               << QStringList{
                                          u"$J=X10.00Y20.00F3000"_qs, u"$J=X40.00Y20.00F3000"_qs,
                                          u"$J=X40.00Y60.00F3000"_qs, u"$J=X10.00Y60.00F3000"_qs,
                                          u"$J=X10.00Y20.00F3000"_qs};
    QTest::newRow("air-assist-on") << u"air-on"_qs << QStringList{u"M8"_qs};
    QTest::newRow("air-assist-off") << u"air-off"_qs << QStringList{u"M9"_qs};
}

void tst_PellamMachineBehavior::maintenancePrograms()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, expected);

    Rig rig;
    QVERIFY(rig.start());
    if (operation == u"origin"_qs)
        rig.machine->goToOrigin();
    else if (operation == u"move"_qs)
        rig.machine->moveTo(QPointF(0, 0), 1200);
    else if (operation == u"rect"_qs)
        rig.machine->moveRect(QRectF(10, 20, 30, 40), 3000);
    else
        rig.machine->runAirAssist(operation == u"air-on"_qs);
    QVERIFY(rig.waitForState([](const MachineState &s) {
        return s.getProcessState() == MachineState::Maintenance;
    }));
    // The end may have come while the state was awaited.
    QTRY_COMPARE_WITH_TIMEOUT(rig.finished->size(), 1, 15000);
    QVERIFY(rig.lastRatesAre(1.0, 1.0, 0));
    QCOMPARE(rig.sim.lines(), bytesOf(expected));
    QCOMPARE(rig.sim.isAirAssistOn(), operation == u"air-on"_qs);
}

void tst_PellamMachineBehavior::headMoveRefusedWhileJobRuns()
{
    Rig rig(slowMachine());
    QVERIFY(rig.start());
    rig.machine->processStart(longJob(100));
    rig.machine->goToOrigin();
    rig.machine->runAirAssist(true);
    QVERIFY(rig.waitForLines(10));
    rig.machine->processStop();
    QVERIFY(QTest::qWaitFor([&] { return rig.sim.resetCount() == 1; }, 5000));
    const QList<QByteArray> lines = rig.sim.lines();
    QVERIFY(!lines.contains("$H"));
    QVERIFY(!lines.contains("M8"));
}

void tst_PellamMachineBehavior::pauseResumeAndStop()
{
    Rig rig(slowMachine(10.0));
    QVERIFY(rig.start());
    const QString job = longJob(400);
    rig.sim.keepMovingUntilHeld();
    rig.machine->processStart(job);
    QVERIFY(rig.waitForLines(20));

    rig.machine->pause();
    QVERIFY(rig.waitForState([](const MachineState &s) { return s.isUserPause(); }));
    QVERIFY(rig.sim.waitForState("Hold"));
    const QList<QByteArray> executed = rig.sim.executedLines();
    // Resumed before a status report has shown the hold: the machine still goes on.
    QTest::qWait(100);
    QCOMPARE(rig.sim.executedLines(), executed);
    QCOMPARE(rig.machine->getState().getProcessState(), MachineState::Processing);

    rig.resume();
    QVERIFY(rig.waitForState([](const MachineState &s) { return !s.isPause(); }));
    QVERIFY(QTest::qWaitFor([&] { return rig.sim.executedLines().size() > executed.size() + 10; },
                            5000));

    rig.machine->processStop();
    QVERIFY(QTest::qWaitFor([&] { return rig.sim.resetCount() == 1; }, 5000));
    QVERIFY(rig.sim.realtimeBytes().endsWith("!\x18"));
    QVERIFY(rig.waitForState(isIdle));
    const qsizetype stoppedAt = rig.sim.lines().size();
    QVERIFY(stoppedAt < 400);
    // A stop is no finished job.
    QVERIFY(!rig.finished->wait(1500));
    QCOMPARE(rig.sim.lines().size(), stoppedAt);
    QCOMPARE(rig.sim.budgetViolations(), 0);
}

void tst_PellamMachineBehavior::holdRaisedAtTheMachineAfterTheResumeStays_data()
{
    QTest::addColumn<double>("delayMs");
    QTest::addColumn<int>("unanswered");
    QTest::addColumn<double>("decelerationMs");
    QTest::newRow("at-once") << 0.0 << 0 << 0.0;
    QTest::newRow("after-100-ms") << 100.0 << 0 << 0.0;
    QTest::newRow("after-250-ms-decelerating") << 250.0 << 0 << 120.0;
    QTest::newRow("after-150-ms-2-unanswered") << 150.0 << 2 << 0.0;
    QTest::newRow("after-300-ms-3-unanswered-decelerating") << 300.0 << 3 << 120.0;
}

// The user resumes through the facade, the machine takes it and its operator holds it again at
// the machine before a report has shown it running. The program never starts that cycle: the
// job shows paused, with the machine's word, until the user resumes again.
void tst_PellamMachineBehavior::holdRaisedAtTheMachineAfterTheResumeStays()
{
    QFETCH(double, delayMs);
    QFETCH(int, unanswered);
    QFETCH(double, decelerationMs);
    SimulatedGen2Machine::Options options = slowMachine(10.0);
    options.decelerationMs = decelerationMs;
    Rig rig(options);
    QVERIFY(rig.start());
    const int lineCount = 150 + int(delayMs / 5.0);
    rig.sim.keepMovingUntilHeld();
    rig.machine->processStart(longJob(lineCount));
    QVERIFY(rig.waitForLines(20));

    rig.machine->pause();
    QVERIFY(rig.waitForState([](const MachineState &s) { return s.isUserPause(); }));
    QVERIFY(rig.sim.waitForState("Hold:0"));
    // Two reports of the complete hold reach the behaviour: the resume is one the machine takes.
    const int requests = rig.sim.statusRequestCount();
    QVERIFY(QTest::qWaitFor([&] { return rig.sim.statusRequestCount() >= requests + 2; }, 15000));

    rig.sim.pressHoldButtonAfterCycleStart(delayMs);
    rig.sim.leaveStatusRequestsUnanswered(unanswered);
    rig.resume();
    QVERIFY(QTest::qWaitFor([&] { return rig.sim.holdButtonPresses() == 1; }, 15000));
    QVERIFY(rig.sim.stateWord().startsWith("Hold"));
    QVERIFY(rig.waitForState([](const MachineState &s) {
        return s.isUserPause() && s.machineHold().startsWith(QLatin1String("Hold"));
    }));
    const qsizetype executed = rig.sim.executedLines().size();
    const int later = rig.sim.statusRequestCount();
    QVERIFY(QTest::qWaitFor([&] { return rig.sim.statusRequestCount() >= later + 2; }, 15000));
    QVERIFY(rig.machine->getState().isUserPause());
    QCOMPARE(rig.sim.cycleStartCount(), 1);
    QCOMPARE(rig.sim.executedLines().size(), executed);

    rig.resume();
    QVERIFY(rig.finished->wait(20000));
    QVERIFY(!rig.machine->getState().isPause());
    QCOMPARE(rig.sim.cycleStartCount(), 2);
    // Every line ran once, with the two the behaviour adds around a job.
    QCOMPARE(rig.sim.executedLines().size(), lineCount + 2);
}

void tst_PellamMachineBehavior::doorHoldIsSafetyPause()
{
    Rig rig(slowMachine(10.0));
    QVERIFY(rig.start());
    rig.machine->processStart(longJob(150));
    QVERIFY(rig.waitForLines(20));
    rig.sim.setDoorOpen(true);
    QVERIFY(rig.waitForState(
            [](const MachineState &s) { return s.isSafetyPause() && s.isDoorOpen(); }));
    QVERIFY(rig.machine->getState().isPause());
    rig.sim.setDoorOpen(false);
    rig.resume();
    QVERIFY(rig.finished->wait(10000));
    QVERIFY(!rig.machine->getState().isPause());
    QCOMPARE(rig.sim.executedLines().size(), 152);
}

void tst_PellamMachineBehavior::alarmStopsJobAndIsPublished()
{
    Rig rig(slowMachine(10.0));
    QVERIFY(rig.start());
    QSignalSpy states(rig.machine.get(), &Machine::machineStateDidUpdated);
    rig.machine->processStart(longJob(400));
    QVERIFY(rig.waitForLines(20));
    rig.sim.raiseAlarm(1);

    QVERIFY(rig.waitForState(
            [](const MachineState &s) { return s.isAlarm() && isIdle(s) && s.isConnect(); }));
    QCOMPARE(rig.machine->getState().alarmCode(), 1);
    const qsizetype sent = rig.sim.lines().size();
    // The job is over, not finished: nothing more is streamed into the locked machine. Lines
    // written before the alarm was seen may still be on their way, no more than the machine's
    // receive buffer holds; a stream that went on would pass that within the wait.
    QVERIFY(!rig.finished->wait(1500));
    const QList<QByteArray> lines = rig.sim.lines();
    qsizetype late = 0;
    for (qsizetype i = sent; i < lines.size(); ++i)
        late += lines.at(i).size() + 1;
    QVERIFY2(late <= SimulatedGen2Machine::Options().budget,
             qPrintable(QString::number(late) + QStringLiteral(" characters after the alarm")));
    QVERIFY(rig.sim.errorCount() < 20);

    // Homing unlocks it; the alarm leaves the published state.
    rig.machine->goToOrigin();
    QVERIFY(rig.finished->wait(5000));
    QVERIFY(rig.waitForState([](const MachineState &s) { return !s.isAlarm(); }));
}

void tst_PellamMachineBehavior::pulledCableEndsJob()
{
    Rig rig(slowMachine(10.0));
    QVERIFY(rig.start());
    rig.machine->processStart(longJob(300));
    QVERIFY(rig.waitForLines(10));
    rig.sim.hangUp();
    QVERIFY(rig.disconnected->wait(5000));
    QVERIFY(!rig.machine->isConnected());
    QVERIFY(rig.sim.lines().size() < 300);
    QVERIFY(rig.finished->isEmpty());
}

// The machine dies in the middle of a job: the loss is reported, and the last state published
// says so too (port closed, no job), for whatever shows the machine's state.
void tst_PellamMachineBehavior::lostMachineLeavesItsStateClosed()
{
    QList<MachineState> published; // outlives the machine that fills it
    Rig rig(slowMachine(10.0));
    QVERIFY(rig.start());
    connect(rig.machine.get(), &Machine::machineStateDidUpdated, this,
            [&] { published << rig.machine->getState(); });
    rig.machine->processStart(longJob(300));
    QVERIFY(rig.waitForLines(10));
    QVERIFY(rig.waitForState([](const MachineState &s) {
        return s.isConnect() && s.getProcessState() == MachineState::Processing;
    }));

    rig.sim.hangUp();
    QVERIFY(rig.waitForFailure());
    QCOMPARE(rig.lastFailure().reason(), JobEnd::ConnectionLost);
    // Whatever was still on its way from the machine that went does not come after.
    QTest::qWait(500);
    QVERIFY(!rig.machine->isConnected());
    QVERIFY(!published.isEmpty());
    QVERIFY(!published.last().isConnect());
    QCOMPARE(published.last().getProcessState(), MachineState::Idle);
    QVERIFY(!rig.machine->getState().isConnect());
}

void tst_PellamMachineBehavior::faultEndsJobWithReason_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("text");

    QTest::newRow("alarm") << Fault::Alarm << int(JobEnd::Alarm) << u"alarm 2"_qs;
    // Every motion line refused: streaming goes on, but the end tells of it. Line 1 is the
    // header.
    QTest::newRow("refused-lines")
            << Fault::RefusedLines << int(JobEnd::LinesRefused)
            << u"50 lines refused by the machine; first: error:20 at line 2"_qs;
    QTest::newRow("line-too-long") << Fault::LineTooLong << int(JobEnd::LineTooLong)
                                   << u"line too long for the machine"_qs;
    QTest::newRow("pulled-cable") << Fault::PulledCable << int(JobEnd::ConnectionLost)
                                  << u"connection lost"_qs;
}

void tst_PellamMachineBehavior::faultEndsJobWithReason()
{
    QFETCH(Fault, fault);
    QFETCH(int, reason);
    QFETCH(QString, text);

    Rig rig(slowMachine(10.0));
    QVERIFY(rig.start());
    switch (fault) {
    case Fault::Alarm:
        rig.machine->processStart(longJob(400));
        QVERIFY(rig.waitForLines(20));
        rig.sim.raiseAlarm(2);
        break;
    case Fault::RefusedLines:
        rig.sim.refuseLines("S300", 20);
        rig.machine->processStart(longJob(50));
        break;
    case Fault::LineTooLong:
        rig.machine->processStart(Header + u"\nG1X1Y1"_qs + QString(300, u'0'));
        break;
    case Fault::PulledCable:
        rig.machine->processStart(longJob(400));
        QVERIFY(rig.waitForLines(20));
        rig.sim.hangUp();
        break;
    }

    QVERIFY(rig.waitForFailure());
    QCOMPARE(rig.failed->size(), 1);
    QCOMPARE(int(rig.lastFailure().reason()), reason);
    QCOMPARE(rig.lastFailure().text(), text);
    QVERIFY(isIdle(rig.machine->getState()));
    // Over, not finished: a finished job would be started again by the loop of the main window.
    QVERIFY(!rig.finished->wait(1000));
    if (fault == Fault::LineTooLong)
        QVERIFY(rig.sim.lines().isEmpty());
    if (fault == Fault::RefusedLines)
        QCOMPARE(rig.sim.errorCount(), 50);
}

void tst_PellamMachineBehavior::lostAcknowledgementsEndJob_data()
{
    QTest::addColumn<Loss>("loss");
    QTest::addColumn<int>("count");
    QTest::newRow("two-dropped") << Loss::Dropped << 2;
    QTest::newRow("two-garbled") << Loss::Garbled << 2;
    // Enough lost to fill the budget: streaming stalls until the idle machine frees it.
    QTest::newRow("dropped-until-stalled") << Loss::Dropped << 25;
}

void tst_PellamMachineBehavior::lostAcknowledgementsEndJob()
{
    QFETCH(Loss, loss);
    QFETCH(int, count);
    Rig rig(slowMachine(2.0));
    QVERIFY(rig.start());
    if (loss == Loss::Dropped)
        rig.sim.dropAcknowledgements(count);
    else
        rig.sim.garbleAcknowledgements(count);
    rig.machine->processStart(longJob(60));

    // The machine runs every line; the job ends although count answers never came.
    QVERIFY(rig.finished->wait(30000));
    QVERIFY(rig.failed->isEmpty());
    QVERIFY(rig.lastRatesAre(1.0, 1.0, 0));
    const QList<QByteArray> executed = rig.sim.executedLines();
    QCOMPARE(executed.size(), 62); // the header, 60 moves and the closing homing
    QCOMPARE(executed.last(), QByteArray("$H"));
    QCOMPARE(rig.sim.budgetViolations(), 0);
}

void tst_PellamMachineBehavior::silentMachineIsReportedAndCarriesOn()
{
    Rig rig(slowMachine(20.0));
    QVERIFY(rig.start());
    rig.machine->processStart(longJob(200));
    QVERIFY(rig.waitForLines(20));

    rig.sim.setSilent(true);
    QVERIFY(rig.waitForState([](const MachineState &s) { return s.isNotResponding(); }, 30000));
    QCOMPARE(rig.machine->getState().getProcessState(), MachineState::Processing);
    QVERIFY(rig.failed->isEmpty());

    rig.sim.setSilent(false);
    QVERIFY(rig.waitForState([](const MachineState &s) { return !s.isNotResponding(); }, 15000));
    // What the machine said while silent is lost; the job still ends, and ends whole.
    QTRY_COMPARE_WITH_TIMEOUT(rig.finished->size(), 1, 30000);
    QVERIFY(rig.failed->isEmpty());
    QCOMPARE(rig.sim.executedLines().size(), 202);
}

void tst_PellamMachineBehavior::statedReceiveBufferIsHonoured_data()
{
    QTest::addColumn<int>("buffer");
    QTest::addColumn<bool>("stated");
    QTest::addColumn<int>("ceiling");
    QTest::addColumn<bool>("ringBuffer");
    QTest::newRow("stated-128") << 128 << true << 128 << false;
    QTest::newRow("stated-128-ring-buffer") << 128 << true << 127 << true;
    QTest::newRow("stated-above-the-budget") << 1024 << true << 254 << true;
    QTest::newRow("not-stated") << 254 << false << 254 << false;
}

void tst_PellamMachineBehavior::statedReceiveBufferIsHonoured()
{
    QFETCH(int, buffer);
    QFETCH(bool, stated);
    QFETCH(int, ceiling);
    QFETCH(bool, ringBuffer);
    SimulatedGen2Machine::Options options = slowMachine(1.0);
    options.budget = buffer;
    options.statesBuffer = stated;
    options.ringBuffer = ringBuffer;
    options.dropOverflow = ringBuffer;
    Rig rig(options);
    QVERIFY(rig.start());
    // Long lines, so that a budget beyond the buffer overruns it within a few lines.
    QStringList lines{Header};
    for (int i = 0; i < 150; ++i)
        lines.append(QStringLiteral("G1X%1.125Y%2.875F3000S%3").arg(i % 90).arg(i % 70).arg(i));
    rig.machine->processStart(lines.join(QLatin1Char('\n')));
    QVERIFY(rig.finished->wait(30000));
    QCOMPARE(rig.sim.budgetViolations(), 0);
    QCOMPARE(rig.sim.droppedBytes(), 0);
    QVERIFY2(rig.sim.maxInFlight() <= ceiling, qPrintable(QString::number(rig.sim.maxInFlight())));
    QCOMPARE(rig.sim.executedLines().size(), 152);
}

void tst_PellamMachineBehavior::startWhileLocked()
{
    Rig rig(slowMachine(2.0));
    QVERIFY(rig.start());
    rig.sim.raiseAlarm(3);
    QVERIFY(rig.waitForState([](const MachineState &s) { return s.isAlarm(); }));
    rig.sim.clearRecords();

    // A job the locked machine would refuse line by line is not started, and the user is told.
    rig.machine->processStart(longJob(20));
    QVERIFY(rig.waitForFailure());
    QCOMPARE(rig.lastFailure().reason(), JobEnd::MachineLocked);
    QCOMPARE(rig.lastFailure().code(), 3);
    QVERIFY(rig.lastFailure().text().contains(u"alarm 3"_qs));
    QVERIFY(isIdle(rig.machine->getState()));
    QVERIFY(rig.sim.lines().isEmpty());

    // A job that homes first, as the generated ones do, runs: its homing unlocks the machine.
    rig.machine->processStart(Header + u"\n$H\nG1X1Y1S10\nM2"_qs);
    QVERIFY(rig.finished->wait(10000));
    QCOMPARE(rig.failed->size(), 1);
    QVERIFY(rig.sim.executedLines().contains("G1X1Y1S10"));
}

void tst_PellamMachineBehavior::staleBehaviourLeavesReopenedPortAlone()
{
    SimulatedGen2Machine first;
    SimulatedGen2Machine next;
    QVERIFY(first.isValid() && next.isValid());
    Device device{QSerialPortInfo()};
    device.setPortName(first.portName());
    QVERIFY(openPortEnd(device));
    PellamMachineBehavior behavior(&device);
    behavior.startLoop();
    QTRY_VERIFY_WITH_TIMEOUT(first.statusRequestCount() > 0, 5000);

    // Discovery hands the same device to the next machine before the old behaviour is deleted.
    device.close();
    device.setPortName(next.portName());
    QVERIFY(openPortEnd(device));
    QVERIFY(next.waitForOpened());

    QTRY_VERIFY_WITH_TIMEOUT(!behavior.isStepping(), 5000);
    // Several poll intervals: a behaviour still stepping would have asked for a status.
    QTest::qWait(4 * GrblV2Controller::PollIntervalMs);
    QCOMPARE(next.received(), QByteArray());
    // Nor does its late stop or close touch the next machine.
    behavior.processStop();
    behavior.closeDevice();
    QVERIFY(device.isOpen());
    QCOMPARE(next.received(), QByteArray());
}

void tst_PellamMachineBehavior::shutdownDuringStopIsBounded()
{
    Rig rig(slowMachine(10.0));
    rig.threadExitWaitMs = 1000;
    QVERIFY(rig.start());
    rig.machine->processStart(longJob(400));
    QVERIFY(rig.waitForLines(20));
    // A machine that does not answer the reset holds the stop for its whole time-out.
    rig.sim.setSilent(true);
    rig.machine->processStop();
    QVERIFY(QTest::qWaitFor([&] { return rig.sim.realtimeBytes().contains('\x18'); }, 5000));
    QPointer<QThread> thread = rig.machine->connectionObserver()->connectionThread();

    rig.machine.reset();
    // Ended within the wait, not left to run on after its owner.
    QVERIFY(thread.isNull());
}

QTEST_GUILESS_MAIN(tst_PellamMachineBehavior)
#include "tst_pellammachinebehavior.moc"

/*
 * Drives a machine behaviour through complete connections and checks the exact text that reaches a
 * simulated machine, next to the states, progress rates and job endings published back. In the
 * rig-based tests a call on the machine object travels to the behaviour, whose output is recorded
 * by the simulator, while signal spies collect what returns. Connecting already puts lines on the
 * record, so tests that compare or count job lines clear the records after the start or skip those
 * lines. Three tests work without the rig: one converts text with no device, one runs the
 * behaviour on a thread of its own over a port opened for reading, and one destroys the machine
 * during its connection check.
 */
#include <machine/connectionobserver.h>
#include <machine/device.h>
#include <machine/grblv1controller.h>
#include <machine/machine.h>
#include <machine/machinebehaviorfactory.h>
#include <machine/tolvarmachinebehavior.h>

#include <support/machinerig.h>
#include <support/simulatedgen1machine.h>
#include <support/simulatedmachine.h>
#include <support/simulatedpeer.h>
#include <support/simulatedportlist.h>

#include <QPointer>
#include <QScopeGuard>
#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// First line of a job in the dialect the behaviour accepts. otherDialectIsRefused varies this text
// to get a job refused.
const QString Header = QStringLiteral("# TOLVAR GCode Gen1.0");

struct Rig : MachineRig<SimulatedGen1Machine>
{
    using MachineRig::MachineRig;

    // Hides the base class's start() and fixes its argument to false for the tests here.
    bool start() { return MachineRig::start(false); }

    // Counts the lines recorded since the last clearRecords(), so without a clear the lines of the
    // connection check count too. More lines than asked for also satisfy it.
    bool waitForLines(int count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return sim.jobLines().size() >= count; }, timeoutMs);
    }
};

QList<QByteArray> bytesOf(const QStringList &lines)
{
    QList<QByteArray> result;
    for (const QString &line : lines)
        result.append(line.toUtf8());
    return result;
}

// A job whose lines take the simulated machine a while.
QString longJob(int lineCount)
{
    // The result holds lineCount moves plus the header. Coordinates wrap by remainder: i = 120
    // gives G1X20Y20S300. X differs between neighbouring lines, so no move stays in place.
    QStringList lines{Header};
    for (int i = 0; i < lineCount; ++i)
        lines.append(QStringLiteral("G1X%1Y%2S300").arg(i % 100).arg(i % 50));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class tst_TolvarMachineBehavior : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the function ending in _data first and then calls the test of the same name
    // once for each row.
    void factoryMakesTolvarForGen1Kinds_data();
    void factoryMakesTolvarForGen1Kinds();
    void connectionCheck_data();
    void connectionCheck();
    void jobTextOnTheWire_data();
    void jobTextOnTheWire();
    void otherDialectIsRefused_data();
    void otherDialectIsRefused();
    void overlongLineRefusesJob();
    void maintenancePrograms_data();
    void maintenancePrograms();
    void safetyCodeTurnsLaserOff();
    void headMoveRefusedWhileJobRuns();
    void pauseResumeAndStop();
    void machineSideStopEndsJob();
    void automaticIntervalsPauseAndResume();
    void pulledCableEndsJob();
    void persistentWriteFailureEndsJobUnfinished();
    void shutdownDuringConnectionCheckIsBounded();
};

void tst_TolvarMachineBehavior::factoryMakesTolvarForGen1Kinds_data()
{
    // The second column says whether exactly the plain behaviour class is expected, not merely
    // some behaviour. The None row pins the fallback for a device without a known kind.
    QTest::addColumn<FirmType>("firmType");
    QTest::addColumn<bool>("tolvar");
    QTest::newRow("pyrelle-mini") << FirmType::PyrelleMini << true;
    QTest::newRow("tolvar-co2-ds") << FirmType::TolvarLaserCo2DS << true;
    QTest::newRow("none-falls-to-tolvar") << FirmType::None << true;
    QTest::newRow("nibbet-not-tolvar") << FirmType::NibbetLaser << false;
    QTest::newRow("orrin-not-tolvar") << FirmType::OrrinD << false;
}

void tst_TolvarMachineBehavior::factoryMakesTolvarForGen1Kinds()
{
    QFETCH(FirmType, firmType);
    QFETCH(bool, tolvar);
    // A default port info is enough, because this test only reads the kind back and opens no port.
    Device device{QSerialPortInfo()};
    device.setFirmType(firmType);
    // The factory's result is owned here and is declared after the device, so it is destroyed
    // before the device it was given.
    std::unique_ptr<MachineBehavior> behavior(createMachineBehavior(&device, device.firmType()));
    // The small engraver's behaviour is a Tolvar behaviour too; the plain one is meant here.
    QCOMPARE(behavior && behavior->metaObject() == &TolvarMachineBehavior::staticMetaObject,
             tolvar);
}

void tst_TolvarMachineBehavior::connectionCheck_data()
{
    QTest::addColumn<bool>("answers");
    QTest::addColumn<int>("error");
    QTest::newRow("answers-with-error-letter") << true << int(ConnectionError::NoError);
    QTest::newRow("silent-machine") << false << int(ConnectionError::NoResponse);
}

void tst_TolvarMachineBehavior::connectionCheck()
{
    QFETCH(bool, answers);
    QFETCH(int, error);

    Rig rig;
    // Set before the start, because the outcome of the check is read as soon as start() returns.
    rig.sim.setStalled(!answers);
    // The start succeeds for the silent machine too; its silence shows only as the connection
    // error in the state.
    QVERIFY(rig.start());
    QCOMPARE(int(rig.machine->getState().connectionError()), error);
    QCOMPARE(rig.machine->machineSeries(), 0);
    // Both rows expect the same two lines, so the second one goes out even when the first gets no
    // answer. These are the lines later tests clear away or skip.
    const QList<QByteArray> lines = rig.sim.jobLines();
    QVERIFY2(lines == (QList<QByteArray>{"~", "#"}), lines.join('|').constData());
    QCOMPARE(rig.sim.budgetViolations(), 0);
}

void tst_TolvarMachineBehavior::jobTextOnTheWire_data()
{
    QTest::addColumn<QString>("gcode");
    QTest::addColumn<QPointF>("userOrigin"); // (0, 0): off
    QTest::addColumn<QPoint>("driverPower");
    QTest::addColumn<QStringList>("expected");

    // The driver power goes out ahead of the header, X and Y taking the two values in order: (400,
    // 800) gives ~M96X400Y800. A closing move to the origin with S0 is added after the job's last
    // line.
    QTest::newRow("driver-power-and-closing-move")
            << Header + u"\nG1X10Y10S500"_qs << QPointF() << QPoint(400, 800)
            << QStringList{u"~M96X400Y800"_qs, Header, u"G1X10Y10S500"_qs, u"G0X0.00Y0.00 S0"_qs};
    // With a user origin of (10, 20), ~G30 turns into a move to that point, written with two
    // decimals, and the closing move goes there instead of to 0, 0. The job's trailing newline
    // produces no empty line.
    QTest::newRow("user-origin-replaces-g30")
            << Header + u"\n~G30\nG1X1Y1S10\n"_qs << QPointF(10, 20) << QPoint(400, 800)
            << QStringList{u"~M96X400Y800"_qs, Header, u"~G0X10.00Y20.00"_qs, u"G1X1Y1S10"_qs,
                           u"G0X10.00Y20.00 S0"_qs};
    // A line holding just a tilde is merged with the one after it, so "~" and "G28" arrive as the
    // single line ~G28.
    QTest::newRow("lone-tilde-joins-next-line")
            << Header + u"\n~\nG28"_qs << QPointF() << QPoint(300, 650)
            << QStringList{u"~M96X300Y650"_qs, Header, u"~G28"_qs, u"G0X0.00Y0.00 S0"_qs};
}

void tst_TolvarMachineBehavior::jobTextOnTheWire()
{
    QFETCH(QString, gcode);
    QFETCH(QPointF, userOrigin);
    QFETCH(QPoint, driverPower);
    QFETCH(QStringList, expected);

    Rig rig;
    QVERIFY(rig.start());
    // Set before the user origin, because the head moves started by setUserOriginMode() carry the
    // power line as well.
    rig.machine->setDriverPower(driverPower.x(), driverPower.y());
    // isNull() is true when both coordinates are zero, which is how a row leaves the user origin
    // off.
    if (!userOrigin.isNull()) {
        rig.machine->setUserOriginMode(true, userOrigin.x(), userOrigin.y());
        // Two head moves: to the machine's origin, then to the user's; each ends like a job.
        QVERIFY(QTest::qWaitFor([&] { return rig.finished->size() == 1; }, 5000));
        // Skips the two lines of the connection check, as the records have not been cleared yet.
        const QList<QByteArray> moves = rig.sim.jobLines().mid(2);
        const QByteArray power = "~M96X" + QByteArray::number(driverPower.x()) + 'Y'
                                 + QByteArray::number(driverPower.y());
        // Both head moves open with ~S0 and the power line; they differ only in the last line,
        // first ~G30 and then the user's point.
        QCOMPARE(moves, (QList<QByteArray>{"~S0", power, "~G30", "~S0", power, "~G0X10.00Y20.00"}));
        QVERIFY(rig.lastRatesAre(1.0, 1.0, 0));
        rig.finished->clear();
    }
    // Lines and rates of the head moves must go before the job starts: the lines are compared as a
    // whole, and the first rate has to be the job's own.
    rig.sim.clearRecords();
    rig.rates->clear();

    rig.machine->processStart(gcode);
    QVERIFY(rig.finished->wait(8000));
    QCOMPARE(rig.sim.jobLines(), bytesOf(expected));
    QVERIFY(!rig.rates->isEmpty());
    // A job publishes zero progress first and ends with both rates at 1.0.
    const QList<QVariant> first = rig.rates->first();
    QCOMPARE(first.at(0).toDouble(), 0.0);
    QCOMPARE(first.at(1).toDouble(), 0.0);
    QVERIFY(rig.lastRatesAre(1.0, 1.0, 0));
    QVERIFY(rig.waitForState(
            [](const MachineState &s) { return s.getProcessState() == MachineState::Idle; }));
    QCOMPARE(rig.sim.budgetViolations(), 0);
}

void tst_TolvarMachineBehavior::otherDialectIsRefused_data()
{
    // The second column is the dialect name the failure must report: the version for the first
    // row, the leading word of the header for the second.
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("dialect");
    QTest::newRow("second generation") << u"# TOLVAR GCode Gen2.0"_qs << u"Gen2"_qs;
    // The board's dialect calls its version Gen1 too.
    QTest::newRow("controller board") << u"# Kestro GCode Gen1.0"_qs << u"Kestro"_qs;
}

void tst_TolvarMachineBehavior::otherDialectIsRefused()
{
    QFETCH(QString, header);
    QFETCH(QString, dialect);
    Rig rig;
    QVERIFY(rig.start());
    rig.sim.clearRecords();
    QSignalSpy failed(rig.machine.get(), &Machine::processFailed);
    // The refused job holds a line and a move that the accepted job lacks, so either of them in
    // the records would show that part of it was sent.
    rig.machine->processStart(header + u"\n%[Bounds]\nG1X5Y5"_qs);
    // Commands reach the behaviour in order: the second job is the only one that runs.
    rig.machine->processStart(Header + u"\nG1X3Y3S1"_qs);
    QVERIFY(rig.finished->wait(8000));
    QCOMPARE(rig.rates->first().at(0).toDouble(), 0.0);
    QVERIFY(!rig.sim.jobLines().contains("G1X5Y5"));
    QVERIFY(!rig.sim.jobLines().contains("%[Bounds]"));
    QVERIFY(rig.sim.jobLines().contains("G1X3Y3S1"));
    // Exactly one failure: the refused job reports itself once, and the job that follows adds
    // none.
    QCOMPARE(failed.size(), 1);
    const JobEnd end = failed.first().first().value<JobEnd>();
    QCOMPARE(end.reason(), JobEnd::WrongDialect);
    QCOMPARE(end.jobDialect(), dialect);
}

void tst_TolvarMachineBehavior::overlongLineRefusesJob()
{
    Rig rig;
    QVERIFY(rig.start());
    rig.sim.clearRecords();
    QSignalSpy states(rig.machine.get(), &Machine::machineStateDidUpdated);
    // The second line is 6 + 70 = 76 characters long. The first is short and valid, yet it must
    // not be sent either: the whole job is refused before its first line goes out.
    rig.machine->startWithRawGcode(u"G1X1Y1\nG1X1Y1"_qs + QString(70, u'0'));
    // Even a refused job publishes a zero rate, which marks the point where it has been dealt
    // with.
    QVERIFY(rig.rates->wait(15000));
    QCOMPARE(rig.rates->first().at(0).toDouble(), 0.0);
    // The next publications show the job idle and nothing was sent.
    states.clear();
    QVERIFY(QTest::qWaitFor([&] { return states.size() >= 2; }, 15000));
    QCOMPARE(rig.machine->getState().getProcessState(), MachineState::Idle);
    QVERIFY(rig.sim.jobLines().isEmpty());
    // A refusal must not look like a completed job, so the test allows time for a late finish
    // signal and then expects a single failure.
    QVERIFY(!rig.finished->wait(1500));
    QCOMPARE(rig.failed->size(), 1);
    QCOMPARE(rig.lastFailure().reason(), JobEnd::LineTooLong);
}

void tst_TolvarMachineBehavior::maintenancePrograms_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("expected");
    // Common opening of the head moves: laser power zero, then the driver power, which here is 400
    // and 800 although the test sets none.
    const QStringList start{u"~S0"_qs, u"~M96X400Y800"_qs};
    QTest::newRow("go-to-origin") << u"origin"_qs << start + QStringList{u"~G30"_qs};
    // The feed line takes the speed argument, 2000, and the target (12.5, 7.25) is written with
    // two decimals. ~G90 selects absolute coordinates before the move.
    QTest::newRow("move-to") << u"move"_qs
                             << start
                                        + QStringList{u"~G90"_qs, u"S0"_qs, u"G0F2000"_qs,
                                                      u"G0X12.50Y7.25"_qs};
    // A rectangle takes five moves: to its first corner, along the other three, and back to the
    // first to close the outline.
    QTest::newRow("move-rect") << u"rect"_qs
                               << start + QStringList{u"~G90"_qs,          u"S0"_qs,
                                                      u"G0F3000"_qs,       u"G0X0.00Y0.00"_qs,
                                                      u"G0X10.00Y0.00"_qs, u"G0X10.00Y5.00"_qs,
                                                      u"G0X0.00Y5.00"_qs,  u"G0X0.00Y0.00"_qs};
}

void tst_TolvarMachineBehavior::maintenancePrograms()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, expected);

    Rig rig;
    QVERIFY(rig.start());
    rig.sim.clearRecords();
    if (operation == u"origin"_qs)
        rig.machine->goToOrigin();
    else if (operation == u"move"_qs)
        rig.machine->moveTo(QPointF(12.5, 7.25), 2000);
    else
        rig.machine->moveRect(QRectF(0, 0, 10, 5), 3000);
    // A head move shows as Maintenance rather than Processing, which tells it apart from a job.
    QVERIFY(rig.waitForState([](const MachineState &s) {
        return s.getProcessState() == MachineState::Maintenance;
    }));
    // The end of a head move is published like the end of a job; it may have come while the
    // state was awaited.
    QTRY_COMPARE_WITH_TIMEOUT(rig.finished->size(), 1, 15000);
    QVERIFY(rig.lastRatesAre(1.0, 1.0, 0));
    QCOMPARE(rig.sim.jobLines(), bytesOf(expected));
}

void tst_TolvarMachineBehavior::safetyCodeTurnsLaserOff()
{
    // No device is needed, since these three calls only turn one text into another.
    TolvarMachineBehavior behavior(nullptr);
    // Puts ~S0 in front and sets existing S values to zero: S500 at the end of a line and S12
    // before F300 both become S0, while the feed stays. A line without an S value is left as it
    // is.
    QCOMPARE(behavior.convertToSafetyCode(u"G1X1Y1S500\nG1S12F300\nG0X0Y0"_qs),
             u"~S0\nG1X1Y1S0\nG1S0F300\nG0X0Y0"_qs);
    // Without a setDriverPower() call the values are 400 and 800.
    QCOMPARE(behavior.applyParameter(u"G0X1Y1"_qs), u"~M96X400Y800\nG0X1Y1"_qs);
    // The user origin is off until it is set, so ~G30 passes through unchanged.
    QCOMPARE(behavior.applyUserOriginMode(u"~G30"_qs), u"~G30"_qs);
}

void tst_TolvarMachineBehavior::headMoveRefusedWhileJobRuns()
{
    Rig rig({"TolvarLaserMini", "1.23", 64, 15.0, 0});
    QVERIFY(rig.start());
    rig.sim.clearRecords();
    rig.machine->processStart(longJob(100));
    // Both moves are requested right after the job, while its 100 moves are still being worked
    // off.
    rig.machine->goToOrigin();
    rig.machine->moveTo(QPointF(5, 5), 1000);
    QVERIFY(rig.waitForLines(10));
    rig.machine->processStop();
    // The lines are read only once the stop has reached the machine, so the list covers the time
    // in which a wrongly accepted move could have been sent.
    QVERIFY(rig.sim.waitForStopBytes(1));
    const QList<QByteArray> lines = rig.sim.jobLines();
    // The long job consists of G1 moves and its closing move goes to 0, 0, so either text could
    // come only from one of the refused head moves.
    QVERIFY(!lines.contains("~G30"));
    QVERIFY(!lines.contains("G0X5.00Y5.00"));
}

void tst_TolvarMachineBehavior::pauseResumeAndStop()
{
    Rig rig({"TolvarLaserMini", "1.23", 64, 10.0, 0});
    QVERIFY(rig.start());
    rig.sim.clearRecords();
    const QString job = longJob(300);
    rig.machine->processStart(job);
    QVERIFY(rig.waitForLines(10));

    rig.machine->pause();
    QVERIFY(rig.waitForState([](const MachineState &s) { return s.isUserPause(); }));
    // A pause is a flag beside the process state: the job still counts as Processing.
    QCOMPARE(rig.machine->getState().getProcessState(), MachineState::Processing);
    // The machine works off what it holds; then nothing more arrives.
    QVERIFY(QTest::qWaitFor([&] { return rig.sim.inFlight() == 0; }, 15000));
    // Taken after the machine has emptied its backlog, so any later growth would mean lines were
    // sent during the pause.
    const qsizetype held = rig.sim.jobLines().size();
    QVERIFY(rig.rates->wait(10000)); // progress goes on being published
    QCOMPARE(rig.sim.jobLines().size(), held);

    rig.machine->resume();
    QVERIFY(rig.waitForState([](const MachineState &s) { return !s.isPause(); }));
    QVERIFY(rig.waitForLines(int(held) + 10));

    rig.finished->clear();
    rig.machine->processStop();
    QVERIFY(rig.sim.waitForStopBytes(1));
    QVERIFY(rig.waitForState(
            [](const MachineState &s) { return s.getProcessState() == MachineState::Idle; }));
    // Read after the state has become Idle, and compared again after the wait below to show that
    // nothing follows a stop.
    const qsizetype stoppedAt = rig.sim.jobLines().size();
    // The job is parsed again to learn its full number of lines; having sent fewer proves that the
    // stop cut it short.
    QVERIFY(stoppedAt < bytesOf(Job(job, Job::Process).lines()).size());
    // A stop is no finished job.
    QVERIFY(!rig.finished->wait(1500));
    QCOMPARE(rig.sim.jobLines().size(), stoppedAt);
    QCOMPARE(rig.sim.budgetViolations(), 0);
}

void tst_TolvarMachineBehavior::machineSideStopEndsJob()
{
    Rig rig({"TolvarLaserMini", "1.23", 64, 10.0, 0});
    QVERIFY(rig.start());
    rig.sim.clearRecords();
    rig.machine->processStart(longJob(300));
    QVERIFY(rig.waitForLines(10));
    // Here the machine ends the job itself, with no processStop() from this side.
    rig.sim.stopOnItsOwn();
    // Over, with the reason, and never reported as a finished job.
    QVERIFY(rig.waitForFailure(4000));
    QCOMPARE(rig.lastFailure().reason(), JobEnd::StoppedByMachine);
    QCOMPARE(rig.lastFailure().text(), u"stopped by the machine"_qs);
    QVERIFY(rig.waitForState(
            [](const MachineState &s) { return s.getProcessState() == MachineState::Idle; }));
    QVERIFY(!rig.finished->wait(1500));
    const qsizetype stoppedAt = rig.sim.jobLines().size();
    QVERIFY(stoppedAt < 300);
    // The program sends no stop of its own in reply to a machine that has already stopped.
    QCOMPARE(rig.sim.stopByteCount(), 0);
}

void tst_TolvarMachineBehavior::automaticIntervalsPauseAndResume()
{
    Rig rig;
    QVERIFY(rig.start());
    rig.sim.clearRecords();
    // One second of machining per run, a one second pause; each move runs ten seconds.
    rig.machine->setAutoInterval(true, 1, 1);
    rig.machine->processStart(Header + u"\nG1F600\nG1X100Y0\nG1X0Y0\nG1X100Y0\nG1X0Y0"_qs);

    QVERIFY(rig.waitForState([](const MachineState &s) { return s.isAutoIntervalPause(); }, 8000));
    // isPause() covers interval pauses as well as those asked for by the user.
    QVERIFY(rig.machine->getState().isPause());
    const qsizetype duringPause = rig.sim.jobLines().size();
    // The full job makes eight lines: driver power, header, feed, four moves and the closing move.
    // Fewer than eight means the pause came before all of them were sent, which leaves something
    // for the check after it.
    QVERIFY(duringPause < 8);
    QVERIFY(rig.waitForState([](const MachineState &s) { return !s.isAutoIntervalPause(); }, 5000));
    QVERIFY(rig.waitForLines(int(duringPause) + 1));

    // A user resume ends the next pause, now a minute long, at once: any wait well under the
    // minute shows it, and a loaded test machine needs more than a second to show anything.
    rig.machine->setAutoInterval(true, 1, 60);
    QVERIFY(rig.waitForState([](const MachineState &s) { return s.isAutoIntervalPause(); }, 8000));
    rig.machine->resume();
    QVERIFY(rig.waitForState([](const MachineState &s) { return !s.isAutoIntervalPause(); },
                             10000));
    rig.machine->processStop();
    QVERIFY(rig.sim.waitForStopBytes(1));
}

void tst_TolvarMachineBehavior::pulledCableEndsJob()
{
    Rig rig({"TolvarLaserMini", "1.23", 64, 10.0, 0});
    QVERIFY(rig.start());
    rig.machine->processStart(longJob(300));
    // The records were not cleared, so the two lines of the connection check count among these
    // ten.
    QVERIFY(rig.waitForLines(10));
    rig.sim.hangUp();
    QVERIFY(rig.disconnected->wait(5000));
    QVERIFY(!rig.machine->isConnected());
    QVERIFY(rig.sim.jobLines().size() < 300);
    // Checked without a wait: the failure must have been published by the time the disconnection
    // is seen.
    QCOMPARE(rig.failed->size(), 1);
    QCOMPARE(rig.lastFailure().reason(), JobEnd::ConnectionLost);
    QVERIFY(rig.finished->isEmpty());
}

void tst_TolvarMachineBehavior::persistentWriteFailureEndsJobUnfinished()
{
    // The behaviour on a connection thread of its own, over a port that takes no byte.
    SimulatedGen1Machine sim;
    QVERIFY(sim.isValid());
    QThread thread;
    // Lives on the connection thread and serves as the target for calls that must run there.
    QObject onThread;
    onThread.moveToThread(&thread);
    thread.start();
    Device *device = nullptr;
    TolvarMachineBehavior *behavior = nullptr;
    // Ended however the test ends: a failed check must not leave the thread to a destructor.
    const auto end = qScopeGuard([&] {
        QMetaObject::invokeMethod(
                &onThread,
                [&] {
                    delete behavior;
                    delete device;
                },
                Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    });
    // Blocks until both objects exist, so the pointers can be used here right afterwards. Creating
    // them inside the call gives them the connection thread as their own.
    QMetaObject::invokeMethod(
            &onThread,
            [&] {
                device = new Device(QSerialPortInfo());
                device->setPortName(sim.portName());
                // Opening for reading only makes writes to the port fail while the port itself
                // counts as open.
                device->open(QIODevice::ReadOnly);
                behavior = new TolvarMachineBehavior(device);
            },
            Qt::BlockingQueuedConnection);
    QVERIFY(device->isOpen());
    qRegisterMetaType<MachineState>("MachineState");
    // The spies are in place before the loop starts, so its first publications are recorded.
    QSignalSpy states(behavior, &MachineBehavior::machineStateUpdate);
    QSignalSpy rates(behavior, &MachineBehavior::processRateUpdate);
    QSignalSpy finished(behavior, &MachineBehavior::processFinished);
    QSignalSpy failed(behavior, &MachineBehavior::processFailed);

    // Caps for a loaded machine: the check alone waits half a second for a greeting.
    QMetaObject::invokeMethod(behavior, &TolvarMachineBehavior::startLoop);
    QVERIFY(states.wait(20000));
    QCOMPARE(states.last().at(0).value<MachineState>().connectionError(),
             ConnectionError::NoResponse);
    QMetaObject::invokeMethod(behavior,
                              [behavior] { behavior->processStartWithRow(u"G1X1Y1\nG1X2Y2"_qs); });
    // Waits for one state that carries both facts, the transmission error and the return to Idle,
    // since earlier states may show neither.
    QVERIFY(QTest::qWaitFor(
            [&] {
                if (states.isEmpty())
                    return false;
                const MachineState s = states.last().at(0).value<MachineState>();
                return s.isTransmissionError() && s.getProcessState() == MachineState::Idle;
            },
            20000));
    // The job did begin, as its progress was published, yet it ends as a lost connection and not
    // as finished.
    QVERIFY(!rates.isEmpty());
    QVERIFY(!finished.wait(1500));
    QVERIFY(sim.jobLines().isEmpty());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).value<JobEnd>().reason(), JobEnd::ConnectionLost);
}

void tst_TolvarMachineBehavior::shutdownDuringConnectionCheckIsBounded()
{
    // A CO2 model that greets but never answers the check: two reads of up to 3 s each.
    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    SimulatedPortList ports;
    ports.add(peer.portName(), SimulatedMachine::greetAsTolvar(peer, "TolvarLaserCo2", "1.23"));
    DiscoveryEnvironment environment = ports.environment();
    // One second is far less than the six seconds the two reads may take together, so the thread
    // can end in time only if the shutdown cuts the check short.
    environment.threadExitWaitMs = 1000;
    auto machine = std::make_unique<Machine>(&createMachineBehavior, environment);
    QSignalSpy connected(machine.get(), &Machine::connected);
    QVERIFY(connected.wait(5000));
    // Once both lines of the check have arrived the behaviour is waiting for an answer, and the
    // destruction below falls into that wait.
    QVERIFY(QTest::qWaitFor([&] { return peer.received().contains("~\n#\n"); }, 5000));
    // The guarded pointer turns null when the thread object is deleted, so it can be examined
    // after its owner is gone.
    QPointer<QThread> thread = machine->connectionObserver()->connectionThread();

    machine.reset();
    // Ended within the wait, not left to run on after its owner.
    QVERIFY(thread.isNull());
}

// Runs the tests with an event loop but without a GUI. The moc output is included below because
// the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(tst_TolvarMachineBehavior)
#include "tst_tolvarmachinebehavior.moc"

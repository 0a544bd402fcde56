#include <machine/device.h>
#include <machine/machine.h>
#include <machine/machinebehaviorfactory.h>
#include <machine/pellammachinebehavior.h>

#include <support/machinerig.h>
#include <support/simulatedgen2machine.h>
#include <support/simulatedportlist.h>

#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString Header = QStringLiteral("# TOLVAR GCode Gen2.0");

struct Rig : MachineRig<SimulatedGen2Machine>
{
    using MachineRig::MachineRig;

    bool start() { return MachineRig::start(true); }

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
    void doorHoldIsSafetyPause();
    void alarmStopsJobAndIsPublished();
    void pulledCableEndsJob();
};

void tst_PellamMachineBehavior::factoryMakesPellam()
{
    Device device{QSerialPortInfo()};
    device.setFirmType(FirmType::Pellam);
    std::unique_ptr<MachineBehavior> behavior(createMachineBehavior(&device));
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
    QVERIFY(rig.finished->wait(8000));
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

    rig.machine->resume();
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
    rig.machine->resume();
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

QTEST_GUILESS_MAIN(tst_PellamMachineBehavior)
#include "tst_pellammachinebehavior.moc"

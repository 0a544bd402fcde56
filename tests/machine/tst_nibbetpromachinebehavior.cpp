/*
 * Runs a Machine against a simulated engraver set up as the NibbetPro model and checks what
 * reaches the wire and what comes back as signals and state. A typical test builds a rig from
 * pro(), starts it, makes one request through the machine, waits for the effect, then compares the
 * simulator's record. Two records matter: events() keeps job lines, requests and the "<13>" and
 * "<11>" marks around a request in order of arrival, while commandLines() holds the requests
 * alone. Work goes on after a call returns, so an absence is checked only after something later
 * has arrived or a wait has passed.
 */
#include <machine/device.h>
#include <machine/machine.h>
#include <machine/machinebehaviorfactory.h>
#include <machine/nibbetpromachinebehavior.h>

#include <support/engraverrig.h>

#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The "Gen2" in this line decides whether processStart takes a text: noFanWithoutPreparedJob turns
// it into "Gen1" and the job is refused.
const QString Header = QStringLiteral("# TOLVAR GCode Gen2.0");

using Reply = SimulatedEngraver::Reply;

// Sets the bytes alone and leaves the other fields at their defaults, so a caller can still change
// them, as configurationRead does with silent.
Reply says(const QByteArray &bytes)
{
    Reply reply;
    reply.bytes = bytes;
    return reply;
}

// The controller version lies within what the connection check accepts, so a rig built from this
// starts without a connection error. Tests that need another version or a lock change their own
// copy.
SimulatedEngraver::Options pro()
{
    SimulatedEngraver::Options options;
    options.model = SimulatedEngraver::Model::NibbetPro;
    options.wifiVersion = "1.2.4";
    options.controllerVersion = "1.2.1";
    return options;
}

// Gives the header and lineCount moves, with no newline after the last, so a caller that adds a
// line must add the separator too. Coordinates repeat with periods 10 and 7, which makes each move
// unique within the first 70: move 3 is G1X3Y3S300 and move 29 is G1X9Y1S300.
QString job(int lineCount)
{
    QStringList lines{Header};
    for (int i = 0; i < lineCount; ++i)
        lines.append(QStringLiteral("G1X%1Y%2S300").arg(i % 10).arg(i % 7));
    return lines.join(QLatin1Char('\n'));
}

// The position of the first event equal to what after index from; -1 when there is none.
qsizetype find(const QList<QByteArray> &events, const QByteArray &what, qsizetype from = 0)
{
    return events.indexOf(what, from);
}

// Whether the three events follow one another from index at.
bool framed(const QList<QByteArray> &events, qsizetype at, const QByteArray &request)
{
    // The lower bound also turns away the -1 that find returns for a missing event. The upper
    // bound gives false while the closing mark has not arrived yet, so the check can be polled.
    return at >= 1 && at + 1 < events.size() && events.at(at - 1) == "<13>"
           && events.at(at) == request && events.at(at + 1) == "<11>";
}

} // namespace

Q_DECLARE_METATYPE(SimulatedEngraver::Reply)

class tst_NibbetProMachineBehavior : public QObject
{
    Q_OBJECT

private slots:
    void factoryMakesNibbetPro();
    void discoveredAndRunsJobWithFan();
    void headMoveEndsWithEndOfRun();
    void stopSendsEndOfRun();
    void noFanWithoutPreparedJob();
    void refusedJobLeavesTheFanOff();
    // Qt Test calls a slot ending in _data first to fill the table for the test of the same name,
    // which then runs once per row with a new rig.
    void exhaustFan_data();
    void exhaustFan();
    void connectionCheckComparesVersion_data();
    void connectionCheckComparesVersion();
    void configurationRead_data();
    void configurationRead();
    void configurationWrite_data();
    void configurationWrite();
    void lockedMachineStandsStillUntilUnlocked();
    void captureAsksForItsOwnCamera();
};

void tst_NibbetProMachineBehavior::factoryMakesNibbetPro()
{
    Device device{QSerialPortInfo()};
    // Declared after device, so it is destroyed first, while the device it was given still exists.
    std::unique_ptr<MachineBehavior> behavior(
            createMachineBehavior(&device, FirmType::NibbetLaserPro));
    auto *nibbetPro = qobject_cast<NibbetProMachineBehavior *>(behavior.get());
    QVERIFY(nibbetPro);
    // Jogs and homing never fire the laser: its text goes unchanged.
    QCOMPARE(nibbetPro->convertToSafetyCode(u"G1X1Y1S500"_qs), u"G1X1Y1S500"_qs);
}

void tst_NibbetProMachineBehavior::discoveredAndRunsJobWithFan()
{
    EngraverRig rig(pro());
    QVERIFY(rig.start());
    QCOMPARE(rig.madeKind, u"NibbetProMachineBehavior"_qs);
    QCOMPARE(rig.machine->machineSeries(), 1);
    QCOMPARE(rig.machine->firmType(), FirmType::NibbetLaserPro);
    QCOMPARE(rig.machine->getState().connectionError(), ConnectionError::NoError);

    rig.machine->processStart(job(30));
    // wait() counts only a signal that comes after it begins; the second half accepts one that was
    // already recorded.
    QVERIFY(rig.finished->wait(15000) || !rig.finished->isEmpty());
    QVERIFY(rig.failed->isEmpty());
    QVERIFY(rig.lastRatesAre(1.0, 1.0, 0));
    QVERIFY(rig.sim.waitForEvent("C03"));
    // The job can be reported finished before its closing request is through. The mark after C03
    // must be there too, or framed() would fail below.
    QVERIFY(rig.sim.waitUntil([&] { return rig.sim.events().endsWith("<11>"); }, 3000));

    const QList<QByteArray> events = rig.sim.events();
    // The fan starts before the first line of the job and is told of its end after the last.
    const qsizetype fanOn = find(events, "C02");
    QVERIFY(framed(events, fanOn, "C02"));
    QVERIFY(fanOn < find(events, Header.toUtf8()));
    const qsizetype homing = find(events, "$H");
    // G1X9Y1S300 is the last of the 30 moves (29 % 10 = 9, 29 % 7 = 1). The job text holds no $H,
    // so the homing found here was added to it.
    QVERIFY(homing > find(events, "G1X9Y1S300"));
    const qsizetype end = find(events, "C03");
    QVERIFY(framed(events, end, "C03"));
    QVERIFY(end > homing);
    QVERIFY(!rig.sim.isCommandMode());
}

void tst_NibbetProMachineBehavior::headMoveEndsWithEndOfRun()
{
    EngraverRig rig(pro());
    QVERIFY(rig.start());
    rig.machine->moveTo(QPointF(10, 20), 3000);
    QVERIFY(rig.sim.waitForEvent("C03", 10000));
    const QList<QByteArray> events = rig.sim.events();
    QVERIFY(find(events, "$J=X10.00Y20.00F3000") >= 0);
    QVERIFY(find(events, "C03") > find(events, "$J=X10.00Y20.00F3000"));
    // A head move closes with C03 like a job, but never asks for C02: the end of run request does
    // not depend on the fan having been started.
    QCOMPARE(find(events, "C02"), qsizetype(-1));
}

void tst_NibbetProMachineBehavior::stopSendsEndOfRun()
{
    EngraverRig rig(pro());
    QVERIFY(rig.start());
    // Long enough that the stop lands in the middle: the line awaited next is only the fourth of
    // 2000 moves.
    rig.machine->processStart(job(2000));
    QVERIFY(rig.sim.waitForEvent("G1X3Y3S300"));
    rig.machine->processStop();
    // The switch back follows the request a moment later.
    QVERIFY(rig.sim.waitUntil(
            [&] {
                // One copy serves both calls, so the index found still fits the list it is checked
                // against.
                const QList<QByteArray> events = rig.sim.events();
                return framed(events, find(events, "C03"), "C03");
            },
            10000));
}

void tst_NibbetProMachineBehavior::noFanWithoutPreparedJob()
{
    EngraverRig rig(pro());
    QVERIFY(rig.start());
    // Text of the other dialect is refused and nothing at all goes out.
    rig.machine->processStart(job(3).replace(u"Gen2"_qs, u"Gen1"_qs));
    // The requester hears of it at once, with the dialect the text was made for.
    QVERIFY(rig.failed->wait(5000) || !rig.failed->isEmpty());
    const JobEnd end = rig.failed->last().at(0).value<JobEnd>();
    QCOMPARE(end.reason(), JobEnd::WrongDialect);
    QCOMPARE(end.jobDialect(), u"Gen1"_qs);
    QVERIFY(rig.sim.events().isEmpty());
    // A raw start runs the lines as they are, without the fan.
    rig.machine->startWithRawGcode(u"G1X1Y1S0\nG1X2Y2S0\n"_qs);
    // This is the last raw line. A fan request would go out ahead of the job, so once this line is
    // here the absence of C02 means something.
    QVERIFY(rig.sim.waitForEvent("G1X2Y2S0"));
    QCOMPARE(find(rig.sim.events(), "C02"), qsizetype(-1));
}

void tst_NibbetProMachineBehavior::refusedJobLeavesTheFanOff()
{
    EngraverRig rig(pro());
    QVERIFY(rig.start());
    // A line the machine's buffer could never hold: the job is refused before anything goes.
    rig.machine->processStart(job(3) + QLatin1Char('\n') + QString(300, QLatin1Char('G')));
    QVERIFY(rig.failed->wait(5000) || !rig.failed->isEmpty());
    // Three good moves stand before the 300 character line, yet the job is refused as a whole and
    // not cut off where the bad line begins.
    QCOMPARE(rig.failed->last().at(0).value<JobEnd>().reason(), JobEnd::LineTooLong);
    // The next command crosses the same queue: once it has arrived, the fan would have too.
    rig.machine->runExhaustFan(false);
    QVERIFY(rig.sim.waitForEvent("C06"));
    QCOMPARE(find(rig.sim.events(), "C02"), qsizetype(-1));
}

void tst_NibbetProMachineBehavior::exhaustFan_data()
{
    QTest::addColumn<bool>("enable");
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("on") << true << QByteArray("C02");
    // Switching the fan off by hand is a request of its own, distinct from the C03 that ends a
    // run.
    QTest::newRow("off") << false << QByteArray("C06");
}

void tst_NibbetProMachineBehavior::exhaustFan()
{
    QFETCH(bool, enable);
    QFETCH(QByteArray, request);
    EngraverRig rig(pro());
    QVERIFY(rig.start());
    rig.machine->runExhaustFan(enable);
    QVERIFY(rig.sim.waitUntil([&] { return rig.sim.events().endsWith("<11>"); }, 5000));
    // The whole list is compared, so connecting and status polling must leave nothing in events().
    QCOMPARE(rig.sim.events(), (QList<QByteArray>{"<13>", request, "<11>"}));
}

void tst_NibbetProMachineBehavior::connectionCheckComparesVersion_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<ConnectionError>("expected");
    // pro() connects without error at 1.2.1 as well, so more than one exact version counts as
    // current.
    QTest::newRow("current") << QByteArray("1.2.0") << ConnectionError::NoError;
    QTest::newRow("older") << QByteArray("1.1.0") << ConnectionError::FirmwareOutdated;
    QTest::newRow("newer") << QByteArray("1.5.0") << ConnectionError::FirmwareNewer;
}

void tst_NibbetProMachineBehavior::connectionCheckComparesVersion()
{
    QFETCH(QByteArray, version);
    QFETCH(ConnectionError, expected);
    SimulatedEngraver::Options options = pro();
    // Kept far off in every row: if this version were the one compared, the current and older rows
    // could not get their results.
    options.wifiVersion = "9.9.9";
    options.controllerVersion = version;
    EngraverRig rig(options);
    QVERIFY(rig.start());
    // start() succeeds in every row; a version mismatch is told through the state and does not
    // prevent the connection.
    QCOMPARE(rig.machine->getState().connectionError(), expected);
}

void tst_NibbetProMachineBehavior::configurationRead_data()
{
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("requestCount");
    // requestCount includes the request that fails, as reading ends there. G25 is third in the
    // order checked below, so its refusal leaves 3 requests; G29 is eighth and leaves 8.
    QTest::newRow("all answered") << QByteArray() << QByteArray() << true << 9;
    QTest::newRow("fan refused") << QByteArray("G25") << QByteArray("NG\n") << false << 3;
    QTest::newRow("fan no integer") << QByteArray("G26") << QByteArray("60.5\n") << false << 4;
    // This engraver keeps the filler byte, and a number with one in it is no number.
    QTest::newRow("filler in offset") << QByteArray("G14") << QByteArray("1\x12.5\n") << false << 1;
    QTest::newRow("temperature unanswered") << QByteArray("G29") << QByteArray() << false << 8;
}

void tst_NibbetProMachineBehavior::configurationRead()
{
    QFETCH(QByteArray, failing);
    QFETCH(QByteArray, reply);
    QFETCH(bool, loaded);
    QFETCH(int, requestCount);
    EngraverRig rig(pro());
    rig.sim.setValue("G18", "true");
    QVERIFY(rig.start());
    if (!failing.isEmpty()) {
        Reply scripted = says(reply);
        // An empty reply in the table stands for no answer at all, which the reader has to end by
        // itself.
        scripted.silent = reply.isEmpty();
        rig.sim.script(failing, scripted);
    }
    QSignalSpy configs(rig.machine.get(), &Machine::machineConfigDidUpdated);
    emit rig.machine->loadMachineConfig();
    if (loaded) {
        QVERIFY(configs.wait(8000));
        const MachineConfig config = rig.machine->machineConfig();
        QCOMPARE(config.offset(), QPointF(1.5, -0.25));
        QCOMPARE(config.fanPowerIdle(), 20);
        QCOMPARE(config.fanPowerProcess(), 60);
        QCOMPARE(config.fanOffDelay(), 30);
        QCOMPARE(config.ledPowerOpened(), 50);
        QCOMPARE(config.waterFlowValue(), 2.5);
        QCOMPARE(config.waterTemperature(), 24.0);
        QVERIFY(config.authorizeEnabled());
    } else {
        // The closing mark must come after a failed read too. The short wait then gives a wrong
        // update time to show up: values read before the failure are not published.
        QVERIFY(rig.sim.waitUntil([&] { return rig.sim.events().endsWith("<11>"); }, 8000));
        QTest::qWait(200);
        QVERIFY(configs.isEmpty());
    }
    // Compared before the loop so that at(i) stays in range, and so that a request sent after the
    // failure is caught.
    QCOMPARE(rig.sim.commandLines().size(), requestCount);
    const QList<QByteArray> order{"G14", "G15", "G25", "G26", "G35", "G24", "G28", "G29", "G18"};
    for (int i = 0; i < requestCount; ++i)
        QCOMPARE(rig.sim.commandLines().at(i), order.at(i));
}

void tst_NibbetProMachineBehavior::configurationWrite_data()
{
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<QList<QByteArray>>("requests");
    const QList<QByteArray> all{"P06,0.00", "P07,0.00", "P17,20", "P18,60",
                                "P21,30",   "P16,50",   "S02"};
    QTest::newRow("all taken") << QByteArray() << all;
    // The first three entries are P06, P07 and the refused P17. Nothing follows, so S02 is not
    // sent after a refusal.
    QTest::newRow("idle fan refused") << QByteArray("P17") << all.mid(0, 3);
    // S02 is the last request, so its refusal leaves the same list as success.
    QTest::newRow("store refused") << QByteArray("S02") << all;
}

void tst_NibbetProMachineBehavior::configurationWrite()
{
    QFETCH(QByteArray, failing);
    QFETCH(QList<QByteArray>, requests);
    EngraverRig rig(pro());
    QVERIFY(rig.start());
    if (!failing.isEmpty())
        rig.sim.script(failing, says("NG\n"));
    MachineConfig config;
    config.setOffset(QPointF(0, 0));
    config.setFanPowerIdle(20);
    config.setFanPowerProcess(60);
    config.setFanOffDelay(30);
    config.setLedPowerOpened(50);
    // No expected request carries this value: the water flow is read from the machine but not
    // written back.
    config.setWaterFlowValue(9.0);
    emit rig.machine->setMachineConfig(config);
    QVERIFY(rig.sim.waitForEvent("<13>"));
    // Awaited in every row, so a refused write has to leave command mode as well.
    QVERIFY(rig.sim.waitUntil([&] { return rig.sim.events().endsWith("<11>"); }, 8000));
    QCOMPARE(rig.sim.commandLines(), requests);
}

void tst_NibbetProMachineBehavior::lockedMachineStandsStillUntilUnlocked()
{
    SimulatedEngraver::Options options = pro();
    options.locked = true;
    options.passcode = 4321;
    EngraverRig rig(options);
    QVERIFY(rig.start());
    QVERIFY(rig.machine->getState().isAuthorizationRequired());
    QSignalSpy unlocks(rig.machine.get(), &Machine::authorizeChanged);
    // Time for status polling to show itself, if it ran while the machine is locked.
    QTest::qWait(800);
    QCOMPARE(rig.sim.statusRequestCount(), 0);

    rig.machine->tryAuthorize(1111);
    QVERIFY(unlocks.wait(5000));
    // A wrong passcode is answered through the same signal, with false, and leaves the machine
    // open to another try.
    QCOMPARE(unlocks.last().at(0).toBool(), false);
    rig.machine->tryAuthorize(4321);
    QVERIFY(unlocks.wait(5000));
    QCOMPARE(unlocks.last().at(0).toBool(), true);
    // Two requests show that polling has started and goes on, which it did not do before the
    // unlock.
    QVERIFY(rig.sim.waitForStatusRequests(2));
    QVERIFY(rig.waitForState([](const MachineState &s) { return !s.isAuthorizationRequired(); }));
}

void tst_NibbetProMachineBehavior::captureAsksForItsOwnCamera()
{
    EngraverRig rig(pro());
    QVERIFY(rig.start());
    SimulatedEngraver::Picture picture;
    picture.jpeg = EngraverRig::jpeg();
    // Must be in place before the capture is asked for, since the simulator answers from it.
    rig.sim.setPicture(picture);
    QSignalSpy pictures(rig.machine.get(), &Machine::captured);
    emit rig.machine->capture();
    QVERIFY(pictures.wait(10000));
    QCOMPARE(rig.sim.commandLines(), (QList<QByteArray>{"G34", "C01"}));
    QCOMPARE(pictures.first().at(1).toInt(), 120);
    QCOMPARE(pictures.first().at(2).value<CaptureError>(), CaptureSuccess);
    // A success code alone is not enough: the picture must also have been decoded into an image.
    QVERIFY(!pictures.first().at(0).value<QImage>().isNull());
}

QTEST_MAIN(tst_NibbetProMachineBehavior)
#include "tst_nibbetpromachinebehavior.moc"

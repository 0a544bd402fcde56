/*
 * Drives the behaviour of a small engraver against a simulated device, from discovery through
 * jobs, configuration, passcode, unlocking and camera capture to the loss of the line. Most slots
 * start an EngraverRig, script how the simulator answers a command, send a request through the
 * Machine facade, and check both the signal that comes back and the commands the simulator
 * received. A script has to be in place before its request goes out. Replies arrive
 * asynchronously, so the tests wait for a signal or a condition before they judge the outcome, and
 * some pause longer to show that nothing further comes.
 */
#include <machine/device.h>
#include <machine/machine.h>
#include <machine/machinebehaviorfactory.h>
#include <machine/nibbetmachinebehavior.h>

#include <support/engraverrig.h>

#include <hostilepictures.h>

#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString Header = QStringLiteral("# TOLVAR GCode Gen1.0");

// Builds the header and lineCount moves. The digits run with periods 10 and 7, so a move repeats
// only after 70 lines. job(40) ends with i = 39 as G1X9Y4S300 and job(3) with G1X2Y2S300; tests
// look for these to know that the whole job got through.
QString job(int lineCount)
{
    QStringList lines{Header};
    for (int i = 0; i < lineCount; ++i)
        lines.append(QStringLiteral("G1X%1Y%2S300").arg(i % 10).arg(i % 7));
    return lines.join(QLatin1Char('\n'));
}

using Reply = SimulatedEngraver::Reply;

// The caller supplies the line end, as in "NG\n".
Reply says(const QByteArray &bytes)
{
    Reply reply;
    reply.bytes = bytes;
    return reply;
}

SimulatedEngraver::Picture pictureOf(const QByteArray &jpeg)
{
    SimulatedEngraver::Picture picture;
    picture.jpeg = jpeg;
    return picture;
}

// The request gets no answer, so the flow under test has to end by its own timeout.
Reply silent()
{
    Reply reply;
    reply.silent = true;
    return reply;
}

} // namespace

// Lets both types serve as columns of the data tables. The macro specialises a Qt template and
// therefore has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(SimulatedEngraver::Reply)
Q_DECLARE_METATYPE(SimulatedEngraver::Picture)

class tst_NibbetMachineBehavior : public QObject
{
    Q_OBJECT

private slots:
    void factoryMakesNibbet();
    void discoveredAndRunsJob();
    void jobEndsAtUserOrigin();
    void connectionCheckComparesVersion_data();
    void connectionCheckComparesVersion();
    void configurationRead_data();
    void configurationRead();
    void configurationWrite_data();
    void configurationWrite();
    void passcode_data();
    void passcode();
    void lockedMachineStandsStillUntilUnlocked();
    void silenceToUnlockIsNoSuccess();
    void capture_data();
    void capture();
    void captureEndsWhenPortClosesMidPicture();
    void captureDecodesOnlyRasterPictures_data();
    void captureDecodesOnlyRasterPictures();
    void lineDiesDuringFlow_data();
    void lineDiesDuringFlow();
    void kindWithoutBehaviourFreesPort();
};

void tst_NibbetMachineBehavior::factoryMakesNibbet()
{
    Device device{QSerialPortInfo()};
    // Declared after the device, the behaviour is destroyed before it and never outlives the
    // pointer it was given.
    std::unique_ptr<MachineBehavior> behavior(
            createMachineBehavior(&device, FirmType::NibbetLaser));
    auto *nibbet = qobject_cast<NibbetMachineBehavior *>(behavior.get());
    // The cast yields null for any other kind of behaviour, so this has to pass before nibbet is
    // used.
    QVERIFY(nibbet);
    // A Gen1 machine: the laser-off form of the Tolvar machines.
    QCOMPARE(nibbet->convertToSafetyCode(u"G1X1Y1S500"_qs), u"~S0\nG1X1Y1S0"_qs);
}

void tst_NibbetMachineBehavior::discoveredAndRunsJob()
{
    EngraverRig rig;
    QVERIFY(rig.start());
    QCOMPARE(rig.madeKind, u"NibbetMachineBehavior"_qs);
    QCOMPARE(rig.machine->machineSeries(), 1);
    QCOMPARE(rig.machine->firmType(), FirmType::NibbetLaser);
    QCOMPARE(rig.machine->getState().connectionError(), ConnectionError::NoError);
    // The start must leave command mode behind, as the job that follows goes out as G-code.
    QVERIFY(!rig.sim.isCommandMode());

    rig.machine->processStart(job(40));
    // wait() notices only signals that arrive during the call. The second half accepts a job that
    // had finished before it.
    QVERIFY(rig.finished->wait(15000) || !rig.finished->isEmpty());
    QVERIFY(rig.failed->isEmpty());
    const QList<QByteArray> lines = rig.sim.gcodeLines();
    QVERIFY(lines.contains("G1X9Y4S300"));
    // Without a user origin the small engraver's own return to its origin closes the job.
    QCOMPARE(lines.last(), QByteArray("G30"));
    QVERIFY(rig.lastRatesAre(1.0, 1.0, 0));
}

void tst_NibbetMachineBehavior::jobEndsAtUserOrigin()
{
    EngraverRig rig;
    QVERIFY(rig.start());
    // Switching the mode on sends a move by itself, before any job, with both coordinates written
    // to two decimals.
    rig.machine->setUserOriginMode(true, 12.5, 3.0);
    // The move to the user origin takes the place of the return to the machine's origin.
    QVERIFY(rig.sim.waitUntil([&] { return rig.sim.received().contains("G0X12.50Y3.00"); }, 5000));
    // The move to the origin has to be over before the job starts, so that the two do not overlap.
    QVERIFY(QTest::qWaitFor(
            [&] { return rig.machine->getState().getProcessState() == MachineState::Idle; }, 5000));
    QTest::qWait(300);
    rig.machine->processStart(job(3));
    QVERIFY(rig.sim.waitUntil(
            [&] {
                // Both conditions look at one snapshot. Testing contains first keeps last() off an
                // empty list. The closing move carries S0, so the plain G0X12.50Y3.00 sent when
                // the mode was switched on cannot pass for the end of the job.
                const QList<QByteArray> lines = rig.sim.gcodeLines();
                return lines.contains("G1X2Y2S300") && lines.last() == "G0X12.50Y3.00 S0";
            },
            10000));
}

void tst_NibbetMachineBehavior::connectionCheckComparesVersion_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<ConnectionError>("expected");
    QTest::newRow("current") << QByteArray("1.5.9") << ConnectionError::NoError;
    QTest::newRow("older") << QByteArray("1.4.1") << ConnectionError::FirmwareOutdated;
    QTest::newRow("newer") << QByteArray("1.6.0") << ConnectionError::FirmwareNewer;
}

void tst_NibbetMachineBehavior::connectionCheckComparesVersion()
{
    QFETCH(QByteArray, version);
    QFETCH(ConnectionError, expected);
    SimulatedEngraver::Options options;
    // Higher than the version in each row. If the check compared this one and not the
    // controller's, "current" and "older" would not get their expected results.
    options.wifiVersion = "9.9.9";
    options.controllerVersion = version;
    EngraverRig rig(options);
    // A version that does not match is reported, not refused: the start succeeds in all three
    // rows.
    QVERIFY(rig.start());
    QCOMPARE(rig.machine->getState().connectionError(), expected);
}

void tst_NibbetMachineBehavior::configurationRead_data()
{
    // The command that is made to fail, empty for none; reply is what it gets in place of its
    // usual answer. The requests column holds the expected commands in order, cut to three
    // characters. For a failed x or y the list ends at that command, because the read is given up
    // there.
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("filler");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QList<QByteArray>>("requests");
    const QList<QByteArray> all{"G14", "G15", "G18"};
    QTest::newRow("all answered") << QByteArray() << Reply() << false << true << all;
    QTest::newRow("filler bytes dropped") << QByteArray() << Reply() << true << true << all;
    QTest::newRow("x refused") << QByteArray("G14") << says("NG\n") << false << false
                               << QList<QByteArray>{"G14"};
    // A machine that never answers must not hold the connection: the read ends unanswered.
    QTest::newRow("y unanswered") << QByteArray("G15") << silent() << false << false
                                  << QList<QByteArray>{"G14", "G15"};
    QTest::newRow("y no number") << QByteArray("G15") << says("abc\n") << false << false
                                 << QList<QByteArray>{"G14", "G15"};
    // A lock flag that cannot be read reads as off; the rest still arrives.
    QTest::newRow("lock refused") << QByteArray("G18") << says("NG\n") << false << true << all;
}

void tst_NibbetMachineBehavior::configurationRead()
{
    QFETCH(QByteArray, failing);
    QFETCH(Reply, reply);
    QFETCH(bool, filler);
    QFETCH(bool, loaded);
    QFETCH(QList<QByteArray>, requests);
    EngraverRig rig;
    // G14 is the x offset and G18 the lock flag. The y offset expected below, -0.25, is not set
    // here and so comes from the simulator itself.
    rig.sim.setValue("G14", "12.5");
    rig.sim.setValue("G18", "true");
    QVERIFY(rig.start());
    // Filler and script are set after the start, so they affect only the configuration read and
    // not the exchange that connects the machine.
    rig.sim.setFiller(filler);
    if (!failing.isEmpty())
        rig.sim.script(failing, reply);

    QSignalSpy configs(rig.machine.get(), &Machine::machineConfigDidUpdated);
    // The request is raised as a signal on the facade; a successful read comes back as
    // machineConfigDidUpdated.
    emit rig.machine->loadMachineConfig();
    if (loaded) {
        QVERIFY(configs.wait(5000));
        const MachineConfig config = rig.machine->machineConfig();
        QCOMPARE(config.offset(), QPointF(12.5, -0.25));
        // Among the rows that load, the one with a failing command is the refused G18. The flag
        // set to true above must then read as false.
        QCOMPARE(config.authorizeEnabled(), failing.isEmpty());
    } else {
        // A failed read sends no signal, so its end is taken from the simulator: command mode is
        // off and <11> has been seen. The pause after that gives a mistaken update time to show up
        // in the spy.
        QVERIFY(rig.sim.waitUntil([&] { return !rig.sim.isCommandMode(); }, 5000));
        QVERIFY(rig.sim.waitForEvent("<11>"));
        QTest::qWait(200);
        QVERIFY(configs.isEmpty());
    }
    QList<QByteArray> sent;
    for (const QByteArray &line : rig.sim.commandLines())
        sent.append(line.left(3));
    QCOMPARE(sent, requests);
    QVERIFY(rig.sim.waitUntil([&] { return !rig.sim.isCommandMode(); }, 5000));
}

void tst_NibbetMachineBehavior::configurationWrite_data()
{
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QList<QByteArray>>("requests");
    // The offsets go out as x, then y, then S02. S02 must follow only when both were accepted, so
    // the failing rows stop at the command that failed.
    QTest::newRow("zero offset") << QPointF(0, 0) << QByteArray() << Reply()
                                 << QList<QByteArray>{"P06,0.00", "P07,0.00", "S02"};
    // Rounds to two decimals: -0.254 is sent as -0.25.
    QTest::newRow("rounded") << QPointF(1.5, -0.254) << QByteArray() << Reply()
                             << QList<QByteArray>{"P06,1.50", "P07,-0.25", "S02"};
    QTest::newRow("x refused") << QPointF(1, 2) << QByteArray("P06") << says("NG\n")
                               << QList<QByteArray>{"P06,1.00"};
    QTest::newRow("y unanswered") << QPointF(1, 2) << QByteArray("P07") << silent()
                                  << QList<QByteArray>{"P06,1.00", "P07,2.00"};
}

void tst_NibbetMachineBehavior::configurationWrite()
{
    QFETCH(QPointF, offset);
    QFETCH(QByteArray, failing);
    QFETCH(Reply, reply);
    QFETCH(QList<QByteArray>, requests);
    EngraverRig rig;
    QVERIFY(rig.start());
    if (!failing.isEmpty())
        rig.sim.script(failing, reply);
    MachineConfig config;
    config.setOffset(offset);
    // The configuration asks for the lock while the simulator's lock is off. A write that passed
    // the flag on would turn G18 to true and fail the last check.
    config.setAuthorizeEnabled(true);
    emit rig.machine->setMachineConfig(config);
    // First <13> must appear, then <11> as the latest event. Comparing the commands before that
    // could catch the write half sent.
    QVERIFY(rig.sim.waitForEvent("<13>"));
    QVERIFY(rig.sim.waitUntil([&] { return rig.sim.events().endsWith("<11>"); }, 6000));
    QCOMPARE(rig.sim.commandLines(), requests);
    // The lock is never switched by a configuration write.
    QCOMPARE(rig.sim.value("G18"), QByteArray("false"));
}

void tst_NibbetMachineBehavior::passcode_data()
{
    QTest::addColumn<bool>("enable");
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QList<QByteArray>>("requests");
    QTest::addColumn<bool>("success");
    // Switching off sends no key, although one is passed.
    QTest::newRow("off") << false << 1234 << QByteArray() << Reply()
                         << QList<QByteArray>{"P10,false"} << true;
    // Keys are padded with zeros to four digits, so 42 goes out as 0042. A longer key, as in the
    // next row, is not cut.
    QTest::newRow("on, padded") << true << 42 << QByteArray() << Reply()
                                << QList<QByteArray>{"P10,true", "P11,0042"} << true;
    QTest::newRow("long key whole") << true << 123456 << QByteArray() << Reply()
                                    << QList<QByteArray>{"P10,true", "P11,123456"} << true;
    // A refused lock ends the flow: the key is not sent.
    QTest::newRow("lock refused") << true << 42 << QByteArray("P10") << says("NG\n")
                                  << QList<QByteArray>{"P10,true"} << false;
    QTest::newRow("key refused") << true << 42 << QByteArray("P11") << says("NG\n")
                                 << QList<QByteArray>{"P10,true", "P11,0042"} << false;
    // The machine must have taken it: no answer is no success.
    QTest::newRow("key unanswered") << true << 42 << QByteArray("P11") << silent()
                                    << QList<QByteArray>{"P10,true", "P11,0042"} << false;
}

void tst_NibbetMachineBehavior::passcode()
{
    QFETCH(bool, enable);
    QFETCH(int, key);
    QFETCH(QByteArray, failing);
    QFETCH(Reply, reply);
    QFETCH(QList<QByteArray>, requests);
    QFETCH(bool, success);
    EngraverRig rig;
    QVERIFY(rig.start());
    if (!failing.isEmpty())
        rig.sim.script(failing, reply);
    QSignalSpy results(rig.machine.get(), &Machine::setPasscodeSuccessed);
    emit rig.machine->setPasscode(enable, key);
    // Leaves time for the unanswered row, where the result comes only once the flow has given up
    // waiting.
    QVERIFY(results.wait(8000));
    QCOMPARE(results.first().at(0).toBool(), success);
    QCOMPARE(rig.sim.commandLines(), requests);
    QVERIFY(rig.sim.waitUntil([&] { return !rig.sim.isCommandMode(); }, 3000));
    // The simulator holds the key as a number, so 42 sent as 0042 compares equal to 42. When the
    // flow fails or switches off, there is no new key to compare.
    if (success && enable)
        QCOMPARE(rig.sim.passcode(), key);
}

void tst_NibbetMachineBehavior::lockedMachineStandsStillUntilUnlocked()
{
    SimulatedEngraver::Options options;
    options.locked = true;
    // A single digit, so the unlock has to pad it as well: it is expected on the line as 0007.
    options.passcode = 7;
    EngraverRig rig(options);
    // The lock is reported by the start itself, before anyone could ask.
    QVERIFY(rig.start());
    QVERIFY(rig.machine->getState().isAuthorizationRequired());
    QSignalSpy unlocks(rig.machine.get(), &Machine::authorizeChanged);
    QSignalSpy *authorize = &unlocks;

    // Nothing is polled while the machine waits for its passcode.
    QTest::qWait(800);
    QCOMPARE(rig.sim.statusRequestCount(), 0);

    // A wrong passcode is answered with false and changes nothing: the machine stays locked, and
    // polling does not begin after it either.
    rig.machine->tryAuthorize(1234);
    QVERIFY(authorize->wait(5000));
    QCOMPARE(authorize->last().at(0).toBool(), false);
    QVERIFY(rig.sim.commandLines().contains("S03,1234"));
    QTest::qWait(400);
    QCOMPARE(rig.sim.statusRequestCount(), 0);

    rig.machine->tryAuthorize(7);
    QVERIFY(authorize->wait(5000));
    QCOMPARE(authorize->last().at(0).toBool(), true);
    QVERIFY(rig.sim.commandLines().contains("S03,0007"));
    // Polling begins with the accepted passcode. Two requests show that it keeps going and was not
    // a single query.
    QVERIFY(rig.sim.waitForStatusRequests(2));
    QVERIFY(rig.waitForState([](const MachineState &s) { return !s.isAuthorizationRequired(); }));
}

void tst_NibbetMachineBehavior::silenceToUnlockIsNoSuccess()
{
    SimulatedEngraver::Options options;
    options.locked = true;
    EngraverRig rig(options);
    QVERIFY(rig.start());
    // S03 carries the passcode of an unlock. With no answer to it, authorizeChanged must still
    // come, with false, so that the caller is not left waiting.
    rig.sim.script("S03", silent());
    QSignalSpy unlocks(rig.machine.get(), &Machine::authorizeChanged);
    rig.machine->tryAuthorize(1234);
    QVERIFY(unlocks.wait(8000));
    QCOMPARE(unlocks.last().at(0).toBool(), false);
    QTest::qWait(300);
    // Silence must not count as consent: the lock stays on and polling stays off.
    QVERIFY(rig.machine->getState().isAuthorizationRequired());
    QCOMPARE(rig.sim.statusRequestCount(), 0);
}

void tst_NibbetMachineBehavior::capture_data()
{
    // The answer scripted for G20, the question for the camera's id. sizeScript is the answer to
    // C01, where "silent" stands for none.
    QTest::addColumn<Reply>("cameraId");
    QTest::addColumn<QByteArray>("sizeScript"); // "": the picture as set
    QTest::addColumn<SimulatedEngraver::Picture>("picture");
    QTest::addColumn<int>("expectedId");
    QTest::addColumn<CaptureError>("expected");

    const QByteArray jpeg = EngraverRig::jpeg(320, 240);
    SimulatedEngraver::Picture whole = pictureOf(jpeg);
    SimulatedEngraver::Picture pieces = pictureOf(jpeg);
    // The picture has to be put together from several arrivals, and the extra byte after it must
    // not spoil it.
    pieces.chunks = 4;
    pieces.chunkDelayMs = 50;
    pieces.trailing = "\n";
    SimulatedEngraver::Picture stalls = pictureOf(jpeg);
    // Half the picture comes and then nothing. This ends in CaptureImageTimeout, whereas an
    // unanswered C01 ends in CaptureSizeTimeout.
    stalls.stopAfterBytes = int(jpeg.size() / 2);

    QTest::newRow("picture") << says("110\n") << QByteArray() << whole << 110 << CaptureSuccess;
    QTest::newRow("in pieces, bytes past it")
            << says("110\n") << QByteArray() << pieces << 110 << CaptureSuccess;
    // The id is optional. A zero, a refusal and silence all become -1, and the picture is still
    // fetched.
    QTest::newRow("no camera id") << says("0\n") << QByteArray() << whole << -1 << CaptureSuccess;
    QTest::newRow("id refused") << says("NG\n") << QByteArray() << whole << -1 << CaptureSuccess;
    QTest::newRow("id unanswered") << silent() << QByteArray() << whole << -1 << CaptureSuccess;
    // A failed capture still reports the id it had read, 110 in this row and the two after it.
    QTest::newRow("refused") << says("110\n") << QByteArray("NG\n") << whole << 110
                             << CaptureDenied;
    QTest::newRow("data stops") << says("110\n") << QByteArray() << stalls << 110
                                << CaptureImageTimeout;
    QTest::newRow("no answer") << says("110\n") << QByteArray("silent") << whole << 110
                               << CaptureSizeTimeout;
}

void tst_NibbetMachineBehavior::capture()
{
    QFETCH(Reply, cameraId);
    QFETCH(QByteArray, sizeScript);
    QFETCH(SimulatedEngraver::Picture, picture);
    QFETCH(int, expectedId);
    QFETCH(CaptureError, expected);
    EngraverRig rig;
    QVERIFY(rig.start());
    rig.sim.script("G20", cameraId);
    rig.sim.setPicture(picture);
    if (sizeScript == "silent")
        rig.sim.script("C01", silent());
    else if (!sizeScript.isEmpty())
        rig.sim.script("C01", says(sizeScript));

    QSignalSpy pictures(rig.machine.get(), &Machine::captured);
    emit rig.machine->capture();
    QVERIFY(pictures.wait(10000));
    // Gives a second report time to arrive: one request must be answered exactly once.
    QTest::qWait(200);
    QCOMPARE(pictures.size(), 1);
    const QImage image = pictures.first().at(0).value<QImage>();
    QCOMPARE(pictures.first().at(1).toInt(), expectedId);
    QCOMPARE(pictures.first().at(2).value<CaptureError>(), expected);
    if (expected == CaptureSuccess)
        QCOMPARE(image.size(), QSize(320, 240));
    else
        QVERIFY(image.isNull());
    // Checked for failed captures too. The capturing flag has to fall and command mode has to end,
    // whatever became of the picture.
    QVERIFY(rig.waitForState([](const MachineState &s) { return !s.isCapturing(); }));
    QVERIFY(rig.sim.waitUntil([&] { return !rig.sim.isCommandMode(); }, 3000));
}

void tst_NibbetMachineBehavior::captureDecodesOnlyRasterPictures_data()
{
    // "drawing": an SVG drawing naming a local file, sent where the JPEG belongs.
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("decoded");

    QTest::newRow("jpeg") << QByteArray("jpeg") << true;
    // The picture's format is not tied to JPEG: another raster format is decoded as well.
    QTest::newRow("png") << QByteArray("png") << true;
    QTest::newRow("drawing") << QByteArray("drawing") << false;
}

// What the machine sends as its camera's picture is read as a raster picture only: a drawing
// would be rendered by a reader that opens the files it names.
void tst_NibbetMachineBehavior::captureDecodesOnlyRasterPictures()
{
    QFETCH(QByteArray, format);
    QFETCH(bool, decoded);
    // A local file under watch, whose path goes into the drawing.
    HostilePictures::WatchedLocalPicture secret;
    QVERIFY(secret.isValid());
    QImage blue(320, 240, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QByteArray bytes = format == "drawing"
                                     ? HostilePictures::svgNamingFile(secret.path)
                                     : HostilePictures::encoded(blue, format.constData());
    EngraverRig rig;
    QVERIFY(rig.start());
    rig.sim.script("G20", says("110\n"));
    rig.sim.setPicture(pictureOf(bytes));

    QSignalSpy pictures(rig.machine.get(), &Machine::captured);
    emit rig.machine->capture();
    QVERIFY(pictures.wait(10000));
    const QImage image = pictures.first().at(0).value<QImage>();
    // A drawing still gets its report, but with a null image.
    QCOMPARE(image.isNull(), !decoded);
    if (decoded)
        QCOMPARE(image.size(), QSize(320, 240));
    // A null image alone would not prove enough, as the drawing could have been rendered and then
    // thrown away. Zero events on the watched file show that the decoding left it alone.
    QCOMPARE(secret.watch.takeEvents(), 0);
    QVERIFY(rig.waitForState([](const MachineState &s) { return !s.isCapturing(); }));
}

void tst_NibbetMachineBehavior::captureEndsWhenPortClosesMidPicture()
{
    EngraverRig rig;
    // The behaviour's own reports: the facade lets go of it as soon as the port closes. The lists
    // are shared with the connections, not on this stack: a report still queued when the test
    // returns is delivered in the next test and must find them alive.
    const auto capturing = std::make_shared<QList<bool>>();
    const auto pictures = std::make_shared<QList<int>>();
    // Set before start(), during which the behaviour is made, so the connections are there from
    // its first report.
    rig.onMade = [this, capturing, pictures](MachineBehavior *behavior) {
        connect(behavior, &MachineBehavior::machineStateUpdate, this,
                [capturing](MachineState state) { capturing->append(state.isCapturing()); });
        connect(behavior, &MachineBehavior::captured, this,
                [pictures](QImage, int, CaptureError error) { pictures->append(int(error)); });
    };
    QVERIFY(rig.start());
    SimulatedEngraver::Picture picture = pictureOf(EngraverRig::jpeg(320, 240));
    // With four chunks 100 ms apart, hanging up at half the bytes cuts the line in the middle of
    // the transfer.
    picture.chunks = 4;
    picture.chunkDelayMs = 100;
    picture.hangUpAfterBytes = int(picture.jpeg.size() / 2);
    rig.sim.setPicture(picture);
    // Drops the reports from the start, so that a true found later belongs to this capture.
    capturing->clear();
    emit rig.machine->capture();
    QVERIFY(rig.disconnected->wait(10000) || !rig.disconnected->isEmpty());
    // The capture must be seen to begin and to end. Asking for true first also keeps last() off an
    // empty list.
    QVERIFY(QTest::qWaitFor([&] { return capturing->contains(true) && !capturing->last(); }, 5000));
    QTest::qWait(300);
    // A lost port ends the capture without a captured signal, unlike the timeouts in capture(),
    // which report an error.
    QVERIFY(pictures->isEmpty());
    // The periodic reports go on around it; the capture's own begin and end are among them.
    QVERIFY(capturing->contains(true));
    QCOMPARE(capturing->last(), false);
    QVERIFY(!rig.machine->isConnected());
}

void tst_NibbetMachineBehavior::lineDiesDuringFlow_data()
{
    // The command at which the simulator hangs up. G15, P07 and P11 each come second in their
    // flow, so there the line dies with the work half done; S03 is the unlock itself.
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("configuration read") << QByteArray("G15");
    QTest::newRow("configuration write") << QByteArray("P07");
    QTest::newRow("passcode") << QByteArray("P11");
    QTest::newRow("unlock") << QByteArray("S03");
}

void tst_NibbetMachineBehavior::lineDiesDuringFlow()
{
    QFETCH(QByteArray, request);
    EngraverRig rig;
    // Whatever reaches the facade before it lets go, and what the behaviour says after; shared
    // with the connections, as a late report may come after the test has returned.
    const auto results = std::make_shared<QList<bool>>();
    // Both kinds of result go into one list. A row runs at most one of the two flows, and the
    // check at the end asks only whether a success was reported.
    rig.onMade = [this, results](MachineBehavior *behavior) {
        connect(behavior, &MachineBehavior::setPasscodeSuccessed, this,
                [results](bool success) { results->append(success); });
        connect(behavior, &MachineBehavior::authorizeChanged, this,
                [results](bool success) { results->append(success); });
    };
    QVERIFY(rig.start());
    // Silent and hanging up together: the port closes without an answer to the request.
    Reply hangUp = silent();
    hangUp.hangUp = true;
    rig.sim.script(request, hangUp);
    QSignalSpy configs(rig.machine.get(), &Machine::machineConfigDidUpdated);
    if (request == "G15") {
        emit rig.machine->loadMachineConfig();
    } else if (request == "P07") {
        // A default configuration is enough, since a zero offset is still sent: P06,0.00 goes
        // first and P07 follows.
        emit rig.machine->setMachineConfig(MachineConfig());
    } else if (request == "P11") {
        emit rig.machine->setPasscode(true, 1234);
    } else {
        rig.machine->tryAuthorize(1234);
    }
    QVERIFY(rig.disconnected->wait(10000) || !rig.disconnected->isEmpty());
    QTest::qWait(500);
    // A configuration read only in part must not be published: in the G15 row, G14 had already
    // been answered.
    QVERIFY(configs.isEmpty());
    // A machine that went away has taken no passcode.
    QVERIFY(!results->contains(true));
    QVERIFY(!rig.machine->isConnected());
}

void tst_NibbetMachineBehavior::kindWithoutBehaviourFreesPort()
{
    EngraverRig rig;
    // A factory may return null when it has no behaviour for a kind of firmware; the machine has
    // to cope with it.
    rig.factory = [](Device *, FirmType) -> MachineBehavior * {
        return nullptr;
    };
    // No connection comes about here, so the rig's start() is not used and the machine is put
    // together by hand.
    rig.ports.add(rig.sim.portName(), rig.sim.identity());
    DiscoveryEnvironment environment = rig.ports.environment();
    // Creating the machine is enough to set discovery going. The port has to be listed and the
    // factory set before this.
    rig.machine = std::make_unique<Machine>(rig.factory, environment);
    // Discovery keeps finding it: the port is handed back each time.
    QVERIFY(rig.sim.waitUntil([&] { return rig.sim.openCount() >= 2; }, 15000));
    QVERIFY(!rig.machine->isConnected());
}

QTEST_MAIN(tst_NibbetMachineBehavior)
#include "tst_nibbetmachinebehavior.moc"

/*
 * Runs a Machine facade against simulated serial ports, a fake controller board and behaviours
 * that log what they are asked to do. Discovery finds a device, the facade has a factory make a
 * behaviour for it, and commands then travel to that behaviour on the connection thread while its
 * reports come back through the facade's signals. The tests check both directions, and also loss,
 * replacement, a missing behaviour and destruction. Much of this crosses threads, so a test lets
 * its event loop run, or waits on a semaphore or a log count, before it compares. Ports or boards
 * are set up before the facade starts, and objects that the connection thread may still use are
 * declared before it.
 */
#include <machine/connectionobserver.h>
#include <machine/device.h>
#include <machine/machine.h>

#include <support/fakecontrollerboard.h>
#include <support/recordingbehavior.h>
#include <support/simulatedmachine.h>
#include <support/simulatedpeer.h>
#include <support/simulatedportlist.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <semaphore>

namespace {

// A facade over test behaviours, the ports and the board a test sets up.
struct Rig
{
    // Members are destroyed in reverse order, so the spies go first, then the facade, and the
    // board, ports and log only after that. Moving machine above them would let the connection
    // thread outlive what it works with.
    std::shared_ptr<BehaviorLog> log = std::make_shared<BehaviorLog>();
    SimulatedPortList ports;
    std::shared_ptr<FakeControllerBoard> board = std::make_shared<FakeControllerBoard>();
    std::unique_ptr<Machine> machine;
    std::unique_ptr<QSignalSpy> connected;
    std::unique_ptr<QSignalSpy> disconnected;

    // Call it after the ports and the board are set up. Both spies are attached before control
    // returns to the event loop, so a connection delivered through that loop is counted from the
    // first one on.
    void start(int threadExitWaitMs = 3000)
    {
        DiscoveryEnvironment environment = ports.environment(board);
        environment.threadExitWaitMs = threadExitWaitMs;
        machine = std::make_unique<Machine>(RecordingBehavior::factory(log), environment);
        connected = std::make_unique<QSignalSpy>(machine.get(), &Machine::connected);
        disconnected = std::make_unique<QSignalSpy>(machine.get(), &Machine::disconnected);
    }

    // A Dunmore board on USB: found on the first pass, without serial waits.
    bool startWithBoard(int threadExitWaitMs = 3000)
    {
        // The fields are card type, width, height, laser kind and version string. Card type 1 at
        // 950 by 650 is expected to come out as FirmType::Dunmore, and "RX-V1.4.2" as version
        // 1.4.2.
        board->attach({1, 950.0, 650.0, 0.0, "RX-V1.4.2"});
        start(threadExitWaitMs);
        return connected->wait(5000);
    }

    // The pointer is read afresh from the observer and needs a live machine. A test that destroys
    // the facade has to fetch it beforehand and hold it in a QPointer.
    QThread *connectionThread() const { return machine->connectionObserver()->connectionThread(); }

    // Behaviours are numbered from 1 in the order they were made. The count includes startLoop(),
    // so waiting for the first command after a connection takes a count of 2. It handles events
    // while waiting, returns false after five seconds, and accepts more calls than asked for,
    // which is why callers compare the exact list afterwards.
    bool waitForCalls(int behavior, int count)
    {
        return QTest::qWaitFor([&] { return log->texts(behavior).size() >= count; }, 5000);
    }
};

// Sets just the two inputs the safety stop depends on and leaves the rest of the state at its
// defaults.
MachineState stateOf(MachineState::Process process, bool chillerOff)
{
    GrblControlState control;
    control.chillerOff = chillerOff;
    MachineState state;
    state.setMachineState(control);
    state.setProcessState(process);
    return state;
}

} // namespace

// There is no init or cleanup slot and no member data: each test builds its own facade and
// surroundings, so tests can run alone or in any order.
class tst_Machine : public QObject
{
    Q_OBJECT

private slots:
    void seriesFromControllerKind_data();
    void seriesFromControllerKind();
    void commandsReachBehaviourInOrder();
    void resultsComeBack();
    void safetyStop_data();
    void safetyStop();
    void closeWithoutMachineEmitsNothing();
    void disconnectionCutsAndDeletes();
    void lostSerialMachineDisconnects();
    void lateReportsOfLostMachineDropped();
    void secondConnectionReplacesBehaviour();
    void kindWithoutBehaviourFreesPort_data();
    void kindWithoutBehaviourFreesPort();
    void destroyingEndsThread();
    void destroyingDoesNotWaitForStuckBehaviour();
};

// The family column picks how the device is simulated, the next four describe a board and stay
// zero for serial machines, and the last three are what the facade must report.
void tst_Machine::seriesFromControllerKind_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("cardType"); // boards only
    QTest::addColumn<double>("laserKind");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<FirmType>("firmType");
    QTest::addColumn<int>("series");
    QTest::addColumn<QString>("version");

    QTest::newRow("tolvar-series-0")
            << "tolvar" << 0 << 0.0 << 0 << 0 << FirmType::PyrelleMini << 0 << "1.23";
    QTest::newRow("nibbet-series-1")
            << "nibbet" << 0 << 0.0 << 0 << 0 << FirmType::NibbetLaser << 1 << "1.5.2";
    QTest::newRow("nibbetpro-series-1")
            << "nibbetpro" << 0 << 0.0 << 0 << 0 << FirmType::NibbetLaserPro << 1 << "1.5.2";
    QTest::newRow("pellam-series-2")
            << "pellam" << 0 << 0.0 << 0 << 0 << FirmType::Pellam << 2 << "1.5.2";
    QTest::newRow("dunmore-series-3")
            << "board" << 1 << 0.0 << 950 << 650 << FirmType::Dunmore << 3 << "3.0.1";
    // This row and the next share card type 8 and series 4. Laser kind 0.0 at 650 by 450 must give
    // OrrinB and 1.0 at 1050 by 650 must give OrrinD, so the firmware type has to be checked as
    // well as the series.
    QTest::newRow("orrin-b-series-4")
            << "board" << 8 << 0.0 << 650 << 450 << FirmType::OrrinB << 4 << "3.0.1";
    QTest::newRow("orrin-d-series-4")
            << "board" << 8 << 1.0 << 1050 << 650 << FirmType::OrrinD << 4 << "3.0.1";
}

void tst_Machine::seriesFromControllerKind()
{
    QFETCH(QString, family);
    QFETCH(int, cardType);
    QFETCH(double, laserKind);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(FirmType, firmType);
    QFETCH(int, series);
    QFETCH(QString, version);

    // The peer outlives the rig: its discovery must end before the terminal's number is free.
    SimulatedPeer peer;
    Rig rig;
    QVERIFY(peer.isValid());
    // Any family not named here falls through to the board. The versions sent are literals, while
    // the version column is just compared, so a changed version has to be edited in both places.
    if (family == QLatin1String("tolvar"))
        rig.ports.add(peer.portName(),
                      SimulatedMachine::greetAsTolvar(peer, "PyrelleMini", "1.23"));
    else if (family == QLatin1String("nibbet"))
        rig.ports.add(peer.portName(), SimulatedMachine::greetAsNibbet(peer, "1.5.2", "1.5.2"));
    else if (family == QLatin1String("nibbetpro"))
        rig.ports.add(peer.portName(), SimulatedMachine::greetAsNibbetPro(peer, "1.5.2", "1.5.2"));
    else if (family == QLatin1String("pellam"))
        rig.ports.add(peer.portName(), SimulatedMachine::greetAsPellam(peer, "1.5.2"));
    else
        rig.board->attach({cardType, double(width), double(height), laserKind, "RX-V3.0.1"});
    rig.start();
    // The event loop has not run since the start, so the facade must still show no series, even if
    // discovery is quick.
    QCOMPARE(rig.machine->machineSeries(), Machine::NoMachineSeries);

    QVERIFY(rig.connected->wait(5000));
    // Comparing with a one-element list also proves that the factory was asked once, not merely
    // that it saw the right type.
    QCOMPARE(rig.log->firmTypes(), QList<FirmType>{firmType});
    QCOMPARE(rig.machine->firmType(), firmType);
    QCOMPARE(rig.machine->machineSeries(), series);
    QVERIFY(rig.machine->isConnected());
    QCOMPARE(rig.machine->grblVersion(), version);
    // The same text is compared in parsed form: "1.5.2" becomes the segments 1, 5, 2, and "1.23"
    // the segments 1 and 23.
    QCOMPARE(rig.machine->firmwareVersion(), QVersionNumber::fromString(version));
}

// Sends one of each command and compares the behaviour's whole log, so a lost, doubled or
// reordered call fails the test. The order holds because the calls are queued from one thread to
// one receiver.
void tst_Machine::commandsReachBehaviourInOrder()
{
    Rig rig;
    rig.board->attach({1, 950.0, 650.0, 0.0, "RX-V1.4.2"});
    rig.start();
    Machine &machine = *rig.machine;
    // The user interface answers connected at once; the loop must still start first.
    connect(&machine, &Machine::connected, &machine,
            [&machine] { machine.processStart(QStringLiteral("answer")); });
    // The lambda above runs inside the emission of connected, and the wait returns after that
    // emission is over. That puts processStart(answer) ahead of G1 in the log.
    QVERIFY(rig.connected->wait(5000));

    machine.processStart(QStringLiteral("G1"));
    machine.startWithRawGcode(QStringLiteral("G2"));
    machine.processStop();
    machine.pause();
    machine.resume();
    machine.goToOrigin();
    machine.runAirAssist(true);
    machine.runExhaustFan(false);
    machine.sendProcessData(QStringLiteral("G3"), QStringLiteral("job1"));
    machine.moveTo(QPointF(1.5, 2.0), 3000);
    machine.moveRect(QRectF(10.0, 20.0, 30.0, 40.0), 3000);
    machine.setDriverPower(400, 800);
    machine.tryAuthorize(1234);
    machine.setAutoInterval(true, 60, 30);
    machine.setUserOriginMode(true, 5.0, 6.0);
    QCOMPARE(machine.userOrigin(), QPointF(5.0, 6.0));
    QVERIFY(machine.isUserOriginMode());
    // Switching the mode off makes the facade report the origin as (0, 0), whatever coordinates
    // come with it. The behaviour still gets the values as passed, logged as
    // setUserOriginMode(0,10,20).
    machine.setUserOriginMode(false, 10.0, 20.0);
    QCOMPARE(machine.userOrigin(), QPointF(0.0, 0.0));
    QVERIFY(!machine.isUserOriginMode());
    // These requests have no method on the facade. Emitting its signal is the call itself, and it
    // must keep its place among the method calls around it.
    emit machine.capture();
    emit machine.loadMachineConfig();
    MachineConfig config;
    config.setRotaryDiameter(70.0);
    emit machine.setMachineConfig(config);
    emit machine.loadVenderSetting();
    VenderSetting setting;
    setting.setXAxisStepLength(0.5);
    emit machine.setVenderSetting(setting);
    emit machine.firmwareUpdate();
    emit machine.setPasscode(true, 4321);
    machine.close();

    // The log writes booleans as 1 and 0 and reduces a configuration or setting to the one value
    // set above, such as 70 for the rotary diameter. A new command needs its entry at the matching
    // position.
    const QStringList expected = {
            "startLoop()",
            "processStart(answer)",
            "processStart(G1)",
            "processStartWithRow(G2)",
            "processStop()",
            "pause()",
            "resume()",
            "goToOrigin()",
            "runAirAssist(1)",
            "runExhaustFan(0)",
            "sendProcessData(G3,job1)",
            "moveTo(1.5,2,3000)",
            "moveRect(10,20,30,40,3000)",
            "setDriverPower(400,800)",
            "tryAuthorize(1234)",
            "setAutoInterval(1,60,30)",
            "setUserOriginMode(1,5,6)",
            "setUserOriginMode(0,10,20)",
            "captureRequest()",
            "loadMachineConfig()",
            "setMachineConfig(70)",
            "loadVenderSetting()",
            "setVenderSetting(0.5)",
            "firmwareUpdate()",
            "setPasscode(1,4321)",
            "closeDevice()",
    };
    // Waits for the number of entries first, since the calls are still being worked off on the
    // other thread. The comparison after it then covers content and order.
    QVERIFY(rig.waitForCalls(1, int(expected.size())));
    QCOMPARE(rig.log->texts(1), expected);
    // The behaviour lives on the connection thread, so a call logged from any other thread would
    // mean the facade had called it directly.
    for (const BehaviorLog::Call &call : rig.log->calls())
        QCOMPARE(call.thread, rig.connectionThread());
}

// Lets the behaviour emit its reports on its own thread and checks that each arrives at the facade
// with its values intact and, where the facade keeps one, in its cache.
void tst_Machine::resultsComeBack()
{
    Rig rig;
    QVERIFY(rig.startWithBoard());
    Machine &machine = *rig.machine;
    QSignalSpy rate(&machine, &Machine::processRateUpdated);
    QSignalSpy finished(&machine, &Machine::processFinished);
    QSignalSpy captured(&machine, &Machine::captured);
    QSignalSpy config(&machine, &Machine::machineConfigDidUpdated);
    QSignalSpy vender(&machine, &Machine::venderSettingDidUpdated);
    QSignalSpy firmware(&machine, &Machine::firmwareUpdateFinished);
    QSignalSpy authorize(&machine, &Machine::authorizeChanged);
    QSignalSpy passcode(&machine, &Machine::setPasscodeSuccessed);
    QSignalSpy state(&machine, &Machine::machineStateDidUpdated);

    // A family without vendor setting answers nothing; the cached one stays invalid.
    emit machine.loadVenderSetting();
    // The two calls are startLoop() and loadVenderSetting(). With the request handled before the
    // reports below are emitted, the single vendor update counted later must stem from them and
    // not from this request.
    QVERIFY(rig.waitForCalls(1, 2));

    MachineBehavior *behavior = rig.log->current();
    QVERIFY(behavior);
    // Passing the behaviour as context makes the lambda run on the behaviour's thread, so the
    // reports cross to the facade as they would in use.
    QMetaObject::invokeMethod(behavior, [behavior] {
        emit behavior->processRateUpdate(0.25, 0.5, 90);
        emit behavior->processFinished();
        emit behavior->captured(QImage(), -1, CaptureImageTimeout);
        MachineConfig loaded;
        loaded.setRotaryDiameter(80.0);
        emit behavior->machineConfigLoaded(loaded);
        VenderSetting setting;
        setting.setValid(true);
        setting.setXAxisStepLength(0.25);
        emit behavior->venderSettingLoaded(setting);
        emit behavior->firmwareUpdatedFinished(true);
        emit behavior->authorizeChanged(false);
        emit behavior->setPasscodeSuccessed(true);
        emit behavior->machineStateUpdate(stateOf(MachineState::Processing, false));
    });

    // The state report is emitted last, and queued events from one thread to one receiver keep
    // their order. Once it has arrived the others have too, so the checks below need no waiting of
    // their own.
    QTRY_COMPARE(state.count(), 1);
    QCOMPARE(vender.count(), 1);
    QCOMPARE(rate.count(), 1);
    QCOMPARE(rate.at(0).at(0).toDouble(), 0.25);
    QCOMPARE(rate.at(0).at(1).toDouble(), 0.5);
    QCOMPARE(rate.at(0).at(2).toInt(), 90);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(captured.count(), 1);
    // A failed capture carries a null image, the number -1 and an error. All three must pass
    // through unchanged, without the empty image being filtered out.
    QVERIFY(captured.at(0).at(0).value<QImage>().isNull());
    QCOMPARE(captured.at(0).at(1).toInt(), -1);
    QCOMPARE(captured.at(0).at(2).value<CaptureError>(), CaptureImageTimeout);
    QCOMPARE(config.count(), 1);
    QCOMPARE(machine.machineConfig().rotaryDiameter(), 80.0);
    QVERIFY(machine.venderSetting().isValid());
    QCOMPARE(machine.venderSetting().xAxisStepLength(), 0.25);
    QCOMPARE(firmware.at(0).at(0).toBool(), true);
    QCOMPARE(authorize.at(0).at(0).toBool(), false);
    QCOMPARE(passcode.at(0).at(0).toBool(), true);
    QCOMPARE(machine.getState().getProcessState(), MachineState::Processing);
}

// The stops column says whether each report must be followed by a stop. That is the case just for
// a running process with the chiller off; either condition alone gives 0.
void tst_Machine::safetyStop_data()
{
    QTest::addColumn<int>("process");
    QTest::addColumn<bool>("chillerOff");
    QTest::addColumn<int>("stops");
    QTest::newRow("processing-chiller-off") << int(MachineState::Processing) << true << 1;
    QTest::newRow("processing-chiller-on") << int(MachineState::Processing) << false << 0;
    QTest::newRow("idle-chiller-off") << int(MachineState::Idle) << true << 0;
    QTest::newRow("maintenance-chiller-off") << int(MachineState::Maintenance) << true << 0;
}

// Feeds states straight into the facade on the test thread with no device present, so the signals
// arrive during the call and nothing has to be waited for.
void tst_Machine::safetyStop()
{
    QFETCH(int, process);
    QFETCH(bool, chillerOff);
    QFETCH(int, stops);

    Rig rig;
    rig.start();
    Machine &machine = *rig.machine;
    QList<QString> order;
    connect(&machine, &Machine::machineStateDidUpdated, &machine,
            [&order] { order.append(QStringLiteral("state")); });
    connect(&machine, &Machine::stopProcessBySafetyWarning, &machine,
            [&order] { order.append(QStringLiteral("stop")); });

    const MachineState state = stateOf(MachineState::Process(process), chillerOff);
    // The same state goes in twice on purpose, because a repeated warning must not be swallowed.
    // Processing with the chiller off gives state, stop, state, stop; the other rows give state,
    // state.
    machine.machineStateUpdated(state);
    machine.machineStateUpdated(state);

    QList<QString> expected;
    for (int report = 0; report < 2; ++report) {
        expected.append(QStringLiteral("state"));
        if (stops)
            expected.append(QStringLiteral("stop"));
    }
    QCOMPARE(order, expected);
    QCOMPARE(machine.getState().isChillerOff(), chillerOff);
}

// No port or board is added, so no behaviour can exist. The signal would be emitted within close()
// itself, which is why the count can be checked at once.
void tst_Machine::closeWithoutMachineEmitsNothing()
{
    Rig rig;
    rig.start();
    QSignalSpy closeDevice(rig.machine.get(), &Machine::closeDevice);
    rig.machine->close();
    QCOMPARE(closeDevice.count(), 0);
    QVERIFY(!rig.machine->isConnected());
    QCOMPARE(rig.machine->firmType(), FirmType::None);
}

// Fills every cache first, so that the values found after the disconnection prove a reset and are
// not just defaults that were never changed.
void tst_Machine::disconnectionCutsAndDeletes()
{
    Rig rig;
    QVERIFY(rig.startWithBoard());
    Machine &machine = *rig.machine;
    machine.setUserOriginMode(true, 10.0, 20.0);
    MachineBehavior *behavior = rig.log->current();
    QMetaObject::invokeMethod(behavior, [behavior] {
        MachineConfig loaded;
        loaded.setRotaryDiameter(80.0);
        emit behavior->machineConfigLoaded(loaded);
        VenderSetting setting;
        setting.setValid(true);
        setting.setXAxisStepLength(0.25);
        emit behavior->venderSettingLoaded(setting);
    });
    // The configuration was emitted before the vendor setting, so both have arrived when the
    // setting is valid.
    QTRY_VERIFY(machine.venderSetting().isValid());

    // The board leaves USB; the behaviour hands the device back as its closeDevice does.
    rig.board->detach();
    // The board has to be detached before this. One still on USB could be found again and connect
    // anew, which would upset the counts of behaviours and disconnections at the end.
    machine.close();
    QVERIFY(rig.disconnected->wait(5000));

    QVERIFY(!machine.isConnected());
    QCOMPARE(machine.machineSeries(), Machine::NoMachineSeries);
    QCOMPARE(machine.machineConfig().rotaryDiameter(), MachineConfig().rotaryDiameter());
    QVERIFY(!machine.venderSetting().isValid());
    QVERIFY(!machine.isUserOriginMode());
    QCOMPARE(machine.userOrigin(), QPointF(0.0, 0.0));
    // Type and version keep describing the last machine after it has gone, unlike the series and
    // settings above. Use isConnected() to tell whether a machine is present.
    QCOMPARE(machine.firmType(), FirmType::Dunmore);
    QCOMPARE(machine.grblVersion(), QStringLiteral("1.4.2"));

    QTRY_COMPARE(rig.log->destroyedCount(), 1);
    // A QObject has to be deleted on the thread it lives in, so the facade may cut its connections
    // itself but must leave the deletion to the connection thread.
    QCOMPARE(rig.log->destroyThreads(), QList<QThread *>{rig.connectionThread()});
    // Cut: nothing reaches the old behaviour any more, and nothing else is there.
    QSignalSpy closeDevice(&machine, &Machine::closeDevice);
    machine.processStart(QStringLiteral("late"));
    machine.close();
    QCOMPARE(closeDevice.count(), 0);
    QCOMPARE(rig.log->createdCount(), 1);
    QVERIFY(!rig.log->texts(1).contains(QStringLiteral("processStart(late)")));
    QCOMPARE(rig.disconnected->count(), 1);
}

// Nobody calls close() here: the loss has to be noticed from the port itself, and must still lead
// to exactly one disconnection and one deletion.
void tst_Machine::lostSerialMachineDisconnects()
{
    // The peer outlives the rig: discovery goes on probing the hung-up port until the rig ends,
    // and must not meet another pair under the terminal's number.
    SimulatedPeer peer;
    Rig rig;
    QVERIFY(peer.isValid());
    rig.ports.add(peer.portName(), SimulatedMachine::greetAsPellam(peer, "1.1.4"));
    rig.start();
    QVERIFY(rig.connected->wait(5000));

    peer.hangUp();
    QVERIFY(rig.disconnected->wait(5000));
    QVERIFY(!rig.machine->isConnected());
    QTRY_COMPARE(rig.log->destroyedCount(), 1);
    QCOMPARE(rig.disconnected->count(), 1);
}

void tst_Machine::lateReportsOfLostMachineDropped()
{
    // A behaviour runs on until its deletion reaches the connection thread; whatever it reports
    // after the loss is posted behind the loss. Here it reports everything it can, from the
    // connection thread, right after discovery has posted the loss and before the facade can
    // have heard of it (this thread waits for the reports without handling events). The peer
    // outlives the rig, whose discovery probes the lost port until it ends.
    SimulatedPeer peer;
    Rig rig;
    QVERIFY(peer.isValid());
    rig.ports.add(peer.portName(), SimulatedMachine::greetAsPellam(peer, "1.1.4"));
    // The factory and its handler hold references to these two, so they are declared before the
    // machine and are still alive while its thread ends.
    std::binary_semaphore reported(0);
    std::atomic<bool> once{false};
    const MachineBehaviorFactory recording = RecordingBehavior::factory(rig.log);
    // Wraps the recording factory to add a handler on the device. With a direct connection the
    // handler runs inside the emission of aboutToClose, before the closing goes any further.
    const MachineBehaviorFactory factory = [&](Device *device, FirmType type) {
        MachineBehavior *behavior = recording(device, type);
        // After discovery's own handler, which posts the loss.
        connect(
                device, &QIODevice::aboutToClose, behavior,
                [behavior, &reported, &once] {
                    // exchange returns false the first time and true from then on. A second
                    // closing must not release the semaphore again, since a binary semaphore holds
                    // at most one.
                    if (once.exchange(true))
                        return;
                    emit behavior->machineStateUpdate(stateOf(MachineState::Processing, false));
                    emit behavior->processRateUpdate(0.5, 0.5, 60);
                    emit behavior->processFinished();
                    emit behavior->processFailed(JobEnd::alarm(2));
                    emit behavior->captured(QImage(), 1, CaptureImageTimeout);
                    MachineConfig config;
                    config.setRotaryDiameter(80.0);
                    emit behavior->machineConfigLoaded(config);
                    VenderSetting setting;
                    setting.setValid(true);
                    emit behavior->venderSettingLoaded(setting);
                    emit behavior->firmwareUpdatedFinished(true);
                    emit behavior->authorizeChanged(false);
                    emit behavior->setPasscodeSuccessed(true);
                    reported.release();
                },
                Qt::DirectConnection);
        return behavior;
    };
    // The rig lends its log, ports and board, but its own facade is not started, because this test
    // needs a different factory.
    Machine machine(factory, rig.ports.environment(rig.board));
    QSignalSpy connected(&machine, &Machine::connected);
    QVERIFY(connected.wait(5000));

    // Mid-job.
    MachineBehavior *behavior = rig.log->current();
    QVERIFY(behavior);
    // The facade must be in the middle of a job when the loss comes, otherwise there would be no
    // job to report as failed and no change back to Idle to observe.
    QMetaObject::invokeMethod(behavior, [behavior] {
        emit behavior->machineStateUpdate(stateOf(MachineState::Processing, false));
    });
    QTRY_COMPARE(machine.getState().getProcessState(), MachineState::Processing);

    // Created after the Processing state has arrived, so the counts below begin with the loss.
    QSignalSpy state(&machine, &Machine::machineStateDidUpdated);
    QSignalSpy rate(&machine, &Machine::processRateUpdated);
    QSignalSpy finished(&machine, &Machine::processFinished);
    QSignalSpy failed(&machine, &Machine::processFailed);
    QSignalSpy captured(&machine, &Machine::captured);
    QSignalSpy config(&machine, &Machine::machineConfigDidUpdated);
    QSignalSpy vender(&machine, &Machine::venderSettingDidUpdated);
    QSignalSpy firmware(&machine, &Machine::firmwareUpdateFinished);
    QSignalSpy authorize(&machine, &Machine::authorizeChanged);
    QSignalSpy passcode(&machine, &Machine::setPasscodeSuccessed);
    QSignalSpy disconnected(&machine, &Machine::disconnected);

    peer.hangUp();
    QVERIFY(reported.try_acquire_for(std::chrono::seconds(10)));
    QVERIFY(disconnected.wait(5000));
    // Whatever of the late reports is still queued.
    QCoreApplication::sendPostedEvents();

    // Only the facade's own end of the machine is published.
    QVERIFY(!machine.isConnected());
    // The one state is the facade's own change to Idle. A late Processing report let through would
    // make it two and leave the facade busy with a machine it has lost.
    QCOMPARE(state.count(), 1);
    QCOMPARE(machine.getState().getProcessState(), MachineState::Idle);
    // The late alarm would have been a second failure. A count of one with the reason
    // ConnectionLost shows that it was dropped.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).value<JobEnd>().reason(), JobEnd::ConnectionLost);
    QCOMPARE(rate.count(), 0);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(captured.count(), 0);
    QCOMPARE(config.count(), 0);
    QCOMPARE(machine.machineConfig().rotaryDiameter(), MachineConfig().rotaryDiameter());
    QCOMPARE(vender.count(), 0);
    QVERIFY(!machine.venderSetting().isValid());
    QCOMPARE(firmware.count(), 0);
    QCOMPARE(authorize.count(), 0);
    QCOMPARE(passcode.count(), 0);
    QTRY_COMPARE(rig.log->destroyedCount(), 1);
}

void tst_Machine::secondConnectionReplacesBehaviour()
{
    Rig rig;
    QVERIFY(rig.startWithBoard());
    // The cast holds because the rig's factory makes nothing but RecordingBehavior objects. The
    // second report then uses the very device the first behaviour is working with.
    Device *device = static_cast<RecordingBehavior *>(rig.log->current())->machineDevice();

    // Discovery reports again while a behaviour is live (the device is idle: a board is held).
    rig.machine->onDeviceConnected(device);
    // The slot was called directly on this thread, so the second connected signal and the new
    // behaviour are there on return. The old one is deleted on its own thread and needs the wait
    // that follows.
    QCOMPARE(rig.connected->count(), 2);
    QCOMPARE(rig.log->createdCount(), 2);
    QTRY_COMPARE(rig.log->destroyedCount(), 1);

    rig.machine->processStart(QStringLiteral("G1"));
    QVERIFY(rig.waitForCalls(2, 2));
    QCOMPARE(rig.log->texts(2), (QStringList{"startLoop()", "processStart(G1)"}));
    // The old behaviour must be cut off before the new one takes commands, or G1 would run twice
    // on one device.
    QCOMPARE(rig.log->texts(1), QStringList{"startLoop()"});
}

void tst_Machine::kindWithoutBehaviourFreesPort_data()
{
    QTest::addColumn<bool>("board");
    QTest::newRow("serial machine") << false;
    QTest::newRow("controller board") << true;
}

// When the factory returns null, the device must be given back so that discovery can offer it
// again. The test refuses two finds and accepts the third, once for a serial port and once for a
// board.
void tst_Machine::kindWithoutBehaviourFreesPort()
{
    QFETCH(bool, board);
    std::shared_ptr<BehaviorLog> log = std::make_shared<BehaviorLog>();
    SimulatedPortList ports;
    std::shared_ptr<FakeControllerBoard> fakeBoard = std::make_shared<FakeControllerBoard>();
    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    if (board)
        fakeBoard->attach({1, 950.0, 650.0, 0.0, "RX-V1.4.2"});
    else
        ports.add(peer.portName(), SimulatedMachine::greetAsPellam(peer, "1.1.4"));

    // The first two finds have no driver; the third has one again. What the facade shows is
    // taken as the third find arrives: by the time the test thread looks, it may have
    // connected already.
    std::atomic<int> offered{0};
    // The factory is handed to the constructor before the machine and the spy exist, so it reaches
    // them through pointers filled in afterwards. The first two finds return before touching them.
    Machine *facade = nullptr;
    QSignalSpy *connectedSpy = nullptr;
    // The starting values true, -1 connections and 0 opens fail the checks below, so a snapshot
    // that was not taken cannot pass unnoticed.
    bool connectedBeforeDriver = true;
    int seriesBeforeDriver = -1;
    qsizetype connectsBeforeDriver = -1;
    int opensBeforeDriver = 0;
    const MachineBehaviorFactory recording = RecordingBehavior::factory(log);
    Machine machine(
            [&](Device *device, FirmType type) -> MachineBehavior * {
                // Finds 1 and 2 get null. Find 3 takes the snapshot and gets a behaviour, and a
                // later one would get a behaviour without disturbing the snapshot.
                if (++offered <= 2)
                    return nullptr;
                if (offered == 3) {
                    connectedBeforeDriver = facade->isConnected();
                    seriesBeforeDriver = facade->machineSeries();
                    connectsBeforeDriver = connectedSpy->count();
                    opensBeforeDriver = peer.openCount();
                }
                return recording(device, type);
            },
            ports.environment(fakeBoard));
    facade = &machine;
    QSignalSpy connected(&machine, &Machine::connected);
    connectedSpy = &connected;
    QSignalSpy disconnected(&machine, &Machine::disconnected);

    // Found again only because the port was let go each time.
    QTRY_VERIFY_WITH_TIMEOUT(connected.count() >= 1, 20000);
    QVERIFY(!connectedBeforeDriver);
    QCOMPARE(seriesBeforeDriver, int(Machine::NoMachineSeries));
    QCOMPARE(connectsBeforeDriver, 0);
    // Opens can be counted on the serial peer alone. At least two by the third find means the port
    // was opened anew and not kept from the first.
    if (!board)
        QVERIFY(opensBeforeDriver >= 2);

    QVERIFY(machine.isConnected());
    // The refused finds must leave no trace: one connection, one behaviour and no disconnection,
    // since nothing had been connected before.
    QCOMPARE(connected.count(), 1);
    QCOMPARE(log->createdCount(), 1);
    QCOMPARE(disconnected.count(), 0);
}

void tst_Machine::destroyingEndsThread()
{
    Rig rig;
    QVERIFY(rig.startWithBoard());
    // A read with its own time-out is under way when the application ends.
    std::binary_semaphore entered(0);
    // The hook runs inside the logged call, so sleeping in it keeps the connection thread busy.
    // 300 ms is well within the default exit wait of 3000 ms.
    rig.log->setHook([&entered](const QString &text) {
        if (text == QLatin1String("processStart(read)")) {
            entered.release();
            QThread::msleep(300);
        }
    });
    rig.machine->processStart(QStringLiteral("read"));
    // Destroying the facade before the read has begun would not test the waiting, so the test
    // holds here until the hook reports in.
    QVERIFY(entered.try_acquire_for(std::chrono::seconds(5)));
    QPointer<QThread> thread = rig.connectionThread();

    rig.machine.reset();

    // Waited for the read, then ended with the behaviour deleted on it.
    QVERIFY(thread.isNull());
    // The read is the last entry, so destruction adds no closeDevice() call to the log.
    QCOMPARE(rig.log->texts(1).last(), QStringLiteral("processStart(read)"));
    QCOMPARE(rig.log->destroyedCount(), 1);
}

// The counterpart to the test above: when the thread does not end within the exit wait, the
// destructor must return anyway and leave thread and behaviour to clean up after themselves.
void tst_Machine::destroyingDoesNotWaitForStuckBehaviour()
{
    Rig rig;
    // The stuck read outlasts any wait, so the limit is cut from 3000 to 200 ms to keep the
    // destruction short.
    QVERIFY(rig.startWithBoard(200));
    // A read without a time-out that ends only when the test lets it.
    std::binary_semaphore entered(0);
    std::binary_semaphore release(0);
    // The hook refers to semaphores local to this test, so the test has to release the read and
    // see the thread end before it returns.
    rig.log->setHook([&](const QString &text) {
        if (text == QLatin1String("processStart(stuck)")) {
            entered.release();
            release.acquire();
        }
    });
    rig.machine->processStart(QStringLiteral("stuck"));
    QVERIFY(entered.try_acquire_for(std::chrono::seconds(5)));
    QPointer<QThread> thread = rig.connectionThread();

    rig.machine.reset();

    // The facade is gone while the thread is still held.
    QVERIFY(!thread.isNull());
    // The behaviour must not be deleted from here while its thread is still inside one of its
    // calls.
    QCOMPARE(rig.log->destroyedCount(), 0);
    release.release();
    // Once the read returns, the thread ends, the behaviour goes with it and the thread object
    // deletes itself.
    QTRY_COMPARE(rig.log->destroyedCount(), 1);
    QTRY_VERIFY(thread.isNull());
}

// Supplies a main with a QCoreApplication, which gives the tests their event loop without needing
// a display. The include below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_Machine)
#include "tst_machine.moc"

/*
 * Runs machine discovery against simulated serial ports and a fake controller board, and checks
 * what it announces, what identity it gives the device and what it closes again. A test scripts
 * its peers or attaches a board first, adds the ports to a Discovery fixture and then calls
 * start(), because probing may begin as soon as the observer exists. Discovery works on a
 * connection thread of its own; the test follows it through two signal spies, the board's list of
 * calls and the peers' open counts. Poll intervals are part of the tests: a short one lets passes
 * repeat, a very long one confines a test to a single pass.
 */
#include <machine/connectionobserver.h>
#include <machine/device.h>

#include <support/fakecontrollerboard.h>
#include <support/simulatedmachine.h>
#include <support/simulatedpeer.h>
#include <support/simulatedportlist.h>

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// Passes long apart: one pass per test unless a test waits for more.
constexpr int OnePassOnly = 60000;

// Discovery over the ports and the board a test sets up.
struct Discovery
{
    // Members are destroyed in reverse order, so the spies and the observer go before the board
    // and the ports that discovery works on.
    SimulatedPortList ports;
    std::shared_ptr<FakeControllerBoard> board = std::make_shared<FakeControllerBoard>();
    std::unique_ptr<ConnectionObserver> observer;
    std::unique_ptr<QSignalSpy> connected;
    std::unique_ptr<QSignalSpy> disconnected;

    void start(int pollIntervalMs = 20)
    {
        // The spies are attached before the test gets back to its event loop, so a report queued
        // to this thread cannot slip past them.
        observer = std::make_unique<ConnectionObserver>(ports.environment(board, pollIntervalMs));
        connected = std::make_unique<QSignalSpy>(observer.get(), &ConnectionObserver::connected);
        disconnected
                = std::make_unique<QSignalSpy>(observer.get(), &ConnectionObserver::disconnected);
    }

    // Takes the pointer from the first argument of the connected signal at this index. Wait for
    // that signal first: at() does not accept an index past the end.
    Device *connectedDevice(int index = 0) const
    {
        return connected->at(index).at(0).value<Device *>();
    }

    // The board probes close every pass; once the Orrin probe has run, the pass has queued all
    // of its reports.
    bool waitForPassEnd(int passes = 1)
    {
        // Counts the calls since start(), not since this wait began, so passes = 2 means the
        // second pass of the whole test. The count is reached when the card type is selected; the
        // open and close of that probe may still follow.
        const bool ended = QTest::qWaitFor(
                [&] { return board->calls().count(QStringLiteral("setCardType1(8)")) >= passes; },
                15000);
        // Delivers the queued reports, so that the spies' counts are up to date when the caller
        // compares them.
        QCoreApplication::processEvents();
        return ended;
    }

    // Runs on the connection thread, as the connected machine's behaviour would.
    template<typename Function>
    void onConnectionThread(Device *device, Function function)
    {
        // Blocks until the function has run, so its effects are visible to the test afterwards.
        // Calling it from the device's own thread would deadlock.
        QMetaObject::invokeMethod(device, function, Qt::BlockingQueuedConnection);
    }
};

// Scripts the peer to answer as one machine family and returns the port identity that belongs to
// it; call it before discovery starts. What the two byte arrays mean depends on the family, and
// any name not matched here ends up as Pellam, which takes no second value.
SimulatedPortIdentity greet(SimulatedPeer &peer, const QString &family, const QByteArray &first,
                            const QByteArray &second)
{
    if (family == QLatin1String("tolvar"))
        return SimulatedMachine::greetAsTolvar(peer, first, second);
    if (family == QLatin1String("nibbet"))
        return SimulatedMachine::greetAsNibbet(peer, first, second);
    if (family == QLatin1String("nibbetpro"))
        return SimulatedMachine::greetAsNibbetPro(peer, first, second);
    return SimulatedMachine::greetAsPellam(peer, first);
}

} // namespace

class tst_ConnectionObserver : public QObject
{
    Q_OBJECT

private slots:
    void serialFamilies_data();
    void serialFamilies();
    void unidentifiedPortIsClosedAndReported_data();
    void unidentifiedPortIsClosedAndReported();
    void unopenablePortDoesNotHideLaterOne_data();
    void unopenablePortDoesNotHideLaterOne();
    void pulledMachineIsReportedAndProbedAgain();
    void boardProbes_data();
    void boardProbes();
    void boardNotIdentified_data();
    void boardNotIdentified();
    void boardHandedBackIsReportedOnce_data();
    void boardHandedBackIsReportedOnce();
    void endingTheThreadStopsThePass();
};

void tst_ConnectionObserver::serialFamilies_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QByteArray>("first");  // model word, or Wi-Fi version, or version
    QTest::addColumn<QByteArray>("second"); // version, or controller version
    QTest::addColumn<FirmType>("firmType");
    QTest::addColumn<QString>("grblName");
    QTest::addColumn<QString>("version");

    // "TolvarLaserCo2" is the beginning of this model word, so matching by prefix would pick the
    // wrong type.
    QTest::newRow("tolvar-co2ds-not-co2")
            << "tolvar" << QByteArray("TolvarLaserCo2DS") << QByteArray("1.23")
            << FirmType::TolvarLaserCo2DS << "TolvarLaserCo2DS"
            << "1.23";
    QTest::newRow("tolvar-co2") << "tolvar" << QByteArray("TolvarLaserCo2") << QByteArray("2.10")
                                << FirmType::TolvarLaserCo2 << "TolvarLaserCo2"
                                << "2.10";
    QTest::newRow("pyrelle-co2") << "tolvar" << QByteArray("PyrelleCo2") << QByteArray("1.05")
                                 << FirmType::PyrelleCo2 << "PyrelleCo2"
                                 << "1.05";
    QTest::newRow("pyrelle-mini") << "tolvar" << QByteArray("PyrelleMini") << QByteArray("1.00")
                                  << FirmType::PyrelleMini << "PyrelleMini"
                                  << "1.00";
    QTest::newRow("tolvar-mini") << "tolvar" << QByteArray("TolvarLaserMini") << QByteArray("3.01")
                                 << FirmType::TolvarLaserMini << "TolvarLaserMini"
                                 << "3.01";
    QTest::newRow("tolvar-ds") << "tolvar" << QByteArray("TolvarLaserDS") << QByteArray("1.40")
                               << FirmType::TolvarLaserDS << "TolvarLaserDS"
                               << "1.40";
    // These machines give two versions and the older one is reported: of 1.2.0 and 1.1.9 it is
    // 1.1.9.
    QTest::newRow("nibbet-controller-older")
            << "nibbet" << QByteArray("1.2.0") << QByteArray("1.1.9") << FirmType::NibbetLaser
            << "NibbetLaser"
            << "1.1.9";
    // Versions compare number by number: 9 is below 10, so 1.0.9 is the older one. Compared as
    // text, "1.0.10" would sort first and be reported instead.
    QTest::newRow("nibbet-wifi-older") << "nibbet" << QByteArray("1.0.10") << QByteArray("1.0.9")
                                       << FirmType::NibbetLaser << "NibbetLaser"
                                       << "1.0.9";
    // Here the older version is the first of the two, so taking the second one regardless would
    // fail.
    QTest::newRow("nibbetpro-wifi-older")
            << "nibbetpro" << QByteArray("1.3.0") << QByteArray("1.3.2") << FirmType::NibbetLaserPro
            << "NibbetLaserPro"
            << "1.3.0";
    // A single version is all this family reports; greet() ignores the empty second value.
    QTest::newRow("pellam") << "pellam" << QByteArray("1.1.4") << QByteArray() << FirmType::Pellam
                            << "Pellam"
                            << "1.1.4";
}

void tst_ConnectionObserver::serialFamilies()
{
    QFETCH(QString, family);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(FirmType, firmType);
    QFETCH(QString, grblName);
    QFETCH(QString, version);

    SimulatedPeer peer;
    QVERIFY2(peer.isValid(), qPrintable(peer.errorString()));
    const SimulatedPortIdentity identity = greet(peer, family, first, second);
    Discovery discovery;
    // Both the scripted answers and the port's listed identity come from greet(), so discovery
    // picks the handshake that this peer can answer.
    discovery.ports.add(peer.portName(), identity);
    discovery.start();

    QVERIFY(discovery.connected->wait(10000));
    Device *device = discovery.connectedDevice();
    QCOMPARE(device->firmType(), firmType);
    QCOMPARE(device->grblName(), grblName);
    QCOMPARE(device->versionString(), version);
    QVERIFY(device->isOpen());
    // The rate is read at the peer's end of the line, where a change may show a little later,
    // hence the retry.
    QTRY_COMPARE(peer.lineSettings().baudRate, identity.baudRate);
    // A successful handshake must not produce a closing report along the way.
    QCOMPARE(discovery.disconnected->count(), 0);
}

// Each row is a port that can be opened but does not prove to be a known machine. The descriptions
// matter as much as the answers, since they decide which handshake is tried.
void tst_ConnectionObserver::unidentifiedPortIsClosedAndReported_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("serialNumber");
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QByteArray>("line");   // a line the machine answers
    QTest::addColumn<QByteArray>("answer"); // its answer

    const QString stm = QStringLiteral("STMicroelectronics Virtual COM Port");
    QTest::newRow("silent-first-generation")
            << stm << QString() << QByteArray() << QByteArray() << QByteArray();
    // The model word is a known one, but without a version after it the banner does not identify a
    // machine.
    QTest::newRow("banner-without-version")
            << stm << QString() << QByteArray("# TolvarLaserCo2\n") << QByteArray() << QByteArray();
    // The reverse case: the banner has the right shape and a version, but the model word is
    // unknown.
    QTest::newRow("banner-unknown-model")
            << stm << QString() << QByteArray("# LaserBox 1.00\n") << QByteArray() << QByteArray();
    // The answer to "$I" carries a version, yet the name after the colon is not one that discovery
    // accepts.
    QTest::newRow("second-generation-other-name")
            << "FT232R USB UART" << QString() << QByteArray() << QByteArray("$I")
            << QByteArray("[VER:1.1.0.20230401:Grbl]\n");
    // Skipped by both engraver handshakes for want of a prefix; asked "$I" at 115200 instead.
    QTest::newRow("usb-serial-port-without-prefix")
            << "USB Serial Port"
            << "XY0001" << QByteArray() << QByteArray("G07") << QByteArray("1.2.0\n");
}

void tst_ConnectionObserver::unidentifiedPortIsClosedAndReported()
{
    QFETCH(QString, description);
    QFETCH(QString, serialNumber);
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, answer);

    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    // Rows leave the greeting or the line empty where the peer is to stay silent; nothing is
    // scripted for those.
    if (!greeting.isEmpty())
        peer.onOpened({greeting});
    if (!line.isEmpty())
        peer.onLine(line, {answer});
    Discovery discovery;
    discovery.ports.add(SerialPortEntry{peer.portName(), description, serialNumber});
    // With a minute between passes, the counts below belong to one pass and can be compared
    // exactly.
    discovery.start(OnePassOnly);

    QVERIFY(discovery.waitForPassEnd());
    QCOMPARE(discovery.connected->count(), 0);
    QCOMPARE(peer.openCount(), 1);
    QVERIFY(peer.waitForClosed());
    // A port that was opened and given up is reported as disconnected although no connected signal
    // came before it.
    QCOMPARE(discovery.disconnected->count(), 1);
    if (description == QLatin1String("USB Serial Port")) {
        // The peer would have answered G07 with a version, so "$I" as the only line received shows
        // that the engravers' question was not put to this port.
        QCOMPARE(peer.receivedLines(), QList<QByteArray>{"$I"});
        QCOMPARE(peer.lineSettings().baudRate, 115200);
    }
}

void tst_ConnectionObserver::unopenablePortDoesNotHideLaterOne_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<FirmType>("firmType");
    QTest::newRow("first-generation") << "tolvar" << FirmType::TolvarLaserCo2;
    QTest::newRow("second-generation") << "pellam" << FirmType::Pellam;
}

void tst_ConnectionObserver::unopenablePortDoesNotHideLaterOne()
{
    QFETCH(QString, family);
    QFETCH(FirmType, firmType);

    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    // For tolvar the first value is the model word and "1.00" the version; for pellam the first
    // value is the version itself and "1.00" goes unused.
    const SimulatedPortIdentity identity = greet(
            peer, family,
            family == QLatin1String("tolvar") ? QByteArray("TolvarLaserCo2") : QByteArray("1.1.4"),
            QByteArray("1.00"));
    Discovery discovery;
    // Listed but gone, as a port unplugged between listing and opening.
    discovery.ports.add(QStringLiteral("/dev/hc-no-such-port"), identity);
    // Added after the missing port, with the same identity, so that the same handshake meets the
    // failure first and has to carry on down the list.
    discovery.ports.add(peer.portName(), identity);
    // The next pass would come after 60 s and the wait below ends after 10 s, so the machine must
    // be found in the pass that failed on the missing port.
    discovery.start(OnePassOnly);

    QVERIFY(discovery.connected->wait(10000));
    QCOMPARE(discovery.connectedDevice()->firmType(), firmType);
    // A port that could not be opened at all is not reported, unlike one that was opened and not
    // identified.
    QCOMPARE(discovery.disconnected->count(), 0);
}

void tst_ConnectionObserver::pulledMachineIsReportedAndProbedAgain()
{
    SimulatedPeer first;
    SimulatedPeer second;
    QVERIFY(first.isValid() && second.isValid());
    Discovery discovery;
    discovery.ports.add(first.portName(),
                        SimulatedMachine::greetAsTolvar(first, "TolvarLaserMini", "1.10"));
    discovery.ports.add(second.portName(),
                        SimulatedMachine::greetAsTolvar(second, "TolvarLaserDS", "2.20"));
    // Uses the short 20 ms interval, since this test needs later passes to find the second
    // machine.
    discovery.start();

    QVERIFY(discovery.connected->wait(10000));
    Device *device = discovery.connectedDevice();
    QCOMPARE(device->firmType(), FirmType::TolvarLaserMini);
    // While a machine is connected, no pass opens a port.
    QTest::qWait(200);
    // In 200 ms about ten passes come due. The second port still unopened shows that a pass ends
    // with the first machine found and that later ones leave the ports alone.
    QCOMPARE(first.openCount(), 1);
    QCOMPARE(second.openCount(), 0);
    QCOMPARE(discovery.connected->count(), 1);

    first.hangUp();
    QVERIFY(first.waitForClosed());
    // Hanging up alone does not close the device. The wait lets the port notice the dead line and
    // the safe read then closes it, both on the thread the device is used on, as a machine's
    // behaviour would do.
    discovery.onConnectionThread(device, [device] {
        device->waitForReadyRead(500);
        device->safeReadAll();
    });
    QTRY_COMPARE_WITH_TIMEOUT(discovery.disconnected->count(), 1, 5000);

    // The pulled machine's port is gone; the next pass finds the other one.
    QTRY_COMPARE_WITH_TIMEOUT(discovery.connected->count(), 2, 10000);
    // Still one report: passing over the dead port and opening the second machine adds none.
    QCOMPARE(discovery.disconnected->count(), 1);
    QCOMPARE(discovery.connectedDevice(1)->firmType(), FirmType::TolvarLaserDS);
    QCOMPARE(discovery.connectedDevice(1)->versionString(), QStringLiteral("2.20"));
}

void tst_ConnectionObserver::boardProbes_data()
{
    QTest::addColumn<int>("cardType");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("laserKind");
    QTest::addColumn<QByteArray>("boardVersion");
    QTest::addColumn<FirmType>("firmType");
    QTest::addColumn<QString>("grblName");
    QTest::addColumn<QString>("version");

    QTest::newRow("dunmore") << 1 << 950.0 << 650.0 << 0.0 << QByteArray("RX-V1.2.3")
                             << FirmType::Dunmore << "Dunmore"
                             << "1.2.3";
    // Travel is cut to whole numbers before it is compared: 950.9 by 650.4 counts as 950 by 650.
    // The prefix is removed wherever it stands, so "RX-V1.2.3RX-V" leaves "1.2.3", and the laser
    // kind of 1 makes no difference to this model.
    QTest::newRow("dunmore-travel-truncated")
            << 1 << 950.9 << 650.4 << 1.0 << QByteArray("RX-V1.2.3RX-V") << FirmType::Dunmore
            << "Dunmore"
            << "1.2.3";
    // A version without the prefix is taken as it is.
    QTest::newRow("orrin-a") << 8 << 450.0 << 350.0 << 1.0 << QByteArray("2.0.1")
                             << FirmType::OrrinA << "OrrinA"
                             << "2.0.1";
    QTest::newRow("orrin-c") << 8 << 650.0 << 450.0 << 1.0 << QByteArray("RX-V2.0.1")
                             << FirmType::OrrinC << "OrrinC"
                             << "2.0.1";
    QTest::newRow("orrin-d") << 8 << 1050.0 << 650.0 << 1.0 << QByteArray("RX-V2.0.1")
                             << FirmType::OrrinD << "OrrinD"
                             << "2.0.1";
    // Same work area as orrin-c; only the laser kind, 0 instead of 1, makes this an OrrinB.
    QTest::newRow("orrin-b-glass-tube")
            << 8 << 650.0 << 450.0 << 0.0 << QByteArray("RX-V2.0.1") << FirmType::OrrinB << "OrrinB"
            << "2.0.1";
    // Only the upper-case prefix is removed. The lower-case one stays, and so does the space
    // before the removed text, as nothing is trimmed.
    QTest::newRow("version-removal-case-sensitive")
            << 8 << 650.0 << 450.0 << 0.0 << QByteArray("rx-v2.0 RX-V") << FirmType::OrrinB
            << "OrrinB"
            << "rx-v2.0 ";
    // No zero byte ends this text, so reading must stop at the 96th byte: 96 characters go in and
    // exactly 96 come out.
    QTest::newRow("version-of-96-bytes-unterminated")
            << 1 << 950.0 << 650.0 << 0.0 << QByteArray(96, 'v') << FirmType::Dunmore << "Dunmore"
            << QString(96, QLatin1Char('v'));
}

void tst_ConnectionObserver::boardProbes()
{
    QFETCH(int, cardType);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, laserKind);
    QFETCH(QByteArray, boardVersion);
    QFETCH(FirmType, firmType);
    QFETCH(QString, grblName);
    QFETCH(QString, version);

    Discovery discovery;
    discovery.board->attach({cardType, width, height, laserKind, boardVersion});
    discovery.start();

    QVERIFY(discovery.connected->wait(5000));
    Device *device = discovery.connectedDevice();
    QCOMPARE(device->firmType(), firmType);
    QCOMPARE(device->grblName(), grblName);
    QCOMPARE(device->versionString(), version);
    // The board stays open in the library; the port of the device never opens.
    QVERIFY(!device->isOpen());
    QVERIFY(discovery.board->isOpen());

    // Probes run in a fixed order, card type 1 before 8, so both kinds of board start with the
    // same two calls. The list is compared whole: an extra, missing or reordered library call
    // fails the test.
    QStringList expected = {"setCardType1(1)", "open(0,0,0.0.0.0)"};
    if (cardType == 8) {
        // The USB scan found a board of another model for the first probe.
        expected << "close()"
                 << "setCardType1(8)"
                 << "open(0,0,0.0.0.0)"
                 << "uploadVendorPara()"
                 << "getMachinePara(4)"
                 << "getMachinePara(260)"
                 << "getMachinePara(1025)";
    } else {
        // The first probe succeeds, so type 8 is not tried, and parameter 1025 is not asked for
        // because this model does not depend on it.
        expected << "uploadVendorPara()"
                 << "getMachinePara(4)"
                 << "getMachinePara(260)";
    }
    // The version is read last, after the parameters have settled the model. No close() follows,
    // because the board stays held for the connected device.
    expected << "getManiboardVer()";
    QCOMPARE(discovery.board->calls(), expected);

    // A board held: passes probe nothing more.
    const int opens = discovery.board->openCount();
    // Ten poll intervals of 20 ms, enough for a pass that ignores the held board to show up in the
    // open count.
    QTest::qWait(200);
    QCOMPARE(discovery.board->openCount(), opens);
    QCOMPARE(discovery.connected->count(), 1);
}

// Each row changes one thing about a board that boardProbes() shows to be accepted, so that the
// changed value alone explains the rejection.
void tst_ConnectionObserver::boardNotIdentified_data()
{
    QTest::addColumn<int>("cardType");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("laserKind");
    QTest::addColumn<int>("openResult"); // -1: the board answers opens itself

    QTest::newRow("dunmore-other-work-area") << 1 << 900.0 << 650.0 << 0.0 << -1;
    // With a laser kind of 1 this work area is an OrrinA; with 0 it matches no model.
    QTest::newRow("orrin-glass-tube-small-area") << 8 << 450.0 << 350.0 << 0.0 << -1;
    QTest::newRow("orrin-unknown-laser-kind") << 8 << 650.0 << 450.0 << 2.0 << -1;
    // Neither NaN nor 1e300 has an int value, and converting them is undefined in C++. Such a
    // travel must end as an unidentified board, not as an arbitrary number.
    QTest::newRow("orrin-travel-not-a-number") << 8 << qQNaN() << 450.0 << 1.0 << -1;
    QTest::newRow("orrin-travel-beyond-int") << 8 << 1e300 << 450.0 << 1.0 << -1;
    // The last two rows describe a valid Dunmore board, so only the result of the open call can
    // keep it from being announced.
    QTest::newRow("open-fails") << 1 << 950.0 << 650.0 << 0.0 << 1;
    QTest::newRow("open-reports-fault") << 1 << 950.0 << 650.0 << 0.0 << 3;
}

void tst_ConnectionObserver::boardNotIdentified()
{
    QFETCH(int, cardType);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, laserKind);
    QFETCH(int, openResult);

    Discovery discovery;
    discovery.board->attach({cardType, width, height, laserKind, "RX-V1.0"});
    // The -1 must not get through: as a quint16 it would turn into 65535 and be forced as a real
    // result.
    if (openResult >= 0)
        discovery.board->forceOpenResult(quint16(openResult));
    // Passes far enough apart to look at the board between two of them.
    discovery.start(300);

    // Closed again after every probe, and probed again on the next pass.
    QVERIFY(discovery.waitForPassEnd(2));
    // waitForPassEnd() returns as soon as the second type 8 probe has begun, so its close() may
    // still be on the way.
    QTRY_COMPARE(discovery.board->calls().last(), QStringLiteral("close()"));
    QCOMPARE(discovery.connected->count(), 0);
    QVERIFY(!discovery.board->isOpen());
    // Every open must be paired with a close, even one that returned an error. One copy of the
    // list serves both counts, so a pass starting in between cannot skew them.
    const QStringList calls = discovery.board->calls();
    QCOMPARE(calls.count(QStringLiteral("close()")),
             calls.count(QStringLiteral("open(0,0,0.0.0.0)")));
}

// Two ways for a behaviour to give a board back; both must lead to exactly one report.
void tst_ConnectionObserver::boardHandedBackIsReportedOnce_data()
{
    QTest::addColumn<bool>("announced");
    // The behaviour closes the device, as its closeDevice does: no port closing reports that.
    QTest::newRow("closed-by-behaviour") << false;
    // The behaviour finds the board gone, clears the kind and announces the closing itself.
    QTest::newRow("lost-and-announced") << true;
}

void tst_ConnectionObserver::boardHandedBackIsReportedOnce()
{
    QFETCH(bool, announced);

    Discovery discovery;
    discovery.board->attach({1, 950.0, 650.0, 0.0, "RX-V1.0"});
    discovery.start();
    QVERIFY(discovery.connected->wait(5000));
    Device *device = discovery.connectedDevice();
    QCOMPARE(discovery.disconnected->count(), 0);

    discovery.onConnectionThread(device, [device, announced] {
        if (announced) {
            // The kind is cleared before the signal goes out, so whoever handles aboutToClose
            // already sees a device without a machine.
            device->setFirmType(FirmType::None);
            emit device->aboutToClose();
        } else {
            // The device's port was not opened, so close() clears the identity but emits no
            // aboutToClose. Discovery has to notice the return without that signal.
            device->close();
        }
    });

    // The board is still on USB: the next pass finds it again.
    QTRY_COMPARE_WITH_TIMEOUT(discovery.connected->count(), 2, 5000);
    // Checked only after the board has been found again, which gives a second, surplus report time
    // to arrive.
    QCOMPARE(discovery.disconnected->count(), 1);
    QCOMPARE(discovery.connectedDevice(1)->firmType(), FirmType::Dunmore);
}

void tst_ConnectionObserver::endingTheThreadStopsThePass()
{
    // Two machines that never answer: the pass waits for each in turn.
    SimulatedPeer first;
    SimulatedPeer second;
    QVERIFY(first.isValid() && second.isValid());
    Discovery discovery;
    const SimulatedPortIdentity identity{QStringLiteral("STM32 Virtual ComPort"), QString(),
                                         115200};
    discovery.ports.add(first.portName(), identity);
    discovery.ports.add(second.portName(), identity);
    discovery.start();
    // Makes sure the pass is already waiting for the first machine's answer when the observer is
    // destroyed; earlier, there would be no read to interrupt.
    QVERIFY(first.waitForOpened(5000));

    // The thread has to be fetched while the observer still exists, and the spy attached before
    // the reset, or the finished signal would be missed.
    QThread *thread = discovery.observer->connectionThread();
    QSignalSpy finished(thread, &QThread::finished);
    discovery.observer.reset();

    // The read on the first port ended at once and the pass did not go on.
    QCOMPARE(finished.count(), 1);
    QVERIFY(first.waitForClosed());
    QCOMPARE(second.openCount(), 0);
}

QTEST_GUILESS_MAIN(tst_ConnectionObserver)
#include "tst_connectionobserver.moc"

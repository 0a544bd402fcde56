#include <machine/commandmodelink.h>
#include <machine/device.h>

#include <support/pseudoterminal.h>
#include <support/simulatedpeer.h>

#include <QElapsedTimer>
#include <QSerialPortInfo>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(ConnectionError)

namespace {

// A device on a simulated engraver's line, opened as discovery leaves it.
struct Line
{
    SimulatedPeer peer;
    Device device{QSerialPortInfo()};
    std::unique_ptr<CommandModeLink> link;

    bool open(bool stripFiller = true)
    {
        if (!peer.isValid())
            return false;
        device.setPortName(peer.portName());
        device.setBaudRate(921600);
        if (!openPortEnd(device) || !peer.waitForOpened())
            return false;
        link = std::make_unique<CommandModeLink>(&device, stripFiller);
        return true;
    }
};

} // namespace

class tst_CommandModeLink : public QObject
{
    Q_OBJECT

private slots:
    void modeSwitch_data();
    void modeSwitch();
    void lineReply_data();
    void lineReply();
    void silentMachineRunsOutOfTime();
    void configurationReadIsBounded();
    void portClosingEndsTheRead();
    void fieldReply();
    void bulkReply_data();
    void bulkReply();
    void passcodeIsMaskedInLogs_data();
    void passcodeIsMaskedInLogs();
    void versionComparison_data();
    void versionComparison();
    void connectionCheckSeesTheLock_data();
    void connectionCheckSeesTheLock();
};

void tst_CommandModeLink::modeSwitch_data()
{
    QTest::addColumn<bool>("command");
    QTest::addColumn<QByteArray>("answer"); // empty: the machine says nothing
    QTest::addColumn<bool>("acknowledged");

    QTest::newRow("command, acknowledged") << true << QByteArray("\x06") << true;
    QTest::newRow("gcode, acknowledged") << false << QByteArray("\x06") << true;
    QTest::newRow("acknowledgement after other bytes") << true << QByteArray("ok\r\n\x06") << true;
    QTest::newRow("no answer") << true << QByteArray() << false;
    QTest::newRow("other bytes only") << false << QByteArray("ok\n") << false;
}

void tst_CommandModeLink::modeSwitch()
{
    QFETCH(bool, command);
    QFETCH(QByteArray, answer);
    QFETCH(bool, acknowledged);

    Line line;
    QVERIFY(line.open());
    const char switchByte = command ? 0x13 : 0x11;
    if (!answer.isEmpty())
        line.peer.onByte(switchByte, {answer});

    // The machine's 100 ms to acknowledge is not what is tested here, and a loaded machine may
    // hold up the peer's thread longer: an answered switch gets a generous wait, an unanswered
    // one runs out the machine's own.
    if (acknowledged)
        line.link->setSwitchReplyWaitMs(10000);

    // Every piece of the answer, as it reaches the device: while the switch still waits for
    // its acknowledgement, or after it gave up. The switch reads everything that has come
    // before it waits again, so each piece that comes while it waits is all that is buffered.
    bool switching = true;
    QByteArray duringSwitch;
    QByteArray afterSwitch;
    QObject context;
    connect(&line.device, &QIODevice::readyRead, &context, [&] {
        const QByteArray buffered = line.device.peek(line.device.bytesAvailable());
        if (switching)
            duringSwitch += buffered;
        else
            afterSwitch = buffered;
    });

    const auto mode = command ? CommandModeLink::CommandMode : CommandModeLink::GcodeMode;
    QCOMPARE(line.link->setMode(mode), acknowledged);
    switching = false;
    // Recorded whether or not the machine took it.
    QCOMPARE(line.link->mode(), mode);
    // The peer reads on its own thread, which a loaded machine may hold up.
    QTRY_COMPARE_WITH_TIMEOUT(line.peer.received(), QByteArray(1, switchByte), 10000);
    // A loaded machine may deliver the answer, or part of it, after the switch gave up: wait
    // until all of it is in, wherever it went.
    QTRY_COMPARE_WITH_TIMEOUT(duringSwitch + afterSwitch, answer, 10000);
    // What came while the switch waited, with or without an acknowledgement, is not left for
    // the next reply; what came after it is left whole.
    QCOMPARE(line.device.readAll(), afterSwitch);
    // The switch waits for an acknowledgement until it is in.
    if (acknowledged)
        QCOMPARE(afterSwitch, QByteArray());
}

void tst_CommandModeLink::lineReply_data()
{
    QTest::addColumn<bool>("stripFiller");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("text");

    QTest::newRow("small engraver drops the filler")
            << true << QByteArray("12\x12.5\n") << QStringLiteral("12.5");
    QTest::newRow("CO2 engraver keeps the filler")
            << false << QByteArray("12\x12.5\n") << QStringLiteral("12\x12.5");
    QTest::newRow("refusal") << true << QByteArray("NG\n") << QStringLiteral("NG");
    // Only the whole line "NG" refuses; a CR stays in the text.
    QTest::newRow("NG and more is text") << true << QByteArray("NG\r\n") << QStringLiteral("NG\r");
    QTest::newRow("empty line") << true << QByteArray("\n") << QString();
    QTest::newRow("the next line waits")
            << true << QByteArray("true\nfalse\n") << QStringLiteral("true");
}

void tst_CommandModeLink::lineReply()
{
    QFETCH(bool, stripFiller);
    QFETCH(QByteArray, reply);
    QFETCH(QString, text);

    Line line;
    QVERIFY(line.open(stripFiller));
    line.peer.onLine("G14", {reply});
    QCOMPARE(line.link->request("G14\n", 5000), text);
    QCOMPARE(line.peer.receivedLines(), QList<QByteArray>{"G14"});
}

void tst_CommandModeLink::silentMachineRunsOutOfTime()
{
    Line line;
    QVERIFY(line.open());
    // A reply that starts but never ends is dropped as well.
    line.peer.onLine("G20", {"7"});
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(line.link->request("G20\n", 300), QStringLiteral("NG"));
    QVERIFY(clock.elapsed() >= 300);
}

void tst_CommandModeLink::configurationReadIsBounded()
{
    Line line;
    QVERIFY(line.open());
    // The default bound of a configuration exchange: ends, and as a refusal.
    QCOMPARE(line.link->request("G15\n"), QStringLiteral("NG"));
    QVERIFY(line.device.isOpen());
}

void tst_CommandModeLink::portClosingEndsTheRead()
{
    Line line;
    QVERIFY(line.open());
    line.peer.onLine("G14", {"12", 0, 100});
    // Even without a limit the read ends: with what came before the line went dead.
    QCOMPARE(line.link->request("G14\n", 0), QStringLiteral("12"));
    QVERIFY(!line.device.isOpen());
}

void tst_CommandModeLink::fieldReply()
{
    Line line;
    QVERIFY(line.open());
    line.peer.send("12\x12"
                   "34,56,");
    QCOMPARE(line.link->getCommand(5000), QStringLiteral("1234"));
    QCOMPARE(line.link->getCommand(5000), QStringLiteral("56"));
}

void tst_CommandModeLink::bulkReply_data()
{
    QTest::addColumn<QByteArray>("answer"); // empty: the machine says nothing
    QTest::addColumn<bool>("success");

    QTest::newRow("taken") << QByteArray("OK\n") << true;
    QTest::newRow("refused") << QByteArray("NG\n") << false;
    QTest::newRow("NG anywhere refuses") << QByteArray("xxNG\r\nyy") << false;
    // The machine must have taken the passcode: silence is no success.
    QTest::newRow("no answer") << QByteArray() << false;
}

void tst_CommandModeLink::bulkReply()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, success);

    Line line;
    QVERIFY(line.open());
    if (!answer.isEmpty())
        line.peer.onLine("S03,0042", {answer});
    QCOMPARE(line.link->bulkRequest("S03,0042\n"), success);
    QCOMPARE(line.peer.receivedLines(), QList<QByteArray>{"S03,0042"});
}

void tst_CommandModeLink::passcodeIsMaskedInLogs_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("logged");

    QTest::newRow("set passcode") << QByteArray("P11,0042\n") << QByteArray("P11,****\n");
    QTest::newRow("unlock") << QByteArray("S03,9999\n") << QByteArray("S03,****\n");
    QTest::newRow("lock switch") << QByteArray("P10,true\n") << QByteArray("P10,true\n");
    QTest::newRow("offset") << QByteArray("P06,1.25\n") << QByteArray("P06,1.25\n");
    QTest::newRow("version") << QByteArray("G07\n") << QByteArray("G07\n");
}

void tst_CommandModeLink::passcodeIsMaskedInLogs()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, logged);
    QCOMPARE(CommandModeLink::masked(request), logged);
}

void tst_CommandModeLink::versionComparison_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<ConnectionError>("result");

    QTest::newRow("1.5.0") << "1.5.0" << ConnectionError::NoError;
    QTest::newRow("1.5.9") << "1.5.9" << ConnectionError::NoError;
    QTest::newRow("1.5") << "1.5" << ConnectionError::NoError;
    QTest::newRow("1.4.1") << "1.4.1" << ConnectionError::FirmwareOutdated;
    QTest::newRow("1") << "1" << ConnectionError::FirmwareOutdated;
    QTest::newRow("1.6.0") << "1.6.0" << ConnectionError::FirmwareNewer;
    QTest::newRow("2") << "2" << ConnectionError::FirmwareNewer;
    QTest::newRow("empty") << "" << ConnectionError::NoResponse;
    QTest::newRow("letter first") << "v1.5.0" << ConnectionError::NoResponse;
}

void tst_CommandModeLink::versionComparison()
{
    QFETCH(QString, version);
    QFETCH(ConnectionError, result);
    QCOMPARE(CommandModeLink::compareVersion(version, QVersionNumber(1, 5)), result);
}

void tst_CommandModeLink::connectionCheckSeesTheLock_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("locked");

    QTest::newRow("unlocked") << QByteArray("\x06") << false;
    QTest::newRow("locked") << QByteArray("\x06\x07") << true;
    QTest::newRow("locked without acknowledgement") << QByteArray("\x07") << true;
}

void tst_CommandModeLink::connectionCheckSeesTheLock()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, locked);

    Line line;
    QVERIFY(line.open(false));
    line.peer.onByte(0x11, {answer});
    line.device.setVersionString(QStringLiteral("1.2.7"));
    bool lockEngaged = !locked;
    // The version is compared whatever the lock.
    QCOMPARE(line.link->connectionCheck(QVersionNumber(1, 2), &lockEngaged),
             ConnectionError::NoError);
    QCOMPARE(lockEngaged, locked);
    QCOMPARE(line.peer.received(), QByteArray("\x11"));
}

QTEST_GUILESS_MAIN(tst_CommandModeLink)
#include "tst_commandmodelink.moc"

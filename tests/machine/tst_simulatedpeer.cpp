#include <support/pseudoterminal.h>
#include <support/simulatedmachine.h>
#include <support/simulatedpeer.h>
#include <support/simulatedportlist.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTest>

namespace {

// A plain serial port on the peer's line, configured as the machine layer configures its device.
class Port
{
public:
    explicit Port(const SimulatedPeer &peer, qint32 baudRate = 115200)
    {
        m_port.setPortName(peer.portName());
        m_port.setBaudRate(baudRate);
        m_port.setFlowControl(QSerialPort::NoFlowControl);
    }

    bool open() { return m_port.open(QIODevice::ReadWrite); }
    void close() { m_port.close(); }
    bool isOpen() const { return m_port.isOpen(); }

    void write(const QByteArray &bytes)
    {
        m_port.write(bytes);
        m_port.waitForBytesWritten(200);
    }

    // Everything that arrives until count line feeds or the time limit.
    QByteArray readLine(int timeoutMs = 2000, int count = 1)
    {
        return read(timeoutMs,
                    [count](const QByteArray &text) { return text.count('\n') >= count; });
    }
    // Everything that arrives within the time limit.
    QByteArray readFor(int timeoutMs)
    {
        return read(timeoutMs, [](const QByteArray &) { return false; });
    }

    QSerialPort &port() { return m_port; }

private:
    template<typename Done>
    QByteArray read(int timeoutMs, Done done)
    {
        QByteArray text;
        QElapsedTimer clock;
        clock.start();
        while (m_port.isOpen() && clock.elapsed() < timeoutMs && !done(text)) {
            m_port.waitForReadyRead(20);
            text += m_port.readAll();
        }
        return text;
    }

    QSerialPort m_port;
};

// One request of a handshake and what its answer must match.
struct Step
{
    QByteArray request;
    QString pattern;    // matched against the answer
    QStringList groups; // expected captures, from group 1 on
};

} // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(SimulatedPeer::Fault)

class tst_SimulatedPeer : public QObject
{
    Q_OBJECT
private slots:
    void greetsOnEveryOpen();
    void linesGoToFirstMatchingRule();
    void byteRulesTakeBytesOutOfLines();
    void delayedAnswerHoldsLaterOnes();
    void faults_data();
    void faults();
    void answerThenHangUp();
    void hungUpPortNumberStaysTaken();
    void portListForgetsGonePair();
    void listedNumberStaysTakenWhileTheListLives();
    void unsolicitedBytesWaitForOpenPort();
    void answersToClosedPortAreLost();
    void greetings_data();
    void greetings();
};

void tst_SimulatedPeer::greetsOnEveryOpen()
{
    SimulatedPeer peer;
    QVERIFY2(peer.isValid(), qPrintable(peer.errorString()));
    peer.onOpened({"hello\n"});
    Port port(peer);

    QVERIFY(port.open());
    QVERIFY(peer.waitForOpened());
    QCOMPARE(port.readLine(), QByteArray("hello\n"));

    port.close();
    QVERIFY(peer.waitForClosed());
    QCOMPARE(peer.closeCount(), 1);

    QVERIFY(port.open());
    QVERIFY(peer.waitForOpened());
    QCOMPARE(port.readLine(), QByteArray("hello\n"));
    QCOMPARE(peer.openCount(), 2);
    // The greeting never came back to the peer as input.
    QVERIFY(peer.received().isEmpty());
}

void tst_SimulatedPeer::linesGoToFirstMatchingRule()
{
    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    peer.onLine("$I", {"[VER:1]\n"});
    peer.onLine([](const QByteArray &line) -> std::optional<PeerReply> {
        if (line.startsWith("G"))
            return PeerReply{"ok\n"};
        return std::nullopt;
    });
    Port port(peer);
    QVERIFY(port.open());
    QVERIFY(peer.waitForOpened());

    port.write("G0X1\n$I\nM5\n$I\n");
    QVERIFY(peer.waitForLines(4));
    QCOMPARE(peer.receivedLines(), (QList<QByteArray>{"G0X1", "$I", "M5", "$I"}));
    QCOMPARE(port.readLine(2000, 3), QByteArray("ok\n[VER:1]\n[VER:1]\n"));
}

void tst_SimulatedPeer::byteRulesTakeBytesOutOfLines()
{
    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    peer.onByte('?', {"<Idle>\n"});
    peer.onLine("G1X2", {"ok\n"});
    Port port(peer);
    QVERIFY(port.open());
    QVERIFY(peer.waitForOpened());

    port.write("G1?X2\n");
    QVERIFY(peer.waitForLines(1));
    QCOMPARE(peer.receivedLines(), QList<QByteArray>{"G1X2"});
    QCOMPARE(peer.received(), QByteArray("G1?X2\n"));
    QCOMPARE(port.readLine(2000, 2), QByteArray("<Idle>\nok\n"));
}

void tst_SimulatedPeer::delayedAnswerHoldsLaterOnes()
{
    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    peer.onLine("slow", {"late\n", 400});
    peer.onLine("fast", {"early\n"});
    Port port(peer);
    QVERIFY(port.open());
    QVERIFY(peer.waitForOpened());

    // The later answer comes after the earlier one, and that no sooner than its delay after
    // the request: a lower bound, which a loaded machine only makes later.
    QElapsedTimer clock;
    clock.start();
    port.write("slow\nfast\n");
    QVERIFY(peer.waitForLines(2));
    QCOMPARE(port.readLine(10000, 2), QByteArray("late\nearly\n"));
    QVERIFY2(clock.elapsed() >= 400, qPrintable(QString::number(clock.elapsed())));
}

void tst_SimulatedPeer::faults_data()
{
    QTest::addColumn<SimulatedPeer::Fault>("fault");
    QTest::addColumn<QByteArray>("firstAnswer");
    QTest::addColumn<bool>("hungUp");
    QTest::newRow("drop") << SimulatedPeer::Fault::Drop << QByteArray() << false;
    QTest::newRow("corrupt") << SimulatedPeer::Fault::Corrupt << QByteArray("*****\n") << false;
    QTest::newRow("hang-up") << SimulatedPeer::Fault::HangUp << QByteArray() << true;
}

// A fault hits the next answer only; the one after comes as scripted unless the line is dead.
void tst_SimulatedPeer::faults()
{
    QFETCH(SimulatedPeer::Fault, fault);
    QFETCH(QByteArray, firstAnswer);
    QFETCH(bool, hungUp);

    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    peer.onLine("G07", {"1.5.2\n"});
    Port port(peer);
    QVERIFY(port.open());
    QVERIFY(peer.waitForOpened());
    peer.injectFault(fault);

    port.write("G07\n");
    QVERIFY(peer.waitForLines(1));
    QCOMPARE(port.readFor(300), firstAnswer);
    QCOMPARE(peer.isHungUp(), hungUp);
    if (hungUp) {
        QVERIFY(port.port().error() != QSerialPort::NoError);
        return;
    }
    port.write("G07\n");
    QCOMPARE(port.readLine(), QByteArray("1.5.2\n"));
}

// A cable pulled in the middle of an answer: the port gets the first part, then the line dies.
void tst_SimulatedPeer::answerThenHangUp()
{
    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    peer.onLine("G08", {"# Nibb", 0, 300});
    Port port(peer);
    QVERIFY(port.open());
    QVERIFY(peer.waitForOpened());

    port.write("G08\n");
    QCOMPARE(port.readFor(150), QByteArray("# Nibb"));
    QVERIFY(peer.waitForClosed());
    QVERIFY(peer.isHungUp());
    QVERIFY(port.readFor(200).isEmpty());
    QVERIFY(port.port().error() != QSerialPort::NoError);
}

// The port list of a test still names a machine that has hung up, and discovery keeps trying
// it. Were its number handed to the next pair, of another test process perhaps, discovery would
// find that process's machine under this name and the two would share one line.
void tst_SimulatedPeer::hungUpPortNumberStaysTaken()
{
    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    Port port(peer);
    QVERIFY(port.open());
    QVERIFY(peer.waitForOpened());
    peer.hangUp();
    QVERIFY(QTest::qWaitFor(
            [&] {
                port.readFor(20);
                return port.port().error() != QSerialPort::NoError;
            },
            5000));
    // As the machine layer does once it sees the line lost.
    port.close();

    PseudoTerminal next;
    QVERIFY(next.isValid());
    QVERIFY(next.portName() != peer.portName());
    QVERIFY(!QFile::exists(peer.portName()));
}

void tst_SimulatedPeer::portListForgetsGonePair()
{
    SimulatedPortList ports;
    const auto descriptions = [&ports] {
        QStringList listed;
        for (const SerialPortEntry &entry : ports.lister()())
            listed.append(entry.description);
        return listed;
    };
    {
        SimulatedPeer gone;
        QVERIFY(gone.isValid());
        ports.add(SerialPortEntry{gone.portName(), QStringLiteral("gone"), QString()});
        QCOMPARE(descriptions(), QStringList{QStringLiteral("gone")});
    }
    // A name that was never a pair of this process is listed as given.
    ports.add(SerialPortEntry{QStringLiteral("/dev/hc-no-such-port"), QStringLiteral("unplugged"),
                              QString()});
    // Perhaps under the gone pair's number, which a discovery still polling would open.
    SimulatedPeer next;
    QVERIFY(next.isValid());
    ports.add(SerialPortEntry{next.portName(), QStringLiteral("next"), QString()});

    QCOMPARE(descriptions(), (QStringList{QStringLiteral("unplugged"), QStringLiteral("next")}));
}

void tst_SimulatedPeer::listedNumberStaysTakenWhileTheListLives()
{
    const auto openHandles = [] {
        return QDir(QStringLiteral("/proc/self/fd"))
                .entryList(QDir::System | QDir::NoDotAndDotDot)
                .size();
    };
    const qsizetype handlesBefore = openHandles();
    {
        SimulatedPortList ports;
        const auto lister = ports.lister(); // as a discovery holds it
        QString listedName;
        {
            SimulatedPeer gone;
            QVERIFY(gone.isValid());
            ports.add(SerialPortEntry{gone.portName(), QStringLiteral("gone"), QString()});
            const QList<SerialPortEntry> listed = lister();
            QCOMPARE(listed.size(), 1);
            listedName = listed.first().portName;
        }
        // The discovery opens what it listed after the pair went: the next pair, of this
        // process or another, must not be found under that name.
        PseudoTerminal next;
        QVERIFY(next.isValid());
        QVERIFY2(next.portName() != listedName, qPrintable(listedName));
        QSerialPort stale(listedName);
        QVERIFY(!stale.open(QIODevice::ReadWrite));
        QVERIFY(!next.isPortOpen());
    }
    // Once the list is gone, so is what kept the number.
    QCOMPARE(openHandles(), handlesBefore);
}

void tst_SimulatedPeer::unsolicitedBytesWaitForOpenPort()
{
    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    peer.send("Grbl 1.1h\n");
    QTest::qWait(50);
    Port port(peer);
    QVERIFY(port.open());
    QCOMPARE(port.readLine(), QByteArray("Grbl 1.1h\n"));
}

void tst_SimulatedPeer::answersToClosedPortAreLost()
{
    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    peer.onLine("G08", {"# NibbetLaser 1.5.2\n", 300});
    Port port(peer);
    QVERIFY(port.open());
    QVERIFY(peer.waitForOpened());
    port.write("G08\n");
    QVERIFY(peer.waitForLines(1));
    port.close();
    QVERIFY(peer.waitForClosed());

    QVERIFY(port.open());
    QVERIFY(peer.waitForOpened());
    QVERIFY(port.readFor(600).isEmpty());
}

void tst_SimulatedPeer::greetings_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("serialPrefix");
    QTest::addColumn<qint32>("baudRate");
    QTest::addColumn<QList<Step>>("steps");

    const QString ack = QStringLiteral("\\x{06}");
    const QString stmVer = QStringLiteral(R"(\[VER:(\d+\.\d+\.\d+).\d+:(.+)\])");
    QTest::newRow("tolvar-co2-ds") << 0 << "STMicroelectronics Virtual COM Port"
                                   << "" << 115200
                                   << QList<Step>{{"",
                                                   QStringLiteral(R"(#\s+(.+)\s(\d+\.\d+))"),
                                                   {"TolvarLaserCo2DS", "1.23"}}};
    QTest::newRow("nibbet") << 1 << "NibbetLaser"
                            << "NB" << 921600
                            << QList<Step>{
                                       {"\x13", ack, {}},
                                       {"G07\n", QStringLiteral(R"((\d+\.\d+\.\d+))"), {"1.2.0"}},
                                       {"G08\n",
                                        QStringLiteral(R"(#\s(.+)\s(\d+\.\d+\.\d+))"),
                                        {"NibbetLaser", "1.1.9"}}};
    QTest::newRow("nibbet-pro") << 2 << "USB Serial Port"
                                << "NP" << 921600
                                << QList<Step>{{"\x13", ack, {}},
                                               {"G07\n",
                                                QStringLiteral(R"((\d+\.\d+\.\d+))"),
                                                {"1.2.3"}},
                                               {"G08\n", stmVer, {"1.2.0", "Nibbet Laser Pro"}},
                                               {"\x11", ack, {}}};
    QTest::newRow("pellam") << 3 << "FT232R USB UART"
                            << "" << 115200 << QList<Step>{{"$I\n", stmVer, {"1.1.0", "Pellam"}}};
}

// Each family answers the exchange its discovery handshake runs, with replies that the
// handshake's patterns read.
void tst_SimulatedPeer::greetings()
{
    QFETCH(int, family);
    QFETCH(QString, description);
    QFETCH(QString, serialPrefix);
    QFETCH(qint32, baudRate);
    QFETCH(QList<Step>, steps);

    SimulatedPeer peer;
    QVERIFY(peer.isValid());
    SimulatedPortIdentity identity;
    switch (family) {
    case 0:
        identity = SimulatedMachine::greetAsTolvar(peer, "TolvarLaserCo2DS", "1.23");
        break;
    case 1:
        identity = SimulatedMachine::greetAsNibbet(peer, "1.2.0", "1.1.9");
        break;
    case 2:
        identity = SimulatedMachine::greetAsNibbetPro(peer, "1.2.3", "1.2.0");
        break;
    default:
        identity = SimulatedMachine::greetAsPellam(peer, "1.1.0");
        break;
    }
    QCOMPARE(identity.description, description);
    QCOMPARE(identity.serialNumber.left(serialPrefix.size()), serialPrefix);
    QCOMPARE(identity.baudRate, baudRate);

    Port port(peer, identity.baudRate);
    QVERIFY(port.open());
    QVERIFY(peer.waitForOpened());
    QTRY_COMPARE(peer.lineSettings().baudRate, baudRate);

    for (const Step &step : steps) {
        if (!step.request.isEmpty())
            port.write(step.request);
        const bool line = step.request.isEmpty() || step.request.endsWith('\n');
        const QByteArray answer = line ? port.readLine() : port.readFor(200);
        const QRegularExpressionMatch match
                = QRegularExpression(step.pattern).match(QString::fromUtf8(answer));
        QVERIFY2(match.hasMatch(), answer.constData());
        for (int i = 0; i < step.groups.size(); ++i)
            QCOMPARE(match.captured(i + 1), step.groups.at(i));
    }
}

QTEST_GUILESS_MAIN(tst_SimulatedPeer)
#include "tst_simulatedpeer.moc"

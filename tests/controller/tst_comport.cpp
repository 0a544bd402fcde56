/*
 * Tests the USBCom class directly, without the VX_ calls, from the choice of the device path to
 * the bytes on the line. Before each test a new board opens a pseudo-terminal, and a link named
 * COM7 in a temporary directory points to it; the VEXMO_COM_DEVICE pattern leads port number 7 to
 * that link. The tests then compare what USBCom reports with what the board saw. They also cover a
 * silent, a stalled and an unplugged board, where calls must return instead of hanging.
 */
#include <protocol.h>
#include <settings.h>
#include <simulatedboard.h>
#include <usbcom.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vexmo;
using boardsim::Bytes;

namespace {

// For the tests in which the board does not answer or takes no more bytes, so that the wait runs
// to its end.
constexpr std::uint16_t ShortTimeoutMs = 400;
// For exchanges that succeed: only a loaded machine comes near it.
constexpr std::uint16_t GenerousTimeoutMs = 30000;

} // namespace

// The COM port transport against the simulated board on a pseudo-terminal, which "COM7" reaches
// through a link named by the device path setting.
class TestComPort : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void devicePathSetting_data();
    void devicePathSetting();
    void opensTheMappedPortWithItsLineSettings();
    void addresses_data();
    void addresses();
    void bytesBothWays();
    void readTimeoutCloses();
    void writeToAStalledBoardEnds();
    void unpluggedBoard();

private:
    std::unique_ptr<boardsim::SimulatedBoard> m_board;
    std::unique_ptr<QTemporaryDir> m_ports;
};

void TestComPort::init()
{
    m_board = std::make_unique<boardsim::SimulatedBoard>();
    m_ports = std::make_unique<QTemporaryDir>();
    QVERIFY(m_ports->isValid());
    const QString device = QString::fromStdString(m_board->openComPort());
    // The device gets its name from the system and may differ each time; the link gives it the
    // fixed name that the pattern yields for number 7.
    QVERIFY(QFile::link(device, m_ports->filePath(QStringLiteral("COM7"))));
    qputenv("VEXMO_COM_DEVICE", QFile::encodeName(m_ports->filePath(QStringLiteral("COM{n}"))));
}

void TestComPort::cleanup()
{
    m_board.reset();
    m_ports.reset();
    qunsetenv("VEXMO_COM_DEVICE");
}

void TestComPort::devicePathSetting_data()
{
    // {n} stands for the port number and {n-1} for one less: with /dev/ttyACM{n-1}, port 5 is
    // /dev/ttyACM4. The default counts from zero in the same way, so COM1 is /dev/ttyS0.
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<uint>("number");
    QTest::addColumn<QString>("path");
    QTest::newRow("default") << QByteArray() << 3u << QStringLiteral("/dev/ttyS2");
    QTest::newRow("default, COM1") << QByteArray() << 1u << QStringLiteral("/dev/ttyS0");
    QTest::newRow("the number") << QByteArray("/dev/ttyUSB{n}") << 12u
                                << QStringLiteral("/dev/ttyUSB12");
    QTest::newRow("one less") << QByteArray("/dev/ttyACM{n-1}") << 5u
                              << QStringLiteral("/dev/ttyACM4");
    QTest::newRow("twice") << QByteArray("/run/{n}/COM{n}") << 9u << QStringLiteral("/run/9/COM9");
    QTest::newRow("no token") << QByteArray("/dev/board") << 4u << QStringLiteral("/dev/board");
}

void TestComPort::devicePathSetting()
{
    QFETCH(QByteArray, pattern);
    QFETCH(uint, number);
    QFETCH(QString, path);
    // A null pattern, as in the default rows, means that the variable is not set at all; the one
    // that init has set must go first.
    if (pattern.isNull())
        qunsetenv("VEXMO_COM_DEVICE");
    else
        qputenv("VEXMO_COM_DEVICE", pattern);
    // Only the path is computed and no port is opened, so the devices named in the rows need not
    // exist.
    QCOMPARE(QString::fromStdString(settings::comDevicePath(number)), path);
}

void TestComPort::opensTheMappedPortWithItsLineSettings()
{
    USBCom com;
    QCOMPARE(com.Open("7"), std::uint16_t(0));
    QVERIFY(com.IsOpen());
    QCOMPARE(QString::fromStdString(com.devicePath()), m_ports->filePath(QStringLiteral("COM7")));

    // Read at the board's end of the line, so this shows what the open really set and not what
    // USBCom believes.
    const auto line = m_board->comSettings();
    QCOMPARE(line.baud, 9600u);
    QCOMPARE(line.dataBits, 8);
    QCOMPARE(line.stopBits, 2);
    QVERIFY(!line.parity);
    QVERIFY(!line.hardwareFlowControl);
    QVERIFY(!line.softwareFlowControl); // XON/XOFF would eat scrambled bytes

    QCOMPARE(com.Open("7"), std::uint16_t(0)); // re-opening an open port is allowed
    com.Close();
    QVERIFY(!com.IsOpen());
    com.Close(); // closing a closed port does nothing
}

void TestComPort::addresses_data()
{
    // Three outcomes: 0 for a port that opens, 1 for an empty address and 0xFFFF for the rest. "8"
    // is a proper number, but init makes no COM8; "7a" must not pass as 7.
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("status");
    QTest::newRow("COM7") << QByteArray("7") << 0;
    QTest::newRow("leading zero") << QByteArray("07") << 0;
    QTest::newRow("empty") << QByteArray("") << 1;
    QTest::newRow("no such port") << QByteArray("8") << 0xFFFF;
    QTest::newRow("not a number") << QByteArray("7a") << 0xFFFF;
    QTest::newRow("a path") << QByteArray("../COM7") << 0xFFFF;
    QTest::newRow("negative") << QByteArray("-7") << 0xFFFF;
    QTest::newRow("huge") << QByteArray("99999999999999999999") << 0xFFFF;
}

void TestComPort::addresses()
{
    QFETCH(QByteArray, address);
    QFETCH(int, status);
    USBCom com;
    QCOMPARE(int(com.Open(address.constData())), status);
    // An open that failed must not leave the port looking usable.
    QCOMPARE(com.IsOpen(), status == 0);
}

void TestComPort::bytesBothWays()
{
    m_board->setRegister(0x20D, 1000);
    USBCom com(GenerousTimeoutMs);
    QCOMPARE(com.Open("7"), std::uint16_t(0));
    // The last two bytes are the register address in groups of seven bits: 0x04 * 128 + 0x0D =
    // 0x20D, the register set above. Bytes travel scrambled, so the test scrambles the request
    // itself, as USBCom sends what it is given.
    Bytes request = boardsim::scrambled({0xDA, 0x00, 0x04, 0x0D}, KeyByte1);
    QCOMPARE(com.Write(request.data(), 4), std::uint32_t(4));
    // Write returns once the bytes are out, which may be before the board has taken the command.
    QVERIFY(m_board->waitForCommands(1));
    QCOMPARE(m_board->commands().front().bytes, (Bytes{0xDA, 0x00, 0x04, 0x0D}));

    // A stream may hand the answer over in pieces; the protocol reads what has come.
    Bytes reply;
    std::uint8_t buffer[16];
    while (reply.size() < 9) {
        // Asks only for what is still missing: after a first piece of 4 bytes, the next read asks
        // for 5. A read that brings nothing fails the test instead of looping for ever.
        const auto n = com.Read(buffer, std::uint32_t(9 - reply.size()));
        QVERIFY(n > 0);
        reply.insert(reply.end(), buffer, buffer + n);
    }
    const Bytes plain = boardsim::unscrambled(reply, KeyByte1);
    // The value follows the first 4 bytes of the answer and fills the other 5.
    QCOMPARE(boardsim::valueFromGroups(plain.data() + 4), 1000);

    const std::uint8_t none = 0;
    QCOMPARE(com.Write(&none, 0), std::uint32_t(0));
    QCOMPARE(com.Write(nullptr, 4), std::uint32_t(0));
}

void TestComPort::readTimeoutCloses()
{
    USBCom com(ShortTimeoutMs);
    QCOMPARE(com.Open("7"), std::uint16_t(0));
    std::uint8_t buffer[9];
    // No request was sent, so the board stays silent and the read waits out its 400 ms. The
    // time-out also closes the port, and the later calls return 0 until it is opened again.
    QCOMPARE(com.Read(buffer, sizeof buffer), std::uint32_t(0));
    QVERIFY(!com.IsOpen());
    QCOMPARE(com.Write(buffer, sizeof buffer), std::uint32_t(0));
    QCOMPARE(com.Read(buffer, sizeof buffer), std::uint32_t(0));
}

void TestComPort::writeToAStalledBoardEnds()
{
    // A board that takes no more bytes must not hold the caller for ever: the write ends after
    // its time-out with what went out.
    m_board->setInputStalled(true);
    USBCom com(ShortTimeoutMs);
    QCOMPARE(com.Open("7"), std::uint16_t(0));
    // 4 MiB, far more than the buffers of a pseudo-terminal hold, so the write cannot finish while
    // the board takes nothing.
    const Bytes job(4 << 20, 0x11);
    const auto written = com.Write(job.data(), std::uint32_t(job.size()));
    QVERIFY2(written < job.size(), qPrintable(QString::number(written)));
    m_board->setInputStalled(false);
    // The count that Write returned must be true: once the board reads again, that many bytes
    // reach it.
    QVERIFY(m_board->waitForStreamBytes(written));
}

void TestComPort::unpluggedBoard()
{
    USBCom com(ShortTimeoutMs);
    QCOMPARE(com.Open("7"), std::uint16_t(0));
    // The board goes after a successful open, so it is the read that finds the loss; it ends as
    // after a time-out, with 0 bytes and a closed port.
    m_board->unplug();
    std::uint8_t buffer[9];
    QCOMPARE(com.Read(buffer, sizeof buffer), std::uint32_t(0));
    QVERIFY(!com.IsOpen());
    QCOMPARE(com.Write(buffer, sizeof buffer), std::uint32_t(0));
}

// Runs with a QCoreApplication, so no display is needed. The .moc file is included after it
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestComPort)
#include "tst_comport.moc"

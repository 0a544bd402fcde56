/*
 * Tests device listing, opening, reading and writing at two levels: the ftdi back end's device
 * objects, and the FTDCom transport that sits above them. Before each test init() attaches two
 * simulated boards inside a temporary directory and names them in VEXMO_FTDI_VIRTUAL_DEVICES,
 * where list order sets the device index: 0 is m_first and 1 is m_second. Data travels
 * asynchronously, so the tests wait for bytes to arrive on the receiving side before they check
 * them.
 */
#include <commmanager.h>
#include <ftdcom.h>
#include <ftdilayer.h>
#include <protocolconstants.h>
#include <simulatedboard.h>

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vexmo;
using boardsim::Bytes;

namespace {

// Limits the wait to 400 ms in tests whose reads are expected to return nothing.
constexpr std::uint16_t ShortTimeoutMs = 400;

// Reads from a device until its queue shows count bytes; the board's bytes travel a socket.
bool waitForQueued(ftdi::Device &device, std::uint32_t count)
{
    std::uint32_t queued = 0;
    // Gives up after 2000 polls 10 ms apart, which is at least 20 seconds.
    for (int i = 0; i < 2000; ++i) {
        // More bytes than wanted is a failure at once, since waiting cannot shrink the queue. With
        // a count of 0 the first successful poll decides, so the call then checks that the queue
        // is empty at that moment.
        if (device.queueStatus(&queued) && queued >= count)
            return queued == count;
        QTest::qWait(10);
    }
    return false;
}

} // namespace

// The FTDI layer's virtual back end and the FTDI transport against two simulated boards, each
// a virtual device.
class TestFtdi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listing_data();
    void listing();
    void virtualDevicesOnlyWhenAsked();
    void opensByIndex_data();
    void opensByIndex();
    void readTakesWhatIsQueued();
    void shortReply();
    void partialWrite();
    void readTimeoutLeavesTheDeviceOpen();
    void unpluggedDevice();

private:
    QByteArray deviceList(const QStringList &serials) const;

    // Declared before the boards, so it is destroyed after them even if cleanup() has not run.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<boardsim::SimulatedBoard> m_first;
    std::unique_ptr<boardsim::SimulatedBoard> m_second;
};

// Qt Test runs this before each test function and again for each data row, so no row sees boards
// that an earlier one unplugged, stalled or wrote to.
void TestFtdi::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_first = std::make_unique<boardsim::SimulatedBoard>();
    m_second = std::make_unique<boardsim::SimulatedBoard>();
    m_first->attachVirtualFtdi(m_dir->filePath(QStringLiteral("first")).toStdString());
    m_second->attachVirtualFtdi(m_dir->filePath(QStringLiteral("second")).toStdString());
    qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", deviceList({"KX0001=first", "KX0002=second"}));
}

void TestFtdi::cleanup()
{
    // The boards go first because the paths they are attached to lie in the directory that m_dir
    // deletes.
    m_first.reset();
    m_second.reset();
    m_dir.reset();
    qunsetenv("VEXMO_FTDI_VIRTUAL_DEVICES");
}

// Builds the variable's value from entries of the form serial=name, turning each name into a path
// in m_dir and keeping the order. With m_dir at /tmp/t, "KX0001=first" becomes
// "KX0001=/tmp/t/first". Each entry needs its '=', or parts[1] would be out of range.
QByteArray TestFtdi::deviceList(const QStringList &entries) const
{
    QStringList list;
    for (const QString &entry : entries) {
        const auto parts = entry.split(QLatin1Char('='));
        list << parts[0] + QLatin1Char('=') + m_dir->filePath(parts[1]);
    }
    return list.join(QLatin1Char(';')).toUtf8();
}

void TestFtdi::listing_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QStringList>("serials");
    QTest::newRow("none attached") << QStringList() << QStringList();
    QTest::newRow("one") << QStringList{"KX0001=first"} << QStringList{"KX0001"};
    QTest::newRow("two, in list order")
            << QStringList{"KX0002=second", "KX0001=first"} << QStringList{"KX0002", "KX0001"};
    // No board is attached at "gone", so that entry is skipped and KX0001 takes index 0.
    QTest::newRow("one unplugged")
            << QStringList{"KX0009=gone", "KX0001=first"} << QStringList{"KX0001"};
    // The 80-character serial must come back as its first 63 characters, still ended by a zero.
    QTest::newRow("serial cut to its buffer")
            << QStringList{QString(80, QLatin1Char('S')) + "=first"}
            << QStringList{QString(63, QLatin1Char('S'))};
}

void TestFtdi::listing()
{
    QFETCH(QStringList, devices);
    QFETCH(QStringList, serials);
    qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", deviceList(devices));

    // Starts at a value no row expects, so the call has to write the count even when it returns 1
    // for an empty list.
    std::uint16_t count = 77;
    QCOMPARE(int(CountFtdiDevices(&count)), serials.isEmpty() ? 1 : 0);
    QCOMPARE(int(count), serials.size());
    char serial[ftdi::SerialNumberSize + 8];
    for (int i = 0; i < serials.size(); ++i) {
        // Leaves no terminator in the buffer, so the comparison holds only if the call writes its
        // own.
        std::fill(std::begin(serial), std::end(serial), 'x');
        QCOMPARE(FtdiSerialNumber(std::uint16_t(i), serial), std::uint16_t(0));
        QCOMPARE(QString::fromLatin1(serial), serials[i]);
    }
    // Valid indexes end at size - 1: with two serials index 2 must fail, and with none index 0
    // must.
    QCOMPARE(FtdiSerialNumber(std::uint16_t(serials.size()), serial), std::uint16_t(1));
    QCOMPARE(FtdiSerialNumber(0, nullptr), std::uint16_t(1));
}

void TestFtdi::virtualDevicesOnlyWhenAsked()
{
    qunsetenv("VEXMO_FTDI_VIRTUAL_DEVICES");
    char serial[ftdi::SerialNumberSize] = {};
    std::uint16_t count = 0;
    // The result goes unchecked because it depends on the real devices attached to the machine.
    CountFtdiDevices(&count);
    for (std::uint16_t i = 0; i < count; ++i) {
        QCOMPARE(FtdiSerialNumber(i, serial), std::uint16_t(0));
        QVERIFY(QByteArray(serial) != "KX0001");
    }
    FTDCom com;
    if (com.Open("0") == 0) // a real device may be attached; a virtual one never is
        QVERIFY(!m_first->waitForStreamBytes(1, std::chrono::milliseconds(100)));
}

void TestFtdi::opensByIndex_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("status");
    // The board that must receive the data: 1 for m_first, 2 for m_second, 0 where the open fails.
    QTest::addColumn<int>("board");
    QTest::newRow("first") << QByteArray("0") << 0 << 1;
    QTest::newRow("second") << QByteArray("1") << 0 << 2;
    QTest::newRow("no third") << QByteArray("2") << 1 << 0;
    // 65537 - 65536 = 1, so this opens the second board.
    QTest::newRow("index wraps at 16 bits") << QByteArray("65537") << 0 << 2;
    QTest::newRow("empty") << QByteArray("") << 1 << 0;
    QTest::newRow("not a number") << QByteArray("first") << 1 << 0;
}

void TestFtdi::opensByIndex()
{
    QFETCH(QByteArray, address);
    QFETCH(int, status);
    QFETCH(int, board);

    FTDCom com;
    QCOMPARE(int(com.Open(address.constData())), status);
    QCOMPARE(com.IsOpen(), status == 0);
    if (board == 0)
        return;
    const std::uint8_t stop[2] = {0xD8, 0x01};
    QCOMPARE(com.Write(stop, 2), std::uint32_t(2));
    boardsim::SimulatedBoard &reached = board == 1 ? *m_first : *m_second;
    boardsim::SimulatedBoard &other = board == 1 ? *m_second : *m_first;
    QVERIFY(reached.waitForStreamBytes(2));
    QCOMPARE(other.streamBytesReceived(), std::size_t(0));
}

// Runs the same twenty bytes through the device object first and then through FTDCom, taking 9 and
// leaving 11 each time.
void TestFtdi::readTakesWhatIsQueued()
{
    auto device = ftdi::backend().open(0);
    QVERIFY(device);
    QVERIFY(device->setTimeouts(1000, 1000));
    const std::uint8_t stop[2] = {0xD8, 0x01};
    std::uint32_t written = 0;
    QVERIFY(device->write(stop, 2, &written));
    QCOMPARE(written, std::uint32_t(2));
    QVERIFY(m_first->waitForStreamBytes(2));

    Bytes twenty(20);
    for (int i = 0; i < 20; ++i)
        twenty[i] = std::uint8_t(i);
    m_first->sendUnasked(twenty);
    QVERIFY(waitForQueued(*device, 20));
    std::uint8_t buffer[32] = {};
    std::uint32_t count = 0;
    QVERIFY(device->read(buffer, 9, &count));
    QCOMPARE(count, std::uint32_t(9));
    QVERIFY(waitForQueued(*device, 11));
    // Discards the 11 bytes left after the read of 9, so the queue must then be empty.
    QVERIFY(device->purge(true, true));
    QVERIFY(waitForQueued(*device, 0));

    // The transport takes no more than asked, and leaves the rest for the next read.
    // The board answers whoever spoke last: the transport speaks before it listens.
    m_first->clearRecords();
    // The device object above is still open on the same board, so this is a second connection to
    // it.
    FTDCom com;
    QCOMPARE(com.Open("0"), std::uint16_t(0));
    QCOMPARE(com.Write(stop, 2), std::uint32_t(2));
    QVERIFY(m_first->waitForStreamBytes(2));
    m_first->sendUnasked(twenty);
    QCOMPARE(com.Read(buffer, 9), std::uint32_t(9));
    // The bytes arrive scrambled with KeyByte1. As twenty[i] is i, the first byte of a read, once
    // unscrambled, tells where that read began: 0 here and 9 after the next one.
    QCOMPARE(boardsim::unscramble(buffer[0], KeyByte1), std::uint8_t(0));
    // Asks for 32 bytes with 11 left, and must return those 11.
    QCOMPARE(com.Read(buffer, sizeof buffer), std::uint32_t(11));
    QCOMPARE(boardsim::unscramble(buffer[0], KeyByte1), std::uint8_t(9));
}

void TestFtdi::shortReply()
{
    m_first->truncateReplies(5, 1);
    FTDCom com;
    QCOMPARE(com.Open("0"), std::uint16_t(0));
    const Bytes request = boardsim::scrambled({0xDA, 0x00, 0x04, 0x00}, KeyByte1);
    QCOMPARE(com.Write(request.data(), 4), std::uint32_t(4));
    QVERIFY(m_first->waitForCommands(1));
    std::uint8_t reply[9] = {};
    // Asks for 9 bytes when the board sends only 5: the read must return the 5 that came, not 0.
    QCOMPARE(com.Read(reply, sizeof reply), std::uint32_t(5));
}

void TestFtdi::partialWrite()
{
    // The board takes nothing: the chip's buffer fills and the write ends after its time-out
    // with the count that went out.
    m_first->setInputStalled(true);
    FTDCom com;
    QCOMPARE(com.Open("0"), std::uint16_t(0));
    // 4 MiB, meant to be more than the buffers on the way can hold while the board takes nothing.
    const Bytes job(4 << 20, 0x11);
    const auto written = com.Write(job.data(), std::uint32_t(job.size()));
    QVERIFY2(written < job.size(), qPrintable(QString::number(written)));

    // The same short write through the shared manager: WriteAll() gives no count, only status 1
    // when not everything went out.
    CommManager &manager = CommManager::instance();
    manager.SelectTransport(CommManager::Ftdi);
    QCOMPARE(manager.Open("0"), std::uint16_t(0));
    QCOMPARE(WriteAll(job.data(), std::uint32_t(job.size())), std::uint16_t(1));
    manager.SelectTransport(99);
    // Once the board takes input again, the bytes that the first write counted must reach it.
    m_first->setInputStalled(false);
    QVERIFY(m_first->waitForStreamBytes(written));
}

void TestFtdi::readTimeoutLeavesTheDeviceOpen()
{
    FTDCom com(ShortTimeoutMs);
    QCOMPARE(com.Open("0"), std::uint16_t(0));
    std::uint8_t buffer[9];
    // The board was sent nothing and so has nothing to answer. The time-out gives a count of 0 but
    // is no reason to close: the write below must still reach the board.
    QCOMPARE(com.Read(buffer, sizeof buffer), std::uint32_t(0));
    QVERIFY(com.IsOpen());
    const std::uint8_t stop[2] = {0xD8, 0x01};
    QCOMPARE(com.Write(stop, 2), std::uint32_t(2));
    QVERIFY(m_first->waitForStreamBytes(2));
}

void TestFtdi::unpluggedDevice()
{
    FTDCom com(ShortTimeoutMs);
    QCOMPARE(com.Open("0"), std::uint16_t(0));
    m_first->unplug();
    std::uint8_t buffer[9];
    // With the board gone, both reading and writing report 0 bytes.
    QCOMPARE(com.Read(buffer, sizeof buffer), std::uint32_t(0));
    const std::uint8_t stop[2] = {0xD8, 0x01};
    QCOMPARE(com.Write(stop, 2), std::uint32_t(0));

    std::uint16_t count = 0;
    QCOMPARE(CountFtdiDevices(&count), std::uint16_t(0));
    QCOMPARE(count, std::uint16_t(1)); // the second board moved up to index 0
    char serial[ftdi::SerialNumberSize] = {};
    QCOMPARE(FtdiSerialNumber(0, serial), std::uint16_t(0));
    QCOMPARE(QByteArray(serial), QByteArray("KX0002"));
    // One device is left, so index 1, valid before the unplugging, is now out of range.
    QCOMPARE(com.Open("1"), std::uint16_t(1));
}

QTEST_GUILESS_MAIN(TestFtdi)
#include "tst_ftdi.moc"

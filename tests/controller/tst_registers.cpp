/*
 * Checks the client side of the board protocol end to end: register reads and writes, text
 * registers, block reads, time-outs and reconnection, each run against a simulated board. The
 * board is made anew for every test row and its whereabouts go into environment variables, which
 * have to be set before a transport is opened. Most tests then call open(), which selects a
 * transport in the shared CommManager, opens it and saves its address; the free functions such as
 * ReadRegister work on whatever transport that holder has. Tests look at both ends: the status and
 * value the caller gets, and the commands or datagrams the board recorded. Because the holder
 * outlives each test, cleanup() has to put it back to nothing selected.
 */
#include <commmanager.h>
#include <ftdcom.h>
#include <protocol.h>
#include <protocolconstants.h>
#include <simulatedboard.h>
#include <udpcom.h>
#include <usbcom.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

using namespace vexmo;
using boardsim::Bytes;
using boardsim::RegisterAccess;

namespace {

// Keeps the tests that wait for a time-out short. The delays set on the board (2 and 3 seconds)
// are well above it, yet below the 5000 ms a selected transport starts with, so those tests must
// set this one themselves.
constexpr std::uint16_t ShortTimeoutMs = 400;
// Put into a variable before a read; finding it still there proves that a failed read wrote
// nothing to the caller's variable. No register in these tests may hold this value.
constexpr std::int32_t Untouched = 0x0BADF00D;

QByteArray hex(const Bytes &bytes)
{
    // The length is passed explicitly, so zero bytes inside a command are kept; an empty vector
    // gives an empty text.
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()))
            .toHex();
}

// The commands the board took, in hex, one after another: a failing comparison shows them all.
QByteArray hex(const std::vector<boardsim::Command> &commands)
{
    QByteArrayList texts;
    for (const auto &command : commands)
        texts.append(hex(command.bytes));
    return texts.join(' ');
}

} // namespace

// Register reads and writes, string registers, block reads and reconnection through the
// connection holder, against one simulated board reached over each transport.
class TestRegisters : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once, then for each slot its _data partner to make the rows,
    // and init(), the slot and cleanup() for each row. A slot without a _data partner runs once.
    void initTestCase();
    void init();
    void cleanup();

    void readRegister_data() { transports(); }
    void readRegister();
    void writeRegister_data() { transports(); }
    void writeRegister();
    void malformedReplies_data();
    void malformedReplies();
    void stringRegister_data();
    void stringRegister();
    void nothingOpen();
    void selectTransport_data();
    void selectTransport();
    void modelWord_data();
    void modelWord();
    void keyByteOfTheBoard();
    void lateReplyOnTheNetwork();
    void lateReplyOnUsb();
    void blockRead();
    void blockReadGivesUp();
    void staleRepliesAreDropped();
    void reconnect_data() { transports(); }
    void reconnect();
    void reconnectWithoutAddress();

private:
    // Fills the rows for the tests that run the same way over all three transports; the texts in
    // the column are the ones open() compares with.
    void transports();
    // Opens the holder's transport of the current row's kind at the board.
    void open(const QByteArray &transport);

    // Holds the virtual FTDI socket and the COM3 link, so it has to outlive the board. Declared
    // first, it is also destroyed last, the same order as in cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<boardsim::SimulatedBoard> m_board;
};

void TestRegisters::initTestCase()
{
    // Local port 0 lets the system choose a free port, so test programs running side by side do
    // not compete for one.
    qputenv("VEXMO_UDP_LOCAL_PORT", "0");
}

void TestRegisters::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_board = std::make_unique<boardsim::SimulatedBoard>();
    // The board reports the port it listens on, and this passes it to the client; it changes with
    // each new board, so it is set again for each row.
    qputenv("VEXMO_UDP_BOARD_PORT", QByteArray::number(m_board->listenUdp()));
    const QString socket = m_dir->filePath(QStringLiteral("board"));
    m_board->attachVirtualFtdi(socket.toStdString());
    qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", "KX0001=" + QFile::encodeName(socket));
    // The link gives the board's port a name that fits the pattern set below: open() passes "3"
    // for the COM port, {n} becomes 3, and the path COM3 leads to the board.
    QVERIFY(QFile::link(QString::fromStdString(m_board->openComPort()),
                        m_dir->filePath(QStringLiteral("COM3"))));
    qputenv("VEXMO_COM_DEVICE", QFile::encodeName(m_dir->filePath(QStringLiteral("COM{n}"))));
}

void TestRegisters::cleanup()
{
    // A kind that does not exist leaves the holder without a transport. This comes before the
    // board and its directory go, so no transport is left open on a board that is gone.
    CommManager::instance().SelectTransport(99);
    CommManager::instance().setSavedAddress({});
    CommManager::instance().setKind(0);
    // The key is global to the process. Restoring it here also covers a test that changed it and
    // stopped early at a failed comparison.
    SetKeyByte(KeyByte1);
    m_board.reset();
    m_dir.reset();
}

void TestRegisters::transports()
{
    QTest::addColumn<QByteArray>("transport");
    QTest::newRow("network") << QByteArray("network");
    QTest::newRow("FTDI") << QByteArray("ftdi");
    QTest::newRow("COM port") << QByteArray("com");
}

// Any text other than "network" or "com" ends up as FTDI. A failed comparison in here returns only
// from this helper: the calling test is marked as failed but runs on.
void TestRegisters::open(const QByteArray &transport)
{
    CommManager &manager = CommManager::instance();
    const char *address = "0";
    if (transport == "network") {
        manager.SelectTransport(CommManager::Network);
        manager.setKind(1);
        address = "127.0.0.1";
    } else if (transport == "com") {
        manager.SelectTransport(CommManager::ComPort);
        manager.setKind(0);
        address = "3";
    } else {
        manager.SelectTransport(CommManager::Ftdi);
        manager.setKind(0);
    }
    QCOMPARE(manager.Open(address), std::uint16_t(0));
    // ReconnectTransport() depends on this saved address and returns 0 when it is empty.
    manager.setSavedAddress(address);
}

void TestRegisters::readRegister()
{
    QFETCH(QByteArray, transport);
    open(transport);
    m_board->setRegister(0x200, 0x0C000605);
    m_board->setRegister(0x221, -1500);

    std::int32_t status = Untouched;
    QCOMPARE(ReadRegister(0x200, &status), std::uint16_t(0));
    QCOMPARE(status, 0x0C000605);
    std::int32_t position = Untouched;
    QCOMPARE(ReadRegister(0x221, &position), std::uint16_t(0));
    QCOMPARE(position, -1500);

    // A read is DA 00 and the address in two groups of seven bits, high group first: 0x221 >> 7 is
    // 0x04 and 0x221 & 0x7F is 0x21, giving da000421.
    QCOMPARE(hex(m_board->commands()), QByteArray("da000400 da000421"));
    QCOMPARE(m_board->registerLog(),
             (std::vector<RegisterAccess>{{RegisterAccess::Read, 0x200, 0x0C000605, true},
                                          {RegisterAccess::Read, 0x221, -1500, true}}));
}

void TestRegisters::writeRegister()
{
    QFETCH(QByteArray, transport);
    open(transport);
    // Starts at a value other than 0, so that the write of 0 is seen to change something.
    m_board->setRegister(0x223, 99);

    QCOMPARE(WriteRegister(0x223, 0), std::uint16_t(0));
    QCOMPARE(WriteRegister(0x3FFF, -2), std::uint16_t(0));
    // The test has read no answer to its writes, so the board may still be taking them when
    // WriteRegister returns; without this wait the comparisons could run too early.
    QVERIFY(m_board->waitForCommands(2));
    // A write is 14 bytes: DA 01, two address groups, then the value in five seven-bit groups,
    // sent twice. For -2 the low group is 7e and the others 7f, the sign filling even the top
    // group; 0x3FFF is the largest address two groups can carry.
    QCOMPARE(hex(m_board->commands()),
             QByteArray("da01042300000000000000000000 da017f7f7f7f7f7f7e7f7f7f7f7e"));
    QCOMPARE(m_board->registerLog(),
             (std::vector<RegisterAccess>{{RegisterAccess::Write, 0x223, 0, true},
                                          {RegisterAccess::Write, 0x3FFF, -2, true}}));
    QCOMPARE(m_board->registerValue(0x223), std::optional<std::int32_t>(0));

    // A write and then a read: the board answers the value just written.
    std::int32_t value = Untouched;
    QCOMPARE(ReadRegister(0x3FFF, &value), std::uint16_t(0));
    QCOMPARE(value, -2);
}

void TestRegisters::malformedReplies_data()
{
    QTest::addColumn<QByteArray>("transport");
    QTest::addColumn<QByteArray>("fault");
    // Three transports with four faults each make twelve rows. A fault text not named in
    // malformedReplies() would run as "other code".
    for (const char *transport : {"network", "ftdi", "com"}) {
        for (const char *fault : {"wrong address", "short", "head only", "other code"})
            QTest::addRow("%s, %s", transport, fault) << QByteArray(transport) << QByteArray(fault);
    }
}

void TestRegisters::malformedReplies()
{
    QFETCH(QByteArray, transport);
    QFETCH(QByteArray, fault);
    open(transport);
    m_board->setRegister(0x20D, 1000);
    if (fault == "wrong address")
        m_board->echoWrongAddress(1);
    else if (fault == "short")
        m_board->truncateReplies(8, 1);
    else if (fault == "head only")
        m_board->truncateReplies(4, 1);
    else
        m_board->setHandler(0xDA00, [](const boardsim::Command &c) {
            // Right in all but its second byte, 02 where a read's answer has 01: it echoes the
            // address, and 7 * 128 + 0x68 is 1000, the value the register really holds. So only
            // the check of the code can make this read fail.
            return std::optional<Bytes>({0xDA, 0x02, c.bytes[2], c.bytes[3], 0, 0, 0, 7, 0x68});
        });

    std::int32_t progress = Untouched;
    // A good answer has nine bytes, so the cuts to 8 and 4 leave it one byte short and without any
    // value. Each fault has to give status 1 and leave the variable alone.
    QCOMPARE(ReadRegister(0x20D, &progress), std::uint16_t(1));
    QCOMPARE(progress, Untouched);
}

void TestRegisters::stringRegister_data()
{
    QTest::addColumn<QByteArray>("transport");
    QTest::addColumn<QByteArray>("text"); // what the board holds
    QTest::addColumn<int>("destinationSize");
    QTest::addColumn<QByteArray>("expected"); // what the caller gets, terminated
    // The small destination of 5 bytes gets four characters and the terminating zero: "RX-V". The
    // row with its own zeros passes the length 11, since the text would otherwise end at the first
    // zero.
    for (const char *transport : {"network", "ftdi", "com"}) {
        QTest::addRow("%s, version", transport)
                << QByteArray(transport) << QByteArray("RX-V1.2.3") << int(StringRegisterBufferSize)
                << QByteArray("RX-V1.2.3");
        QTest::addRow("%s, version with its own zero", transport)
                << QByteArray(transport) << QByteArray("RX-V1.2.3\0\0", 11)
                << int(StringRegisterBufferSize) << QByteArray("RX-V1.2.3");
        QTest::addRow("%s, empty", transport) << QByteArray(transport) << QByteArray()
                                              << int(StringRegisterBufferSize) << QByteArray();
        QTest::addRow("%s, small destination", transport)
                << QByteArray(transport) << QByteArray("RX-V1.2.3") << 5 << QByteArray("RX-V");
    }
    // A datagram is read whole: text past the 100-byte reply is not taken.
    QTest::newRow("network, longest text")
            << QByteArray("network") << QByteArray(150, 'v') << int(StringRegisterBufferSize)
            << QByteArray(int(StringRegisterTextMax), 'v');
}

void TestRegisters::stringRegister()
{
    QFETCH(QByteArray, transport);
    QFETCH(QByteArray, text);
    QFETCH(int, destinationSize);
    QFETCH(QByteArray, expected);
    open(transport);
    m_board->setStringRegister(0x2FF, Bytes(text.begin(), text.end()));

    // The destination is filled with non-zero bytes, as a caller's unprepared buffer would be.
    QByteArray destination(destinationSize + 16, 'x');
    QCOMPARE(ReadStringRegister(0x2FF, destination.data(), std::size_t(destinationSize)),
             std::uint16_t(0));
    // Built without a length, so it stops at the first zero; a missing terminator would let the
    // 'x' filling show up in the comparison.
    QCOMPARE(QByteArray(destination.constData()), expected);
    QCOMPARE(destination.mid(destinationSize), QByteArray(16, 'x')); // nothing past its size
    QCOMPARE(hex(m_board->commands().front().bytes), QByteArray("da00057f"));
}

void TestRegisters::nothingOpen()
{
    CommManager &manager = CommManager::instance();
    // With no transport at all, each call has to return 1 and leave the caller's buffers as they
    // were, without dereferencing the null transport.
    manager.SelectTransport(99);
    QCOMPARE(manager.Transport(), nullptr);
    QCOMPARE(manager.Open("127.0.0.1"), std::uint16_t(1));
    std::int32_t value = Untouched;
    QCOMPARE(ReadRegister(0x200, &value), std::uint16_t(1));
    QCOMPARE(value, Untouched);
    QCOMPARE(WriteRegister(0x200, 1), std::uint16_t(1));
    char text[StringRegisterBufferSize] = "unchanged";
    QCOMPARE(ReadStringRegister(0x2FF, text, sizeof text), std::uint16_t(1));
    QCOMPARE(QByteArray(text), QByteArray("unchanged"));
    std::uint8_t block[10];
    QCOMPARE(ReadInBlocks(block, sizeof block), std::uint16_t(1));
    manager.Close(); // nothing to close

    // Selected but closed.
    manager.SelectTransport(CommManager::Network);
    QCOMPARE(ReadRegister(0x200, &value), std::uint16_t(1));
    // The failed read on the closed transport must not have sent anything either.
    QCOMPARE(m_board->datagrams().size(), std::size_t(0));
}

void TestRegisters::selectTransport_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("FTDI") << 0 << QByteArray("FTDCom");
    QTest::newRow("COM port") << 1 << QByteArray("USBCom");
    QTest::newRow("network") << 2 << QByteArray("UDP");
    QTest::newRow("no such kind") << 3 << QByteArray();
}

void TestRegisters::selectTransport()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, type);
    CommManager &manager = CommManager::instance();
    // Starts from an open transport, so the row that selects the network again shows that even the
    // same kind comes back closed.
    open("network");
    manager.SelectTransport(std::uint16_t(kind));
    Comm *comm = manager.Transport();
    if (type.isEmpty()) {
        QCOMPARE(comm, nullptr);
        return;
    }
    QVERIFY(comm && !comm->IsOpen()); // selected, not opened
    QCOMPARE(comm->Timeout(), std::uint16_t(5000));
    const bool matches = (type == "FTDCom" && dynamic_cast<FTDCom *>(comm))
                         || (type == "USBCom" && dynamic_cast<USBCom *>(comm))
                         || (type == "UDP" && dynamic_cast<UDP *>(comm));
    QVERIFY(matches);
}

void TestRegisters::modelWord_data()
{
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::newRow("card type 1") << int(BoardModelCardType1) << int(BoardModelCardType1);
    QTest::newRow("card type 8") << int(BoardModelCardType8) << int(BoardModelCardType8);
    // Unequal halves show a mix-up of low and high, which the rows with equal halves cannot.
    QTest::newRow("halves differ") << int(BoardModelCardType1) << 0;
    QTest::newRow("top bit set") << 0xFFFF << 0xFFFF;
}

void TestRegisters::modelWord()
{
    QFETCH(int, low);
    QFETCH(int, high);
    m_board->setModelWord(std::uint16_t(low), std::uint16_t(high));
    open("ftdi");
    std::int32_t word = Untouched;
    QCOMPARE(ReadRegister(RegisterBoardModel, &word), std::uint16_t(0));
    // Converted to unsigned before shifting: with both halves 0xFFFF the word reads as -1, and a
    // signed shift would give -1 again instead of 0xFFFF.
    QCOMPARE(std::uint32_t(word) & 0xFFFF, std::uint32_t(low));
    QCOMPARE(std::uint32_t(word) >> 16, std::uint32_t(high));
}

void TestRegisters::keyByteOfTheBoard()
{
    // A board of card type 2 scrambles with the other key; both ends must agree.
    m_board->setKeyByte(KeyByte2);
    m_board->setRegister(0x205, 12);
    open("ftdi");
    SetKeyByte(KeyByte2);
    std::int32_t documents = Untouched;
    QCOMPARE(ReadRegister(0x205, &documents), std::uint16_t(0));
    QCOMPARE(documents, 12);

    // The board keeps the other key, so the same read that just succeeded now has to fail.
    SetKeyByte(KeyByte1);
    QCOMPARE(ReadRegister(0x205, &documents), std::uint16_t(1));
}

void TestRegisters::lateReplyOnTheNetwork()
{
    // An answer later than the time-out: the read fails and the transport closes, so nothing
    // more is sent until it is opened again.
    m_board->setRegister(0x20D, 1000);
    m_board->delayReplies(std::chrono::seconds(3));
    CommManager &manager = CommManager::instance();
    // Set directly instead of through open(), because SelectTransport() would bring the 5000 ms
    // time-out and the answer after 3 seconds would then be in time.
    manager.SetTransport(std::make_unique<UDP>(std::make_unique<UDPCom>(ShortTimeoutMs)));
    QCOMPARE(manager.Open("127.0.0.1"), std::uint16_t(0));
    std::int32_t progress = Untouched;
    QCOMPARE(ReadRegister(0x20D, &progress), std::uint16_t(1));
    QCOMPARE(progress, Untouched);
    QVERIFY(!manager.Transport()->IsOpen());
    QCOMPARE(ReadRegister(0x20D, &progress), std::uint16_t(1));
    // Still one datagram after two reads: the second failed on the closed transport without
    // sending.
    QCOMPARE(m_board->datagrams().size(), std::size_t(1));
}

void TestRegisters::lateReplyOnUsb()
{
    // FTDI stays open after a time-out; the late answer then waits on the line. The next request
    // first brings the link back in step, so that its answer is its own.
    m_board->setRegister(0x20D, 1000);
    m_board->setRegister(0x200, 77);
    m_board->delayReplies(std::chrono::seconds(2));
    CommManager &manager = CommManager::instance();
    manager.SetTransport(std::make_unique<FTDCom>(ShortTimeoutMs));
    QCOMPARE(manager.Open("0"), std::uint16_t(0));
    std::int32_t value = Untouched;
    QCOMPARE(ReadRegister(0x20D, &value), std::uint16_t(1));
    QVERIFY(manager.Transport()->IsOpen());
    // Makes sure the late answer is already on the line before the next request goes out;
    // otherwise the test might not meet the case it is about.
    QVERIFY(m_board->waitForAnswersSent(1));

    m_board->delayReplies(std::chrono::milliseconds(0));
    QCOMPARE(ReadRegister(0x200, &value), std::uint16_t(0));
    QCOMPARE(value, 77);
    // Reading the first register again shows that the link stays in step beyond one exchange.
    QCOMPARE(ReadRegister(0x20D, &value), std::uint16_t(0));
    QCOMPARE(value, 1000);
}

void TestRegisters::blockRead()
{
    // A long answer comes as datagrams of at most 1472 bytes.
    Bytes page(2122);
    // The pattern wraps at 256, and 1472 is no multiple of that: the second datagram starts with
    // 64, the first with 0. A lost, repeated or swapped datagram therefore shows in the
    // comparison.
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = std::uint8_t(i * 7);
    // Captured by reference, so page has to live as long as the board may still be answering this
    // command.
    m_board->setHandler(0xE501, [&page](const boardsim::Command &) { return page; });
    open("network");

    std::uint8_t request[8] = {0xE5, 0x01, 1, 0, 0, 0, 0, 1};
    QCOMPARE(SendCommand(request, sizeof request), std::uint16_t(0));
    Bytes received(page.size());
    QCOMPARE(ReadInBlocks(received.data(), std::uint32_t(received.size())), std::uint16_t(0));
    // 1472 + 650 = 2122, so a single ReadInBlocks call had to join two datagrams.
    QCOMPARE(m_board->replyDatagramSizes(), (std::vector<std::size_t>{1472, 650}));
    // ReadInBlocks delivers the bytes as they came over the line; unscrambling is left to the
    // caller.
    for (auto &b : received)
        b = UnscrambleByte(b);
    QCOMPARE(hex(received), hex(page));
}

void TestRegisters::blockReadGivesUp()
{
    // The second half never comes: the read ends with 1 once a block has waited its time.
    Bytes page(2122, 0x42);
    // Leaves exactly one full datagram, so 650 of the 2122 bytes asked for are never sent.
    page.resize(1472);
    m_board->setHandler(0xE501, [&page](const boardsim::Command &) { return page; });
    CommManager &manager = CommManager::instance();
    manager.SetTransport(std::make_unique<UDP>(std::make_unique<UDPCom>(ShortTimeoutMs)));
    QCOMPARE(manager.Open("127.0.0.1"), std::uint16_t(0));

    std::uint8_t request[8] = {0xE5, 0x01, 1, 0, 0, 0, 0, 1};
    QCOMPARE(SendCommand(request, sizeof request), std::uint16_t(0));
    Bytes received(2122);
    QCOMPARE(ReadInBlocks(received.data(), std::uint32_t(received.size())), std::uint16_t(1));
}

void TestRegisters::staleRepliesAreDropped()
{
    // Answers that nobody waits for any more sit in the socket; dropping them leaves it open
    // and the next answer is the board's fresh one.
    UDP udp;
    QCOMPARE(udp.Open("127.0.0.1"), std::uint16_t(0));
    m_board->setRegister(0x200, 1);
    std::uint8_t request[4] = {0xDA, 0x00, 0x04, 0x00};
    // UDP::Write sends its bytes as given, unlike SendCommand, which blockRead() hands a plain
    // request.
    for (auto &b : request)
        b = ScrambleByte(b);
    QCOMPARE(udp.Write(request, 4), std::uint32_t(4));
    // These carry the same code and address as a true answer and differ only in the value, 9. With
    // the unread answer to the first write, four datagrams are left over, and none of them holds
    // the 2 expected at the end.
    for (int i = 0; i < 3; ++i)
        m_board->sendUnasked({0xDA, 0x01, 0x04, 0x00, 0, 0, 0, 0, 9});

    udp.DiscardPendingInput(100);
    QVERIFY(udp.IsOpen());
    m_board->setRegister(0x200, 2);
    QCOMPARE(udp.Write(request, 4), std::uint32_t(4));
    std::uint8_t reply[9];
    QCOMPARE(udp.Read(reply, 9), std::uint32_t(9));
    for (auto &b : reply)
        b = UnscrambleByte(b);
    // Skips the two code bytes and the two address bytes; the five value groups follow.
    QCOMPARE(DecodeValue7Bit(reply + 4), 2);
}

void TestRegisters::reconnect()
{
    QFETCH(QByteArray, transport);
    open(transport);
    m_board->setRegister(0x200, 5);

    // Here 1 means success and 0 failure, the reverse of the status that Open and ReadRegister
    // return. This first call is made while the transport is still open, which must work too.
    QCOMPARE(ReconnectTransport(), 1);
    Comm *comm = CommManager::instance().Transport();
    QVERIFY(comm && comm->IsOpen());
    std::int32_t value = Untouched;
    QCOMPARE(ReadRegister(0x200, &value), std::uint16_t(0));
    QCOMPARE(value, 5);

    // After a read timed out and closed the transport, reconnecting opens it again.
    CommManager::instance().Close();
    QVERIFY(!comm->IsOpen());
    QCOMPARE(ReconnectTransport(), 1);
    // The pointer taken before closing is used again, so reconnecting has to reopen the same
    // transport object, not replace it.
    QVERIFY(comm->IsOpen());
    QCOMPARE(ReadRegister(0x200, &value), std::uint16_t(0));
}

void TestRegisters::reconnectWithoutAddress()
{
    // Reconnecting needs both a transport and a saved address: first the address is missing, then
    // the transport, and each time the result is 0.
    open("network");
    CommManager::instance().setSavedAddress({});
    QCOMPARE(ReconnectTransport(), 0);
    CommManager::instance().SelectTransport(99);
    CommManager::instance().setSavedAddress("127.0.0.1");
    QCOMPARE(ReconnectTransport(), 0);
}

// Runs with a QCoreApplication, so no display is needed. The .moc file is included below because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestRegisters)
#include "tst_registers.moc"

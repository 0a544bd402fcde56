#include <abort.h>
#include <commmanager.h>
#include <protocol.h>
#include <protocolconstants.h>
#include <simulatedboard.h>
#include <udpcom.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <QTest>

#include <memory>
#include <thread>

using namespace vexmo;
using boardsim::Bytes;

namespace {

// Waits that only a fault lets run out; a board on loopback answers well within them.
constexpr std::uint16_t ShortTimeoutMs = 400;

QByteArray hex(const Bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()))
            .toHex();
}

Bytes registerRead(std::uint16_t address)
{
    Bytes command{CodeRegister, CodeRegisterRead, std::uint8_t((address >> 7) & 0x7F),
                  std::uint8_t(address & 0x7F)};
    for (auto &b : command)
        b = ScrambleByte(b);
    return command;
}

} // namespace

// The network transport and its packet layer against the simulated board on loopback.
class TestUdp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void packetsCarryTheirSums_data();
    void packetsCarryTheirSums();
    void zeroLengthWriteSendsNothing();
    void resendOnNak_data();
    void resendOnNak();
    void missingAckGivesUpAndCloses();
    void unknownAckGivesUp_data();
    void unknownAckGivesUp();
    void onlyTheBoardIsHeard();
    void addresses_data();
    void addresses();
    void ipv6Board();
    void longDatagramIsCut();
    void readTimeoutCloses();
    void lateReplyIsNoAcknowledgement_data();
    void lateReplyIsNoAcknowledgement();
    void owedAcknowledgementIsForgottenAtItsTimeOut();

private:
    std::unique_ptr<boardsim::SimulatedBoard> m_board;
    std::uint16_t m_boardPort = 0;
};

void TestUdp::initTestCase()
{
    // Our side takes any free port, so suites running side by side never meet.
    qputenv("VEXMO_UDP_LOCAL_PORT", "0");
}

void TestUdp::init()
{
    m_board = std::make_unique<boardsim::SimulatedBoard>();
    m_boardPort = m_board->listenUdp();
    qputenv("VEXMO_UDP_BOARD_PORT", QByteArray::number(m_boardPort));
}

void TestUdp::cleanup()
{
    m_board.reset();
}

void TestUdp::packetsCarryTheirSums_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("payloads");
    QTest::newRow("one byte") << 1 << QList<int>{1};
    QTest::newRow("one full packet") << 1400 << QList<int>{1400};
    QTest::newRow("one over") << 1401 << QList<int>{1400, 1};
    QTest::newRow("3000 bytes") << 3000 << QList<int>{1400, 1400, 200};
}

void TestUdp::packetsCarryTheirSums()
{
    QFETCH(int, length);
    QFETCH(QList<int>, payloads);

    // Bytes large enough that a sum of 1400 of them passes 65535.
    Bytes data(length);
    for (int i = 0; i < length; ++i)
        data[i] = std::uint8_t(0xFF - i % 7);

    UDP udp;
    QCOMPARE(udp.Open("127.0.0.1"), std::uint16_t(0));
    QCOMPARE(udp.Write(data.data(), std::uint32_t(length)), std::uint32_t(length));

    const auto datagrams = m_board->datagrams();
    QCOMPARE(int(datagrams.size()), payloads.size());
    Bytes joined;
    for (int i = 0; i < payloads.size(); ++i) {
        const Bytes &packet = datagrams[i];
        QCOMPARE(int(packet.size()), payloads[i] + 2);
        std::uint32_t sum = 0;
        for (std::size_t j = 2; j < packet.size(); ++j)
            sum += packet[j];
        QCOMPARE(int(packet[0] << 8 | packet[1]), int(sum & 0xFFFF));
        joined.insert(joined.end(), packet.begin() + 2, packet.end());
    }
    QCOMPARE(hex(joined), hex(data)); // the payload leaves as given: scrambling is the caller's
}

void TestUdp::zeroLengthWriteSendsNothing()
{
    UDP udp;
    QCOMPARE(udp.Open("127.0.0.1"), std::uint16_t(0));
    const std::uint8_t byte = 0;
    QCOMPARE(udp.Write(&byte, 0), std::uint32_t(0));
    QCOMPARE(udp.SendUdpPacket(&byte, 0), std::uint32_t(0));

    CommManager &manager = CommManager::instance();
    manager.SelectTransport(CommManager::Network);
    QCOMPARE(manager.Open("127.0.0.1"), std::uint16_t(0));
    QCOMPARE(WriteAll(&byte, 0), std::uint16_t(0)); // nothing to write is not a failure
    manager.SelectTransport(99);

    // One packet that does arrive shows that nothing was sent before it.
    QCOMPARE(udp.Write(&byte, 1), std::uint32_t(1));
    QCOMPARE(m_board->datagrams().size(), std::size_t(1));
}

void TestUdp::resendOnNak_data()
{
    QTest::addColumn<int>("naks");
    QTest::addColumn<int>("sends");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted at once") << 0 << 1 << true;
    QTest::newRow("accepted on the second send") << 1 << 2 << true;
    QTest::newRow("accepted on the third send") << 2 << 3 << true;
    QTest::newRow("refused three times") << 3 << 3 << false;
}

void TestUdp::resendOnNak()
{
    QFETCH(int, naks);
    QFETCH(int, sends);
    QFETCH(bool, accepted);

    m_board->nakPackets(naks);
    UDP udp;
    QCOMPARE(udp.Open("127.0.0.1"), std::uint16_t(0));
    const Bytes command = registerRead(0x200);
    const auto sent = udp.SendUdpPacket(command.data(), std::uint32_t(command.size()));
    QCOMPARE(sent, accepted ? std::uint32_t(4) : std::uint32_t(0));

    const auto datagrams = m_board->datagrams();
    QCOMPARE(int(datagrams.size()), sends);
    for (const auto &packet : datagrams) // every send is the same packet
        QCOMPARE(hex(packet), hex(datagrams.front()));
    QVERIFY(udp.IsOpen());
}

void TestUdp::missingAckGivesUpAndCloses()
{
    m_board->dropAcks(1);
    UDP udp(std::make_unique<UDPCom>(ShortTimeoutMs));
    QCOMPARE(udp.Open("127.0.0.1"), std::uint16_t(0));
    const Bytes command = registerRead(0x200);
    QCOMPARE(udp.Write(command.data(), std::uint32_t(command.size())), std::uint32_t(0));
    QVERIFY(!udp.IsOpen());

    // Closed: the next write fails without touching the network.
    QCOMPARE(udp.Write(command.data(), std::uint32_t(command.size())), std::uint32_t(0));
    std::uint8_t buffer[9];
    QCOMPARE(udp.Read(buffer, sizeof buffer), std::uint32_t(0));
    QCOMPARE(m_board->datagrams().size(), std::size_t(1));
}

void TestUdp::unknownAckGivesUp_data()
{
    QTest::addColumn<quint8>("ack");
    QTest::newRow("zero") << quint8(0x00);
    QTest::newRow("0xCB") << quint8(0xCB);
    QTest::newRow("0xCE") << quint8(0xCE);
    QTest::newRow("a register answer's first byte") << quint8(0xDA);
}

void TestUdp::unknownAckGivesUp()
{
    // Only 0xCC accepts and only 0xCD asks again; anything else ends the packet unsent.
    QFETCH(quint8, ack);
    m_board->ackWith(ack, 1);
    UDP udp;
    QCOMPARE(udp.Open("127.0.0.1"), std::uint16_t(0));
    const Bytes command = registerRead(0x200);
    QCOMPARE(udp.Write(command.data(), std::uint32_t(command.size())), std::uint32_t(0));
    QCOMPARE(m_board->datagrams().size(), std::size_t(1));
    QVERIFY(udp.IsOpen());
}

void TestUdp::onlyTheBoardIsHeard()
{
    m_board->setRegister(0x200, 77);
    UDP udp;
    QCOMPARE(udp.Open("127.0.0.1"), std::uint16_t(0));
    const auto ours = udp.com().localEndpoint();
    QVERIFY(ours.port() != 0);

    // Someone else on the network gets to our port first, with what would pass for an
    // acknowledgement and for a register answer.
    boost::asio::io_context io;
    boost::asio::ip::udp::socket stranger(io, {boost::asio::ip::udp::v4(), 0});
    const boardsim::Bytes fakeAck{boardsim::scramble(UdpAckAccepted, KeyByte1)};
    const boardsim::Bytes fakeReply
            = boardsim::scrambled({0xDA, 0x01, 0x04, 0x00, 0, 0, 0, 0, 5}, KeyByte1);
    const boost::asio::ip::udp::endpoint target(boost::asio::ip::make_address("127.0.0.1"),
                                                ours.port());
    stranger.send_to(boost::asio::buffer(fakeAck), target);
    stranger.send_to(boost::asio::buffer(fakeReply), target);

    m_board->nakPackets(1); // only the board's own verdict may decide
    const Bytes command = registerRead(0x200);
    QCOMPARE(udp.Write(command.data(), std::uint32_t(command.size())), std::uint32_t(4));
    QCOMPARE(m_board->datagrams().size(), std::size_t(2));

    std::uint8_t reply[9] = {};
    QCOMPARE(udp.Read(reply, sizeof reply), std::uint32_t(9));
    QCOMPARE(boardsim::valueFromGroups(
                     boardsim::unscrambled(Bytes(reply, reply + 9), KeyByte1).data() + 4),
             77);

    // The peer stays the board: the next packet reaches it, and none reaches the stranger.
    QCOMPARE(udp.com().peer().port(), m_boardPort);
    QCOMPARE(udp.Write(command.data(), std::uint32_t(command.size())), std::uint32_t(4));
    QCOMPARE(m_board->datagrams().size(), std::size_t(3));
    QCOMPARE(stranger.available(), std::size_t(0));
}

void TestUdp::addresses_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("status");
    QTest::newRow("IPv4") << QByteArray("127.0.0.1") << 0;
    QTest::newRow("empty") << QByteArray("") << 1;
    QTest::newRow("a name") << QByteArray("board.local") << 1;
    QTest::newRow("octet out of range") << QByteArray("127.0.0.300") << 1;
    QTest::newRow("with a port") << QByteArray("127.0.0.1:50200") << 1;
    QTest::newRow("trailing text") << QByteArray("127.0.0.1; rm") << 1;
}

void TestUdp::addresses()
{
    QFETCH(QByteArray, address);
    QFETCH(int, status);
    UDPCom com;
    QCOMPARE(int(com.Open(address.constData())), status);
    QCOMPARE(com.IsOpen(), status == 0);
    QCOMPARE(int(com.Open(nullptr)), 1);
    QVERIFY(!com.IsOpen());
}

void TestUdp::ipv6Board()
{
    boardsim::SimulatedBoard board;
    std::uint16_t port = 0;
    try {
        port = board.listenUdp("::1");
    } catch (const std::exception &) {
        QSKIP("no IPv6 loopback on this machine");
    }
    qputenv("VEXMO_UDP_BOARD_PORT", QByteArray::number(port));
    board.setRegister(0x221, -1500);
    UDP udp;
    QCOMPARE(udp.Open("::1"), std::uint16_t(0));
    const Bytes command = registerRead(0x221);
    QCOMPARE(udp.Write(command.data(), std::uint32_t(command.size())), std::uint32_t(4));
    std::uint8_t reply[9] = {};
    QCOMPARE(udp.Read(reply, sizeof reply), std::uint32_t(9));
    QCOMPARE(boardsim::valueFromGroups(
                     boardsim::unscrambled(Bytes(reply, reply + 9), KeyByte1).data() + 4),
             -1500);
}

void TestUdp::longDatagramIsCut()
{
    // A datagram longer than the read yields the read's length; its rest is gone.
    m_board->setStringRegister(0x2FF, Bytes(20, 'v'));
    m_board->setRegister(0x200, 3);
    UDP udp;
    QCOMPARE(udp.Open("127.0.0.1"), std::uint16_t(0));
    Bytes command = registerRead(0x2FF);
    QCOMPARE(udp.Write(command.data(), 4), std::uint32_t(4));
    std::uint8_t reply[9] = {};
    QCOMPARE(udp.Read(reply, 9), std::uint32_t(9));
    QCOMPARE(UnscrambleByte(reply[8]), std::uint8_t('v'));

    command = registerRead(0x200);
    QCOMPARE(udp.Write(command.data(), 4), std::uint32_t(4));
    QCOMPARE(udp.Read(reply, 9), std::uint32_t(9));
    QCOMPARE(DecodeValue7Bit(boardsim::unscrambled(Bytes(reply, reply + 9), KeyByte1).data() + 4),
             3);
}

void TestUdp::readTimeoutCloses()
{
    UDPCom com(ShortTimeoutMs);
    QCOMPARE(com.Open("127.0.0.1"), std::uint16_t(0));
    std::uint8_t buffer[4];
    QCOMPARE(com.Read(buffer, sizeof buffer), std::uint32_t(0));
    QVERIFY(!com.IsOpen());
    QCOMPARE(com.Read(buffer, sizeof buffer), std::uint32_t(0));
    QCOMPARE(com.Write(buffer, sizeof buffer), std::uint32_t(0));
    QCOMPARE(com.Open("127.0.0.1"), std::uint16_t(0)); // and it opens again
    QVERIFY(com.IsOpen());
}

void TestUdp::lateReplyIsNoAcknowledgement_data()
{
    QTest::addColumn<bool>("urgent");
    QTest::addColumn<bool>("owed");
    QTest::newRow("command") << false << true;
    QTest::newRow("stop") << true << true;
    QTest::newRow("command, reply owed no more") << false << false;
    QTest::newRow("stop, reply owed no more") << true << false;
}

// A read cut short by an abort owes its reply; when it comes while a packet waits for its
// acknowledgement (the stop that raised the abort, say), it is no acknowledgement: the packet
// goes on waiting for the board's. Nor is a reply that comes later than its read's time-out.
void TestUdp::lateReplyIsNoAcknowledgement()
{
    QFETCH(bool, urgent);
    QFETCH(bool, owed);
    namespace ip = boost::asio::ip;
    boost::asio::io_context io;
    ip::udp::socket board(io, {ip::make_address("127.0.0.1"), 0});
    qputenv("VEXMO_UDP_BOARD_PORT", QByteArray::number(board.local_endpoint().port()));
    UDP udp;
    QCOMPARE(udp.Open("127.0.0.1"), std::uint16_t(0));

    if (owed) {
        std::uint8_t reply[9] = {};
        QVERIFY(SetAbortScope(std::int32_t(AbortScope::Replies)));
        QCOMPARE(udp.Read(reply, sizeof reply), std::uint32_t(0));
        QVERIFY(SetAbortScope(std::int32_t(AbortScope::None)));
        QVERIFY(udp.com().ReplyOwed());
    }

    // The board answers the packet with the late reply first, then with its acknowledgement.
    std::thread answering([&] {
        std::uint8_t packet[64];
        ip::udp::endpoint from;
        boost::system::error_code error;
        board.receive_from(boost::asio::buffer(packet), from, 0, error);
        const Bytes late = boardsim::scrambled({0xDA, 0x01, 0x04, 0x0D, 0, 0, 0, 0, 111}, KeyByte1);
        board.send_to(boost::asio::buffer(late), from, 0, error);
        const Bytes ack{boardsim::scramble(UdpAckAccepted, KeyByte1)};
        board.send_to(boost::asio::buffer(ack), from, 0, error);
    });
    Bytes stop{0xD8, 0x01};
    for (auto &b : stop)
        b = ScrambleByte(b);
    const std::uint32_t written
            = urgent ? udp.WriteUrgent(stop.data(), 2) : udp.Write(stop.data(), 2);
    answering.join();
    QCOMPARE(written, std::uint32_t(2));
    QVERIFY(udp.IsOpen());
}

// A packet whose acknowledgement wait an abort cut short owes its acknowledgement, but only until
// its time-out: one the board never sends does not take the acknowledgement of every packet
// after it.
void TestUdp::owedAcknowledgementIsForgottenAtItsTimeOut()
{
    m_board->dropAcks(1);
    UDP udp(std::make_unique<UDPCom>(ShortTimeoutMs));
    QCOMPARE(udp.Open("127.0.0.1"), std::uint16_t(0));
    const Bytes command = registerRead(0x200);
    std::thread aborting([&] {
        if (m_board->waitForDatagrams(1))
            SetAbortScope(std::int32_t(AbortScope::Everything));
    });
    const std::uint32_t cut = udp.Write(command.data(), std::uint32_t(command.size()));
    aborting.join();
    QVERIFY(SetAbortScope(std::int32_t(AbortScope::None)));
    QCOMPARE(cut, std::uint32_t(0));
    QVERIFY(udp.IsOpen());
    QVERIFY(udp.com().AckOwed());

    QTRY_VERIFY_WITH_TIMEOUT(!udp.com().AckOwed(), 10000);
    QCOMPARE(udp.Write(command.data(), std::uint32_t(command.size())), std::uint32_t(4));
    QCOMPARE(m_board->datagrams().size(), std::size_t(2));
}

QTEST_GUILESS_MAIN(TestUdp)
#include "tst_udp.moc"

#include <vexmo/vexmo.h>

#include <protocolconstants.h>
#include <simulatedboard.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <thread>

using boardsim::Bytes;
using boardsim::RegisterAccess;

namespace {

QByteArray hex(const Bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()))
            .toHex();
}

QByteArray groups(std::int32_t value)
{
    return hex(boardsim::valueGroups(value));
}

// The commands the board received other than register reads, as hex.
QList<QByteArray> commandsOf(const boardsim::SimulatedBoard &board)
{
    QList<QByteArray> out;
    for (const auto &command : board.commands()) {
        if (command.code() != 0xDA00)
            out.append(hex(command.bytes));
    }
    return out;
}

constexpr std::uint16_t RegisterProgress = 0x20D;

uint16_t readProgress()
{
    double percent = 0;
    return VX_ReadProgress(&percent);
}

// Sets the board's progress to first, first + 1, ... and reads it back after each: the readings
// in tenths of a percent, -1 for a failed read.
QList<int> progressReadings(boardsim::SimulatedBoard &board, std::int32_t first, int count)
{
    QList<int> readings;
    for (std::int32_t value = first; value < first + count; ++value) {
        board.setRegister(RegisterProgress, value);
        double percent = -1;
        readings.append(VX_ReadProgress(&percent) == 0 ? int(std::lround(percent * 10)) : -1);
    }
    return readings;
}

QList<int> countingFrom(int first, int count)
{
    QList<int> values;
    for (int value = first; value < first + count; ++value)
        values.append(value);
    return values;
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A bound of wall time that holds on a loaded machine: a thread started with the call sleeps
// until the bound and notes when it woke; the call keeps its bound when it ends by then, give or
// take a margin. Both run late alike when the machine is busy.
class Sleeper
{
public:
    using Clock = std::chrono::steady_clock;

    explicit Sleeper(std::chrono::milliseconds bound)
        : m_thread([this, until = Clock::now() + bound] {
            std::this_thread::sleep_until(until);
            m_woke = Clock::now();
        })
    {}
    ~Sleeper()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    Sleeper(const Sleeper &) = delete;
    Sleeper &operator=(const Sleeper &) = delete;

    // How long after the sleeper woke the call ended at end (negative: before).
    qint64 lateMs(Clock::time_point end)
    {
        m_thread.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(end - m_woke).count();
    }

private:
    Clock::time_point m_woke;
    std::thread m_thread;
};

} // namespace

// Opening a board and driving it with immediate commands, through the library's exports only,
// against simulated boards behind virtual FTDI devices, a pseudo-terminal COM port and UDP.
class TestBoard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cardTypes_data();
    void cardTypes();
    void boardCheck_data();
    void boardCheck();
    void ftdiScan_data();
    void ftdiScan();
    void comPortAndNetwork();
    void otherKinds();
    void immediateCommands_data();
    void immediateCommands();
    void refusedCommands_data();
    void refusedCommands();
    void nothingOpen();
    void statusFlags_data();
    void statusFlags();
    void failedStatusLeavesFlags();
    void positionsAndProgress();
    void versions();
    void writePort();
    void waitsKeepTheirBound_data();
    void waitsKeepTheirBound();
    void abortEndsWaits_data();
    void abortEndsWaits();
    void abortScopes();
    void readsAfterAnAbortAreCurrent_data();
    void readsAfterAnAbortAreCurrent();
    void readsOfASlowBoardAreCurrent_data();
    void readsOfASlowBoardAreCurrent();
    void acknowledgementsOfASlowBoardAreCurrent_data();
    void acknowledgementsOfASlowBoardAreCurrent();
    void readsAfterACutPageAreCurrent_data();
    void readsAfterACutPageAreCurrent();
    void readsAfterARepeatedReplyAreCurrent_data();
    void readsAfterARepeatedReplyAreCurrent();
    void readsRightAfterARepeatedReplyAreCurrent_data();
    void readsRightAfterARepeatedReplyAreCurrent();
    void readsAfterAnOvertakenLateReplyAreCurrent_data();
    void readsAfterAnOvertakenLateReplyAreCurrent();
    void pageInPiecesIsWhole_data();
    void pageInPiecesIsWhole();
    void readsAfterALateReplyAreCurrent_data();
    void readsAfterALateReplyAreCurrent();
    void duplicatedAcknowledgementAnswersNoPacket();
    void refusalAfterRepeatedAcknowledgementsIsReported();
    void lostCommandAnsweredByAStrayAcknowledgementIsReported_data();
    void lostCommandAnsweredByAStrayAcknowledgementIsReported();
    void sendAgainWhileOutOfStepSendsAgain();
    void lostLateReply();
    void stopAcknowledgedLate();
    void jobControlAfterALostConnection_data();
    void jobControlAfterALostConnection();

private:
    // Attaches boards as virtual FTDI devices 0, 1, … in order.
    void attachFtdi(const std::vector<boardsim::SimulatedBoard *> &boards);
    // One board on FTDI, open and its records cleared.
    void openOne();
    // Lets the board take a last command so that everything sent before it has arrived.
    bool settle(boardsim::SimulatedBoard &board, std::size_t before);
    // A new board, opened over "ftdi", "network" or "com".
    void openOver(const QString &transport);
    // openOver with the progress at 111, records cleared, and one reading of it whose answer
    // comes copies more times, gap apart.
    void readProgressRepeated(const QString &transport, int copies, std::chrono::milliseconds gap);
    // Opens the board of openOver again, as the program does after a failed status read.
    uint16_t openAgain(const QString &transport);
    // The same, with the progress at 111, records cleared and every answer delay late.
    void openSlowBoard(const QString &transport, std::chrono::milliseconds delay);
    // Runs call on a thread of its own and cuts it short with an abort of scope once the board
    // holds its request (its packet only, when the call waits for the acknowledgement): the
    // call's status, with the abort lifted again. A request that never arrives gives 0xFFFF.
    uint16_t callCutShort(const std::function<uint16_t()> &call, std::int32_t scope,
                          bool packetOnly = false);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<boardsim::SimulatedBoard> m_board;
};

void TestBoard::initTestCase()
{
    qputenv("VEXMO_UDP_LOCAL_PORT", "0");
}

void TestBoard::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QCOMPARE(VX_SetCardType1(1), uint16_t(0));
}

void TestBoard::cleanup()
{
    VX_SetAbort(VX_ABORT_NONE);
    VX_Close();
    VX_SetCardType1(1);
    m_board.reset();
    qunsetenv("VEXMO_FTDI_VIRTUAL_DEVICES");
    qunsetenv("VEXMO_COM_DEVICE");
    qunsetenv("VEXMO_UDP_BOARD_PORT");
    qunsetenv("VEXMO_READ_TIMEOUT_MS");
    m_dir.reset();
}

void TestBoard::attachFtdi(const std::vector<boardsim::SimulatedBoard *> &boards)
{
    QByteArray devices;
    for (std::size_t i = 0; i < boards.size(); ++i) {
        const QByteArray path = QFile::encodeName(m_dir->filePath(QString::number(i)));
        boards[i]->attachVirtualFtdi(path.toStdString());
        devices += (i ? ";KX000" : "KX000") + QByteArray::number(qulonglong(i)) + '=' + path;
    }
    qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", devices);
}

void TestBoard::openOne()
{
    m_board = std::make_unique<boardsim::SimulatedBoard>();
    attachFtdi({m_board.get()});
    QCOMPARE(VX_Open(0, 0, "ignored"), uint16_t(0));
    m_board->clearRecords();
}

bool TestBoard::settle(boardsim::SimulatedBoard &board, std::size_t before)
{
    if (VX_HomeXY() != 0 || !board.waitForCommands(before + 1))
        return false;
    return hex(board.commands().back().bytes) == "d82a";
}

void TestBoard::cardTypes_data()
{
    QTest::addColumn<int>("cardType");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("boardKey");
    QTest::addColumn<int>("boardModel");
    QTest::addColumn<int>("opened");
    QTest::addColumn<bool>("checked");

    const int key1 = vexmo::KeyByte1;
    QTest::newRow("1") << 1 << 0 << key1 << int(vexmo::BoardModelCardType1) << 0 << true;
    QTest::newRow("3") << 3 << 0 << key1 << int(vexmo::BoardModelCardType3) << 0 << true;
    QTest::newRow("4") << 4 << 0 << key1 << int(vexmo::BoardModelCardType4) << 0 << true;
    QTest::newRow("7") << 7 << 0 << key1 << int(vexmo::BoardModelCardType7) << 0 << true;
    QTest::newRow("8") << 8 << 0 << key1 << int(vexmo::BoardModelCardType8) << 0 << true;
    QTest::newRow("8 finds a type 1 board")
            << 8 << 0 << key1 << int(vexmo::BoardModelCardType1) << 2 << true;
    QTest::newRow("2 checks nothing, scrambles with key 2")
            << 2 << 0 << int(vexmo::KeyByte2) << 0x1234 << 0 << false;
    // A refused type keeps type 1 from init().
    QTest::newRow("5 refused") << 5 << 1 << key1 << int(vexmo::BoardModelCardType1) << 0 << true;
    QTest::newRow("6 refused") << 6 << 1 << key1 << int(vexmo::BoardModelCardType1) << 0 << true;
    QTest::newRow("0 refused") << 0 << 1 << key1 << int(vexmo::BoardModelCardType1) << 0 << true;
    QTest::newRow("-1 refused") << -1 << 1 << key1 << int(vexmo::BoardModelCardType1) << 0 << true;
}

void TestBoard::cardTypes()
{
    QFETCH(int, cardType);
    QFETCH(int, result);
    QFETCH(int, boardKey);
    QFETCH(int, boardModel);
    QFETCH(int, opened);
    QFETCH(bool, checked);

    QCOMPARE(VX_SetCardType1(cardType), uint16_t(result));
    m_board = std::make_unique<boardsim::SimulatedBoard>(std::uint8_t(boardKey),
                                                         std::uint16_t(boardModel));
    attachFtdi({m_board.get()});
    QCOMPARE(VX_Open(0, 0, ""), uint16_t(opened));
    const auto log = m_board->registerLog();
    QCOMPARE(!log.empty(), checked);
    if (checked)
        QCOMPARE(log.front().address, vexmo::RegisterBoardModel);
    if (opened == 0) {
        // The board understands the commands that follow: the key is the one it expects.
        m_board->clearRecords();
        QVERIFY(settle(*m_board, 0));
    }
}

void TestBoard::boardCheck_data()
{
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<bool>("garbled");
    QTest::addColumn<int>("result");

    const int own = vexmo::BoardModelCardType1;
    const int other = vexmo::BoardModelCardType3;
    QTest::newRow("matching model") << own << own << false << 0;
    QTest::newRow("another model") << other << other << false << 2;
    QTest::newRow("halves differ") << own << other << false << 1;
    QTest::newRow("halves differ, low half matches other") << other << 0 << false << 1;
    QTest::newRow("malformed reply") << own << own << true << 1;
}

void TestBoard::boardCheck()
{
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(bool, garbled);
    QFETCH(int, result);

    m_board = std::make_unique<boardsim::SimulatedBoard>();
    m_board->setModelWord(std::uint16_t(low), std::uint16_t(high));
    if (garbled)
        m_board->garbleReadsOf(vexmo::RegisterBoardModel);
    attachFtdi({m_board.get()});
    QCOMPARE(VX_Open(0, 0, nullptr), uint16_t(result));
    // A failed check leaves nothing open.
    QCOMPARE(VX_HomeXY(), uint16_t(result == 0 ? 0 : 1));
}

void TestBoard::ftdiScan_data()
{
    QTest::addColumn<QList<int>>("models"); // 0: no readable model
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("chosen"); // -1: none

    const int own = vexmo::BoardModelCardType1;
    const int other = vexmo::BoardModelCardType7;
    QTest::newRow("no device") << QList<int>{} << 1 << -1;
    QTest::newRow("another model, then ours") << QList<int>{other, own} << 0 << 1;
    QTest::newRow("only another model") << QList<int>{other} << 2 << -1;
    QTest::newRow("ours first is kept") << QList<int>{own, own} << 0 << 0;
    QTest::newRow("last tried gives no model") << QList<int>{other, 0} << 1 << -1;
    QTest::newRow("last tried is another model") << QList<int>{0, other} << 2 << -1;
}

void TestBoard::ftdiScan()
{
    QFETCH(QList<int>, models);
    QFETCH(int, result);
    QFETCH(int, chosen);

    std::vector<std::unique_ptr<boardsim::SimulatedBoard>> boards;
    std::vector<boardsim::SimulatedBoard *> raw;
    for (const int model : models) {
        boards.push_back(std::make_unique<boardsim::SimulatedBoard>());
        if (model == 0)
            boards.back()->garbleReadsOf(vexmo::RegisterBoardModel);
        else
            boards.back()->setModelWord(std::uint16_t(model), std::uint16_t(model));
        raw.push_back(boards.back().get());
    }
    attachFtdi(raw);
    QCOMPARE(VX_Open(0, 0, "192.168.1.1"), uint16_t(result));
    if (chosen < 0) {
        QCOMPARE(VX_HomeXY(), uint16_t(1));
        return;
    }
    for (auto &board : boards)
        board->clearRecords();
    QVERIFY(settle(*boards[std::size_t(chosen)], 0));
    for (std::size_t i = 0; i < boards.size(); ++i) {
        if (int(i) != chosen)
            QVERIFY(boards[i]->commands().empty());
    }
    // Devices after the chosen one were never opened.
    if (chosen + 1 < int(boards.size()))
        QVERIFY(boards.back()->registerLog().empty());
}

void TestBoard::comPortAndNetwork()
{
    m_board = std::make_unique<boardsim::SimulatedBoard>();
    QVERIFY(QFile::link(QString::fromStdString(m_board->openComPort()),
                        m_dir->filePath(QStringLiteral("COM5"))));
    qputenv("VEXMO_COM_DEVICE", QFile::encodeName(m_dir->filePath(QStringLiteral("COM{n}"))));
    qputenv("VEXMO_UDP_BOARD_PORT", QByteArray::number(m_board->listenUdp()));

    QCOMPARE(VX_Open(0, 5, "ignored"), uint16_t(0));
    QVERIFY(settle(*m_board, m_board->commands().size()));
    QVERIFY(m_board->streamBytesReceived() > 0);

    const std::size_t datagrams = m_board->datagrams().size();
    QCOMPARE(VX_Open(1, 0, "127.0.0.1"), uint16_t(0));
    QVERIFY(settle(*m_board, m_board->commands().size()));
    QVERIFY(m_board->datagrams().size() > datagrams);

    // The network board must be named.
    QCOMPARE(VX_Open(1, 0, nullptr), uint16_t(1));
    // A COM port that is not there.
    QCOMPARE(VX_Open(0, 9, nullptr), uint16_t(1));
}

void TestBoard::otherKinds()
{
    openOne();
    QCOMPARE(VX_Open(2, 0, ""), uint16_t(1));
    // The previous connection was closed first.
    QCOMPARE(VX_HomeXY(), uint16_t(1));
    QCOMPARE(VX_Close(), uint16_t(0));
    QCOMPARE(VX_Close(), uint16_t(0));
}

void TestBoard::immediateCommands_data()
{
    QTest::addColumn<QByteArray>("call");
    QTest::addColumn<QList<QByteArray>>("sent");

    QTest::newRow("home XY") << QByteArray("HomeXY") << QList<QByteArray>{"d82a"};
    QTest::newRow("home Z") << QByteArray("HomeZ") << QList<QByteArray>{"d82c"};
    QTest::newRow("home U") << QByteArray("HomeU") << QList<QByteArray>{"d82d"};
    QTest::newRow("focus Z") << QByteArray("FocusZ") << QList<QByteArray>{"d82e"};
    QTest::newRow("pause") << QByteArray("Pause") << QList<QByteArray>{"d802"};
    QTest::newRow("resume") << QByteArray("Restore") << QList<QByteArray>{"d803"};
    QTest::newRow("stop") << QByteArray("Stop") << QList<QByteArray>{"d801"};
    QTest::newRow("key 16 down") << QByteArray("KeyDown16") << QList<QByteArray>{"d820"};
    QTest::newRow("key 24 down") << QByteArray("KeyDown24") << QList<QByteArray>{"d828"};
    QTest::newRow("key 0 up") << QByteArray("KeyUp0") << QList<QByteArray>{"d830"};
    QTest::newRow("key 8 up") << QByteArray("KeyUp8") << QList<QByteArray>{"d838"};
    QTest::newRow("speed") << QByteArray("Speed") << QList<QByteArray>{"c902" + groups(100500)};
    QTest::newRow("maximum power, one laser")
            << QByteArray("Max100,50,0") << QList<QByteArray>{"c6027f7f"};
    // 50 % of 16383 is 8191.5, truncated: 0x3F groups 0x3F 0x7F.
    QTest::newRow("maximum power, both lasers")
            << QByteArray("Max50,25,1") << QList<QByteArray>{"c6023f7f", "c6221f7f"};
    QTest::newRow("minimum power, both lasers")
            << QByteArray("Min10,0,1") << QList<QByteArray>{"c6010c66", "c6210000"};
    QTest::newRow("move axis 1") << QByteArray("Axis1")
                                 << QList<QByteArray>{"d90002" + groups(12500)};
    QTest::newRow("move axis 4") << QByteArray("Axis4") << QList<QByteArray>{"d90303" + groups(-7)};
    QTest::newRow("move X and Y") << QByteArray("Axis5")
                                  << QList<QByteArray>{"d91000" + groups(-1500) + groups(2250)};
}

void TestBoard::immediateCommands()
{
    QFETCH(QByteArray, call);
    QFETCH(QList<QByteArray>, sent);

    openOne();
    uint16_t status = 99;
    if (call == "HomeXY")
        status = VX_HomeXY();
    else if (call == "HomeZ")
        status = VX_HomeZ();
    else if (call == "HomeU")
        status = VX_HomeU();
    else if (call == "FocusZ")
        status = VX_FocusZ();
    else if (call == "Pause")
        status = VX_PauseProcess();
    else if (call == "Restore")
        status = VX_RestoreProcess();
    else if (call == "Stop")
        status = VX_StopProcess();
    else if (call.startsWith("KeyDown"))
        status = VX_KeyDown(uint16_t(call.mid(7).toUShort()));
    else if (call.startsWith("KeyUp"))
        status = VX_KeyUp(uint16_t(call.mid(5).toUShort()));
    else if (call == "Speed")
        status = VX_SetEngVel(100.5);
    else if (call == "Max100,50,0")
        status = VX_ExSetMaxPower(100, 50, 0);
    else if (call == "Max50,25,1")
        status = VX_ExSetMaxPower(50, 25, 1);
    else if (call == "Min10,0,1")
        status = VX_ExSetMinPower(10, 0, 1);
    else if (call == "Axis1")
        status = VX_AxisMove(1, 12.5, 99.0, 2);
    else if (call == "Axis4")
        status = VX_AxisMove(4, -0.0075, 0.0, 3);
    else if (call == "Axis5")
        status = VX_AxisMove(5, -1.5, 2.25, 0);
    QCOMPARE(status, uint16_t(0));
    QVERIFY(m_board->waitForCommands(std::size_t(sent.size())));
    QCOMPARE(commandsOf(*m_board), sent);
}

void TestBoard::refusedCommands_data()
{
    QTest::addColumn<QByteArray>("call");
    QTest::addColumn<int>("result");

    QTest::newRow("key 8 down") << QByteArray("KeyDown8") << 2;
    QTest::newRow("key 25 down") << QByteArray("KeyDown25") << 2;
    QTest::newRow("key 9 up") << QByteArray("KeyUp9") << 2;
    QTest::newRow("key 16 up") << QByteArray("KeyUp16") << 2;
    QTest::newRow("axis 0") << QByteArray("Axis0") << 1;
    QTest::newRow("axis 6") << QByteArray("Axis6") << 1;
    QTest::newRow("mode 4") << QByteArray("Mode4") << 1;
    QTest::newRow("move by NaN") << QByteArray("MoveNaN") << 1;
    QTest::newRow("move Y by infinity") << QByteArray("MoveYInf") << 1;
    QTest::newRow("move beyond the board's numbers") << QByteArray("MoveHuge") << 1;
    QTest::newRow("speed NaN") << QByteArray("SpeedNaN") << 1;
    QTest::newRow("speed infinite") << QByteArray("SpeedInf") << 1;
    QTest::newRow("speed beyond the board's numbers") << QByteArray("SpeedHuge") << 1;
    QTest::newRow("power above 100 %") << QByteArray("Max150") << 1;
    QTest::newRow("negative power") << QByteArray("MinNegative") << 1;
    QTest::newRow("second laser NaN") << QByteArray("Max2NaN") << 1;
}

void TestBoard::refusedCommands()
{
    QFETCH(QByteArray, call);
    QFETCH(int, result);

    openOne();
    uint16_t status = 99;
    if (call.startsWith("KeyDown"))
        status = VX_KeyDown(uint16_t(call.mid(7).toUShort()));
    else if (call.startsWith("KeyUp"))
        status = VX_KeyUp(uint16_t(call.mid(5).toUShort()));
    else if (call == "Axis0")
        status = VX_AxisMove(0, 1, 1, 0);
    else if (call == "Axis6")
        status = VX_AxisMove(6, 1, 1, 0);
    else if (call == "Mode4")
        status = VX_AxisMove(1, 1, 1, 4);
    else if (call == "MoveNaN")
        status = VX_AxisMove(2, NaN, 0, 0);
    else if (call == "MoveYInf")
        status = VX_AxisMove(5, 1, Inf, 0);
    else if (call == "MoveHuge")
        status = VX_AxisMove(1, 3e6, 0, 0);
    else if (call == "SpeedNaN")
        status = VX_SetEngVel(NaN);
    else if (call == "SpeedInf")
        status = VX_SetEngVel(-Inf);
    else if (call == "SpeedHuge")
        status = VX_SetEngVel(2.2e6);
    else if (call == "Max150")
        status = VX_ExSetMaxPower(150, 0, 0);
    else if (call == "MinNegative")
        status = VX_ExSetMinPower(-1, 0, 0);
    else if (call == "Max2NaN")
        status = VX_ExSetMaxPower(50, NaN, 1);
    QCOMPARE(status, uint16_t(result));
    // Nothing of the refused call went out before the next command.
    QVERIFY(settle(*m_board, 0));
    QCOMPARE(commandsOf(*m_board), QList<QByteArray>{"d82a"});
}

void TestBoard::nothingOpen()
{
    VX_Close();
    QCOMPARE(VX_HomeXY(), uint16_t(1));
    QCOMPARE(VX_SetEngVel(10), uint16_t(1));
    QCOMPARE(VX_AxisMove(5, 1, 1, 0), uint16_t(1));
    QCOMPARE(VX_ExSetMaxPower(10, 10, 1), uint16_t(1));
    double value = 7;
    QCOMPARE(VX_GetAxisPos(1, &value), uint16_t(1));
    QCOMPARE(VX_ReadProgress(&value), uint16_t(1));
    QCOMPARE(value, 7.0);
    int32_t running = 7;
    QCOMPARE(VX_IsMove(&running), uint16_t(1));
    QCOMPARE(running, 7);
    char text[VX_VERSION_TEXT_SIZE] = {};
    QCOMPARE(VX_GetManiboardVer(text), uint16_t(1));
}

void TestBoard::statusFlags_data()
{
    QTest::addColumn<qint64>("word");
    QTest::addColumn<QList<int>>("flags");

    QTest::newRow("idle") << qint64(0) << QList<int>{0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("running") << qint64(1) << QList<int>{1, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("bit 1") << qint64(1 << 1) << QList<int>{0, 1, 0, 0, 0, 0, 0, 0};
    QTest::newRow("bit 2") << qint64(1 << 2) << QList<int>{0, 0, 1, 0, 0, 0, 0, 0};
    QTest::newRow("bit 9") << qint64(1 << 9) << QList<int>{0, 0, 0, 1, 0, 0, 0, 0};
    QTest::newRow("bit 10") << qint64(1 << 10) << QList<int>{0, 0, 0, 0, 1, 0, 0, 0};
    QTest::newRow("bit 27") << qint64(1 << 27) << QList<int>{0, 0, 0, 0, 0, 1, 0, 0};
    QTest::newRow("bit 26") << qint64(1 << 26) << QList<int>{0, 0, 0, 0, 0, 0, 1, 0};
    QTest::newRow("bit 25") << qint64(1 << 25) << QList<int>{0, 0, 0, 0, 0, 0, 0, 1};
    QTest::newRow("unmapped bits") << qint64(0x81FFF9F8) << QList<int>{0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("every bit") << qint64(-1) << QList<int>{1, 1, 1, 1, 1, 1, 1, 1};
}

void TestBoard::statusFlags()
{
    QFETCH(qint64, word);
    QFETCH(QList<int>, flags);

    openOne();
    m_board->setRegister(vexmo::RegisterStatus, std::int32_t(word));
    int32_t record[8];
    std::fill(std::begin(record), std::end(record), 5);
    QCOMPARE(VX_GetMachineStauts(record), uint16_t(0));
    QCOMPARE(QList<int>(std::begin(record), std::end(record)), flags);
    int32_t running = 5;
    QCOMPARE(VX_IsMove(&running), uint16_t(0));
    QCOMPARE(running, flags.front());
}

void TestBoard::failedStatusLeavesFlags()
{
    openOne();
    m_board->setRegister(vexmo::RegisterStatus, -1);
    m_board->echoWrongAddress(2);
    int32_t record[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    QCOMPARE(VX_GetMachineStauts(record), uint16_t(1));
    QCOMPARE(QList<int>(std::begin(record), std::end(record)),
             (QList<int>{0, 1, 0, 1, 0, 1, 0, 1}));
    int32_t running = 5;
    QCOMPARE(VX_IsMove(&running), uint16_t(1));
    QCOMPARE(running, 5);
    QCOMPARE(VX_GetMachineStauts(nullptr), uint16_t(1));
    QCOMPARE(VX_IsMove(nullptr), uint16_t(1));
}

void TestBoard::positionsAndProgress()
{
    openOne();
    m_board->setRegister(0x221, -1500);
    m_board->setRegister(0x231, 250000);
    m_board->setRegister(0x241, 1);
    m_board->setRegister(0x251, -2147483647 - 1);
    m_board->setRegister(0x20D, 1000);
    double value = 0;
    QCOMPARE(VX_GetAxisPos(1, &value), uint16_t(0));
    QCOMPARE(value, -1.5);
    QCOMPARE(VX_GetAxisPos(2, &value), uint16_t(0));
    QCOMPARE(value, 250.0);
    QCOMPARE(VX_GetAxisPos(3, &value), uint16_t(0));
    QCOMPARE(value, 0.001);
    QCOMPARE(VX_GetAxisPos(4, &value), uint16_t(0));
    QCOMPARE(value, -2147483.648);
    QCOMPARE(VX_ReadProgress(&value), uint16_t(0));
    QCOMPARE(value, 100.0);

    value = 7;
    QCOMPARE(VX_GetAxisPos(0, &value), uint16_t(1));
    QCOMPARE(VX_GetAxisPos(5, &value), uint16_t(1));
    QCOMPARE(value, 7.0);
    QCOMPARE(VX_GetAxisPos(1, nullptr), uint16_t(1));
    QCOMPARE(VX_ReadProgress(nullptr), uint16_t(1));
    // Refused axes asked the board nothing.
    QCOMPARE(m_board->registerLog().size(), std::size_t(5));
}

void TestBoard::versions()
{
    openOne();
    const QByteArray text = "RX-V2.4.1";
    m_board->setStringRegister(vexmo::RegisterMainBoardVersion, Bytes(text.begin(), text.end()));
    char version[VX_VERSION_TEXT_SIZE];
    std::fill(std::begin(version), std::end(version), 'x');
    QCOMPARE(VX_GetManiboardVer(version), uint16_t(0));
    QCOMPARE(QByteArray(version), text);
    QCOMPARE(VX_GetManiboardVer(nullptr), uint16_t(1));

    char stamp[20];
    std::fill(std::begin(stamp), std::end(stamp), 'x');
    QCOMPARE(VX_GetDllVersion(stamp, sizeof stamp), uint16_t(0));
    const QString full = QString::fromLatin1(stamp);
    QVERIFY2(QRegularExpression(
                     QStringLiteral("^V-20\\d\\d\\.(0[1-9]|1[0-2])[0-3]\\d\\.[0-2]\\d[0-5]\\d$"))
                     .match(full)
                     .hasMatch(),
             qPrintable(full));
    // A smaller destination gets as much as fits, still terminated, and nothing beyond it.
    std::fill(std::begin(stamp), std::end(stamp), 'x');
    QCOMPARE(VX_GetDllVersion(stamp, 5), uint16_t(0));
    QCOMPARE(QByteArray(stamp), full.left(4).toLatin1());
    QCOMPARE(stamp[5], 'x');
    QCOMPARE(VX_GetDllVersion(nullptr, 20), uint16_t(1));
    QCOMPARE(VX_GetDllVersion(stamp, 0), uint16_t(0));
}

void TestBoard::writePort()
{
    openOne();
    const Bytes wire = boardsim::scrambled({0xD8, 0x01, 0xD8, 0x03}, vexmo::KeyByte1);
    QCOMPARE(VX_WritePort(wire.data(), int32_t(wire.size())), uint16_t(0));
    QVERIFY(m_board->waitForCommands(2));
    QCOMPARE(commandsOf(*m_board), (QList<QByteArray>{"d801", "d803"}));
    QCOMPARE(VX_WritePort(nullptr, 0), uint16_t(0));
    QCOMPARE(VX_WritePort(nullptr, 4), uint16_t(1));
    QCOMPARE(VX_WritePort(wire.data(), -1), uint16_t(1));
}

void TestBoard::waitsKeepTheirBound_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("fault");
    for (const char *transport : {"ftdi", "network", "com"}) {
        for (const char *fault : {"missing", "short", "stalled"})
            QTest::addRow("%s-%s", transport, fault) << transport << fault;
    }
}

// A board that answers short, not at all or stops taking bytes costs a call at most its read
// time-out (5 s) and a stop at most a second, counted by a thread that sleeps beside it. The
// margin is far above the few milliseconds a call runs over; a wait counted in polls rather than
// in time ran over by a second or more, and a stop waited for the whole write or acknowledgement
// time-out.
void TestBoard::waitsKeepTheirBound()
{
    using Clock = std::chrono::steady_clock;
    QFETCH(QString, transport);
    QFETCH(QString, fault);
    openOver(transport);
    if (QTest::currentTestFailed())
        return;

    if (fault == u"missing")
        m_board->setSilent(true);
    else if (fault == u"short")
        m_board->truncateReplies(4, 1000);
    else
        m_board->setInputStalled(true);

    if (fault == u"stalled" && transport != u"network") {
        // The link full up to the board, as a job stream leaves it. (A network board that has
        // stopped acknowledges nothing: the stop's packet itself goes unanswered.)
        const QByteArray stream(256 * 1024, '\x55');
        VX_WritePort(reinterpret_cast<const uint8_t *>(stream.constData()), int32_t(stream.size()));
    }
    constexpr qint64 MarginMs = 500;
    {
        Sleeper second(std::chrono::milliseconds(1000));
        VX_StopProcess();
        const qint64 late = second.lateMs(Clock::now());
        QVERIFY2(late < MarginMs, qPrintable(QString::number(late)));
    }

    Sleeper readTimeOut(std::chrono::milliseconds(5000));
    std::int32_t flags[8] = {};
    const uint16_t status = VX_GetMachineStauts(flags);
    const qint64 late = readTimeOut.lateMs(Clock::now());
    QVERIFY2(late < MarginMs, qPrintable(QString::number(late)));
    if (fault != u"stalled")
        QCOMPARE(status, uint16_t(1));

    m_board->setInputStalled(false);
    qunsetenv("VEXMO_COM_DEVICE");
    qunsetenv("VEXMO_UDP_BOARD_PORT");
}

void TestBoard::openOver(const QString &transport)
{
    m_board = std::make_unique<boardsim::SimulatedBoard>();
    if (transport == u"ftdi") {
        attachFtdi({m_board.get()});
    } else if (transport == u"com") {
        QVERIFY(QFile::link(QString::fromStdString(m_board->openComPort()),
                            m_dir->filePath(QStringLiteral("COM5"))));
        qputenv("VEXMO_COM_DEVICE", QFile::encodeName(m_dir->filePath(QStringLiteral("COM{n}"))));
    } else {
        qputenv("VEXMO_UDP_BOARD_PORT", QByteArray::number(m_board->listenUdp()));
    }
    QCOMPARE(openAgain(transport), uint16_t(0));
}

void TestBoard::readProgressRepeated(const QString &transport, int copies,
                                     std::chrono::milliseconds gap)
{
    openOver(transport);
    if (QTest::currentTestFailed())
        return;
    m_board->setRegister(RegisterProgress, 111);
    m_board->clearRecords();
    m_board->repeatNextAnswer(copies, gap);
    QCOMPARE(progressReadings(*m_board, 111, 1), countingFrom(111, 1));
}

uint16_t TestBoard::openAgain(const QString &transport)
{
    if (transport == u"ftdi")
        return VX_Open(0, 0, "ignored");
    if (transport == u"com")
        return VX_Open(0, 5, "ignored");
    return VX_Open(1, 0, "127.0.0.1");
}

void TestBoard::openSlowBoard(const QString &transport, std::chrono::milliseconds delay)
{
    openOver(transport);
    if (QTest::currentTestFailed())
        return;
    m_board->setRegister(RegisterProgress, 111);
    m_board->clearRecords();
    m_board->delayReplies(delay);
}

uint16_t TestBoard::callCutShort(const std::function<uint16_t()> &call, std::int32_t scope,
                                 bool packetOnly)
{
    std::future<uint16_t> result = std::async(std::launch::async, call);
    const bool arrived = packetOnly ? m_board->waitForDatagrams(1) : m_board->waitForCommands(1);
    VX_SetAbort(scope);
    const uint16_t status = result.get();
    VX_SetAbort(VX_ABORT_NONE);
    return arrived ? status : 0xFFFF;
}

void TestBoard::abortEndsWaits_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("wait");
    QTest::addColumn<int>("scope");
    QTest::addColumn<bool>("ends");
    for (const char *transport : {"ftdi", "network", "com"}) {
        for (const char *wait : {"register", "page"}) {
            QTest::addRow("%s-%s", transport, wait)
                    << transport << wait << VX_ABORT_REPLIES << true;
        }
    }
    QTest::newRow("network-acknowledgement") << "network"
                                             << "acknowledgement" << VX_ABORT_ALL << true;
    // A job stream in flight stays whole: an abort of replies leaves the write to its own end.
    QTest::newRow("network-acknowledgement-replies-only")
            << "network"
            << "acknowledgement" << VX_ABORT_REPLIES << false;
}

// A call that waits on the board, for a reply or an acknowledgement the board holds back, is
// ended from another thread. The call returns while the board still holds the answer, and it
// leaves the connection open: the next command reaches the board (a wait that has timed out, for
// an acknowledgement the board never sends, closes the COM and network connections).
void TestBoard::abortEndsWaits()
{
    QFETCH(QString, transport);
    QFETCH(QString, wait);
    QFETCH(int, scope);
    QFETCH(bool, ends);
    openOver(transport);
    if (QTest::currentTestFailed())
        return;
    m_board->setDocument(0, {"JOB", Bytes(100, 0x55)});
    m_board->clearRecords();
    if (wait != u"acknowledgement")
        m_board->delayReplies(std::chrono::seconds(4));
    else if (ends)
        m_board->delayAcks(std::chrono::seconds(4));
    else
        m_board->dropAcks(1);

    std::thread caller;
    std::promise<uint16_t> promise;
    std::future<uint16_t> result = promise.get_future();
    caller = std::thread([&] {
        if (wait == u"register") {
            std::int32_t flags[8] = {};
            promise.set_value(VX_GetMachineStauts(flags));
        } else if (wait == u"page") {
            std::vector<uint8_t> page(VX_DOCUMENT_PAGE_SIZE);
            std::int32_t length = 0;
            promise.set_value(VX_GetDocumentPageData(0, 0, page.data(), &length));
        } else {
            promise.set_value(VX_HomeXY());
        }
    });
    // The request is at the board: the call waits for its answer now.
    if (wait == u"acknowledgement")
        QVERIFY(m_board->waitForDatagrams(1));
    else
        QVERIFY(m_board->waitForCommands(1));
    QCOMPARE(VX_SetAbort(scope), uint16_t(0));
    if (!ends)
        QCOMPARE(result.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    const uint16_t status = result.get();
    caller.join();
    QCOMPARE(status, uint16_t(1));
    if (wait != u"acknowledgement")
        QCOMPARE(m_board->answersSent(), std::size_t(0));
    else if (ends)
        QCOMPARE(m_board->acksSent(), std::size_t(0));

    QCOMPARE(VX_SetAbort(VX_ABORT_NONE), uint16_t(0));
    m_board->delayReplies(std::chrono::milliseconds(0));
    m_board->delayAcks(std::chrono::milliseconds(0));
    // An aborted wait leaves the connection open; one that timed out has closed it.
    const std::size_t before = m_board->commands().size();
    QCOMPARE(VX_HomeXY(), uint16_t(ends ? 0 : 1));
    // A stop reaches the board either way: a lost connection is opened again for it.
    QCOMPARE(VX_StopProcess(), uint16_t(0));
    QVERIFY(m_board->waitForCommands(before + (ends ? 2 : 1)));
    QCOMPARE(hex(m_board->commands().back().bytes), QByteArray("d801"));
    qunsetenv("VEXMO_COM_DEVICE");
    qunsetenv("VEXMO_UDP_BOARD_PORT");
}

void TestBoard::abortScopes()
{
    openOne();
    std::int32_t scope = -1;
    QCOMPARE(VX_GetAbort(&scope), uint16_t(0));
    QCOMPARE(scope, VX_ABORT_NONE);
    QCOMPARE(VX_SetAbort(VX_ABORT_ALL), uint16_t(0));
    QCOMPARE(VX_SetAbort(3), uint16_t(1));
    QCOMPARE(VX_SetAbort(-1), uint16_t(1));
    QCOMPARE(VX_GetAbort(&scope), uint16_t(0));
    QCOMPARE(scope, VX_ABORT_ALL);
    QCOMPARE(VX_GetAbort(nullptr), uint16_t(1));

    // While it stands, nothing waits: not even for a board that would answer.
    std::int32_t flags[8] = {};
    QCOMPARE(VX_GetMachineStauts(flags), uint16_t(1));
    QCOMPARE(VX_SetAbort(VX_ABORT_NONE), uint16_t(0));
    QCOMPARE(VX_GetMachineStauts(flags), uint16_t(0));
}

void TestBoard::readsAfterAnAbortAreCurrent_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("next");
    for (const char *transport : {"ftdi", "network", "com"}) {
        for (const char *next : {"read", "pause", "stop"})
            QTest::addRow("%s-%s", transport, next) << transport << next;
    }
}

// A register read cut short by an abort leaves its reply owed: the board sends it late, and it
// carries no sequence number. Whatever goes to the board next (another read, the pause or the
// stop that raised the abort), every reading after it is the register's value at its request,
// not the one before.
void TestBoard::readsAfterAnAbortAreCurrent()
{
    QFETCH(QString, transport);
    QFETCH(QString, next);
    openSlowBoard(transport, std::chrono::seconds(2));
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(callCutShort(readProgress, VX_ABORT_REPLIES), uint16_t(1));
    QCOMPARE(m_board->answersSent(), std::size_t(0));
    m_board->delayReplies(std::chrono::milliseconds(0));
    // The late reply is on its way to us, or already waiting.
    QVERIFY(m_board->waitForAnswersSent(1));

    if (next == u"pause")
        QCOMPARE(VX_PauseProcess(), uint16_t(0));
    else if (next == u"stop")
        QCOMPARE(VX_StopProcess(), uint16_t(0));
    QCOMPARE(progressReadings(*m_board, 200, 10), countingFrom(200, 10));
    if (next != u"read")
        QCOMPARE(commandsOf(*m_board).count(next == u"pause" ? "d802" : "d801"), 1);
}

void TestBoard::readsOfASlowBoardAreCurrent_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("next");
    for (const char *transport : {"ftdi", "network", "com"}) {
        for (const int delayMs : {250, 600, 2000}) {
            for (const char *next : {"read", "pause", "stop"})
                QTest::addRow("%s-%dms-%s", transport, delayMs, next)
                        << transport << delayMs << next;
        }
    }
}

// A board that answers every request late, and stays so: a read cut short by an abort still gets
// its answer, later than any fixed wait for it would last. The commands after it go out at once,
// ahead of that answer, and every reading after it is the board's answer to its own request.
void TestBoard::readsOfASlowBoardAreCurrent()
{
    QFETCH(QString, transport);
    QFETCH(int, delayMs);
    QFETCH(QString, next);
    openSlowBoard(transport, std::chrono::milliseconds(delayMs));
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(callCutShort(readProgress, VX_ABORT_REPLIES), uint16_t(1));

    if (next != u"read") {
        // A pause is confirmed by a read after it, which waits behind the answer owed.
        std::future<uint16_t> command = std::async(std::launch::async, [pause = next == u"pause"] {
            return pause ? VX_PauseProcess() : VX_StopProcess();
        });
        QVERIFY(m_board->waitForCommands(2));
        // Two seconds leave room for a loaded machine: the command came before the answer owed.
        if (delayMs >= 2000)
            QCOMPARE(m_board->answersSent(), std::size_t(0));
        QCOMPARE(command.get(), uint16_t(0));
        QCOMPARE(commandsOf(*m_board), QList<QByteArray>{next == u"pause" ? "d802" : "d801"});
    }
    QCOMPARE(progressReadings(*m_board, 200, 3), countingFrom(200, 3));
}

void TestBoard::acknowledgementsOfASlowBoardAreCurrent_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("cut");
    QTest::addColumn<QString>("next");
    // Only the network acknowledges packets: on FTDI and the COM port nothing but a read is
    // answered.
    for (const int delayMs : {250, 600, 2000}) {
        for (const char *cut : {"read", "write"}) {
            for (const char *next : {"pause", "stop"})
                QTest::addRow("network-%dms-%s-%s", delayMs, cut, next) << delayMs << cut << next;
        }
    }
}

// A board on the network that acknowledges every packet late, and stays so. An abort of
// everything cuts the wait for a packet's acknowledgement (a read's request, or a command); the
// board still takes the packet, acknowledges it late and answers the read. The pause or the stop
// after it goes out at once, and no packet takes that late acknowledgement for its own: one the
// board refuses is reported refused, one it takes is taken (a stop within its 500 ms), and every
// reading is the board's answer to its own request.
void TestBoard::acknowledgementsOfASlowBoardAreCurrent()
{
    QFETCH(int, delayMs);
    QFETCH(QString, cut);
    QFETCH(QString, next);
    openSlowBoard(QStringLiteral("network"), std::chrono::milliseconds(delayMs));
    if (QTest::currentTestFailed())
        return;
    m_board->delayAcks(std::chrono::milliseconds(delayMs));

    QCOMPARE(callCutShort(cut == u"read" ? readProgress : VX_HomeXY, VX_ABORT_ALL, true),
             uint16_t(1));

    const std::function<uint16_t()> command = next == u"pause" ? VX_PauseProcess : VX_StopProcess;
    m_board->ackWith(0x5A, 1); // neither taken nor "send again"
    std::future<uint16_t> refused = std::async(std::launch::async, command);
    QVERIFY(m_board->waitForDatagrams(2));
    // Two seconds leave room for a loaded machine: the command left before any acknowledgement.
    if (delayMs >= 2000)
        QCOMPARE(m_board->acksSent(), std::size_t(0));
    QCOMPARE(refused.get(), uint16_t(1));
    // A stop waits for its acknowledgement at most a second.
    QCOMPARE(command(), uint16_t(next == u"stop" && delayMs >= 1000 ? 1 : 0));

    QCOMPARE(progressReadings(*m_board, 200, 2), countingFrom(200, 2));
    QCOMPARE(VX_HomeXY(), uint16_t(0));
    // The board carried out what it took, not what it refused.
    const QByteArray sent = next == u"pause" ? "d802" : "d801";
    QList<QByteArray> expected{sent, "d82a"};
    if (cut == u"write")
        expected.prepend("d82a");
    QCOMPARE(commandsOf(*m_board), expected);
}

void TestBoard::readsAfterACutPageAreCurrent_data()
{
    QTest::addColumn<QString>("transport");
    for (const char *transport : {"ftdi", "network", "com"})
        QTest::newRow(transport) << transport;
}

// A page read cut short by an abort while the board answers it 3 s late: the page (two datagrams
// on the network) comes after the call has ended. Every reading after it is the board's answer
// to its own request, and so is the page read again.
void TestBoard::readsAfterACutPageAreCurrent()
{
    QFETCH(QString, transport);
    openOver(transport);
    if (QTest::currentTestFailed())
        return;
    m_board->setDocument(0, {"JOB", Bytes(3000, 0x55)});
    m_board->clearRecords();
    m_board->delayNextReply(std::chrono::seconds(3));

    std::vector<uint8_t> page(VX_DOCUMENT_PAGE_SIZE);
    std::int32_t length = 0;
    const auto readPage = [&] {
        return VX_GetDocumentPageData(0, 0, page.data(), &length);
    };
    QCOMPARE(callCutShort(readPage, VX_ABORT_REPLIES), uint16_t(1));
    QCOMPARE(progressReadings(*m_board, 200, 5), countingFrom(200, 5));
    QCOMPARE(readPage(), uint16_t(0));
    QCOMPARE(length, VX_DOCUMENT_PAGE_SIZE - 4);
    QVERIFY(std::all_of(page.begin(), page.begin() + length, [](uint8_t b) { return b == 0x55; }));
    QCOMPARE(progressReadings(*m_board, 300, 3), countingFrom(300, 3));
}

void TestBoard::readsAfterARepeatedReplyAreCurrent_data()
{
    QTest::addColumn<QString>("transport");
    for (const char *transport : {"ftdi", "network", "com"})
        QTest::newRow(transport) << transport;
}

// One answer comes four times, 5 ms apart, while nothing is owed: the copies wait on the link
// when the next read goes out, and no reading after it is the old value.
void TestBoard::readsAfterARepeatedReplyAreCurrent()
{
    QFETCH(QString, transport);
    readProgressRepeated(transport, 3, std::chrono::milliseconds(5));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_board->waitForAnswersSent(4));
    QCOMPARE(progressReadings(*m_board, 200, 5), countingFrom(200, 5));
}

void TestBoard::readsRightAfterARepeatedReplyAreCurrent_data()
{
    readsAfterARepeatedReplyAreCurrent_data();
}

// The copies of an answer come a few ms after it, when the next read of the same register has
// already left: none of them passes for that read's answer.
void TestBoard::readsRightAfterARepeatedReplyAreCurrent()
{
    QFETCH(QString, transport);
    readProgressRepeated(transport, 2, std::chrono::milliseconds(3));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(progressReadings(*m_board, 200, 5), countingFrom(200, 5));
}

void TestBoard::readsAfterAnOvertakenLateReplyAreCurrent_data()
{
    QTest::addColumn<QString>("transport");
    // Not the COM port: what the board writes to a pseudo-terminal reaches the reader some time
    // later, so no event tells that the late answer waits on the line before the next request.
    for (const char *transport : {"ftdi", "network"})
        QTest::newRow(transport) << transport;
}

// A read cut short by an abort whose late answer comes after the answers to the next read and
// to the exchange that brought the link in step (a relay that reorders): every reading after
// it is its own request's.
void TestBoard::readsAfterAnOvertakenLateReplyAreCurrent()
{
    QFETCH(QString, transport);
    openOver(transport);
    if (QTest::currentTestFailed())
        return;
    m_board->setRegister(RegisterProgress, 111);
    m_board->clearRecords();
    m_board->delayNextReplyOutOfOrder(std::chrono::milliseconds(300));
    QCOMPARE(callCutShort(readProgress, VX_ABORT_REPLIES), uint16_t(1));
    QCOMPARE(progressReadings(*m_board, 200, 1), countingFrom(200, 1));
    QTRY_COMPARE(m_board->answersPending(), std::size_t(0));
    QCOMPARE(progressReadings(*m_board, 300, 5), countingFrom(300, 5));
}

void TestBoard::pageInPiecesIsWhole_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<bool>("afterACut");
    for (const char *transport : {"ftdi", "network", "com"}) {
        QTest::addRow("%s", transport) << transport << false;
        QTest::addRow("%s-after-a-cut-read", transport) << transport << true;
    }
}

// The board hands a page on in pieces with pauses between them, as a loaded USB bridge or line
// does: over a byte stream each block of the page is whatever arrives until its length, so the
// page comes whole. After a cut read the page is asked behind the exchange that brings the link
// in step, and the bytes that came with that exchange's answer are the page's first.
void TestBoard::pageInPiecesIsWhole()
{
    QFETCH(QString, transport);
    QFETCH(bool, afterACut);
    openOver(transport);
    if (QTest::currentTestFailed())
        return;
    m_board->setDocument(0, {"JOB", Bytes(3000, 0x55)});
    m_board->setRegister(RegisterProgress, 111);
    m_board->clearRecords();
    if (afterACut) {
        m_board->delayNextReply(std::chrono::milliseconds(300));
        QCOMPARE(callCutShort(readProgress, VX_ABORT_REPLIES), uint16_t(1));
    }
    m_board->splitAnswers(300, std::chrono::milliseconds(40));

    std::vector<uint8_t> page(VX_DOCUMENT_PAGE_SIZE);
    std::int32_t length = 0;
    QCOMPARE(VX_GetDocumentPageData(0, 0, page.data(), &length), uint16_t(0));
    QCOMPARE(length, VX_DOCUMENT_PAGE_SIZE - 4);
    QVERIFY(std::all_of(page.begin(), page.begin() + length, [](uint8_t b) { return b == 0x55; }));
    QVERIFY(VX_GetDocumentPageData(0, 1, page.data(), &length) != 1);
    m_board->splitAnswers(0, std::chrono::milliseconds(0));
    QCOMPARE(progressReadings(*m_board, 300, 3), countingFrom(300, 3));
}

void TestBoard::readsAfterALateReplyAreCurrent_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<int>("lateMs");
    for (const char *transport : {"ftdi", "network", "com"}) {
        // As 5,010 ms and 6 s are to the board's 5 s.
        for (const int lateMs : {10, 400})
            QTest::addRow("%s-%dms-past-the-time-out", transport, lateMs) << transport << lateMs;
    }
}

// A reply that comes after its read's time-out (shortened to two seconds here): the read fails,
// and on the COM port and the network the connection closes, so the program opens it again.
// The late reply then comes on the line; the open and every reading after it take their own
// answers, on FTDI too, where the connection stayed open.
void TestBoard::readsAfterALateReplyAreCurrent()
{
    QFETCH(QString, transport);
    QFETCH(int, lateMs);
    constexpr int TimeoutMs = 2000;
    qputenv("VEXMO_READ_TIMEOUT_MS", QByteArray::number(TimeoutMs));
    openOver(transport);
    if (QTest::currentTestFailed())
        return;
    m_board->setRegister(RegisterProgress, 111);
    m_board->clearRecords();
    m_board->delayNextReply(std::chrono::milliseconds(TimeoutMs + lateMs));

    double percent = -1;
    const uint16_t first = VX_ReadProgress(&percent);
    // Just past the time-out, a loaded machine may still see the answer in time: its own.
    if (first == 0)
        QCOMPARE(std::lround(percent * 10), 111L);
    else if (transport != u"ftdi")
        QCOMPARE(openAgain(transport), uint16_t(0));
    QCOMPARE(progressReadings(*m_board, 200, 5), countingFrom(200, 5));
}

// The board acknowledges a pause twice, as a datagram duplicated on the way. The second
// acknowledgement answers no packet, and a late copy of an earlier one looks the same: the board's
// status after the pause tells that it took it. A resume that the board then refuses is reported
// refused, and every acknowledgement after it is its own packet's.
void TestBoard::duplicatedAcknowledgementAnswersNoPacket()
{
    openOver(QStringLiteral("network"));
    if (QTest::currentTestFailed())
        return;
    m_board->clearRecords();
    m_board->duplicateAcks(1);
    QCOMPARE(VX_PauseProcess(), uint16_t(0));
    QVERIFY(m_board->waitForDuplicatesSent(1));

    m_board->ackWith(0x5A, 1); // neither taken nor "send again"
    QCOMPARE(VX_RestoreProcess(), uint16_t(1));
    QCOMPARE(VX_RestoreProcess(), uint16_t(0));
    m_board->ackWith(0x5A, 1);
    QCOMPARE(VX_PauseProcess(), uint16_t(1));
    QCOMPARE(VX_StopProcess(), uint16_t(0));
    QCOMPARE(progressReadings(*m_board, 200, 3), countingFrom(200, 3));
    QCOMPARE(commandsOf(*m_board), (QList<QByteArray>{"d802", "d803", "d801"}));
}

// A pause whose acknowledgement comes three more times, 20, 40 and 60 ms late, and a resume sent
// straight after that the board refuses ("send again", 30 ms late): the first late copy comes
// before the refusal and looks like the resume's acknowledgement. The resume is reported refused,
// and the one after it, which the board takes, accepted.
void TestBoard::refusalAfterRepeatedAcknowledgementsIsReported()
{
    openOver(QStringLiteral("network"));
    if (QTest::currentTestFailed())
        return;
    m_board->clearRecords();
    m_board->repeatNextAck(3, std::chrono::milliseconds(20));
    const std::uint64_t paused = m_board->stamp();
    QCOMPARE(VX_PauseProcess(), uint16_t(0));
    QVERIFY(m_board->tookCommandSince(paused, Bytes{0xD8, 0x02}));

    m_board->delayAcks(std::chrono::milliseconds(30));
    m_board->nakPackets(1);
    const std::uint64_t refused = m_board->stamp();
    QCOMPARE(VX_RestoreProcess(), uint16_t(1));
    QVERIFY(!m_board->tookCommandSince(refused, Bytes{0xD8, 0x03}));
    QVERIFY(m_board->waitForDuplicatesSent(3));
    m_board->delayAcks(std::chrono::milliseconds(0));
    // Every packet acknowledged, every answer sent: nothing late is left on the way.
    QTRY_COMPARE(m_board->acksSent(), m_board->datagrams().size() + m_board->duplicatesSent());
    QTRY_COMPARE(m_board->answersPending(), std::size_t(0));

    const std::uint64_t resumed = m_board->stamp();
    QCOMPARE(VX_RestoreProcess(), uint16_t(0));
    QVERIFY(m_board->tookCommandSince(resumed, Bytes{0xD8, 0x03}));
    QCOMPARE(progressReadings(*m_board, 200, 3), countingFrom(200, 3));
    QCOMPARE(commandsOf(*m_board), (QList<QByteArray>{"d802", "d803"}));
}

void TestBoard::lostCommandAnsweredByAStrayAcknowledgementIsReported_data()
{
    QTest::addColumn<bool>("pause");
    QTest::newRow("pause") << true;
    QTest::newRow("resume") << false;
}

// The network loses a pause or a resume, and a late copy of an earlier "accepted" comes back as
// its acknowledgement: nothing on the link tells it from the command's own. The command is
// reported failed, the board goes on as it was, and the next try is taken.
void TestBoard::lostCommandAnsweredByAStrayAcknowledgementIsReported()
{
    QFETCH(bool, pause);
    openOver(QStringLiteral("network"));
    if (QTest::currentTestFailed())
        return;
    const auto holding = [this] {
        return (m_board->registerValue(vexmo::RegisterStatus).value_or(0)
                & std::int32_t(vexmo::StatusHolding))
               != 0;
    };
    if (!pause)
        QCOMPARE(VX_PauseProcess(), uint16_t(0));
    QCOMPARE(holding(), !pause);
    m_board->clearRecords();

    const std::uint8_t sub = pause ? 0x02 : 0x03;
    const Bytes command{0xD8, sub};
    // Asked on the board's thread.
    const auto lost = std::make_shared<std::atomic<int>>(0);
    m_board->setPacketFate([lost, command](const Bytes &datagram, bool) {
        using Fate = boardsim::SimulatedBoard::PacketFate;
        const Bytes payload = boardsim::unscrambled(Bytes(datagram.begin() + 2, datagram.end()),
                                                    vexmo::KeyByte1);
        return payload == command && lost->fetch_add(1) == 0 ? Fate::LoseStrayAck : Fate::Deliver;
    });
    const auto send = [pause] {
        return pause ? VX_PauseProcess() : VX_RestoreProcess();
    };
    const std::uint64_t before = m_board->stamp();
    QCOMPARE(send(), uint16_t(1));
    QCOMPARE(lost->load(), 1);
    QVERIFY(!m_board->tookCommandSince(before, command));
    QCOMPARE(holding(), !pause);

    m_board->setPacketFate(nullptr);
    QCOMPARE(send(), uint16_t(0));
    QCOMPARE(holding(), pause);
    QCOMPARE(progressReadings(*m_board, 200, 3), countingFrom(200, 3));
    QCOMPARE(commandsOf(*m_board), QList<QByteArray>{hex(command)});
}

// Out of step, the next read goes behind the exchange that brings the link in step; the board
// answers its first packet "send again". The packet is sent again, and the read gets its own
// answer at once instead of waiting out the time-out for an answer the board never makes.
void TestBoard::sendAgainWhileOutOfStepSendsAgain()
{
    qputenv("VEXMO_READ_TIMEOUT_MS", "2000");
    openOver(QStringLiteral("network"));
    if (QTest::currentTestFailed())
        return;
    m_board->setRegister(RegisterProgress, 111);
    m_board->clearRecords();
    m_board->delayNextReply(std::chrono::milliseconds(300));
    QCOMPARE(callCutShort(readProgress, VX_ABORT_REPLIES), uint16_t(1));
    QTRY_COMPARE(m_board->answersPending(), std::size_t(0));

    m_board->clearRecords();
    m_board->nakPackets(1);
    QCOMPARE(progressReadings(*m_board, 200, 1), countingFrom(200, 1));
    const std::vector<Bytes> datagrams = m_board->datagrams();
    QVERIFY(datagrams.size() >= 2);
    QCOMPARE(hex(datagrams[1]), hex(datagrams[0]));
    QCOMPARE(progressReadings(*m_board, 300, 3), countingFrom(300, 3));
}

// A read cut short by an abort whose late reply is lost on the way: nothing comes for it, and
// the next reading's answer, on time, is that reading's.
void TestBoard::lostLateReply()
{
    openOver(QStringLiteral("network"));
    if (QTest::currentTestFailed())
        return;
    m_board->setRegister(RegisterProgress, 111);
    m_board->clearRecords();
    m_board->dropReplies(1);
    QCOMPARE(callCutShort(readProgress, VX_ABORT_REPLIES), uint16_t(1));
    QCOMPARE(progressReadings(*m_board, 200, 3), countingFrom(200, 3));
}

// A stop that the board acknowledges 700 ms late, within the second a stop may take, is taken.
void TestBoard::stopAcknowledgedLate()
{
    openOver(QStringLiteral("network"));
    if (QTest::currentTestFailed())
        return;
    m_board->clearRecords();
    m_board->delayAcks(std::chrono::milliseconds(700));
    QCOMPARE(VX_StopProcess(), uint16_t(0));
    m_board->delayAcks(std::chrono::milliseconds(0));
    QCOMPARE(commandsOf(*m_board), QList<QByteArray>{"d801"});
    QCOMPARE(progressReadings(*m_board, 200, 3), countingFrom(200, 3));
}

void TestBoard::jobControlAfterALostConnection_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<bool>("closedByProgram");
    for (const char *transport : {"ftdi", "network", "com"}) {
        QTest::addRow("%s-failed-reconnection", transport) << transport << false;
        QTest::addRow("%s-closed-by-program", transport) << transport << true;
    }
}

// A reconnection whose board check fails (a short answer) leaves no connection: the job's stop,
// pause and resume open it again at the address that passed the check, other commands do not.
// What the program closed itself stays closed: nothing asked for after the close reaches the
// board before a command on a connection the program opens afterwards. (Only the commands count:
// a pseudo-terminal's number goes to the next pair that asks, and another process may still
// write to the name it had.)
void TestBoard::jobControlAfterALostConnection()
{
    QFETCH(QString, transport);
    QFETCH(bool, closedByProgram);
    openOver(transport);
    if (QTest::currentTestFailed())
        return;
    const auto open = [&transport] {
        if (transport == u"ftdi")
            return VX_Open(0, 0, "ignored");
        if (transport == u"com")
            return VX_Open(0, 5, "ignored");
        return VX_Open(1, 0, "127.0.0.1");
    };
    const auto jobControl = [this] {
        QList<QByteArray> out;
        for (const auto &command : m_board->commands()) {
            if (command.known && (command.code() >> 8) == 0xD8)
                out.append(hex(command.bytes));
        }
        return out;
    };
    VX_Close();
    if (!closedByProgram) {
        m_board->truncateReplies(4, 1);
        QCOMPARE(open(), uint16_t(1));
    }
    m_board->clearRecords();
    QCOMPARE(VX_HomeXY(), uint16_t(1));
    const uint16_t expected = closedByProgram ? 1 : 0;
    QCOMPARE(VX_PauseProcess(), expected);
    QCOMPARE(VX_RestoreProcess(), expected);
    QCOMPARE(VX_StopProcess(), expected);
    if (closedByProgram) {
        QCOMPARE(open(), uint16_t(0));
        QCOMPARE(VX_HomeXY(), uint16_t(0));
        QTRY_VERIFY_WITH_TIMEOUT(jobControl().contains("d82a"), 20000);
        QCOMPARE(jobControl(), QList<QByteArray>{"d82a"});
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(jobControl().size(), 3, 20000);
        QCOMPARE(jobControl(), (QList<QByteArray>{"d802", "d803", "d801"}));
    }
    qunsetenv("VEXMO_COM_DEVICE");
    qunsetenv("VEXMO_UDP_BOARD_PORT");
}

QTEST_GUILESS_MAIN(TestBoard)
#include "tst_board.moc"

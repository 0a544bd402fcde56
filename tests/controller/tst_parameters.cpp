/*
 * Runs the vexmo library's exports against a simulated board on the loopback network and checks
 * two sides: the parameter values the library hands back, and the exact sequence of register
 * accesses the board saw. A case typically seeds board registers or table values, runs an upload
 * (board to table) or a download (table to board), then reads the table through parameter() or the
 * log through settledLog(). Each test row gets a fresh board, but the library's tables persist
 * through the whole run, so a case must set every value it depends on.
 */
#include <vexmo/vexmo.h>

#include <simulatedboard.h>

#include <QTest>

#include <limits>
#include <memory>

using boardsim::RegisterAccess;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A register access as "r 0x20" or "w 0x20"; the order of a transfer is a list of them.
QByteArray access(const RegisterAccess &a)
{
    // Hex digits come out in lower case, so register 0x18F reads "r 0x18f"; expected strings
    // written by hand must match that. Any kind other than Read is shown as a write.
    return (a.kind == RegisterAccess::Read ? "r 0x" : "w 0x") + QByteArray::number(a.address, 16);
}

QList<QByteArray> accesses(const std::vector<RegisterAccess> &log)
{
    QList<QByteArray> out;
    for (const auto &a : log)
        out.append(access(a));
    return out;
}

QList<QByteArray> reads(std::initializer_list<int> addresses)
{
    QList<QByteArray> out;
    for (const int address : addresses)
        out.append("r 0x" + QByteArray::number(address, 16));
    return out;
}

QList<QByteArray> writes(std::initializer_list<int> addresses)
{
    QList<QByteArray> out;
    for (const int address : addresses)
        out.append("w 0x" + QByteArray::number(address, 16));
    return out;
}

QList<QByteArray> readWrite(int address)
{
    // The pattern of a packed register: it is read first so that bits the table does not own can
    // be put back, then written once.
    return reads({address}) + writes({address});
}

double parameter(std::uint32_t number)
{
    // NaN marks a refused read. It equals none of the finite values the cases expect, so a refusal
    // shows up as a failed comparison and not as a plausible zero.
    double value = NaN;
    if (VX_GetMachinePara(number, &value) != 0)
        return NaN;
    return value;
}

// The board's register log once everything sent so far has arrived: a read answered comes after
// every write before it.
std::vector<RegisterAccess> settledLog(const boardsim::SimulatedBoard &board)
{
    int32_t value = 0;
    // If this read fails, the empty log makes the caller's comparison fail instead of letting it
    // judge a half-arrived sequence.
    if (VX_ReadParamEx(0x3FF, &value) != 0)
        return {};
    auto log = board.registerLog();
    // The read of 0x3FF above is the newest record and belongs to this helper, so it is taken off.
    // Code that calls registerLog() directly after this still sees it.
    log.pop_back();
    return log;
}

// The last access to a parameter table register. After a refused reply the library first reads
// a register outside the tables (a counter or the board model) to bring the link back in step.
QByteArray lastTableAccess(const std::vector<RegisterAccess> &log)
{
    // Searches from the newest record backwards, so accesses at 0x200 and above that follow the
    // failing one are skipped. An empty result means no table register was touched.
    for (auto a = log.rbegin(); a != log.rend(); ++a) {
        if (a->address < 0x200)
            return access(*a);
    }
    return {};
}

// The last value written to a register in the log.
std::optional<std::int32_t> lastWrite(const std::vector<RegisterAccess> &log, std::uint16_t address)
{
    // Stays empty when the register was never written, which keeps "written with 0" apart from
    // "not written": the check of 0x1E against 0 passes only if a write took place.
    std::optional<std::int32_t> value;
    for (const auto &a : log) {
        if (a.kind == RegisterAccess::Write && a.address == address)
            value = a.value;
    }
    return value;
}

} // namespace

// The vendor and user parameter tables, their transfers and the raw register and counter
// exports, through the library's exports against one simulated board on the network.
// The tables live as long as the library: the defaults are checked first, later cases set what
// they look at.
class TestParameters : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, and init and cleanup around every data row, not just around
    // every test function.
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test runs the slots in the order they are declared here. defaults must stay ahead of
    // every case that sets or uploads, because nothing puts the tables back afterwards.
    void defaults_data();
    void defaults();
    void unlistedNumbers_data();
    void unlistedNumbers();
    void setRules_data();
    void setRules();

    void vendorUploadOrder();
    void vendorFields_data();
    void vendorFields();
    void vendorDownloadOrder();
    void vendorDownloadPacked();
    void userUploadOrder();
    void userFields_data();
    void userFields();
    void userUploadWithout18F();
    void userDownloadOrder();
    void userDownloadPacked();
    void scaledWrites_data();
    void scaledWrites();
    void transferStopsAtFirstFailure();
    void nothingOpen();

    void rawRegistersAndCounters();

private:
    // Replaced for each data row, so registers and garbled reads set up by one row do not reach
    // the next, whereas the library's tables do.
    std::unique_ptr<boardsim::SimulatedBoard> m_board;
};

void TestParameters::initTestCase()
{
    // By socket convention a local port of 0 leaves the choice of a free port to the system.
    qputenv("VEXMO_UDP_LOCAL_PORT", "0");
}

void TestParameters::init()
{
    m_board = std::make_unique<boardsim::SimulatedBoard>();
    // The board has to be listening before its port is known, and the variable has to be set
    // before VX_Open, which is what connects to it.
    qputenv("VEXMO_UDP_BOARD_PORT", QByteArray::number(m_board->listenUdp()));
    QCOMPARE(VX_SetCardType1(1), uint16_t(0));
    // The transfers read and write dozens of registers, each waiting for the last: the network
    // answers at once, where USB polls.
    QCOMPARE(VX_Open(1, 0, "127.0.0.1"), uint16_t(0));
    // Opening may access registers itself. Dropping those records lets each case compare its log
    // from the first entry on.
    m_board->clearRecords();
}

void TestParameters::cleanup()
{
    // The library lets go of the link while the board still exists; the other order would close a
    // connection whose far end is already destroyed.
    VX_Close();
    m_board.reset();
}

void TestParameters::defaults_data()
{
    QTest::addColumn<uint>("number");
    QTest::addColumn<double>("value");

    // Axis parameters repeat every 256 numbers: 3, 259 = 256 + 3 and 4, 260 = 256 + 4 share their
    // defaults, and 522 = 2 * 256 + 10 matches 10. The board is already open when these are read,
    // so they are the values after VX_Open and before any set or upload.
    const QList<QPair<uint, double>> rows = {
            {0, 0},        {3, 0.35},     {4, 1000.0},   {5, 1000.0},  {6, 5.0},      {7, 8000.0},
            {8, 5000.0},   {10, 1.0},     {13, 5.0},     {14, 3000.0}, {15, 0},       {259, 0.35},
            {260, 1000.0}, {522, 1.0},    {783, 0},      {1024, 0},    {1025, 0},     {1027, 1.0},
            {1031, 100},   {1033, 100.0}, {1035, 5000},  {1037, 0.5},  {1038, 0.5},   {1280, 0},
            {1283, 0},     {1285, 0},     {4096, 200.0}, {4097, 3000}, {4099, 20.0},  {4100, 400.0},
            {4104, 100},   {4106, 100},   {4354, 10000}, {4355, 3000}, {4356, 100.0}, {4358, 80.0},
            {4359, 0},     {4360, 80},    {4613, 0},     {4864, 20.0}, {4865, 1},     {4866, 1},
            {4867, 0},     {4868, 0},     {5377, 1},     {5378, 5.0},  {5387, 20.0},  {5389, 1000},
            {5394, 0},
    };
    for (const auto &[number, value] : rows)
        QTest::addRow("%u", number) << number << value;
}

void TestParameters::defaults()
{
    QFETCH(uint, number);
    QFETCH(double, value);
    QCOMPARE(parameter(number), value);
}

void TestParameters::unlistedNumbers_data()
{
    QTest::addColumn<uint>("number");
    // Mostly the numbers just outside the listed groups, such as 1023 before 1024 and 4614 after
    // 4613, along with the largest 32-bit value, which must be refused like the others.
    for (const uint n : {16u, 271u + 1, 1023u, 1043u, 1279u, 1286u, 4095u, 4107u, 4614u, 5395u,
                         5397u, 8191u, 8192u, 0xFFFFFFFFu})
        QTest::addRow("%u", n) << n;
}

void TestParameters::unlistedNumbers()
{
    QFETCH(uint, number);
    // A marker value: a refused read has to return 3 and also leave the caller's variable
    // untouched.
    double value = 42;
    QCOMPARE(VX_GetMachinePara(number, &value), uint16_t(3));
    QCOMPARE(value, 42.0);
    QCOMPARE(VX_SetMachinePara(number, 1), uint16_t(3));
}

void TestParameters::setRules_data()
{
    QTest::addColumn<uint>("number");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("result");
    QTest::addColumn<double>("stored"); // unused when refused

    // Three kinds of rule appear below. Some numbers refuse a value outside their range (1025),
    // some clamp it (4359 turns 150 into 100), and some reduce it to a flag (5388 turns 0.5 into
    // 1). Which one applies depends on the number, so a new row needs its own expectation.
    QTest::newRow("1025: 3 outside 0 … 2") << 1025u << 3.0 << 3 << 0.0;
    QTest::newRow("1025: 2") << 1025u << 2.0 << 0 << 2.0;
    QTest::newRow("4104: 0 outside 1 … 200") << 4104u << 0.0 << 3 << 0.0;
    QTest::newRow("4104: 200") << 4104u << 200.0 << 0 << 200.0;
    QTest::newRow("4104: 150.7 truncated") << 4104u << 150.7 << 0 << 150.0;
    QTest::newRow("4359: 150 clamped") << 4359u << 150.0 << 0 << 100.0;
    QTest::newRow("4360: -5 clamped") << 4360u << -5.0 << 0 << 0.0;
    QTest::newRow("4360: 12.9 truncated") << 4360u << 12.9 << 0 << 12.0;
    QTest::newRow("5388: 0.5 nonzero") << 5388u << 0.5 << 0 << 1.0;
    QTest::newRow("5388: -3 nonzero") << 5388u << -3.0 << 0 << 1.0;
    QTest::newRow("5388: 0") << 5388u << 0.0 << 0 << 0.0;
    QTest::newRow("5381 read only") << 5381u << 1.0 << 3 << 0.0;
    QTest::newRow("5382 read only") << 5382u << 0.0 << 3 << 0.0;
    QTest::newRow("0: 0.5 not a flag") << 0u << 0.5 << 3 << 0.0;
    QTest::newRow("0: 1") << 0u << 1.0 << 0 << 1.0;
    QTest::newRow("4865: 2 not a flag") << 4865u << 2.0 << 3 << 0.0;
    QTest::newRow("15: 7 stored") << 15u << 7.0 << 0 << 7.0;
    QTest::newRow("15: 7.9 truncated") << 15u << 7.9 << 0 << 7.0;
    QTest::newRow("4: 5.5") << 4u << 5.5 << 0 << 5.5;
    QTest::newRow("4: negative") << 4u << -2.5 << 0 << -2.5;
    QTest::newRow("1283: kept as a double") << 1283u << 12.75 << 0 << 12.75;
    // 1e300 is far beyond any 32-bit register yet accepted, so the register limit does not apply
    // to 4613. Being finite is still required, as the infinity row shows.
    QTest::newRow("4613: any finite value") << 4613u << 1e300 << 0 << 1e300;
    QTest::newRow("5391: 2") << 5391u << 2.0 << 0 << 2.0;
    QTest::newRow("5391: 300 outside a byte") << 5391u << 300.0 << 3 << 0.0;
    QTest::newRow("5392: -1 outside a byte") << 5392u << -1.0 << 3 << 0.0;
    // Nothing that is not a number, and nothing a register cannot hold, reaches the tables.
    QTest::newRow("4: NaN") << 4u << NaN << 3 << 0.0;
    QTest::newRow("4: infinity") << 4u << Inf << 3 << 0.0;
    QTest::newRow("4360: NaN") << 4360u << NaN << 3 << 0.0;
    QTest::newRow("5388: NaN") << 5388u << NaN << 3 << 0.0;
    QTest::newRow("4613: infinity") << 4613u << -Inf << 3 << 0.0;
    // The limit applies to the scaled value, not the one passed in: 3e6 * 1000 = 3e9 exceeds
    // 2147483647. For 3, in nanometres, 2200 * 1000000 = 2.2e9 is already too much; for 1037, in
    // tenths, -3e8 * 10 = -3e9 is too low.
    QTest::newRow("4: beyond the register") << 4u << 3e6 << 3 << 0.0;
    QTest::newRow("3: beyond the register") << 3u << 2200.0 << 3 << 0.0;
    QTest::newRow("1029: beyond the register") << 1029u << 3e9 << 3 << 0.0;
    QTest::newRow("1037: beyond the register") << 1037u << -3e8 << 3 << 0.0;
}

void TestParameters::setRules()
{
    QFETCH(uint, number);
    QFETCH(double, value);
    QFETCH(int, result);
    QFETCH(double, stored);

    // Earlier rows may have changed this number, so a refusal is checked against the value held
    // just before the call and not against the default.
    const double before = parameter(number);
    QCOMPARE(VX_SetMachinePara(number, value), uint16_t(result));
    QCOMPARE(parameter(number), result == 0 ? stored : before);
}

void TestParameters::vendorUploadOrder()
{
    QCOMPARE(VX_UploadVendorPara(), uint16_t(0));
    QList<QByteArray> expected;
    // One block per axis, 0x10 apart. Offset 2 is not part of the transfer, and since the whole
    // list is compared, an extra read of it would fail the case just as a missing one would.
    for (int base : {0x20, 0x30, 0x40, 0x50}) {
        expected += reads({base, base + 1, base + 3, base + 4, base + 5, base + 6, base + 7,
                           base + 8, base + 9, base + 10});
    }
    expected += reads({0x10, 0x13, 0x12, 0x19, 0x18, 0x11, 0x17, 0x16, 0x1A, 0x1C, 0x1B, 0x1D, 0x1E,
                       0x04, 0x60, 0x100, 0x10D});
    QCOMPARE(accesses(settledLog(*m_board)), expected);
}

void TestParameters::vendorFields_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<qint64>("word");
    QTest::addColumn<uint>("number");
    QTest::addColumn<double>("value");

    // Shows how address and number pair up. Axis n starts at register 0x10 + 0x10 * n and at
    // number 256 * (n - 1), so 0x36 on axis 2 is 256 + 4 = 260 and 0x5A on axis 4 is 768 + 11 =
    // 779.
    QTest::newRow("travel X -2500 µm") << 0x26 << qint64(-2500) << 4u << -2.5;
    QTest::newRow("travel Y") << 0x36 << qint64(600000) << 260u << 600.0;
    QTest::newRow("step length X") << 0x21 << qint64(12500) << 3u << 0.0125;
    QTest::newRow("axis 4, B + 10") << 0x5A << qint64(7) << 779u << 0.007;
    QTest::newRow("axis bit 9") << 0x20 << qint64(1 << 9) << 0u << 1.0;
    QTest::newRow("axis bit 10") << 0x30 << qint64(1 << 10) << 257u << 1.0;
    QTest::newRow("axis bit 8") << 0x40 << qint64(1 << 8) << 514u << 1.0;
    QTest::newRow("axis bit 13") << 0x50 << qint64(1 << 13) << 777u << 1.0;
    QTest::newRow("axis bit 15 clear") << 0x20 << qint64(0) << 10u << 0.0;
    QTest::newRow("axis bit 12") << 0x20 << qint64(1 << 12) << 12u << 1.0;
    QTest::newRow("axis bit 11") << 0x20 << qint64(1 << 11) << 15u << 1.0;
    QTest::newRow("tube kind 1") << 0x10 << qint64(1) << 1025u << 1.0;
    QTest::newRow("tube kind 2") << 0x10 << qint64(2) << 1025u << 2.0;
    // Two-bit choices differ in what both bits together mean: here they give 0, while for 1281
    // bits 1 and 2 together give 3.
    QTest::newRow("tube kind, both bits") << 0x10 << qint64(3) << 1025u << 0.0;
    QTest::newRow("0x10 bit 15") << 0x10 << qint64(1 << 15) << 1024u << 1.0;
    QTest::newRow("0x10 bit 14") << 0x10 << qint64(1 << 14) << 1028u << 1.0;
    QTest::newRow("integer 0x12") << 0x12 << qint64(-17) << 1029u << -17.0;
    QTest::newRow("tenths 0x1B") << 0x1B << qint64(5) << 1037u << 0.5;
    QTest::newRow("0x04 bit 5") << 0x04 << qint64(1 << 5) << 1041u << 1.0;
    QTest::newRow("0x04 bit 10") << 0x04 << qint64(1 << 10) << 1040u << 1.0;
    QTest::newRow("0x04 bit 1") << 0x04 << qint64(2) << 1285u << 1.0;
    QTest::newRow("code word 0x1155") << 0x60 << qint64(0x1155) << 1280u << 1.0;
    QTest::newRow("code word 0xAA55") << 0x60 << qint64(0xAA55) << 1280u << 2.0;
    // One off from 0x1155: the code word is matched as a whole, so a near miss gives 0.
    QTest::newRow("code word other") << 0x60 << qint64(0x1156) << 1280u << 0.0;
    QTest::newRow("0x100 bit 1") << 0x100 << qint64(2) << 1281u << 1.0;
    QTest::newRow("0x100 bit 2") << 0x100 << qint64(4) << 1281u << 2.0;
    QTest::newRow("0x100 bits 1 and 2") << 0x100 << qint64(6) << 1281u << 3.0;
    QTest::newRow("0x100 bit 0") << 0x100 << qint64(1) << 1282u << 1.0;
    QTest::newRow("0x10D as a double") << 0x10D << qint64(-9) << 1283u << -9.0;
}

void TestParameters::vendorFields()
{
    QFETCH(int, address);
    QFETCH(qint64, word);
    QFETCH(uint, number);
    QFETCH(double, value);

    m_board->setRegister(std::uint16_t(address), std::int32_t(word));
    QCOMPARE(VX_UploadVendorPara(), uint16_t(0));
    // QCOMPARE on doubles allows a tiny relative difference, so values such as 7 / 1000 need not
    // be exact to the last bit.
    QCOMPARE(parameter(number), value);
}

void TestParameters::vendorDownloadOrder()
{
    QCOMPARE(VX_DownloadVendorPara(), uint16_t(0));
    QList<QByteArray> expected;
    for (int base : {0x20, 0x30, 0x40, 0x50}) {
        expected += readWrite(base);
        expected += writes({base + 1, base + 3, base + 4, base + 5, base + 6, base + 7, base + 8,
                            base + 9, base + 10});
    }
    // The packed registers 0x10 and 0x100 are read immediately before their own write, while plain
    // values are written without a read.
    expected += writes({0x10D, 0x60});
    expected += readWrite(0x10);
    expected += writes({0x11, 0x12, 0x13, 0x17, 0x18, 0x19, 0x16, 0x1A, 0x1C, 0x1B, 0x1D});
    expected += readWrite(0x100);
    expected += writes({0x04, 0x1E});
    // These two come from no vendor field: they are read and written back unchanged, which
    // vendorDownloadPacked checks with 1234 and -5.
    expected += readWrite(0x107);
    expected += readWrite(0x10B);
    QCOMPARE(accesses(settledLog(*m_board)), expected);
    // registerLog() is taken again after settledLog() has waited, so it is complete and also holds
    // the final read of 0x3FF.
    for (const auto &a : m_board->registerLog())
        QVERIFY(a.copiesAgree);
}

void TestParameters::vendorDownloadPacked()
{
    // What the board holds before: odd bits everywhere, and both bits of every two-bit choice.
    m_board->setRegister(0x20, std::int32_t(0xFFFFFFFFu));
    m_board->setRegister(0x30, 0);
    m_board->setRegister(0x10, std::int32_t(0xFFFFFFFFu));
    m_board->setRegister(0x100, std::int32_t(0xFFFFFFFFu));
    m_board->setRegister(0x04, std::int32_t(0xFFFFFFFFu));
    m_board->setRegister(0x107, 1234);
    m_board->setRegister(0x10B, -5);
    // Fills the table from the board so that fields not set below have a known state. Without it,
    // values left by earlier cases would decide bits in the words checked.
    QCOMPARE(VX_UploadVendorPara(), uint16_t(0));
    // Drops the upload's records but not the register values: the download below still finds 1234
    // in 0x107.
    m_board->clearRecords();

    QCOMPARE(VX_SetMachinePara(15, 7), uint16_t(0));  // bit 11 written only for exactly 1
    QCOMPARE(VX_SetMachinePara(10, 0), uint16_t(0));  // bit 15 cleared
    QCOMPARE(VX_SetMachinePara(256, 1), uint16_t(0)); // axis 2 bit 9
    QCOMPARE(VX_SetMachinePara(1025, 2), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(1028, 0), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(1281, 2), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(1282, 0), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(1284, 0), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(1280, 2), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(3, 0.35), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(1037, 0.5), uint16_t(0));
    QCOMPARE(VX_DownloadVendorPara(), uint16_t(0));
    const auto log = settledLog(*m_board);

    // Axis 1: bits 0 … 7 and 16 … 31 dropped, bit 14 kept as read, the vendor bits from the
    // table.
    QCOMPARE(lastWrite(log, 0x20), std::int32_t(0x7700));
    QCOMPARE(lastWrite(log, 0x30), std::int32_t(1 << 9));
    // 0x10: tube kind 2 is bit 1 alone, bits 2 … 7 dropped, of bits 8 and 12 only bit 8 back.
    QCOMPARE(lastWrite(log, 0x10), std::int32_t(0xAF02));
    // 0x100: bit 0 cleared, 1281 = 2 is bit 2, bit 10 as uploaded; bits 5 … 9 and 12 dropped;
    // of bits 3/4 and 14/15 only 4 and 15 back.
    QCOMPARE(lastWrite(log, 0x100), std::int32_t(0xAC14));
    // 0x04 from its seven fields alone.
    QCOMPARE(lastWrite(log, 0x04), std::int32_t(0x0666));
    QCOMPARE(lastWrite(log, 0x60), std::int32_t(0xAA55));
    QCOMPARE(lastWrite(log, 0x1E), std::int32_t(0));
    QCOMPARE(lastWrite(log, 0x107), 1234);
    QCOMPARE(lastWrite(log, 0x10B), -5);
    QCOMPARE(lastWrite(log, 0x21), 350000); // step length in nanometres
    QCOMPARE(lastWrite(log, 0x1B), 5);      // tenths
}

void TestParameters::userUploadOrder()
{
    QCOMPARE(VX_UploadUserPara(), uint16_t(0));
    QList<QByteArray> expected
            = reads({0x108, 0x188, 0x05, 0x10A, 0x103, 0x101, 0x109, 0x102, 0x11A, 0x11C, 0x11B});
    expected += reads({0x10, 0x124, 0x134, 0x125, 0x135, 0x0E, 0x0B, 0x122, 0x123, 0x0C, 0x20, 0x30,
                       0x40, 0x50, 0x100, 0x115, 0x116, 0x12D});
    // The upload can end early here: if 0x18F does not read, what follows is left out and the call
    // still returns 0, as userUploadWithout18F checks.
    expected += reads({0x18F});
    expected += reads(
            {0x10F, 0x10B, 0x107, 0x180, 0x10E, 0x2B, 0x3B, 0x11F, 0x121, 0x126, 0x13D, 0x117});
    QCOMPARE(accesses(settledLog(*m_board)), expected);
}

void TestParameters::userFields_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<qint64>("word");
    QTest::addColumn<uint>("number");
    QTest::addColumn<double>("value");

    // An upload stores into 5382 although VX_SetMachinePara refuses it; being read only applies to
    // the caller, not to the transfer.
    QTest::newRow("5382 read only, uploaded") << 0x108 << qint64(4500) << 5382u << 4.5;
    // 250 lies outside the 1 to 200 that VX_SetMachinePara accepts for 4104, yet the upload keeps
    // it: the range is checked on setting, not on what the board reports.
    QTest::newRow("4104 integer") << 0x11A << qint64(250) << 4104u << 250.0;
    QTest::newRow("4102 bit 8") << 0x10 << qint64(1 << 8) << 4102u << 2.0;
    QTest::newRow("4102 bit 12") << 0x10 << qint64(1 << 12) << 4102u << 1.0;
    // When both bits are set, bit 8 wins over bit 12. Likewise bit 15 wins over bit 14 for 5377,
    // and bit 4 over bit 3 for 5120.
    QTest::newRow("4102 bits 8 and 12") << 0x10 << qint64(0x1100) << 4102u << 2.0;
    QTest::newRow("4103 bit 9") << 0x10 << qint64(1 << 9) << 4103u << 1.0;
    QTest::newRow("5376 bit 11") << 0x10 << qint64(1 << 11) << 5376u << 1.0;
    QTest::newRow("4357 bit 10") << 0x10 << qint64(1 << 10) << 4357u << 1.0;
    QTest::newRow("scan acceleration X") << 0x125 << qint64(12000000) << 4354u << 12000.0;
    QTest::newRow("4358 tenths") << 0x0B << qint64(655) << 4358u << 65.5;
    QTest::newRow("4867 bit 14 of axis 3") << 0x40 << qint64(1 << 14) << 4867u << 1.0;
    // Every bit but 14 is set, so a 0 can only come from bit 14 itself. 4612 below works the other
    // way round: it is 1 while its bit is clear.
    QTest::newRow("4865 bit 14 clear") << 0x20 << qint64(~(1 << 14)) << 4865u << 0.0;
    QTest::newRow("5377 bit 15") << 0x100 << qint64(1 << 15) << 5377u << 1.0;
    QTest::newRow("5377 bit 14") << 0x100 << qint64(1 << 14) << 5377u << 2.0;
    QTest::newRow("5377 bits 14 and 15") << 0x100 << qint64(0xC000) << 5377u << 1.0;
    QTest::newRow("5377 none") << 0x100 << qint64(0) << 5377u << 0.0;
    QTest::newRow("5120 bit 4") << 0x100 << qint64(0x18) << 5120u << 2.0;
    QTest::newRow("5120 bit 3") << 0x100 << qint64(0x08) << 5120u << 1.0;
    QTest::newRow("4610 bit 11") << 0x100 << qint64(1 << 11) << 4610u << 1.0;
    QTest::newRow("4612 bit 13 clear") << 0x100 << qint64(0) << 4612u << 1.0;
    QTest::newRow("4612 bit 13 set") << 0x100 << qint64(1 << 13) << 4612u << 0.0;
    QTest::newRow("5386 bit 3") << 0x18F << qint64(1 << 3) << 5386u << 1.0;
    QTest::newRow("5391 bits 9-10") << 0x18F << qint64(3 << 9) << 5391u << 3.0;
    QTest::newRow("5392 bit 0") << 0x18F << qint64(1) << 5392u << 1.0;
    QTest::newRow("5394 bit 12") << 0x18F << qint64(1 << 12) << 5394u << 1.0;
    QTest::newRow("rotary diameter") << 0x121 << qint64(35500) << 5387u << 35.5;
    QTest::newRow("rotary pulses") << 0x11F << qint64(3200000) << 5389u << 3200.0;
    QTest::newRow("rotary enabled") << 0x126 << qint64(1) << 5388u << 1.0;
    QTest::newRow("5393 bit 7") << 0x126 << qint64(1 << 7) << 5393u << 1.0;
    QTest::newRow("5390 bit 9") << 0x13D << qint64(1 << 9) << 5390u << 1.0;
    QTest::newRow("4609 integer") << 0x107 << qint64(-3) << 4609u << -3.0;
}

void TestParameters::userFields()
{
    QFETCH(int, address);
    QFETCH(qint64, word);
    QFETCH(uint, number);
    QFETCH(double, value);

    m_board->setRegister(std::uint16_t(address), std::int32_t(word));
    QCOMPARE(VX_UploadUserPara(), uint16_t(0));
    QCOMPARE(parameter(number), value);
}

void TestParameters::userUploadWithout18F()
{
    // These values differ from what the registers below would give, so an unwanted store would
    // show. Bit 4 of 0x100 would turn 5120 into 2, bit 13 would turn 4612 into 0, and 2000 in
    // 0x11F would turn 5389 into 2.
    QCOMPARE(VX_SetMachinePara(5120, 1), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(4610, 1), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(4612, 5), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(5121, 9.5), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(5389, 777), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(5386, 1), uint16_t(0));
    m_board->setRegister(0x100, (1 << 14) | (1 << 4) | (1 << 13));
    m_board->setRegister(0x10F, 1000);
    m_board->setRegister(0x11F, 2000);
    m_board->setRegister(0x116, 4000);
    m_board->garbleReadsOf(0x18F);

    QCOMPARE(VX_UploadUserPara(), uint16_t(0));
    // Read before 0x18F: stored.
    QCOMPARE(parameter(5377), 2.0);
    QCOMPARE(parameter(5384), 4.0);
    // From the same read of 0x100 and after 0x18F: as they were.
    QCOMPARE(parameter(5120), 1.0);
    QCOMPARE(parameter(4610), 1.0);
    QCOMPARE(parameter(4612), 5.0);
    QCOMPARE(parameter(5121), 9.5);
    QCOMPARE(parameter(5389), 777.0);
    QCOMPARE(parameter(5386), 1.0);
    QCOMPARE(lastTableAccess(settledLog(*m_board)), QByteArray("r 0x18f"));
}

void TestParameters::userDownloadOrder()
{
    QCOMPARE(VX_DownloadUserPara(), uint16_t(0));
    QList<QByteArray> expected
            = writes({0x05, 0x10A, 0x103, 0x101, 0x109, 0x102, 0x11A, 0x11C, 0x11B});
    expected += readWrite(0x10);
    expected += writes({0x124, 0x134, 0x125, 0x135, 0x0E, 0x0B, 0x122, 0x123, 0x0C});
    // User bit 14 shares these words with the vendor bits, so each is read first and the vendor
    // bits go back as they were.
    for (int base : {0x20, 0x30, 0x40, 0x50})
        expected += readWrite(base);
    expected += readWrite(0x100);
    expected += writes({0x115, 0x116, 0x12D});
    expected += readWrite(0x18F);
    expected += writes({0x11F, 0x121});
    expected += readWrite(0x126);
    expected += readWrite(0x13D);
    // 0x108 is written from the table even though callers cannot set 5382, and it comes near the
    // end here while the upload reads it first. 0x180 is read by the upload but not written.
    expected += writes({0x10E, 0x10F, 0x2B, 0x3B, 0x108, 0x188, 0x117, 0x107, 0x10B});
    QCOMPARE(accesses(settledLog(*m_board)), expected);
}

void TestParameters::userDownloadPacked()
{
    m_board->setRegister(0x10, std::int32_t(0xFFFFFFFFu));
    m_board->setRegister(0x20, std::int32_t(0xFFFFFFFFu));
    m_board->setRegister(0x100, std::int32_t(0xFFFFFFFFu));
    m_board->setRegister(0x18F, std::int32_t(0xFFFFFFFFu));
    m_board->setRegister(0x126, std::int32_t(0xFFFFFFFFu));
    m_board->setRegister(0x13D, std::int32_t(0xFFFFFFFFu));
    // No upload comes first here: the bits kept as read come from the download's own read of each
    // packed register, and the fields set below decide the others.
    QCOMPARE(VX_SetMachinePara(4102, 1), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(4103, 0), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(5376, 1), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(4357, 0), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(4865, 0), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(5377, 2), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(5120, 1), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(4610, 0), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(4612, 3), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(5392, 200), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(5386, 0), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(5391, 9), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(5394, 0), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(5388, 0), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(5393, 1), uint16_t(0));
    QCOMPARE(VX_SetMachinePara(5390, 0), uint16_t(0));
    QCOMPARE(VX_DownloadUserPara(), uint16_t(0));
    const auto log = settledLog(*m_board);

    // 0x10: bits 0–1 and 13 … 15 as read, 8/12 from 4102 = 1, 9 and 10 cleared, 11 set.
    QCOMPARE(lastWrite(log, 0x10), std::int32_t(0xF803));
    // Axis 1: bits 8 … 15 as read but bit 14 from the table.
    QCOMPARE(lastWrite(log, 0x20), std::int32_t(0xBF00));
    // 0x100: 14 for 5377 = 2, 3 for 5120 = 1, 11 cleared, 13 cleared for a nonzero 4612,
    // bits 0 … 2 and 10 as read.
    QCOMPARE(lastWrite(log, 0x100), std::int32_t(0x440F));
    // 0x18F: bits 1–2 holding 3 go back as 2; bit 0 from 200, bits 9–10 hold min(9, 3); bits 3
    // and 12 cleared; every other bit as read.
    QCOMPARE(lastWrite(log, 0x18F), std::int32_t(0xFFFFEFF5u));
    // 0x126: bits 1 … 8 and 15 as read, bit 0 cleared, bit 7 set, the rest dropped.
    QCOMPARE(lastWrite(log, 0x126), std::int32_t(0x81FE));
    // 0x13D: bits 0 … 20 as read but bit 9.
    QCOMPARE(lastWrite(log, 0x13D), std::int32_t(0x1FFDFF));
}

void TestParameters::scaledWrites_data()
{
    QTest::addColumn<uint>("number");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("address");
    QTest::addColumn<qint64>("written");

    // Values are scaled and then cut toward zero, not rounded: 0.0015 * 1000 = 1.5 goes out as 1,
    // -1.5 as -1, and 12.34 * 10 = 123.4 as 123. The last row is the largest value that still fits
    // a signed 32-bit register.
    QTest::newRow("5.5 mm") << 4096u << 5.5 << 0x05 << qint64(5500);
    QTest::newRow("0.0015 mm truncated") << 4096u << 0.0015 << 0x05 << qint64(1);
    QTest::newRow("-0.0015 mm toward zero") << 4096u << -0.0015 << 0x05 << qint64(-1);
    QTest::newRow("tenths") << 4358u << 12.34 << 0x0B << qint64(123);
    QTest::newRow("integer") << 4609u << -77.9 << 0x107 << qint64(-77);
    QTest::newRow("largest register value") << 4096u << 2147483.647 << 0x05 << qint64(2147483647);
}

void TestParameters::scaledWrites()
{
    QFETCH(uint, number);
    QFETCH(double, value);
    QFETCH(int, address);
    QFETCH(qint64, written);

    QCOMPARE(VX_SetMachinePara(number, value), uint16_t(0));
    QCOMPARE(VX_DownloadUserPara(), uint16_t(0));
    QCOMPARE(lastWrite(settledLog(*m_board), std::uint16_t(address)), std::int32_t(written));
}

void TestParameters::transferStopsAtFirstFailure()
{
    QCOMPARE(VX_SetMachinePara(1029, 11), uint16_t(0));
    m_board->setRegister(0x10, 1 << 15);
    // 0x12 holds 1029 but is read after 0x13, so the 99 must not arrive and the 11 set above must
    // remain.
    m_board->setRegister(0x12, 99);
    m_board->garbleReadsOf(0x13);
    QCOMPARE(VX_UploadVendorPara(), uint16_t(1));
    QCOMPARE(parameter(1024), 1.0); // converted before the failure
    QCOMPARE(parameter(1029), 11.0);
    QCOMPARE(lastTableAccess(settledLog(*m_board)), QByteArray("r 0x13"));

    m_board->clearRecords();
    // 0x10 is a packed register that all three remaining transfers read. A last table access of "r
    // 0x10" shows that a download whose read fails does not go on to write that register or any
    // later one.
    m_board->garbleReadsOf(0x10);
    QCOMPARE(VX_DownloadVendorPara(), uint16_t(1));
    QCOMPARE(lastTableAccess(settledLog(*m_board)), QByteArray("r 0x10"));
    // Clearing the log between transfers makes sure each check sees the access of its own transfer
    // and not one left by the transfer before.
    m_board->clearRecords();
    QCOMPARE(VX_DownloadUserPara(), uint16_t(1));
    QCOMPARE(lastTableAccess(settledLog(*m_board)), QByteArray("r 0x10"));
    m_board->clearRecords();
    QCOMPARE(VX_UploadUserPara(), uint16_t(1));
    QCOMPARE(lastTableAccess(settledLog(*m_board)), QByteArray("r 0x10"));
}

void TestParameters::nothingOpen()
{
    // cleanup calls VX_Close again afterwards, so this case also closes twice.
    VX_Close();
    QCOMPARE(VX_UploadVendorPara(), uint16_t(1));
    QCOMPARE(VX_DownloadVendorPara(), uint16_t(1));
    QCOMPARE(VX_UploadUserPara(), uint16_t(1));
    QCOMPARE(VX_DownloadUserPara(), uint16_t(1));
    QCOMPARE(VX_ManualUpdatePara(), uint16_t(1));
    // The tables stay readable and settable without a board.
    QCOMPARE(VX_SetMachinePara(4613, 2.5), uint16_t(0));
    QCOMPARE(parameter(4613), 2.5);
}

void TestParameters::rawRegistersAndCounters()
{
    m_board->setRegister(0x300, -42);
    int32_t value = 0;
    QCOMPARE(VX_ReadParamEx(0x300, &value), uint16_t(0));
    QCOMPARE(value, -42);
    QCOMPARE(VX_ReadParamEx(0x300, nullptr), uint16_t(1));
    QCOMPARE(VX_WriteParamEx(0x301, 123456), uint16_t(0));

    // The address only supplies a distinct value for each counter, for example 0x201 * 3 = 1539,
    // so a getter answering with another counter's value would be noticed.
    const struct
    {
        uint16_t (*get)(int32_t *);
        uint16_t (*set)(int32_t);
        std::uint16_t address;
    } counters[] = {{VX_GetTotalOpenTime, VX_SetTotalOpenTime, 0x201},
                    {VX_GetTotalWorkTime, VX_SetTotalWorkTime, 0x202},
                    {VX_GetTotalWorkNum, VX_SetTotalWorkNum, 0x203},
                    {VX_GetPreWorkTime, VX_SetPreWorkTime, 0x208},
                    {VX_GetTotalLaserWorkTime, VX_SetTotalLaserWorkTime, 0x211}};
    for (const auto &c : counters) {
        QCOMPARE(c.set(c.address * 3), uint16_t(0));
        QCOMPARE(c.get(&value), uint16_t(0));
        QCOMPARE(value, c.address * 3);
        QCOMPARE(c.get(nullptr), uint16_t(1));
    }
    for (uint16_t axis = 1; axis <= 4; ++axis) {
        QCOMPARE(VX_SetTotalWorkLength(axis, axis * 1000), uint16_t(0));
        QCOMPARE(VX_GetTotalWorkLength(axis, &value), uint16_t(0));
        QCOMPARE(value, axis * 1000);
        // Looks at the board itself, since set and get agreeing would not reveal a wrong address.
        // The registers are 0x10 apart, from 0x223 for axis 1 to 0x253 for axis 4.
        QCOMPARE(m_board->registerValue(std::uint16_t(0x223 + 0x10 * (axis - 1))),
                 std::optional<std::int32_t>(axis * 1000));
    }
    // Axes run from 1 to 4; the number just above and the one just below are refused with 1.
    QCOMPARE(VX_GetTotalWorkLength(5, &value), uint16_t(1));
    QCOMPARE(VX_SetTotalWorkLength(0, 1), uint16_t(1));

    m_board->clearRecords();
    QCOMPARE(VX_ZeroTotalWorkLength(), uint16_t(0));
    QCOMPARE(VX_ManualUpdatePara(), uint16_t(0));
    // Everything before it has arrived. (A register read again soon goes with a probe read.)
    QCOMPARE(VX_GetTotalDocNum(&value), uint16_t(0));
    QList<QByteArray> expected = writes({0x223, 0x233, 0x243, 0x253});
    // VX_ManualUpdatePara amounts to reading 0x107 and 0x10B and writing each back, the same pair
    // that ends a vendor download. The read of 0x205 is the document count asked for above.
    expected += readWrite(0x107) + readWrite(0x10B) + reads({0x205});
    QCOMPARE(accesses(settledLog(*m_board)), expected);
    for (const auto &a : m_board->registerLog()) {
        // The limit leaves out the writes to 0x107 and 0x10B, which carry back whatever the board
        // held; only the four length registers have to be zero.
        if (a.kind == RegisterAccess::Write && a.address >= 0x223)
            QCOMPARE(a.value, 0);
    }
}

// The test needs no display, as this main creates no GUI application. The include after it brings
// in the moc output, which a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TestParameters)
#include "tst_parameters.moc"

/*
 * Drives the exported VX_ job calls and checks the bytes they leave in a file or deliver to a
 * simulated board. Most tests are table driven: a row carries a callable and the expected hex, and
 * the body starts a job with VX_StrtWFile, runs the callable, ends it with VX_wSetFileEnd,
 * unscrambles the result and compares. Longer jobs are decoded into steps instead, so that
 * positions, speeds, powers and the cut length can be compared with what was asked for. The
 * writer's job, the card type and the connection outlive a single call, so init and cleanup bring
 * them back to a known state around every row. The last tests run two threads against that one
 * writer and use an atomic stage counter to fix the order of their calls.
 */
#include <vexmo/vexmo.h>

#include <jobdecoder.h>
#include <protocolconstants.h>
#include <simulatedboard.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include <sys/resource.h>

using boardsim::Bytes;
namespace job = boardsim::job;

using Calls = std::function<void()>;
// Lets a callable travel through QTest::addColumn and QFETCH, which store row values as QVariant.
// The macro has to stand at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(Calls)

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Works on pairs of hex digits and skips other characters, as QByteArray::fromHex does, so a
// literal may be split or spaced for reading.
Bytes fromHex(const char *hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    return Bytes(bytes.begin(), bytes.end());
}

// Comparisons go through hex text so that a failing QCOMPARE prints the differing bytes in the
// same notation as the expected strings.
QByteArray hex(const Bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()))
            .toHex();
}

// A file that cannot be opened gives the same empty result as an empty file; a test that must tell
// them apart needs another check, such as QFile::exists or the status of VX_IsValidUFile.
Bytes readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return Bytes(bytes.begin(), bytes.end());
}

// The three end records every file job closes with: the job-end register, the checksum and the
// end byte.
constexpr std::size_t FileTail = 14 + 7 + 1;

// Records the calls wrote between the start and the end of a file job, unscrambled.
Bytes recordsOf(const QString &path)
{
    // Unscrambling uses key byte 1 regardless of the card type in force, so this helper fits only
    // jobs written under card type 1, which init selects before each row.
    const Bytes plain = boardsim::unscrambled(readFile(path), vexmo::KeyByte1);
    // Without this guard a missing or shortened file would put the end iterator in front of the
    // beginning. Such a file yields no records, which a test expecting records then reports as a
    // mismatch.
    if (plain.size() < FileTail)
        return {};
    return Bytes(plain.begin(), plain.end() - FileTail);
}

// The bytes one thread sent to the connection and the board's framing of them agree.
Bytes streamOf(const boardsim::SimulatedBoard &board)
{
    Bytes out;
    for (const auto &command : board.commands())
        out.insert(out.end(), command.bytes.begin(), command.bytes.end());
    return out;
}

// A job of many short moves and cuts over two layers, as the converter would write it.
void writeJob(int segments)
{
    VX_wSetRefPointMode(2);
    VX_wStrtProcess();
    VX_wSetProcessTopLeft(0, 0);
    VX_wSetProcessBottomRight(100, 100);
    VX_wPListVel(0, 100);
    VX_wPListMaxP(0, 1, 40);
    VX_wPListVel(1, 20);
    VX_wPListMaxP(1, 1, 90);
    VX_wPListMaxLayer(1);
    for (int layer = 0; layer < 2; ++layer) {
        VX_wSetLayerNum(static_cast<uint8_t>(layer));
        // Neighbouring points always differ: x advances by 0.123 mm within a row of 50, then falls
        // back while y rises by 0.5 mm. As a cut to the current position writes nothing, this is
        // what lets a caller expect exactly 2 * segments steps.
        for (int i = 0; i < segments; ++i) {
            const double x = 10 + (i % 50) * 0.123;
            const double y = 10 + (i / 50) * 0.5 + layer;
            // Index 0 is a move, so each layer opens with one; the change of layer therefore adds
            // no cut between the two patterns.
            if (i % 7 == 0)
                VX_wMoveTo(x, y);
            else
                VX_wLineTo(x, y);
        }
    }
}

} // namespace

// The job writer through the library's exports, as the board driver uses it: file jobs into real
// files of a temporary folder, stream jobs to a simulated board on UDP loopback and behind a
// virtual FTDI device, read back with the job decoder of the test support.
class TestJobWriter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: initTestCase runs once, init and cleanup surround every
    // data row, and a slot ending in _data fills the table for the slot it is named after.
    // Renaming one of a pair separates a test from its rows.
    void initTestCase();
    void init();
    void cleanup();

    void workedExample_data();
    void workedExample();
    void records_data();
    void records();
    void refusedRecords_data();
    void refusedRecords();
    void movesAndCuts_data();
    void movesAndCuts();
    void geometry();
    void arrayAccounting_data();
    void arrayAccounting();
    void checksumOverManyPieces();
    void endedOrMissingFile();
    void jobFileCheck_data();
    void jobFileCheck();

    void streamChunking();
    void streamFailureStopsJob();
    void partialFtdiWriteIsNotResent();
    void fullDisk_data();
    void fullDisk();

    void otherThreadIsRefused_data();
    void otherThreadIsRefused();
    void emptyStreamStartHoldsNothing();
    void sameThreadRestartsAndCancels();

private:
    // Usable only between init and cleanup, while m_dir holds a folder.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // A board on UDP loopback, open.
    void openNetworkBoard();

    // A new folder per row, so that names such as job.u can be reused without meeting the file of
    // an earlier row. The virtual FTDI socket lives in it too.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Null except in the tests that need a connection; they create it themselves or through
    // openNetworkBoard, and cleanup destroys it.
    std::unique_ptr<boardsim::SimulatedBoard> m_board;
};

void TestJobWriter::initTestCase()
{
    // Port 0 is the socket convention for letting the system choose a free port, so runs side by
    // side need not compete for a fixed one.
    qputenv("VEXMO_UDP_LOCAL_PORT", "0");
}

void TestJobWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Card type 1 goes with key byte 1, which nearly all the reading code in these tests assumes.
    QCOMPARE(VX_SetCardType1(1), uint16_t(0));
}

// The order matters. The job is cancelled first because an open one would carry over into the next
// row, the connection is closed before the board at its other end is destroyed, and the folder
// goes last because job files and the FTDI socket are inside it. The card type is set back here as
// well, since workedExample changes it.
void TestJobWriter::cleanup()
{
    VX_wCancelFile();
    VX_Close();
    VX_SetCardType1(1);
    m_board.reset();
    qunsetenv("VEXMO_FTDI_VIRTUAL_DEVICES");
    m_dir.reset();
}

// A QCOMPARE that fails in here returns from this helper only; the calling test is marked as
// failed but runs on.
void TestJobWriter::openNetworkBoard()
{
    m_board = std::make_unique<boardsim::SimulatedBoard>();
    // The board picks its own port and the library learns it from the environment, so the variable
    // has to be set before VX_Open.
    qputenv("VEXMO_UDP_BOARD_PORT", QByteArray::number(m_board->listenUdp()));
    QCOMPARE(VX_Open(1, 0, "127.0.0.1"), uint16_t(0));
    // Opening may exchange data with the board. Dropping what was recorded so far leaves only the
    // job's own bytes for the later comparisons.
    m_board->clearRecords();
}

void TestJobWriter::workedExample_data()
{
    QTest::addColumn<int>("cardType");
    QTest::addColumn<uint8_t>("key");

    QTest::newRow("key byte 1") << 1 << vexmo::KeyByte1;
    QTest::newRow("key byte 2") << 2 << vexmo::KeyByte2;
}

// The one test that compares a whole file, tail included, instead of the records alone. It runs
// once per card type to show that the plain bytes stay the same and only the scrambling key
// differs.
void TestJobWriter::workedExample()
{
    QFETCH(int, cardType);
    QFETCH(uint8_t, key);
    QCOMPARE(VX_SetCardType1(cardType), uint16_t(0));

    const QByteArray file = QFile::encodeName(path("job.u"));
    QCOMPARE(VX_StrtWFile(file.constData()), uint16_t(0));
    QCOMPARE(VX_wSetRefPointMode(2), uint16_t(0));
    QCOMPARE(VX_wSetFileEnd(), uint16_t(0));

    // The tail can be checked by hand. The checksum value is five bytes of 7 bits, 00 00 00 05 40,
    // which is 5 * 128 + 64 = 704. That is the sum of the plain bytes outside the checksum record:
    // D8 + 10 = 232, DA + 01 + 06 + 20 = 257, ten zeros, and the end byte D7 = 215. So the end
    // byte is counted although it follows the checksum.
    const Bytes plain = fromHex("d810"
                                "da010620"
                                "00000000000000000000"
                                "e50500000005"
                                "40"
                                "d7");
    QCOMPARE(hex(readFile(path("job.u"))), hex(boardsim::scrambled(plain, key)));
    QCOMPARE(VX_IsValidUFile(file.constData()), uint16_t(0));
}

// Numbers are stored in 7-bit groups, highest first, and mm values are scaled by 1000: 1.5 becomes
// 1500 = 11 * 128 + 92, hence 0b5c. A coordinate takes five groups, and negative values fill the
// upper ones with ones, so -1 mm reads 7f7f7f7818. Powers take two groups with 16383 as 100
// percent, and the fraction is dropped: 50 gives 8191, or 3f7f.
void TestJobWriter::records_data()
{
    QTest::addColumn<Calls>("calls");
    QTest::addColumn<QByteArray>("expected");

    const auto row = [](const char *name, Calls calls, const char *expected) {
        QTest::newRow(name) << calls << QByteArray(expected);
    };
    // Modes 1 and 2 map to D811 and D810, in reverse to their numbers; mode 7 shows a value
    // outside them ending up as D812.
    row(
            "reference point modes",
            [] {
                VX_wSetRefPointMode(1);
                VX_wSetRefPointMode(2);
                VX_wSetRefPointMode(7);
            },
            "d811d810d812");
    row(
            "process start",
            [] {
                VX_wSetAbsProcess();
                VX_wStrtProcess();
                VX_wSetBlockEnd();
            },
            "e601d800e700");
    // The first argument is stored as it is, the second scaled by 1000.
    row(
            "feed repeat", [] { VX_wSetFeedRepeat(3, 1.5); },
            "e706"
            "0000000003"
            "0000000b5c");
    // These corners drop the fraction toward zero: 1.0009 mm is 1000.9 and becomes 1000, and
    // -0.0009 mm becomes 0, not -1. The layer corners further down round instead, so the two
    // conversions must not be merged.
    row(
            "job corners truncate",
            [] {
                VX_wSetProcessTopLeft(1.0009, -0.0009);
                VX_wSetProcessBottomRight(300, 200);
            },
            "e703"
            "0000000768"
            "0000000000"
            "e707"
            "0000122760"
            "00000c1a40");
    // The colour is stored as one number in 7-bit groups: 0x80FF is 33023 = 2 * 16384 + 1 * 128 +
    // 127, which gives 02 01 7f.
    row(
            "layer speed and colour",
            [] {
                VX_wPListVel(3, 250.5);
                VX_wPListColor(3, 0x0000FF + 0x80 * 256);
            },
            "c90403"
            "00000f2504"
            "ca0603"
            "000002017f");
    // The laser number and the choice of minimum or maximum sit in the second byte: 31 and 32 for
    // laser 1, 41 and 42 for laser 2. The layer follows as a byte of its own.
    row(
            "layer powers",
            [] {
                VX_wPListMinP(1, 1, 10);
                VX_wPListMaxP(1, 1, 100);
                VX_wPListMinP(1, 2, 50);
                VX_wPListMaxP(1, 2, 0);
            },
            "c631010c66"
            "c632017f7f"
            "c641013f7f"
            "c642010000");
    // Covers the limits: layer 300 is held at 7f, the largest 7-bit value, and laser 9 is stored
    // as 3. The frequency is scaled by 1000 and kept between 1 and 1000000, so 20 gives 20000,
    // 0.0001 is raised to 1 and 5000 is cut down to 1000000.
    row(
            "layer work mode and frequency",
            [] {
                VX_wPListWorkMode(300, 2);
                VX_wPListFreq(300, 9, 20);
                VX_wPListFreq(4, 0, 0.0001);
                VX_wPListFreq(4, 2, 5000);
            },
            "ca417f02"
            "c660037f"
            "0000011c20"
            "c6600004"
            "0000000001"
            "c6600104"
            "00003d0440");
    // Rounds half away from zero, unlike the job corners: -0.0005 mm becomes -1, 0.0004 becomes 0
    // and 0.0005 becomes 1.
    row(
            "layer corners round",
            [] {
                VX_wSetPListMinPoint(2, -0.0005, 0.0004);
                VX_wSetPListMaxPoint(2, 0.0005, 10);
            },
            "e75202"
            "7f7f7f7f7f"
            "0000000000"
            "e75302"
            "0000000001"
            "0000004e10");
    // Out-of-range input is mapped, not refused: work mode 5 is written as 0, layer 200 as 7f, and
    // device 4 as the 10 that stands opposite the 11 of device 1.
    row(
            "layers and devices",
            [] {
                VX_wPListMaxLayer(4);
                VX_wSetWorkMode(3);
                VX_wSetWorkMode(5);
                VX_wSetLayerNum(200);
                VX_wSetLayerNum(5);
                VX_wSetLayerDevice(1);
                VX_wSetLayerDevice(4);
                VX_wSetLayerBlower(1);
                VX_wSetLayerBlower(0);
            },
            "ca2204"
            "ca0103"
            "ca0100"
            "ca027f"
            "ca0205"
            "ca0111"
            "ca0110"
            "ca0113"
            "ca0112");
    // Each argument is a flag that sets one bit, the first argument the lowest. Any nonzero value
    // counts as set, so (0, 7) gives 02, and nothing carries over from an earlier call. For the
    // outputs (1, 0, 1, 1) gives 1 + 4 + 8 = 0d.
    row(
            "tubes and outputs",
            [] {
                VX_wEnLaserTube(1, 0);
                VX_wEnLaserTube(0, 7);
                VX_wEnLaserTube(1, 1);
                VX_wEnLaserTube(0, 0);
                VX_wEnExIO(1, 0, 1, 1);
            },
            "ca0301"
            "ca0302"
            "ca0303"
            "ca0300"
            "ca100d");
    // The first pair is limited and the second is not: 40000 is held at 30000 by VX_wLaserOn and
    // -5 at 0 by VX_wLaserOff, while VX_wLaserOn2 writes the full 40000000 and VX_wLaserOff2 keeps
    // the negative -500.
    row(
            "laser timing limits",
            [] {
                VX_wLaserOn(40000);
                VX_wLaserOff(-5);
                VX_wLaserOn2(40000);
                VX_wLaserOff2(-0.5);
            },
            "c612"
            "000e270700"
            "c613"
            "0000000000"
            "c615"
            "0013093400"
            "c616"
            "7f7f7f7c0c");
    // The delay is written unscaled, so -2 stays -2. The speeds are scaled by 1000 with the
    // fraction dropped: 12.5 gives 12500 and 0.0009 gives 0.
    row(
            "delay and speeds",
            [] {
                VX_wAddDelay(-2);
                VX_wSetAxisVel(12.5);
                VX_wSetForceEngVel(0.0009);
            },
            "c611"
            "7f7f7f7f7e"
            "c903"
            "0000006154"
            "c905"
            "0000000000");
    // Four calls leave two records, with the values 40000000 and 1. As the row compares the
    // complete output, a call that writes nothing is visible only as a record that is absent.
    row(
            "laser interval",
            [] {
                VX_wSetLaserInterval(0);
                VX_wSetLaserInterval(-3);
                VX_wSetLaserInterval(100);
                VX_wSetLaserInterval(1e-9);
            },
            "c610"
            "0013093400"
            "c610"
            "0000000001");
    row(
            "through power",
            [] {
                VX_wSetThroughPower(1, 50);
                VX_wSetThroughPower(2, 100);
            },
            "c6503f7f"
            "c6517f7f");
    // The last argument decides whether the second power is written. With 0 the call leaves one
    // record and ignores the second value; with 1 a second record with its own code follows, such
    // as C622 after C602.
    row(
            "immediate powers",
            [] {
                VX_ExwSetMinPower(10, 20, 0);
                VX_ExwSetMaxPower(100, 50, 1);
                VX_ExwSetImdPower(50, 100, 1);
                VX_ExwSetEndPower(0, 100, 0);
            },
            "c6010c66"
            "c6027f7f"
            "c6223f7f"
            "c73f7f"
            "c07f7f"
            "c80000");
    // Percentages above 100 are not limited here. 200 percent is 32766, and its low 14 bits are
    // 16382, which is 7f7e.
    row(
            "power keeps only 14 bits", [] { VX_ExwSetMinPower(200, 0, 0); }, "c6017f7e");
    // A repeat count of 0 is written as 1, and larger counts take two 7-bit groups: 200 = 1 * 128
    // + 72 gives 0148. The mirror flags are bits with the first argument lowest, so (0, 1, 0, 1)
    // gives 2 + 8 = 0a. The number given to the array start goes out as one unchanged byte, even
    // above 7f.
    row(
            "array records",
            [] {
                VX_wArrayStrt(0x90);
                VX_wArrayMinPoint(1, 2);
                VX_wArrayMaxPoint(3, 4);
                VX_wArrayAdd(-1, 0.5);
                VX_wArrayMirror(0, 1, 0, 1);
                VX_wArrayRepeat(0, 0, 10, 20);
                VX_wArrayRepeat(3, 200, 0.5, 0);
                VX_wArrayEnd();
            },
            "ea90"
            "e713"
            "0000000768"
            "0000000f50"
            "e717"
            "0000001738"
            "0000001f20"
            "e723"
            "7f7f7f7818"
            "0000000374"
            "e7240a"
            "e708"
            "0001"
            "0001"
            "0000004e10"
            "0000011c20"
            "e708"
            "0003"
            "0148"
            "0000000374"
            "0000000000"
            "eb");
    // The mode is split over two bytes: modes 1 and 3 use A0 where 0 and 2 use 80, and modes 0 and
    // 1 add 8 to the axis code that follows. Axis 5 writes two coordinates; the other axes write
    // only the first and leave the second argument out.
    row(
            "axis moves",
            [] {
                VX_wAxisMove(1, 1, 0, 0);
                VX_wAxisMove(2, -1, 0, 1);
                VX_wAxisMove(3, 0.0005, 0, 2);
                VX_wAxisMove(4, 2, 0, 3);
                VX_wAxisMove(5, 1, 2, 0);
                VX_wAxisMove(5, 1, 2, 3);
            },
            "8008"
            "0000000768"
            "a009"
            "7f7f7f7818"
            "8003"
            "0000000001"
            "a004"
            "0000000f50"
            "800a"
            "0000000768"
            "0000000f50"
            "a002"
            "0000000768"
            "0000000f50");
}

void TestJobWriter::records()
{
    QFETCH(Calls, calls);
    QFETCH(QByteArray, expected);

    const QByteArray file = QFile::encodeName(path("job.u"));
    QCOMPARE(VX_StrtWFile(file.constData()), uint16_t(0));
    // The callables ignore the status of their calls, so a record that was refused shows up only
    // in the comparison of the bytes.
    calls();
    QCOMPARE(VX_wSetFileEnd(), uint16_t(0));
    QCOMPARE(hex(recordsOf(path("job.u"))), QByteArray(expected).replace(' ', ""));
}

void TestJobWriter::refusedRecords_data()
{
    QTest::addColumn<Calls>("calls");

    const auto row = [](const char *name, Calls calls) {
        QTest::newRow(name) << calls;
    };
    // QCOMPARE returns from this lambda only, so the remaining calls of a row still run after a
    // mismatch. The expected status is exactly 1, which also tells a refused value from
    // VX_JOB_WRITER_BUSY.
    const auto refused = [](uint16_t status) {
        QCOMPARE(status, uint16_t(1));
    };
    row("laser 0 and 3", [=] {
        refused(VX_wPListMinP(0, 0, 10));
        refused(VX_wPListMaxP(0, 3, 10));
        refused(VX_wSetThroughPower(3, 10));
    });
    row("axis and mode", [=] {
        refused(VX_wAxisMove(0, 1, 1, 0));
        refused(VX_wAxisMove(6, 1, 1, 0));
        refused(VX_wAxisMove(1, 1, 1, 4));
    });
    // At least one call for many of the conversions, so that a value that is not finite is stopped
    // before it is turned into an integer.
    row("not a number", [=] {
        refused(VX_wMoveTo(NaN, 0));
        refused(VX_wLineTo(0, std::numeric_limits<double>::infinity()));
        refused(VX_wPListVel(0, NaN));
        refused(VX_wPListMinP(0, 1, NaN));
        refused(VX_wLaserOn(NaN));
        refused(VX_wPListFreq(0, 1, NaN));
        refused(VX_wSetProcessTopLeft(NaN, 0));
        refused(VX_wArrayRepeat(2, 2, NaN, 0));
        refused(VX_wAxisMove(5, 1, NaN, 0));
    });
    // 3e6 scaled by 1000 is 3000000000, above the largest signed 32-bit value of 2147483647; -3e6
    // passes the lower limit in the same way. VX_wLaserOn is not used here because it limits large
    // values instead of refusing them.
    row("beyond 32 bits", [=] {
        refused(VX_wMoveTo(3e6, 0));
        refused(VX_wSetAxisVel(-3e6));
        refused(VX_wLaserOn2(3e6));
    });
    // The flag is 1, so the second power is needed and its NaN makes the call fail, although the
    // first value alone would have been accepted.
    row("second power refused after the first",
        [=] { QCOMPARE(VX_ExwSetMaxPower(10, NaN, 1), uint16_t(1)); });
}

void TestJobWriter::refusedRecords()
{
    QFETCH(Calls, calls);

    const QByteArray file = QFile::encodeName(path("job.u"));
    QCOMPARE(VX_StrtWFile(file.constData()), uint16_t(0));
    calls();
    // The end still succeeds: a refused value is the caller's error and does not stop the job,
    // unlike a failed write.
    QCOMPARE(VX_wSetFileEnd(), uint16_t(0));
    const QByteArray records = hex(recordsOf(path("job.u")));
    // Only a first power that was good may have gone out before its pair was refused.
    QVERIFY2(records.isEmpty() || records == "c6020c66", records.constData());
}

// Moves use 88 for an absolute target, 89 for a relative step on both axes, 8A on x only and 8B on
// y only; cuts use A8 to AB in the same way. Relative steps are 14-bit two's complement in
// micrometres, so +1 mm reads 0768 and -1 mm reads 7818. Which form is written depends on the last
// position, so the calls in a row cannot be reordered without changing the later records.
void TestJobWriter::movesAndCuts_data()
{
    QTest::addColumn<Calls>("calls");
    QTest::addColumn<QByteArray>("expected");

    const auto row = [](const char *name, Calls calls, const char *expected) {
        QTest::newRow(name) << calls << QByteArray(expected);
    };
    row(
            "first move absolute even when short",
            [] {
                VX_wMoveTo(0.001, 0);
                VX_wMoveTo(0.002, 0);
            },
            "88"
            "0000000001"
            "0000000000"
            "8a0001");
    // The position counts as 0,0 at the start of a job, and only moves are forced to be absolute
    // there.
    row(
            "cut right after the start is relative", [] { VX_wLineTo(1, 0); }, "aa0768");
    // A move that goes nowhere is still written, as 89 with two zero steps, but a cut that goes
    // nowhere leaves no record.
    row(
            "zero-length move and cut",
            [] {
                VX_wMoveTo(0, 0);
                VX_wMoveTo(0, 0);
                VX_wLineTo(0, 0);
            },
            "88"
            "0000000000"
            "0000000000"
            "8900000000");
    row(
            "relative forms",
            [] {
                VX_wMoveTo(0, 0);
                VX_wMoveTo(0, 1);
                VX_wMoveTo(1, 1);
                VX_wMoveTo(2, 2);
                VX_wLineTo(2, 1);
                VX_wLineTo(1, 1);
                VX_wLineTo(2, 2);
            },
            "88"
            "0000000000"
            "0000000000"
            "8b0768"
            "8a0768"
            "8907680768"
            "ab7818"
            "aa7818"
            "a907680768");
    // The step from 8.191 back to 0 is -8191 = 16384 - 8191 = 8193 in 14 bits, hence 4001. The
    // last cut is a step of -8192, which would fit into 14 bits but is written absolute as well:
    // the limit applies to the size of the step, the same in both directions.
    row(
            "8191 relative, 8192 absolute",
            [] {
                VX_wMoveTo(0, 0);
                VX_wMoveTo(8.191, 0);
                VX_wMoveTo(0, 0);
                VX_wLineTo(0, 8.192);
                VX_wLineTo(0, 0);
            },
            "88"
            "0000000000"
            "0000000000"
            "8a3f7f"
            "8a4001"
            "a8"
            "0000000000"
            "0000004000"
            "a8"
            "0000000000"
            "0000000000");
    // Steps are differences of rounded positions, not rounded differences. From y = 0 the target
    // -0.0005 rounds to -1, a step of -1, and -0.0001 then rounds to 0, a step of +1. That keeps
    // rounding errors from adding up along a path.
    row(
            "minus one micrometre",
            [] {
                VX_wMoveTo(0, 0);
                VX_wLineTo(-0.001, 0);
                VX_wLineTo(-0.001, -0.0005);
                VX_wLineTo(-0.001, -0.0001);
            },
            "88"
            "0000000000"
            "0000000000"
            "aa7f7f"
            "ab7f7f"
            "ab0001");
    row(
            "rounding half away from zero",
            [] {
                VX_wMoveTo(0.0005, -0.0005);
                VX_wMoveTo(0.0004, -0.0004);
            },
            "88"
            "0000000001"
            "7f7f7f7f7f"
            "89 7f7f 0001");
    // Both the start and the end of an array make the next move absolute. A cut in between stays
    // relative and does not use up that demand: after the array end the cut is AA, and the move
    // behind it is still 88.
    row(
            "array ends force the next move absolute",
            [] {
                VX_wMoveTo(0, 0);
                VX_wArrayStrt(1);
                VX_wMoveTo(0.001, 0);
                VX_wLineTo(0.002, 0);
                VX_wArrayEnd();
                VX_wLineTo(0.003, 0);
                VX_wMoveTo(0.004, 0);
                VX_wMoveTo(0.005, 0);
            },
            "88"
            "0000000000"
            "0000000000"
            "ea01"
            "88"
            "0000000001"
            "0000000000"
            "aa0001"
            "eb"
            "aa0001"
            "88"
            "0000000004"
            "0000000000"
            "8a0001");
    // Had the refused cut stored y = 5, the next one would need a y step back. AA with x alone
    // shows that the position was left untouched.
    row(
            "refused record moves nothing",
            [] {
                VX_wMoveTo(0, 0);
                VX_wLineTo(NaN, 5);
                VX_wLineTo(1, 0);
            },
            "88"
            "0000000000"
            "0000000000"
            "aa0768");
}

void TestJobWriter::movesAndCuts()
{
    QFETCH(Calls, calls);
    QFETCH(QByteArray, expected);

    const QByteArray file = QFile::encodeName(path("job.u"));
    QCOMPARE(VX_StrtWFile(file.constData()), uint16_t(0));
    calls();
    QCOMPARE(VX_wSetFileEnd(), uint16_t(0));
    QCOMPARE(hex(recordsOf(path("job.u"))), QByteArray(expected).replace(' ', ""));
}

void TestJobWriter::geometry()
{
    // A path that mixes short steps, long jumps and negative coordinates on two layers; the
    // decoder must find every point where it was asked for, rounded to micrometres.
    struct Call
    {
        // False for a move; chosen as i % 5 != 0, so the path opens with a move and has one after
        // every four cuts.
        bool cut;
        double x;
        double y;
        int layer;
    };
    std::vector<Call> calls;
    for (int i = 0; i < 400; ++i) {
        // No coordinate falls on half a micrometre, where rounding would tell nothing.
        const double x = (i % 37) * 0.27313 - 3.0 + (i % 101 == 0 ? 250.0 : 0.0);
        const double y = (i % 23) * -0.8119 + (i / 200) * 0.00025;
        calls.push_back({i % 5 != 0, x, y, i / 200});
    }

    const QByteArray file = QFile::encodeName(path("job.u"));
    QCOMPARE(VX_StrtWFile(file.constData()), uint16_t(0));
    VX_wSetRefPointMode(2);
    VX_wPListVel(0, 100);
    VX_wPListVel(1, 30);
    VX_wPListMaxP(1, 1, 60);
    int layer = -1;
    double expectedCut = 0;
    std::int64_t lastX = 0;
    std::int64_t lastY = 0;
    // Writes the path and sums the expected cut length from the same rounded positions the records
    // should hold. A layer is selected only when it changes, which also checks that the selection
    // lasts over many steps.
    for (const auto &call : calls) {
        if (call.layer != layer) {
            layer = call.layer;
            QCOMPARE(VX_wSetLayerNum(static_cast<uint8_t>(layer)), uint16_t(0));
        }
        QCOMPARE(call.cut ? VX_wLineTo(call.x, call.y) : VX_wMoveTo(call.x, call.y), uint16_t(0));
        // The same rounding as the writer's, half away from zero, so that the expected points
        // agree to the micrometre.
        const auto x = static_cast<std::int64_t>(std::llround(call.x * 1000));
        const auto y = static_cast<std::int64_t>(std::llround(call.y * 1000));
        // The length of a cut is counted as the sum of its steps on both axes, not as the straight
        // distance: 1000 right and 1000 up count as 2000. Moves add nothing but do shift the
        // starting point of the next cut.
        if (call.cut)
            expectedCut += double(std::llabs(x - lastX) + std::llabs(y - lastY));
        lastX = x;
        lastY = y;
    }
    QCOMPARE(VX_wSetFileEnd(), uint16_t(0));

    const job::Job decoded = job::decodeScrambled(readFile(path("job.u")), vexmo::KeyByte1);
    QVERIFY(decoded.wellFormed());
    QVERIFY(decoded.checksumMatches());
    const std::vector<job::Step> &steps = decoded.steps;
    std::size_t s = 0;
    job::Point head;
    for (const auto &call : calls) {
        const job::Point to{std::llround(call.x * 1000), std::llround(call.y * 1000)};
        // A cut to where the head already is writes nothing.
        if (call.cut && to == head)
            continue;
        head = to;
        QVERIFY2(s < steps.size(), "a step is missing");
        QCOMPARE(steps[s].cut, call.cut);
        QCOMPARE(steps[s].to, to);
        QCOMPARE(steps[s].layer, call.layer);
        // Speed and power come from the layer records written before the path. Layer 0 never
        // received a maximum power, so the decoder reports -1; 60 percent on layer 1 is 16383 *
        // 0.6 = 9829.8, stored as 9829.
        QCOMPARE(steps[s].speed, call.layer == 0 ? 100000 : 30000);
        QCOMPARE(steps[s].maxPower, call.layer == 0 ? -1 : 9829);
        ++s;
    }
    // Catches steps the decoder found beyond the ones asked for.
    QCOMPARE(s, steps.size());
    QCOMPARE(double(decoded.cutLength()), expectedCut);
    // The end register holds whole millimetres with the fraction dropped. It is written twice, and
    // the check below it compares the two copies.
    QCOMPARE(decoded.endCutLengthMm, std::optional<std::int32_t>(std::int32_t(expectedCut / 1000)));
    QVERIFY(decoded.endCopiesAgree);
}

void TestJobWriter::arrayAccounting_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("copies");

    // The expected end lengths are (7 + 20) * 6 + 3 = 165, 27 * 1 + 3 = 30 and 27 * 5 + 3 = 138
    // mm. A count of 0 acts as 1 on its own axis, so 5 x 0 is still five copies.
    QTest::newRow("3 x 2") << 3 << 2 << 6;
    QTest::newRow("0 x 0 counts once") << 0 << 0 << 1;
    QTest::newRow("5 x 0") << 5 << 0 << 5;
}

void TestJobWriter::arrayAccounting()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, copies);

    const QByteArray file = QFile::encodeName(path("job.u"));
    QCOMPARE(VX_StrtWFile(file.constData()), uint16_t(0));
    VX_wSetRefPointMode(2);
    VX_wMoveTo(0, 0);
    VX_wLineTo(7, 0); // 7 mm before the block, counted once
    VX_wArrayStrt(1);
    VX_wArrayRepeat(uint16_t(columns), uint16_t(rows), 20, 20);
    VX_wMoveTo(0, 10);
    VX_wLineTo(10, 10);
    VX_wLineTo(10, 0); // a 20 mm block
    VX_wArrayEnd();
    VX_wLineTo(10, 3); // 3 mm after it, once
    QCOMPARE(VX_wSetFileEnd(), uint16_t(0));

    const job::Job decoded = job::decodeScrambled(readFile(path("job.u")), vexmo::KeyByte1);
    QVERIFY(decoded.wellFormed());
    QCOMPARE(decoded.arrays.size(), std::size_t(1));
    // The decoder reads the counts as they were written, so a requested 0 comes back as 1.
    QCOMPARE(int(decoded.arrays[0].columns), std::max(columns, 1));
    QCOMPARE(int(decoded.arrays[0].rows), std::max(rows, 1));
    // The writer counts everything cut since the last array end at the block's end; the 7 mm
    // before the block are part of it.
    const int expected = (7 + 20) * copies + 3;
    QCOMPARE(decoded.endCutLengthMm, std::optional<std::int32_t>(expected));
}

void TestJobWriter::checksumOverManyPieces()
{
    // Far more than one buffer of the file: the pieces must join without a byte lost or doubled,
    // and the checksum must cover them all.
    const QByteArray file = QFile::encodeName(path("big.u"));
    QCOMPARE(VX_StrtWFile(file.constData()), uint16_t(0));
    writeJob(20000);
    QCOMPARE(VX_wSetFileEnd(), uint16_t(0));

    const Bytes bytes = readFile(path("big.u"));
    // Guards the test itself: with a job that small nothing would show that several pieces were
    // joined.
    QVERIFY(bytes.size() > 5 * 10000);
    const job::Job decoded = job::decodeScrambled(bytes, vexmo::KeyByte1);
    QVERIFY(decoded.wellFormed());
    QVERIFY(decoded.checksum.has_value());
    QVERIFY(decoded.checksumMatches());
    // Fixes the order of the tail: the end byte is the last record and the checksum stands right
    // before it.
    QCOMPARE(decoded.records.back().bytes, Bytes{0xD7});
    QCOMPARE(decoded.records[decoded.records.size() - 2].bytes[0], std::uint8_t(0xE5));
    QCOMPARE(decoded.steps.size(), std::size_t(40000));
}

void TestJobWriter::endedOrMissingFile()
{
    // A file that cannot be created: the start still succeeds, every record and the end fail.
    const QByteArray missing = QFile::encodeName(path("no/such/folder/job.u"));
    QCOMPARE(VX_StrtWFile(missing.constData()), uint16_t(0));
    QCOMPARE(VX_wSetRefPointMode(2), uint16_t(1));
    QCOMPARE(VX_wLineTo(0, 0), uint16_t(1));
    QCOMPARE(VX_wSetFileEnd(), uint16_t(1));

    // After the end of a file job, records fail until the next start.
    const QByteArray file = QFile::encodeName(path("job.u"));
    QCOMPARE(VX_StrtWFile(file.constData()), uint16_t(0));
    QCOMPARE(VX_wSetRefPointMode(2), uint16_t(0));
    QCOMPARE(VX_wSetFileEnd(), uint16_t(0));
    // A snapshot of the finished file. Comparing it again after the late calls shows that they
    // neither appended to it nor emptied it.
    const Bytes done = readFile(path("job.u"));
    QCOMPARE(VX_wMoveTo(1, 1), uint16_t(1));
    QCOMPARE(VX_wSetFileEnd(), uint16_t(1));
    QCOMPARE(readFile(path("job.u")), done);
}

// VX_IsValidUFile gives 0 for a job file, 1 for one that does not start with a reference point
// record, is cut short or cannot be opened, and 0xFFFF for an empty file. The cancelled row
// expects 0xFFFF because its few records were still in memory when the job was dropped, leaving a
// file of length 0. A truncateTo of -1 leaves the file as it is.
void TestJobWriter::jobFileCheck_data()
{
    QTest::addColumn<Calls>("calls");
    QTest::addColumn<bool>("end");
    QTest::addColumn<int>("truncateTo");
    QTest::addColumn<int>("expected");

    QTest::newRow("job file") << Calls([] { VX_wSetRefPointMode(1); }) << true << -1 << 0;
    QTest::newRow("first record not the reference point")
            << Calls([] { VX_wSetAbsProcess(); }) << true << -1 << 1;
    QTest::newRow("cancelled before a write") << Calls([] {
        VX_wSetRefPointMode(1);
        VX_wMoveTo(1, 1);
    }) << false << -1 << 0xFFFF;
    QTest::newRow("empty") << Calls([] {}) << false << 0 << 0xFFFF;
    QTest::newRow("cut short") << Calls([] {
        VX_wSetRefPointMode(1);
        VX_wLineTo(3, 3);
    }) << true << 5 << 1;
}

void TestJobWriter::jobFileCheck()
{
    QFETCH(Calls, calls);
    QFETCH(bool, end);
    QFETCH(int, truncateTo);
    QFETCH(int, expected);

    const QByteArray file = QFile::encodeName(path("job.u"));
    QCOMPARE(VX_StrtWFile(file.constData()), uint16_t(0));
    calls();
    if (end)
        QCOMPARE(VX_wSetFileEnd(), uint16_t(0));
    else
        QCOMPARE(VX_wCancelFile(), uint16_t(0));
    if (truncateTo >= 0)
        QVERIFY(QFile::resize(path("job.u"), truncateTo));
    QCOMPARE(int(VX_IsValidUFile(file.constData())), expected);
    QCOMPARE(VX_IsValidUFile(QFile::encodeName(path("missing.u")).constData()), uint16_t(1));
    QCOMPARE(VX_IsValidUFile(nullptr), uint16_t(1));
}

void TestJobWriter::streamChunking()
{
    openNetworkBoard();
    const QByteArray file = QFile::encodeName(path("job.u"));
    QCOMPARE(VX_StrtWFile(file.constData()), uint16_t(0));
    writeJob(3000);
    QCOMPARE(VX_wSetFileEnd(), uint16_t(0));

    // A null name starts a stream job. The same calls are repeated so that the file can serve as
    // the reference, which also requires that nothing of the first job, such as its position or
    // layer, lingers into the second.
    QCOMPARE(VX_StrtWFile(nullptr), uint16_t(0));
    writeJob(3000);
    QCOMPARE(VX_wSetFileEnd(), uint16_t(0));

    // Every write is one packet of at most 999 bytes, holding whole records only.
    const auto datagrams = m_board->datagrams();
    QVERIFY(datagrams.size() > 10);
    for (const auto &datagram : datagrams) {
        QVERIFY(datagram.size() - 2 <= 999);
        // The first two bytes of a packet stand in front of the scrambled payload and have to be
        // taken off first.
        const Bytes payload = boardsim::unscrambled(Bytes(datagram.begin() + 2, datagram.end()),
                                                    vexmo::KeyByte1);
        const job::Job piece = job::decode(payload);
        // A record split between two packets would leave this piece truncated, or the next one
        // beginning with bytes that are no known record.
        QVERIFY(!piece.truncated);
        QVERIFY(piece.unknownAt.empty());
    }
    // Only the last write is short of a full buffer by more than one record.
    for (std::size_t i = 0; i + 1 < datagrams.size(); ++i)
        QVERIFY2(datagrams[i].size() - 2 > 999 - 16, QByteArray::number(qulonglong(i)).constData());

    // The stream is the file without its checksum record.
    Bytes expected = boardsim::unscrambled(readFile(path("job.u")), vexmo::KeyByte1);
    // Removes the seven checksum bytes that lie between the end register and the last byte, which
    // is the end byte and stays.
    expected.erase(expected.end() - 8, expected.end() - 1);
    // The board takes a packet's records just after it acknowledged it.
    QTRY_COMPARE_WITH_TIMEOUT(hex(streamOf(*m_board)), hex(expected), 20000);
    const job::Job stream = job::decode(streamOf(*m_board));
    QVERIFY(stream.wellFormed());
    QVERIFY(!stream.checksum.has_value());
}

void TestJobWriter::streamFailureStopsJob()
{
    openNetworkBoard();
    QCOMPARE(VX_StrtWFile(nullptr), uint16_t(0));
    QCOMPARE(VX_wSetRefPointMode(2), uint16_t(0));
    QCOMPARE(VX_wMoveTo(0, 0), uint16_t(0));
    // The connection goes away with records waiting: the write that finds it gone fails.
    VX_Close();
    uint16_t status = 0;
    int records = 0;
    // Targets alternate between x = 0 and x = 1, so apart from the first, which goes nowhere, each
    // cut adds 3 bytes. Some 333 of them fill a buffer of 999, so 1000 calls are enough to force
    // the write; the bound only keeps a missing failure from looping forever.
    while (status == 0 && records < 1000) {
        status = VX_wLineTo(records % 2, 0);
        ++records;
    }
    QCOMPARE(status, uint16_t(1));
    // The job has stopped: nothing more is taken, also when the connection is back.
    QCOMPARE(VX_Open(1, 0, "127.0.0.1"), uint16_t(0));
    m_board->clearRecords();
    QCOMPARE(VX_wLineTo(5, 5), uint16_t(1));
    QCOMPARE(VX_wSetFileEnd(), uint16_t(1));
    // Even a call that carries no position is turned down, so the stop belongs to the job and not
    // to the path.
    QCOMPARE(VX_wStrtProcess(), uint16_t(1));
    // A new job starts clean.
    QCOMPARE(VX_StrtWFile(nullptr), uint16_t(0));
    QCOMPARE(VX_wSetRefPointMode(2), uint16_t(0));
    QCOMPARE(VX_wSetFileEnd(), uint16_t(0));
    QVERIFY(m_board->waitForCommands(3));
    // Reference point, end register with zero length and end byte, three commands without a
    // checksum. Nothing of the stopped job may be in front of them, neither its waiting records
    // nor its cut length.
    QCOMPARE(hex(streamOf(*m_board)), QByteArray("d810da01062000000000000000000000d7"));
}

void TestJobWriter::partialFtdiWriteIsNotResent()
{
    m_board = std::make_unique<boardsim::SimulatedBoard>();
    const QByteArray socket = QFile::encodeName(path("ftdi0"));
    m_board->attachVirtualFtdi(socket.toStdString());
    // Names the virtual device and its socket; it has to be set before VX_Open looks for devices,
    // and cleanup removes it again.
    qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", "KX0000=" + socket);
    QCOMPARE(VX_Open(0, 0, "0"), uint16_t(0));
    m_board->clearRecords();

    // The reference: the same calls into a file.
    const auto calls = [](int count, int *accepted) {
        uint16_t status = VX_wSetRefPointMode(2);
        *accepted = 0;
        for (int i = 0; i < count && status == 0; ++i) {
            status = (i % 2) ? VX_wLineTo(i % 1000 * 0.01, 0.5) : VX_wMoveTo(i % 1000 * 0.01, 0);
            if (status == 0)
                ++*accepted;
        }
        return status;
    };
    // About a megabyte, as most records take 5 bytes. The stream has to be larger than whatever
    // the link can take in while the board is stalled, or no write would fail.
    const int count = 200000;
    int accepted = 0;
    const QByteArray file = QFile::encodeName(path("job.u"));
    QCOMPARE(VX_StrtWFile(file.constData()), uint16_t(0));
    QCOMPARE(calls(count, &accepted), uint16_t(0));
    QCOMPARE(VX_wSetFileEnd(), uint16_t(0));
    const Bytes reference = boardsim::unscrambled(readFile(path("job.u")), vexmo::KeyByte1);

    // The board stops taking bytes: a write gets only part of its bytes out, and the job stops.
    m_board->setInputStalled(true);
    QCOMPARE(VX_StrtWFile(nullptr), uint16_t(0));
    QCOMPARE(calls(count, &accepted), uint16_t(1));
    QVERIFY(accepted < count);
    // Made while the board is still stalled; it shows that the job refuses further records after
    // the failure.
    QCOMPARE(VX_wMoveTo(1, 1), uint16_t(1));
    m_board->setInputStalled(false);
    // Everything before the failing write, a whole buffer at least, arrives; let the rest come.
    QVERIFY(m_board->waitForStreamBytes(1000));
    // Waits until 100 ms pass without a new byte, at most 50 rounds or about five seconds, because
    // the number of bytes that got out is not known beforehand.
    for (int i = 0; i < 50; ++i) {
        const std::size_t before = m_board->streamBytesReceived();
        QTest::qWait(100);
        if (before == m_board->streamBytesReceived())
            break;
    }
    // What reached the board is the start of the job, every byte once: the bytes the partial
    // write got out are not sent again. (The board frames only what it received.)
    Bytes plain;
    for (const auto &command : m_board->commands())
        plain.insert(plain.end(), command.bytes.begin(), command.bytes.end());
    const std::size_t received = m_board->streamBytesReceived();
    // The framed commands can be shorter than the bytes received, since the last record may have
    // been cut in the middle. The comparison therefore covers the framed part only.
    QVERIFY(plain.size() <= received);
    QVERIFY(received < reference.size());
    const Bytes head(reference.begin(),
                     reference.begin() + static_cast<std::ptrdiff_t>(plain.size()));
    // The first 32 bytes are compared as text to give a readable message; the full comparison
    // below would only report true or false.
    QCOMPARE(hex(plain).left(64), hex(head).left(64));
    QVERIFY(plain == head);
}

void TestJobWriter::fullDisk_data()
{
    QTest::addColumn<bool>("sizeLimit");
    QTest::addColumn<int>("segments");

    // /dev/full refuses every write; a file-size limit lets a write through in part first.
    QTest::newRow("full: the end's write fails") << false << 10;
    QTest::newRow("full: a record's write fails") << false << 20000;
    QTest::newRow("size limit: the end's write fails") << true << 1000;
    QTest::newRow("size limit: a record's write fails") << true << 20000;
}

void TestJobWriter::fullDisk()
{
    QFETCH(bool, sizeLimit);
    QFETCH(int, segments);

    QByteArray file = "/dev/full";
    rlimit previous = {};
    if (sizeLimit) {
        file = QFile::encodeName(path("limited.u"));
        // The file may hold a little more than one buffer of records.
        ::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        // Only the soft limit is lowered. The hard limit stays, because an ordinary process could
        // not raise it again afterwards.
        rlimit limited = previous;
        limited.rlim_cur = 2500;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    } else if (!QFile::exists("/dev/full")) {
        QSKIP("no /dev/full on this system");
    }

    QCOMPARE(VX_StrtWFile(file.constData()), uint16_t(0));
    uint16_t status = VX_wSetRefPointMode(2);
    int failed = 0;
    for (int i = 0; i < segments; ++i) {
        const uint16_t s = VX_wLineTo(i % 100 * 0.01, i % 3);
        failed += s != 0;
        // Combining all statuses shows which codes occurred: a final 1 means that no record
        // returned anything other than 0 or 1.
        status |= s;
    }
    const uint16_t end = VX_wSetFileEnd();
    // Lifted before the checks, since a failing QCOMPARE returns at once and would leave the limit
    // in force for the tests that follow.
    if (sizeLimit)
        ::setrlimit(RLIMIT_FSIZE, &previous);
    QCOMPARE(end, uint16_t(1));
    if (segments > 2000) {
        // Every record after the first failed one fails as well: the job has stopped.
        QCOMPARE(status, uint16_t(1));
        QVERIFY(failed > 0);
    } else {
        QCOMPARE(status, uint16_t(0));
    }
    if (sizeLimit)
        QCOMPARE(VX_IsValidUFile(file.constData()), uint16_t(1));
}

void TestJobWriter::otherThreadIsRefused_data()
{
    QTest::addColumn<bool>("stream");

    QTest::newRow("their file job") << false;
    QTest::newRow("their stream job") << true;
}

// The other thread opens a job and waits at stage 1 while this thread tries every kind of call,
// then finishes its job after stage 2. The overlap is thus certain and does not depend on timing.
void TestJobWriter::otherThreadIsRefused()
{
    QFETCH(bool, stream);
    if (stream)
        openNetworkBoard();
    const QByteArray mine = QFile::encodeName(path("mine.u"));
    const QByteArray theirs = QFile::encodeName(path("theirs.u"));

    std::atomic<int> stage{0};
    // The other thread counts its failures and leaves the reporting to this thread, which checks
    // the counter after the join.
    std::atomic<int> failures{0};
    std::thread other([&] {
        if (VX_StrtWFile(stream ? nullptr : theirs.constData()) != 0 || VX_wSetRefPointMode(2) != 0
            || VX_wMoveTo(1, 1) != 0)
            ++failures;
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        if (VX_wLineTo(2, 2) != 0 || VX_wSetFileEnd() != 0)
            ++failures;
        stage = 3;
    });
    while (stage != 1)
        std::this_thread::yield();

    // Another thread's job is open: nothing of ours goes into it, and it goes on unharmed.
    QCOMPARE(VX_StrtWFile(mine.constData()), uint16_t(VX_JOB_WRITER_BUSY));
    QCOMPARE(VX_StrtWFile(nullptr), uint16_t(VX_JOB_WRITER_BUSY));
    QCOMPARE(VX_wLineTo(50, 50), uint16_t(VX_JOB_WRITER_BUSY));
    QCOMPARE(VX_wPListVel(0, 10), uint16_t(VX_JOB_WRITER_BUSY));
    QCOMPARE(VX_wArrayEnd(), uint16_t(VX_JOB_WRITER_BUSY));
    QCOMPARE(VX_wSetFileEnd(), uint16_t(VX_JOB_WRITER_BUSY));
    QCOMPARE(VX_wCancelFile(), uint16_t(VX_JOB_WRITER_BUSY));
    stage = 2;
    other.join();
    QCOMPARE(failures.load(), 0);
    // A refused start must not even create the file.
    QVERIFY(!QFile::exists(path("mine.u")));

    Bytes plain;
    if (stream) {
        // The end byte can still be on its way when the other thread has finished, so the board is
        // polled until a complete job has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(job::decode(streamOf(*m_board)).ended, 20000);
        plain = streamOf(*m_board);
    } else {
        plain = boardsim::unscrambled(readFile(path("theirs.u")), vexmo::KeyByte1);
    }
    const job::Job decoded = job::decode(plain);
    QVERIFY(decoded.wellFormed());
    // Exactly the other thread's move and cut. The cut to 50,50 attempted from here would appear
    // as a third step.
    QCOMPARE(decoded.steps.size(), std::size_t(2));
    QCOMPARE(decoded.steps[1].to, (job::Point{2000, 2000}));

    // Once it has ended the writer is ours.
    QCOMPARE(VX_StrtWFile(mine.constData()), uint16_t(0));
    QCOMPARE(VX_wSetRefPointMode(2), uint16_t(0));
    QCOMPARE(VX_wSetFileEnd(), uint16_t(0));
}

// The writer is held from the first record on, not from a stream start alone. The other thread
// starts a stream, this one starts a file and writes a record, and only then does the other thread
// try its move.
void TestJobWriter::emptyStreamStartHoldsNothing()
{
    // A thread that resets the writer before a download (a stream start with nothing written)
    // does not keep another thread from exporting a file, and cannot write into that file.
    const QByteArray file = QFile::encodeName(path("export.u"));
    std::atomic<int> stage{0};
    std::atomic<uint16_t> late{0};
    std::thread other([&] {
        VX_StrtWFile(nullptr);
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        late = VX_wMoveTo(9, 9);
        stage = 3;
    });
    while (stage != 1)
        std::this_thread::yield();
    QCOMPARE(VX_StrtWFile(file.constData()), uint16_t(0));
    QCOMPARE(VX_wSetRefPointMode(2), uint16_t(0));
    stage = 2;
    // Waiting for stage 3 places the late move before the end of the file job; after that end it
    // could no longer meet an open job.
    while (stage != 3)
        std::this_thread::yield();
    other.join();
    QCOMPARE(late.load(), uint16_t(VX_JOB_WRITER_BUSY));
    QCOMPARE(VX_wSetFileEnd(), uint16_t(0));
    const job::Job decoded = job::decodeScrambled(readFile(path("export.u")), vexmo::KeyByte1);
    QVERIFY(decoded.wellFormed());
    // An accepted late move would be found here as a step, even if its status had been right.
    QVERIFY(decoded.steps.empty());
}

void TestJobWriter::sameThreadRestartsAndCancels()
{
    // A start on the job's own thread begins again, leaving the unfinished file as it was.
    const QByteArray first = QFile::encodeName(path("first.u"));
    const QByteArray second = QFile::encodeName(path("second.u"));
    QCOMPARE(VX_StrtWFile(first.constData()), uint16_t(0));
    QCOMPARE(VX_wSetRefPointMode(2), uint16_t(0));
    // The start is accepted although a job is open, because this thread owns it. The record
    // waiting for first.u is dropped, not written, which is why that file is found empty further
    // down.
    QCOMPARE(VX_StrtWFile(second.constData()), uint16_t(0));
    QCOMPARE(VX_wSetRefPointMode(1), uint16_t(0));
    QCOMPARE(VX_wSetFileEnd(), uint16_t(0));
    QCOMPARE(VX_IsValidUFile(second.constData()), uint16_t(0));
    QCOMPARE(VX_IsValidUFile(first.constData()), uint16_t(0xFFFF)); // nothing was written yet

    // A cancelled job frees the writer for another thread at once.
    QCOMPARE(VX_StrtWFile(first.constData()), uint16_t(0));
    QCOMPARE(VX_wSetRefPointMode(2), uint16_t(0));
    QCOMPARE(VX_wCancelFile(), uint16_t(0));
    // Status 1 and not VX_JOB_WRITER_BUSY: after the cancel no job is open at all.
    QCOMPARE(VX_wMoveTo(1, 1), uint16_t(1));
    // Begins as a failure value, so that only a start that really returned 0 can pass.
    std::atomic<uint16_t> started{1};
    std::thread other([&] {
        started = VX_StrtWFile(second.constData());
        // The new job belongs to the other thread, and cleanup could not cancel it from the main
        // thread, so it is ended here.
        VX_wCancelFile();
    });
    other.join();
    QCOMPARE(started.load(), uint16_t(0));
}

// Provides a main with a QCoreApplication and no GUI, so the tests run without a display. The
// include after it is needed because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestJobWriter)
#include "tst_jobwriter.moc"

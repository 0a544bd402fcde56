/*
 * Lays out an upgrade file in memory, scrambles it to disk and hands its path to VX_IsValidUPDFile
 * or VX_Upgrade. What the library then sends is read back from the simulated board's command
 * records, where upgrades() picks out the streams to compare with the image that went in. The
 * board must be listening, and its port in the environment, before VX_Open runs, so tests that
 * need a board go through openBoard(). Card type and environment variables outlive a test, so
 * init() and cleanup() put back the ones that matter to the next.
 */
#include <vexmo/vexmo.h>

#include <protocolconstants.h>
#include <simulatedboard.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <optional>

using boardsim::Bytes;

namespace {

// Offset at which the image begins. plain() fills only some fields below it and leaves the rest
// zero.
constexpr std::size_t HeaderSize = 38588;

// An upgrade file as the maker's tools lay it out, with knobs to spoil each field the check reads.
struct UpgradeFile
{
    std::uint32_t headerSize = HeaderSize;
    // Added to the true total length; a negative value works too, as the sum wraps back when cut
    // to 32 bits.
    std::int64_t lengthError = 0;
    std::uint32_t targetKind = 1;
    std::vector<std::uint32_t> models{vexmo::BoardModelCardType1};
    // Overrides the count field alone, so a file can claim 51 models while listing one; unset, the
    // count follows the list.
    std::optional<std::uint32_t> modelCount;
    Bytes image;
    std::uint32_t sumError = 0;

    Bytes plain() const
    {
        Bytes bytes(HeaderSize, 0);
        // Stores the low byte first, the order le32() reads back.
        const auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        // Copies no terminator; the zero fill of the header ends the text.
        const auto putText = [&](std::size_t at, const char *text) {
            std::memcpy(bytes.data() + at, text, std::strlen(text));
        };
        put32(0, headerSize);
        put32(4, static_cast<std::uint32_t>(HeaderSize + image.size() + lengthError));
        putText(8, "1.00.01");
        putText(264, "2013-10-26");
        // Only image bytes enter the sum, which wraps at 32 bits; changing a header field never
        // disturbs it.
        std::uint32_t sum = 0;
        for (auto b : image)
            sum += b;
        put32(520, sum + sumError);
        const std::uint32_t when[6] = {2013, 10, 26, 12, 30, 0};
        for (int i = 0; i < 6; ++i)
            put32(524 + 4 * i, when[i]);
        put32(548, targetKind);
        putText(552, "VXLC-V8.00.00");
        // The list has room for 100 entries: 1320 + 4 * 100 = 1720, where the count stands, so a
        // longer list would overwrite it.
        for (std::size_t i = 0; i < models.size() && i < 100; ++i)
            put32(1320 + 4 * i, models[i]);
        put32(1720, modelCount ? *modelCount : static_cast<std::uint32_t>(models.size()));
        putText(1724, "Firmware for tests");
        bytes.insert(bytes.end(), image.begin(), image.end());
        return bytes;
    }
};

// The second term sets each run of 256 bytes one higher than the last: byte 0 is 0, byte 256 is 1,
// byte 2048 is 8. A block that is repeated or put in the wrong place therefore fails the
// comparison, which i * 7 alone would not show.
Bytes imageOf(std::size_t n)
{
    Bytes image(n);
    for (std::size_t i = 0; i < n; ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    return image;
}

std::uint32_t le32(const Bytes &b, std::size_t at)
{
    // Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the
    // sign of an int.
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16
           | std::uint32_t(b[at + 3]) << 24;
}

} // namespace

// Upgrade files, their check and the stream that carries their image to a simulated board on UDP
// loopback; and the refusals that keep a wrong or damaged image off the board.
class TestUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fileCheck_data();
    void fileCheck();
    void stream_data();
    void stream();
    void streamTakesTheCurrentKey();
    void refused_data();
    void refused();
    void noConnection();

private:
    QByteArray write(const UpgradeFile &file, const QString &name = "firmware.upd");
    void openBoard(std::uint8_t key = vexmo::KeyByte1);
    // The upgrade streams the board took, unscrambled.
    std::vector<Bytes> upgrades() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<boardsim::SimulatedBoard> m_board;
};

void TestUpgrade::initTestCase()
{
    qputenv("VEXMO_UDP_LOCAL_PORT", "0");
}

void TestUpgrade::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QCOMPARE(VX_SetCardType1(1), uint16_t(0));
}

// The library lets go of its connection while the board still exists. This runs after tests that
// never opened a board too, where resetting the empty pointer does nothing.
void TestUpgrade::cleanup()
{
    VX_Close();
    VX_SetCardType1(1);
    m_board.reset();
    qunsetenv("VEXMO_FTDI_VIRTUAL_DEVICES");
    m_dir.reset();
}

// Returns the encoded path for the library's C interface, or an empty array if the file cannot be
// created. The file is closed, and so flushed, when the QFile leaves scope, before a caller passes
// the path on.
QByteArray TestUpgrade::write(const UpgradeFile &upgrade, const QString &name)
{
    const Bytes wire = boardsim::scrambled(upgrade.plain(), vexmo::KeyByte1);
    QFile file(m_dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(reinterpret_cast<const char *>(wire.data()), qsizetype(wire.size()));
    return QFile::encodeName(file.fileName());
}

void TestUpgrade::openBoard(std::uint8_t key)
{
    m_board = std::make_unique<boardsim::SimulatedBoard>(key);
    qputenv("VEXMO_UDP_BOARD_PORT", QByteArray::number(m_board->listenUdp()));
    QCOMPARE(VX_Open(1, 0, "127.0.0.1"), uint16_t(0));
    // Drops what opening the connection sent, so that the records hold only what the test's own
    // calls cause.
    m_board->clearRecords();
}

// Returns copies of the commands that begin with 0xE9; the emptiness test must come before the
// first byte is read.
std::vector<Bytes> TestUpgrade::upgrades() const
{
    std::vector<Bytes> out;
    for (const auto &command : m_board->commands()) {
        if (!command.bytes.empty() && command.bytes[0] == 0xE9)
            out.push_back(command.bytes);
    }
    return out;
}

// Each refused row departs from a valid file in one respect, so the result tells which check
// caught it: 2 for the header's size or model count, 3 for a length that disagrees or an image too
// long for its region, 4 for the image sum. A truncateTo of -1 leaves the file as written.
void TestUpgrade::fileCheck_data()
{
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("headerSize");
    QTest::addColumn<int>("lengthError");
    QTest::addColumn<int>("modelCount");
    QTest::addColumn<int>("sumError");
    QTest::addColumn<int>("targetKind");
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<int>("truncateTo");

    const int h = int(HeaderSize);
    QTest::newRow("valid") << 0 << h << 0 << 1 << 0 << 1 << 4096 << -1;
    QTest::newRow("fifty models") << 0 << h << 0 << 50 << 0 << 1 << 4096 << -1;
    QTest::newRow("shorter than the header") << 2 << h << 0 << 1 << 0 << 1 << 0 << 1000;
    QTest::newRow("header size") << 2 << h - 1 << 0 << 1 << 0 << 1 << 4096 << -1;
    QTest::newRow("no model") << 2 << h << 0 << 0 << 0 << 1 << 4096 << -1;
    QTest::newRow("51 models") << 2 << h << 0 << 51 << 0 << 1 << 4096 << -1;
    QTest::newRow("length one more") << 3 << h << 1 << 1 << 0 << 1 << 4096 << -1;
    QTest::newRow("length one less") << 3 << h << -1 << 1 << 0 << 1 << 4096 << -1;
    QTest::newRow("image sum") << 4 << h << 0 << 1 << 1 << 1 << 4096 << -1;
    // An image takes size / 2048 + 1 blocks, and a trailer must follow them. Here 260096 / 2048 +
    // 1 = 128 blocks fill all 262144 bytes of the region; one byte less gives 127 blocks and
    // leaves 2048 bytes for the trailer.
    QTest::newRow("image fills region 0") << 3 << h << 0 << 1 << 0 << 0 << 0x40000 - 2048 << -1;
    QTest::newRow("largest image of region 0")
            << 0 << h << 0 << 1 << 0 << 0 << 0x40000 - 2049 << -1;
    QTest::newRow("half a megabyte in region 2") << 0 << h << 0 << 1 << 0 << 2 << 0x80000 << -1;
    QTest::newRow("longer than any region") << 3 << h << 0 << 1 << 0 << 2 << 0x100000 + 5 << -1;
}

void TestUpgrade::fileCheck()
{
    QFETCH(int, expected);
    QFETCH(int, headerSize);
    QFETCH(int, lengthError);
    QFETCH(int, modelCount);
    QFETCH(int, sumError);
    QFETCH(int, targetKind);
    QFETCH(int, imageSize);
    QFETCH(int, truncateTo);

    UpgradeFile upgrade;
    upgrade.headerSize = std::uint32_t(headerSize);
    upgrade.lengthError = lengthError;
    upgrade.modelCount = std::uint32_t(modelCount);
    upgrade.sumError = std::uint32_t(sumError);
    upgrade.targetKind = std::uint32_t(targetKind);
    upgrade.image = imageOf(std::size_t(imageSize));
    const QByteArray path = write(upgrade);
    // Cut after writing, because plain() always produces a whole header.
    if (truncateTo >= 0)
        QVERIFY(QFile::resize(QFile::decodeName(path), truncateTo));
    QCOMPARE(int(VX_IsValidUPDFile(path.constData())), expected);

    QCOMPARE(VX_IsValidUPDFile(nullptr), uint16_t(1));
    QCOMPARE(VX_IsValidUPDFile(QFile::encodeName(m_dir->filePath("missing.upd")).constData()),
             uint16_t(1));
}

// The kind picks region size and code, and kind 7 gets those of kind 1. The 4096 row tells size /
// 2048 + 1 from rounding up: it expects 3 blocks, not 2.
void TestUpgrade::stream_data()
{
    QTest::addColumn<int>("targetKind");
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("blocks");

    QTest::newRow("kind 1, 4096 bytes") << 1 << 4096 << 0x80000 << 0x21 << 3;
    QTest::newRow("one byte") << 1 << 1 << 0x80000 << 0x21 << 1;
    QTest::newRow("kind 0, one block") << 0 << 2047 << 0x40000 << 0x20 << 1;
    QTest::newRow("kind 2") << 2 << 5000 << 0x100000 << 0x22 << 3;
    QTest::newRow("another kind") << 7 << 10 << 0x80000 << 0x21 << 1;
}

void TestUpgrade::stream()
{
    QFETCH(int, targetKind);
    QFETCH(int, imageSize);
    QFETCH(int, region);
    QFETCH(int, code);
    QFETCH(int, blocks);

    openBoard();
    UpgradeFile upgrade;
    upgrade.targetKind = std::uint32_t(targetKind);
    // The matching model comes second, so looking at the first entry alone would refuse the file.
    upgrade.models = {0x1111, vexmo::BoardModelCardType1};
    upgrade.image = imageOf(std::size_t(imageSize));
    const QByteArray path = write(upgrade);
    QCOMPARE(VX_IsValidUPDFile(path.constData()), uint16_t(0));
    QCOMPARE(VX_Upgrade(path.constData()), uint16_t(0));
    // The board may record the stream after VX_Upgrade has returned, so its records are polled.
    QTRY_COMPARE_WITH_TIMEOUT(upgrades().size(), std::size_t(1), 30000);

    const Bytes s = upgrades().front();
    const auto n = std::size_t(imageSize);
    const auto S = std::size_t(region);
    // Two leading bytes, the whole region and a four-byte sum.
    QCOMPARE(s.size(), S + 6);
    QCOMPARE(int(s[1]), code);
    QVERIFY(std::equal(upgrade.image.begin(), upgrade.image.end(), s.begin() + 2));
    // For 4096 bytes in 3 blocks the trailer starts at 2 + 6144 = 6146, and the bytes from 4098 up
    // to it are zero.
    const std::size_t trailer = 2 + std::size_t(blocks) * 2048;
    QVERIFY(std::all_of(s.begin() + 2 + std::ptrdiff_t(n), s.begin() + std::ptrdiff_t(trailer),
                        [](std::uint8_t b) { return b == 0; }));
    const std::uint32_t words[7] = {
            0, vexmo::UpgradeTrailerWord1, vexmo::UpgradeTrailerWord2, std::uint32_t(blocks), 1, 1,
            0};
    for (int i = 0; i < 7; ++i)
        QCOMPARE(le32(s, trailer + 4 * std::size_t(i)), words[i]);
    // Past the 28 bytes of the trailer the region is filled with 0xFF, not zero as within the
    // blocks.
    QVERIFY(std::all_of(s.begin() + std::ptrdiff_t(trailer + 28), s.begin() + std::ptrdiff_t(2 + S),
                        [](std::uint8_t b) { return b == 0xFF; }));
    // Covers the region with its padding, trailer and fill, but not the two leading bytes.
    std::uint32_t sum = 0;
    for (std::size_t i = 2; i < 2 + S; ++i)
        sum += s[i];
    QCOMPARE(le32(s, 2 + S), sum);
}

// The card type is set before the connection opens, so that library and board both start with key
// byte 2.
void TestUpgrade::streamTakesTheCurrentKey()
{
    // The file is always scrambled with key byte 1; the wire takes the card type's key.
    QCOMPARE(VX_SetCardType1(2), uint16_t(0));
    openBoard(vexmo::KeyByte2);
    UpgradeFile upgrade;
    upgrade.image = imageOf(3000);
    const QByteArray path = write(upgrade);
    QCOMPARE(VX_Upgrade(path.constData()), uint16_t(0));
    QTRY_COMPARE_WITH_TIMEOUT(upgrades().size(), std::size_t(1), 30000);
    const Bytes s = upgrades().front();
    QCOMPARE(s.size(), std::size_t(0x80006));
    QVERIFY(std::equal(upgrade.image.begin(), upgrade.image.end(), s.begin() + 2));
}

// VX_Upgrade answers 1 for every bad file, where the check alone tells them apart: a wrong sum is
// 4 there and 1 here. Only a sound file that does not list the board gives 2.
void TestUpgrade::refused_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("expected");

    // Nothing of the image may reach the board in any of these.
    QTest::newRow("no such file") << 0 << 1;
    QTest::newRow("damaged image") << 1 << 1;
    QTest::newRow("image too large for its region") << 2 << 1;
    QTest::newRow("header only") << 3 << 1;
    QTest::newRow("board not listed") << 4 << 2;
}

void TestUpgrade::refused()
{
    QFETCH(int, fault);
    QFETCH(int, expected);

    openBoard();
    UpgradeFile upgrade;
    upgrade.image = imageOf(4096);
    QByteArray path;
    switch (fault) {
    case 0:
        path = QFile::encodeName(m_dir->filePath("missing.upd"));
        break;
    case 1:
        upgrade.sumError = 3;
        path = write(upgrade);
        break;
    case 2:
        upgrade.targetKind = 0;
        upgrade.image = imageOf(0x40000);
        path = write(upgrade);
        break;
    case 3:
        // Length and sum still agree with the empty image, so the missing image is the only fault.
        upgrade.image.clear();
        path = write(upgrade);
        break;
    case 4:
        upgrade.models = {vexmo::BoardModelCardType3, vexmo::BoardModelCardType8};
        path = write(upgrade);
        break;
    }
    QCOMPARE(int(VX_Upgrade(path.constData())), expected);
    // Made on the same connection, so the record checks below cover this call too.
    QCOMPARE(VX_Upgrade(nullptr), uint16_t(1));
    QVERIFY(upgrades().empty());
    for (const auto &command : m_board->commands())
        QCOMPARE(command.code(), std::uint16_t(0xDA00)); // the board checks, nothing more
}

void TestUpgrade::noConnection()
{
    // The connection cannot be opened again: the upgrade closes it and sends nothing.
    qputenv("VEXMO_FTDI_VIRTUAL_DEVICES", "");
    QCOMPARE(VX_Open(0, 0, ""), uint16_t(1));
    UpgradeFile upgrade;
    upgrade.image = imageOf(100);
    const QByteArray path = write(upgrade);
    // Shows the file to be valid first, so the 1 that follows comes from the connection.
    QCOMPARE(VX_IsValidUPDFile(path.constData()), uint16_t(0));
    QCOMPARE(VX_Upgrade(path.constData()), uint16_t(1));
}

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"

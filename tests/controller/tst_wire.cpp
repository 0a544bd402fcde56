/*
 * Runs the library's wire routines and the simulated board's on the same input and expects equal
 * results, so neither side can change the format alone. Fixed expected bytes stand beside these
 * comparisons for scrambling and numbers, as two sides could agree on a wrong form. No connection
 * is opened. The one state the tests share is the current key byte, which
 * scrambleFollowsCurrentKey() changes and cleanup() puts back.
 */
#include <documents.h>
#include <jobdecoder.h>
#include <protocol.h>
#include <protocolconstants.h>
#include <wire.h>

#include <QTest>

#include <array>
#include <climits>

using namespace vexmo;

// Byte scrambling, the 7-bit number groups and the framing of job records, checked against the
// board's own.
class TestWire : public QObject
{
    Q_OBJECT

private slots:
    // Runs after a failed test as well; scrambleFollowsCurrentKey() expects to start from key byte
    // 1 and ends on key byte 2.
    void cleanup() { SetKeyByte(KeyByte1); }

    void scrambleRoundTrip_data();
    void scrambleRoundTrip();
    void scrambleKnownBytes_data();
    void scrambleKnownBytes();
    void scrambleFollowsCurrentKey();
    void valueGroups_data();
    void valueGroups();
    void decodeAddsIn32Bits();
    void recordLengthsAsTheBoardFramesThem();
};

void TestWire::scrambleRoundTrip_data()
{
    QTest::addColumn<quint8>("key");
    QTest::newRow("key 1") << KeyByte1;
    QTest::newRow("key 2") << KeyByte2;
    QTest::newRow("zero key") << quint8(0);
    QTest::newRow("all ones") << quint8(0xFF);
}

void TestWire::scrambleRoundTrip()
{
    QFETCH(quint8, key);
    QSet<int> images;
    for (int b = 0; b < 256; ++b) {
        const auto s = ScrambleByteWithKey(std::uint8_t(b), key);
        QCOMPARE(UnscrambleByteWithKey(s, key), std::uint8_t(b));
        QCOMPARE(s, boardsim::scramble(std::uint8_t(b), key));
        QCOMPARE(boardsim::unscramble(s, key), std::uint8_t(b));
        images.insert(s);
    }
    QCOMPARE(images.size(), 256); // a permutation: nothing two bytes collapse into
}

void TestWire::scrambleKnownBytes_data()
{
    QTest::addColumn<quint8>("key");
    QTest::addColumn<quint8>("plain");
    QTest::addColumn<quint8>("wire");
    // Bit 7 moves to bit 0 before the key and the increment.
    for (const quint8 key : {KeyByte1, KeyByte2, quint8(0x00), quint8(0xFE)}) {
        const QByteArray k = QByteArray::number(key, 16);
        // With key 0xFE the increment wraps: 0x01 ^ 0xFE is 0xFF, and one more is cut to 0x00.
        QTest::addRow("0x80, key %s", k.constData())
                << key << quint8(0x80) << quint8((0x01 ^ key) + 1);
        QTest::addRow("0x01, key %s", k.constData())
                << key << quint8(0x01) << quint8((0x80 ^ key) + 1);
        // Bits 0 and 7 are equal in 0x7E, and in 0xFF below, so swapping them changes nothing and
        // only key and increment show.
        QTest::addRow("0x7E, key %s", k.constData())
                << key << quint8(0x7E) << quint8((0x7E ^ key) + 1);
        QTest::addRow("0xFF, key %s", k.constData())
                << key << quint8(0xFF) << quint8((0xFF ^ key) + 1);
    }
    QTest::newRow("wraps past 0xFF") << quint8(0xFF) << quint8(0x00) << quint8(0x00);
}

void TestWire::scrambleKnownBytes()
{
    QFETCH(quint8, key);
    QFETCH(quint8, plain);
    QFETCH(quint8, wire);
    QCOMPARE(ScrambleByteWithKey(plain, key), wire);
    QCOMPARE(UnscrambleByteWithKey(wire, key), plain);
}

// The calls without a key must look up the current one each time, not keep the one they started
// with.
void TestWire::scrambleFollowsCurrentKey()
{
    QCOMPARE(CurrentKeyByte(), KeyByte1);
    QCOMPARE(ScrambleByte(0x80), ScrambleByteWithKey(0x80, KeyByte1));
    SetKeyByte(KeyByte2);
    QCOMPARE(ScrambleByte(0x80), ScrambleByteWithKey(0x80, KeyByte2));
    QCOMPARE(UnscrambleByte(ScrambleByte(0x5A)), quint8(0x5A));
    // Were the two keys equal, the checks above would pass even if SetKeyByte did nothing.
    QVERIFY(KeyByte1 != KeyByte2);
}

// Each group holds seven bits: 1000 is 7 * 128 + 104, so 07 68. Negative values extend their sign
// through the 35 bits, which is why -1 has 7f on top rather than 0f, and -1500, being -12 * 128 +
// 36, ends in 74 24.
void TestWire::valueGroups_data()
{
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QByteArray>("wire"); // groups as they travel, most significant first

    QTest::newRow("zero") << 0 << QByteArray::fromHex("0000000000");
    QTest::newRow("1000") << 1000 << QByteArray::fromHex("0000000768");
    QTest::newRow("-1") << -1 << QByteArray::fromHex("7f7f7f7f7f");
    QTest::newRow("-1500") << -1500 << QByteArray::fromHex("7f7f7f7424");
    QTest::newRow("127") << 127 << QByteArray::fromHex("000000007f");
    QTest::newRow("128") << 128 << QByteArray::fromHex("0000000100");
    QTest::newRow("int max") << INT_MAX << QByteArray::fromHex("077f7f7f7f");
    QTest::newRow("int min") << INT_MIN << QByteArray::fromHex("7800000000");
    QTest::newRow("16383, a full power level") << 16383 << QByteArray::fromHex("0000007f7f");
}

void TestWire::valueGroups()
{
    QFETCH(qint32, value);
    QFETCH(QByteArray, wire);

    std::uint8_t groups[5] = {};
    EncodeValue7Bit(value, groups);
    QByteArray sent;
    // EncodeValue7Bit puts the least significant group first, while the wire takes the most
    // significant first, so the groups are turned round here. Both decoders below read wire order.
    for (int i = 4; i >= 0; --i)
        sent.append(char(groups[i]));
    QCOMPARE(sent.toHex(), wire.toHex());
    // Bit 7 stays clear in every group, negative values included.
    for (auto g : groups)
        QVERIFY(g <= 0x7F);

    const auto *received = reinterpret_cast<const std::uint8_t *>(wire.constData());
    QCOMPARE(DecodeValue7Bit(received), value);
    QCOMPARE(boardsim::valueFromGroups(received), value);
    const boardsim::Bytes board = boardsim::valueGroups(value);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(board.data()), 5).toHex(), wire.toHex());
}

void TestWire::decodeAddsIn32Bits()
{
    // The top group carries only four bits of a 32-bit value; its other bits fall off.
    const std::uint8_t groups[5] = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
    QCOMPARE(DecodeValue7Bit(groups), -1);
    // 0x10 in the top group stands for 2^32, which a 32-bit sum loses, leaving the 1 of the last
    // group.
    const std::uint8_t high[5] = {0x10, 0, 0, 0, 1};
    QCOMPARE(DecodeValue7Bit(high), 1);
}

void TestWire::recordLengthsAsTheBoardFramesThem()
{
    // The library finds the end byte of a download by framing it as the board does: every record
    // the board knows, whole or begun, has one length on both sides.
    std::array<std::uint8_t, 16> record{};
    // Walks all 65536 pairs of first two bytes; the other fourteen stay zero.
    for (int code = 0; code < 256; ++code) {
        for (int sub = 0; sub < 256; ++sub) {
            record[0] = std::uint8_t(code);
            record[1] = std::uint8_t(sub);
            // The number of bytes at hand: a record cut after its first byte, after its second,
            // and one with all sixteen.
            for (const std::size_t n : {std::size_t(1), std::size_t(2), record.size()}) {
                bool known = false;
                const std::size_t board = boardsim::job::recordLength(record.data(), n, &known);
                // The board gives no length to hold the library to here, so what the library makes
                // of such a code is left open.
                if (!known)
                    continue;
                const std::size_t library = documents::RecordLength(record.data(), n);
                if (library != board)
                    QFAIL(qPrintable(QStringLiteral("%1 %2 of %3 bytes: %4, the board %5")
                                             .arg(code, 2, 16, QLatin1Char('0'))
                                             .arg(sub, 2, 16, QLatin1Char('0'))
                                             .arg(n)
                                             .arg(library)
                                             .arg(board)));
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestWire)
#include "tst_wire.moc"

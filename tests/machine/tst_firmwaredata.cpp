/*
 * Builds S-record text and raw byte files, feeds them to the firmware loaders and compares the
 * records, addresses and erase lists that come out. Most tests write a temporary file and go
 * through load(), which parses, checks and merges in one call; two hand text straight to
 * analyzeMotFile() to see the parsed records, calling reconstructRecords() afterwards where
 * merging is under test. Erase lists are checked at the edges of the flash window, where the two
 * main-image classes divide memory differently. Damaged and missing input must make load() return
 * false.
 */
#include <machine/firmwaredata.h>

#include <support/srecordimage.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr quint32 Base = 0x08000000;

// Returns the path, or an empty string when the file could not be opened or was written short.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    // The file closes as it goes out of scope, so its buffered bytes are on disk before a loader
    // opens the path.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Turns each block into a single S3 record with no header, count or terminator. The count byte
// also covers four address bytes and the checksum, so a block can hold at most 250 bytes.
QByteArray recordsOnly(const QList<SRecordImage::Block> &blocks)
{
    QByteArray text;
    for (const SRecordImage::Block &block : blocks)
        text += SRecordImage::line('3', block.address, block.data);
    return text;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds.
class tst_FirmwareData : public QObject
{
    Q_OBJECT

private slots:
    void loadsMergesAndListsSectors();
    void mergesIntoRecordsOfAtMost256Bytes();
    void shortAddressRecords();
    void sectorEraseList_data();
    void sectorEraseList();
    void pageEraseList_data();
    void pageEraseList();
    void unitNumbers();
    void damagedImageFailsLoad_data();
    void damagedImageFailsLoad();
    void radioImage();
    void missingFiles();
};

void tst_FirmwareData::loadsMergesAndListsSectors()
{
    // Two runs of 16-byte records with a 3-byte gap, as a firmware build lays them out.
    const QByteArray first = SRecordImage::pattern(0x9505, 1);
    const QByteArray second = SRecordImage::pattern(116, 2);
    QTemporaryDir dir;
    const QString path = writeFile(
            dir, u"image.mot"_qs,
            SRecordImage::image({{Base, first}, {Base + 0x9508, second}}, Base + 0x185));
    QVERIFY(!path.isEmpty());

    NibbetSTMFirmware image;
    QVERIFY(image.load(path));
    QCOMPARE(image.startAddress(), int(Base + 0x185));
    const QList<int> addresses = image.address();
    const QList<QByteArray> data = image.data();
    QCOMPARE(addresses.size(), data.size());
    // 0x9505 bytes: 149 full records and one of 5 before the gap, then the second run.
    QCOMPARE(addresses.size(), 151);
    // 0x9505 is 38149 bytes, and 149 * 256 = 38144, which leaves the 5 bytes checked next.
    for (int i = 0; i < 149; ++i) {
        QCOMPARE(addresses.at(i), int(Base) + 256 * i);
        QCOMPARE(data.at(i).size(), 256);
    }
    QCOMPARE(data.at(149).size(), 5);
    QCOMPARE(addresses.at(150), int(Base + 0x9508));
    QCOMPARE(data.at(150), second);
    QByteArray joined;
    // Stops before record 150, which belongs to the second run.
    for (int i = 0; i < 150; ++i)
        joined += data.at(i);
    QCOMPARE(joined, first);
    // The data ends at offset 0x957B, inside the third 0x4000-byte sector.
    QCOMPARE(image.sectors(), (QList<int>{0, 1, 2}));
}

void tst_FirmwareData::mergesIntoRecordsOfAtMost256Bytes()
{
    const QByteArray a = SRecordImage::pattern(200, 3);
    const QByteArray b = SRecordImage::pattern(200, 4);
    NibbetSTMFirmware image;
    QVERIFY(image.analyzeMotFile(recordsOnly({{Base + 0x100, a}, {Base + 0x100 + 200, b}})));
    image.reconstructRecords();
    // The 400 bytes split into 256 and 144, so the first record takes 56 bytes of b and the second
    // starts 256 further on.
    QCOMPARE(image.address(), (QList<int>{int(Base + 0x100), int(Base + 0x100 + 256)}));
    QCOMPARE(image.data().at(0), a + b.left(56));
    QCOMPARE(image.data().at(1), b.mid(56));

    // A gap of three bytes keeps records apart.
    QVERIFY(image.analyzeMotFile(recordsOnly(
            {{Base + 0x9500, QByteArray(5, 'x')}, {Base + 0x9508, QByteArray(8, 'y')}})));
    image.reconstructRecords();
    // The previous image also left two records, so a count of two shows that a new analysis
    // replaces the old records.
    QCOMPARE(image.address().size(), 2);
}

void tst_FirmwareData::shortAddressRecords()
{
    const QByteArray data = SRecordImage::pattern(16, 5);
    NibbetSTMFirmware image;
    // Lower-case types are no records; an address past int range reads as 0.
    const QByteArray text = SRecordImage::line('1', 0x1234, data)
                            + SRecordImage::line('2', 0x123456, data.left(4))
                            + SRecordImage::line('3', 0x80000000u, data.left(2))
                            + SRecordImage::line('3', Base, data).replace("S3", "s3")
                            + SRecordImage::line('9', 0x4321, QByteArray());
    // Without reconstructRecords() the list keeps one entry per accepted record, in file order.
    // The lower-case line is skipped and does not fail the analysis.
    QVERIFY(image.analyzeMotFile(text));
    QCOMPARE(image.address(), (QList<int>{0x1234, 0x123456, 0}));
    QCOMPARE(image.data().at(0), data);
    QCOMPARE(image.startAddress(), 0x4321);
}

void tst_FirmwareData::sectorEraseList_data()
{
    QTest::addColumn<quint32>("address");
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("sectors");
    QTest::newRow("base, several bytes") << Base << 16 << QList<int>{0};
    // Its first and last byte are the flash base itself, which the window leaves out.
    QTest::newRow("base, one byte") << Base << 1 << QList<int>{};
    // The last byte is at offset 0x400F, just inside sector 1, which starts at 0x4000.
    QTest::newRow("across sectors") << Base + 0x3FF0 << 32 << QList<int>{0, 1};
    // The record runs on to 0x0810000F, outside flash, so only its start adds a sector.
    QTest::newRow("past the end") << 0x080FFFF0u << 32 << QList<int>{11};
    // Equal 0x4000-byte sectors would give 0x21000 / 0x4000 = 8; the answer 5 depends on the later
    // sectors being larger.
    QTest::newRow("large sector") << 0x08021000u << 16 << QList<int>{5};
    QTest::newRow("outside flash") << 0x20000000u << 16 << QList<int>{};
}

void tst_FirmwareData::sectorEraseList()
{
    QFETCH(quint32, address);
    QFETCH(int, length);
    QFETCH(QList<int>, sectors);
    QTemporaryDir dir;
    const QString path
            = writeFile(dir, u"s.mot"_qs, recordsOnly({{address, SRecordImage::pattern(length)}}));
    NibbetSTMFirmware image;
    // Loading succeeds even for rows whose erase list is empty: an address outside flash is not a
    // load error.
    QVERIFY(image.load(path));
    QCOMPARE(image.sectors(), sectors);
}

void tst_FirmwareData::pageEraseList_data()
{
    QTest::addColumn<quint32>("address");
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("pages");
    // Pages are 2048 bytes, so page 1 starts at offset 0x800 and the last byte, at 0x80F, falls in
    // it.
    QTest::newRow("across pages") << 0x080007F0u << 32 << QList<int>{0, 1};
    QTest::newRow("page 23") << Base + 23 * 2048 + 100 << 16 << QList<int>{23};
    // The last byte is at offset 0x1F807, beyond page 62, yet no page 63 is listed.
    QTest::newRow("past the window") << 0x0801F7F8u << 16 << QList<int>{62};
    QTest::newRow("beyond") << 0x08020000u << 16 << QList<int>{};
}

void tst_FirmwareData::pageEraseList()
{
    QFETCH(quint32, address);
    QFETCH(int, length);
    QFETCH(QList<int>, pages);
    QTemporaryDir dir;
    const QString path
            = writeFile(dir, u"p.mot"_qs, recordsOnly({{address, SRecordImage::pattern(length)}}));
    NibbetProSTMFirmware image;
    QVERIFY(image.load(path));
    QCOMPARE(image.pages(), pages);
}

void tst_FirmwareData::unitNumbers()
{
    // Addresses below flash give unit 0 and those past its end give the last unit, so a number
    // alone does not prove that an address is in flash; inFlash() tells that.
    QCOMPARE(NibbetSTMFirmware::sectorNum(0x07FFFFFF), 0);
    QCOMPARE(NibbetSTMFirmware::sectorNum(0x0800C000), 3);
    QCOMPARE(NibbetSTMFirmware::sectorNum(0x080E0000), 11);
    QCOMPARE(NibbetSTMFirmware::sectorNum(0x08100000), 11);
    QVERIFY(!NibbetSTMFirmware::inFlash(0x08000000));
    QVERIFY(NibbetSTMFirmware::inFlash(0x080FFFFF));
    QCOMPARE(NibbetProSTMFirmware::pageNum(0x07000000), 0);
    QCOMPARE(NibbetProSTMFirmware::pageNum(0x08000800), 1);
    // Dividing gives 0x1F800 / 2048 = 63, but the number stops at 62.
    QCOMPARE(NibbetProSTMFirmware::pageNum(0x0801F800), 62);
    QCOMPARE(NibbetProSTMFirmware::sectorNum(0x0801F800), 11);
    QCOMPARE(SRecordFirmware::sector.size(), 12);
}

void tst_FirmwareData::damagedImageFailsLoad_data()
{
    QTest::addColumn<QByteArray>("text");
    const QByteArray good = SRecordImage::image({{Base, SRecordImage::pattern(64)}}, Base);
    QByteArray badSum = good;
    // The last checksum digit of the first data record.
    const qsizetype firstEnd = badSum.indexOf("\r\n", badSum.indexOf("S3"));
    // Swapping one hex digit for another keeps the line well formed, so only the checksum can give
    // it away.
    badSum[firstEnd - 1] = badSum[firstEnd - 1] == 'A' ? 'B' : 'A';
    QByteArray badData = good;
    // Type, count and address take 12 characters, so offset 20 is the first digit of the fifth
    // data byte.
    badData[badData.indexOf("S3") + 20] = badData[badData.indexOf("S3") + 20] == '0' ? '1' : '0';
    QTest::newRow("checksum") << badSum;
    QTest::newRow("data byte changed") << badData;
    // A transfer that broke off in the middle of a line.
    QTest::newRow("truncated") << good.left(good.indexOf("S7") - 10);
    QTest::newRow("not hexadecimal") << QByteArray(good).replace(good.indexOf("S3") + 14, 2, "ZZ");
    // The 64 bytes make four data records, so a count of 3 is wrong. It is checked even though it
    // follows the terminator.
    QTest::newRow("record count") << good + SRecordImage::line('5', 3, QByteArray());
}

void tst_FirmwareData::damagedImageFailsLoad()
{
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    const QString path = writeFile(dir, u"bad.mot"_qs, text);
    NibbetSTMFirmware image;
    QVERIFY(!image.load(path));
    // A failed load leaves no records behind, so nothing from a damaged image can reach an erase
    // list.
    QVERIFY(image.address().isEmpty());
    QVERIFY(image.sectors().isEmpty());
    NibbetProSTMFirmware pro;
    QVERIFY(!pro.load(path));

    // The same image undamaged, with a record count that matches, loads.
    const QByteArray good = SRecordImage::image({{Base, SRecordImage::pattern(64)}}, Base)
                            + SRecordImage::line('5', 4, QByteArray());
    // Reuses the object whose load just failed, which shows that a failure does not spoil a later
    // load.
    QVERIFY(image.load(writeFile(dir, u"good.mot"_qs, good)));
    // value(0) yields an empty array when there are no records, so the comparison fails instead of
    // reading out of range.
    QCOMPARE(image.data().value(0), SRecordImage::pattern(64));
}

void tst_FirmwareData::radioImage()
{
    QTemporaryDir dir;
    const QByteArray bytes = SRecordImage::pattern(5000, 9);
    NibbetESPFirmware image;
    QVERIFY(image.load(writeFile(dir, u"radio.bin"_qs, bytes)));
    QCOMPARE(image.data(), bytes);
    // The header request carries the byte count of the loaded image and ends in a line feed.
    QCOMPARE(image.command(), u"U11,5000\n"_qs);
    NibbetESPFirmware empty;
    // An empty file still loads; only one that cannot be read is a failure.
    QVERIFY(empty.load(writeFile(dir, u"empty.bin"_qs, QByteArray())));
    QVERIFY(empty.data().isEmpty());
}

void tst_FirmwareData::missingFiles()
{
    NibbetESPFirmware radio;
    QVERIFY(!radio.load(u"/nonexistent/radio.bin"_qs));
    NibbetSTMFirmware main;
    QVERIFY(!main.load(u"/nonexistent/main.mot"_qs));
    // No image ships with the program yet.
    NibbetProSTMFirmware pro;
    // The leading colon makes this a Qt resource path, so the check has to change once a valid
    // image is built in under that name.
    QVERIFY(!pro.load(u":/firmware/firmware/nibbetlaserpro/NibbetProSTM_v1.2.1.mot"_qs));
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(tst_FirmwareData)
#include "tst_firmwaredata.moc"

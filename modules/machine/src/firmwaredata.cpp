/*
 * Loads firmware images and prepares them for writing to the machine. The radio image is kept as
 * the plain bytes of its file, while the main image is parsed from S-record text into the parallel
 * lists m_address and m_data. Adjoining records are then merged, and the flash units they touch
 * are collected for erasing. Parsing must succeed before the other two steps, which rely on both
 * lists having equal length. The two main-image classes share all of this and differ in their
 * flash range and in whether they erase by sector or by page.
 */
#include "firmwaredata.h"

#include "machinedebug.h"

#include <QFile>
#include <QRegularExpression>

#include <optional>

namespace {

// These keys must match the ones sectorNumber() looks up: QMap::value() returns 0 for an unknown
// key without any complaint.
QMap<QString, int> sectorEntry(int start, int size)
{
    return {{QStringLiteral("start"), start}, {QStringLiteral("size"), size}};
}

struct RecordType
{
    // Counted in hex characters, not bytes, so it is halved wherever the decoded record is
    // indexed.
    int addressChars;
    bool isData;
};

// S0 header, S1-S3 data, S5/S6 record counts, S7-S9 start addresses. S4 is reserved.
std::optional<RecordType> recordType(QChar digit)
{
    switch (digit.unicode()) {
    case '0':
    case '1':
    case '9':
        return RecordType{4, digit == u'1'};
    case '2':
    case '8':
        return RecordType{6, digit == u'2'};
    case '3':
    case '7':
        return RecordType{8, digit == u'3'};
    case '5':
        return RecordType{4, false};
    case '6':
        return RecordType{6, false};
    default:
        return std::nullopt;
    }
}

// All or nothing: an odd number of characters or one unreadable pair yields no bytes. Empty text
// yields an empty array, which the length check in analyzeMotFile() then rejects.
std::optional<QByteArray> hexBytes(const QString &text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        bool ok = false;
        const uint value = text.mid(i, 2).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        bytes += char(value);
    }
    return bytes;
}

} // namespace

bool NibbetESPFirmware::load(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_data = file.readAll();
    return true;
}

QString NibbetESPFirmware::command() const
{
    return QStringLiteral("U11,%1\n").arg(m_data.size());
}

// Four sectors of 16 KiB, one of 64 KiB and seven of 128 KiB, together 1 MiB without gaps. The
// position in this list is the sector number sent for erasing, so entries must stay in address
// order.
const QList<QMap<QString, int>> SRecordFirmware::sector = {
        sectorEntry(0x08000000, 0x4000),  sectorEntry(0x08004000, 0x4000),
        sectorEntry(0x08008000, 0x4000),  sectorEntry(0x0800C000, 0x4000),
        sectorEntry(0x08010000, 0x10000), sectorEntry(0x08020000, 0x20000),
        sectorEntry(0x08040000, 0x20000), sectorEntry(0x08060000, 0x20000),
        sectorEntry(0x08080000, 0x20000), sectorEntry(0x080A0000, 0x20000),
        sectorEntry(0x080C0000, 0x20000), sectorEntry(0x080E0000, 0x20000),
};

// A file that cannot be opened or parsed leaves the image loaded before it, and its erase list, as
// they were.
bool SRecordFirmware::load(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (!analyzeMotFile(file.readAll()))
        return false;
    reconstructRecords();
    makeErasePageList();
    return true;
}

// Collects into local lists and stores them only after the last check. Lines that do not start
// with S or have an unknown type are skipped, but one damaged record of a known type rejects the
// whole file.
bool SRecordFirmware::analyzeMotFile(const QByteArray &text)
{
    // Splitting at either character and dropping empty parts handles both kinds of line ending.
    // Blank lines are therefore not counted in the line numbers of the messages.
    static const QRegularExpression lineSep(QStringLiteral("[\r\n]"));
    const QStringList lines = QString::fromUtf8(text).split(lineSep, Qt::SkipEmptyParts);

    QList<int> addresses;
    QList<QByteArray> records;
    int start = 0;
    std::optional<int> statedCount;
    int lineNumber = 0;
    for (const QString &line : lines) {
        ++lineNumber;
        if (line.size() < 2 || line.at(0) != u'S')
            continue;
        const std::optional<RecordType> type = recordType(line.at(1));
        if (!type)
            continue;
        const std::optional<QByteArray> bytes = hexBytes(line.mid(2));
        // Count, address and checksum at the least; the count covers all bytes after itself.
        if (!bytes || bytes->size() < 1 + type->addressChars / 2 + 1
            || quint8(bytes->at(0)) != bytes->size() - 1) {
            MachineDebug::error(QStringLiteral("Firmware image damaged: record length, line %1")
                                        .arg(lineNumber));
            return false;
        }
        // Eight bits wrap by themselves, which is the modulo the checksum needs. The record's own
        // checksum is included: S104000010EB gives 04 + 00 + 00 + 10 + EB = FF.
        quint8 sum = 0;
        for (const char byte : *bytes)
            sum += quint8(byte);
        // The checksum is the ones' complement of the sum of the other bytes.
        if (sum != 0xFF) {
            MachineDebug::error(
                    QStringLiteral("Firmware image damaged: checksum, line %1").arg(lineNumber));
            return false;
        }
        const int addressBytes = type->addressChars / 2;
        quint32 address = 0;
        // The most significant byte comes first: 08 00 40 00 becomes 0x08004000.
        for (int i = 0; i < addressBytes; ++i)
            address = (address << 8) | quint8(bytes->at(1 + i));
        // Beyond int range: no address of the engravers' flash.
        const int value = address > 0x7FFFFFFFu ? 0 : int(address);
        switch (line.at(1).unicode()) {
        case '1':
        case '2':
        case '3':
            addresses.append(value);
            // Cuts off count, address and checksum. An S3 record with 16 data bytes decodes to 22
            // bytes, so this takes 22 - 2 - 4 = 16 from offset 5.
            records.append(bytes->mid(1 + addressBytes, bytes->size() - 2 - addressBytes));
            break;
        case '5':
        case '6':
            // In these types the address field carries the number of data records, compared after
            // the loop with what was found.
            statedCount = value;
            break;
        case '7':
        case '8':
        case '9':
            start = value;
            break;
        default:
            break;
        }
    }
    if (statedCount && *statedCount != records.size()) {
        MachineDebug::error(QStringLiteral("Firmware image damaged: %1 records stated, %2 found")
                                    .arg(*statedCount)
                                    .arg(records.size()));
        return false;
    }
    m_address = addresses;
    m_data = records;
    m_startAddress = start;
    return true;
}

// Joins records that follow each other without a gap, so fewer and larger blocks are sent. Only
// neighbours in file order are compared; nothing is sorted, and a gap starts a new block.
void SRecordFirmware::reconstructRecords()
{
    qsizetype i = 0;
    while (i < m_address.size() - 1) {
        QByteArray &current = m_data[i];
        // Widened to 64 bits, since an address near the top of the int range plus the size would
        // overflow.
        if (qint64(m_address.at(i)) + current.size() != m_address.at(i + 1)) {
            ++i;
            continue;
        }
        const QByteArray &next = m_data.at(i + 1);
        if (current.size() + next.size() <= MaxRecordSize) {
            current += next;
            m_data.removeAt(i + 1);
            m_address.removeAt(i + 1);
            // The index stays, so the grown record can take in the one that now follows it.
            continue;
        }
        // Fills the current record to the limit and moves the next one's start by the same amount.
        // Were the limit 256, records of 250 and 16 bytes would become 256 and 10, the second
        // starting 6 bytes later.
        const qsizetype taken = MaxRecordSize - current.size();
        current += next.left(taken);
        m_data[i + 1] = next.mid(taken);
        m_address[i + 1] += int(taken);
        ++i;
    }
}

// Addresses outside the flash are clamped to the first or last sector, so a record reaching over
// an edge still gets a usable range. Inside, 0x08012345 falls into sector 4.
int SRecordFirmware::sectorNumber(int address, int flashEnd)
{
    if (address < FlashBase)
        return 0;
    if (address > flashEnd)
        return int(sector.size()) - 1;
    for (qsizetype n = 0; n < sector.size(); ++n) {
        const int start = sector.at(n).value(QStringLiteral("start"));
        const int size = sector.at(n).value(QStringLiteral("size"));
        // The end is exclusive: 0x08004000 belongs to sector 1, not to sector 0.
        if (start <= address && qint64(start) + size > address)
            return int(n);
    }
    MachineDebug::error(QStringLiteral("Sector num error"));
    return 0;
}

// Gives every unit once, in the order the records first touch it. Both functions must be for the
// same chip, as unitOf has to cope with an address that inFlash turns down.
QList<int> SRecordFirmware::eraseUnits(bool (*inFlash)(int), int (*unitOf)(int)) const
{
    QList<int> units;
    for (qsizetype i = 0; i < m_address.size(); ++i) {
        const int first = m_address.at(i);
        const int last = int(qint64(first) + m_data.at(i).size() - 1);
        // One end inside the flash is enough to keep the record.
        if (!inFlash(first) && !inFlash(last))
            continue;
        // A record may straddle units: 32 bytes at 0x08003FF0 end at 0x0800400F and need sectors 0
        // and 1.
        for (int n = unitOf(first); n <= unitOf(last); ++n) {
            if (!units.contains(n))
                units.append(n);
        }
    }
    return units;
}

bool NibbetSTMFirmware::inFlash(int address)
{
    return address > FlashBase && address <= FlashEnd;
}

int NibbetSTMFirmware::sectorNum(int address)
{
    return sectorNumber(address, FlashEnd);
}

void NibbetSTMFirmware::makeErasePageList()
{
    m_sectors = eraseUnits(&NibbetSTMFirmware::inFlash, &NibbetSTMFirmware::sectorNum);
}

bool NibbetProSTMFirmware::inFlash(int address)
{
    return address > FlashBase && address <= FlashEnd;
}

int NibbetProSTMFirmware::sectorNum(int address)
{
    return sectorNumber(address, FlashEnd);
}

// Pages are all of one size, so a division replaces the table search: FlashBase + 3 * PageSize is
// page 3, the byte before it page 2.
int NibbetProSTMFirmware::pageNum(int address)
{
    if (address < FlashBase)
        return 0;
    if (address > FlashEnd)
        return LastPage;
    return (address - FlashBase) / PageSize;
}

// The numbers in m_pages count pages, so they are not interchangeable with the sector numbers of
// the other class.
void NibbetProSTMFirmware::makeErasePageList()
{
    m_pages = eraseUnits(&NibbetProSTMFirmware::inFlash, &NibbetProSTMFirmware::pageNum);
}

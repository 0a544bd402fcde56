#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// A firmware image of one of the maker's engravers, loaded from a file (normally a compiled-in
// resource) and prepared for its transfer over command mode. Used as a local value of the
// update flow only.
class FirmwareData
{
public:
    virtual ~FirmwareData() = default;
    // False when the file cannot be opened or, for S-record images, is damaged.
    virtual bool load(QString path) = 0;
};

// The radio module's image: sent byte for byte as it is.
class NibbetESPFirmware : public FirmwareData
{
public:
    bool load(QString path) override;
    QByteArray data() const { return m_data; }
    // The header line of the transfer.
    QString command() const;

private:
    QByteArray m_data;
};

// The main controller's S-record image, reduced to address and data records of at most 256
// bytes, with the flash units to erase before writing. Every record line must carry a count
// that matches its length and a checksum that matches its bytes, and a record-count line must
// match the data records: a damaged image never reaches the machine.
class SRecordFirmware : public FirmwareData
{
public:
    static constexpr int MaxRecordSize = 256;
    static constexpr int FlashBase = 0x08000000;

    bool load(QString path) override;

    QList<int> address() const { return m_address; }
    QList<QByteArray> data() const { return m_data; }
    int startAddress() const { return m_startAddress; }

    // Reads the records of text; false, with the fields untouched, for a damaged image.
    bool analyzeMotFile(const QByteArray &text);
    void reconstructRecords();
    virtual void makeErasePageList() = 0;

    // The 1 MB STM32 flash: "start" and "size" in bytes of its 12 sectors.
    static const QList<QMap<QString, int>> sector;

protected:
    // The sector holding address; addresses past flashEnd count as the last sector.
    static int sectorNumber(int address, int flashEnd);
    // Appends the units of every record that has a byte in flash, each once, in the order met.
    QList<int> eraseUnits(bool (*inFlash)(int), int (*unitOf)(int)) const;

    QList<int> m_address;
    QList<QByteArray> m_data;
    int m_startAddress = 0;
};

// The small engraver's main controller: erased by sector.
class NibbetSTMFirmware : public SRecordFirmware
{
public:
    static constexpr int FlashEnd = 0x080FFFFF;

    QList<int> sectors() const { return m_sectors; }
    static bool inFlash(int address);
    static int sectorNum(int address);
    void makeErasePageList() override;

private:
    QList<int> m_sectors;
};

// The CO2 engraver's main controller: erased by 2 KB page.
class NibbetProSTMFirmware : public SRecordFirmware
{
public:
    static constexpr int FlashEnd = 0x0801F7FF;
    static constexpr int PageSize = 2048;
    static constexpr int LastPage = 62;

    QList<int> pages() const { return m_pages; }
    static bool inFlash(int address);
    static int sectorNum(int address);
    static int pageNum(int address);
    void makeErasePageList() override;

private:
    QList<int> m_pages;
};

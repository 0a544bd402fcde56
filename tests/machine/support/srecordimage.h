#pragma once

#include <QByteArray>
#include <QList>

// Builds S-record text the way a firmware build writes it: one record per line, CR LF, each with
// its byte count and checksum. For tests of the image loader and the update; header only.
namespace SRecordImage {

// One record line of type ('0' to '9') with address and data; count and checksum computed.
inline QByteArray line(char type, quint32 address, const QByteArray &data)
{
    const int addressBytes = (type == '2' || type == '8' || type == '6') ? 3
                             : (type == '3' || type == '7')              ? 4
                                                                         : 2;
    QByteArray bytes;
    bytes += char(addressBytes + data.size() + 1);
    for (int i = addressBytes - 1; i >= 0; --i)
        bytes += char((address >> (8 * i)) & 0xFF);
    bytes += data;
    quint8 sum = 0;
    for (const char byte : bytes)
        sum += quint8(byte);
    bytes += char(~sum);
    return 'S' + QByteArray(1, type) + bytes.toHex().toUpper() + "\r\n";
}

struct Block
{
    quint32 address;
    QByteArray data;
};

// A whole image: header, the blocks cut into 16-byte S3 records, and the start record.
inline QByteArray image(const QList<Block> &blocks, quint32 start)
{
    QByteArray text = line('0', 0, "image");
    for (const Block &block : blocks) {
        for (qsizetype at = 0; at < block.data.size(); at += 16)
            text += line('3', block.address + quint32(at), block.data.mid(at, 16));
    }
    return text + line('7', start, QByteArray());
}

// Bytes of a firmware image: every value, the mode-switch bytes and line feeds included.
inline QByteArray pattern(int size, int seed = 0)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) & 0xFF);
    return bytes;
}

} // namespace SRecordImage

#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include "fileopenwatch.h"

#include <svg/rasterpicture.h>

#include <cmath>

// Pictures a hostile or damaged document may embed.
namespace HostilePictures {

// An SVG picture whose only content is the local file at path: a reader that renders it reads
// that file.
inline QByteArray svgNamingFile(const QString &path)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                          "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"4\" height=\"4\">"
                          "<image width=\"4\" height=\"4\" xlink:href=\"%1\"/></svg>")
            .arg(QUrl::fromLocalFile(path).toString().toHtmlEscaped())
            .toUtf8();
}

// A BMP header that claims width x height pixels of 24 bits, with no pixels behind it. Qt's
// reader refuses a header of more than 16,384 x 16,384 pixels outright.
inline QByteArray headerOnlyBmp(quint32 width, quint32 height)
{
    QByteArray bytes("BM");
    const auto put = [&bytes](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char((value >> (8 * i)) & 0xff));
    };
    put(54 + 64, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(width, 4);
    put(height, 4);
    put(1, 2);
    put(24, 2);
    for (int i = 0; i < 6; ++i)
        put(i == 2 || i == 3 ? 2835 : 0, 4);
    bytes.append(QByteArray(64, '\0'));
    return bytes;
}

inline QByteArray encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

inline QImage filled(const QColor &color)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(color);
    return picture;
}

// A plain grey PNG of side x side pixels: many megapixels in a few kilobytes, as a file made to
// take the program's memory holds them, and quick to write.
inline QByteArray plainPng(int side)
{
    QImage picture(side, side, QImage::Format_Grayscale8);
    picture.fill(QColor(128, 128, 128));
    return encoded(picture, "png");
}

// A PNG of width x height pixels of 8-bit RGBA, of which only the header exists: a reader that
// decodes it finds no pixels.
inline QByteArray headerOnlyPng(quint32 width, quint32 height)
{
    const auto bigEndian = [](quint32 value) {
        QByteArray bytes;
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((value >> shift) & 0xff));
        return bytes;
    };
    const auto chunk = [&](const QByteArray &type, const QByteArray &data) {
        quint32 crc = 0xffffffffu;
        const QByteArray covered = type + data;
        for (const char c : covered) {
            crc ^= uchar(c);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return QByteArray(bigEndian(quint32(data.size())) + type + data + bigEndian(~crc));
    };
    const QByteArray header
            = bigEndian(width) + bigEndian(height) + QByteArray("\x08\x06\0\0\0", 5);
    return QByteArray(QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header)
                      + chunk("IEND", {}));
}

// An icon of one image whose directory entry claims side x side pixels (0 for 256) and whose
// image is picture (a PNG or a bitmap), at offset when one is given.
inline QByteArray icon(const QByteArray &picture, quint8 side, qint64 offset = -1)
{
    QByteArray bytes;
    const auto put = [&bytes](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char((value >> (8 * i)) & 0xff));
    };
    put(0, 2);
    put(1, 2);
    put(1, 2);
    bytes.append(char(side));
    bytes.append(char(side));
    put(0, 2);
    put(1, 2);
    put(32, 2);
    put(quint32(picture.size()), 4);
    put(quint32(offset < 0 ? 6 + 16 : offset), 4);
    return QByteArray(bytes + picture);
}

// A GIF of one frame of width x height pixels whose logical screen is screenWidth x
// screenHeight, with no pixels in the frame.
inline QByteArray headerOnlyGif(quint16 screenWidth, quint16 screenHeight, quint16 width,
                                quint16 height)
{
    QByteArray bytes("GIF89a");
    const auto put = [&bytes](quint16 value) {
        bytes.append(char(value & 0xff));
        bytes.append(char(value >> 8));
    };
    put(screenWidth);
    put(screenHeight);
    // A table of two colours, black and white.
    bytes.append(QByteArray("\x80\0\0\0\0\0\xff\xff\xff", 9));
    bytes.append(char(0x2c));
    put(0);
    put(0);
    put(width);
    put(height);
    bytes.append(char(0));
    // Codes of two bits: clear, then end of data.
    bytes.append(QByteArray("\x02\x01\x2c\0\x3b", 5));
    return bytes;
}

// The side of a square picture that takes share of a file's picture budget.
inline int sideForBudgetShare(double share)
{
    return int(std::sqrt(double(PictureBudget::DefaultBytes) * share / 4));
}

// A local picture that a hostile document names, watched for being opened.
struct WatchedLocalPicture
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("secret.png"));
    bool saved = filled(Qt::red).save(path);
    FileOpenWatch watch{path};

    bool isValid() const { return dir.isValid() && saved && watch.isValid(); }
};

} // namespace HostilePictures

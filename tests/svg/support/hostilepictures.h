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

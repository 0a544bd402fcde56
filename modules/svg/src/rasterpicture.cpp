#include "rasterpicture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace {

// Formats whose readers decode only the bytes they are given.
bool isRasterFormat(const QByteArray &format)
{
    static const QByteArrayList formats = {"png",  "jpeg", "jpg", "bmp", "gif", "tif",
                                           "tiff", "webp", "ico", "pbm", "pgm", "ppm"};
    return formats.contains(format);
}

bool exceedsAllocationLimit(const QImageReader &reader)
{
    const QSize size = reader.size();
    const int limitMiB = QImageReader::allocationLimit();
    if (!size.isValid() || limitMiB <= 0)
        return false;
    const QImage::Format format = reader.imageFormat();
    const qint64 bitsPerPixel
            = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytes = qint64(size.width()) * size.height() * bitsPerPixel / 8;
    return bytes > qint64(limitMiB) * 1024 * 1024;
}

// What a picture costs the file's budget: the 32-bit form every picture takes as artwork, or
// bytesPerPixel when its decoded form is larger.
qint64 budgetBytes(QSize size, qint64 bytesPerPixel)
{
    return qint64(size.width()) * size.height() * std::max<qint64>(4, bytesPerPixel);
}

qint64 mebibytes(qint64 bytes)
{
    return bytes / (1024 * 1024);
}

} // namespace

QString RasterPicture::refusal() const
{
    switch (outcome) {
    case Outcome::Decoded:
        return {};
    case Outcome::NotRaster:
        return tr("The picture is not in a raster format (PNG, JPEG, BMP, GIF, TIFF or WebP).");
    case Outcome::TooLarge:
        return tr("The picture is too large: it needs more than %1 MB of memory.").arg(limitMiB);
    case Outcome::OverBudget:
        return tr("The pictures before it already take the %1 MB of memory that the pictures "
                  "of one file may take together.")
                .arg(limitMiB);
    case Outcome::Unreadable:
        break;
    }
    return tr("The picture cannot be read.");
}

void RasterPicture::applyAllocationLimit()
{
    QImageReader::setAllocationLimit(AllocationLimitMiB);
}

RasterPicture RasterPicture::fromData(const QByteArray &bytes, const QByteArray &formatHint,
                                      PictureBudget *budget)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return decode(&buffer, formatHint, budget);
}

RasterPicture RasterPicture::fromDataUrl(QStringView url, PictureBudget *budget)
{
    if (!url.startsWith(u"data:"))
        return {};
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0)
        return {};
    const QStringView header = url.sliced(5, comma - 5);
    const QStringView payload = url.sliced(comma + 1);
    // One part of Base64 data; a second comma is no data URL.
    if (!header.endsWith(u";base64") || payload.contains(u','))
        return {};
    const QStringView mediaType = header.first(header.indexOf(u';'));
    if (!mediaType.startsWith(u"image/"))
        return {};
    const QByteArray format = formatOfMediaType(mediaType);
    if (format.isEmpty()) {
        RasterPicture refused;
        refused.outcome = Outcome::NotRaster;
        return refused;
    }
    return fromData(QByteArray::fromBase64(payload.toLatin1()), format, budget);
}

RasterPicture RasterPicture::fromFile(const QString &path, PictureBudget *budget)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(&file, QFileInfo(path).suffix().toLower().toLatin1(), budget);
}

QByteArray RasterPicture::formatOfMediaType(QStringView mediaType)
{
    const QString type = mediaType.trimmed().toString().toLower();
    if (type == u"image/jpg" || type == u"image/pjpeg")
        return "jpeg";
    if (type == u"image/x-ms-bmp" || type == u"image/x-bmp")
        return "bmp";
    if (type == u"image/x-icon" || type == u"image/vnd.microsoft.icon")
        return "ico";
    if (type.startsWith(u"image/x-portable-")) {
        const QString kind = type.sliced(17);
        return kind == u"bitmap"    ? "pbm"
               : kind == u"graymap" ? "pgm"
               : kind == u"pixmap"  ? "ppm"
                                    : "";
    }
    if (!type.startsWith(u"image/"))
        return {};
    const QByteArray format = type.sliced(6).toLatin1();
    return isRasterFormat(format) ? format : QByteArray();
}

RasterPicture RasterPicture::decode(QIODevice *device, const QByteArray &formatHint,
                                    PictureBudget *budget)
{
    RasterPicture picture;
    QByteArray format = isRasterFormat(formatHint) ? formatHint : QByteArray();
    if (!format.isEmpty()) {
        // Content detection off, so that a named format never hands the bytes to another
        // reader behind our back.
        QImageReader named(device, format);
        named.setAutoDetectImageFormat(false);
        if (!named.canRead())
            format.clear();
        device->reset();
    }
    if (format.isEmpty()) {
        // A misnamed picture still reads, as long as its content is a raster format.
        format = QImageReader::imageFormat(device);
        device->reset();
        if (!isRasterFormat(format)) {
            picture.outcome = format.isEmpty() ? Outcome::Unreadable : Outcome::NotRaster;
            return picture;
        }
    }

    QImageReader reader(device, format);
    reader.setAutoDetectImageFormat(false);
    // Qt refuses such a picture with nothing but a log line; the user is told why instead.
    if (exceedsAllocationLimit(reader)) {
        picture.outcome = Outcome::TooLarge;
        picture.limitMiB = QImageReader::allocationLimit();
        return picture;
    }
    // A picture that cannot fit is refused from its header, at no cost. A header without a
    // size leaves it to the decoded picture below, whose decoding the reader's limit bounds.
    const QSize declared = budget ? reader.size() : QSize();
    if (declared.isValid()) {
        const QImage::Format pixels = reader.imageFormat();
        const qint64 bytesPerPixel = pixels == QImage::Format_Invalid
                                             ? 4
                                             : QImage::toPixelFormat(pixels).bitsPerPixel() / 8;
        if (!picture.spend(*budget, budgetBytes(declared, bytesPerPixel), false))
            return picture;
    }
    QImage image;
    if (!reader.read(&image))
        return picture;
    // The header may promise less than the decoded picture takes (another size, wider pixels).
    const qint64 decoded = budgetBytes(image.size(), qint64(image.depth() / 8));
    if (budget && !picture.spend(*budget, decoded, true))
        return picture;
    picture.image = image;
    picture.outcome = Outcome::Decoded;
    return picture;
}

bool RasterPicture::spend(PictureBudget &budget, qint64 bytes, bool commit)
{
    if (bytes > budget.m_left) {
        outcome = bytes > budget.m_limit ? Outcome::TooLarge : Outcome::OverBudget;
        limitMiB = mebibytes(budget.m_limit);
        ++budget.m_refused;
        return false;
    }
    if (commit)
        budget.m_left -= bytes;
    return true;
}

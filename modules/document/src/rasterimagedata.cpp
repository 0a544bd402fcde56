#include "rasterimagedata.h"

#include "largeimage_p.h"

#include <QColorSpace>

#include <algorithm>

const QTransform RasterImageData::defaultScale = QTransform::fromScale(25.4 / 254, 25.4 / 254);

namespace {

QImage toTaggedArgb32(const QImage &picture)
{
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    if (!image.isNull())
        image.setColorSpace(QColorSpace::SRgb);
    return image;
}

// The darkness is alpha * (1 - L) with L = (max + min) / 510, the HSL lightness, kept as the
// exact fraction alpha * (510 - max - min) / 510: computed through a float lightness, almost
// every grey level came back one lower after a save and reopen.
inline uint darknessNumerator(QRgb pixel)
{
    const uint r = qRed(pixel);
    const uint g = qGreen(pixel);
    const uint b = qBlue(pixel);
    const uint high = std::max(std::max(r, g), b);
    const uint low = std::min(std::min(r, g), b);
    return uint(qAlpha(pixel)) * (510 - high - low);
}

// n / 510 for every n up to 255 * 510, without a division, so that the row loop vectorizes:
// n / 510 is (n / 2) / 255, and ((m + 1) * 257) >> 16 is m / 255 for every m below 65536.
inline uint divideBy510(uint n)
{
    return (((n >> 1) + 1) * 257) >> 16;
}

// The pixmap the canvas draws, over the artwork's own pixels: they are black, so their
// premultiplied form, which pixmaps take, is the same bytes, and a picture of a hundred
// megabytes is not held twice. The pixmap keeps the pixels alive for as long as it lives; the
// pixels are read-only to it, so a change to either side copies them first.
QPixmap pixmapOver(const QImage &image)
{
    if (image.isNull() || image.format() != QImage::Format_ARGB32)
        return QPixmap::fromImage(image);
    auto *owner = new QImage(image);
    QImage premultiplied(
            owner->constBits(), owner->width(), owner->height(), owner->bytesPerLine(),
            QImage::Format_ARGB32_Premultiplied,
            [](void *held) { delete static_cast<QImage *>(held); }, owner);
    premultiplied.setColorSpace(image.colorSpace());
    return QPixmap::fromImage(premultiplied);
}

} // namespace

RasterImageData::RasterImageData(const QImage &picture)
    : m_image(grayScaleToAlpha(picture))
    , m_pixmap(pixmapOver(m_image))
{
    m_type = Raster;
    m_boundingRect = QRectF(0, 0, m_pixmap.width(), m_pixmap.height());
}

QImage RasterImageData::grayScaleToAlpha(const QImage &picture)
{
    // 32-bit sources are read in place instead of being copied first: the output is written
    // row by row from the source's raw scan lines.
    const bool direct
            = picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_RGB32;
    const QImage source = direct ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    if (source.isNull())
        return {};

    QImage image = allocateLargeImage(source.size(), QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    image.setColorSpace(QColorSpace::SRgb);
    const int width = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = divideBy510(darknessNumerator(in[x])) << 24;
    }
    return image;
}

QImage RasterImageData::alphaToGrayscale(const QImage &picture)
{
    QImage image = toTaggedArgb32(picture);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // 255 - darkness, truncated: the darkness is rounded up.
            const int grey = 255 - int((darknessNumerator(line[x]) + 509) / 510);
            line[x] = qRgb(grey, grey, grey);
        }
    }
    return image;
}

QImage RasterImageData::restoreGrayFromAlpha() const
{
    return alphaToGrayscale(m_image);
}

QImage RasterImageData::createThumbnail(int size) const
{
    Q_UNUSED(size)
    return m_image;
}

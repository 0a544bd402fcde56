#include "rasterimagedata.h"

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

// alpha * (1 - L) with L = (max + min) / 510, the HSL lightness, kept as the exact fraction
// alpha * (510 - max - min) / 510 so that no grey level is lost to float rounding.
inline uint darknessNumerator(QRgb pixel)
{
    const uint r = qRed(pixel);
    const uint g = qGreen(pixel);
    const uint b = qBlue(pixel);
    const uint sum = std::max({r, g, b}) + std::min({r, g, b});
    return uint(qAlpha(pixel)) * (510 - sum);
}

} // namespace

RasterImageData::RasterImageData(const QImage &picture)
    : m_image(grayScaleToAlpha(picture))
    , m_pixmap(QPixmap::fromImage(m_image))
{
    m_type = Raster;
    m_boundingRect = QRectF(0, 0, m_pixmap.width(), m_pixmap.height());
}

QImage RasterImageData::grayScaleToAlpha(const QImage &picture)
{
    QImage image = toTaggedArgb32(picture);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgba(0, 0, 0, int(darknessNumerator(line[x]) / 510));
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

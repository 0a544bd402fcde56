#include "imagedata.h"

#include <QColor>

ImageData::ImageData()
    : m_boundingRect(0, 0, 0, 0)
{}

QRectF ImageData::boundingRect() const
{
    return m_boundingRect;
}

QImage ImageData::createThumbnail(int size) const
{
    Q_UNUSED(size)
    return QImage(10, 10, QImage::Format_ARGB32);
}

std::function<QImage()> ImageData::costlyThumbnail(int) const
{
    return {};
}

QImage ImageData::emptyThumbnail()
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(QColor(255, 255, 255, 0));
    return image;
}

#pragma once

#include "imagedata.h"

#include <QPixmap>
#include <QTransform>

// A picture engraved line by line. The image is black everywhere; its alpha channel holds the
// darkness to burn (0 burns nothing, 255 burns fully). One unit is one pixel.
class RasterImageData : public ImageData
{
    Q_OBJECT

public:
    // The placement new raster artwork gets: one pixel covers 0.1 mm (254 pixels per inch).
    static const QTransform defaultScale;

    explicit RasterImageData(const QImage &picture);

    QImage image() const { return m_image; }
    QPixmap pixmap() const { return m_pixmap; }

    // The artwork as an opaque grey picture: white where nothing burns.
    QImage restoreGrayFromAlpha() const;

    // Darkness of a pixel: its alpha weighted by one minus its HSL lightness, computed exactly
    // so that grey -> darkness -> grey is the identity for every grey level.
    static QImage grayScaleToAlpha(const QImage &picture);
    static QImage alphaToGrayscale(const QImage &picture);

    // The artwork image at full resolution; the size is ignored.
    QImage createThumbnail(int size) const override;
    // A "g" holding one "image" whose data URL carries the artwork as an 8-bit grey BMP with
    // grey 255 - darkness.
    void writeElement(QXmlStreamWriter &writer) const override;

private:
    QImage m_image;
    QPixmap m_pixmap;
};

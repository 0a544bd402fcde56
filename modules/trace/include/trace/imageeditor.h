#pragma once

#include <QImage>
#include <QObject>
#include <QRect>

// The tone, rotation and crop engine of the raster import editor. It keeps an 8-bit grayscale
// copy of the picture and renders the edited picture from it on request, so edits never
// accumulate loss. Setters only store; renderFull() does the work.
class ImageEditor : public QObject
{
    Q_OBJECT

public:
    struct Levels
    {
        qint32 inBlack = 0;
        qint32 inWhite = 255;
        qint32 outBlack = 0;
        qint32 outWhite = 255;
        double gamma = 1.0;
        double contrast = 0.0;
    };

    explicit ImageEditor(QImage image);

    // Degrees, clockwise on screen. The running sum of quarter turns is kept as given.
    void setRotateAngle(double angle);
    // A rectangle in the frame of the last rendered rotated picture.
    void setCropRect(const QRect &rect);
    void setContrast(double contrast);
    void setGamma(double gamma);
    void setInWhite(int value);
    void setInBlack(int value);

    QImage renderFull();

    static void buildLUT(const Levels &levels, uchar *table);
    static QImage applyLUT(const QImage &image, const uchar *table);
    static QImage toRGBA8888(const QImage &image);

    const Levels &levels() const { return m_levels; }
    const QImage &sourceImage() const { return m_sourceImage; }
    const QImage &rotatedImage() const { return m_rotatedImage; }
    const QImage &resultImage() const { return m_resultImage; }
    QRect cropRect() const { return m_cropRect; }
    QRect rotatedCropRect() const { return m_rotatedCropRect; }
    double rotateAngle() const { return m_rotateAngle; }

private:
    Levels m_levels;
    QImage m_sourceImage;
    QImage m_rotatedImage;
    QImage m_resultImage;
    QRect m_cropRect;
    QRect m_rotatedCropRect;
    double m_rotateAngle = 0.0;
};

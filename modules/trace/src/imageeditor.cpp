/*
 * Turns a picture into a grey, level-adjusted, rotated and cropped one. The setters only store
 * values and keep two forms of the crop rectangle, one in source and one in rotated coordinates;
 * no pixel changes until renderFull() builds the table, applies it to the source, rotates and
 * cuts. The source itself is never altered, so repeated renders do not add up losses.
 */
#include "imageeditor.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// The angle is kept as the running sum the caller gives (450 after five quarter turns), but a
// rotation beyond a whole turn is no longer one QTransform recognises as a quarter turn: its
// sine and cosine come out inexact, and QImage::transformed then returns a picture one pixel
// too large in a 32-bit format. The transforms are therefore built from the angle in [0, 360).
double reducedAngle(double angle)
{
    double reduced = std::fmod(angle, 360.0);
    if (reduced < 0.0)
        reduced += 360.0;
    return reduced;
}

} // namespace

ImageEditor::ImageEditor(QImage image)
    : m_sourceImage(image.convertToFormat(QImage::Format_Grayscale8))
{
    m_rotatedImage = m_sourceImage;
    setRotateAngle(0.0);
    setCropRect(m_sourceImage.rect());
}

void ImageEditor::setRotateAngle(double angle)
{
    // Rotation about the origin moves the picture to negative coordinates, so the crop is shifted
    // by the rotated picture's corner. For 100 by 50 at 90 degrees the corner is (-50, 0), and a
    // crop at (10, 5) of size 20 by 10 becomes (35, 10) of size 10 by 20.
    QTransform rotation;
    rotation.rotate(reducedAngle(angle));
    const QRectF bounds = rotation.mapRect(QRectF(m_sourceImage.rect()));
    m_rotatedCropRect
            = rotation.mapRect(m_cropRect).translated(-qRound(bounds.x()), -qRound(bounds.y()));
    m_rotateAngle = angle;
}

void ImageEditor::setCropRect(const QRect &rect)
{
    // The inverse of setRotateAngle(): the rectangle is given in the rotated picture. Its size is
    // taken from m_rotatedImage, which renderFull() refreshes, so render after a new angle before
    // passing a rectangle.
    QTransform rotation;
    rotation.rotate(-reducedAngle(m_rotateAngle));
    const QRectF bounds = rotation.mapRect(QRectF(m_rotatedImage.rect()));
    m_cropRect = rotation.mapRect(rect).translated(-qRound(bounds.x()), -qRound(bounds.y()));
    setRotateAngle(m_rotateAngle);
}

void ImageEditor::setContrast(double contrast)
{
    if (std::abs(contrast - m_levels.contrast) < 1e-4)
        return;
    m_levels.contrast = contrast;
}

void ImageEditor::setGamma(double gamma)
{
    if (gamma <= 0.0)
        gamma = 1.0;
    if (std::abs(gamma - m_levels.gamma) < 1e-4)
        return;
    m_levels.gamma = gamma;
}

void ImageEditor::setInWhite(int value)
{
    value = std::clamp(value, 0, 255);
    if (value == m_levels.inWhite)
        return;
    // Black is pushed down to stay below white. At white 0 both end at 0, which buildLUT() treats
    // as a range of 1.
    if (m_levels.inBlack >= value)
        m_levels.inBlack = std::max(0, value - 1);
    m_levels.inWhite = value;
}

void ImageEditor::setInBlack(int value)
{
    value = std::clamp(value, 0, 255);
    if (value == m_levels.inBlack)
        return;
    if (m_levels.inWhite <= value)
        m_levels.inWhite = std::min(255, value + 1);
    m_levels.inBlack = value;
}

QImage ImageEditor::renderFull()
{
    uchar table[256];
    buildLUT(m_levels, table);
    m_rotatedImage = applyLUT(m_sourceImage, table);

    const QPointF centre(m_cropRect.x() + (m_cropRect.right() - m_cropRect.left() + 1) / 2,
                         m_cropRect.y() + (m_cropRect.bottom() - m_cropRect.top() + 1) / 2);
    QTransform transform;
    transform.translate(centre.x(), centre.y());
    transform.rotate(reducedAngle(m_rotateAngle));
    transform.translate(-centre.x(), -centre.y());
    // QImage::transformed() compensates for translation, so the crop rectangle can count from the
    // rotated picture's own corner.
    m_rotatedImage = m_rotatedImage.transformed(transform, Qt::FastTransformation);

    m_resultImage = m_rotatedImage.copy(m_rotatedCropRect);
    return m_resultImage;
}

void ImageEditor::buildLUT(const Levels &levels, uchar *table)
{
    const double gamma = levels.gamma > 0.0 ? levels.gamma : 1.0;
    int inRange = levels.inWhite - levels.inBlack;
    if (inRange <= 0)
        inRange = 1;
    int outRange = levels.outWhite - levels.outBlack;
    if (outRange <= 0)
        outRange = 1;
    for (int i = 0; i < 256; ++i) {
        const double t = std::clamp(double(i - levels.inBlack) / inRange, 0.0, 1.0);
        const double p = std::pow(t, gamma);
        // Contrast stretches around mid-grey, and 0 changes nothing. With black 50, white 200,
        // gamma 1, contrast 1 and output 0 to 255, input 80 gives t = 0.2, then -0.1, and is
        // clamped to 0.
        const double v = ((p - 0.5) * (levels.contrast + 1.0) + 0.5) * outRange + levels.outBlack;
        table[i] = uchar(std::clamp(std::lround(v), 0L, 255L));
    }
}

QImage ImageEditor::applyLUT(const QImage &image, const uchar *table)
{
    const QImage input = image.format() == QImage::Format_Grayscale8
                                 ? image
                                 : image.convertToFormat(QImage::Format_Grayscale8);
    QImage output(input.size(), QImage::Format_Grayscale8);
    const int width = input.width();
    for (int y = 0; y < input.height(); ++y) {
        const uchar *in = input.constScanLine(y);
        uchar *out = output.scanLine(y);
        for (int x = 0; x < width; ++x)
            out[x] = table[in[x]];
    }
    return output;
}

QImage ImageEditor::toRGBA8888(const QImage &image)
{
    if (image.format() == QImage::Format_RGBA8888)
        return image;
    return image.convertToFormat(QImage::Format_RGBA8888);
}

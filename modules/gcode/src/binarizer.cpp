#include "binarizer.h"

#include <algorithm>

Binarizer::Binarizer(QImage image)
    : m_source(std::move(image))
    , m_width(m_source.width())
    , m_height(m_source.height())
{}

unsigned char Binarizer::saturated_add(unsigned char value, int add)
{
    return static_cast<unsigned char>(std::clamp(qint64(value) + add, qint64(0), qint64(255)));
}

QByteArray Binarizer::workingValues() const
{
    QByteArray buffer(qsizetype(m_width) * m_height, Qt::Uninitialized);
    if (buffer.isEmpty())
        return buffer;
    // Non-premultiplied ARGB keeps alpha exactly as the source has it, whatever its format.
    const QImage argb = m_source.format() == QImage::Format_ARGB32
                                ? m_source
                                : m_source.convertToFormat(QImage::Format_ARGB32);
    auto *out = reinterpret_cast<unsigned char *>(buffer.data());
    for (int y = 0; y < m_height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < m_width; ++x)
            *out++ = static_cast<unsigned char>(255 - qAlpha(line[x]));
    }
    return buffer;
}

namespace {

// The errors stay within -255..255, so plain int arithmetic cannot overflow here.
inline unsigned char addClamped(unsigned char value, int add)
{
    return static_cast<unsigned char>(std::clamp(int(value) + add, 0, 255));
}

// Thresholds one pixel in place and returns its error. Without branches: dithered pixels
// flip unpredictably, and a mispredicted branch per pixel would cost more than the rest.
inline int threshold(unsigned char &pixel)
{
    const int value = pixel;
    const int light = -int(value >= 128) & 255; // 255 when light, 0 when dark
    pixel = static_cast<unsigned char>(light);
    return value - light;
}

} // namespace

template<typename RowDone>
void Binarizer::diffuse(unsigned char *buffer, RowDone onRow) const
{
    const int w = m_width;
    for (int y = 0; y < m_height; ++y) {
        unsigned char *row = buffer + qsizetype(y) * w;
        // Pixels of the first column, the last column and the last row keep their error.
        if (y == m_height - 1 || w < 3) {
            for (int x = 0; x < w; ++x)
                threshold(row[x]);
        } else {
            unsigned char *below = row + w;
            threshold(row[0]);
            // The pixel to the right is carried in a register rather than stored and read
            // back at once.
            unsigned char current = row[1];
            for (int x = 1; x < w - 1; ++x) {
                const int error = threshold(current);
                row[x] = current;
                current = addClamped(row[x + 1], error * 7 / 16);
                below[x - 1] = addClamped(below[x - 1], error * 3 / 16);
                below[x] = addClamped(below[x], error * 5 / 16);
                below[x + 1] = addClamped(below[x + 1], error / 16);
            }
            threshold(current);
            row[w - 1] = current;
        }
        onRow(y, row);
    }
}

QList<QByteArray> Binarizer::bitrize() const
{
    QList<QByteArray> rows;
    if (m_height <= 0)
        return rows;
    rows.reserve(m_height);
    QByteArray buffer = workingValues();
    const int bytesPerRow = (std::max(m_width, 0) + 7) / 8;
    diffuse(reinterpret_cast<unsigned char *>(buffer.data()), [&](int, const unsigned char *row) {
        QByteArray packed(bytesPerRow, '\0');
        auto *bits = reinterpret_cast<unsigned char *>(packed.data());
        for (int x = 0; x < m_width; ++x)
            bits[x >> 3] |= static_cast<unsigned char>(unsigned(row[x] == 0) << (7 - (x & 7)));
        rows.append(packed);
    });
    return rows;
}

void Binarizer::froydSteinbergMethod()
{
    m_result = QImage(m_width, m_height, QImage::Format_Grayscale8);
    if (m_result.isNull())
        return;
    QByteArray buffer = workingValues();
    diffuse(reinterpret_cast<unsigned char *>(buffer.data()),
            [this](int y, const unsigned char *row) {
                std::copy(row, row + m_width, m_result.scanLine(y));
            });
}

QImage Binarizer::binarize()
{
    froydSteinbergMethod();
    return m_result.copy();
}

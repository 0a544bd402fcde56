#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

// Floyd-Steinberg error diffusion of a raster image, resampled to the engraving resolution,
// into on/off dots. Only alpha counts: opaque is dark and burned, transparent is left alone.
class Binarizer
{
public:
    explicit Binarizer(QImage image);

    // One packed row per image row, top first: (width + 7) / 8 bytes, leftmost pixel in the
    // highest bit, a set bit means burn, unused low bits of the last byte clear. Does not
    // change the object; every call gives the same rows.
    QList<QByteArray> bitrize() const;
    // The same diffusion as an 8-bit greyscale image: black burn, white no burn.
    QImage binarize();
    void froydSteinbergMethod();

    static unsigned char saturated_add(unsigned char value, int add);

private:
    // Working values 255 - alpha, row after row.
    QByteArray workingValues() const;
    // Diffuses the whole buffer; onRow(y, row) is called as each row is finished.
    template<typename RowDone>
    void diffuse(unsigned char *buffer, RowDone onRow) const;

    QImage m_source;
    QImage m_result;
    int m_width = 0;
    int m_height = 0;
};

#include "coverageraster_p.h"

#include <document/devicepoints.h>

#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Curves become chords this close to them, in pixels: finer than an aliased pixel shows.
constexpr double CurveTolerance = 0.1;

using Crossing = CoverageRaster::Crossing;

// Lines as the engine's cosmetic pen draws them: along the line's longer axis, the pixels
// whose centre lines lie from its start up to (not including) its end, each the one the line
// crosses that centre line in. Outlines that do not close get half a pixel more at either end
// (the square cap), and so does a line that turns straight back along the same axis, so that
// its tip shows.
class OutlineSink
{
public:
    OutlineSink(quint8 *counts, int width, int height)
        : m_counts(counts)
        , m_width(width)
        , m_height(height)
    {}

    void moveTo(const QPointF &p)
    {
        finish();
        m_start = p;
        m_last = p;
    }

    void lineTo(const QPointF &p)
    {
        const int direction = directionOf(m_last, p);
        if (!m_lines) {
            m_first = {m_last, p};
            m_firstDirection = direction;
        }
        const bool turned = m_lines && direction == -m_lastDirection;
        line(m_last, p, turned, false);
        m_lastLine = {m_last, p};
        m_lastDirection = direction;
        m_last = p;
        ++m_lines;
    }

    void finish()
    {
        if (!m_lines)
            return;
        if (m_last == m_start) {
            if (m_firstDirection == -m_lastDirection)
                line(m_first.a, m_first.b, true, false);
        } else {
            line(m_first.a, m_first.b, true, false);
            line(m_lastLine.a, m_lastLine.b, false, true);
        }
        m_lines = 0;
    }

private:
    struct Line
    {
        QPointF a;
        QPointF b;
    };

    // 1 or -1 along x, 2 or -2 along y, by the longer axis.
    static int directionOf(const QPointF &a, const QPointF &b)
    {
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        if (std::abs(dx) < std::abs(dy))
            return dy > 0 ? 2 : -2;
        return dx > 0 ? 1 : -1;
    }

    void set(double column, double row)
    {
        if (column >= 0.0 && column < m_width && row >= 0.0 && row < m_height)
            m_counts[qsizetype(row) * m_width + qsizetype(column)] = 1;
    }

    void line(QPointF a, QPointF b, bool capA, bool capB)
    {
        const bool steep = std::abs(b.x() - a.x()) < std::abs(b.y() - a.y());
        if (steep) {
            a = a.transposed();
            b = b.transposed();
        }
        if (a.x() > b.x()) {
            std::swap(a, b);
            std::swap(capA, capB);
        }
        const double dx = b.x() - a.x();
        const double slope = dx > 0.0 ? (b.y() - a.y()) / dx : 0.0;
        const double from = std::max(std::ceil(a.x() - (capA ? 1.0 : 0.5)), 0.0);
        const double to = std::min(std::ceil(b.x() + (capB ? 0.0 : -0.5)) - 1.0,
                                   double((steep ? m_height : m_width) - 1));
        if (from > to)
            return;
        for (int c = int(from); c <= int(to); ++c) {
            const double across = std::floor(a.y() + (c + 0.5 - a.x()) * slope);
            if (steep)
                set(across, c);
            else
                set(c, across);
        }
    }

    quint8 *m_counts;
    int m_width;
    int m_height;
    QPointF m_start;
    QPointF m_last;
    int m_lines = 0;
    Line m_first;
    Line m_lastLine;
    int m_firstDirection = 0;
    int m_lastDirection = 0;
};

// Where the outlines cross the centre line of each row, with the direction they cross it in.
class CrossingSink
{
public:
    CrossingSink(std::vector<Crossing> &crossings, int height)
        : m_crossings(crossings)
        , m_height(height)
    {}

    void moveTo(const QPointF &p)
    {
        close();
        m_start = p;
        m_last = p;
        m_open = true;
    }

    void lineTo(const QPointF &p)
    {
        edge(m_last, p);
        m_last = p;
    }

    void close()
    {
        if (m_open)
            edge(m_last, m_start);
        m_open = false;
    }

private:
    void edge(const QPointF &a, const QPointF &b)
    {
        if (a.y() == b.y())
            return;
        const int winding = a.y() < b.y() ? 1 : -1;
        const QPointF &top = winding > 0 ? a : b;
        const QPointF &bottom = winding > 0 ? b : a;
        // Rows whose centres lie in [top, bottom): a vertex on a centre line counts once.
        const double first = std::max(std::ceil(top.y() - 0.5), 0.0);
        const double last = std::min(std::ceil(bottom.y() - 0.5) - 1.0, double(m_height - 1));
        if (first > last)
            return;
        const double slope = (bottom.x() - top.x()) / (bottom.y() - top.y());
        for (int r = int(first); r <= int(last); ++r)
            m_crossings.push_back({r, winding, top.x() + (r + 0.5 - top.y()) * slope});
    }

    std::vector<Crossing> &m_crossings;
    int m_height;
    QPointF m_start;
    QPointF m_last;
    bool m_open = false;
};

} // namespace

CoverageRaster::CoverageRaster(const QSize &size)
    : m_size(size.isValid() ? size : QSize(0, 0))
    , m_counts(size_t(m_size.width()) * size_t(m_size.height()), 0)
{}

void CoverageRaster::addOutlines(const QPainterPath &path, const QTransform &toPicture)
{
    OutlineSink sink(m_counts.data(), m_size.width(), m_size.height());
    DevicePoints::walk(path, toPicture, CurveTolerance, sink);
    sink.finish();
}

void CoverageRaster::addFill(const QPainterPath &path, const QTransform &toPicture)
{
    // Kept from path to path: a drawing of many small paths would otherwise allocate for each.
    std::vector<Crossing> &crossings = m_crossings;
    crossings.clear();
    CrossingSink sink(crossings, m_size.height());
    DevicePoints::walk(path, toPicture, CurveTolerance, sink);
    sink.close();
    std::sort(crossings.begin(), crossings.end(), [](const Crossing &a, const Crossing &b) {
        return a.row < b.row || (a.row == b.row && a.x < b.x);
    });
    const bool oddEven = path.fillRule() == Qt::OddEvenFill;
    const int width = m_size.width();
    int winding = 0;
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
        const Crossing &here = crossings[i];
        const Crossing &next = crossings[i + 1];
        winding += here.winding;
        if (next.row != here.row) {
            winding = 0; // every row's crossings add up to nothing
            continue;
        }
        if (oddEven ? (winding & 1) == 0 : winding == 0)
            continue;
        // Pixels whose centres lie in [here, next).
        const double first = std::max(std::ceil(here.x - 0.5), 0.0);
        const double last = std::min(std::ceil(next.x - 0.5) - 1.0, double(width - 1));
        if (first > last)
            continue;
        quint8 *row = m_counts.data() + qsizetype(here.row) * width;
        for (int c = int(first); c <= int(last); ++c)
            row[c] += row[c] < 255;
    }
}

QImage CoverageRaster::picture(const QColor &colour) const
{
    QImage image(m_size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // Blending a colour of opacity a over a pixel n times leaves 1 - (1 - a)^n of it.
    std::array<QRgb, 256> shade{};
    const double clear = 1.0 - colour.alphaF();
    double left = 1.0;
    for (int n = 1; n < 256; ++n) {
        left *= clear;
        const int alpha = qRound(255 * (1.0 - left));
        shade[n] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), alpha));
    }
    const int width = m_size.width();
    for (int y = 0; y < m_size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const quint8 *counts = m_counts.data() + qsizetype(y) * width;
        for (int x = 0; x < width; ++x)
            line[x] = shade[counts[x]];
    }
    return image;
}

#include "vectorimagedata.h"

#include "devicepoints.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// From this many points on, a thumbnail has several points to a pixel and the stroker's time
// goes by points.
constexpr int ThumbnailDetailPoints = 20000;
// From this many points on, the lines of a stroked thumbnail can go over the same pixels
// thousands of times (a zigzag back and forth over a small square): the stroker's time goes
// by the pixels drawn, not by what the picture shows.
constexpr int ThumbnailOverdrawPoints = 100000;

} // namespace

VectorImageData::VectorImageData(const QList<QPainterPath> &paths, const QColor &color)
    : m_color(color)
    , m_painterPaths(paths)
{
    // Most items are one path: a joined copy of it would double what the artwork holds. A path
    // of a lone point is no outline, and stays out of the union as it always has.
    if (paths.size() == 1 && !paths.first().isEmpty()) {
        m_unitedPath = paths.first();
    } else {
        for (const QPainterPath &path : paths)
            m_unitedPath.addPath(path);
    }
    m_boundingRect = m_unitedPath.boundingRect();
}

QPainterPath VectorImageData::shapePath() const
{
    // Outlining a large drawing costs as much as reading it, and only hit tests need it.
    std::call_once(m_shapeMade, [this] {
        if (m_boundingRect.height() > 0.01 || m_boundingRect.width() > 0.01) {
            QPainterPathStroker stroker;
            stroker.setWidth(1e-7);
            m_shapePath = stroker.createStroke(m_unitedPath);
        } else {
            m_shapePath = m_unitedPath;
        }
    });
    return m_shapePath;
}

QRectF VectorImageData::boundsUnder(const QTransform &transform) const
{
    // The hairline outline lies within half its width of the paths, so their tight bounds are
    // its bounds but for a width no placement can show.
    if (transform.type() <= QTransform::TxScale)
        return transform.mapRect(m_boundingRect);
    return transform.map(m_unitedPath).boundingRect();
}

namespace {

struct ThumbnailSource
{
    QRectF bounds;
    QList<QPainterPath> paths;
    QColor color;
    bool stroked = false;
    bool large = false;
    bool overdrawn = false;
};

// Blending the same opaque colour with the same coverage over a pixel again and again moves
// each of its channels a whole step towards the colour, until a step rounds to nothing; a
// channel has 255 steps, so a line drawn 256 times has brought every pixel it covers as far as
// it ever will, and drawing it again changes nothing. Lines are known by their ends on the
// device; a table of a fixed size remembers the most recent line of each slot, so a line that
// comes back after others took its slot is only drawn more often than it needs.
class RepeatedLines
{
public:
    static constexpr quint32 Enough = 256;

    RepeatedLines()
        : m_slots(SlotCount)
    {}

    // Whether the line from a to b has been drawn often enough already; counts it if not.
    bool drawnEnough(const QPointF &a, const QPointF &b)
    {
        const std::array<double, 4> ends{a.x(), a.y(), b.x(), b.y()};
        quint64 hash = 0xcbf29ce484222325ull;
        for (double end : ends) {
            quint64 bits = 0;
            std::memcpy(&bits, &end, sizeof bits);
            hash = (hash ^ bits) * 0x100000001b3ull;
            hash ^= hash >> 29;
        }
        Slot &slot = m_slots[hash & (SlotCount - 1)];
        if (slot.ends != ends) {
            slot.ends = ends;
            slot.times = 1;
            return false;
        }
        if (slot.times >= Enough)
            return true;
        ++slot.times;
        return false;
    }

private:
    static constexpr size_t SlotCount = size_t(1) << 16;
    struct Slot
    {
        std::array<double, 4> ends{};
        quint32 times = 0;
    };
    std::vector<Slot> m_slots;
};

// The lines of `path` (moves and lines only) on the device, without those already drawn often
// enough.
QPainterPath withoutRepeats(const QPainterPath &path, const QTransform &toDevice,
                            RepeatedLines &repeated)
{
    QPainterPath kept;
    kept.setFillRule(path.fillRule());
    QPointF current;
    bool moved = false;
    for (qsizetype i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        const QPointF p = toDevice.map(QPointF(element.x, element.y));
        if (element.isMoveTo()) {
            current = p;
            moved = true;
            continue;
        }
        if (!repeated.drawnEnough(current, p)) {
            if (moved || kept.isEmpty())
                kept.moveTo(current);
            kept.lineTo(p);
            moved = false;
        } else {
            moved = true;
        }
        current = p;
    }
    return kept;
}

// A large stroke is drawn a piece at a time, each piece whole subpaths of about this many
// elements: at the thumbnail's detail, and again without its repeats, a drawing of millions of
// short strokes would otherwise stand whole twice more beside the artwork, while the running
// time estimate may be sorting the same strokes.
constexpr int ThumbnailPieceElements = 1 << 16;

// Calls draw with consecutive pieces of path that together make the path: whole subpaths,
// each piece as long as elements at least, but the last.
template<typename Draw>
void forEachPiece(const QPainterPath &path, int elements, Draw draw)
{
    const int count = path.elementCount();
    if (count <= elements) {
        draw(path);
        return;
    }
    int begin = 0;
    while (begin < count) {
        int end = std::min(count, begin + elements);
        while (end < count && !path.elementAt(end).isMoveTo())
            ++end;
        QPainterPath piece;
        piece.setFillRule(path.fillRule());
        piece.reserve(end - begin);
        for (int i = begin; i < end;) {
            const QPainterPath::Element element = path.elementAt(i);
            if (element.isMoveTo()) {
                piece.moveTo(element);
                ++i;
            } else if (element.isLineTo()) {
                piece.lineTo(element);
                ++i;
            } else {
                // A curve is its end point's element and two of control data.
                piece.cubicTo(element, path.elementAt(i + 1), path.elementAt(i + 2));
                i += 3;
            }
        }
        draw(piece);
        begin = end;
    }
}

QImage drawThumbnail(const ThumbnailSource &source, int size)
{
    size = std::max(size, 1);
    const qreal x = source.bounds.x();
    const qreal y = source.bounds.y();
    const qreal w = source.bounds.width();
    const qreal h = source.bounds.height();

    const qreal larger = std::max(w, h);
    if (!(larger > 0))
        return {};

    const qreal k = w > h ? 128 / w : 128 / h;
    const qreal s = size * k;
    // Drawing onto premultiplied pixels spares the conversion of every pixel to and from them
    // at every line; converted back once at the end the pixels look the same (a transparent
    // one may be black instead of white).
    QImage image(int(w * s + 2), int(h * s + 2),
                 source.overdrawn ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
    image.fill(QColor(255, 255, 255, 0));

    QTransform transform;
    transform.translate(1 - x * s, 1 - y * s);
    transform.scale(s, s);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (source.stroked) {
        // A pen of one pixel is drawn straight along the lines; a wider one is first outlined
        // and filled, which for a large artwork costs more than reading it.
        painter.setPen(QPen(source.color, source.large ? 1.0 : 1.2, Qt::SolidLine));
        painter.setBrush(QBrush(Qt::transparent, Qt::SolidPattern));
    } else {
        painter.setBrush(QBrush(source.color, Qt::SolidPattern));
        painter.setPen(QColor(Qt::transparent));
    }
    std::optional<RepeatedLines> repeated;
    if (source.overdrawn && source.stroked)
        repeated.emplace();
    const auto drawLines = [&](const QPainterPath &path) {
        if (repeated)
            painter.drawPath(withoutRepeats(path, transform, *repeated));
        else
            painter.drawPath(transform.map(path));
    };
    const QTransform detail = QTransform::fromScale(s, s);
    if (source.large && source.stroked) {
        for (const QPainterPath &path : source.paths) {
            forEachPiece(path, ThumbnailPieceElements, [&](const QPainterPath &piece) {
                QPainterPath lines;
                lines.setFillRule(piece.fillRule());
                VectorImageData::appendAtDeviceDetail(lines, piece, detail);
                drawLines(lines);
            });
        }
    } else {
        // A fill's subpaths make its holes: its paths are drawn whole.
        const QList<QPainterPath> paths
                = source.large ? VectorImageData::atDeviceDetail(source.paths, detail)
                               : source.paths;
        for (const QPainterPath &path : paths)
            drawLines(path);
    }
    painter.end();
    if (source.overdrawn)
        return image.convertToFormat(QImage::Format_ARGB32);
    return image;
}

} // namespace

QImage VectorImageData::createThumbnail(int size) const
{
    const QImage image
            = drawThumbnail({m_boundingRect, m_painterPaths, m_color, m_style == StrokeStyle,
                             m_unitedPath.elementCount() >= ThumbnailDetailPoints,
                             m_unitedPath.elementCount() >= ThumbnailOverdrawPoints},
                            size);
    return image.isNull() ? emptyThumbnail() : image;
}

std::function<QImage()> VectorImageData::costlyThumbnail(int size) const
{
    if (m_unitedPath.elementCount() < ThumbnailDetailPoints)
        return {};
    // The lists are shared, not copied: the artwork's own are never changed in place.
    ThumbnailSource source{m_boundingRect, m_painterPaths,
                           m_color,        m_style == StrokeStyle,
                           true,           m_unitedPath.elementCount() >= ThumbnailOverdrawPoints};
    return [source = std::move(source), size] {
        const QImage image = drawThumbnail(source, size);
        return image.isNull() ? emptyThumbnail() : image;
    };
}

QList<QPainterPath> VectorImageData::atDeviceDetail(const QList<QPainterPath> &paths,
                                                    const QTransform &linear)
{
    QList<QPainterPath> reduced;
    reduced.reserve(paths.size());
    for (const QPainterPath &path : paths) {
        QPainterPath lines;
        lines.setFillRule(path.fillRule());
        appendAtDeviceDetail(lines, path, linear);
        reduced.append(lines);
    }
    return reduced;
}

namespace {

// How far from the lines drawn a left-out point may lie, in device pixels: well inside the
// pixel an aliased line lights.
constexpr double DetailTolerance = 0.25;
// How far a flattened curve may stray from the curve, in device pixels.
constexpr double CurveTolerance = 0.1;

double cross(const QPointF &a, const QPointF &b)
{
    return a.x() * b.y() - a.y() * b.x();
}

// Keeps of a stream of device points only those the lines between them need to pass within
// the tolerance of every point left out. From the last point kept, the directions a line may
// take to pass close enough to each point since form a wedge that narrows with every point;
// the point before the first one outside it is kept. A point nearer the last kept one than
// where the line already reached is outside too, so the lines never turn back short of a
// point. One pass, one square root per point.
class DetailReducer
{
public:
    DetailReducer(QPainterPath &into, const QTransform &linear)
        : m_into(into)
        , m_back(linear.inverted())
    {}

    void moveTo(const QPointF &p)
    {
        finish();
        m_kept = p;
        m_seen = p;
        m_far = p;
        m_farthest = 0.0;
        m_pending = false;
        m_keptAny = false;
        m_wedge = Open;
        m_into.moveTo(m_back.map(p));
    }

    void lineTo(const QPointF &p)
    {
        QPointF v = p - m_kept;
        double d2 = v.x() * v.x() + v.y() * v.y();
        if (m_pending && !reaches(v, d2)) {
            keep(m_seen);
            v = p - m_kept;
            d2 = v.x() * v.x() + v.y() * v.y();
        }
        if (d2 > DetailTolerance * DetailTolerance)
            narrow(v, d2);
        if (d2 > m_farthest) {
            m_farthest = d2;
            m_far = p;
        }
        m_seen = p;
        m_pending = true;
    }

    // The last point of an outline always stays, so a closed outline stays closed; one smaller
    // than the tolerance keeps its farthest point as well, so that it still shows.
    void finish()
    {
        if (!m_pending)
            return;
        if (!m_keptAny && m_seen == m_kept && m_far != m_kept)
            keep(m_far);
        keep(m_seen);
        m_pending = false;
    }

private:
    enum WedgeState { Open, Narrowed, Closed };

    bool inside(const QPointF &v) const
    {
        return cross(m_right, v) >= 0.0 && cross(v, m_left) >= 0.0;
    }

    bool reaches(const QPointF &v, double d2) const
    {
        if (m_wedge == Closed || (m_wedge == Narrowed && !inside(v)))
            return false;
        const double back = std::sqrt(m_farthest) - DetailTolerance;
        return back <= 0.0 || d2 >= back * back;
    }

    // Takes in the directions from the kept point that pass within the tolerance of a point
    // at v: v turned either way by the angle whose sine is tolerance over distance.
    void narrow(const QPointF &v, double d2)
    {
        if (m_wedge == Closed)
            return;
        const double c = std::sqrt(d2 - DetailTolerance * DetailTolerance);
        const double s = DetailTolerance;
        const QPointF left(v.x() * c - v.y() * s, v.x() * s + v.y() * c);
        const QPointF right(v.x() * c + v.y() * s, v.y() * c - v.x() * s);
        if (m_wedge == Open) {
            m_left = left;
            m_right = right;
            m_wedge = Narrowed;
            return;
        }
        // Both are narrower than a half turn, so their overlap is one wedge, each of whose
        // sides is a side of one that lies inside the other.
        const auto within = [&](const QPointF &a) {
            return cross(right, a) >= 0.0 && cross(a, left) >= 0.0;
        };
        const bool rightInside = inside(right);
        const bool leftInside = inside(left);
        if (!rightInside && !within(m_right)) {
            m_wedge = Closed;
            return;
        }
        if (!leftInside && !within(m_left)) {
            m_wedge = Closed;
            return;
        }
        if (rightInside)
            m_right = right;
        if (leftInside)
            m_left = left;
        if (cross(m_right, m_left) < 0.0)
            m_wedge = Closed;
    }

    void keep(const QPointF &p)
    {
        m_into.lineTo(m_back.map(p));
        m_kept = p;
        m_far = p;
        m_farthest = 0.0;
        m_keptAny = true;
        m_wedge = Open;
    }

    QPainterPath &m_into;
    QTransform m_back;
    QPointF m_kept;
    QPointF m_seen;
    QPointF m_far;
    double m_farthest = 0.0;
    bool m_pending = false;
    bool m_keptAny = false;
    WedgeState m_wedge = Open;
    QPointF m_left;
    QPointF m_right;
};

} // namespace

void VectorImageData::appendAtDeviceDetail(QPainterPath &into, const QPainterPath &path,
                                           const QTransform &linear)
{
    DetailReducer reducer(into, linear);
    DevicePoints::walk(path, linear, CurveTolerance, reducer);
    reducer.finish();
}

VectorFillImageData::VectorFillImageData(const QList<QPainterPath> &paths, const QColor &color)
    : VectorImageData(paths, color)
{
    m_type = VectorFill;
    m_style = FillStyle;
}

VectorStrokeImageData::VectorStrokeImageData(const QList<QPainterPath> &paths, const QColor &color)
    : VectorImageData(paths, color)
{
    m_type = VectorStroke;
    m_style = StrokeStyle;
}

#include "textpictures.h"

#include <document/stripfill.h>

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

size_t qHash(const TextTileKey &key, size_t seed)
{
    return qHashMulti(seed, key.content, key.m11, key.m12, key.m21, key.m22, key.m13, key.m23,
                      key.m33, key.dx, key.dy, key.fraction.x(), key.fraction.y(), key.colour,
                      key.stroke, key.strokeWidth, key.square.x(), key.square.y());
}

size_t qHash(const TextOutlineKey &key, size_t seed)
{
    return qHashMulti(seed, key.content, key.m11, key.m12, key.m13, key.m21, key.m22, key.m23,
                      key.dx, key.dy, key.m33);
}

// The contours of an outline under one placement, each with the box of its points (control
// points too) in device pixels, found by square: a tile then looks at the contours near it, not
// at the whole outline once for every tile. Built by the first tile that asks, once; read by
// any number of workers at once.
class TextOutlineIndex
{
public:
    TextOutlineIndex(const QPainterPath &path, const QTransform &transform)
        : m_path(path)
        , m_transform(transform)
    {}

    // The contours whose boxes meet reach, in the outline's order: a closed contour adds
    // nothing to the fill beyond its own box. asTheyAre tells whether each is one
    // StripFill::appendContour() takes over as it is.
    std::vector<StripFill::Contour> within(const QRectF &reach, bool &asTheyAre)
    {
        std::call_once(m_built, [this] { build(); });
        asTheyAre = true;
        std::vector<StripFill::Contour> contours;
        if (m_boxes.empty())
            return contours;
        std::vector<int> near;
        const int firstColumn = column(reach.left());
        const int lastColumn = column(reach.right());
        for (int row = this->row(reach.top()); row <= this->row(reach.bottom()); ++row) {
            for (int c = firstColumn; c <= lastColumn; ++c) {
                const size_t bin = size_t(row) * size_t(m_columns) + size_t(c);
                near.insert(near.end(), m_entries.begin() + m_offsets[bin],
                            m_entries.begin() + m_offsets[bin + 1]);
            }
        }
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        for (const int index : near) {
            const Box &box = m_boxes[size_t(index)];
            if (box.right >= reach.left() && box.left <= reach.right() && box.bottom >= reach.top()
                && box.top <= reach.bottom()) {
                contours.push_back({box.first, box.end});
                asTheyAre = asTheyAre && box.asItIs;
            }
        }
        return contours;
    }

    const QPainterPath &path() const { return m_path; }

private:
    struct Box
    {
        int first;
        int end;
        double left, top, right, bottom;
        bool asItIs;
    };
    // The bins are squares of at least this many pixels, and no more than MostBins along a
    // side: a contour goes into every bin its box meets.
    static constexpr double LeastBinSide = 128;
    static constexpr int MostBins = 512;

    void build()
    {
        const int count = m_path.elementCount();
        const bool projective = m_transform.type() == QTransform::TxProject;
        int first = 0;
        double left = 0, top = 0, right = 0, bottom = 0;
        for (int i = 0; i <= count; ++i) {
            const bool ends = i == count || (i > first && m_path.elementAt(i).isMoveTo());
            if (ends) {
                if (i > first) {
                    m_boxes.push_back({first, i, left, top, right, bottom,
                                       StripFill::isTakenAsItIs(m_path, first, i)});
                }
                first = i;
            }
            if (i == count)
                break;
            const QPainterPath::Element e = m_path.elementAt(i);
            double x = m_transform.m11() * e.x + m_transform.m21() * e.y + m_transform.dx();
            double y = m_transform.m12() * e.x + m_transform.m22() * e.y + m_transform.dy();
            if (projective) {
                // In front of the eye (the item checks): a curve seen so lies within the hull
                // of its seen control points.
                const double w
                        = m_transform.m13() * e.x + m_transform.m23() * e.y + m_transform.m33();
                x /= w;
                y /= w;
            }
            if (i == first) {
                left = right = x;
                top = bottom = y;
            } else {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }

        // The bins span the finite boxes; a box reaching beyond (to an infinity) goes into the
        // bins at the edge, where a reach beyond them looks too.
        bool any = false;
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        for (const Box &box : m_boxes) {
            if (!std::isfinite(box.left) || !std::isfinite(box.right) || !std::isfinite(box.top)
                || !std::isfinite(box.bottom)) {
                continue;
            }
            minX = any ? std::min(minX, box.left) : box.left;
            maxX = any ? std::max(maxX, box.right) : box.right;
            minY = any ? std::min(minY, box.top) : box.top;
            maxY = any ? std::max(maxY, box.bottom) : box.bottom;
            any = true;
        }
        m_left = minX;
        m_top = minY;
        m_side = std::max({LeastBinSide, (maxX - minX) / MostBins, (maxY - minY) / MostBins});
        m_columns = int((maxX - minX) / m_side) + 1;
        m_rows = int((maxY - minY) / m_side) + 1;

        const size_t bins = size_t(m_columns) * size_t(m_rows);
        const auto eachBin = [this](const Box &box, const auto &take) {
            // A box with a coordinate that is no number meets no reach.
            if (std::isnan(box.left) || std::isnan(box.right) || std::isnan(box.top)
                || std::isnan(box.bottom)) {
                return;
            }
            const int lastColumn = column(box.right);
            const int lastRow = row(box.bottom);
            for (int r = row(box.top); r <= lastRow; ++r) {
                for (int c = column(box.left); c <= lastColumn; ++c)
                    take(size_t(r) * size_t(m_columns) + size_t(c));
            }
        };
        m_offsets.assign(bins + 1, 0);
        for (const Box &box : m_boxes)
            eachBin(box, [this](size_t bin) { ++m_offsets[bin + 1]; });
        for (size_t bin = 0; bin < bins; ++bin)
            m_offsets[bin + 1] += m_offsets[bin];
        m_entries.resize(m_offsets[bins]);
        std::vector<qsizetype> next(m_offsets.begin(), m_offsets.end() - 1);
        for (int index = 0; index < int(m_boxes.size()); ++index) {
            eachBin(m_boxes[size_t(index)],
                    [this, &next, index](size_t bin) { m_entries[size_t(next[bin]++)] = index; });
        }
    }

    // The bin of a coordinate, those beyond the bins going to the bins at the edge: the bin
    // grows with the coordinate, so a box and a reach that meet meet in a bin.
    int column(double x) const
    {
        return int(std::clamp(std::floor((x - m_left) / m_side), 0.0, double(m_columns - 1)));
    }
    int row(double y) const
    {
        return int(std::clamp(std::floor((y - m_top) / m_side), 0.0, double(m_rows - 1)));
    }

    const QPainterPath m_path;
    const QTransform m_transform;
    std::once_flag m_built;
    std::vector<Box> m_boxes;
    double m_left = 0;
    double m_top = 0;
    double m_side = LeastBinSide;
    int m_columns = 1;
    int m_rows = 1;
    // The contours of bin b: m_entries[m_offsets[b]] up to m_entries[m_offsets[b + 1]].
    std::vector<qsizetype> m_offsets;
    std::vector<int> m_entries;
};

namespace {

// The squares of 32 pixels of image that hold a pixel not wholly clear, those next to one
// another along a row joined.
QList<QRect> inkedSquares(const QImage &image)
{
    constexpr int Side = 32;
    QList<QRect> inked;
    const int width = image.width();
    for (int top = 0; top < image.height(); top += Side) {
        const int bottom = std::min(image.height(), top + Side);
        int runStart = -1;
        for (int left = 0; left < width; left += Side) {
            const int right = std::min(width, left + Side);
            bool any = false;
            for (int y = top; y < bottom && !any; ++y) {
                const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                for (int x = left; x < right; ++x) {
                    if (row[x] != 0) {
                        any = true;
                        break;
                    }
                }
            }
            if (any && runStart < 0)
                runStart = left;
            if (!any && runStart >= 0) {
                inked.append(QRect(runStart, top, left - runStart, bottom - top));
                runStart = -1;
            }
        }
        if (runStart >= 0)
            inked.append(QRect(runStart, top, width - runStart, bottom - top));
    }
    return inked;
}

} // namespace

TextPictures *TextPictures::instance()
{
    // A child of the application: it goes with it, after its workers have finished.
    static QPointer<TextPictures> pictures;
    if (!pictures) {
        pictures = new TextPictures;
        pictures->setParent(QCoreApplication::instance());
    }
    return pictures;
}

TextPictures::TextPictures()
{
    m_pool.setObjectName(QStringLiteral("TextPictures"));
    // Half the cores: the estimate and the thumbnails work beside the pictures.
    m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
}

TextPictures::~TextPictures()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QSharedPointer<TextTile> TextPictures::tile(const TextTileKey &key, const QPainterPath &path,
                                            const QBrush &brush, const QPen &pen,
                                            const QTransform &linear, const QPointF &fraction,
                                            const QRect &pixels)
{
    if (const auto kept = m_kept.constFind(key); kept != m_kept.constEnd()) {
        (*kept)->lastUse = ++m_uses;
        return *kept;
    }
    if (QSharedPointer<TextTile> making = m_making.value(key).tile.toStrongRef())
        return making;
    auto tile = QSharedPointer<TextTile>::create();
    tile->fraction = fraction;
    tile->at = pixels.topLeft();
    tile->lastUse = ++m_uses;
    ++m_beingMade;
    const quint64 request = ++m_started;
    m_making.insert(key, {tile, request});
    // The outline is shared with the workers, which only read it: the bounds a path works out
    // on first asking are worked out here, before another thread can ask.
    path.boundingRect();
    path.controlPointRect();
    // One index for every fraction of a pixel: the placements of a text at one zoom share it,
    // each looking for its contours by its square moved back by its fraction.
    const TextOutlineKey outlineKey{key.content,  linear.m11(), linear.m12(), linear.m13(),
                                    linear.m21(), linear.m22(), linear.m23(), linear.dx(),
                                    linear.dy(),  linear.m33()};
    QSharedPointer<TextOutlineIndex> outline = m_outlines.value(outlineKey).toStrongRef();
    if (!outline) {
        // The entries of outlines no tile uses any more go as new ones come.
        m_outlines.removeIf([](const auto &entry) { return entry.value().isNull(); });
        outline = QSharedPointer<TextOutlineIndex>::create(path, linear);
        m_outlines.insert(outlineKey, outline);
    }
    const QWeakPointer<TextTile> wanted = tile;
    m_pool.start([this, key, request, wanted, outline, brush, pen, linear, fraction, pixels] {
        QImage image;
        // Nobody waits for a tile that went before its turn came.
        if (!wanted.toStrongRef().isNull()) {
            image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setTransform(linear
                                 * QTransform::fromTranslate(fraction.x() - pixels.left(),
                                                             fraction.y() - pixels.top()));
            painter.setRenderHint(QPainter::Antialiasing, true);
            // The contours that reach the tile, filled from the outline's own points where
            // they are what a copy of them would hold, from a copy otherwise. The outline itself
            // is never drawn: the engine keeps a converted form of a path it draws in the
            // path's shared data, which other threads read at once.
            if (brush.style() != Qt::NoBrush) {
                bool asTheyAre = true;
                const std::vector<StripFill::Contour> contours = outline->within(
                        QRectF(pixels).adjusted(-2, -2, 2, 2).translated(-fraction), asTheyAre);
                painter.setPen(Qt::NoPen);
                painter.setBrush(brush);
                if (asTheyAre) {
                    StripFill::fill(&painter, outline->path(), contours, image.rect());
                } else {
                    QPainterPath own;
                    own.setFillRule(outline->path().fillRule());
                    for (const StripFill::Contour &contour : contours)
                        StripFill::appendContour(own, outline->path(), contour.first, contour.end);
                    StripFill::fill(&painter, own, image.rect());
                }
            }
            // The outline over the fill as the engine strokes it over the fill on the canvas,
            // from a copy of the contours whose line reaches the tile.
            if (pen.style() != Qt::NoPen) {
                const double reach = 2 + std::max(1.0, pen.widthF());
                bool asTheyAre = true;
                const std::vector<StripFill::Contour> contours = outline->within(
                        QRectF(pixels).adjusted(-reach, -reach, reach, reach).translated(-fraction),
                        asTheyAre);
                QPainterPath own;
                for (const StripFill::Contour &contour : contours)
                    StripFill::appendContour(own, outline->path(), contour.first, contour.end);
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(own);
            }
        }
        QList<QRect> inked = image.isNull() ? QList<QRect>() : inkedSquares(image);
        QMetaObject::invokeMethod(
                this,
                [this, key, request, image = std::move(image), inked = std::move(inked)]() mutable {
                    finish(key, request, std::move(image), std::move(inked));
                },
                Qt::QueuedConnection);
    });
    return tile;
}

void TextPictures::finish(const TextTileKey &key, quint64 request, QImage image, QList<QRect> inked)
{
    --m_beingMade;
    const auto making = m_making.constFind(key);
    // Asked for again since: the entry is the later request's, whose worker finishes it.
    if (making == m_making.constEnd() || making->request != request) {
        emit tilesFinished();
        return;
    }
    // Gone when every item that wanted it has let it go (the text changed, the zoom moved on,
    // the item went): its pixels are dropped.
    const QSharedPointer<TextTile> tile = making->tile.toStrongRef();
    m_making.erase(making);
    if (tile && !image.isNull()) {
        tile->image = std::move(image);
        tile->inked = std::move(inked);
        tile->ready = true;
        m_kept.insert(key, tile);
        m_keptBytes += tile->image.sizeInBytes();
        const QList<TextTile::Waiting> waiting = std::exchange(tile->waiting, {});
        for (const TextTile::Waiting &entry : waiting)
            entry.waiter->tileReady(*tile, entry.widget.data(), entry.shownAt);
        keepWithinBound();
    }
    emit tilesFinished();
}

void TextPictures::dropKept()
{
    // Tiles an item still shows stay with it; only this table's hold goes.
    m_kept.clear();
    m_keptBytes = 0;
    m_outlines.removeIf([](const auto &entry) { return entry.value().isNull(); });
    m_outlines.squeeze();
}

void TextPictures::keepWithinBound()
{
    if (m_keptBytes <= KeptBytes)
        return;
    // Down to three quarters of the bound, so that the sort is paid once for many tiles.
    std::vector<std::pair<quint64, TextTileKey>> byUse;
    byUse.reserve(size_t(m_kept.size()));
    for (auto it = m_kept.cbegin(); it != m_kept.cend(); ++it)
        byUse.emplace_back(it.value()->lastUse, it.key());
    std::sort(byUse.begin(), byUse.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[use, key] : byUse) {
        if (m_keptBytes <= KeptBytes / 4 * 3)
            break;
        m_keptBytes -= m_kept.take(key)->image.sizeInBytes();
    }
}

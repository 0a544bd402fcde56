#include "textpictures.h"

#include <document/stripfill.h>

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <utility>
#include <vector>

size_t qHash(const TextTileKey &key, size_t seed)
{
    return qHashMulti(seed, key.content, key.m11, key.m12, key.m21, key.m22, key.m13, key.m23,
                      key.m33, key.dx, key.dy, key.fraction.x(), key.fraction.y(), key.colour,
                      key.square.x(), key.square.y());
}

namespace {

// The contours of path whose points (control points too) come within reach under transform.
QPainterPath contoursWithin(const QPainterPath &path, const QTransform &transform,
                            const QRectF &reach)
{
    QPainterPath within;
    within.setFillRule(path.fillRule());
    const bool projective = transform.type() == QTransform::TxProject;
    const int count = path.elementCount();
    int first = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    for (int i = 0; i <= count; ++i) {
        const bool ends = i == count || (i > first && path.elementAt(i).isMoveTo());
        if (ends) {
            if (i > first && right >= reach.left() && left <= reach.right() && bottom >= reach.top()
                && top <= reach.bottom()) {
                StripFill::appendContour(within, path, first, i);
            }
            first = i;
        }
        if (i == count)
            break;
        const QPainterPath::Element e = path.elementAt(i);
        double x = transform.m11() * e.x + transform.m21() * e.y + transform.dx();
        double y = transform.m12() * e.x + transform.m22() * e.y + transform.dy();
        if (projective) {
            // In front of the eye (the item checks): a curve seen so lies within the hull of
            // its seen control points.
            const double w = transform.m13() * e.x + transform.m23() * e.y + transform.m33();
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
    return within;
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
                                            const QBrush &brush, const QTransform &linear,
                                            const QPointF &fraction, const QRect &pixels)
{
    if (const auto kept = m_kept.constFind(key); kept != m_kept.constEnd()) {
        (*kept)->lastUse = ++m_uses;
        return *kept;
    }
    if (QSharedPointer<TextTile> making = m_making.value(key).toStrongRef())
        return making;
    auto tile = QSharedPointer<TextTile>::create();
    tile->fraction = fraction;
    tile->at = pixels.topLeft();
    tile->lastUse = ++m_uses;
    m_making.insert(key, tile);
    ++m_beingMade;
    ++m_started;
    // The outline is shared with the workers, which only read it: the bounds a path works out
    // on first asking are worked out here, before another thread can ask.
    path.boundingRect();
    path.controlPointRect();
    const QWeakPointer<TextTile> wanted = tile;
    m_pool.start([this, key, wanted, path, brush, linear, fraction, pixels] {
        QImage image;
        // Nobody waits for a tile that went before its turn came.
        if (!wanted.toStrongRef().isNull()) {
            // The contours that reach the tile: a closed contour adds nothing to the fill
            // beyond its own box. Copied, since the engine keeps a converted form of a path it
            // draws in the path's shared data, and the window's thread draws the same outline.
            const QPainterPath own = contoursWithin(
                    path, linear * QTransform::fromTranslate(fraction.x(), fraction.y()),
                    QRectF(pixels).adjusted(-2, -2, 2, 2));
            image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setTransform(linear
                                 * QTransform::fromTranslate(fraction.x() - pixels.left(),
                                                             fraction.y() - pixels.top()));
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setBrush(brush);
            StripFill::fill(&painter, own, image.rect());
        }
        QMetaObject::invokeMethod(
                this,
                [this, key, image = std::move(image)]() mutable { finish(key, std::move(image)); },
                Qt::QueuedConnection);
    });
    return tile;
}

void TextPictures::finish(const TextTileKey &key, QImage image)
{
    --m_beingMade;
    // Gone when every item that wanted it has let it go (the text changed, the zoom moved on,
    // the item went): its pixels are dropped.
    const QSharedPointer<TextTile> tile = m_making.take(key).toStrongRef();
    if (tile && !image.isNull()) {
        tile->image = std::move(image);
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

#include "vectorimagedata.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>

namespace {

// From this many points on, a thumbnail has several points to a pixel and the stroker's time
// goes by points.
constexpr int ThumbnailDetailPoints = 20000;

} // namespace

VectorImageData::VectorImageData(const QList<QPainterPath> &paths, const QColor &color)
    : m_color(color)
    , m_painterPaths(paths)
{
    for (const QPainterPath &path : paths)
        m_unitedPath.addPath(path);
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

QImage VectorImageData::createThumbnail(int size) const
{
    size = std::max(size, 1);
    const qreal x = m_boundingRect.x();
    const qreal y = m_boundingRect.y();
    const qreal w = m_boundingRect.width();
    const qreal h = m_boundingRect.height();

    const qreal larger = std::max(w, h);
    if (!(larger > 0))
        return emptyThumbnail();

    const qreal k = w > h ? 128 / w : 128 / h;
    const qreal s = size * k;
    QImage image(int(w * s + 2), int(h * s + 2), QImage::Format_ARGB32);
    image.fill(QColor(255, 255, 255, 0));

    QTransform transform;
    transform.translate(1 - x * s, 1 - y * s);
    transform.scale(s, s);

    const bool large = m_unitedPath.elementCount() >= ThumbnailDetailPoints;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_style == StrokeStyle) {
        // A pen of one pixel is drawn straight along the lines; a wider one is first outlined
        // and filled, which for a large artwork costs more than reading it.
        painter.setPen(QPen(m_color, large ? 1.0 : 1.2, Qt::SolidLine));
        painter.setBrush(QBrush(Qt::transparent, Qt::SolidPattern));
    } else {
        painter.setBrush(QBrush(m_color, Qt::SolidPattern));
        painter.setPen(QColor(Qt::transparent));
    }
    const QList<QPainterPath> paths
            = large ? atDeviceDetail(m_painterPaths, QTransform::fromScale(s, s)) : m_painterPaths;
    for (const QPainterPath &path : paths)
        painter.drawPath(transform.map(path));
    return image;
}

QList<QPainterPath> VectorImageData::atDeviceDetail(const QList<QPainterPath> &paths,
                                                    const QTransform &linear)
{
    // Units of `there` are half device pixels.
    const QTransform there = linear * QTransform::fromScale(2.0, 2.0);
    const QTransform back = there.inverted();
    QList<QPainterPath> reduced;
    reduced.reserve(paths.size());
    QPolygonF kept;
    for (const QPainterPath &path : paths) {
        QPainterPath lines;
        lines.setFillRule(path.fillRule());
        for (const QPolygonF &polygon : path.toSubpathPolygons(there)) {
            if (polygon.isEmpty())
                continue;
            kept.clear();
            kept.append(polygon.constFirst());
            for (qsizetype i = 1; i + 1 < polygon.size(); ++i) {
                const QPointF d = polygon.at(i) - kept.constLast();
                if (d.x() * d.x() + d.y() * d.y() >= 1.0)
                    kept.append(polygon.at(i));
            }
            if (polygon.size() > 1)
                kept.append(polygon.constLast());
            lines.addPolygon(back.map(kept));
        }
        reduced.append(lines);
    }
    return reduced;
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

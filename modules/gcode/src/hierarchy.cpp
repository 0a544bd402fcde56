/*
 * Wraps a polygon as a node of a tree. The polygon is held by pointer, so it must outlive the
 * node's use of it, and reversing the node changes the polygon itself.
 */
#include "hierarchy.h"

#include <QDebug>
#include <QLineF>

#include <algorithm>
#include <utility>
#include <vector>

QRectF Hierarchy::boundsOf(const QPolygonF &polygon)
{
    QRectF bounds = polygon.boundingRect();
    // A flat side is widened to 0.0002 around its place: x = 5 becomes 4.9999 to 5.0001. The width
    // is set last because setX keeps the right edge and so changes it.
    if (bounds.width() == 0.0) {
        bounds.setX(bounds.x() - 0.0001);
        bounds.setWidth(0.0002);
    }
    if (bounds.height() == 0.0) {
        bounds.setY(bounds.y() - 0.0001);
        bounds.setHeight(0.0002);
    }
    return bounds;
}

double Hierarchy::boundsArea() const
{
    const QRectF rect = bounds();
    return rect.width() * rect.height();
}

Hierarchy::Hierarchy(QPolygonF *polygon)
    : m_polygon(polygon)
{
    m_hasPoints = !polygon->isEmpty();
    if (m_hasPoints) {
        m_first = polygon->constFirst();
        const QPointF last = polygon->constLast();
        // Compared exactly, as QPointF's own == allows a tolerance. A single point counts as
        // closed.
        m_closed = m_first.x() == last.x() && m_first.y() == last.y();
    }
}

// Only the cached first point needs renewing; swapping the ends does not change whether they meet.
void Hierarchy::reverse()
{
    std::reverse(m_polygon->begin(), m_polygon->end());
    if (m_hasPoints)
        m_first = m_polygon->constFirst();
}

void Hierarchy::dump(int depth) const
{
    // Nesting comes from the drawing, so it is walked without recursion.
    std::vector<std::pair<const Hierarchy *, int>> pending{{this, depth}};
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        double length = 0.0;
        const QPolygonF &polygon = *node->m_polygon;
        for (qsizetype i = 1; i < polygon.size(); ++i)
            length += QLineF(polygon.at(i - 1), polygon.at(i)).length();
        const QString prefix
                = level == 0 ? QStringLiteral("-")
                             : QString(level * 3, QLatin1Char(' ')) + QStringLiteral("|-");
        qDebug().noquote().nospace() << prefix << node->bounds() << " / len: " << length
                                     << " / children:" << node->m_children.size();
        // Pushed in reverse, so the first child is printed first, followed by its own subtree.
        for (auto it = node->m_children.crbegin(); it != node->m_children.crend(); ++it)
            pending.emplace_back(*it, level + 1);
    }
}

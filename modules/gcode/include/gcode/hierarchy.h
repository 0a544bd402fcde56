#pragma once

#include <QList>
#include <QPolygonF>
#include <QRectF>

// One node of the containment tree of the contours of one item: which polygon lies inside
// which. Lives only inside one contour sort.
class Hierarchy
{
public:
    // polygon is not owned and must outlive the node. A straight horizontal or vertical line
    // gets a bounding rectangle widened by 0.0001 mm on each side, so that it can still lie
    // inside another rectangle.
    explicit Hierarchy(QPolygonF *polygon);

    QPolygonF *polygon() const { return m_polygon; }
    QRectF bounds() const { return m_bounds; }
    double boundsArea() const { return m_bounds.width() * m_bounds.height(); }
    // Whether the polygon has points, its first point and whether its last one is the same,
    // as they were when the node was made or as reverse() left them: the cut order reads
    // them for every contour, and on a large drawing a polygon's points are one more place in
    // memory each. The node stays as small as it was, so that all nodes of a large drawing
    // still fit in a block the allocator keeps from one sort to the next.
    bool hasPoints() const { return m_hasPoints; }
    QPointF firstPoint() const { return m_first; }
    bool isClosed() const { return m_closed; }
    // Reverses the polygon and its ends with it.
    void reverse();
    Hierarchy *parent() const { return m_parent; }
    void setParent(Hierarchy *parent) { m_parent = parent; }
    // Not owned: the list of all nodes of one sort owns them.
    QList<Hierarchy *> &children() { return m_children; }
    const QList<Hierarchy *> &children() const { return m_children; }
    // Does not set the child's parent.
    void addChild(Hierarchy *child) { m_children.append(child); }

    // Debug output of the subtree, one line per node.
    void dump(int depth) const;

private:
    QPolygonF *m_polygon = nullptr;
    QRectF m_bounds;
    QPointF m_first;
    Hierarchy *m_parent = nullptr;
    QList<Hierarchy *> m_children;
    bool m_hasPoints = false;
    bool m_closed = false;
};

#pragma once

#include <QList>
#include <QPolygonF>
#include <QRectF>

// One node of the containment tree of the contours of one item: which polygon lies inside
// which. Lives only inside one contour sort.
class Hierarchy
{
public:
    // polygon is not owned and must outlive the node.
    explicit Hierarchy(QPolygonF *polygon);

    QPolygonF *polygon() const { return m_polygon; }
    // The polygon's bounding rectangle, where a straight horizontal or vertical line is widened
    // by 0.0001 mm on each side, so that it can still lie inside another rectangle. Worked out
    // from the polygon at each call: a large drawing makes millions of nodes, and the sort keeps
    // the rectangles apart for as long as it needs them.
    QRectF bounds() const { return boundsOf(*m_polygon); }
    double boundsArea() const;
    static QRectF boundsOf(const QPolygonF &polygon);
    // Whether the polygon has points, its first point and whether its last one is the same,
    // as they were when the node was made or as reverse() left them: the cut order reads
    // them for every contour, and on a large drawing a polygon's points are one more place in
    // memory each.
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
    QPointF m_first;
    Hierarchy *m_parent = nullptr;
    QList<Hierarchy *> m_children;
    bool m_hasPoints = false;
    bool m_closed = false;
};

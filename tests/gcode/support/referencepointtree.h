/*
 * A two-dimensional search tree that splits by x and y in turn. insert descends from the root,
 * widening each box it passes, and hangs the point in the first free slot; nothing is rebalanced,
 * so insertion order fixes the shape and with it the choice between equally near points. nearest
 * uses the boxes to skip subtrees, and its caller sets used on the nodes it has consumed.
 */
#pragma once

#include <QPointF>

#include <cmath>
#include <memory>
#include <tuple>
#include <utility>

// The point tree as first written, recursive and kept small: what the fast tree and the
// contour walk must answer, ties included.
namespace reference {

struct PointNode
{
    QPointF point;
    int index = 0;
    bool used = false;
    int axis = 0;
    std::unique_ptr<PointNode> left;
    std::unique_ptr<PointNode> right;
    // The box spans this point and all points below it. Marking nodes used does not shrink it, so
    // its distance stays a lower bound for the free points inside.
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
};

inline double coordinate(const QPointF &p, int axis)
{
    return axis == 0 ? p.x() : p.y();
}

// Returns the new node.
inline PointNode *insert(std::unique_ptr<PointNode> &slot, const QPointF &point, int index,
                         int axis = 0)
{
    if (!slot) {
        slot = std::make_unique<PointNode>();
        slot->point = point;
        slot->index = index;
        slot->axis = axis;
        slot->minX = slot->maxX = point.x();
        slot->minY = slot->maxY = point.y();
        return slot.get();
    }
    PointNode &node = *slot;
    node.minX = std::min(node.minX, point.x());
    node.maxX = std::max(node.maxX, point.x());
    node.minY = std::min(node.minY, point.y());
    node.maxY = std::max(node.maxY, point.y());
    // A coordinate equal to the node's goes right, whereas nearest looks left first on equality.
    if (coordinate(point, node.axis) < coordinate(node.point, node.axis))
        return insert(node.left, point, index, (node.axis + 1) % 2);
    return insert(node.right, point, index, (node.axis + 1) % 2);
}

// Squared distance, 0 inside the box: for a box from (0, 0) to (4, 4) and the point (7, 8) it is 9
// + 16 = 25.
inline double boxDistance(const PointNode &node, const QPointF &p)
{
    const double dx = p.x() < node.minX   ? node.minX - p.x()
                      : p.x() > node.maxX ? p.x() - node.maxX
                                          : 0;
    const double dy = p.y() < node.minY   ? node.minY - p.y()
                      : p.y() > node.maxY ? p.y() - node.maxY
                                          : 0;
    return dx * dx + dy * dy;
}

inline std::pair<PointNode *, double> nearest(PointNode &node, const QPointF &p, bool skipUsed)
{
    PointNode *best = nullptr;
    double bestDistance = INFINITY;
    if (!(skipUsed && node.used)) {
        best = &node;
        const double dx = p.x() - node.point.x();
        const double dy = p.y() - node.point.y();
        bestDistance = dx * dx + dy * dy;
    }
    const bool nearIsLeft = coordinate(p, node.axis) - coordinate(node.point, node.axis) <= 0;
    PointNode *nearSide = nearIsLeft ? node.left.get() : node.right.get();
    PointNode *farSide = nearIsLeft ? node.right.get() : node.left.get();
    if (nearSide) {
        const auto answer = nearest(*nearSide, p, skipUsed);
        // Strictly smaller, so on a tie the node itself beats its near side, and the near side
        // beats the far side.
        if (!best || (std::isfinite(answer.second) && answer.second < bestDistance))
            std::tie(best, bestDistance) = answer;
    }
    if (farSide) {
        if (!best) {
            std::tie(best, bestDistance) = nearest(*farSide, p, skipUsed);
        } else if (bestDistance > boxDistance(*farSide, p)) {
            const auto answer = nearest(*farSide, p, skipUsed);
            if (std::isfinite(answer.second) && answer.second < bestDistance)
                std::tie(best, bestDistance) = answer;
        }
    }
    return {best, bestDistance};
}

} // namespace reference

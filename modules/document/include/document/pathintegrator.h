#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>

// Joins the open pieces of a path end to end where their ends meet, so that a drawing made of
// loose segments is cut as whole contours.
class PathIntegrator
{
public:
    // One open subpath, starting with its move.
    struct Piece
    {
        QPainterPath path;
        QPointF start;
        QPointF end;
    };

    // The chains grown from the subpaths of path, each closed when its own ends meet, in the
    // order they were finished (the first grows from the last subpath). Two ends meet when
    // they are at most tolerance apart. Runs in about linear time wherever the pieces lie,
    // spread over the drawing or on one another: ends are found through a grid of cells of
    // the tolerance's size, and ends that coincide are weighed together. steps, if given, is
    // set to the steps taken to find the pieces that meet (groups of ends weighed, searches'
    // probes, taken pieces skipped), a measure of the work that does not depend on the clock.
    static QPainterPath integrate(const QPainterPath &path, double tolerance,
                                  qint64 *steps = nullptr);
    // The first form applied to each path.
    static QList<QPainterPath> integrate(const QList<QPainterPath> &paths, double tolerance);
};

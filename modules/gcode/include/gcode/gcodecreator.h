#pragma once

#include <gcode/gcode.h>
#include <gcode/gcodeconfig.h>
#include <gcode/hierarchy.h>

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <span>

// The steps of G-code generation that the three dialect writers share. Static operations only.
class GCodeSink;
class GraphicData;
class PlacementSnapshot;
class Project;

class GCodeCreator
{
public:
    GCodeCreator() = delete;

    // The job of every placement of the document, in the configured dialect. Reads a snapshot
    // of the document, so it must be called on the thread that owns the document; a worker
    // takes the snapshot overload with a snapshot made there.
    static GCode create(const GCodeConfig &config, const Project *project);
    static GCode create(const GCodeConfig &config, const PlacementSnapshot &snapshot);
    // Orders the placements and hands them to the writer of config.version(); an unknown
    // dialect gives a job without lines.
    static GCode create(const GCodeConfig &config, const QList<GraphicData *> &placements);
    // The job of the document kept as its text alone (GCode::fromText), for sending and
    // saving: the lines of the two serial dialects go straight into the text; the controller
    // board's job, whose header needs all of it, is made whole and then joined. Must be called
    // on the thread that owns the document.
    static GCode createText(const GCodeConfig &config, const Project *project);
    // The same job written into sink as it is made, so that it never stands whole in memory
    // unless the sink keeps it. Returns false when the sink stopped the job before its end.
    static bool write(const GCodeConfig &config, const PlacementSnapshot &snapshot,
                      GCodeSink &sink);
    static bool write(const GCodeConfig &config, const QList<GraphicData *> &placements,
                      GCodeSink &sink);

    // Item by item in process order, placements of one item by a nearest-neighbour walk.
    // Placements without an item, or whose item has a negative order, are left out.
    static QList<GraphicData *> sortSameSymbolItems(const QList<GraphicData *> &placements);
    // Starts at the placement nearest the origin, then always goes to the nearest remaining
    // one (Manhattan distance of the bounding-rectangle centres; ties go to the earlier one).
    static QList<GraphicData *> sortByGreedyAlgorithm(const QList<GraphicData *> &placements);

    // Contour order of one stroke item: every polygon after all polygons inside it, siblings
    // by a nearest-endpoint walk from (0, 0) that may reverse a polygon to enter it at its
    // nearer end. Polygons are reversed in place before the list is replaced, so the list must
    // not be shared with anything that relies on the old order. Calls run one at a time in
    // the whole process.
    static void sortByHierarchy(QList<QPolygonF> &polygons);
    // The same, where polygons may look at points of store that they do not own (Qt's raw
    // data): a polygon of store that the walk turns round is turned round there, where a
    // polygon that looks at points would otherwise take a copy of them first.
    static void sortByHierarchy(QList<QPolygonF> &polygons, std::span<QPointF> store);
    // Reorders sibling nodes by the nearest-endpoint walk, then the children of each.
    static void sortBySeekTime(QList<Hierarchy *> &nodes);
    // The subtree of top in cut order: each child's cut order, then top itself.
    static QList<Hierarchy *> getHierarchyListByCutOrder(Hierarchy *top);
    // Equality on a 0.01 mm grid, with which the stroke writers drop repeated points.
    static bool compareQPointF(const QPointF &a, const QPointF &b);

    // Straight edges of the fill outline of path, overlaps and self-intersections removed by
    // its fill rule through Qt's path clipper, mapped by transform. The scan lines below do
    // not go through it: the clipper's cost grows much faster than the outline.
    static QList<QLineF> toSimpledLinesForFill(const QPainterPath &path,
                                               const QTransform &transform);
    // One list of crossing points per scan line, in engraving order; consecutive points pair
    // up into stretches inside the shape by the path's fill rule, stretches that meet joined
    // into one. A pitch that is not positive, or too fine to move a line at all, gives no scan
    // lines.
    static QList<QList<QPointF>> createHorizontalHatchPoints(const QPainterPath &path,
                                                             const QTransform &transform,
                                                             QRectF rect, double pitch,
                                                             bool topToBottom);
    static QList<QList<QPointF>> createVerticalHatchPoints(const QPainterPath &path,
                                                           const QTransform &transform, QRectF rect,
                                                           double pitch, bool leftToRight);
    // Crossings of one scan line with edges, sorted along the line. A line through a corner of
    // the outline is moved by 0.0001 mm first, so that the corner is not counted twice.
    static QList<QPointF> findCrossPointsHorizontalLine(QLineF line,
                                                        const QList<const QLineF *> &edges);
    static QList<QPointF> findCrossPointsVerticalLine(QLineF line,
                                                      const QList<const QLineF *> &edges);
};

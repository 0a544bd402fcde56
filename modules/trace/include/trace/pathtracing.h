#pragma once

#include "tracetypes.h"

#include <QPointF>

// Second stage of the tracer: walks the edge-node layers into closed outlines on the pixel-corner
// grid (y downwards), replaces their points by step midpoints, and fits lines and quadratic
// curves to them. Free functions without state; pathscan changes the layer it is given.
namespace ImageTracer {

// Outlines with fewer points than minPathPoints are dropped. The walked nodes are cleared in the
// layer, so a second scan of the same layer finds nothing. A walk that meets a node no layer of
// colorquantization can hold is abandoned, and its outline dropped.
QList<Path> pathscan(QList<QList<int>> &layer, int minPathPoints);
QList<QList<Path>> batchpathscan(QList<QList<QList<int>>> &layers, int minPathPoints);

// Strict on all four sides; boxes are smallest x, smallest y, largest x, largest y.
bool boundingboxincludes(const QList<int> &outer, const QList<int> &inner);
// Even-odd rule; an empty polygon contains nothing.
bool pointinpoly(const QPointF &point, const QList<QPointF> &polygon);
// Direction code 0..7 of the step, anticlockwise from "right" with y downwards; 8 for no step.
int getdirection(double x1, double y1, double x2, double y2);
bool testrightangle(const Path &path, int i1, int i2, int i3, int i4, int i5);

QList<InterPath> internodes(const QList<Path> &paths, const TraceOptions &options);
QList<QList<InterPath>> batchinternodes(const QList<QList<Path>> &layers,
                                        const TraceOptions &options);

// Segments fitted to the nodes from start to end (wrapping past the last node). Nothing for a
// start or end outside the nodes or for end equal to start.
QList<TraceSegment> fitseq(const InterPath &path, double lineThreshold, double curveThreshold,
                           int start, int end);
TracedPath tracepath(const InterPath &path, double lineThreshold, double curveThreshold);
QList<TracedPath> batchtracepaths(const QList<InterPath> &paths, double lineThreshold,
                                  double curveThreshold);
QList<QList<TracedPath>> batchtracelayers(const QList<QList<InterPath>> &layers,
                                          double lineThreshold, double curveThreshold);

} // namespace ImageTracer

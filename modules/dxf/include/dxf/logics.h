#pragma once

#include "dxf/entities.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QVector3D>

#include <functional>
#include <utility>

// Block expansion and the drawing of single entities as SVG elements. Coordinates stay in the
// drawing's own y-up frame; the document writer (utils.h) mirrors them once for the whole page.
namespace dxf {

// What every drawing function returns: the entity's box in drawing coordinates and the SVG
// element that draws it (empty when the entity is not drawn).
struct BoundsAndElement
{
    BoundingBox box;
    QString element;
};

// Limits of block expansion. A drawing whose blocks insert each other in a long chain or fan
// out exponentially would otherwise make the expansion run out of stack or memory. The count
// is of the copies made out of blocks; the drawing's own entities are bounded by its file.
inline constexpr int MaxInsertNesting = 32;
inline constexpr qsizetype MaxExpandedRecords = 1'000'000;

// Every drawable entity of the tree as a new record, with the INSERTs replaced in place by
// copies of their blocks' entities, each carrying its chain of placements. The blocks are the
// tree's own; an INSERT of a missing block, or of a block already being expanded on the way
// to it, contributes nothing. Expansion stops at MaxInsertNesting levels and after
// MaxExpandedRecords copies.
EntityList denormalize(const DxfTree &tree);

// The same expansion, handing each new record to recordMade in order instead of collecting
// them, so a caller can draw and drop one record at a time.
void forEachDenormalized(const DxfTree &tree, const std::function<void(EntityPtr)> &recordMade);

// Wraps the element in one matrix group per placement, outermost first, and carries the box
// through the same placements. A box of zero size comes back invalid and zero.
BoundsAndElement transformBoundingBoxAndElement(const BoundingBox &box, const QString &element,
                                                const QList<Transform> &transforms);

// Mirrors box and element in x when the entity's extrusion z is exactly -1.
BoundsAndElement addFlipXIfApplicable(const Entity *e, BoundingBox box, QString element);

// Circles, arcs, ellipses and polylines.
BoundsAndElement circle(const Entity *e);
BoundsAndElement arc(const Entity *e);
BoundsAndElement ellipse(const Entity *e);
BoundsAndElement ellipseOrArc(double cx, double cy, double majorX, double majorY, double axisRatio,
                              double startAngle, double endAngle);
BoundingBox bboxEllipseOrArc(double cx, double cy, double majorX, double majorY, double axisRatio,
                             double startAngle, double endAngle);
QPointF rotate(const QPointF &p, double angle);
// The straight segments of a LINE, LWPOLYLINE, POLYLINE or sampled SPLINE. For a SPLINE whose
// knots do not fit its control points these throw like bSpline below.
BoundsAndElement polyline(const Entity *e);
QList<QPointF> entityToPolyline(const Entity *e);
// The points strictly between the ends of a bulged segment, one every resolution degrees of
// the arc. Coincident ends have no arc and give no points.
QList<QPointF> createArcForLWPolyine(const QPointF &from, const QPointF &to, const double &bulge,
                                     int resolution);

// Splines. Control points and knots after knot insertion.
using PiecewiseBezier = std::pair<QList<QVector3D>, QList<double>>;

// The functions that may fail throw a QString with the reason. entityToBoundsAndElement
// (utils.h) catches it: a failed Bézier form falls back to a sampled polyline, a failed
// sampling leaves the spline out, and nothing leaves the converter.
BoundsAndElement bezier(const Spline *s);
PiecewiseBezier toPiecewiseBezier(int k, const QList<QVector3D> &controlPoints,
                                  const QList<double> &knots);
void checkPinned(int k, const QList<double> &knots);
QList<double> computeInsertions(int k, const QList<double> &knots);
int multiplicity(const QList<double> &knots, int index);
PiecewiseBezier insertKnot(int k, const QList<QVector3D> &controlPoints, const QList<double> &knots,
                           double u);
QList<QString> piecewiseToPaths(int k, const QList<double> &knots,
                                const QList<QVector3D> &controlPoints);
QList<QPointF> interpolateBSpline(const QList<QVector3D> &controlPoints, int degree,
                                  const QList<double> &knots, int samples);
QPointF bSpline(double t, int degree, const QList<QPointF> &points, const QList<double> &knots,
                const QList<double> &weights);

// Number text of every element: fixed notation, seven digits after the point.
QString numberText(double value);

} // namespace dxf

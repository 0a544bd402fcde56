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
// is of the copies made out of blocks and of the places of array INSERTs (an array of an empty
// block still costs a step per place); the drawing's own entities are bounded by its file.
inline constexpr int MaxInsertNesting = 32;
inline constexpr qsizetype MaxExpandedRecords = 1'000'000;

// Every drawable entity of the tree as a new record, with the INSERTs replaced in place by
// copies of their blocks' entities, each carrying its chain of placements. The blocks are the
// tree's own; an INSERT of a missing block, or of a block already being expanded on the way
// to it, contributes nothing. Expansion stops at MaxInsertNesting levels and after
// MaxExpandedRecords copies.
EntityList denormalize(const DxfTree &tree);

// The same expansion, handing each new record to recordMade in order instead of collecting
// them, so a caller can draw and drop one record at a time; recordMade returns false to stop
// the expansion there. Returns false when a limit of the expansion left something out.
bool forEachDenormalized(const DxfTree &tree, const std::function<bool(EntityPtr)> &recordMade);

// Wraps the element in one matrix group per placement, outermost first, and carries the box
// through the same placements. A box of zero size comes back invalid and zero.
BoundsAndElement transformBoundingBoxAndElement(const BoundingBox &box, const QString &element,
                                                const QList<Transform> &transforms);

// Mirrors box and element in x when the entity's extrusion z is exactly -1.
BoundsAndElement addFlipXIfApplicable(const Entity *e, BoundingBox box, QString element);

// Thrown by the drawing functions that take a byte budget when the element would not fit in
// it, before it is made: an entity of a hostile file can otherwise ask for gigabytes.
struct OutputLimitReached
{};

// Circles, arcs, ellipses and polylines. A circle, an arc, a LWPOLYLINE and a 2-D POLYLINE
// with extrusion (0, 0, -1) are seen from below and mirrored in x; an ELLIPSE is given in
// world coordinates and only runs the other way round.
BoundsAndElement circle(const Entity *e);
BoundsAndElement arc(const Entity *e);
BoundsAndElement ellipse(const Entity *e);
BoundsAndElement ellipseOrArc(double cx, double cy, double majorX, double majorY, double axisRatio,
                              double startAngle, double endAngle);
BoundingBox bboxEllipseOrArc(double cx, double cy, double majorX, double majorY, double axisRatio,
                             double startAngle, double endAngle);
QPointF rotate(const QPointF &p, double angle);
// The straight segments of a LINE, LWPOLYLINE, POLYLINE or sampled SPLINE. For a SPLINE whose
// knots do not fit its control points these throw like bSpline below. maxBytes (negative: no
// limit) is the longest element the caller takes; a longer one throws OutputLimitReached.
BoundsAndElement polyline(const Entity *e, qsizetype maxBytes = -1);
// maxPoints (negative: no limit): more points throw OutputLimitReached.
QList<QPointF> entityToPolyline(const Entity *e, qsizetype maxPoints = -1);
// The points strictly between the ends of a bulged segment, one every resolution degrees of
// the arc. Coincident ends have no arc and give no points.
QList<QPointF> createArcForLWPolyine(const QPointF &from, const QPointF &to, const double &bulge,
                                     int resolution);

// Splines. A spline of a higher degree than CAD programs make is left out: each of its samples
// would cost the square of the degree. The Bézier form of a spline that needs more insertions
// times control points than MaxKnotInsertionWork is not made; the spline is sampled instead.
inline constexpr int MaxSplineDegree = 32;
inline constexpr double MaxKnotInsertionWork = 2e8;

// Control points and knots after knot insertion.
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
// samples + 1 points per knot span. weights: one per control point for a rational spline,
// otherwise empty. maxPoints (negative: no limit): more points throw OutputLimitReached.
QList<QPointF> interpolateBSpline(const QList<QVector3D> &controlPoints, int degree,
                                  const QList<double> &knots, int samples,
                                  const QList<double> &weights = {}, qsizetype maxPoints = -1);
QPointF bSpline(double t, int degree, const QList<QPointF> &points, const QList<double> &knots,
                const QList<double> &weights);
// True when the spline's weights change its shape: one positive finite weight per control
// point, not all equal. Other weights are not usable and the spline is drawn without them.
bool isRational(const Spline *s);
// The smooth cubic curve through the fit points of a spline that has no control points (the
// tangents at its ends as the file gives them), as one "C" path per pair of neighbours, in a
// group like bezier's. Fewer than two fit points give the empty element.
BoundsAndElement fitPointSpline(const Spline *s);

// Number text of every element: fixed notation, seven digits after the point.
QString numberText(double value);

} // namespace dxf

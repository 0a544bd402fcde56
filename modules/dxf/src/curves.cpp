/*
 * Draws circles, arcs, ellipses and polyline-like entities as SVG elements, each returned with a
 * box computed from the same geometry. Shapes are worked out in the entity's own frame, then
 * mirrored where that applies, and last carried through the placements in transforms. Arcs and
 * ellipses share ellipseOrArc, which takes its box from bboxEllipseOrArc; polyline gets its points
 * from entityToPolyline, which fills bulged segments through createArcForLWPolyine. Nothing is
 * kept between calls. The entity functions cast without a check, so the caller must already have
 * chosen the function by entityType.
 */
#include "dxf/logics.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace dxf {

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double TwoPi = 2 * Pi;

// Adds whole turns to angle until it is above floor (or not below it, when orEqual). An angle
// read from a file can be so far off that adding one turn at a time would take forever, or so
// large that a turn is lost in its rounding: far values first jump close to floor, and an
// angle that still does not get there ends on floor itself.
double raiseByTurns(double angle, double floor, bool orEqual)
{
    // A non-finite value comes back unchanged, because no number of turns would bring it to floor.
    if (!std::isfinite(angle) || !std::isfinite(floor))
        return angle;
    auto below = [&](double a) {
        return orEqual ? a < floor : a <= floor;
    };
    // Subtracting one turn from the jump lands one to two turns short of floor, so the loop below
    // still takes the last steps and the orEqual rule decides where they end.
    if (floor - angle > 1000 * TwoPi)
        angle += (std::floor((floor - angle) / TwoPi) - 1) * TwoPi;
    for (int turns = 0; turns < 10000 && below(angle); ++turns)
        angle += TwoPi;
    // When floor itself is not an allowed result, the fallback is one whole turn above it.
    if (below(angle))
        angle = orEqual ? floor : floor + TwoPi;
    return angle;
}

QPointF xy(const Vertex &v)
{
    return QPointF(v.x, v.y);
}

// Start and end parameters that make the whole ellipse, within the rounding of values read in
// single precision.
bool isFullTurn(double startAngle, double endAngle)
{
    // Equal angles count as a whole turn, and so does an end one turn above the start: 0 and
    // 6.2831855 give d + TwoPi of about -2e-7. A start one turn above the end does not.
    const double d = startAngle - endAngle;
    return std::abs(d) < 1e-5 || (d < 0 && std::abs(d + TwoPi) < 1e-5);
}

// The mirror belongs to the entity's own frame, so it must be applied before the INSERT
// placements; swapping the two would mirror the placements' offsets as well.
BoundsAndElement placed(const Entity *e, const BoundsAndElement &drawn)
{
    const BoundsAndElement flipped = addFlipXIfApplicable(e, drawn.box, drawn.element);
    return transformBoundingBoxAndElement(flipped.box, flipped.element, e->transforms);
}

} // namespace

BoundsAndElement circle(const Entity *e)
{
    const auto *c = static_cast<const Circle *>(e);
    BoundsAndElement drawn;
    drawn.box.expandByPoint(QPointF(c->x - c->r, c->y - c->r));
    drawn.box.expandByPoint(QPointF(c->x + c->r, c->y + c->r));
    drawn.element = QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" />")
                            .arg(numberText(c->x), numberText(c->y), numberText(c->r));
    return placed(e, drawn);
}

BoundsAndElement arc(const Entity *e)
{
    const auto *a = static_cast<const Arc *>(e);
    // A circular arc is an ellipse with its major axis (r, 0) and ratio 1. The angles must be in
    // radians here, as they go straight into std::cos and std::sin.
    return placed(e, ellipseOrArc(a->x, a->y, a->r, 0, 1, a->startAngle, a->endAngle));
}

BoundsAndElement ellipse(const Entity *e)
{
    const auto *l = static_cast<const Ellipse *>(e);
    // Centre and major axis are world coordinates already: nothing is mirrored. Seen from
    // below (extrusion z -1) the parameter runs clockwise, so the arc from start to end is the
    // counter-clockwise one from -end to -start; a whole ellipse looks the same both ways.
    const bool reversed = l->extrusionZ == -1 && !isFullTurn(l->startAngle, l->endAngle);
    // With z -1, parameters 0.5 to 2 are drawn as -2 to -0.5. Swapping the ends along with the
    // signs keeps the arc running counter-clockwise, which ellipseOrArc assumes.
    const BoundsAndElement drawn
            = reversed ? ellipseOrArc(l->x, l->y, l->majorX, l->majorY, l->axisRatio, -l->endAngle,
                                      -l->startAngle)
                       : ellipseOrArc(l->x, l->y, l->majorX, l->majorY, l->axisRatio, l->startAngle,
                                      l->endAngle);
    return transformBoundingBoxAndElement(drawn.box, drawn.element, e->transforms);
}

BoundsAndElement ellipseOrArc(double cx, double cy, double majorX, double majorY, double axisRatio,
                              double startAngle, double endAngle)
{
    const double rx = std::sqrt(majorX * majorX + majorY * majorY);
    const double ry = axisRatio * rx;
    // The two minus signs cancel, leaving the counter-clockwise angle of the major axis. It stays
    // in radians for rotate; the SVG text needs degrees.
    const double rotation = -std::atan2(-majorY, majorX);
    const double rotationDegrees = rotation / Pi * 180;

    BoundsAndElement result;
    result.box = bboxEllipseOrArc(cx, cy, majorX, majorY, axisRatio, startAngle, endAngle);

    // SVG draws nothing for an arc command whose two ends coincide, so a whole turn needs an
    // ellipse element.
    if (isFullTurn(startAngle, endAngle)) {
        result.element
                = QStringLiteral("<g transform=\"rotate(%1 %2, %3)\">\n")
                          .arg(numberText(rotationDegrees), numberText(cx), numberText(cy))
                  + QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" />\n")
                            .arg(numberText(cx), numberText(cy), numberText(rx), numberText(ry))
                  + QLatin1StringView("</g>");
        return result;
    }

    const QPointF centre(cx, cy);
    // The angles are ellipse parameters, so each end is found on the unrotated ellipse around the
    // origin, then turned and moved to the centre.
    const QPointF start
            = centre
              + rotate(QPointF(rx * std::cos(startAngle), ry * std::sin(startAngle)), rotation);
    const QPointF end
            = centre + rotate(QPointF(rx * std::cos(endAngle), ry * std::sin(endAngle)), rotation);
    // An end below the start lies past the zero angle and gets one turn: 270 to 45 degrees spans
    // 135, so the large-arc flag is 0. The sweep flag in the path is fixed at 1, towards growing
    // angles.
    const double span = (startAngle > endAngle ? endAngle + TwoPi : endAngle) - startAngle;
    const QString largeArc = span >= Pi ? QStringLiteral("1") : QStringLiteral("0");
    const QString pathData
            = QStringLiteral("M %1 %2 A %3 %4 %5 %6 1 %7 %8")
                      .arg(numberText(start.x()), numberText(start.y()), numberText(rx),
                           numberText(ry), numberText(rotationDegrees), largeArc,
                           numberText(end.x()), numberText(end.y()));
    result.element = QStringLiteral("<path d=\"") + pathData + QStringLiteral("\" />");
    return result;
}

BoundingBox bboxEllipseOrArc(double cx, double cy, double majorX, double majorY, double axisRatio,
                             double startAngle, double endAngle)
{
    // The start is made non-negative and the end strictly greater, so equal angles cover a whole
    // turn. For 270 to 45 degrees the end becomes 405.
    startAngle = raiseByTurns(startAngle, 0, true);
    endAngle = raiseByTurns(endAngle, startAngle, false);

    QList<double> candidates;
    // An ellipse along an axis has its extremes at the quarter turns; handling it apart also
    // avoids dividing by a zero component below.
    if (std::abs(majorX) < 1e-12 || std::abs(majorY) < 1e-12) {
        for (int i = 0; i < 4; ++i)
            candidates.append(i * 0.5 * Pi);
    } else {
        // These are the parameters where the derivative of x (a0) and of y (a1) is zero; the
        // opposite extremes lie half a turn away. Subtracting Pi makes them all negative, which
        // matters because raiseByTurns can only raise an angle to its first place after the start.
        const double a0 = std::atan(-majorY * axisRatio / majorX) - Pi;
        const double a1 = std::atan(axisRatio * majorX / majorY) - Pi;
        candidates = {a0, a1, a0 - Pi, a1 - Pi};
    }

    QList<double> parameters;
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        // Only extremes inside the arc may widen the box. For a unit circle from 270 to 405
        // degrees, 0 becomes 360 and 270 stays, while 90 and 180 become 450 and 540 and drop out;
        // with the ends the box runs from (0, -1) to (1, 0.707).
        const double t = raiseByTurns(*it, startAngle, true);
        if (!(t > endAngle))
            parameters.append(t);
    }
    parameters.append(startAngle);
    parameters.append(endAngle);

    BoundingBox box;
    for (double t : std::as_const(parameters)) {
        const double c = std::cos(t);
        const double s = std::sin(t);
        box.expandByPoint(QPointF(cx + majorX * c - axisRatio * majorY * s,
                                  cy + majorY * c + axisRatio * majorX * s));
    }
    return box;
}

QPointF rotate(const QPointF &p, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return QPointF(p.x() * c - p.y() * s, p.x() * s + p.y() * c);
}

BoundsAndElement polyline(const Entity *e, qsizetype maxBytes)
{
    // Every point takes at least "L0.0000000,0.0000000".
    constexpr qsizetype ShortestPoint = 20;
    // The byte budget becomes a point limit that stops the sampling early: 2000 bytes allow at
    // most 100 points.
    const QList<QPointF> points = entityToPolyline(e, maxBytes < 0 ? -1 : maxBytes / ShortestPoint);
    BoundingBox box;
    QString pathData;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF &p = points[i];
        box.expandByPoint(p);
        pathData += (i == 0 ? u'M' : u'L') + numberText(p.x()) + u',' + numberText(p.y());
        // Longer numbers can pass the point limit and still exceed the budget, so the text itself
        // is measured as it grows.
        if (maxBytes >= 0 && pathData.size() > maxBytes)
            throw OutputLimitReached();
    }
    BoundsAndElement drawn{box, QStringLiteral("<path d=\"") + pathData + QStringLiteral("\" />")};
    // The vertices of a LWPOLYLINE and of a 2-D POLYLINE lie in the plane seen along their
    // extrusion, as those of a circle do.
    const bool planar = e->entityType() == EntityType::LWPolyline
                        || (e->entityType() == EntityType::Polyline
                            && !static_cast<const Polyline *>(e)->polyline3d);
    if (planar)
        drawn = addFlipXIfApplicable(e, drawn.box, drawn.element);
    return transformBoundingBoxAndElement(drawn.box, drawn.element, e->transforms);
}

QList<QPointF> entityToPolyline(const Entity *e, qsizetype maxPoints)
{
    switch (e->entityType()) {
    case EntityType::Line: {
        const auto *l = static_cast<const Line *>(e);
        return {QPointF(l->start.x(), l->start.y()), QPointF(l->end.x(), l->end.y())};
    }
    case EntityType::Polyline: {
        const auto *p = static_cast<const Polyline *>(e);
        // The vertices of a mesh do not form one path, so it gives no points.
        if (p->polygonMesh || p->polyfaceMesh)
            return {};
        break;
    }
    case EntityType::LWPolyline:
        break;
    case EntityType::Spline: {
        const auto *s = static_cast<const Spline *>(e);
        return interpolateBSpline(s->controlPoints, s->degree, s->knots, 25,
                                  isRational(s) ? s->weights : QList<double>(), maxPoints);
    }
    default:
        return {};
    }

    // Both polyline kinds arrive here, so this cast relies on Polyline deriving from LWPolyline.
    const auto *p = static_cast<const LWPolyline *>(e);
    if (p->vertices.isEmpty()) {
        qWarning("Polyline entity with no vertices");
        return {};
    }
    QList<Vertex> vertices = p->vertices;
    // Repeating the first vertex makes the closing segment an ordinary one, using the bulge of the
    // last vertex. The append works on a local list, so the record is unchanged.
    if (p->closed)
        vertices.append(vertices.first());
    const qsizetype n = vertices.size();
    if (n < 2)
        return {};

    QList<QPointF> points;
    points.reserve(n);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        points.append(xy(vertices[i]));
        const double bulge = vertices[i].bulge;
        // The arc excludes both ends, which this loop and the append after it supply, so no vertex
        // appears twice.
        if (!(bulge == 0))
            points += createArcForLWPolyine(xy(vertices[i]), xy(vertices[i + 1]), bulge, 5);
        if (maxPoints >= 0 && points.size() > maxPoints)
            throw OutputLimitReached();
    }
    points.append(xy(vertices[n - 1]));
    return points;
}

QList<QPointF> createArcForLWPolyine(const QPointF &from, const QPointF &to, const double &bulge,
                                     int resolution)
{
    // A bulge is the tangent of a quarter of the arc's angle: 1 gives a half circle, 0.4142 a
    // quarter. A negative bulge runs clockwise, so the ends are swapped, the arc is computed
    // counter-clockwise and the points are reversed at the end.
    const double theta = 4 * std::atan(std::abs(bulge));
    const QPointF a = bulge >= 0 ? from : to;
    const QPointF b = bulge >= 0 ? to : from;

    const QPointF h = a - b;
    const double chord = std::hypot(h.x(), h.y());
    // Coincident ends (or a bulge that is no number) define no circle.
    if (!(chord > 0) || !std::isfinite(chord) || !std::isfinite(theta) || resolution <= 0)
        return {};
    const QPointF mid = b + 0.5 * h;
    const QPointF u = h / chord;
    const double quarter = std::cos(Pi / 2);
    const QPointF n(u.x() * quarter - u.y(), u.y() * quarter + u.x());
    const double dist = std::abs(0.5 * chord / std::tan(theta / 2));
    // The centre lies on the chord's perpendicular bisector, to the left of the way from a to b up
    // to a half circle and to the right beyond it. From (1, 0) to (0, 1) with bulge 0.4142, mid is
    // (0.5, 0.5), dist 0.707 and the centre (0, 0).
    const QPointF centre = theta < Pi ? mid - dist * n : mid + dist * n;

    const QPointF ra = a - centre;
    const QPointF rb = b - centre;
    const double radius = std::hypot(ra.x(), ra.y());
    const double angleA = std::atan2(ra.y(), ra.x()) * 180 / Pi;
    double angleB = std::atan2(rb.y(), rb.x()) * 180 / Pi;
    // std::atan2 jumps at 180 degrees; the added turn keeps b after a, as with 170 and -100, which
    // becomes 260.
    if (angleA > angleB)
        angleB += 360;
    // This must precede the conversions to int below, which are undefined for non-finite values.
    if (!std::isfinite(radius) || !std::isfinite(angleA) || !std::isfinite(angleB))
        return {};

    // Both angles lie within [-180, 540], so the steps stay a few dozen.
    const int first = resolution * (int(std::floor((angleA + 1e-6) / resolution)) + 1);
    // Points sit on whole multiples of resolution, not at steps counted from the start. The 1e-6
    // tolerance keeps an end that falls on a multiple from being repeated: 0 to 90 degrees in
    // steps of 5 gives 5 to 85, 17 points.
    const int last = resolution * (int(std::ceil((angleB - 1e-6) / resolution)) - 1);
    QList<QPointF> points;
    for (int g = first; g <= last; g += resolution) {
        const double r = g * Pi / 180;
        points.append(centre + radius * QPointF(std::cos(r), std::sin(r)));
    }
    if (bulge < 0)
        std::reverse(points.begin(), points.end());
    return points;
}

} // namespace dxf

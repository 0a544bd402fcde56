/*
 * Builds typed drawing entities from the code/value pairs of single records. Each pair constructor
 * walks its list once, in order, and keeps the codes its type understands; what is left over
 * generally goes to asignCommon, which sets properties such as layer and colour. A code has
 * meaning only within its type: 42 is a bulge for a vertex, a scale for an insert and an end angle
 * for an ellipse. A repeated scalar code overwrites the earlier value, while point and knot lists
 * grow in file order. Entity::deepCopy depends on the kind number that these constructors set, and
 * BoundingBox grows separately, point by point.
 */
#include "dxf/entities.h"

#include <algorithm>

namespace dxf {

namespace {

constexpr double Pi = 3.141592653589793;

// A value that cannot be converted gives 0, so a malformed coordinate becomes 0 and the rest of
// the record is still read.
double number(const QVariant &value)
{
    return value.toDouble();
}

// QVector3D stores floats, so about seven significant digits survive: 1234567.89 is held as
// 1234567.875.
float single(const QVariant &value)
{
    return float(value.toDouble());
}

// Unconvertible text gives 0, which the flag codes then read as visible, not in paper space and
// not closed.
int integer(const QVariant &value)
{
    return value.toInt();
}

QString text(const QVariant &value)
{
    return value.toString();
}

// Dividing first gives the fraction of a half turn: 90 / 180 * Pi is about 1.571.
double degreesToRadians(double degrees)
{
    return degrees / 180 * Pi;
}

// MText tests only the keys of this map, to decide which codes it passes over; the names are not
// read in its constructor.
QMap<int, QString> makeSimpleCodes()
{
    QMap<int, QString> codes{
            {10, QStringLiteral("x")},
            {20, QStringLiteral("y")},
            {30, QStringLiteral("z")},
            {40, QStringLiteral("nominalTextHeight")},
            {41, QStringLiteral("refRectangleWidth")},
            {71, QStringLiteral("attachmentPoint")},
            {72, QStringLiteral("drawingDirection")},
            {7, QStringLiteral("styleName")},
            {11, QStringLiteral("xAxisX")},
            {21, QStringLiteral("xAxisY")},
            {31, QStringLiteral("xAxisZ")},
            {42, QStringLiteral("horizontalWidth")},
            {43, QStringLiteral("verticalHeight")},
            {73, QStringLiteral("lineSpacingStyle")},
            {44, QStringLiteral("lineSpacingFactor")},
            {90, QStringLiteral("backgroundFill")},
            {45, QStringLiteral("fillBoxStyle")},
            {63, QStringLiteral("bgFillColor")},
            {441, QStringLiteral("bgFillTransparency")},
            {75, QStringLiteral("columnType")},
            {76, QStringLiteral("columnCount")},
            {78, QStringLiteral("columnFlowReversed")},
            {79, QStringLiteral("columnAutoheight")},
            {48, QStringLiteral("columnWidth")},
            {49, QStringLiteral("columnGutter")},
            {50, QStringLiteral("columnHeights")},
    };
    // Adds 420 to 429 and 430 to 439, so 423 maps to bgColorRGB3 and 433 to bgColorName3. Code 441
    // lies outside both runs and has its own entry above.
    for (int n = 0; n < 10; ++n) {
        codes.insert(420 + n, QStringLiteral("bgColorRGB") + QString::number(n));
        codes.insert(430 + n, QStringLiteral("bgColorName") + QString::number(n));
    }
    return codes;
}

// Corner i of a SOLID or 3DFACE takes codes 10+i, 20+i and 30+i. Returns false for any other
// code.
bool assignCorner(QList<Vertex> &corners, int code, const QVariant &value)
{
    // The last digit picks the corner and the tens digit the axis: 23 splits into corner 3 and
    // axis 2, which sets y of the fourth corner.
    const int corner = code % 10;
    // The range test is needed because the last digit alone would let 62 pass as corner 2 and 210
    // as corner 0. The size test keeps the index inside the caller's list, which is never extended
    // here.
    if (corner > 3 || code < 10 || code > 33 || corner >= corners.size())
        return false;
    Vertex &v = corners[corner];
    switch (code / 10) {
    case 1:
        v.x = number(value);
        return true;
    case 2:
        v.y = number(value);
        return true;
    case 3:
        v.z = number(value);
        return true;
    }
    return false;
}

} // namespace

// Filled during static initialisation, so an MText must not be built by a static initialiser
// elsewhere, which could run before this map is ready.
const QMap<int, QString> simpleCodes = makeSimpleCodes();

// Receives the codes a constructor did not claim itself, and ignores those it does not know. A
// code that means something else for one type must therefore be caught before it gets here.
void Entity::asignCommon(int code, const QVariant &value)
{
    switch (code) {
    case 6:
        lineTypeName = text(value);
        break;
    case 8:
        layer = text(value);
        break;
    case 48:
        lineTypeScale = number(value);
        break;
    // The sense is inverted: 0 means visible, and any other number hides the entity.
    case 60:
        visible = integer(value) == 0;
        break;
    case 62:
        colorNumber = integer(value);
        break;
    case 67:
        paperSpace = integer(value) != 0;
        break;
    case 210:
        extrusionX = number(value);
        break;
    case 220:
        extrusionY = number(value);
        break;
    case 230:
        extrusionZ = number(value);
        break;
    default:
        break;
    }
}

// Copies through the concrete class, because copying through the Entity base would slice off the
// geometry. Each cast is valid only while the kind number matches the real class, so a class
// derived from another record type has to set its own number, as Polyline does.
EntityPtr Entity::deepCopy(const Entity &source)
{
    // The kind number was set by the record's own constructor, so it names the class the
    // record was made as.
    switch (source.entityType()) {
    case EntityType::Arc:
        return std::make_shared<Arc>(static_cast<const Arc &>(source));
    case EntityType::Circle:
        return std::make_shared<Circle>(static_cast<const Circle &>(source));
    case EntityType::Ellipse:
        return std::make_shared<Ellipse>(static_cast<const Ellipse &>(source));
    case EntityType::Insert:
        return std::make_shared<Insert>(static_cast<const Insert &>(source));
    case EntityType::Line:
        return std::make_shared<Line>(static_cast<const Line &>(source));
    case EntityType::LWPolyline:
        return std::make_shared<LWPolyline>(static_cast<const LWPolyline &>(source));
    case EntityType::Point:
        return std::make_shared<Point>(static_cast<const Point &>(source));
    case EntityType::Polyline:
        return std::make_shared<Polyline>(static_cast<const Polyline &>(source));
    case EntityType::Spline:
        return std::make_shared<Spline>(static_cast<const Spline &>(source));
    case EntityType::Vertex:
        return std::make_shared<Vertex>(static_cast<const Vertex &>(source));
    // These kinds are listed without a copy branch: the caller gets a default Entity that carries
    // nothing over from the source, but never a null pointer. As the switch has no default label,
    // compilers can warn when a new kind is missing from it.
    case EntityType::None:
    case EntityType::MText:
    case EntityType::Solid:
    case EntityType::ThreeDFace:
        break;
    }
    return std::make_shared<Entity>();
}

Point::Point(const Pairs &pairs)
    : Entity(EntityType::Point)
{
    for (const auto &[code, value] : pairs) {
        switch (code) {
        case 10:
            x = number(value);
            break;
        case 20:
            y = number(value);
            break;
        case 30:
            z = number(value);
            break;
        case 39:
            thickness = number(value);
            break;
        default:
            asignCommon(code, value);
        }
    }
}

Vertex::Vertex(const Pairs &pairs)
    : Entity(EntityType::Vertex)
{
    for (const auto &[code, value] : pairs) {
        switch (code) {
        case 10:
            x = number(value);
            break;
        case 20:
            y = number(value);
            break;
        case 30:
            z = number(value);
            break;
        case 42:
            bulge = number(value);
            break;
        // Leftover codes end here and do not reach asignCommon, so a vertex keeps the default
        // layer, colour and visibility even if its record names others.
        default:
            break;
        }
    }
}

Vertex::Vertex(double x, double y, double z)
    : Entity(EntityType::Vertex)
    , x(x)
    , y(y)
    , z(z)
{}

Line::Line(const Pairs &pairs)
    : Entity(EntityType::Line)
{
    // Both ends are filled component by component through single(), so lines carry float
    // precision, whereas circle and arc centres are read through number(). The tens digit is again
    // the axis and the last digit the end: 21 is y of the end point.
    for (const auto &[code, value] : pairs) {
        switch (code) {
        case 10:
            start.setX(single(value));
            break;
        case 20:
            start.setY(single(value));
            break;
        case 30:
            start.setZ(single(value));
            break;
        case 11:
            end.setX(single(value));
            break;
        case 21:
            end.setY(single(value));
            break;
        case 31:
            end.setZ(single(value));
            break;
        case 39:
            thickness = number(value);
            break;
        default:
            asignCommon(code, value);
        }
    }
}

Circle::Circle(const Pairs &pairs)
    : Entity(EntityType::Circle)
{
    for (const auto &[code, value] : pairs) {
        switch (code) {
        case 10:
            x = number(value);
            break;
        case 20:
            y = number(value);
            break;
        case 30:
            z = number(value);
            break;
        case 40:
            r = number(value);
            break;
        default:
            asignCommon(code, value);
        }
    }
}

Arc::Arc(const Pairs &pairs)
    : Entity(EntityType::Arc)
{
    for (const auto &[code, value] : pairs) {
        switch (code) {
        case 10:
            x = number(value);
            break;
        case 20:
            y = number(value);
            break;
        case 30:
            z = number(value);
            break;
        case 40:
            r = number(value);
            break;
        case 39:
            thickness = number(value);
            break;
        // The angles arrive in degrees and are stored in radians, so 270 becomes about 4.712. Code
        // working with an Arc must not convert them again.
        case 50:
            startAngle = degreesToRadians(number(value));
            break;
        case 51:
            endAngle = degreesToRadians(number(value));
            break;
        default:
            asignCommon(code, value);
        }
    }
}

Ellipse::Ellipse(const Pairs &pairs)
    : Entity(EntityType::Ellipse)
{
    for (const auto &[code, value] : pairs) {
        switch (code) {
        case 10:
            x = number(value);
            break;
        // DXF gives this end of the major axis relative to the centre, not as a position in the
        // drawing, so shifting the centre leaves it unchanged.
        case 11:
            majorX = number(value);
            break;
        case 20:
            y = number(value);
            break;
        case 21:
            majorY = number(value);
            break;
        case 30:
            z = number(value);
            break;
        case 31:
            majorZ = number(value);
            break;
        // Ratio of the minor to the major axis: a major axis vector of (4, 0) with a ratio of 0.5
        // means a minor half-axis of 2.
        case 40:
            axisRatio = number(value);
            break;
        // Stored without conversion, unlike the angles of an Arc: DXF writes these two as
        // parameters in radians, a full ellipse running from 0 to 2 * Pi.
        case 41:
            startAngle = number(value);
            break;
        case 42:
            endAngle = number(value);
            break;
        default:
            asignCommon(code, value);
        }
    }
}

Insert::Insert(const Pairs &pairs)
    : Entity(EntityType::Insert)
{
    for (const auto &[code, value] : pairs) {
        switch (code) {
        case 2:
            block = text(value);
            break;
        case 10:
            x = number(value);
            break;
        case 20:
            y = number(value);
            break;
        case 30:
            z = number(value);
            break;
        case 41:
            scaleX = number(value);
            break;
        case 42:
            scaleY = number(value);
            break;
        case 43:
            scaleZ = number(value);
            break;
        case 44:
            columnSpacing = number(value);
            break;
        case 45:
            rowSpacing = number(value);
            break;
        // Stays in degrees as read, unlike the angles of an Arc, so it has to be converted before
        // it goes into a trigonometric function.
        case 50:
            rotation = number(value);
            break;
        case 70:
            columnCount = integer(value);
            break;
        case 71:
            rowCount = integer(value);
            break;
        // Only 210 and 220 are taken here; 230 falls through to asignCommon, which stores the
        // third component.
        case 210:
            extrusionX = number(value);
            break;
        case 220:
            extrusionY = number(value);
            break;
        default:
            asignCommon(code, value);
        }
    }
}

MText::MText(const Pairs &pairs)
    : Entity(EntityType::MText)
{
    for (const auto &[code, value] : pairs) {
        // This test has to come before the fallback: 48 is a column width in this record, but
        // asignCommon would store it as the line type scale. Codes 1 and 3 are not in the map and
        // so reach the text branch.
        if (simpleCodes.contains(code))
            continue;
        // Long text is split over several pairs, joined here in file order: a 3 with "Hel"
        // followed by a 1 with "lo" gives "Hello". The function needs its namespace because the
        // member of the same name hides it.
        if (code == 1 || code == 3)
            text += dxf::text(value);
        else
            asignCommon(code, value);
    }
}

Spline::Spline(const Pairs &pairs)
    : Entity(EntityType::Spline)
{
    // A 20 or 30 before the first 10 (a 21 or 31 before the first 11) has no point to belong
    // to and is dropped.
    for (const auto &[code, value] : pairs) {
        switch (code) {
        // An x opens a new point and the y and z that follow fill in the last one; a coordinate
        // that never arrives stays 0. The pairs 10=1, 20=2, 10=5 give (1, 2, 0) and (5, 0, 0). Fit
        // points work the same way with 11, 21 and 31.
        case 10:
            controlPoints.append(QVector3D(single(value), 0, 0));
            break;
        case 20:
            if (!controlPoints.isEmpty())
                controlPoints.last().setY(single(value));
            break;
        case 30:
            if (!controlPoints.isEmpty())
                controlPoints.last().setZ(single(value));
            break;
        case 11:
            fitPoints.append(QVector3D(single(value), 0, 0));
            break;
        case 21:
            if (!fitPoints.isEmpty())
                fitPoints.last().setY(single(value));
            break;
        case 31:
            if (!fitPoints.isEmpty())
                fitPoints.last().setZ(single(value));
            break;
        // Any single component marks the tangent as given. The flag is needed because a zero
        // vector alone could not be told apart from a tangent that is absent.
        case 12:
            startTangent.setX(single(value));
            hasStartTangent = true;
            break;
        case 22:
            startTangent.setY(single(value));
            hasStartTangent = true;
            break;
        case 32:
            startTangent.setZ(single(value));
            hasStartTangent = true;
            break;
        case 13:
            endTangent.setX(single(value));
            hasEndTangent = true;
            break;
        case 23:
            endTangent.setY(single(value));
            hasEndTangent = true;
            break;
        case 33:
            endTangent.setZ(single(value));
            hasEndTangent = true;
            break;
        case 40:
            knots.append(number(value));
            break;
        case 41:
            weights.append(number(value));
            break;
        case 42:
            knotTolerance = number(value);
            break;
        case 43:
            controlPointTolerance = number(value);
            break;
        case 44:
            fitTolerance = number(value);
            break;
        case 70:
            // The whole number is kept, and its lowest bit is also unpacked: 11 is 8 + 2 + 1, so
            // the curve is closed.
            flag = integer(value);
            closed = (flag & 1) != 0;
            break;
        case 71:
            degree = integer(value);
            break;
        // The three declared counts are stored as read and are not compared with the lists
        // gathered above. Loops over knots or points should go by the size of the lists.
        case 72:
            numberOfKnots = integer(value);
            break;
        case 73:
            numberOfControlPoints = integer(value);
            break;
        case 74:
            numberOfFitPoints = integer(value);
            break;
        default:
            asignCommon(code, value);
        }
    }
}

// The four default corners must exist before the pairs are read, as assignCorner refuses an index
// beyond the list and does not append. A corner without pairs keeps its default position.
ThreeDFace::ThreeDFace(const Pairs &pairs)
    : Entity(EntityType::ThreeDFace)
    , vertices(4)
{
    for (const auto &[code, value] : pairs) {
        if (!assignCorner(vertices, code, value))
            asignCommon(code, value);
    }
}

Solid::Solid(const Pairs &pairs)
    : Entity(EntityType::Solid)
    , vertices(4)
{
    for (const auto &[code, value] : pairs) {
        // Thickness is taken before the corner test; 39 would be refused there as corner 9 and
        // then ignored by asignCommon.
        if (code == 39)
            thickness = number(value);
        else if (!assignCorner(vertices, code, value))
            asignCommon(code, value);
    }
}

LWPolyline::LWPolyline(const Pairs &pairs)
    : Entity(EntityType::LWPolyline)
{
    // A 20 or 42 before the first 10 has no vertex to belong to and is dropped.
    for (const auto &[code, value] : pairs) {
        switch (code) {
        case 70:
            // Only the lowest bit closes the outline, so 129 is closed and 128 is open. Comparing
            // the whole number with 1 would miss the first case.
            closed = (integer(value) & 1) != 0;
            break;
        case 39:
            thickness = number(value);
            break;
        // An x starts a vertex, with y at 0 until its 20 arrives; a following 42 sets the bulge of
        // that same vertex.
        case 10:
            vertices.append(Vertex(number(value), 0, 0));
            break;
        case 20:
            if (!vertices.isEmpty())
                vertices.last().y = number(value);
            break;
        case 42:
            if (!vertices.isEmpty())
                vertices.last().bulge = number(value);
            break;
        default:
            asignCommon(code, value);
        }
    }
}

// Reads only the record's own properties. The points come from separate VERTEX records, which
// EntitiesReader appends to vertices afterwards.
Polyline::Polyline(const Pairs &pairs)
    : LWPolyline()
{
    // The base constructor has run as an LWPolyline, so the kind is replaced here. Without this
    // line deepCopy would copy only the LWPolyline part and lose the three flags below.
    type = int(EntityType::Polyline);
    for (const auto &[code, value] : pairs) {
        switch (code) {
        case 39:
            thickness = number(value);
            break;
        case 70: {
            // The bits are independent and can be set together: 9 is 8 + 1, a closed 3D polyline.
            const int flags = integer(value);
            closed = (flags & 1) != 0;
            polyline3d = (flags & 8) != 0;
            polygonMesh = (flags & 16) != 0;
            polyfaceMesh = (flags & 64) != 0;
            break;
        }
        default:
            asignCommon(code, value);
        }
    }
}

void BoundingBox::expandByPoint(QPointF p)
{
    // The first point only sets the position. Growing from the initial fields instead would pull
    // their unset origin into the box.
    if (!valid) {
        x = p.x();
        y = p.y();
        width = 0;
        height = 0;
        valid = true;
        return;
    }
    // The far edge is worked out from the old x and width, so x may be overwritten only after
    // width is set. With x = 2 and width = 3, a point at 0 gives newX = 0 and width = max(5, 0) -
    // 0 = 5.
    const double newX = std::min(x, p.x());
    width = std::max(x + width, p.x()) - newX;
    x = newX;
    const double newY = std::min(y, p.y());
    height = std::max(y + height, p.y()) - newY;
    y = newY;
}

} // namespace dxf

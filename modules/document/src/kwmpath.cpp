/*
 * Turns the JSON of a project's images into laser values, SVG attribute texts and SVG path
 * commands. Everything is worked out in the constructors: KwmPathElement picks a reader by its
 * type and keeps the resulting command, which KwmImporter strings together into the "d" of a path,
 * next to the attributes from KwmPathCommon. Missing or mistyped entries are not reported but read
 * as 0 or empty text.
 */
#include "kwmpath.h"

#include <QHash>
#include <QJsonValue>
#include <QPointF>
#include <QStringList>

namespace {

// Coordinates are written like printf's %g in the C locale: six significant digits.
QString number(double value)
{
    // 123.456789 becomes "123.457" and 1234567 becomes "1.23457e+06". The decimal separator has to
    // be a point, since commas separate the coordinates.
    return QString::asprintf("%g", value);
}

// The points of a segment by their "Point_No"; when a number repeats, the last point counts.
QHash<int, QPointF> numberedPoints(const QJsonArray &points)
{
    // Keyed by number, so the order in the array does not matter. A point without a number lands
    // under 0, which no caller asks for.
    QHash<int, QPointF> byNumber;
    for (const QJsonValue &value : points) {
        const QJsonObject point = value.toObject();
        byNumber.insert(point.value(QLatin1String("Point_No")).toInt(),
                        QPointF(point.value(QLatin1String("Point_X")).toDouble(),
                                point.value(QLatin1String("Point_Y")).toDouble()));
    }
    return byNumber;
}

// Numbers x and y of the given points, in order; a number that does not occur gives 0, 0.
QString coordinates(const QHash<int, QPointF> &points, std::initializer_list<int> numbers)
{
    QStringList texts;
    for (int n : numbers) {
        // With point 2 at (10, 5) and no point 3, the numbers {2, 3} give "10,5,0,0", so the
        // command keeps its full count of coordinates.
        const QPointF point = points.value(n);
        texts << number(point.x()) << number(point.y());
    }
    return texts.join(QLatin1Char(','));
}

// The letter M with the point (10, 2.5) gives "M10,2.5"; without a point object it gives "M0,0".
QString pointCommand(QChar letter, const QJsonObject &object)
{
    const QJsonObject point = object.value(QLatin1String("PathElement_Point")).toObject();
    return letter + number(point.value(QLatin1String("Point_X")).toDouble()) + QLatin1Char(',')
           + number(point.value(QLatin1String("Point_Y")).toDouble());
}

} // namespace

KwmLaserParameter::KwmLaserParameter(const QJsonObject &object)
    : m_speed(object.value(QLatin1String("Speed")).toInt())
    , m_power(object.value(QLatin1String("LaserPower")).toInt())
    , m_times(object.value(QLatin1String("ProccessTimes")).toInt())
{
    // The importer matches this colour against the artwork's colour groups to decide which of them
    // get this setting. Unlike the KPZ reader, the numbers above must be JSON numbers: text gives
    // 0.
    const QJsonValue color = object.value(QLatin1String("Color"));
    if (color.isString())
        m_targetColor = QColor::fromString(color.toString());
}

KwmPathCommon::KwmPathCommon(const QJsonObject &object)
    : m_display(object.value(QLatin1String("Common_Display")).toBool())
    , m_fillColor(object.value(QLatin1String("Common_Fill"))
                          .toObject()
                          .value(QLatin1String("Color"))
                          .toString())
    , m_strokeColor(object.value(QLatin1String("Common_Stroke"))
                            .toObject()
                            .value(QLatin1String("Color"))
                            .toString())
    , m_strokeWidth(object.value(QLatin1String("Common_StrokeWidth")).toDouble())
    , m_strokeDasharray(object.value(QLatin1String("Common_StrokeDash")).toString())
{
    // The six values go out in the order of SVG's matrix(a b c d e f): 1, 0, 0, 1, 10, 20 gives
    // "matrix(1 0 0 1 10 20)", a shift by (10, 20). A missing entry counts as 0, not as the
    // identity's value.
    const QJsonObject matrix = object.value(QLatin1String("Common_Transform")).toObject();
    QStringList values;
    for (int i = 0; i < 6; ++i)
        values << number(matrix.value(QStringLiteral("Transform_%1").arg(i)).toDouble());
    m_transform = QStringLiteral("matrix(%1)").arg(values.join(QLatin1Char(' ')));
}

KwmPathElement::KwmPathElement(const QJsonObject &object)
    : m_type(object.value(QLatin1String("PathElement_Type")).toInt())
{
    // m_type has to be set by now, since readDataQuad reads it again to tell the two quadratic
    // forms apart.
    switch (m_type) {
    case MoveTo:
    case MoveTo2:
        readDataMove(object);
        break;
    case LineTo:
    case LineTo2:
    case LineTo3:
        readDataPoint(object);
        break;
    case Quadratic:
    case SmoothQuadratic:
        readDataQuad(object);
        break;
    case Cubic:
    case SmoothCubic:
        // The cubic segments keep their points under the quadratic key too.
        m_command = readDataBezier(m_type,
                                   object.value(QLatin1String("PathElement_Quadratic")).toArray());
        break;
    case Arc:
        readDataArc(object);
        break;
    case Close:
        m_command = QStringLiteral("z");
        break;
    // Another type sets no command and raises no error.
    default:
        break;
    }
}

void KwmPathElement::readDataMove(const QJsonObject &object)
{
    m_command = pointCommand(QLatin1Char('M'), object);
}

void KwmPathElement::readDataPoint(const QJsonObject &object)
{
    m_command = pointCommand(QLatin1Char('L'), object);
}

void KwmPathElement::readDataQuad(const QJsonObject &object)
{
    // Point 1 is the segment's start, the path's current point, so it is never written.
    const QHash<int, QPointF> points
            = numberedPoints(object.value(QLatin1String("PathElement_Quadratic")).toArray());
    // The smooth form writes its end point alone: SVG derives the control point by mirroring that
    // of the previous segment, so a stored point 2 is ignored.
    if (m_type == Quadratic)
        m_command = QLatin1Char('Q') + coordinates(points, {2, 3});
    else
        m_command = QLatin1Char('T') + coordinates(points, {3});
}

// Takes the type as an argument instead of reading m_type, so that arcs can ask for plain cubics.
QString KwmPathElement::readDataBezier(int type, const QJsonArray &array)
{
    const QHash<int, QPointF> points = numberedPoints(array);
    // Point 2, the first control point, is left for SVG to mirror from the previous segment. The
    // full form writes it: (1, 2), (3, 4), (5, 6) give "C1,2,3,4,5,6".
    if (type == SmoothCubic)
        return QLatin1Char('S') + coordinates(points, {3, 4});
    return QLatin1Char('C') + coordinates(points, {2, 3, 4});
}

void KwmPathElement::readDataArc(const QJsonObject &object)
{
    QStringList curves;
    // An arc is stored as a list of cubic curves, each a point array of its own. Each curve's
    // point 1 is skipped, so it starts where the one before ended. An empty list gives an empty
    // command.
    for (const QJsonValue &curve : object.value(QLatin1String("PathElement_Arc")).toArray())
        curves << readDataBezier(Cubic, curve.toArray());
    m_command = curves.join(QLatin1Char(' '));
}

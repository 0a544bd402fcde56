/*
 * Turns placed graphics into G-code in which outlines and fills are G0/G1 moves and pictures are
 * rows of G8 dot lines. Whole jobs go through the shared tolvarJob helpers, which receive this
 * object. Strokes and fills are written into a GCodeSink, and their list-returning versions run
 * the same writers into a collector; pictures are built as a list first. The moves carry no feed
 * or power of their own, so the parameter lines have to come ahead of the geometry they apply to.
 * Those lines are cached in the object, so even const calls change its state.
 */
#include "gcodecreatorgen1.h"

#include "gcodecreator.h"
#include "writerhelpers_p.h"

#include <document/laserparameter.h>

#include <algorithm>
#include <cmath>

using namespace writer;

namespace {

// Dot characters per "G8D" line: with its command and the line feed the line stays within the
// smallest machine's receive budget.
constexpr int DotsPerLine = GCode::ChunkSize - 4;

} // namespace

GCodeCreatorGen1::GCodeCreatorGen1(GCodeConfig config)
    : m_config(std::move(config))
{}

GCode GCodeCreatorGen1::create(const QList<GraphicData *> &placements) const
{
    return tolvarJob(*this, GCode::VersionCommentGen1, placements);
}

bool GCodeCreatorGen1::write(const QList<GraphicData *> &placements, GCodeSink &sink) const
{
    return writeTolvarJob(*this, GCode::VersionCommentGen1, placements, sink);
}

// The first entry holds two machine lines joined by a line feed, so the size of this list is not
// the number of lines sent. G90 selects absolute coordinates, which the X/Y moves written later
// rely on.
QStringList GCodeCreatorGen1::createStartCode() const
{
    return {QStringLiteral("~G30\nG90"), QStringLiteral("M80")};
}

// The seek feed is set anew because a fill can leave G0F at the cutting speed. S0 comes last, so
// that the power of the last graphic does not stay in force after the job.
QStringList GCodeCreatorGen1::createEndCode() const
{
    QStringList lines{QStringLiteral("M81")};
    lines += createMaintenanceSeekSpeedGCode();
    lines << QStringLiteral("S0");
    return lines;
}

QStringList GCodeCreatorGen1::createMaintenanceSeekSpeedGCode() const
{
    return {QStringLiteral("G0F%1").arg(m_config.maintenanceSeekSpeed())};
}

QStringList GCodeCreatorGen1::createParameterGcode(const LaserParameter &parameter) const
{
    QStringList lines;
    appendParameterGcode(lines, parameter);
    return lines;
}

// Adds three lines in a fixed order: power (S), cutting feed (G1F) and travel feed (G0F). Their
// text is kept in m_parameterLines and built again only when a value changes, so a run of graphics
// with equal settings reuses it.
void GCodeCreatorGen1::appendParameterGcode(QStringList &lines,
                                            const LaserParameter &parameter) const
{
    const int power = parameter.powerAs8bit();
    const int speed = parameter.speed();
    const int seek = seekSpeed(m_config, parameter);
    ParameterLines &last = m_parameterLines;
    // A null first line marks a cache that was never filled. The comparison covers every value
    // that enters the text; a further value put into the lines has to be compared here too, or
    // stale text would be sent.
    if (last.lines[0].isNull() || power != last.power || speed != last.speed
        || seek != last.seekSpeed) {
        // The travel feed is written as a plain integer like the others: a
        // six-significant-digit form would turn a speed of a million or more into an exponent
        // the machine cannot read.
        last = {power,
                speed,
                seek,
                {QLatin1String("S") + whole(power), QLatin1String("G1F") + whole(speed),
                 QLatin1String("G0F") + whole(seek)}};
    }
    lines << last.lines[0] << last.lines[1] << last.lines[2];
}

QStringList GCodeCreatorGen1::createStrokeGcode(const QPainterPath &path,
                                                const QTransform &transform,
                                                const LaserParameter &parameter) const
{
    GCodeLineCollector collector;
    writeStrokeGcode(collector, path, transform, parameter);
    return collector.lines;
}

// The placement is applied first and the machine correction after it, since Qt multiplies
// transforms from left to right. Sorting comes before any output because the passes write the
// polygons in the order they find them. Power and feeds are written once, ahead of the passes, as
// the polygon lines do not repeat them.
void GCodeCreatorGen1::writeStrokeGcode(GCodeSink &sink, const QPainterPath &path,
                                        const QTransform &transform,
                                        const LaserParameter &parameter) const
{
    FlattenedPolygons flattened
            = flattenedPolygons(path, transform * m_config.remediationTransform());
    flattened.sortInCutOrder();
    QStringList lines;
    appendParameterGcode(lines, parameter);
    sink.writeLines(lines);
    writeStrokePasses(sink, flattened.polygons, parameter.times(), m_config.useSubpathIteration(),
                      [this](const QPolygonF &polygon) { return createStrokeGcode(polygon); });
}

// Uses the transform just as given: the correction and the cut order that writeStrokeGcode adds
// are left to the caller.
QList<QPolygonF> GCodeCreatorGen1::toSimpledPolygons(const QPainterPath &path,
                                                     const QTransform &transform) const
{
    return flattenedPolygons(path, transform).takeOwned();
}

QStringList GCodeCreatorGen1::createStrokeGcode(const QList<QPolygonF> &polygons) const
{
    QStringList lines;
    for (const QPolygonF &polygon : polygons)
        appendStrokeLines(lines, polygon);
    return lines;
}

QStringList GCodeCreatorGen1::createStrokeGcode(const QPolygonF &polygon) const
{
    QStringList lines;
    appendStrokeLines(lines, polygon);
    return lines;
}

// Travels to the first point with G0 and cuts to the others with G1. A polygon of fewer than two
// points has nothing to cut and yields one empty line, so the result is not empty even then.
void GCodeCreatorGen1::appendStrokeLines(QStringList &lines, const QPolygonF &polygon)
{
    if (polygon.size() < 2) {
        lines << QString();
        return;
    }
    lines << pointLine(QLatin1StringView("G0X"), polygon.at(0));
    for (qsizetype i = 1; i < polygon.size(); ++i) {
        // A point that counts as equal to its predecessor would be a move of no length. The points
        // A, A, B thus give G0 to A and G1 to B. The comparison is with the previous point of the
        // polygon, whether or not that one was written.
        if (GCodeCreator::compareQPointF(polygon.at(i - 1), polygon.at(i)))
            continue;
        lines << pointLine(QLatin1StringView("G1X"), polygon.at(i));
    }
}

QStringList GCodeCreatorGen1::createFillGcode(const QPainterPath &path, const QTransform &transform,
                                              const LaserParameter &parameter) const
{
    GCodeLineCollector collector;
    writeFillGcode(collector, path, transform, parameter);
    return collector.lines;
}

// The power and feeds go out once, before the first pass. The hatcher is built on the corrected
// transform, whereas the pass gets the plain one together with the configuration. travelFeed is a
// local handed on by address, so it must stay alive until writeTolvarFill returns.
bool GCodeCreatorGen1::writeFillGcode(GCodeSink &sink, const QPainterPath &path,
                                      const QTransform &transform,
                                      const LaserParameter &parameter) const
{
    // From the second line of a pass on, travel between stretches runs at the cutting speed.
    const QString travelFeed = QStringLiteral("G0F%1").arg(parameter.speed());
    sink.writeLines(createParameterGcode(parameter));
    return writeTolvarFill(path, transform * m_config.remediationTransform(), parameter,
                           [&](const ScanlineHatcher &hatcher, ScanAxis axis) {
                               return writeFillPass(sink, hatcher, path, transform, parameter,
                                                    axis == ScanAxis::Horizontal, &travelFeed);
                           });
}

// The templates that place the head name both axes; those within a scan line name just the axis it
// runs along, because the other coordinate stays in force. A null afterFirst means that no feed
// line is passed on for the later scan lines.
bool GCodeCreatorGen1::writeFillPass(GCodeSink &sink, const ScanlineHatcher &hatcher,
                                     const QPainterPath &path, const QTransform &transform,
                                     const LaserParameter &parameter, bool horizontal,
                                     const QString *afterFirst) const
{
    // The run-up point moves against the offset, so it lies 5 mm plus twice the offset from
    // the first corrected crossing: the firmware takes this distance to reach scan speed.
    const HatchMoves moves
            = horizontal ? HatchMoves{QStringLiteral("G0X%1Y%2"), QStringLiteral("G0X%1"),
                                      QStringLiteral("G1X%1"), QStringLiteral("G0X%1Y%2"), -1}
                         : HatchMoves{QStringLiteral("G0X%1Y%2"), QStringLiteral("G0Y%1"),
                                      QStringLiteral("G1Y%1"), QStringLiteral("G0X%1Y%2"), -1};
    return tolvarFillPass(m_config, hatcher, path, transform, parameter,
                          horizontal ? ScanAxis::Horizontal : ScanAxis::Vertical, moves, sink,
                          afterFirst);
}

// Runs a single horizontal pass, without the parameter lines and without the change of travel feed
// that writeFillGcode adds, so power and feeds must already be set.
QStringList GCodeCreatorGen1::createFillGcodeHorizontal(const QPainterPath &path,
                                                        const QTransform &transform,
                                                        const LaserParameter &parameter) const
{
    GCodeLineCollector collector;
    const ScanlineHatcher hatcher(path, transform * m_config.remediationTransform(),
                                  ScanlineHatcher::Axis::Horizontal);
    writeFillPass(collector, hatcher, path, transform, parameter, true, nullptr);
    return collector.lines;
}

QStringList GCodeCreatorGen1::createFillGcodeVertical(const QPainterPath &path,
                                                      const QTransform &transform,
                                                      const LaserParameter &parameter) const
{
    GCodeLineCollector collector;
    const ScanlineHatcher hatcher(path, transform * m_config.remediationTransform(),
                                  ScanlineHatcher::Axis::Vertical);
    writeFillPass(collector, hatcher, path, transform, parameter, false, nullptr);
    return collector.lines;
}

// The power is zeroed before the settings are written. The dot rows are generated once and handed
// to appendTimes with the repeat count; they begin with their own G8 setup and an absolute travel,
// so a repeat does not depend on where the head was left.
QStringList GCodeCreatorGen1::createRasterGcode(const QImage &image, const QTransform &transform,
                                                const LaserParameter &parameter) const
{
    QStringList lines{QStringLiteral("S0\nG8N0")};
    lines += createParameterGcode(parameter);
    appendTimes(lines, createRasterGcodeWithDpi(image, transform, parameter), parameter.times());
    return lines;
}

QStringList GCodeCreatorGen1::createRasterGcodeWithDpi(const QImage &image,
                                                       const QTransform &transform,
                                                       const LaserParameter &parameter) const
{
    const QTransform correction = m_config.remediationTransform();
    const QTransform placement = transform * correction;
    // Takes the scale of the correction out again, so that the dots are sampled at the size the
    // graphic has before correction. The scale returns through dx and dy, which are multiplied by
    // m11 and m22.
    const QTransform unscaled
            = placement * QTransform::fromScale(correction.m11(), correction.m22()).inverted();
    const QRectF imageRect(image.rect());
    const QRectF area = placement.mapRect(imageRect);
    const QRectF unscaledArea = unscaled.mapRect(imageRect);
    const double dpi = parameter.dpi();

    // The firmware takes at most GCode::Gen1RasterMaxWidth dots a row: a wider row keeps its
    // count and gets wider dots. A picture narrower than one dot still burns as one dot, so
    // that the dot pitch stays finite.
    RasterDots dots;
    // With a null image or one of no width, the width stays 0 and there are no rows, so only the
    // four setup lines below are returned.
    int width = 0;
    double dx = 25.4 / dpi * correction.m11();
    if (unscaledArea.width() > 0 && !image.isNull()) {
        const double wanted = area.width() * dpi / 25.4;
        // The limit is tested on the double, so a huge value never reaches the conversion to int.
        // At 254 dpi a width of 10.05 mm asks for 100.5 dots and gets 100.
        width = wanted >= GCode::Gen1RasterMaxWidth ? GCode::Gen1RasterMaxWidth
                                                    : std::max(1, int(wanted));
        // Spreads the whole number of dots over the full width: 10.05 mm in 100 dots gives a pitch
        // of 0.1005 mm instead of 0.1, and the row still ends at the right edge.
        dx = unscaledArea.width() / width * correction.m11();
        dots = rasterDots(
                image, unscaled * QTransform::fromScale(width / unscaledArea.width(), dpi / 25.4));
    }
    const double dy = 25.4 / dpi * correction.m22();
    const double offset = m_config.scanCorrectionValue().xValueOf(parameter.speed());
    const bool topToBottom = m_config.engraveVerDirection() == GCodeConfig::TopToBottom;
    const QList<QByteArray> &rows = dots.rows;
    const int height = int(rows.size());

    QStringList lines;
    lines << QLatin1String("G8P") + mm4(dx);
    lines << QLatin1String("G8X") + mm(RunUp) + QLatin1String("Z0");
    lines << QStringLiteral("G8N0");
    lines << QStringLiteral("G0X%1Y%2")
                     .arg(mm(area.left()),
                          mm(topToBottom ? area.top() : area.top() + area.height()));

    const QString relative = QStringLiteral("G91X%1");
    bool forward = true;
    bool gap = false;
    for (int i = 0; i < height; ++i) {
        const int row = topToBottom ? i : height - 1 - i;
        // Blank rows produce no output at all, so blank rows at the end of a picture cause no
        // travel.
        if (isBlank(rows.at(row))) {
            gap = true;
            continue;
        }
        // After blank rows the head goes back to the left edge and starts afresh.
        if (gap) {
            lines << QStringLiteral("G0X%1Y%2").arg(mm(area.left()), mm(area.top() + row * dy));
            forward = true;
        }
        // The direction flag decides both the order of the dots and the choice of G8R0 or G8R1
        // below; the two must change together or every other row would be mirrored.
        const QByteArray text = dotText(rows.at(row), width, !forward);

        // Shifts the row by the scan correction for this speed, against the direction of travel on
        // the way back. With an offset of 0.2 a forward row starts with G91X0.2 and a backward one
        // with G91X-0.2.
        lines << relative.arg(mm(forward ? offset : -offset));
        for (qsizetype start = 0; start < text.size(); start += DotsPerLine)
            lines << QLatin1String("G8D") + QLatin1String(text.mid(start, DotsPerLine));
        lines << (forward ? QStringLiteral("G8R0N0") : QStringLiteral("G8R1N0"));
        lines << QStringLiteral("G90Y%1").arg(mm(area.top() + (row + (topToBottom ? 1 : -1)) * dy));
        // Takes the shift back, so that offsets do not add up from row to row.
        lines << relative.arg(mm(forward ? -offset : offset));
        // Absolute mode has to be restored here, because the travel after a gap and whatever
        // follows the picture use absolute coordinates.
        lines << QStringLiteral("G90");

        forward = !forward;
        gap = false;
    }
    return lines;
}

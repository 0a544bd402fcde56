/*
 * Turns placed graphics into G-code in which every move is a G1 and travel is a G1 with zero
 * power. Jobs pass through the shared tolvarJob helpers; strokes and fills go to a GCodeSink, with
 * list-returning versions that collect the same output. Feed and power are written into the moves
 * or at the head of a pass, so there is no common block of parameter lines. Picture rows are
 * packed eight dots to a byte, encoded as Base64 and sent as G7 lines, each chunk closing with the
 * position where it ends and its power.
 */
#include "gcodecreatorgen2.h"

#include "gcodecreator.h"
#include "writerhelpers_p.h"

#include <document/laserparameter.h>

using namespace writer;

namespace {

// 600 dots make 75 bytes and so 100 Base64 characters, which are sent as two lines of 70 and 30.
constexpr int RasterChunk = 600;    // dots per G7 chunk
// A full piece just fits: "G7B600D{" takes 8 characters, the data 70 and the brace 1, which makes
// 79. A four-digit dot count or a longer piece would go over RasterLineLimit.
constexpr int RasterPiece = 70;     // Base64 characters per G7 line
constexpr int RasterLineLimit = 79; // longest G7 line the machines take

} // namespace

// Packs a row of '0' and '1' characters into bits, the first dot in the highest bit. The ten dots
// 1010000001 become the two bytes A0 and 40 (hex); the unused low bits of the last byte stay zero.
// An empty row gives no bytes.
QByteArray convertLineToBytes(const QByteArray &line)
{
    QByteArray bytes((line.size() + 7) / 8, '\0');
    for (qsizetype k = 0; k < line.size(); ++k) {
        if (line.at(k) == '1')
            bytes[k / 8] = char(uchar(bytes.at(k / 8)) | (0x80 >> (k % 8)));
    }
    return bytes;
}

GCodeCreatorGen2::GCodeCreatorGen2(GCodeConfig config)
    : m_config(std::move(config))
{}

GCode GCodeCreatorGen2::create(const QList<GraphicData *> &placements) const
{
    return tolvarJob(*this, GCode::VersionCommentGen2, placements);
}

bool GCodeCreatorGen2::write(const QList<GraphicData *> &placements, GCodeSink &sink) const
{
    return writeTolvarJob(*this, GCode::VersionCommentGen2, placements, sink);
}

// G21 and G90 select millimetres and absolute coordinates, which the coordinates written later
// rely on. The dwell (G4) stands last, so the pause falls after M4 and M8 have been sent.
QStringList GCodeCreatorGen2::createStartCode() const
{
    return {QStringLiteral("$H"),  QStringLiteral("G00 G17 G40 G21 G54"),
            QStringLiteral("G90"), QStringLiteral("M4"),
            QStringLiteral("M8"),  QStringLiteral("G4 P2")};
}

// M2 ends the program, so it has to remain the last line.
QStringList GCodeCreatorGen2::createEndCode() const
{
    return {QStringLiteral("M9"), QStringLiteral("M5"), QStringLiteral("G90"),
            QStringLiteral("M2")};
}

int GCodeCreatorGen2::getSeekSpeedOfCurrentContext(const LaserParameter &parameter) const
{
    return seekSpeed(m_config, parameter);
}

// Scales the power to the S value used for strokes, fills and pictures alike: 45 becomes S450.
int GCodeCreatorGen2::converPowerValue(const LaserParameter &parameter) const
{
    return parameter.power() * 10;
}

QStringList GCodeCreatorGen2::createStrokeGcode(const QPainterPath &path,
                                                const QTransform &transform,
                                                const LaserParameter &parameter) const
{
    GCodeLineCollector collector;
    writeStrokeGcode(collector, path, transform, parameter);
    return collector.lines;
}

// Unlike a creator with separate parameter lines, this one writes nothing before the passes: each
// polygon sets its feeds and power in its first two moves, so it can be repeated or mixed with
// others without losing its settings.
void GCodeCreatorGen2::writeStrokeGcode(GCodeSink &sink, const QPainterPath &path,
                                        const QTransform &transform,
                                        const LaserParameter &parameter) const
{
    FlattenedPolygons flattened
            = flattenedPolygons(path, transform * m_config.remediationTransform());
    flattened.sortInCutOrder();
    writeStrokePasses(
            sink, flattened.polygons, parameter.times(), m_config.useSubpathIteration(),
            [&](const QPolygonF &polygon) { return createStrokeGcode(polygon, parameter); });
}

QList<QPolygonF> GCodeCreatorGen2::toSimpledPolygons(const QPainterPath &path,
                                                     const QTransform &transform) const
{
    return flattenedPolygons(path, transform).takeOwned();
}

QStringList GCodeCreatorGen2::createStrokeGcode(const QList<QPolygonF> &polygons,
                                                const LaserParameter &parameter) const
{
    QStringList lines;
    for (const QPolygonF &polygon : polygons)
        lines += createStrokeGcode(polygon, parameter);
    return lines;
}

// The first move travels to the start at seek speed with S0, the second sets cutting speed and
// power, and the rest rely on both staying in force. Fewer than two points give one empty line.
QStringList GCodeCreatorGen2::createStrokeGcode(const QPolygonF &polygon,
                                                const LaserParameter &parameter) const
{
    if (polygon.size() < 2)
        return {QString()};

    // "G1X<x>Y<y> F<feed> S<power>"
    const auto move = [](const QPointF &point, int feed, int power) {
        QString line = pointLine(QLatin1StringView("G1X"), point);
        line += QLatin1String(" F");
        line += whole(feed);
        line += QLatin1String(" S");
        line += whole(power);
        return line;
    };
    QStringList lines;
    lines << move(polygon.at(0), getSeekSpeedOfCurrentContext(parameter), 0);
    // Written even when it equals the first point, because it alone carries the feed and power for
    // the rest of the polygon; the test for repeated points therefore starts with the third. The
    // points A, B, B, C give a travel to A and cuts to B and C.
    lines << move(polygon.at(1), parameter.speed(), converPowerValue(parameter));
    for (qsizetype i = 2; i < polygon.size(); ++i) {
        if (GCodeCreator::compareQPointF(polygon.at(i - 1), polygon.at(i)))
            continue;
        lines << pointLine(QLatin1StringView("G1X"), polygon.at(i));
    }
    return lines;
}

QStringList GCodeCreatorGen2::createFillGcode(const QPainterPath &path, const QTransform &transform,
                                              const LaserParameter &parameter) const
{
    GCodeLineCollector collector;
    writeFillGcode(collector, path, transform, parameter);
    return collector.lines;
}

bool GCodeCreatorGen2::writeFillGcode(GCodeSink &sink, const QPainterPath &path,
                                      const QTransform &transform,
                                      const LaserParameter &parameter) const
{
    return writeTolvarFill(path, transform * m_config.remediationTransform(), parameter,
                           [&](const ScanlineHatcher &hatcher, ScanAxis axis) {
                               return writeFillPass(sink, hatcher, path, transform, parameter,
                                                    axis == ScanAxis::Horizontal);
                           });
}

// Sets the cutting feed once at the head of the pass, and the S0 travel runs at it too. Within a
// scan line only the coordinate along the line is written.
bool GCodeCreatorGen2::writeFillPass(GCodeSink &sink, const ScanlineHatcher &hatcher,
                                     const QPainterPath &path, const QTransform &transform,
                                     const LaserParameter &parameter, bool horizontal) const
{
    // The power is joined to the templates as text, which leaves the coordinate as their only
    // marker: a power of 45 makes "G1X%1 S450".
    const QString power = QString::number(converPowerValue(parameter));
    sink.write(QStringLiteral("G1F%1").arg(parameter.speed()));
    const HatchMoves moves
            = horizontal ? HatchMoves{QStringLiteral("G1X%1Y%2 S0"), QStringLiteral("G1X%1 S0"),
                                      QStringLiteral("G1X%1 S") + power,
                                      QStringLiteral("G1X%1Y%2 S0"), 1}
                         : HatchMoves{QStringLiteral("G1X%1Y%2 S0"), QStringLiteral("G1Y%1 S0"),
                                      QStringLiteral("G1Y%1 S") + power,
                                      QStringLiteral("G1X%1Y%2 S0"), 1};
    return tolvarFillPass(m_config, hatcher, path, transform, parameter,
                          horizontal ? ScanAxis::Horizontal : ScanAxis::Vertical, moves, sink);
}

// Makes one horizontal pass with a hatcher of its own, whereas writeFillGcode leaves the choice of
// axes to writeTolvarFill.
QStringList GCodeCreatorGen2::createFillGcodeHorizontal(const QPainterPath &path,
                                                        const QTransform &transform,
                                                        const LaserParameter &parameter) const
{
    GCodeLineCollector collector;
    const ScanlineHatcher hatcher(path, transform * m_config.remediationTransform(),
                                  ScanlineHatcher::Axis::Horizontal);
    writeFillPass(collector, hatcher, path, transform, parameter, true);
    return collector.lines;
}

QStringList GCodeCreatorGen2::createFillGcodeVertical(const QPainterPath &path,
                                                      const QTransform &transform,
                                                      const LaserParameter &parameter) const
{
    GCodeLineCollector collector;
    const ScanlineHatcher hatcher(path, transform * m_config.remediationTransform(),
                                  ScanlineHatcher::Axis::Vertical);
    writeFillPass(collector, hatcher, path, transform, parameter, false);
    return collector.lines;
}

// Needs no setup ahead of the rows, because they open with their own travel, feed and zero power;
// that also lets them be repeated as a block.
QStringList GCodeCreatorGen2::createRasterGcode(const QImage &image, const QTransform &transform,
                                                const LaserParameter &parameter) const
{
    QStringList lines;
    appendTimes(lines, createRasterGcodeWithDpi(image, transform, parameter), parameter.times());
    return lines;
}

QStringList GCodeCreatorGen2::createRasterGcodeWithDpi(const QImage &image,
                                                       const QTransform &transform,
                                                       const LaserParameter &parameter) const
{
    const QTransform correction = m_config.remediationTransform();
    const QTransform placement = transform * correction;
    const double dpi = parameter.dpi();
    const QRectF area = placement.mapRect(QRectF(image.rect()));
    const RasterDots dots = rasterDots(image, dotResample(placement, correction, dpi));
    const QList<QByteArray> &rows = dots.rows;
    const int width = dots.width;
    const int height = int(rows.size());

    // The pitch includes the scale of the correction: at 254 dpi it is 0.1 mm times m11.
    const double dx = 25.4 / dpi * correction.m11();
    const double dy = 25.4 / dpi * correction.m22();
    const double offset = m_config.scanCorrectionValue().xValueOf(parameter.speed());
    const int power = converPowerValue(parameter);
    const bool topToBottom = m_config.engraveVerDirection() == GCodeConfig::TopToBottom;

    QStringList lines;
    lines << QStringLiteral("G1X%1Y%2 F%3 S%4")
                     .arg(mm(area.left()),
                          mm(topToBottom ? area.top() : area.top() + area.height()))
                     .arg(getSeekSpeedOfCurrentContext(parameter))
                     .arg(0);
    // Replaces the seek feed of the travel above; from here on, run-ups and burning share the
    // engraving speed.
    lines << QStringLiteral("G1F%1").arg(parameter.speed());

    const QString endText = QStringLiteral("X%1S%2");
    // The edge where the next row begins, without the scan offset. Keeping the offset out of it
    // lets both directions apply their own sign.
    double headX = area.left();
    bool forward = true;
    for (int i = 0; i < height; ++i) {
        const int row = topToBottom ? i : height - 1 - i;
        // Neither the head position nor the direction changes on a blank row. The next row with
        // dots gives absolute X and Y, so it can start from whichever side the last one ended on.
        if (isBlank(rows.at(row)))
            continue;

        const QByteArray text = dotText(rows.at(row), width, !forward);
        const double rowY = area.top() + row * dy;
        // The row is approached from RunUp before its first dot, with the beam off. With headX 10,
        // an offset of 0.2 and a run-up of 5 mm, a forward row travels to 5.2 and burns from 10.2.
        double burn;
        if (forward) {
            lines << QStringLiteral("G1X%1Y%2S0").arg(mm4(headX + offset - RunUp), mm4(rowY));
            burn = headX + offset;
        } else {
            lines << QStringLiteral("G1X%1Y%2S0").arg(mm4(headX - offset + RunUp), mm4(rowY));
            burn = headX - offset;
        }
        lines << QStringLiteral("G1X%1S0").arg(mm4(burn));

        for (qsizetype start = 0; start < text.size(); start += RasterChunk) {
            const QByteArray chunk = text.mid(start, RasterChunk);
            const qsizetype count = chunk.size();
            const QByteArray base64
                    = convertLineToBytes(chunk).toBase64(QByteArray::OmitTrailingEquals);
            // Each piece of a chunk repeats the dot count of the whole chunk, not the number of
            // dots in that piece.
            const QString head
                    = QLatin1String("G7B") + QString::number(count) + QLatin1String("D{");
            for (qsizetype piece = 0; piece < base64.size(); piece += RasterPiece)
                lines << head + QLatin1String(base64.mid(piece, RasterPiece)) + QLatin1Char('}');

            // Kept unrounded from chunk to chunk and rounded only when printed, so the error does
            // not grow along the row. 600 dots of 0.1 mm move it by 60 mm.
            burn += forward ? count * dx : -count * dx;
            const QString end = endText.arg(mm4(burn)).arg(power);
            // The end position belongs to the last piece of the chunk. With 416 dots that piece
            // has 70 characters and its line is already 79 long, so the end goes on a G7 line of
            // its own.
            if (lines.last().size() + end.size() > RasterLineLimit)
                lines << QLatin1String("G7") + end;
            else
                lines.last() += end;
        }

        // Removes the offset again. A forward row of 100 dots of 0.1 mm, burnt from 10.2 to 20.2,
        // leaves 20; the backward row then burns from 19.8 to 9.8 and leaves 10.
        headX = forward ? burn - offset : burn + offset;
        forward = !forward;
    }
    return lines;
}

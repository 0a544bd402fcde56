#pragma once

#include "scanlinehatcher_p.h"

#include <gcode/gcode.h>
#include <gcode/gcodeconfig.h>
#include <gcode/gcodesink.h>

#include <document/graphicdata.h>
#include <document/laserparameter.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <memory>

// Rules that the dialect writers share: number forms, the travel speed, pass repetition,
// flattening, the scan-line walk of the Tolvar hatch and the dots of a raster image.
namespace writer {

// value with the given decimals (1 to 4), exactly as QString::number(value, 'f', decimals)
// writes it: fixed point in the C locale, never an exponent, never a group separator. A job
// writes one or two numbers on each of its lines, and Qt's general form takes several times
// what the line itself takes.
QString fixed(double value, int decimals);

// Coordinates are fixed-point in the C locale: never an exponent, never a group separator.
inline QString mm(double value)
{
    return fixed(value, 2);
}

inline QString mm3(double value)
{
    return fixed(value, 3);
}

inline QString mm4(double value)
{
    return fixed(value, 4);
}

// value in decimal digits, as QString::number(value) writes it, made at once.
QString whole(int value);

// command + "X" + mm(x) + "Y" + mm(y), as one string made at once: the form of every point of a
// stroke, command ending with its "X".
QString pointLine(QLatin1StringView commandX, const QPointF &point);

// The settings a writer sees of each item: a copy as a saved file holds them (the pitch to two
// decimals), read under the writer's limits. Items come in process order, and the items of one
// order mostly share their settings: a run of items with equal settings shares one copy.
class StoredParameters
{
public:
    explicit StoredParameters(const LaserParameter::Limits &limits)
        : m_limits(limits)
    {}

    // The copy for own, valid until the next call.
    const LaserParameter &of(const LaserParameter &own)
    {
        if (!m_copy || own.value() != m_source || own.name() != m_copy->name()
            || own.description() != m_copy->description()) {
            m_copy = std::make_unique<LaserParameter>(own, m_limits);
            m_source = own.value();
        }
        return *m_copy;
    }

private:
    LaserParameter::Limits m_limits;
    std::unique_ptr<LaserParameter> m_copy;
    LaserParameterValue m_source;
};

constexpr double RunUp = 5.0; // mm before the first and after the last crossing of a scan

void appendTimes(QStringList &lines, QStringList block, int times);

// Default mode: the configured travel speed; Quality: the item's own speed (no fast moves
// that would shake a delicate job); anything else: GCode::DefaultSeekSpeed.
int seekSpeed(const GCodeConfig &config, const LaserParameter &parameter);

// Subpath polygons of path through transform, curves flattened at a hundred times the size so
// that Qt's flattening tolerance becomes a hundredth of a millimetre on the work area. The
// polygons of a path without curves look at the points of all of them, held in one array
// beside them: a path of millions of short subpaths (a dashed line) then takes one allocation
// instead of one for each. They must not outlive it; a polygon that is changed takes a copy
// of its points first.
struct FlattenedPolygons
{
    QList<QPointF> points;
    QList<QPolygonF> polygons;

    // The polygons, each holding its own points.
    QList<QPolygonF> takeOwned() &&;
    // The polygons in cut order (GCodeCreator::sortByHierarchy), those it turns round that
    // look at the points turned round in place.
    void sortInCutOrder();
};

// The lines linesOf gives each polygon of a stroke, written into sink times over: each polygon
// repeated on its own, or the whole made again for each pass rather than held; one pass gives
// the same lines either way. Leaves off once the sink is stopped.
template<typename LinesOf>
void writeStrokePasses(GCodeSink &sink, const QList<QPolygonF> &polygons, int times,
                       bool eachOnItsOwn, LinesOf linesOf)
{
    for (int pass = 0; pass < (eachOnItsOwn ? std::min(times, 1) : times); ++pass) {
        for (const QPolygonF &polygon : polygons) {
            if (sink.stopped())
                return;
            const QStringList lines = linesOf(polygon);
            for (int time = 0; time < (eachOnItsOwn ? times : 1); ++time)
                sink.writeLines(lines);
        }
    }
}
FlattenedPolygons flattenedPolygons(const QPainterPath &path, const QTransform &transform);
// The same flattened through `through`, each point then mapped by back and, when given, by
// placed, one after the other as Qt maps a polygon: flattenedPolygons(path, transform) flattens
// through transform at a hundred times the size and maps back.
FlattenedPolygons flattenedPolygons(const QPainterPath &path, const QTransform &through,
                                    const QTransform &back, const QTransform *placed);

// A line form with one number, "%1", written with two decimals as form.arg(mm(value)) writes
// it, in one string made at once: the form is read once, not at every line.
class NumberForm
{
public:
    explicit NumberForm(const QString &form);
    QString operator()(double value) const;

private:
    QString m_form;
    QString m_before;
    QString m_after;
    bool m_split = false;
};

// A move line form, "G0" or "G1" then "X%1", "Y%1" or "X%1Y%2", then nothing or " S" and
// digits (a power): the move a sink that takes moves gets for its line, with the numbers as
// mm() writes them, so that the reader gets the values it would read from the text.
class MoveForm
{
public:
    explicit MoveForm(const QString &form);

    // The move of the line with first for %1 and second for %2, or false when the form has
    // another shape or a number's text is one only Qt can say for sure: the line then goes as
    // text.
    bool move(double first, double second, GCodeSink::Move &out) const;

private:
    bool m_valid = false;
    GCodeSink::Move m_shape;
};

// False for a scan line without crossings and, with the hatching error logged, for one with
// an odd number of them: such a line cannot be split into inside stretches.
bool isUsableScanLine(const QList<QPointF> &points);

enum class ScanAxis { Horizontal, Vertical };

// The line forms of one Tolvar dialect's hatch pass. runUp and runOut take x and y; travel
// and cut take the coordinate along the scan line.
struct HatchMoves
{
    QString runUp;
    QString travel;
    QString cut;
    QString runOut;
    // +1 when the run-up point follows the scan offset (a - 5 + t), -1 when it moves against
    // it (a - 5 - t).
    double runUpOffsetSign = 1;
};

// One hatch pass over the scan lines of hatcher across area, written into sink line by line.
// Each line starts at the end nearer the head, 5 mm out; offset is added on moves in the
// positive direction and subtracted on the others. The pass ends 5 mm past the last crossing,
// or beside the start when nothing was engraved. afterFirst, when given, follows the pass's
// first line. Returns false when the sink stopped the pass.
bool hatchPass(const ScanlineHatcher &hatcher, const QRectF &area, double pitch, bool forward,
               ScanAxis axis, double startAlong, double startAcross, double offset,
               const HatchMoves &moves, GCodeSink &sink, const QString *afterFirst = nullptr);

// One pass of a Tolvar fill along axis over hatcher, which scans path placed by transform and
// the configured correction: across the outline's corrected bounds, lines spaced by the pitch
// times the correction's Y element in either direction, the scan offset of the parameter's
// speed; horizontal lines start at the configured edge, vertical ones at the left. Returns
// false when the sink stopped the pass.
bool tolvarFillPass(const GCodeConfig &config, const ScanlineHatcher &hatcher,
                    const QPainterPath &path, const QTransform &transform,
                    const LaserParameter &parameter, ScanAxis axis, const HatchMoves &moves,
                    GCodeSink &sink, const QString *afterFirst = nullptr);

// times passes along axis over path placed by placed, each written by writePass(hatcher):
// every pass scans the same outline, so its pieces are read once. Returns false as soon as a
// pass does (the sink stopped).
template<typename WritePass>
bool writeScanPasses(const QPainterPath &path, const QTransform &placed, ScanAxis axis, int times,
                     const WritePass &writePass)
{
    if (times <= 0)
        return true;
    const ScanlineHatcher hatcher(path, placed,
                                  axis == ScanAxis::Horizontal ? ScanlineHatcher::Axis::Horizontal
                                                               : ScanlineHatcher::Axis::Vertical);
    for (int pass = 0; pass < times; ++pass) {
        if (!writePass(hatcher))
            return false;
    }
    return true;
}

// The passes of a Tolvar fill: the horizontal ones, then the vertical ones, as the item's
// hatch asks for them, each written by writePass(hatcher, axis). Returns false when the sink
// stopped the fill.
template<typename WritePass>
bool writeTolvarFill(const QPainterPath &path, const QTransform &placed,
                     const LaserParameter &parameter, const WritePass &writePass)
{
    const Hatch hatch = parameter.hatch();
    for (const ScanAxis axis : {ScanAxis::Horizontal, ScanAxis::Vertical}) {
        if (axis == ScanAxis::Horizontal ? !hatch.useHolizontalLine() : !hatch.useVerticalLine())
            continue;
        const bool written = writeScanPasses(
                path, placed, axis, parameter.times(),
                [&](const ScanlineHatcher &hatcher) { return writePass(hatcher, axis); });
        if (!written)
            return false;
    }
    return true;
}

// Packed rows of the binarized image, one per image row, and the dot count of a row.
struct RasterDots
{
    QList<QByteArray> rows;
    int width = 0;
};

// The resampling of a raster at one pixel per dot: through the placement and the correction,
// but without the correction's scale, which enters through the dot pitches instead.
QTransform dotResample(const QTransform &placement, const QTransform &correction, double dpi);

// The artwork image resampled through resample (one pixel per dot) and binarized.
RasterDots rasterDots(const QImage &image, const QTransform &resample);

// A packed row's first width dots as "0"/"1" text, leftmost first, or rightmost first when
// reversed. Dots past the end of the row are "0".
QByteArray dotText(const QByteArray &row, int width, bool reverse);

bool isBlank(const QByteArray &row);

// The job of the two Tolvar dialects: the version comment, the writer's prologue, one labelled
// block per piece of work in process order (a raster, each path of a vector item, a text's
// fill before its stroke), the epilogue, written into sink as it is made. Disabled items and
// items without usable artwork leave no trace; a null placement, or one without an item, gives
// a job without any line. Returns false when the sink stopped the job.
template<typename Writer>
bool writeTolvarJob(const Writer &writer, const QString &versionComment,
                    const QList<GraphicData *> &placements, GCodeSink &sink)
{
    for (const GraphicData *placement : placements) {
        if (!placement || !placement->symbol())
            return true;
    }
    sink.write(versionComment);
    sink.writeLines(writer.createStartCode());
    StoredParameters stored(writer.config().parameterLimits());

    for (const GraphicData *placement : placements) {
        if (sink.stopped())
            return false;
        const Symbol &symbol = *placement->symbol();
        const LaserParameter *own = symbol.laserParameter();
        const ImageData *artwork = symbol.imageData();
        if (!artwork || !own || !own->enable())
            continue;

        const LaserParameter &parameter = stored.of(*own);
        const QTransform transform = placement->sceneTransform();

        // A stroke's lines go out contour by contour, a fill's scan line by scan line.
        const auto writeStroke = [&](const QPainterPath &path) {
            sink.write(QStringLiteral("(VectorStroke)"));
            writer.writeStrokeGcode(sink, path, transform, parameter);
        };
        switch (artwork->type()) {
        case ImageData::Raster:
            if (const auto *raster = qobject_cast<const RasterImageData *>(artwork)) {
                sink.write(QStringLiteral("(Raster)"));
                sink.writeLines(writer.createRasterGcode(raster->image(), transform, parameter));
            }
            break;
        case ImageData::Text:
            if (const auto *text = qobject_cast<const TextImageData *>(artwork)) {
                const ProcessType type = text->processType();
                if (type == ProcessType::Fill || type == ProcessType::FillAndStroke) {
                    sink.write(QStringLiteral("(VectorFill)"));
                    writer.writeFillGcode(sink, text->painterPath(), transform, parameter);
                }
                if (type == ProcessType::Stroke || type == ProcessType::FillAndStroke)
                    writeStroke(text->painterPath());
            }
            break;
        case ImageData::VectorFill:
        case ImageData::VectorStroke:
            if (const auto *vector = qobject_cast<const VectorImageData *>(artwork)) {
                // Held const, so that going through the list shares it with the artwork.
                const QList<QPainterPath> paths = vector->painterPaths();
                for (const QPainterPath &path : paths) {
                    if (sink.stopped())
                        return false;
                    if (vector->style() == VectorImageData::FillStyle) {
                        sink.write(QStringLiteral("(VectorFill)"));
                        writer.writeFillGcode(sink, path, transform, parameter);
                    } else if (vector->style() == VectorImageData::StrokeStyle) {
                        writeStroke(path);
                    }
                }
            }
            break;
        default:
            break;
        }
    }

    if (sink.stopped())
        return false;
    sink.writeLines(writer.createEndCode());
    return true;
}

// The same job as one list of lines.
template<typename Writer>
GCode tolvarJob(const Writer &writer, const QString &versionComment,
                const QList<GraphicData *> &placements)
{
    GCodeLineCollector collector;
    writeTolvarJob(writer, versionComment, placements, collector);
    return GCode(std::move(collector.lines));
}

} // namespace writer

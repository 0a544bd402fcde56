/*
 * Writes a Kestro job: a start code, then a layer for each stroke, fill or raster part of the
 * placed artwork, while gathering the bounds of the motion. makeLayers() walks the placements,
 * opens a layer and produces its lines. create() keeps those lines in the layers and then puts
 * headers with totals around them; write() sets m_stream so that they go straight to the sink
 * without layer headers, unless the sink wants the whole job. m_currentLayer and the bounds are
 * shared by these steps, so a layer has to be opened before its lines and bounds are added.
 */
#include "gcodecreatorkestro.h"

#include "gcodecreator.h"
#include "gcodecreatorgen2.h"
#include "writerhelpers_p.h"

#include <document/graphicdata.h>
#include <document/laserparameter.h>
#include <document/rasterimagedata.h>
#include <document/symbol.h>
#include <document/textimagedata.h>
#include <document/vectorimagedata.h>

#include <QtGlobal>

#include <algorithm>
#include <limits>

using namespace writer;

namespace {

// Flattened in the artwork's own units at a hundred times the size, then placed.
FlattenedPolygons flattenedArtwork(const QPainterPath &path, const QTransform &transform)
{
    const QTransform up = QTransform::fromScale(100, 100);
    return flattenedPolygons(path, up, up.inverted(), &transform);
}

const QString RasterType = QStringLiteral("Raster");
const QString FillHorizontalType = QStringLiteral("VectorFillHorizontal");
const QString StrokeType = QStringLiteral("VectorStroke");

// The smallest rectangle around every point; null when there is no point, like the bounding
// rectangle of an empty painter path.
QRectF boundingRectOf(const QList<QPolygonF> &polygons)
{
    // Starting from reversed infinities lets the first point set all four sides.
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    for (const QPolygonF &polygon : polygons) {
        for (const QPointF &point : polygon) {
            left = std::min(left, point.x());
            right = std::max(right, point.x());
            top = std::min(top, point.y());
            bottom = std::max(bottom, point.y());
        }
    }
    // Left is still above right only if no point was seen. A single point makes them equal and
    // gives a rectangle of zero size at its position.
    if (left > right)
        return {};
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace

QByteArray convertLineToBytesKestro(const QByteArray &line)
{
    return convertLineToBytes(line);
}

GCodeCreatorKestro::GCodeCreatorKestro(GCodeConfig config)
    : m_config(std::move(config))
{}

GCodeCreatorKestro::~GCodeCreatorKestro() = default;

// Expects placements that are not null and have a symbol; create() and write() check this first.
// Returns false once the sink has stopped. The bounds restart here but m_layers is only added to,
// so a creator serves one job, as the callers in GCodeCreator do it.
bool GCodeCreatorKestro::makeLayers(const QList<GraphicData *> &placements)
{
    m_seekBounds = QRectF();
    m_feedBounds = QRectF();

    StoredParameters stored(m_config.parameterLimits());
    for (const GraphicData *placement : placements) {
        if (m_stream && m_stream->stopped())
            return false;
        const Symbol &symbol = *placement->symbol();
        const LaserParameter *own = symbol.laserParameter();
        const ImageData *artwork = symbol.imageData();
        // Artwork that is switched off, or has no image or laser parameter, gets no layer and does
        // not count in the bounds.
        if (!artwork || !own || !own->enable())
            continue;

        // The writer sees what a saved file holds under the current machine limits. The
        // controller-board models hatch horizontally only, and the copy turns their vertical
        // and grid hatches into horizontal ones.
        const LaserParameter &parameter = stored.of(*own);
        const QTransform transform = placement->sceneTransform();
        const bool horizontalHatch = parameter.hatch().useHolizontalLine();

        // A layer is made before its lines, so that work without any move still counts.
        switch (artwork->type()) {
        case ImageData::Raster:
            if (const auto *raster = qobject_cast<const RasterImageData *>(artwork)) {
                // Raster lines are built as a complete list even when streaming, unlike strokes
                // and fills, which reach the sink as they are made.
                m_currentLayer = createNewLayer(parameter, RasterType, QColor(Qt::gray));
                addLayerLines(createRasterGcode(raster->image(), transform, parameter));
            }
            break;
        case ImageData::VectorFill:
        case ImageData::VectorStroke:
            if (const auto *vector = qobject_cast<const VectorImageData *>(artwork)) {
                // Each path of a vector image becomes a layer of its own, so one placement can add
                // several.
                for (const QPainterPath &path : vector->painterPaths()) {
                    if (vector->style() == VectorImageData::FillStyle && horizontalHatch) {
                        m_currentLayer
                                = createNewLayer(parameter, FillHorizontalType, vector->color());
                        addFillLines(path, transform, parameter);
                    } else if (vector->style() == VectorImageData::StrokeStyle) {
                        m_currentLayer = createNewLayer(parameter, StrokeType, vector->color());
                        addStrokeLines(path, transform, parameter);
                    }
                }
            }
            break;
        case ImageData::Text:
            if (const auto *text = qobject_cast<const TextImageData *>(artwork)) {
                const ProcessType type = text->processType();
                // FillAndStroke passes both tests and gives two layers, the fill before the
                // stroke.
                if ((type == ProcessType::Fill || type == ProcessType::FillAndStroke)
                    && horizontalHatch) {
                    m_currentLayer
                            = createNewLayer(parameter, FillHorizontalType, QColor(Qt::blue));
                    addFillLines(text->painterPath(), transform, parameter);
                }
                if (type == ProcessType::Stroke || type == ProcessType::FillAndStroke) {
                    m_currentLayer = createNewLayer(parameter, StrokeType, QColor(Qt::darkBlue));
                    addStrokeLines(text->painterPath(), transform, parameter);
                }
            }
            break;
        default:
            break;
        }
    }
    return !(m_stream && m_stream->stopped());
}

// The one switch between the two ways of working: with a stream the layer's line list stays empty,
// without one the lines wait there for create().
void GCodeCreatorKestro::addLayerLines(const QStringList &lines)
{
    if (m_stream)
        m_stream->writeLines(lines);
    else
        m_currentLayer->lines += lines;
}

void GCodeCreatorKestro::addStrokeLines(const QPainterPath &path, const QTransform &transform,
                                        const LaserParameter &parameter)
{
    if (m_stream)
        writeStrokeGcode(*m_stream, path, transform, parameter);
    else
        m_currentLayer->lines += createStrokeGcode(path, transform, parameter);
}

void GCodeCreatorKestro::addFillLines(const QPainterPath &path, const QTransform &transform,
                                      const LaserParameter &parameter)
{
    // The last argument selects the horizontal axis, to match the layer type makeLayers() has just
    // set.
    if (m_stream)
        writeFillPasses(*m_stream, path, transform, parameter, true);
    else
        m_currentLayer->lines += createFillHorizontalGcode(path, transform, parameter);
}

// Returns false only when the sink has stopped. A sink that wants the whole job gets the finished
// text of create(), including the bounds and layer headers that a streamed job lacks.
bool GCodeCreatorKestro::write(const QList<GraphicData *> &placements, GCodeSink &sink)
{
    if (sink.wantsWholeJob()) {
        const GCode code = create(placements);
        sink.writeLines(code.lines());
        return !sink.stopped();
    }
    // Checked before the first line goes out, so a list with an unusable placement leaves the sink
    // untouched rather than with half a job.
    for (const GraphicData *placement : placements) {
        if (!placement || !placement->symbol())
            return true;
    }
    sink.write(GCode::VersionCommentKestro);
    sink.writeLines(createStartCode());
    // Set only for the duration of makeLayers(): the sink belongs to the caller, and a pointer
    // left behind would send the lines of a later call there instead of into the layers.
    m_stream = &sink;
    const bool whole = makeLayers(placements);
    m_stream = nullptr;
    return whole;
}

// A null placement, or one without a symbol, gives an empty GCode for the whole job, not a job
// without that item.
GCode GCodeCreatorKestro::create(const QList<GraphicData *> &placements)
{
    for (const GraphicData *placement : placements) {
        if (!placement || !placement->symbol())
            return GCode({});
    }
    // Has to run before the header is put together, because the feed bounds and the number of
    // layers come out of it.
    makeLayers(placements);

    QStringList lines{GCode::VersionCommentKestro};
    lines += createStartCode();
    // The leading "%[" stays as it is, since QString::arg() replaces only a percent sign followed
    // by a digit.
    lines << QStringLiteral("%[Bounds] X:%1 Y:%2 W:%3 H:%4")
                     .arg(mm3(m_feedBounds.x()), mm3(m_feedBounds.y()), mm3(m_feedBounds.width()),
                          mm3(m_feedBounds.height()));
    lines << QStringLiteral("%[TotalLayerNumber] %1").arg(m_layers.size());
    for (const std::unique_ptr<Layer> &layer : m_layers) {
        const QString index = QString::number(layer->index);
        lines << QStringLiteral("%[LayerStart:%1]").arg(index);
        lines << QStringLiteral("%[LayerBounds:%1] X:%2 Y:%3 W:%4 H:%5")
                         .arg(index, mm3(layer->bounds.x()), mm3(layer->bounds.y()),
                              mm3(layer->bounds.width()), mm3(layer->bounds.height()));
        lines << QStringLiteral("%[LayerType:%1] %2").arg(index, layer->type);
        // Power and speed are written here as stored in the parameter, without the factor that
        // converPowerValue() applies to stroke lines.
        lines << QStringLiteral("%[LayerParam:%1] P:%2 S:%3 B:%4")
                         .arg(index, QString::number(layer->parameter->power()),
                              QString::number(layer->parameter->speed()),
                              layer->parameter->blow().toString());
        lines << QStringLiteral("%[LayerColor:%1] %2").arg(index, layer->color.name());
        lines += layer->lines;
        lines << QStringLiteral("%[LayerEnd:%1]").arg(index);
    }

    GCode code(lines);
    code.setBounds(m_seekBounds, m_feedBounds);
    code.setTotalLayerNumber(int(m_layers.size()));
    return code;
}

QStringList GCodeCreatorKestro::createStartCode() const
{
    return {QStringLiteral("$H")};
}

QStringList GCodeCreatorKestro::createEndCode() const
{
    return {};
}

int GCodeCreatorKestro::getSeekSpeedOfCurrentContext(const LaserParameter &parameter) const
{
    return seekSpeed(m_config, parameter);
}

// Ten S units per unit of power, so a power of 80 is written as S800 on stroke lines. Raster rows
// take their S value from powerAs8bit() instead.
int GCodeCreatorKestro::converPowerValue(const LaserParameter &parameter) const
{
    return parameter.power() * 10;
}

// Indexes count from zero in order of creation. The layer is owned by m_layers; the pointer
// returned stays valid when that list grows, because the list holds pointers and not the layers
// themselves.
GCodeCreatorKestro::Layer *GCodeCreatorKestro::createNewLayer(const LaserParameter &parameter,
                                                              const QString &type,
                                                              const QColor &color)
{
    auto layer = std::make_unique<Layer>();
    layer->index = int(m_layers.size());
    // A copy of its own, since create() reads power, speed and blow after makeLayers() has
    // returned and its local StoredParameters is gone.
    layer->parameter = std::make_unique<LaserParameter>(parameter, m_config.parameterLimits());
    layer->type = type;
    layer->color = color;
    m_layers.push_back(std::move(layer));
    return m_layers.back().get();
}

// Travels to the first point at seek speed, then cuts through the rest. Speed and power stand on
// the first cut alone; the following lines carry just coordinates and rely on the controller
// keeping both.
QStringList GCodeCreatorKestro::createStrokeGcode(const QPolygonF &polygon,
                                                  const LaserParameter &parameter) const
{
    // Fewer than two points leave nothing to cut, yet the result is one empty line and not an
    // empty list.
    if (polygon.size() < 2)
        return {QString()};

    QStringList lines;
    lines << pointLine(QLatin1StringView("G0X"), polygon.at(0)) + QLatin1String(" F")
                     + whole(getSeekSpeedOfCurrentContext(parameter));
    // Written without comparing the first two points, because this line carries the F and S values
    // that the later cuts depend on.
    lines << pointLine(QLatin1StringView("G1X"), polygon.at(1)) + QLatin1String(" F")
                     + whole(parameter.speed()) + QLatin1String(" S")
                     + whole(converPowerValue(parameter));
    for (qsizetype i = 2; i < polygon.size(); ++i) {
        // A point that compares equal to the one before it would add a line without motion.
        if (GCodeCreator::compareQPointF(polygon.at(i - 1), polygon.at(i)))
            continue;
        lines << pointLine(QLatin1StringView("G1X"), polygon.at(i));
    }
    return lines;
}

QStringList GCodeCreatorKestro::createStrokeGcode(const QList<QPolygonF> &polygons,
                                                  const LaserParameter &parameter) const
{
    QStringList lines;
    for (const QPolygonF &polygon : polygons)
        lines += createStrokeGcode(polygon, parameter);
    return lines;
}

// Collects what writeStrokeGcode() writes, so the list and the streamed form come from the same
// code. The bounds grow here too.
QStringList GCodeCreatorKestro::createStrokeGcode(const QPainterPath &path,
                                                  const QTransform &transform,
                                                  const LaserParameter &parameter)
{
    GCodeLineCollector collector;
    writeStrokeGcode(collector, path, transform, parameter);
    return collector.lines;
}

void GCodeCreatorKestro::writeStrokeGcode(GCodeSink &sink, const QPainterPath &path,
                                          const QTransform &transform,
                                          const LaserParameter &parameter)
{
    // In a QTransform product the left factor applies first: the artwork is placed in the scene,
    // and the machine correction then acts on the placed result.
    FlattenedPolygons flattened
            = flattenedArtwork(path, transform * m_config.remediationTransform());
    flattened.sortInCutOrder();
    const QRectF area = boundingRectOf(flattened.polygons);
    // A stroke needs no run-up and has no scan offset, so the same rectangle serves as seek, feed
    // and layer bounds. It is added once, however many passes follow.
    uniteBounds(area, area, area);
    writeStrokePasses(
            sink, flattened.polygons, parameter.times(), m_config.useSubpathIteration(),
            [&](const QPolygonF &polygon) { return createStrokeGcode(polygon, parameter); });
}

// Uses the transform exactly as given; unlike writeStrokeGcode(), it does not add the machine
// correction.
QList<QPolygonF> GCodeCreatorKestro::toSimpledPolygons(const QPainterPath &path,
                                                       const QTransform &transform) const
{
    return flattenedArtwork(path, transform).takeOwned();
}

// The distance v² / 2a needed to reach scanning speed, plus the scan offset and a margin that
// grows with speed. For speed 6000, acceleration 1000 and offset 0.2 that is 100 * 100 / 2000 +
// 0.2 + 1 = 6.2.
double GCodeCreatorKestro::runUpDistance(int speed, double acceleration, double offset) const
{
    // Without a usable acceleration the run-up would divide by zero or turn negative; the
    // board's default acceleration gives a distance it can really use.
    if (!(acceleration > 0))
        acceleration = GCodeConfig().scanAcceleration().x();
    // Both divisions are between integers and drop the fraction, so a speed below 6000 has no
    // margin.
    const int perSecond = speed / 60;
    const int margin = speed / 6000;
    return double(perSecond) * perSecond / (2 * acceleration) + offset + margin;
}

// Seek covers where the head may travel, feed where the artwork lies, and layer what the header of
// the current layer reports. The three differ for scanned work and are equal for strokes.
void GCodeCreatorKestro::uniteBounds(const QRectF &seek, const QRectF &feed, const QRectF &layer)
{
    // United with a null rectangle, a QRectF stays as it is, so the reset bounds take over the
    // first area whole and work without points changes nothing.
    m_seekBounds = m_seekBounds.united(seek);
    m_feedBounds = m_feedBounds.united(feed);
    if (m_currentLayer)
        m_currentLayer->bounds = m_currentLayer->bounds.united(layer);
}

void GCodeCreatorKestro::uniteFillBounds(const QPainterPath &path, const QTransform &transform,
                                         const LaserParameter &parameter, bool horizontal)
{
    const QTransform correction = m_config.remediationTransform();
    const QRectF area = correction.mapRect(transform.mapRect(path.boundingRect()));
    const int speed = parameter.speed();
    const double offset = horizontal ? m_config.scanCorrectionValue().xValueOf(speed)
                                     : m_config.scanCorrectionValue().yValueOf(speed);
    const QPointF acceleration = m_config.scanAcceleration();
    const double runUp
            = runUpDistance(speed, horizontal ? acceleration.x() : acceleration.y(), offset);
    // The offset may be negative and rows run both ways, so its size is added on both sides.
    const double shift = qAbs(offset);
    if (horizontal)
        uniteBounds(area.adjusted(-runUp, 0, runUp, 0), area, area.adjusted(-shift, 0, shift, 0));
    else
        uniteBounds(area.adjusted(0, -runUp, 0, runUp), area, area.adjusted(0, -shift, 0, shift));
}

// One pass, whatever the parameter's repeat count says; createFillHorizontalGcode() and
// createFillVerticalGcode() are the ones that repeat.
QStringList GCodeCreatorKestro::createFillGcode(const QPainterPath &path,
                                                const QTransform &transform,
                                                const LaserParameter &parameter, bool horizontal)
{
    GCodeLineCollector collector;
    const ScanlineHatcher hatcher(path, transform * m_config.remediationTransform(),
                                  horizontal ? ScanlineHatcher::Axis::Horizontal
                                             : ScanlineHatcher::Axis::Vertical);
    writeFillPass(collector, hatcher, path, transform, parameter, horizontal);
    return collector.lines;
}

bool GCodeCreatorKestro::writeFillPasses(GCodeSink &sink, const QPainterPath &path,
                                         const QTransform &transform,
                                         const LaserParameter &parameter, bool horizontal)
{
    if (parameter.times() <= 0) {
        // No pass, but the area still counts, as it always has.
        uniteFillBounds(path, transform, parameter, horizontal);
        return true;
    }
    // The hatcher passed to the callback is built from the placed and corrected path, the same
    // transform that createFillGcode() gives its own.
    return writeScanPasses(path, transform * m_config.remediationTransform(),
                           horizontal ? ScanAxis::Horizontal : ScanAxis::Vertical,
                           parameter.times(), [&](const ScanlineHatcher &hatcher) {
                               return writeFillPass(sink, hatcher, path, transform, parameter,
                                                    horizontal);
                           });
}

// Writes one pass over the hatched area and returns what the scan returns. The path and transform
// must be those the hatcher was made from, because the area to scan is computed from them again
// here.
bool GCodeCreatorKestro::writeFillPass(GCodeSink &sink, const ScanlineHatcher &hatcher,
                                       const QPainterPath &path, const QTransform &transform,
                                       const LaserParameter &parameter, bool horizontal)
{
    const QTransform correction = m_config.remediationTransform();
    const QRectF area = correction.mapRect(transform.mapRect(path.boundingRect()));
    const int speed = parameter.speed();
    // Scan lines are spaced across the scan direction, so the pitch is scaled by the correction of
    // the other axis: with m22 = 1.02 a horizontal hatch of 0.1 becomes 0.102 and keeps its line
    // count on the corrected artwork.
    const double pitch
            = parameter.hatch().pitch() * (horizontal ? correction.m22() : correction.m11());
    const double offset = horizontal ? m_config.scanCorrectionValue().xValueOf(speed)
                                     : m_config.scanCorrectionValue().yValueOf(speed);
    // Repeated on each pass without harm, as uniting the same rectangle again changes nothing.
    uniteFillBounds(path, transform, parameter, horizontal);

    const auto along = [horizontal](const QPointF &p) {
        return horizontal ? p.x() : p.y();
    };
    const auto across = [horizontal](const QPointF &p) {
        return horizontal ? p.y() : p.x();
    };
    // Takes the position along the scan first and the one across it second. X always comes first
    // in the line, so the two change places for a vertical scan.
    const auto start = [horizontal](double a, double c) {
        return horizontal ? QStringLiteral("G0X%1Y%2").arg(mm(a), mm(c))
                          : QStringLiteral("G0X%1Y%2").arg(mm(c), mm(a));
    };
    const QString travel = horizontal ? QStringLiteral("G0X%1") : QStringLiteral("G0Y%1");
    const QString cut = horizontal ? QStringLiteral("G1X%1") : QStringLiteral("G1Y%1");
    // A reader of the moves gets their numbers, not text to read them back from.
    const bool takesMoves = sink.takesMoves();
    const MoveForm startMove(QStringLiteral("G0X%1Y%2"));
    const MoveForm travelMove(travel);
    const MoveForm cutMove(cut);
    GCodeSink::Move move;
    const auto writeStart = [&](double a, double c) {
        // The numbers are swapped for a vertical scan just as in start(). If the form yields no
        // move, the same position goes out as text.
        if (takesMoves && (horizontal ? startMove.move(a, c, move) : startMove.move(c, a, move)))
            sink.writeMove(move);
        else
            sink.write(start(a, c));
    };
    const auto writeAlong = [&](const QString &form, const MoveForm &asMove, double value) {
        // These forms have a single place, so the second number is a mere filler.
        if (takesMoves && asMove.move(value, 0.0, move))
            sink.writeMove(move);
        else
            sink.write(form.arg(mm(value)));
    };

    // Travel between the stretches of a scan runs at the engraving speed; the board sets the
    // power from the layer's parameter line.
    sink.write(QStringLiteral("G1F%1").arg(speed));
    sink.write(QStringLiteral("G0F%1").arg(speed));
    // Tracks where the head stands along the scan axis. Starting at the near edge of the area
    // makes the first line normally run forward.
    double head = horizontal ? area.left() : area.top();
    // This concerns the order in which the scan lines are taken across the area; the direction
    // along each line is chosen in the callback. Vertical scans ignore the configured direction.
    const bool forward
            = horizontal ? m_config.engraveVerDirection() == GCodeConfig::TopToBottom : true;
    return hatcher.scan(area, pitch, forward, [&](const QList<QPointF> &points) {
        // Returning true passes over this line and goes on with the scan; false would end it.
        if (!isUsableScanLine(points))
            return true;
        const QPointF first = points.first();
        const QPointF last = points.last();
        // Starts at whichever end is nearer to the head, which makes neighbouring lines alternate.
        // With points 10, 20, 30, 40, offset 0.1 and head 0, the cuts run 10.1 to 20.1 and 30.1 to
        // 40.1. The head is then at 40.1, so the same points on the next line are cut from 39.9 to
        // 29.9 and from 19.9 to 9.9. On a tie the line runs backward.
        if (qAbs(head - along(first)) < qAbs(head - along(last))) {
            writeStart(along(first) + offset, across(first));
            for (qsizetype i = 0; i + 1 < points.size(); i += 2) {
                writeAlong(travel, travelMove, along(points.at(i)) + offset);
                writeAlong(cut, cutMove, along(points.at(i + 1)) + offset);
            }
            head = along(last) + offset;
        } else {
            writeStart(along(last) - offset, across(last));
            // Points come in pairs of entry and exit. Going backward, the exit of the last pair is
            // the place to travel to and its entry the end of the cut.
            for (qsizetype i = points.size() - 1; i > 0; i -= 2) {
                writeAlong(travel, travelMove, along(points.at(i)) - offset);
                writeAlong(cut, cutMove, along(points.at(i - 1)) - offset);
            }
            head = along(first) - offset;
        }
        // Checked after each line, so a stopped sink ends the scan without the remaining lines
        // being computed.
        return !sink.stopped();
    });
}

QStringList GCodeCreatorKestro::createFillGcodeHorizontal(const QPainterPath &path,
                                                          const QTransform &transform,
                                                          const LaserParameter &parameter)
{
    return createFillGcode(path, transform, parameter, true);
}

// Writes all passes the parameter asks for, whereas createFillGcodeHorizontal(), close in name,
// gives a single one.
QStringList GCodeCreatorKestro::createFillHorizontalGcode(const QPainterPath &path,
                                                          const QTransform &transform,
                                                          const LaserParameter &parameter)
{
    GCodeLineCollector collector;
    writeFillPasses(collector, path, transform, parameter, true);
    return collector.lines;
}

QStringList GCodeCreatorKestro::createFillGcodeVertical(const QPainterPath &path,
                                                        const QTransform &transform,
                                                        const LaserParameter &parameter)
{
    return createFillGcode(path, transform, parameter, false);
}

// The vertical counterpart, again with all passes; the run-up, offset and pitch then come from the
// other axis.
QStringList GCodeCreatorKestro::createFillVerticalGcode(const QPainterPath &path,
                                                        const QTransform &transform,
                                                        const LaserParameter &parameter)
{
    GCodeLineCollector collector;
    writeFillPasses(collector, path, transform, parameter, false);
    return collector.lines;
}

// Writes one pass over the image, row by row in alternating directions, with the dots of a row
// packed into a single line. Unlike the fills, it always scans along X and uses the X values of
// offset and acceleration.
QStringList GCodeCreatorKestro::createRasterGcodeWithDpi(const QImage &image,
                                                         const QTransform &transform,
                                                         const LaserParameter &parameter)
{
    const QTransform correction = m_config.remediationTransform();
    const QTransform placement = transform * correction;
    const QRectF area = placement.mapRect(QRectF(image.rect()));
    const double dpi = parameter.dpi();
    // Dot spacing in millimetres, stretched by the correction: 254 dpi gives 0.1, and 0.101 with
    // m11 = 1.01. The two axes may differ, so a dot need not be square.
    const double pitchX = 25.4 / dpi * correction.m11();
    const double pitchY = 25.4 / dpi * correction.m22();
    const RasterDots dots = rasterDots(image, dotResample(placement, correction, dpi));

    const int speed = parameter.speed();
    const double offset = m_config.scanCorrectionValue().xValueOf(speed);
    const double runUp = runUpDistance(speed, m_config.scanAcceleration().x(), offset);
    const double shift = qAbs(offset);
    uniteBounds(area.adjusted(-runUp, 0, runUp, 0), area, area.adjusted(-shift, 0, shift, 0));

    const bool topToBottom = m_config.engraveVerDirection() == GCodeConfig::TopToBottom;
    QStringList lines;
    // Goes to the edge where the first row will be taken from, at seek speed. The engraving speed
    // and the power follow on lines of their own and hold for the rows after them.
    lines << QStringLiteral("G0X%1Y%2 F%3")
                     .arg(mm(area.left()),
                          mm(topToBottom ? area.top() : area.top() + area.height()))
                     .arg(getSeekSpeedOfCurrentContext(parameter));
    lines << QStringLiteral("G1F%1").arg(speed);
    lines << QStringLiteral("S%1").arg(parameter.powerAs8bit());

    const int height = int(dots.rows.size());
    const int width = dots.width;
    const double rowWidth = width * pitchX;
    double head = area.left();
    bool forward = true;
    for (int i = 0; i < height; ++i) {
        // Counts rows from the top in either case, so the row's height below follows from the same
        // formula whichever way the image is engraved.
        const int row = topToBottom ? i : height - 1 - i;
        // A blank row changes neither head nor direction. The next row with dots therefore starts
        // on the side where the last one ended.
        if (isBlank(dots.rows.at(row)))
            continue;
        // The last argument is true for a backward row, whose dots the head meets from right to
        // left.
        const QByteArray bits = dotText(dots.rows.at(row), width, !forward);
        const double y = area.top() + row * pitchY;
        const QString data = QString::fromLatin1(
                convertLineToBytesKestro(bits).toBase64(QByteArray::OmitTrailingEquals));
        // The scan offset shifts a forward row right and a backward row left.
        const double end = forward ? head + rowWidth + offset : head - rowWidth - offset;
        lines << QStringLiteral("G0X%1Y%2")
                         .arg(mm4(forward ? head + offset : head - offset), mm4(y));
        // B holds the number of dots in the row, and X the end of the move. The base64 text
        // between the braces is written without its trailing equals signs.
        lines << QStringLiteral("G7B%1D{%2}X%3").arg(QString::number(width), data, mm4(end));
        // The head is kept without the offset, so the shifts do not add up from row to row. With a
        // row width of 10 and an offset of 0.2, a forward row runs from 0.2 to 10.2, the head is
        // noted as 10, and the next row runs from 9.8 to -0.2.
        head = forward ? head + rowWidth : head - rowWidth;
        forward = !forward;
    }
    return lines;
}

QStringList GCodeCreatorKestro::createRasterGcode(const QImage &image, const QTransform &transform,
                                                  const LaserParameter &parameter)
{
    QStringList lines;
    // The pass is built once and its lines repeated. Building it also adds the bounds, so the
    // image's area counts even if the repeat count leaves no lines.
    appendTimes(lines, createRasterGcodeWithDpi(image, transform, parameter), parameter.times());
    return lines;
}

/*
 * Runs the tracing stages from a picture to fitted outlines and writes those as SVG text or
 * painter paths. A picture is quantized, split into one node layer per colour, scanned into
 * outlines, and fitted with lines and curves; the TraceData that results is then only read. Layers
 * and palette entries go together by index, and hole indices point into the outline's own layer.
 * Holes are written with the outline that lists them, so the loops over a layer skip them. The
 * black-and-white painter path takes a shorter way that builds just the black layer from the
 * pixels.
 */
#include "imagetracer.h"

#include "pathtracing.h"
#include "pathtracing_p.h"
#include "quantization.h"
#include "quantization_p.h"

#include <QDir>

#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace ImageTracer {

namespace {

// A line keeps its end in the second point, a curve in the third. Holes are written backwards and
// so begin at the end of their last segment.
QPointF endPoint(const TraceSegment &segment)
{
    return segment.kind == 1 ? QPointF(segment.x3, segment.y3) : QPointF(segment.x2, segment.y2);
}

// Besides the range it checks for segments, because the callers go on to read segments.last(),
// which needs at least one.
bool hasHole(const QList<TracedPath> &layer, int index)
{
    return index >= 0 && index < layer.size() && !layer.at(index).segments.isEmpty();
}

// Marks the end of each segment, and for a curve also its control point with the two lines leading
// to it. Start points need no mark, since a start is the end of the segment before. Positions are
// scaled but radii are not: radius 5 stays 5 with a stroke of 1 at any scale. A radius of 0 turns
// that kind of marker off.
QString markers(const TracedPath &path, const TraceOptions &options)
{
    QString text;
    const double scale = options.scale;
    const int lineRadius = options.lineMarkerRadius;
    const int curveRadius = options.curveMarkerRadius;
    for (const TraceSegment &s : path.segments) {
        if (s.kind == 1 && curveRadius != 0) {
            const double width = curveRadius * 0.2;
            text += u"<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"cyan\" stroke-width=\"%4\" "
                    u"stroke=\"black\" />"_s.arg(s.x2 * scale)
                            .arg(s.y2 * scale)
                            .arg(curveRadius)
                            .arg(width);
            text += u"<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"white\" stroke-width=\"%4\" "
                    u"stroke=\"black\" />"_s.arg(s.x3 * scale)
                            .arg(s.y3 * scale)
                            .arg(curveRadius)
                            .arg(width);
            const QString line = u"<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" "
                                 u"stroke-width=\"%5\" stroke=\"cyan\" />"_s;
            text += line.arg(s.x1 * scale)
                            .arg(s.y1 * scale)
                            .arg(s.x2 * scale)
                            .arg(s.y2 * scale)
                            .arg(width);
            text += line.arg(s.x2 * scale)
                            .arg(s.y2 * scale)
                            .arg(s.x3 * scale)
                            .arg(s.y3 * scale)
                            .arg(width);
        } else if (s.kind == 0 && lineRadius != 0) {
            text += u"<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"white\" stroke-width=\"%4\" "
                    u"stroke=\"black\" />"_s.arg(s.x2 * scale)
                            .arg(s.y2 * scale)
                            .arg(lineRadius)
                            .arg(lineRadius * 0.2);
        }
    }
    return text;
}

// The whole pipeline, tracing only the layers whose colour the caller wants; the others stay
// without outlines. Both layering ways give the same outlines.
TraceData traceLayers(const QImage &image, const TraceOptions &options,
                      const std::function<bool(const QColor &)> &wanted)
{
    TraceData data;
    QuantizedImage quantized = colorquantization(image, options);
    data.palette = quantized.palette;
    data.width = image.width();
    data.height = image.height();
    // The single pass holds the node layers of the wanted colours together; the other way holds
    // one at a time but must keep the index array until the last colour is done.
    if (options.singlePassLayering != 0) {
        std::vector<bool> traced(data.palette.size());
        for (qsizetype c = 0; c < data.palette.size(); ++c)
            traced[c] = wanted(data.palette.at(c));
        QList<QList<QList<int>>> layers = layeringOf(quantized, traced);
        quantized = {}; // the indices are done with; a large picture needs the room
        const QList<QList<Path>> paths = batchpathscan(layers, options.minPathPoints);
        layers = {};
        data.layers = batchtracelayers(batchinternodes(paths, options), options.lineThreshold,
                                       options.curveThreshold);
    } else {
        for (qsizetype c = 0; c < data.palette.size(); ++c) {
            if (!wanted(data.palette.at(c))) {
                // The empty entry keeps layer and palette indices in step; without it later
                // outlines would take the wrong colour.
                data.layers.append(QList<TracedPath>());
                continue;
            }
            // Not const, because pathscan() clears the nodes it walks.
            QList<QList<int>> layer = layeringstep(quantized, int(c));
            const QList<Path> paths = pathscan(layer, options.minPathPoints);
            data.layers.append(batchtracepaths(internodes(paths, options), options.lineThreshold,
                                               options.curveThreshold));
        }
    }
    return data;
}

// One outline as a closed subpath, then each of its holes, running the other way round so
// that either fill rule leaves them open.
void appendOutline(QPainterPath &path, const QList<TracedPath> &layer, const TracedPath &outline,
                   double scale)
{
    // An outline without segments is left out together with its holes, which would otherwise be
    // filled as areas of their own.
    if (outline.segments.isEmpty())
        return;
    const TraceSegment &first = outline.segments.first();
    path.moveTo(first.x1 * scale, first.y1 * scale);
    for (const TraceSegment &s : outline.segments) {
        if (s.kind == 1)
            path.quadTo(s.x2 * scale, s.y2 * scale, s.x3 * scale, s.y3 * scale);
        else
            path.lineTo(s.x2 * scale, s.y2 * scale);
    }
    path.closeSubpath();
    for (const int hole : outline.holeIndices) {
        if (!hasHole(layer, hole))
            continue;
        const QList<TraceSegment> &segments = layer.at(hole).segments;
        // The walk goes from the last segment to the first and draws each one to its start point.
        // A quadratic curve has the same control point in both directions, so only its ends change
        // places.
        path.moveTo(endPoint(segments.last()) * scale);
        for (qsizetype k = segments.size() - 1; k >= 0; --k) {
            const TraceSegment &s = segments.at(k);
            if (s.kind == 1)
                path.quadTo(s.x2 * scale, s.y2 * scale, s.x1 * scale, s.y1 * scale);
            else
                path.lineTo(s.x1 * scale, s.y1 * scale);
        }
        path.closeSubpath();
    }
}

QList<ColoredPath> coloredPaths(const TraceData &data, double scale)
{
    QList<ColoredPath> result;
    for (qsizetype layerIndex = 0; layerIndex < data.layers.size(); ++layerIndex) {
        // Layers past the palette have no colour to give and are left out here, whereas
        // svgpathstring() draws them in the default colour.
        if (layerIndex >= data.palette.size())
            break;
        const QList<TracedPath> &layer = data.layers.at(layerIndex);
        for (const TracedPath &outline : layer) {
            if (outline.isHole)
                continue;
            ColoredPath colored{data.palette.at(layerIndex), QPainterPath()};
            appendOutline(colored.path, layer, outline, scale);
            result.append(std::move(colored));
        }
    }
    return result;
}

// The black layer of the preset's trace, one byte a node, straight from the picture: with the
// palette black and white and one pass, a pixel goes to black exactly when red + green + blue
// of its 32-bit form is at most 382 (its alpha is equally far from both). The picture is read
// a strip of rows at a time, so neither its 32-bit copy nor the index array is ever whole; a
// large picture needs a quarter of the room of one 32-bit copy for the layer.
std::vector<std::uint8_t> blackLayer(const QImage &image)
{
    const int width = image.width();
    const int height = image.height();
    // The frame of one empty entry on each side means that black pixels at the picture's edge
    // still get closed outlines. Node row 0 and node column 0 touch nothing but frame and stay 0.
    const qsizetype columns = qsizetype(width) + 2;
    const qsizetype rows = qsizetype(height) + 2;
    std::vector<std::uint8_t> nodes(std::size_t(rows * columns), 0);
    // Black flags of the index rows above and below the node row, with the frame.
    std::vector<std::uint8_t> above(std::size_t(columns), 0);
    std::vector<std::uint8_t> below(std::size_t(columns), 0);
    const bool direct
            = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
    constexpr int stripRows = 64;
    QImage strip;
    int stripTop = 0;
    for (qsizetype j = 1; j < rows; ++j) {
        const int y = int(j - 1); // picture row of the index row below
        if (y < height) {
            const QRgb *line = nullptr;
            if (direct) {
                line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            } else {
                // The next strip is read once the row passes the current one; the last may be
                // shorter. A height of 150 gives strips of 64, 64 and 22 rows.
                if (strip.isNull() || y >= stripTop + strip.height()) {
                    stripTop = y;
                    strip = image.copy(0, y, width, std::min(stripRows, height - y))
                                    .convertToFormat(QImage::Format_ARGB32);
                }
                line = reinterpret_cast<const QRgb *>(strip.constScanLine(y - stripTop));
            }
            for (int x = 0; x < width; ++x) {
                const QRgb pixel = line[x];
                // A sum of 382 is 382 away from black and 383 from white, and 383 is the reverse;
                // as 765 is odd there are no ties. The shift by one leaves the first and last
                // flag, which belong to the frame, at 0.
                below[std::size_t(x) + 1] = qRed(pixel) + qGreen(pixel) + qBlue(pixel) <= 382;
            }
        } else {
            // The last node row lies on the lower frame. After the swap the buffer still holds
            // flags of an earlier row, so it has to be emptied.
            std::fill(below.begin(), below.end(), 0);
        }
        std::uint8_t *out = nodes.data() + j * columns;
        for (qsizetype i = 1; i < columns; ++i) {
            // The weights follow the node layout of layeringstep(), which the path scan reads. A
            // lone black pixel gives 4 at its top-left corner, 8 at the top-right, 2 at the
            // bottom-left and 1 at the bottom-right.
            out[i] = std::uint8_t(above[std::size_t(i - 1)] + 2 * above[std::size_t(i)]
                                  + 8 * below[std::size_t(i - 1)] + 4 * below[std::size_t(i)]);
        }
        // The row below becomes the row above of the next node row, so each picture row is read
        // and tested once.
        std::swap(above, below);
    }
    return nodes;
}

} // namespace

TraceData imagedataToTracedata(const QImage &image, const TraceOptions &options)
{
    return traceLayers(image, options, [](const QColor &) { return true; });
}

// Draws the layers in palette order, so later colours lie over earlier ones. With a view box the
// scaled size only sets the coordinate system and the viewer picks the display size; otherwise it
// is the size of the drawing. Holes are passed over here because svgpathstring() writes them
// inside their outline's path.
QString getsvgstring(const TraceData &data, const TraceOptions &options)
{
    QString svg = u"<svg "_s;
    const double width = data.width * double(options.scale);
    const double height = data.height * double(options.scale);
    if (options.useViewBox)
        svg += u"viewBox=\"0 0 %1 %2\" "_s.arg(width).arg(height);
    else
        svg += u"width=\"%1\" height=\"%2\" "_s.arg(width).arg(height);
    svg += u"version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" "_s;
    if (options.writeDescriptions)
        svg += u"desc=\"Created with ImageTracer Qt version 1.0\" "_s;
    svg += u">"_s;
    for (qsizetype layer = 0; layer < data.layers.size(); ++layer) {
        const QList<TracedPath> &paths = data.layers.at(layer);
        for (qsizetype index = 0; index < paths.size(); ++index) {
            if (!paths.at(index).isHole)
                svg += svgpathstring(data, int(layer), int(index), options);
        }
    }
    svg += u"</svg>"_s;
    return svg;
}

QString svgpathstring(const TraceData &data, int layerIndex, int pathIndex,
                      const TraceOptions &options)
{
    // Indices out of range give an empty string, which adds nothing to the drawing.
    if (layerIndex < 0 || layerIndex >= data.layers.size())
        return {};
    const QList<TracedPath> &layer = data.layers.at(layerIndex);
    if (pathIndex < 0 || pathIndex >= layer.size())
        return {};
    const TracedPath &path = layer.at(pathIndex);
    // An outline of one or two segments is dropped with its holes, since these are written nowhere
    // else.
    if (options.skipShortPaths && path.segments.size() <= 2)
        return {};

    const double scale = options.scale;
    const int decimals = options.roundDecimals;
    // Scaling comes before rounding, so the decimals count in output units. With scale 2 and one
    // decimal, 3.14 becomes 6.28 and then 6.3; rounding first would give 6.2. Negative decimals
    // leave the value unrounded.
    auto coordinate = [&](double value) {
        value *= scale;
        return decimals >= 0 ? roundtodec(value, decimals) : value;
    };

    QString text = u"<path "_s;
    if (options.writeDescriptions)
        text += u"desc=\"l %1 p %2\" "_s.arg(layerIndex).arg(pathIndex);
    // A layer without a palette colour is drawn in the default colour rather than read past the
    // end of the palette.
    text += tosvgcolorstr(layerIndex < data.palette.size() ? data.palette.at(layerIndex) : QColor(),
                          options);
    text += u"d=\""_s;
    if (!path.segments.isEmpty()) {
        const TraceSegment &first = path.segments.first();
        text += u"M %1 %2 "_s.arg(coordinate(first.x1)).arg(coordinate(first.y1));
        for (const TraceSegment &s : path.segments) {
            if (s.kind == 1) {
                text += u"Q %1 %2 %3 %4 "_s.arg(coordinate(s.x2))
                                .arg(coordinate(s.y2))
                                .arg(coordinate(s.x3))
                                .arg(coordinate(s.y3));
            } else {
                text += u"L %1 %2 "_s.arg(coordinate(s.x2)).arg(coordinate(s.y2));
            }
        }
        text += u"Z "_s;
        // Holes are further subpaths of the same path data. No fill rule is written, so SVG uses
        // its nonzero rule, and the holes stay open only because they run against the outline.
        for (const int hole : path.holeIndices) {
            if (!hasHole(layer, hole))
                continue;
            const QList<TraceSegment> &segments = layer.at(hole).segments;
            const QPointF start = endPoint(segments.last());
            text += u"M %1 %2 "_s.arg(coordinate(start.x())).arg(coordinate(start.y()));
            for (qsizetype k = segments.size() - 1; k >= 0; --k) {
                const TraceSegment &s = segments.at(k);
                if (s.kind == 1) {
                    text += u"Q %1 %2 %3 %4 "_s.arg(coordinate(s.x2))
                                    .arg(coordinate(s.y2))
                                    .arg(coordinate(s.x1))
                                    .arg(coordinate(s.y1));
                } else {
                    text += u"L %1 %2 "_s.arg(coordinate(s.x1)).arg(coordinate(s.y1));
                }
            }
            text += u"Z "_s;
        }
    }
    text += u"\" />"_s;

    // Markers follow the path element, so they are painted on top of the shape.
    if (!path.segments.isEmpty()
        && (options.lineMarkerRadius != 0 || options.curveMarkerRadius != 0)) {
        text += markers(path, options);
        for (const int hole : path.holeIndices) {
            if (hasHole(layer, hole))
                text += markers(layer.at(hole), options);
        }
    }
    return text;
}

QString tosvgcolorstr(const QColor &color, const TraceOptions &options)
{
    // The stroke has the fill's colour, so it widens the shape by half the stroke width on each
    // side. SVG wants opacity from 0 to 1, hence the division: alpha 51 gives 0.2. A default
    // QColor comes out as black.
    return u"fill=\"rgb(%1,%2,%3)\" stroke=\"rgb(%1,%2,%3)\" stroke-width=\"%4\" opacity=\"%5\" "_s
            .arg(color.red())
            .arg(color.green())
            .arg(color.blue())
            .arg(double(options.strokeWidth))
            .arg(color.alpha() / 255.0);
}

double roundtodec(double value, int decimals)
{
    if (decimals < 0)
        return value;
    // Moves the wanted decimals in front of the point, rounds, and moves them back: 3.14159 with
    // two decimals goes through 314.159 and 314 to 3.14. Halves go away from zero, so 0.25 with
    // one decimal gives 0.3.
    const double factor = std::pow(10.0, decimals);
    return std::round(value * factor) / factor;
}

QString torgbastr(const QColor &color)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(color.red())
            .arg(color.green())
            .arg(color.blue())
            .arg(color.alpha());
}

bool compareNumbers(double a, double b)
{
    return a < b;
}

bool compareNumbers(int a, int b)
{
    return a < b;
}

// Saves one PNG per layer with each node as a square of scale by scale pixels, coloured by its
// node type. A scale below 1 counts as 1. Empty layers are skipped but keep their number, so the
// file number is the layer index.
void drawLayers(const QList<QList<QList<int>>> &layers, int scale, const QString &folder)
{
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    const int s = std::max(scale, 1);
    const QList<QColor> &palette = getSpecPalette();
    for (qsizetype k = 0; k < layers.size(); ++k) {
        const QList<QList<int>> &layer = layers.at(k);
        if (layer.isEmpty())
            continue;
        QImage picture(int(s * layer.first().size()), int(s * layer.size()), QImage::Format_ARGB32);
        if (picture.isNull())
            continue;
        picture.fill(Qt::white);
        for (qsizetype r = 0; r < layer.size(); ++r) {
            const QList<int> &row = layer.at(r);
            // Rows longer than the first have no room in the picture.
            const qsizetype columns = std::min(row.size(), layer.first().size());
            for (qsizetype c = 0; c < columns; ++c) {
                const int type = row.at(c) % 16;
                // The remainder of a negative number is negative in C++: -1 would index before the
                // palette and is turned into 15.
                const QRgb color = palette.at(type < 0 ? type + 16 : type).rgba();
                for (int dy = 0; dy < s; ++dy) {
                    auto *line = reinterpret_cast<QRgb *>(picture.scanLine(int(r * s + dy)));
                    std::fill_n(line + c * s, s, color);
                }
            }
        }
        const QString name = folder.isEmpty() ? u"layer_%1.png"_s.arg(k)
                                              : u"%1/layer_%2.png"_s.arg(folder).arg(k);
        picture.save(name);
    }
}

const QList<QColor> &getSpecPalette()
{
    // It needs 16 entries, one for each node type 0 to 15, because drawLayers() indexes it with
    // the type modulo 16. It is built on first use and lives until the program ends, so the
    // reference stays valid.
    static const QList<QColor> palette = {
            QColor(0, 0, 0),       QColor(128, 128, 128), QColor(0, 0, 128),
            QColor(64, 64, 128),   QColor(192, 192, 192), QColor(255, 255, 255),
            QColor(128, 128, 192), QColor(0, 0, 192),     QColor(128, 0, 0),
            QColor(128, 64, 64),   QColor(128, 0, 128),   QColor(168, 168, 168),
            QColor(192, 128, 128), QColor(192, 0, 0),     QColor(255, 255, 255),
            QColor(0, 128, 0),
    };
    return palette;
}

} // namespace ImageTracer

using namespace ImageTracer;

// The defaults with a fixed palette, black first. blackLayer() has this palette, a single pass and
// no blur built into its threshold; changing any of these here does not reach
// imageToBinarizedPainterPath(), and the two ways would then give different outlines.
const TraceOptions ImageTracerCpp::scanBinarizeOption = [] {
    TraceOptions options;
    options.palette = {QColor(0, 0, 0, 255), QColor(255, 255, 255, 255)};
    return options;
}();

QString ImageTracerCpp::imageToSVG(QImage image, TraceOptions options)
{
    return getsvgstring(imagedataToTracedata(image, options), options);
}

QList<ColoredPath> ImageTracerCpp::imageToColoredPath(QImage image, TraceOptions options)
{
    return coloredPaths(imagedataToTracedata(image, options), options.scale);
}

QPainterPath ImageTracerCpp::imageToBinarizedPainterPath(QImage image)
{
    const TraceOptions &options = scanBinarizeOption;
    // Only the black layer reaches the result, so only it is built and scanned, and as bytes:
    // the same outlines as the whole pipeline with the white outlines dropped.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    // The same frame as in blackLayer(); pathscanNodes() gets a bare pointer, so these counts must
    // match the layout of the vector.
    const qsizetype rows = qsizetype(image.height()) + 2;
    const qsizetype columns = qsizetype(image.width()) + 2;
    QList<Path> paths;
    {
        // The block frees the node layer before fitting begins, so the layer and the fitted
        // outlines are not held together.
        std::vector<std::uint8_t> layer = blackLayer(image);
        paths = pathscanNodes(layer.data(), rows, columns, options.minPathPoints);
    }
    const QList<TracedPath> layer = batchtracepaths(internodes(paths, options),
                                                    options.lineThreshold, options.curveThreshold);
    paths = {};
    // Outlines are collected into one path, which has the odd-even rule by default. This is the
    // rule under which unitedOutlines() can keep curves.
    QPainterPath result;
    for (const TracedPath &outline : layer) {
        if (!outline.isHole)
            appendOutline(result, layer, outline, options.scale);
    }
    return result;
}

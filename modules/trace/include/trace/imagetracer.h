#pragma once

#include "tracetypes.h"

#include <QImage>
#include <QPainterPath>
#include <QString>

// Entry points of the tracer and its output as painter paths and SVG text.
namespace ImageTracer {

// Runs every stage over the picture. A picture without outlines gives layers without paths.
TraceData imagedataToTracedata(const QImage &image, const TraceOptions &options);

QString getsvgstring(const TraceData &data, const TraceOptions &options);
// One path element with its markers; empty for indices out of range or, with skipShortPaths,
// for an outline of two segments or fewer.
QString svgpathstring(const TraceData &data, int layerIndex, int pathIndex,
                      const TraceOptions &options);
QString tosvgcolorstr(const QColor &color, const TraceOptions &options);
// Halves away from zero; a negative number of decimals leaves the value unchanged.
double roundtodec(double value, int decimals);
QString torgbastr(const QColor &color);
bool compareNumbers(double a, double b);
bool compareNumbers(int a, int b);

// Writes one picture per layer, a scale x scale block per node in the colour of its type, as
// "layer_<k>.png" into the folder (created when missing; the working directory when empty).
// A failed write is not reported: the pictures are for looking at while tuning.
void drawLayers(const QList<QList<QList<int>>> &layers, int scale, const QString &folder);
const QList<QColor> &getSpecPalette();

} // namespace ImageTracer

class ImageTracerCpp
{
public:
    // The black-and-white preset of the import editor: black then white, one pass, outlines of
    // 8 points and more, both fitting limits 1 pixel squared, right-angle corners kept.
    static const ImageTracer::TraceOptions scanBinarizeOption;

    QString imageToSVG(QImage image, ImageTracer::TraceOptions options);
    // One entry per outline that is not a hole, its holes added as reversed subpaths (odd-even).
    QList<ImageTracer::ColoredPath> imageToColoredPath(QImage image,
                                                       ImageTracer::TraceOptions options);
    // Every outline not traced in white, with its holes, in pixel-corner coordinates.
    // Empty for a picture without outlines, a null picture included.
    static QPainterPath imageToBinarizedPainterPath(QImage image);
};

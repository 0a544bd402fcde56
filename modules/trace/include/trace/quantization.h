#pragma once

#include "tracetypes.h"

#include <QImage>

// First stage of the tracer: an optional selective blur, the palette, the palette index of every
// pixel, and from those one edge-node layer per palette colour. An edge-node layer has the size
// of the index array; the entry at row j, column i is the grid corner (i - 1, j - 1) and holds
// 1, 2, 4 and 8 for its top-left, top-right, bottom-right and bottom-left cell having the colour.
// Every function keeps no state and may run on any thread.
namespace ImageTracer {

// Five symmetric kernels, for the radii 1 to 5 (index radius - 1). Built once, never changed.
const QList<QList<double>> &getGaussianKernels();

// Blurs with the radius (clamped to 1..5) and puts back every input pixel whose blurred value
// differs by more than maxDifference (clamped to 0..1024) summed over the four channels.
// Returns 32-bit ARGB; a null picture gives a null picture.
QImage blur(const QImage &image, int radius, int maxDifference);

// A grey ramp below 8 colours, otherwise a colour cube followed by random colours.
// No colours for a count of 0 or less; one colour (black) for a count of 1.
QList<QColor> generatepalette(int count);
// count colours of randomly chosen pixels, opaque. Empty for an empty picture.
QList<QColor> samplepalette(int count, const QImage &image);
// At most count colours of pixels on an even grid, opaque. Empty for an empty picture.
QList<QColor> samplepalette2(int count, const QImage &image);

// Without a palette to work with (an empty one given or built) or without a pass, every index
// stays -1, so the layers that follow hold no outline.
QuantizedImage colorquantization(const QImage &image, const TraceOptions &options);

QList<QList<int>> layeringstep(const QuantizedImage &image, int colorIndex);
// One layer per palette entry, the same layers as layeringstep gives, in one pass.
QList<QList<QList<int>>> layering(const QuantizedImage &image);

} // namespace ImageTracer

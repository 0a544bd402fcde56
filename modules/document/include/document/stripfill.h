#pragma once

#include <QPainterPath>
#include <QRect>

class QPainter;

// Fills path with the painter's brush (antialiased as the painter is set), a band of device rows
// at a time, each band from only the contours that reach it. The engine's antialiasing
// rasterizer works through the whole outline again for every band of rows its cell memory
// holds, so one outline of millions of points over a few hundred rows took seconds; here each
// band's outline is small. A pixel's coverage comes from the edges that cross it, and every
// contour reaching a band is in that band's outline, so the pixels are those of one fill.
// deviceArea: the device pixels the fill may touch.
namespace StripFill {
// Appends the elements [first, end) of from (whole contours) to to.
void appendContour(QPainterPath &to, const QPainterPath &from, int first, int end);
void fill(QPainter *painter, const QPainterPath &path, const QRect &deviceArea);
} // namespace StripFill

#pragma once

#include <QPainterPath>
#include <QRect>

#include <vector>

class QPainter;

// Fills path with the painter's brush (antialiased as the painter is set), a piece of device
// pixels (a band of rows by a column) at a time, each piece from only the contours that reach
// it. The engine's antialiasing rasterizer works through the whole outline again for every few
// rows its cell memory holds, so one outline of millions of points over a few hundred rows took
// seconds; here each piece's outline is small. A pixel's coverage comes from the edges that
// cross it and those left of it in its row, where a closed contour wholly to its left adds
// nothing; every contour reaching a piece is in that piece's outline, so the pixels are those of
// one fill.
// deviceArea: the device pixels the fill may touch.
namespace StripFill {
// The elements [first, end) of a path: a whole contour.
struct Contour
{
    int first = 0;
    int end = 0;
};

// Appends the elements [first, end) of from (whole contours) to to.
void appendContour(QPainterPath &to, const QPainterPath &from, int first, int end);
// Whether appendContour() takes the elements [first, end) of from over as they are, after a
// contour it took over so: a move, then lines and curves, every point one the path takes, no
// line to the point it starts from and no curve that stays at its start.
bool isTakenAsItIs(const QPainterPath &from, int first, int end);

void fill(QPainter *painter, const QPainterPath &path, const QRect &deviceArea);
// Fills the contours of path, in the order given, as fill() fills the path that appendContour()
// makes of them, without that path being made: every contour is one isTakenAsItIs() holds for.
void fill(QPainter *painter, const QPainterPath &path, const std::vector<Contour> &contours,
          const QRect &deviceArea);
} // namespace StripFill

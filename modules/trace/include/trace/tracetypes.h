#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>

// Value records shared by the stages of the raster tracer. All are plain copyable values so that
// a trace can run on a pool thread and hand its result back by value.
namespace ImageTracer {

// Every stage reads one of these. The defaults are those of the black-and-white preset, except
// the palette, which stays empty and is then generated (two colours give the same black and white).
struct TraceOptions
{
    bool reservedFlag = false;
    float lineThreshold = 1.0f;
    float curveThreshold = 1.0f;
    int minPathPoints = 8;
    bool enhanceRightAngles = true;
    int paletteMode = 0;
    int colorCount = 2;
    float minColorFraction = 0.0f;
    int quantizationCycles = 1;
    int singlePassLayering = 1;
    float strokeWidth = 1.0f;
    bool skipShortPaths = false;
    float scale = 1.0f;
    int roundDecimals = 1;
    bool useViewBox = false;
    bool writeDescriptions = false;
    int lineMarkerRadius = 0;
    int curveMarkerRadius = 0;
    int blurRadius = 0;
    int blurMaxDifference = 20;
    QList<QColor> palette;
};

// Palette index per pixel, with a frame of -1 one entry wide around the picture.
struct QuantizedImage
{
    QList<QList<int>> indices;
    QList<QColor> palette;
};

// Sums of the pixels given to one palette entry during a pass. The sums are 64-bit: a picture of
// a few million pixels already overflows 32 bits.
struct PaletteAccumulator
{
    qint64 red = 0;
    qint64 green = 0;
    qint64 blue = 0;
    qint64 alpha = 0;
    qint64 count = 0;
};

struct PathPoint
{
    int x = 0;
    int y = 0;
    int nodeType = 0;
};

// A scanned outline on the pixel-corner grid, closed from the last point back to the first.
struct Path
{
    QList<PathPoint> points;
    QList<int> boundingBox; // smallest x, smallest y, largest x, largest y
    QList<int> holeIndices;
    bool isHole = false;
};

struct InterNode
{
    double x = 0;
    double y = 0;
    int direction = 0;
};

struct InterPath
{
    QList<InterNode> nodes;
    QList<int> boundingBox;
    QList<int> holeIndices;
    bool isHole = false;
};

// kind 0: line from (x1, y1) to (x2, y2); kind 1: quadratic curve from (x1, y1) through the
// control point (x2, y2) to (x3, y3).
struct TraceSegment
{
    int kind = 0;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    double x3 = 0;
    double y3 = 0;
};

struct TracedPath
{
    QList<TraceSegment> segments;
    QList<int> boundingBox;
    QList<int> holeIndices;
    bool isHole = false;
};

struct ColoredPath
{
    QColor color;
    QPainterPath path;
};

// The result of a whole trace: per palette colour the fitted outlines in scan order.
struct TraceData
{
    QList<QList<TracedPath>> layers;
    QList<QColor> palette;
    int width = 0;
    int height = 0;
};

} // namespace ImageTracer

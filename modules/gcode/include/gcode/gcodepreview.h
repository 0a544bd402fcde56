#pragma once

#include <gcode/gcode.h>

#include <QList>
#include <QPainterPath>
#include <QPair>
#include <QPointF>
#include <QString>

// Reads a generated job back into painter paths, so that the preview shows exactly what the
// machine will be told rather than the document. Each dialect has its own reader; text that
// none of its line forms matches is skipped line by line, so reading never fails.
//
// Raster rows are drawn run by run: a run of equal dots is one path element, never one element
// per dot, so a full-bed raster stays within a few hundred megabytes.
//
// Only paths are built here, no graphics items: nothing needs a window or a widget
// application. The canvas wraps the paths into items.
class GCodePreview
{
public:
    // The moves of a job sorted into four paths, in the job's own (machine millimetre)
    // coordinates.
    struct PreviewPaths
    {
        QPainterPath strokeFeed; // laser-on moves of vector strokes
        QPainterPath scanFeed;   // laser-on moves of fills and rasters
        QPainterPath strokeSeek; // travel while vector strokes are drawn
        QPainterPath scanSeek;   // travel while fills and rasters are drawn
    };

    // A point on a path with the direction (radians) of the path there.
    using Sample = QPair<QPointF, double>;

    // The reader of the job's dialect; four empty paths for a job of no known dialect.
    static PreviewPaths toPainterPaths(const GCode &gcode);
    static PreviewPaths toPainterPathsGen1(const GCode &gcode);
    static PreviewPaths toPainterPathsGen2(const GCode &gcode);
    static PreviewPaths toPainterPathsKestro(const GCode &gcode);

    // One sample per sub-path of at least two points: its first point and the direction of its
    // first segment. Nothing when spacing is not positive; spacing and offset do not otherwise
    // shape the result.
    static QList<Sample> sampleAlongPath(const QPainterPath &path, double spacing, double offset);

    // An open chevron, tip at the sample and pointing along its direction, for every sample;
    // offset moves the tip sideways.
    static QPainterPath buildArrowHeads(const QList<Sample> &samples, double length, double width,
                                        double offset);

    // Draws the burned moves (red) and the stroke travel (green) into a PNG file, scaled by
    // scale. Returns false when there is nothing to draw, the picture would be too large, or
    // the file cannot be written.
    static bool saveAsImage(const GCode &gcode, const QString &path, double scale);

    // Writes the job text into a file. Returns false when the file cannot be written; an
    // existing file is then left as it was.
    static bool saveAsText(const GCode &gcode, const QString &path);
};

#pragma once

#include <gcode/gcode.h>
#include <gcode/gcodeconfig.h>

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QStringList>
#include <QTransform>

class GCodeSink;
class GraphicData;
class LaserParameter;
class ScanlineHatcher;

// Writes the first-generation dialect of the Tolvar machines: power and feeds once per block
// in parameter lines, "G0" travel and "G1" cutting moves, and "G8" raster rows that carry
// their dots as "0"/"1" text. The smallest of these machines takes lines of fewer than
// GCode::ChunkSize characters, which every line written here keeps to. One writer serves one
// generation on one thread and keeps its copy of the configuration and the parameter lines of
// the settings it wrote last.
class GCodeCreatorGen1
{
public:
    explicit GCodeCreatorGen1(GCodeConfig config);

    // The whole job for placements already in process order. A null placement, or one without
    // an item, gives a job without any line.
    GCode create(const QList<GraphicData *> &placements) const;
    // The same job written into sink as it is made; false when the sink stopped it.
    bool write(const QList<GraphicData *> &placements, GCodeSink &sink) const;
    const GCodeConfig &config() const { return m_config; }

    // The first element holds two lines ("~G30" and "G90") joined by a line feed.
    QStringList createStartCode() const;
    QStringList createEndCode() const;
    QStringList createMaintenanceSeekSpeedGCode() const;
    // Power, cutting feed and travel feed: the only place where a block sets them.
    QStringList createParameterGcode(const LaserParameter &parameter) const;

    QStringList createStrokeGcode(const QPainterPath &path, const QTransform &transform,
                                  const LaserParameter &parameter) const;
    // The same lines written into sink contour by contour: a stroke of millions of contours
    // never stands whole as lines.
    void writeStrokeGcode(GCodeSink &sink, const QPainterPath &path, const QTransform &transform,
                          const LaserParameter &parameter) const;
    QList<QPolygonF> toSimpledPolygons(const QPainterPath &path, const QTransform &transform) const;
    QStringList createStrokeGcode(const QList<QPolygonF> &polygons) const;
    QStringList createStrokeGcode(const QPolygonF &polygon) const;

    QStringList createFillGcode(const QPainterPath &path, const QTransform &transform,
                                const LaserParameter &parameter) const;
    // The same lines written into sink scan line by scan line; false when the sink stopped.
    bool writeFillGcode(GCodeSink &sink, const QPainterPath &path, const QTransform &transform,
                        const LaserParameter &parameter) const;
    QStringList createFillGcodeHorizontal(const QPainterPath &path, const QTransform &transform,
                                          const LaserParameter &parameter) const;
    QStringList createFillGcodeVertical(const QPainterPath &path, const QTransform &transform,
                                        const LaserParameter &parameter) const;

    // The raster artwork's image (black, darkness in alpha), placed by transform. The first
    // element holds two lines ("S0" and "G8N0") joined by a line feed.
    QStringList createRasterGcode(const QImage &image, const QTransform &transform,
                                  const LaserParameter &parameter) const;
    QStringList createRasterGcodeWithDpi(const QImage &image, const QTransform &transform,
                                         const LaserParameter &parameter) const;

private:
    // One pass in one direction; afterFirst, when given, follows its first line.
    bool writeFillPass(GCodeSink &sink, const ScanlineHatcher &hatcher, const QPainterPath &path,
                       const QTransform &transform, const LaserParameter &parameter,
                       bool horizontal, const QString *afterFirst) const;
    void appendParameterGcode(QStringList &lines, const LaserParameter &parameter) const;
    static void appendStrokeLines(QStringList &lines, const QPolygonF &polygon);

    GCodeConfig m_config;
    // The lines of the last settings written, with the numbers they were written from: the
    // items of one process order mostly share their settings, and a large job then holds one
    // copy of these lines, not one per item.
    struct ParameterLines
    {
        int power = 0;
        int speed = 0;
        int seekSpeed = 0;
        QString lines[3];
    };
    mutable ParameterLines m_parameterLines;
};

#pragma once

#include <gcode/gcode.h>
#include <gcode/gcodeconfig.h>

#include <QByteArray>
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

// Writes the second-generation dialect: Grbl 1.1-style G-code plus "G7" raster rows that carry
// their dots as Base64 text. One writer serves one generation; it keeps nothing but its copy
// of the configuration, so generations on several threads never meet.
class GCodeCreatorGen2
{
public:
    explicit GCodeCreatorGen2(GCodeConfig config);

    // The whole job for placements already in process order. A null placement, or one without
    // an item, gives a job without any line.
    GCode create(const QList<GraphicData *> &placements) const;
    // The same job written into sink as it is made; false when the sink stopped it.
    bool write(const QList<GraphicData *> &placements, GCodeSink &sink) const;
    const GCodeConfig &config() const { return m_config; }

    QStringList createStartCode() const;
    QStringList createEndCode() const;

    int getSeekSpeedOfCurrentContext(const LaserParameter &parameter) const;
    int converPowerValue(const LaserParameter &parameter) const;

    QStringList createStrokeGcode(const QPainterPath &path, const QTransform &transform,
                                  const LaserParameter &parameter) const;
    // The same lines written into sink contour by contour: a stroke of millions of contours
    // never stands whole as lines.
    void writeStrokeGcode(GCodeSink &sink, const QPainterPath &path, const QTransform &transform,
                          const LaserParameter &parameter) const;
    QList<QPolygonF> toSimpledPolygons(const QPainterPath &path, const QTransform &transform) const;
    QStringList createStrokeGcode(const QList<QPolygonF> &polygons,
                                  const LaserParameter &parameter) const;
    QStringList createStrokeGcode(const QPolygonF &polygon, const LaserParameter &parameter) const;

    QStringList createFillGcode(const QPainterPath &path, const QTransform &transform,
                                const LaserParameter &parameter) const;
    // The same lines written into sink scan line by scan line; false when the sink stopped.
    bool writeFillGcode(GCodeSink &sink, const QPainterPath &path, const QTransform &transform,
                        const LaserParameter &parameter) const;
    QStringList createFillGcodeHorizontal(const QPainterPath &path, const QTransform &transform,
                                          const LaserParameter &parameter) const;
    QStringList createFillGcodeVertical(const QPainterPath &path, const QTransform &transform,
                                        const LaserParameter &parameter) const;

    // The raster artwork's image (black, darkness in alpha), placed by transform.
    QStringList createRasterGcode(const QImage &image, const QTransform &transform,
                                  const LaserParameter &parameter) const;
    QStringList createRasterGcodeWithDpi(const QImage &image, const QTransform &transform,
                                         const LaserParameter &parameter) const;

private:
    bool writeFillPass(GCodeSink &sink, const ScanlineHatcher &hatcher, const QPainterPath &path,
                       const QTransform &transform, const LaserParameter &parameter,
                       bool horizontal) const;

    GCodeConfig m_config;
};

// Packs a text of "0" and "1" characters eight to a byte, the first character into the highest
// bit; any character other than "1" is a clear bit, and a last partial byte is padded with
// clear bits.
QByteArray convertLineToBytes(const QByteArray &line);

#pragma once

#include <gcode/gcode.h>
#include <gcode/gcodeconfig.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <memory>
#include <vector>

class GCodeSink;
class GraphicData;
class LaserParameter;
class ScanlineHatcher;

// Writes the dialect of the machines on the Kestro controller board: a job header, then one
// layer per piece of work with one kind of processing and one set of laser settings (a raster,
// a fill or stroke path of a vector item, the fill or stroke of a text), each with its own
// metadata lines before its moves. The board accelerates before every scan, so the writer also
// records the area the head sweeps, run-ups included, for the work-area check before a start.
// One writer serves one call of create().
class GCodeCreatorKestro
{
public:
    struct Layer
    {
        int index = 0;
        // The item's settings as they were when the layer was made, owned by the layer.
        std::unique_ptr<LaserParameter> parameter;
        QRectF bounds;
        QColor color;
        QString type;
        QStringList lines;
    };

    explicit GCodeCreatorKestro(GCodeConfig config);
    ~GCodeCreatorKestro();
    GCodeCreatorKestro(const GCodeCreatorKestro &) = delete;
    GCodeCreatorKestro &operator=(const GCodeCreatorKestro &) = delete;

    // The whole job for placements already in process order, with its seek and feed bounds
    // and layer count. A null placement, or one without an item, gives a job without any line.
    GCode create(const QList<GraphicData *> &placements);
    // The same job written into sink; false when the sink stopped it. A sink that wants the
    // whole job gets it once it is made, header first; one that only follows the moves gets
    // them as they are made, without the header and layer lines.
    bool write(const QList<GraphicData *> &placements, GCodeSink &sink);

    QStringList createStartCode() const;
    // The board needs no closing code; kept for the shape the writers share.
    QStringList createEndCode() const;

    int getSeekSpeedOfCurrentContext(const LaserParameter &parameter) const;
    int converPowerValue(const LaserParameter &parameter) const;

    // Appends a layer with a copy of parameter and null bounds; the writer owns it.
    Layer *createNewLayer(const LaserParameter &parameter, const QString &type,
                          const QColor &color);

    // The path and raster operations below also unite their area into the seek and feed bounds
    // and into the current layer's bounds (when there is a current layer).
    QStringList createStrokeGcode(const QPolygonF &polygon, const LaserParameter &parameter) const;
    QStringList createStrokeGcode(const QList<QPolygonF> &polygons,
                                  const LaserParameter &parameter) const;
    QStringList createStrokeGcode(const QPainterPath &path, const QTransform &transform,
                                  const LaserParameter &parameter);
    // The same lines written into sink contour by contour: a stroke of millions of contours
    // never stands whole as lines.
    void writeStrokeGcode(GCodeSink &sink, const QPainterPath &path, const QTransform &transform,
                          const LaserParameter &parameter);
    QList<QPolygonF> toSimpledPolygons(const QPainterPath &path, const QTransform &transform) const;

    QStringList createFillGcodeHorizontal(const QPainterPath &path, const QTransform &transform,
                                          const LaserParameter &parameter);
    QStringList createFillHorizontalGcode(const QPainterPath &path, const QTransform &transform,
                                          const LaserParameter &parameter);
    QStringList createFillGcodeVertical(const QPainterPath &path, const QTransform &transform,
                                        const LaserParameter &parameter);
    QStringList createFillVerticalGcode(const QPainterPath &path, const QTransform &transform,
                                        const LaserParameter &parameter);

    // The raster artwork's image (black, darkness in alpha), placed by transform.
    QStringList createRasterGcodeWithDpi(const QImage &image, const QTransform &transform,
                                         const LaserParameter &parameter);
    QStringList createRasterGcode(const QImage &image, const QTransform &transform,
                                  const LaserParameter &parameter);

    const std::vector<std::unique_ptr<Layer>> &layers() const { return m_layers; }
    QRectF seekBounds() const { return m_seekBounds; }
    QRectF feedBounds() const { return m_feedBounds; }

private:
    // The layers of the placements, which must all have an item; false when the stream
    // stopped.
    bool makeLayers(const QList<GraphicData *> &placements);
    // Lines of the current layer: into the stream while there is one, else into the layer.
    void addLayerLines(const QStringList &lines);
    void addStrokeLines(const QPainterPath &path, const QTransform &transform,
                        const LaserParameter &parameter);
    void addFillLines(const QPainterPath &path, const QTransform &transform,
                      const LaserParameter &parameter);
    void uniteFillBounds(const QPainterPath &path, const QTransform &transform,
                         const LaserParameter &parameter, bool horizontal);
    QStringList createFillGcode(const QPainterPath &path, const QTransform &transform,
                                const LaserParameter &parameter, bool horizontal);
    bool writeFillPasses(GCodeSink &sink, const QPainterPath &path, const QTransform &transform,
                         const LaserParameter &parameter, bool horizontal);
    bool writeFillPass(GCodeSink &sink, const ScanlineHatcher &hatcher, const QPainterPath &path,
                       const QTransform &transform, const LaserParameter &parameter,
                       bool horizontal);
    // Distance the head needs to reach scan speed before a scan at speed (mm/min).
    double runUpDistance(int speed, double acceleration, double offset) const;
    void uniteBounds(const QRectF &seek, const QRectF &feed, const QRectF &layer);

    Layer *m_currentLayer = nullptr;
    GCodeSink *m_stream = nullptr;
    std::vector<std::unique_ptr<Layer>> m_layers;
    GCodeConfig m_config;
    QRectF m_seekBounds;
    QRectF m_feedBounds;
};

// Packs a text of "0" and "1" characters eight to a byte, the first character into the highest
// bit, as convertLineToBytes does.
QByteArray convertLineToBytesKestro(const QByteArray &line);

#pragma once

#include "imagedata.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QTransform>

#include <mutex>

// Vector artwork: paths in the artwork's own coordinates (millimetres for imported artwork),
// either filled by hatch lines or followed by the laser.
class VectorImageData : public ImageData
{
    Q_OBJECT

public:
    enum Style { FillStyle = 0, StrokeStyle = 1 };

    QColor color() const { return m_color; }
    QList<QPainterPath> painterPaths() const { return m_painterPaths; }
    // A hairline outline along every segment, so that open strokes have an area too; artwork
    // too small to outline gives the plain union of its paths. Made on first use.
    QPainterPath shapePath() const;
    // Every painter path in one, in list order, under the odd-even rule; a single painter path
    // is its own union, shared and with its own fill rule.
    QPainterPath unitedPath() const { return m_unitedPath; }
    // The artwork's visible bounds once placed by transform: those of shapePath(), found
    // without making it.
    QRectF boundsUnder(const QTransform &transform) const;
    int style() const { return m_style; }

    // The larger side becomes 128 x size pixels, with a one-pixel transparent margin. A large
    // artwork is drawn at the detail those pixels can show.
    QImage createThumbnail(int size) const override;
    std::function<QImage()> costlyThumbnail(int size) const override;
    // A "g" holding one "path" per painter path, coordinates in the artwork's own units.
    void writeElement(QXmlStreamWriter &writer) const override;

    // The paths at the detail a device pixel can show, in their own coordinates again, where
    // linear (translation-free) maps them to device pixels: curves flattened to a tenth of a
    // pixel, then every point left out that the lines between the points kept pass within a
    // quarter of a pixel of (the first and last point of each outline stay, so closed outlines
    // stay closed). Edges move by under half a pixel; an outline smaller than that keeps a point
    // or two, so it still shows. Linear must be invertible.
    static QList<QPainterPath> atDeviceDetail(const QList<QPainterPath> &paths,
                                              const QTransform &linear);
    // The same for one path, added to the end of `into` (whose fill rule stays as it is).
    static void appendAtDeviceDetail(QPainterPath &into, const QPainterPath &path,
                                     const QTransform &linear);

protected:
    VectorImageData(const QList<QPainterPath> &paths, const QColor &color);

    int m_style = FillStyle;

private:
    QColor m_color;
    QPainterPath m_unitedPath;
    // Artwork is shared with worker threads, which may ask for the outline at the same time.
    mutable std::once_flag m_shapeMade;
    mutable QPainterPath m_shapePath;
    QList<QPainterPath> m_painterPaths;
};

class VectorFillImageData : public VectorImageData
{
    Q_OBJECT

public:
    VectorFillImageData(const QList<QPainterPath> &paths, const QColor &color);
};

class VectorStrokeImageData : public VectorImageData
{
    Q_OBJECT

public:
    VectorStrokeImageData(const QList<QPainterPath> &paths, const QColor &color);
};

#pragma once

#include "imagedata.h"

#include <QColor>
#include <QList>
#include <QPainterPath>

// Vector artwork: paths in the artwork's own coordinates (millimetres for imported artwork),
// either filled by hatch lines or followed by the laser.
class VectorImageData : public ImageData
{
    Q_OBJECT

public:
    enum Style { FillStyle = 0, StrokeStyle = 1 };

    QColor color() const { return m_color; }
    QList<QPainterPath> painterPaths() const { return m_painterPaths; }
    // The outline that gives the artwork's visible bounds once placed.
    QPainterPath shapePath() const { return m_shapePath; }
    int style() const { return m_style; }

    // The larger side becomes 128 x size pixels, with a one-pixel transparent margin.
    QImage createThumbnail(int size) const override;
    // A "g" holding one "path" per painter path, coordinates in the artwork's own units.
    QDomElement toElement(QDomDocument document) const override;

protected:
    VectorImageData(const QList<QPainterPath> &paths, const QColor &color);

    int m_style = FillStyle;

private:
    QColor m_color;
    QPainterPath m_shapePath;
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

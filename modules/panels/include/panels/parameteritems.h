#pragma once

#include <document/textimagedata.h>

#include <QColor>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

#include <memory>

class ImageData;
class LaserParameter;

// One axis of a laser-setting test grid: which setting it varies and the values of its columns
// (horizontal) or rows (vertical).
struct ParameterAxis
{
    enum Type : int { Power = 0, Speed = 1, Times = 2, Hatch = 3 };
    // An axis is made without a type; values outside Power..Hatch count as none.
    static constexpr int NoType = 4;

    explicit ParameterAxis(int orientation)
        : orientation(orientation)
    {}

    // Limits the three numbers to the setting's range and lists the values from the minimum by
    // the step; the step is also the one asked for.
    void setMinMaxStep(double min, double max, double step);
    // Lists the values from the minimum by the step asked for again, undoing thinTo().
    void listValues();
    // Keeps at most `count` (at least 2) values, the minimum and the maximum among them: the
    // step becomes the smallest multiple of the one asked for that leaves few enough values,
    // and the maximum follows the last of them. Nothing changes when there are few enough.
    void thinTo(qsizetype count);
    // Gives the axis a type (any int: invalid ones count as none) and that type's default range.
    void setTypeWithDefaultRange(int type);
    bool hasValidType() const { return type >= Power && type <= Hatch; }

    int type = NoType;
    int orientation = 0; // 0 horizontal (columns), 1 vertical (rows)
    double min = 0;
    double max = 0;
    // The step of the values; larger than the step asked for when thinTo() raised it.
    double step = 0;
    double askedStep = 0;
    QList<double> values;
};

// The generator's settings: the two axes, the square size and how the squares are processed.
class ParameterItemsConfig : public QObject
{
public:
    ParameterItemsConfig();
    ~ParameterItemsConfig() override;

    ParameterAxis *axis(int orientation) const
    {
        return orientation == 0 ? horizontalAxis : verticalAxis;
    }
    // Keeps the two axes on different settings: the axis not of `keepOrientation` gives way.
    void resoluteDuplicate(int keepOrientation);
    // The axes' values as asked for, as long as the grid fits the work area (in mm) or has at
    // most MaxSquares squares; otherwise both axes are thinned to at most MaxSquares squares,
    // keeping their minimum and maximum. Returns whether they were thinned.
    bool fitSquares(const QSizeF &workArea);
    // The grid's extent from the origin: the squares from (9, 9) and the labels before them.
    QSizeF gridSize(qsizetype columns, qsizetype rows) const;

    // The most squares of a grid larger than the work area: each square becomes an item, a
    // list cell and a job of its own.
    static constexpr int MaxSquares = 3000;

    ParameterAxis *horizontalAxis;
    ParameterAxis *verticalAxis;
    double itemWidth = 10;
    double itemHeight = 10;
    ProcessType processType = ProcessType::Stroke;
};

// One square of a test grid with its own laser settings.
class ParameterItem : public QObject
{
public:
    ParameterItem();
    ~ParameterItem() override;

    LaserParameter *laserParameter;
    ProcessType processType = ProcessType::Stroke;
    QColor color;
    QPointF position;
    QPainterPath path;
    // Not owned: the artwork the receiver of the grid made from this square.
    ImageData *imageData = nullptr;
};

// Strokes of the grid's labels, gathered into one path.
class LabelItem : public QObject
{
public:
    QPainterPath path;
};

#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPageSize>
#include <QPainterPath>
#include <QPoint>
#include <QWidget>

// The graduated strip along the top or left edge of the canvas view. The view tells it where the
// scene's zero lies, in the ruler's own pixels, and the zoom in pixels per millimetre; the ruler
// draws ticks every 25, 50 and 100 mm (half an inch, an inch and two inches) with numbers at the
// longest ones: before zero (left, or above) they carry a minus sign, and the vertical ruler
// stands a number too long to read across it character above character.
class CanvasRuler : public QWidget
{
public:
    enum RulerType { Horizontal = 0, Vertical = 1 };

    // One tick of a level: where it lies along the ruler, in pixels, and how many steps of its
    // level it is away from the origin (never negative: both sides of zero count up).
    struct Tick
    {
        double position;
        int index;
    };

    static constexpr int Breadth = 18;
    static constexpr QColor BaseColor{136, 136, 136};
    static constexpr QColor LineColor{220, 220, 220};

    CanvasRuler(RulerType type, QWidget *parent = nullptr);
    ~CanvasRuler() override;

    RulerType rulerType() const { return m_type; }

    double origin() const { return m_origin; }
    void setOrigin(double origin);
    double rulerZoom() const { return m_rulerZoom; }
    void setRulerZoom(double zoom);
    double rulerUnit() const { return m_rulerUnit; }
    void setRulerUnit(double rulerUnit);
    QPageSize::Unit unit() const { return m_unit; }
    void setUnit(QPageSize::Unit unit);

    // The ticks of the level whose steps span `meter` ruler units, from the origin outwards,
    // each once; the first beyond an end of the ruler may lie up to one step outside it.
    QList<Tick> ticks(double meter) const;
    // The number written at a numbered tick of the given index, in the display unit, without
    // its sign.
    int label(int index) const;

    QSize minimumSizeHint() const override;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void drawLevel(QPainter &painter, double meter, double start, bool numbered);
    const QPainterPath &labelPath(int number);

    // Far more than one ruler shows at once, few enough to stay small.
    static constexpr qsizetype MaxLabelPaths = 512;

    QPageSize::Unit m_unit = QPageSize::Millimeter;
    RulerType m_type;
    double m_origin = 0.0;
    double m_rulerUnit = 1.0;
    double m_rulerZoom = 1.0;
    QPoint m_cursorPosition;
    bool m_labels = false;
    QHash<int, QPainterPath> m_labelPaths;
    QFont m_labelFont;
};

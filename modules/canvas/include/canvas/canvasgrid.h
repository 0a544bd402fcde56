#pragma once

#include <QGraphicsRectItem>
#include <QImage>
#include <QList>
#include <QPageSize>
#include <QPen>
#include <QRectF>

class QGraphicsLineItem;
class QGraphicsPixmapItem;

// The machine's work area on the canvas: a white sheet with guide lines, finer detailed lines
// between them and, when the camera has taken one, a picture of the real bed behind the design.
// The sheet always sits at the scene origin; only the work area's size shapes it.
class CanvasGrid : public QGraphicsRectItem
{
public:
    enum Mode { GuideLines = 0, AllLines = 1, NoLines = 2 };

    static constexpr double DefaultGridLineSpacingMM = 50.0;
    static constexpr double DefaultGridLineSpacingInch = 25.4;
    static constexpr int DefaultGridSubdivisions = 2;
    static const QPen DefaultLinePen;
    static const QPen DetailedLinePen;

    CanvasGrid(const QRectF &workArea, QPageSize::Unit unit);
    ~CanvasGrid() override;

    QRectF workArea() const { return m_workArea; }
    void setWorkArea(const QRectF &workArea);

    // A spacing that is not a positive finite number, or fewer than one subdivision, would
    // never finish laying out lines: such values are refused, the grid keeps what it had and
    // the result is false.
    bool setGridLineSpacing(double spacing, int subdivisions);
    double gridLineSpacing() const { return m_lineSpacing; }
    double detailedLineSpacing() const { return m_detailedSpacing; }

    // Acts on the lines that exist now; a later rebuild shows every line again.
    void setDisplayMode(Mode mode);
    void setGuideLinesVisible(bool visible);
    void setDetailedGridLinesVisible(bool visible);

    // A null picture clears the background.
    void setBackgroundImage(const QImage &image);
    QGraphicsPixmapItem *backgroundItem() const { return m_background; }

    QList<QGraphicsLineItem *> guideLines() const { return m_guideLines; }
    QList<QGraphicsLineItem *> detailedLines() const { return m_detailedLines; }

    void createGrid();
    void clearGrid();
    void updateGrid();

private:
    QGraphicsLineItem *addLine(const QLineF &line, const QPen &pen);

    double m_lineSpacing = DefaultGridLineSpacingMM;
    double m_detailedSpacing = DefaultGridLineSpacingMM / DefaultGridSubdivisions;
    QPen m_guidePen;
    QPen m_detailedPen;
    QRectF m_workArea;
    QList<QGraphicsLineItem *> m_guideLines;
    QList<QGraphicsLineItem *> m_detailedLines;
    QGraphicsPixmapItem *m_background = nullptr;
};

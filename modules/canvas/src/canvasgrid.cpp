#include "canvasgrid.h"

#include <document/gridlines.h>

#include <QBrush>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

QPen gridPen(const QColor &colour, double width, Qt::PenStyle style)
{
    return QPen(QBrush(colour), width, style, Qt::SquareCap, Qt::BevelJoin);
}

// The layout works in whole millimetres held in 16 bits, as the machines' work areas always
// have; anything that is no number lays out nothing.
qint16 layoutExtent(double extent)
{
    if (!std::isfinite(extent))
        return 0;
    const double whole = std::clamp(std::trunc(extent), -1.0e9, 1.0e9);
    return static_cast<qint16>(static_cast<qint64>(whole));
}

// The positions 0, step, 2 step, ... below end.
template<typename Visit>
void walk(double step, int end, Visit visit)
{
    for (double position = 0.0; position < end; position += step)
        visit(position);
}

} // namespace

const QPen CanvasGrid::DefaultLinePen = gridPen(QColor(128, 128, 128), 0.25, Qt::SolidLine);
const QPen CanvasGrid::DetailedLinePen = gridPen(QColor(255, 0, 0), 0.25, Qt::DotLine);

CanvasGrid::CanvasGrid(const QRectF &workArea, QPageSize::Unit unit)
    : m_guidePen(DefaultLinePen)
    , m_detailedPen(DetailedLinePen)
{
    m_guidePen.setCosmetic(true);
    m_detailedPen.setCosmetic(true);
    setPen(gridPen(Qt::red, 0.1, Qt::DotLine));
    setBrush(Qt::white);

    if (unit == QPageSize::Inch) {
        m_lineSpacing = DefaultGridLineSpacingInch;
        m_detailedSpacing = DefaultGridLineSpacingInch / DefaultGridSubdivisions;
    }

    m_workArea = workArea;
    setRect(0, 0, workArea.width(), workArea.height());
    createGrid();
    setDisplayMode(GuideLines);

    m_background = new QGraphicsPixmapItem(this);
}

CanvasGrid::~CanvasGrid() = default;

void CanvasGrid::setWorkArea(const QRectF &workArea)
{
    m_workArea = workArea;
    setRect(0, 0, workArea.width(), workArea.height());
    updateGrid();
}

bool CanvasGrid::setGridLineSpacing(double spacing, int subdivisions)
{
    if (!std::isfinite(spacing) || spacing <= 0.0 || subdivisions < 1)
        return false;
    m_lineSpacing = spacing;
    m_detailedSpacing = spacing / subdivisions;
    updateGrid();
    return true;
}

void CanvasGrid::setDisplayMode(Mode mode)
{
    switch (mode) {
    case GuideLines:
        setGuideLinesVisible(true);
        setDetailedGridLinesVisible(false);
        break;
    case AllLines:
        setGuideLinesVisible(true);
        setDetailedGridLinesVisible(true);
        break;
    case NoLines:
        setGuideLinesVisible(false);
        setDetailedGridLinesVisible(false);
        break;
    }
}

void CanvasGrid::setGuideLinesVisible(bool visible)
{
    for (QGraphicsLineItem *line : std::as_const(m_guideLines))
        line->setVisible(visible);
}

void CanvasGrid::setDetailedGridLinesVisible(bool visible)
{
    for (QGraphicsLineItem *line : std::as_const(m_detailedLines))
        line->setVisible(visible);
}

void CanvasGrid::setBackgroundImage(const QImage &image)
{
    // A camera picture fills the work area's height; a null picture has no height to fit and
    // simply shows nothing.
    const double scale = image.isNull() ? 1.0 : m_workArea.height() / image.height();
    m_background->setPixmap(QPixmap::fromImage(image));
    m_background->setTransform(QTransform::fromScale(scale, scale));
    m_background->setOpacity(0.5);
}

QGraphicsLineItem *CanvasGrid::addLine(const QLineF &line, const QPen &pen)
{
    auto *item = new QGraphicsLineItem(line, this);
    item->setPen(pen);
    return item;
}

void CanvasGrid::createGrid()
{
    const int w = layoutExtent(m_workArea.width());
    const int h = layoutExtent(m_workArea.height());

    // Each line is an item of the scene: a grid past the bound of ruled grids would stop the
    // window for minutes at every change of the work area. The finer lines are left out when the
    // whole grid is past it, and every line when the guide lines alone are.
    const qint64 guides = GridLines::count(w, h, m_lineSpacing, 1);
    const qint64 all = GridLines::count(w, h, m_lineSpacing,
                                        int(std::lround(m_lineSpacing / m_detailedSpacing)));
    if (guides > GridLines::Max)
        return;

    if (w > 0)
        walk(m_lineSpacing, w,
             [&](double x) { m_guideLines.append(addLine(QLineF(x, 0, x, h), m_guidePen)); });
    if (h > 0)
        walk(m_lineSpacing, h,
             [&](double y) { m_guideLines.append(addLine(QLineF(0, y, w, y), m_guidePen)); });

    // Detailed positions that fall on a guide line (within a hundredth of the spacing) are
    // left to the guide line.
    const auto onGuide = [this](double position) {
        const double r = position / m_lineSpacing;
        return std::abs(r - std::round(r)) <= 0.01;
    };
    if (all > GridLines::Max)
        return;
    if (w > 0)
        walk(m_detailedSpacing, w, [&](double x) {
            if (!onGuide(x))
                m_detailedLines.append(addLine(QLineF(x, 0, x, h), m_detailedPen));
        });
    if (h > 0)
        walk(m_detailedSpacing, h, [&](double y) {
            if (!onGuide(y))
                m_detailedLines.append(addLine(QLineF(0, y, w, y), m_detailedPen));
        });
}

void CanvasGrid::clearGrid()
{
    qDeleteAll(m_guideLines);
    qDeleteAll(m_detailedLines);
    m_guideLines.clear();
    m_detailedLines.clear();
}

void CanvasGrid::updateGrid()
{
    clearGrid();
    createGrid();
}

#pragma once

#include "svgtypes.h"

#include <QBrush>
#include <QColor>
#include <QPainterPath>
#include <QPen>

// One imported outline in millimetres, with the pen it is stroked with or the brush and fill
// rule it is filled with.
class PathElement
{
public:
    // What drawing out the dashes of one outline may cost when no budget is given: pattern
    // steps (dashes and gaps) and samples taken together.
    static constexpr qint64 DefaultDashBudget = 4000000;
    // Dashes that turn corners are sampled along the outline; on very long outlines the sample
    // step grows so that one outline never takes more than this many samples.
    static constexpr qint64 MaxDashSamplesPerOutline = 200000;
    // The sample step of a dash, in the outline's units.
    static constexpr double DashSampleStep = 0.05;

    PathElement() = default;
    // A stroke element: the outline keeps its own fill rule and the pen its dash pattern.
    PathElement(const QPainterPath &path, const QPen &pen);
    // A fill element: the outline's fill rule becomes rule.
    PathElement(const QPainterPath &path, const QBrush &brush, Qt::FillRule rule);

    // The outline, with the fill rule of a fill element.
    QPainterPath painterPath() const;
    QPen pen() const { return m_pen; }
    QBrush brush() const { return m_brush; }
    Svg::PathStyle style() const { return m_style; }
    // The pen's colour for a stroke element, the brush's for a fill element; invalid for neither.
    QColor color() const;
    Qt::FillRule fillRule() const { return m_fillRule; }

    // Replaces a custom-dashed outline by its dashes, as separate open subpaths of straight
    // lines, and makes the pen solid. Does nothing unless the pen's style is Qt::CustomDashLine.
    // A pattern that SVG would not draw dashed (a negative entry, no positive length at all,
    // a number that is not finite) leaves the outline as it is; the pen still becomes solid.
    // Spends at most DefaultDashBudget (see below).
    void applyDashPattern();
    // The same, spending at most `budget` pattern steps and samples, which it lowers by what the
    // dashes took. When the budget runs out before the end of the outline the dashes drawn so far
    // stay and the rest of the outline is left out: a dashed line is never cut solid. Returns
    // false then.
    bool applyDashPattern(qint64 &budget);

    // Takes other's pen and brush where they equal this element's own, so that the outlines of
    // a drawing drawn alike hold one pen and one brush between them.
    void shareStyle(const PathElement &other);

private:
    friend class ColorPathGroup;

    // The outline as given, whose own fill rule a fill element's may differ from.
    const QPainterPath &outline() const { return m_painterPath; }

    // A drawing holds one element for every outline it strokes and one for every outline it
    // fills: what an element holds beside the shared outline, pen and brush adds up.
    QPainterPath m_painterPath;
    QPen m_pen;
    QBrush m_brush;
    Svg::PathStyle m_style = Svg::PathStyle::Unset;
    // Read only for fill elements; set for all so that no copy reads an indeterminate value.
    Qt::FillRule m_fillRule = Qt::WindingFill;
};

#pragma once

#include "pathelement.h"
#include "svgtypes.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QRectF>

// The outlines of one colour and one style, in the order in which they were appended.
class ColorPathGroup
{
public:
    ColorPathGroup() = default;
    ColorPathGroup(const QColor &color, Svg::PathStyle style);

    QColor color() const { return m_color; }
    Svg::PathStyle style() const { return m_style; }
    QList<PathElement> elements() const { return m_elements; }

    // Stores the element with its dashes drawn out (PathElement::applyDashPattern), so that
    // every stored element has a solid pen.
    void append(PathElement element);

    // The outlines as at most two paths: the odd-even filled ones first, then the winding ones
    // (every stroke element among them). A path whose control points all lie on the origin, or
    // that has none, is left out, so a group of empty outlines gives an empty list.
    QList<QPainterPath> toPainterPaths() const;

    // The union of the outlines' bounding rectangles; the null rectangle for an empty group.
    QRectF boundingRect() const;

private:
    QList<PathElement> m_elements;
    Svg::PathStyle m_style = Svg::PathStyle::Unset;
    QColor m_color = QColor(Qt::transparent);
};

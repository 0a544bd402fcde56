#include "colorpathgroup.h"

#include <cmath>

namespace {

bool isNullRect(const QRectF &rect)
{
    constexpr double Tolerance = 1e-12;
    return std::abs(rect.x()) <= Tolerance && std::abs(rect.y()) <= Tolerance
           && std::abs(rect.width()) <= Tolerance && std::abs(rect.height()) <= Tolerance;
}

} // namespace

ColorPathGroup::ColorPathGroup(const QColor &color, Svg::PathStyle style)
    : m_style(style)
    , m_color(color)
{}

void ColorPathGroup::append(PathElement element)
{
    element.applyDashPattern();
    m_elements.append(element);
}

QList<QPainterPath> ColorPathGroup::toPainterPaths() const
{
    QPainterPath oddEven;
    oddEven.setFillRule(Qt::OddEvenFill);
    QPainterPath winding;
    winding.setFillRule(Qt::WindingFill);
    for (PathElement element : m_elements) {
        element.applyDashPattern();
        if (element.fillRule() == Qt::WindingFill)
            winding.addPath(element.painterPath());
        else
            oddEven.addPath(element.painterPath());
    }

    QList<QPainterPath> paths;
    if (!isNullRect(oddEven.controlPointRect()))
        paths.append(oddEven);
    if (!isNullRect(winding.controlPointRect()))
        paths.append(winding);
    return paths;
}

QRectF ColorPathGroup::boundingRect() const
{
    QRectF rect;
    for (const PathElement &element : m_elements)
        rect = rect | element.painterPath().boundingRect();
    return rect;
}

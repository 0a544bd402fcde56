#include "colorpathgroup.h"

#include <cmath>
#include <optional>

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
    if (!m_elements.isEmpty())
        element.shareStyle(m_elements.constLast());
    m_elements.append(element);
}

QList<QPainterPath> ColorPathGroup::toPainterPaths() const
{
    // Begun at a point rather than empty: an empty path makes room for sixteen elements as soon
    // as it is touched, which a drawing of many small items would keep for every one of them.
    // Each is made when a path of its rule comes: left at the point it would be no outline, and
    // most groups hold one rule only.
    std::optional<QPainterPath> oddEven;
    std::optional<QPainterPath> winding;
    // Stored elements are solid (append), so an element's outline is what it adds.
    qsizetype oddEvenElements = 0;
    qsizetype windingElements = 0;
    for (const PathElement &element : m_elements) {
        (element.fillRule() == Qt::WindingFill ? windingElements : oddEvenElements)
                += element.outline().elementCount();
    }
    bool oddEvenBegun = false;
    bool windingBegun = false;
    bool oddEvenRoom = false;
    bool windingRoom = false;
    // A large first path is what adding it to the point gives, but shared: a drawing of one
    // large path would otherwise be copied whole. Small ones are added into room made once for
    // all the elements of the rule, which the item keeps: growing by copies would leave it up
    // to twice that, and take both copies at once while it grows.
    constexpr int SharedFrom = 1024;
    const auto add = [](std::optional<QPainterPath> &into, Qt::FillRule rule, bool &begun,
                        bool &room, qsizetype elements, const QPainterPath &path) {
        if (!into) {
            into.emplace(QPointF(0, 0));
            into->setFillRule(rule);
        }
        if (!begun && path.elementCount() >= SharedFrom) {
            *into = path;
            into->setFillRule(rule);
            begun = true;
            return;
        }
        if (!room) {
            // One more for the point a path not yet begun starts at.
            into->reserve(elements + 1);
            room = true;
        }
        into->addPath(path);
        begun = begun || !path.isEmpty();
    };
    for (const PathElement &element : m_elements) {
        if (element.fillRule() == Qt::WindingFill)
            add(winding, Qt::WindingFill, windingBegun, windingRoom, windingElements,
                element.outline());
        else
            add(oddEven, Qt::OddEvenFill, oddEvenBegun, oddEvenRoom, oddEvenElements,
                element.outline());
    }

    QList<QPainterPath> paths;
    if (oddEven && !isNullRect(oddEven->controlPointRect()))
        paths.append(*oddEven);
    if (winding && !isNullRect(winding->controlPointRect()))
        paths.append(*winding);
    return paths;
}

QRectF ColorPathGroup::boundingRect() const
{
    QRectF rect;
    for (const PathElement &element : m_elements)
        rect = rect | element.outline().boundingRect();
    return rect;
}

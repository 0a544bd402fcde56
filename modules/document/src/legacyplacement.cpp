/*
 * Builds one node from a list of symbols and fits its artwork into a box. place turns down empty
 * or non-finite input, measures the artwork while the transforms are still the identity, gets a
 * scale per axis from factor, and tests the combined matrix before giving it to the placements.
 * The result carries a node only if all of this succeeded.
 */
#include "legacyplacement_p.h"

#include "graphicdata.h"
#include "graphicgroup.h"

#include <QTransform>

#include <cmath>
#include <optional>

namespace LegacyPlacement {

namespace {

// The box side over the artwork side, when both give a finite factor that does not collapse
// the artwork.
std::optional<double> factor(double boxSide, double artworkSide)
{
    // Written as a negation so that NaN fails as well. A negative box side passes and mirrors the
    // artwork.
    if (!(artworkSide > 0.0) || boxSide == 0.0)
        return std::nullopt;
    const double value = boxSide / artworkSide;
    // A tiny box side over a huge artwork side can underflow to zero, and the opposite case can
    // overflow.
    if (!std::isfinite(value) || value == 0.0)
        return std::nullopt;
    return value;
}

bool isFinite(const QTransform &t)
{
    for (double v :
         {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()}) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

} // namespace

Result place(const QList<SymbolPtr> &symbols, const QPointF &position, const QSizeF &size,
             double angle, Pivot pivot)
{
    Result result;
    if (symbols.isEmpty())
        return result;
    if (!std::isfinite(position.x()) || !std::isfinite(position.y()) || !std::isfinite(size.width())
        || !std::isfinite(size.height()) || !std::isfinite(angle)) {
        result.outcome = Outcome::NotFinite;
        return result;
    }

    QList<GraphicNodePtr> placements;
    for (const SymbolPtr &symbol : symbols)
        placements << GraphicDataPtr::create(symbol, QTransform());
    const GraphicNodePtr node
            = placements.size() == 1
                      ? placements.first()
                      : GraphicNodePtr(GraphicGroupPtr::create(placements, QTransform()));

    // Every transform is still the identity, so these are the artwork's own bounds.
    const QRectF bounds = node->sceneBoundingRect();
    const bool hasWidth = bounds.width() > 0.0 && std::isfinite(bounds.width());
    const bool hasHeight = bounds.height() > 0.0 && std::isfinite(bounds.height());
    if (!hasWidth && !hasHeight) {
        result.outcome = Outcome::NoExtent;
        return result;
    }

    std::optional<double> sx = factor(size.width(), bounds.width());
    std::optional<double> sy = factor(size.height(), bounds.height());
    result.outcome = Outcome::Placed;
    if (!sx && !sy) {
        sx = sy = 1.0;
        result.outcome = Outcome::PlacedUnscaled;
    } else if (!sx || !sy) {
        // A straight line has no extent across itself; that is no fault of the file.
        const bool lineAcross = (!sx && !hasWidth) || (!sy && !hasHeight);
        if (!sx)
            sx = sy;
        else
            sy = sx;
        if (!lineAcross)
            result.outcome = Outcome::PlacedUniformly;
    }

    // QTransform applies the call made last first: the artwork's corner goes to the origin, is
    // scaled, turned about the pivot and moved to position. With bounds from x = 10 to 60, sx = 2,
    // no angle and position 5, x = 60 becomes 50, 100, then 105.
    QTransform transform;
    transform.translate(position.x(), position.y());
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    if (pivot == Pivot::BoxCentre)
        transform.translate(centre.x(), centre.y());
    transform.rotate(angle);
    if (pivot == Pivot::BoxCentre)
        transform.translate(-centre.x(), -centre.y());
    transform.scale(*sx, *sy);
    transform.translate(-bounds.x(), -bounds.y());
    // Finite inputs can still overflow once multiplied together.
    if (!isFinite(transform)) {
        result.outcome = Outcome::NotFinite;
        return result;
    }

    for (const GraphicDataPtr &placement : node->childrenGraphicDatas(true))
        placement->setSceneTransform(transform);
    node->addRotateAngle(angle);
    result.node = node;
    return result;
}

} // namespace LegacyPlacement

#pragma once

#include "documentptr.h"

#include <QList>
#include <QPointF>
#include <QSizeF>

// Placement of the artwork of one image of a legacy project (KWM or KPZ): the artwork is
// stretched into the file's box and turned, about the box centre or about its top-left corner.
namespace LegacyPlacement {

enum class Pivot { BoxCentre, TopLeft };

enum class Outcome {
    Placed,
    // One axis had no usable scale (a straight line, or a box without that side) and took
    // the other axis's scale.
    PlacedUniformly,
    // Neither axis had a usable scale; the artwork keeps its own size.
    PlacedUnscaled,
    // Nothing to place: no symbol, artwork without any extent, or a position, size or angle
    // that is no finite number.
    NoSymbols,
    NoExtent,
    NotFinite,
};

struct Result
{
    // Null unless the artwork was placed; the caller holds it.
    GraphicNodePtr node;
    Outcome outcome = Outcome::NoSymbols;
};

// One placement per symbol, grouped when there are several, all sharing one transform that
// maps the artwork's bounds onto the box at position, turned by angle degrees (clockwise, y
// down) about pivot; the node's rotation record gets the angle.
Result place(const QList<SymbolPtr> &symbols, const QPointF &position, const QSizeF &size,
             double angle, Pivot pivot);

} // namespace LegacyPlacement

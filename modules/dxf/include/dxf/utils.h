#pragma once

#include "dxf/entities.h"
#include "dxf/logics.h"

#include <QByteArray>
#include <QColor>
#include <QMap>
#include <QRgb>
#include <QString>

#include <array>

// The SVG document made from a drawing: a fixed frame around one colour group per drawn
// entity, in drawing units (one unit is read as one millimetre by the SVG importer).
namespace dxf {

struct Colors
{
    // The DXF colour numbers 0 to 255.
    static const std::array<QRgb, 256> IndexOf;
};

// The most SVG text one conversion writes. A few kilobytes of blocks inserting each other can
// ask for gigabytes; a drawing of real parts stays far below. The document stops before the
// first entity that would pass the bound, with a warning.
inline constexpr qsizetype MaxSvgBytes = 64 * 1024 * 1024;
// The SVG text a small drawing may ask for. Reading the document back costs the importer about
// a second per 10 MiB of copied blocks, so a few hundred bytes of arrays must not fill
// MaxSvgBytes: a drawing gets this much, or eight times its own text, up to MaxSvgBytes.
inline constexpr qsizetype MinSvgBytes = 8 * 1024 * 1024;
qsizetype svgBudget(qsizetype textSize);

// The whole document; block INSERTs are expanded on the way. Entities on a layer that is
// switched off (negative colour number) or frozen, block references on a frozen layer and
// paper-space entities are not drawn.
QString toSVG(const DxfTree &tree);
// The same document as UTF-8 bytes, made without a text copy of the whole document. sizeHint:
// the expected size in bytes, reserved at the start. maxBytes bounds the drawing's items;
// complete, when given, is set to false when a limit (this bound, or those of the block
// expansion) left part of the drawing out.
QByteArray toSVGUtf8(const DxfTree &tree, qsizetype sizeHint = 0, qsizetype maxBytes = MaxSvgBytes,
                     bool *complete = nullptr);

// The element of one entity and its box; kinds that are not drawn give an empty element. A
// spline whose Bézier form cannot be made is sampled instead, and one that cannot be sampled
// either gives an empty element. A rational spline is sampled with its weights; a spline
// given only by fit points is drawn through them. maxBytes (negative: no limit): an element
// that would be longer throws OutputLimitReached (logics.h) before it is made.
BoundsAndElement entityToBoundsAndElement(const Entity *e, qsizetype maxBytes = -1);

// The entity's colour: its own number, or its layer's for 256 (by layer) and 267; numbers
// outside 0 to 255 draw black with a warning.
QColor getRGBForEntity(const QMap<QString, Layer> &layers, const Entity *e);

// "rgb(r, g, b)"; white is written black, which shows on the white canvas.
QString rgbToColorAttribute(const QColor &color);

// The entities under their layer names, in list order, sharing the records.
QMap<QString, EntityList> groupEntitiesByLayer(const EntityList &list);

} // namespace dxf

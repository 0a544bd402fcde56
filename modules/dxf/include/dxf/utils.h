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

// The whole document; block INSERTs are expanded on the way.
QString toSVG(const DxfTree &tree);
// The same document as UTF-8 bytes, made without a text copy of the whole document. sizeHint:
// the expected size in bytes, reserved at the start.
QByteArray toSVGUtf8(const DxfTree &tree, qsizetype sizeHint = 0);

// The element of one entity and its box; kinds that are not drawn give an empty element. A
// spline whose Bézier form cannot be made is sampled instead, and one that cannot be sampled
// either gives an empty element.
BoundsAndElement entityToBoundsAndElement(const Entity *e);

// The entity's colour: its own number, or its layer's for 256 (by layer) and 267; numbers
// outside 0 to 255 draw black with a warning.
QColor getRGBForEntity(const QMap<QString, Layer> &layers, const Entity *e);

// "rgb(r, g, b)"; white is written black, which shows on the white canvas.
QString rgbToColorAttribute(const QColor &color);

// The entities under their layer names, in list order, sharing the records.
QMap<QString, EntityList> groupEntitiesByLayer(const EntityList &list);

} // namespace dxf

#pragma once

#include "graphicnode.h"

// One placement of an item. The placement shares the item with the document and with every
// other placement of it, so a placement kept by an undo command or a clipboard copy keeps its
// item alive.
class GraphicData : public GraphicNode
{
public:
    GraphicData(const SymbolPtr &symbol, const QTransform &transform);

    const SymbolPtr &symbol() const { return m_symbol; }

    bool isGroup() const override { return false; }
    // A detached placement of the same item with the same transform and no rotation angle.
    GraphicNodePtr copy() const override;
    // The artwork's bounds mapped by the placement.
    QRectF sceneBoundingRect() const override;
    // The tight bounds of the placed outline for vector and text artwork.
    QRectF confrontationBoundingRect() const override;
    // Those bounds as they would be under another placement; the placement is not touched.
    QRectF confrontationBoundsUnder(const QTransform &transform) const;
    // A "use" element referring to the item by its identifier.
    void writeSvgElement(QXmlStreamWriter &writer) const override;

private:
    SymbolPtr m_symbol;
};

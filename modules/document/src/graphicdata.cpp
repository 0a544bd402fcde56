/*
 * Places a symbol's artwork in the scene by a transform, working out each box on demand from the
 * artwork the symbol gives at that moment. The scene box maps the artwork's own box, while the
 * confrontation box follows the mapped outline where the artwork's type allows. Both are empty
 * without artwork.
 */
#include "graphicdata.h"

#include "imagedata.h"
#include "symbol.h"
#include "textimagedata.h"
#include "vectorimagedata.h"

GraphicData::GraphicData(const SymbolPtr &symbol, const QTransform &transform)
    : GraphicNode(transform)
    , m_symbol(symbol)
{}

GraphicNodePtr GraphicData::copy() const
{
    return GraphicDataPtr::create(m_symbol, sceneTransform());
}

QRectF GraphicData::sceneBoundingRect() const
{
    const ImageData *artwork = m_symbol ? m_symbol->imageData() : nullptr;
    if (!artwork)
        return {};
    // This is the box around a mapped box: one of 10 by 10 turned by 45 degrees gives about 14.1
    // by 14.1, whatever outline lies inside.
    return sceneTransform().mapRect(artwork->boundingRect());
}

QRectF GraphicData::confrontationBoundingRect() const
{
    return confrontationBoundsUnder(sceneTransform());
}

QRectF GraphicData::confrontationBoundsUnder(const QTransform &transform) const
{
    const ImageData *artwork = m_symbol ? m_symbol->imageData() : nullptr;
    if (!artwork)
        return {};
    const int type = artwork->type();
    if (type == ImageData::VectorFill || type == ImageData::VectorStroke) {
        if (const auto *vector = qobject_cast<const VectorImageData *>(artwork))
            return vector->boundsUnder(transform);
    } else if (type >= ImageData::Text) {
        // A shift and a scale keep the outline's extremes where they were: its own tight
        // box carries over without mapping every point.
        if (transform.type() <= QTransform::TxScale)
            return transform.mapRect(artwork->boundingRect());
        if (const auto *text = qobject_cast<const TextImageData *>(artwork))
            return transform.map(text->painterPath()).boundingRect();
    }
    // Also taken when a cast above gives null.
    return transform.mapRect(artwork->boundingRect());
}

#pragma once

#include "canvasscene.h"

#include <document/graphicgroup.h>
#include <document/project.h>

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QMetaObject>
#include <QPointF>
#include <QRectF>
#include <QVariant>

namespace scenesettle {

// Items that joined the scene since the last pass of the event loop wait in plain lists (to be
// polished, to be indexed) that every removal searches from the front, so taking many of them
// out again would cost n squared. This empties those lists now. Polishing is asked for alone:
// handing the scene all its queued calls would also flush its pending repaints, and the view
// would paint the drawing as it was, in the middle of the edit.
inline void settle(QGraphicsScene *scene)
{
    if (!scene)
        return;
    if (!QMetaObject::invokeMethod(scene, "_q_polishItems", Qt::DirectConnection))
        QCoreApplication::sendPostedEvents(scene, QEvent::MetaCall);
    // Any lookup brings the index up to date.
    scene->items(QPointF());
}

// How many items the scene holds, near enough to weigh one way of moving against another. A
// plain scene tells only by copying the list of all its items, which for a large drawing costs
// more than the step it weighs; a canvas counts the placements of its document instead.
inline qsizetype roughItemCount(const QGraphicsScene *scene)
{
    if (const auto *canvas = qobject_cast<const GraphicsScene *>(scene)) {
        const Project *project = canvas->project();
        if (const GraphicGroup *root = project ? project->rootGroup() : nullptr)
            return root->children().size();
    }
    return scene->items(Qt::SortOrder(-1)).size();
}

// The scene's BSP index, a child object of the scene that Qt keeps private; none under another
// index method.
inline QObject *bspTreeIndexOf(const QGraphicsScene *scene)
{
    for (QObject *child : scene->children()) {
        if (child->inherits("QGraphicsSceneBspTreeIndex"))
            return child;
    }
    return nullptr;
}

// The scene's index files each item in the cells of a grid it sizes once, when the scene is
// first shown and nearly empty, so a large drawing lands in a few long lists. Moving an item
// takes it out of each cell it was in by searching that cell's list: moving a large part of
// the drawing item by item costs about n squared. Letting the index forget every item at once
// costs one pass, and the next lookup files them all again in another. The grid stays as it
// was: the index is told to take another grid and then the old one back, and either change
// forgets every item. The forgotten items wait in one list, in the order they were first filed,
// until the next lookup; whether the index forgot them is returned.
inline bool forgetIndexBeforeMoving(QGraphicsScene *scene, qsizetype moving)
{
    // Few items come out of the lists faster than the whole scene goes back in.
    constexpr qsizetype Few = 256;
    constexpr int ShareOfScene = 8;
    if (!scene || moving < Few)
        return false;
    if (moving * ShareOfScene < roughItemCount(scene))
        return false;
    QObject *index = bspTreeIndexOf(scene);
    const QVariant depth = index ? index->property("bspTreeDepth") : QVariant();
    if (!depth.isValid())
        return false;
    index->setProperty("bspTreeDepth", depth.toInt() + 1);
    index->setProperty("bspTreeDepth", depth);
    return true;
}

// Qt takes an item that enters or leaves an item containing its children (the selection's
// carrier) out of the scene's index by searching a plain list for it, so taking a large part of
// a drawing into the carrier item by item costs n squared. While a pause lasts the scene keeps
// no index at all; when it ends, the scene takes a new one that files every item in one pass at
// the next lookup, on the grid and scene rectangle the old one had: `indexRect` is the scene
// rectangle as the scene last announced it, which is what its index knows. Starting a pause
// sorts all items once by stacking.
class IndexPause
{
public:
    IndexPause(QGraphicsScene *scene, const QRectF &indexRect)
    {
        if (!scene || scene->itemIndexMethod() != QGraphicsScene::BspTreeIndex)
            return;
        m_scene = scene;
        m_rect = indexRect;
        m_depth = scene->bspTreeDepth();
        scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    }
    ~IndexPause()
    {
        if (!m_scene)
            return;
        m_scene->setItemIndexMethod(QGraphicsScene::BspTreeIndex);
        // Never sized yet, the new index sizes itself at its first lookup as the old would have.
        if (m_depth > 0)
            m_scene->setBspTreeDepth(m_depth);
        // A new index learns the scene's rectangle only when the rectangle changes.
        if (QObject *index = bspTreeIndexOf(m_scene))
            QMetaObject::invokeMethod(index, "updateSceneRect", Qt::DirectConnection,
                                      Q_ARG(QRectF, m_rect));
    }
    IndexPause(const IndexPause &) = delete;
    IndexPause &operator=(const IndexPause &) = delete;

private:
    QGraphicsScene *m_scene = nullptr;
    QRectF m_rect;
    int m_depth = 0;
};

} // namespace scenesettle

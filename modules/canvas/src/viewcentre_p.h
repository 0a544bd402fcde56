#pragma once

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPointF>

// The scene point under the middle of the canvas view: the first view of the scene is the
// canvas. Without a view there is no such point and fallback is returned.
inline QPointF viewCentreOf(const QGraphicsScene *scene, const QPointF &fallback)
{
    if (!scene || scene->views().isEmpty())
        return fallback;
    const QGraphicsView *view = scene->views().constFirst();
    return view->mapToScene(view->viewport()->rect().center());
}

#pragma once

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QMetaObject>
#include <QPointF>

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

} // namespace scenesettle

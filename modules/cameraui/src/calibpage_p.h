#pragma once

#include "calibanchorgraphicsitem.h"

#include <camera/webcamera.h>

#include <QImage>
#include <QList>

#include <algorithm>
#include <functional>
#include <memory>

// What the two calibration wizards share.
namespace CalibPage {

// Orders four corner anchors top-left, top-right, bottom-right, bottom-left by where they sit.
inline void sortCorners(QList<CalibAnchorGraphicsItem *> &anchors)
{
    if (anchors.size() != 4)
        return;
    std::sort(anchors.begin(), anchors.end(),
              [](const CalibAnchorGraphicsItem *a, const CalibAnchorGraphicsItem *b) {
                  return a->y() < b->y();
              });
    if (anchors[0]->x() > anchors[1]->x())
        anchors.swapItemsAt(0, 1);
    if (anchors[2]->x() < anchors[3]->x())
        anchors.swapItemsAt(2, 3);
}

// Asks the camera for one picture and hands the first that arrives to `take`, once.
inline void captureOnce(WebCamera *camera, QObject *context, std::function<void(QImage)> take)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(camera, &WebCamera::captured, context,
                                   [connection, take = std::move(take)](QImage image) {
                                       QObject::disconnect(*connection);
                                       take(std::move(image));
                                   });
    camera->captureRequest();
}

} // namespace CalibPage

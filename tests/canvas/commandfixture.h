#pragma once

#include "canvasfixture.h"

#include <document/projectevent.h>

#include <QList>
#include <QObject>

// A canvas fixture whose items follow the document as the canvas scene's do: rebuilt at once on
// every change of placements. Every event of the document is kept for the tests to read.
struct CommandFixture : CanvasFixture
{
    QList<ProjectEvent> events;
    QObject context;

    CommandFixture()
    {
        QObject::connect(&project, &Project::projectChanged, &context,
                         [this](const ProjectEvent &event) {
                             events.append(event);
                             if (event.kind == ProjectEvent::GraphicDataAdded
                                 || event.kind == ProjectEvent::GraphicDataRemoved)
                                 rebuild();
                         });
    }

    ~CommandFixture() { QObject::disconnect(&project, nullptr, &context, nullptr); }

    int eventCount(int kind) const
    {
        int count = 0;
        for (const ProjectEvent &event : events)
            count += event.kind == kind ? 1 : 0;
        return count;
    }

    QList<GraphicsItem *> itemsOf(const QList<GraphicNodePtr> &nodes) const
    {
        QList<GraphicsItem *> items;
        for (const GraphicNodePtr &node : nodes)
            items.append(itemOf(node.data()));
        return items;
    }

    QList<GraphicNodePtr> rootChildren() const { return project.rootGroup()->children(); }

    // A placement of a w x h rectangle item whose top-left corner is at (x, y).
    GraphicDataPtr placeRect(double x, double y, double w = 10, double h = 10)
    {
        return place(rectSymbol(QRectF(0, 0, w, h)), QTransform::fromTranslate(x, y));
    }
};

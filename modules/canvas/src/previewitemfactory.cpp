#include "previewitemfactory.h"

#include <gcode/gcodepreview.h>

#include <QGraphicsPathItem>

#include <cmath>

namespace {

// Appends second to first without the path boolean of QPainterPath's "+", which would lose open
// strokes; an empty side costs no copy.
QPainterPath joined(const QPainterPath &first, const QPainterPath &second)
{
    if (second.isEmpty())
        return first;
    if (first.isEmpty())
        return second;
    QPainterPath result = first;
    result.addPath(second);
    return result;
}

QGraphicsPathItem *pathItem(const QPainterPath &path, const QPen &pen)
{
    auto *item = new QGraphicsPathItem(path);
    item->setPen(pen);
    item->setAcceptedMouseButtons(Qt::NoButton);
    item->setAcceptHoverEvents(false);
    return item;
}

} // namespace

QList<QGraphicsItem *> PreviewItemFactory::createPreviewItemsFromGCode(const GCode &gcode,
                                                                       const QPen &pen, bool arrows,
                                                                       bool travel)
{
    GCodePreview::PreviewPaths paths = GCodePreview::toPainterPaths(gcode);
    QList<QGraphicsItem *> items;
    items.append(pathItem(joined(paths.strokeFeed, paths.scanFeed), pen));
    if (travel) {
        QPen travelPen = pen;
        travelPen.setColor(QColor(0x00, 0xff, 0x00));
        items.append(pathItem(joined(paths.strokeSeek, paths.scanSeek), travelPen));
    }
    if (arrows) {
        const QList<GCodePreview::Sample> samples
                = GCodePreview::sampleAlongPath(paths.strokeFeed, 20.0, 0.0);
        // One unit in the last place below 0.8: the arrowheads' width as the preview has always
        // drawn them.
        const double width = std::nextafter(0.8, 0.0);
        QPen arrowPen(QColor(0x00, 0x00, 0xff), 1);
        arrowPen.setCosmetic(true);
        items.append(pathItem(GCodePreview::buildArrowHeads(samples, 1.2, width, 0.0), arrowPen));
    }
    return items;
}

#pragma once

#include <gcode/gcode.h>

#include <QList>
#include <QPen>

class QGraphicsItem;

// Turns a generated job into the graphics items of its preview: what the laser burns, where it
// travels, and a mark at the start of every burned stroke run showing its direction.
class PreviewItemFactory
{
public:
    // The job's burned moves (stroke and scan) as one path item drawn with pen, then, when
    // travel is set, its travel moves with the same pen in green, then, when arrows is set, one
    // arrowhead at the start of every burned stroke run in blue. The items have no parent and
    // belong to the caller; a job of no known dialect gives items with empty paths. They take
    // no mouse buttons, so the canvas never hit-tests their (possibly very long) paths.
    static QList<QGraphicsItem *> createPreviewItemsFromGCode(const GCode &gcode, const QPen &pen,
                                                              bool arrows, bool travel);
};

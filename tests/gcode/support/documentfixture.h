#pragma once

#include <gcode/gcode.h>
#include <gcode/gcodeconfig.h>

#include <document/graphicdata.h>
#include <document/graphicgroup.h>
#include <document/hatch.h>
#include <document/project.h>
#include <document/symbol.h>

#include <QImage>
#include <QPainterPath>
#include <QStringList>
#include <QTransform>

// Documents for the dialect writers' suites, so that every dialect is tested on the same
// artwork and the same placements.
namespace fixture {

// A document put together item by item, as the canvas would.
class DocumentBuilder
{
public:
    SymbolPtr addItem(ImageData *artwork, int speed = 1200, int power = 50, int times = 1,
                      Hatch hatch = Hatch(Hatch::Horizontal, 0.1), int dpi = 254);
    GraphicDataPtr place(const SymbolPtr &symbol, const QTransform &transform = QTransform(),
                         GraphicGroup *group = nullptr);
    GCode generate(const GCodeConfig &config) const;

    Project project;
};

GCodeConfig configFor(GCode::Version version);
// The machine's correction of its axes: a little stretched, squeezed, sheared and moved, so
// that no pitch, length or position comes out as drawn.
GCodeConfig corrected(GCodeConfig config);
// Horizontal scans at speed (mm/min) shifted by offset mm.
GCodeConfig withScanOffset(GCodeConfig config, int speed, double offset);

QPainterPath rect(double x, double y, double w, double h);
// The closed 10 mm square from (0, 0), as one subpath of five points.
QPainterPath square();

// Raster rows: "1" burns fully, "0" leaves the dot alone.
QImage dots(const QStringList &rows);

// One pixel per 0.1 mm, exactly, with the picture's corner at (10, 20.5).
inline const QTransform RasterPlacement(0.1, 0, 0, 0.1, 10, 20.5);

// Every kind of artwork, placed several times, partly inside a group and rotated: the text
// of all writers for one realistic document.
DocumentBuilder &mixedDocument(DocumentBuilder &doc);

} // namespace fixture

#pragma once

#include "dxf/entities.h"

#include <QList>
#include <QMap>
#include <QString>

// The readers of the four DXF sections the converter uses. Each takes the pairs of a section
// body (without the section's name pair), keeps no state between calls and returns values; the
// only reports are the debug messages of Qt's message log.
namespace dxf {

struct Tables
{
    QMap<QString, Layer> layers;
    QMap<QString, Style> styles;
};

// $EXTMIN, $EXTMAX, $MEASUREMENT and $INSUNITS; every other variable is ignored.
Header headerHandler(const Pairs &pairs);

// The LAYER and STYLE tables; other tables are skipped (LTYPE with a warning).
Tables tablesHandler(const Pairs &pairs);
QMap<QString, Layer> tableHandlerLayer(const Pairs &pairs);
QMap<QString, Style> tableHandlerStyle(const Pairs &pairs);
Layer layerHandler(const Pairs &row);
Style styleHandler(const Pairs &row);

// Block definitions in file order, each with its own entity records.
QList<Block> blocksHandler(const Pairs &pairs);

// Entity records in file order. A POLYLINE collects the VERTEX entities up to its SEQEND;
// entity kinds the converter does not draw from are skipped.
EntityList entitiesHandler(const Pairs &pairs);

} // namespace dxf

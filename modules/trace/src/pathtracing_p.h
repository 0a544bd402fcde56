#pragma once

#include "tracetypes.h"

#include <cstdint>

namespace ImageTracer {

// pathscan over a layer held as one byte a node, rows one after the other.
QList<Path> pathscanNodes(std::uint8_t *nodes, qsizetype rows, qsizetype columns,
                          int minPathPoints);

} // namespace ImageTracer

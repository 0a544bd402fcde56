#pragma once

#include "tracetypes.h"

#include <vector>

namespace ImageTracer {

// layering() for the wanted palette entries only; the others get layers without rows.
QList<QList<QList<int>>> layeringOf(const QuantizedImage &image, const std::vector<bool> &wanted);

} // namespace ImageTracer

#pragma once

#include <QPainterPath>

namespace ImageTracer {

// The area QPainterPath::simplified() gives, without flattening what need not be flattened.
// simplified() turns every curve into lines, also where nothing overlaps; traced outlines
// seldom cross, and a cut or a fill of thousands of short lines is slower and coarser than
// the curves. So only the outlines whose edges cross or touch, their own or another's, are
// united by simplified(), group by group; every other outline is kept as it is, curves and
// all. The result has the odd-even fill rule and the same filled area as simplified(); the
// outlines come in their order, a group at the place of its first member. A path with the
// winding fill rule, whose area is not a plain sum of its outlines, goes whole through
// simplified().
QPainterPath unitedOutlines(const QPainterPath &path);

} // namespace ImageTracer

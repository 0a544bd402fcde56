#pragma once

#include <QtGlobal>

#include <cmath>

// How many straight lines a ruled grid may have. A measuring grid made for the document and the
// grid drawn over the work area are both held to it: each line is an item or a path segment the
// window draws and the writers walk, so a grid past it would stop the program for minutes. A grid
// within it is small enough for every reader and writer of the program to take whole.
namespace GridLines {

inline constexpr qint64 Max = 50000;

// The lines of a width × height grid ruled every `spacing` with `subdivisions` finer lines per
// spacing, main and finer together, lines at both edges included (a running sum of the step may
// rule one line more or less in a direction). 0 when there is nothing to rule; Max + 1 for any
// size past Max, however large.
inline qint64 count(double width, double height, double spacing, int subdivisions)
{
    if (!(spacing > 0) || !std::isfinite(spacing) || subdivisions < 1)
        return 0;
    const double step = spacing / subdivisions;
    const auto across = [step](double extent) -> double {
        if (!(extent >= 0))
            return 0;
        return std::floor(extent / step) + 1;
    };
    const double lines = across(width) + across(height);
    return lines > double(Max) ? Max + 1 : qint64(lines);
}

inline bool fits(double width, double height, double spacing, int subdivisions)
{
    return count(width, height, spacing, subdivisions) <= Max;
}

} // namespace GridLines

/*
 * Turns the minimum, maximum and step of two parameter axes into lists of values and works out the
 * size of the grid they span. Setting a range clamps it to the limits of the axis type and lists
 * its values; the step asked for is kept beside the current one, so a list that was thinned can be
 * rebuilt in full. The fitting step relists both axes, measures the grid and thins the lists only
 * when there are too many squares and they do not fit the work area. An axis needs its type before
 * its range, because the limits depend on it.
 */
#include "parameteritems.h"

#include <document/hatch.h>
#include <document/laserparameter.h>

#include <QtGlobal>

#include <cmath>

namespace {

// The limits of one axis type. The step is bounded from below by smallestStep, since the running
// sum that lists the values ends only with a step above zero.
struct Range
{
    double lo;
    double hi;
    double smallestStep;
};

Range rangeOf(int type)
{
    switch (type) {
    case ParameterAxis::Power:
        return {double(LaserParameter::MinPower), double(LaserParameter::MaxPower), 1};
    case ParameterAxis::Speed:
        return {double(LaserParameter::MinSpeed), double(LaserParameter::MaxSpeed), 1};
    case ParameterAxis::Times:
        return {double(LaserParameter::MinTimes), double(LaserParameter::MaxTimes), 1};
    case ParameterAxis::Hatch:
        return {Hatch::MinPitch, Hatch::MaxPitch, Hatch::MinPitch};
    }
    return {1, 1, 1};
}

// Text that is not a number, and infinities, read as 0 before the limits apply.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// From 1 to 10 in steps of 4 this gives 1, 5, 9: the maximum itself is listed only when the sum
// lands on it.
QList<double> runningValues(double min, double max, double step)
{
    // The values are a running sum compared without tolerance, as the user's own calculator
    // would add them: a maximum overshot by rounding is left out.
    QList<double> values;
    for (double v = min; v <= max; v += step)
        values.append(v);
    // A minimum above the maximum yields nothing in the loop; the list then holds the minimum
    // alone, so it is never empty.
    if (values.isEmpty())
        values.append(min);
    return values;
}

} // namespace

void ParameterAxis::setMinMaxStep(double a, double b, double c)
{
    if (!hasValidType()) {
        min = max = step = askedStep = 1;
        values = {1};
        return;
    }
    // The order matters: the maximum is bounded from below by the minimum already clamped, so a
    // maximum under the minimum is raised to it and the axis has one value.
    const Range range = rangeOf(type);
    min = qBound(range.lo, finiteOrZero(a), range.hi);
    max = qBound(min, finiteOrZero(b), range.hi);
    step = qBound(range.smallestStep, finiteOrZero(c), range.hi);
    // Kept apart because thinTo overwrites step, while listValues and the next thinning start
    // again from the step asked for.
    askedStep = step;
    values = runningValues(min, max, step);
}

// Undoes an earlier thinTo by listing the range again with the step asked for.
void ParameterAxis::listValues()
{
    step = askedStep;
    values = runningValues(min, max, step);
}

// Shortens the list to at most count values while keeping both ends. The values 1 to 10 with a
// count of 4 become 1, 4, 7, 10 with step 3; with a count of 3 they become 1, 6, 10 with step 5,
// where the last gap is the smaller one.
void ParameterAxis::thinTo(qsizetype count)
{
    // Two places are the least that hold the minimum and the maximum, and they also guarantee that
    // the loop below ends: once every exceeds last, a single value is kept.
    count = qMax<qsizetype>(count, 2);
    if (values.size() <= count)
        return;
    // Every m-th value of those asked for; the maximum follows unless the last of them is it.
    const qsizetype last = values.size() - 1;
    // Division rounded up, the smallest stride that could fit. The loop widens it when the maximum
    // has to be added as one value more.
    qsizetype every = (last + count - 2) / (count - 1);
    qsizetype kept = 0;
    bool maxFollows = false;
    for (;; ++every) {
        kept = last / every + 1;
        // A running sum may end a hair below the maximum it stands for.
        maxFollows = max - values.at((kept - 1) * every) > askedStep * 1e-6;
        if (kept + (maxFollows ? 1 : 0) <= count)
            break;
    }
    QList<double> thinned;
    thinned.reserve(kept + 1);
    for (qsizetype i = 0; i < kept; ++i)
        thinned.append(values.at(i * every));
    if (maxFollows)
        thinned.append(max);
    else
        thinned.last() = max;
    values = thinned;
    step = askedStep * double(every);
}

void ParameterAxis::setTypeWithDefaultRange(int newType)
{
    // Must come before setMinMaxStep, which takes its limits from the type.
    type = newType;
    switch (newType) {
    case Power:
        setMinMaxStep(20, 100, 20);
        break;
    case Speed:
        setMinMaxStep(500, 3000, 500);
        break;
    case Times:
        setMinMaxStep(1, 5, 1);
        break;
    case Hatch:
        setMinMaxStep(0.05, 0.2, 0.05);
        break;
    default:
        setMinMaxStep(10, 10, 1);
        break;
    }
}

ParameterItemsConfig::ParameterItemsConfig()
    : horizontalAxis(new ParameterAxis(0)), verticalAxis(new ParameterAxis(1))
{
    horizontalAxis->setTypeWithDefaultRange(ParameterAxis::Power);
    verticalAxis->setTypeWithDefaultRange(ParameterAxis::Speed);
}

ParameterItemsConfig::~ParameterItemsConfig()
{
    delete horizontalAxis;
    delete verticalAxis;
}

// The gap between items is three tenths of their size but at most 3, and the last gap is taken off
// again. Three columns of width 10 give 9 + 3 * 13 - 3 = 45.
QSizeF ParameterItemsConfig::gridSize(qsizetype columns, qsizetype rows) const
{
    const double gx = qMin(3.0, itemWidth / 10 * 3);
    const double gy = qMin(3.0, itemHeight / 10 * 3);
    return {9 + double(columns) * (itemWidth + gx) - gx, 9 + double(rows) * (itemHeight + gy) - gy};
}

// Returns true only when values were left out. The lists are rebuilt first, so values dropped by
// an earlier call come back when they fit now.
bool ParameterItemsConfig::fitSquares(const QSizeF &workArea)
{
    horizontalAxis->listValues();
    verticalAxis->listValues();
    const qsizetype columns = horizontalAxis->values.size();
    const qsizetype rows = verticalAxis->values.size();
    const QSizeF size = gridSize(columns, rows);
    if (columns * rows <= MaxSquares
        || (size.width() <= workArea.width() && size.height() <= workArea.height()))
        return false;
    // The shorter axis keeps its values up to the square root of the limit, the longer one as
    // many as the limit leaves.
    ParameterAxis *shorter = columns <= rows ? horizontalAxis : verticalAxis;
    ParameterAxis *longer = shorter == horizontalAxis ? verticalAxis : horizontalAxis;
    // Shortening the shorter axis first lets the longer one use what remains. With a limit of 100,
    // 8 by 50 values keep the 8, and the longer axis may have 100 / 8 = 12.
    shorter->thinTo(qsizetype(std::sqrt(double(MaxSquares))));
    longer->thinTo(MaxSquares / shorter->values.size());
    return true;
}

// When both axes have the same type, the one not kept changes to Power, or to Speed if it was
// Power, and loses its range to the defaults of the new type.
void ParameterItemsConfig::resoluteDuplicate(int keepOrientation)
{
    ParameterAxis *other = axis(keepOrientation == 0 ? 1 : 0);
    if (horizontalAxis->type != verticalAxis->type)
        return;
    other->setTypeWithDefaultRange(other->type == ParameterAxis::Power ? ParameterAxis::Speed
                                                                       : ParameterAxis::Power);
}

ParameterItem::ParameterItem() : laserParameter(new LaserParameter) {}

ParameterItem::~ParameterItem()
{
    delete laserParameter;
}

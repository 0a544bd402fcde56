#include "parameteritems.h"

#include <document/hatch.h>
#include <document/laserparameter.h>

#include <QtGlobal>

#include <cmath>

namespace {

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

QList<double> runningValues(double min, double max, double step)
{
    // The values are a running sum compared without tolerance, as the user's own calculator
    // would add them: a maximum overshot by rounding is left out.
    QList<double> values;
    for (double v = min; v <= max; v += step)
        values.append(v);
    if (values.isEmpty())
        values.append(min);
    return values;
}

} // namespace

bool ParameterAxis::setMinMaxStep(double a, double b, double c)
{
    values.clear();
    if (!hasValidType()) {
        min = max = step = 1;
        values.append(1);
        return false;
    }
    const Range range = rangeOf(type);
    min = qBound(range.lo, finiteOrZero(a), range.hi);
    max = qBound(min, finiteOrZero(b), range.hi);
    step = qBound(range.smallestStep, finiteOrZero(c), range.hi);
    bool raised = false;
    // Counting first keeps a tiny step over a wide range from listing thousands of values.
    if ((max - min) / step + 1 > MaxValues) {
        const double units = std::ceil((max - min) / (MaxValues - 1) / range.smallestStep);
        step = qMin(range.hi, units * range.smallestStep);
        raised = true;
        while ((max - min) / step + 1 > MaxValues && step < range.hi)
            step = qMin(range.hi, step + range.smallestStep);
    }
    values = runningValues(min, max, step);
    return raised;
}

void ParameterAxis::setTypeWithDefaultRange(int newType)
{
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

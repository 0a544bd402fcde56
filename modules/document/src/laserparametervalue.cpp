/*
 * Holds one set of laser settings as plain values. The setters for speed, power, times and dpi
 * store what the clamp functions of LaserParameter return, and the one for hatch what its hatch
 * rule returns.
 */
#include "laserparametervalue.h"

#include "laserparameter.h"

LaserParameterValue::LaserParameterValue()
{
    resetParams();
}

// Stores the arguments as given, without the clamping and the hatch rule of the setters, so the
// caller has to pass values already in range.
LaserParameterValue::LaserParameterValue(int speed, int power, int times, int dpi, Hatch hatch,
                                         Blow blow, bool enable)
    : speed(speed)
    , power(power)
    , times(times)
    , dpi(dpi)
    , hatch(hatch)
    , blow(blow)
    , enable(enable)
{}

void LaserParameterValue::resetParams()
{
    speed = LaserParameter::DefaultSpeed;
    power = LaserParameter::DefaultPower;
    times = LaserParameter::DefaultTimes;
    dpi = LaserParameter::DefaultDpi;
    hatch = LaserParameter::DefaultHatch;
    blow = LaserParameter::DefaultBlow;
    enable = true;
}

void LaserParameterValue::setSpeed(int value)
{
    speed = LaserParameter::clampSpeed(value);
}

void LaserParameterValue::setPower(int value)
{
    power = LaserParameter::clampPower(value);
}

void LaserParameterValue::setTimes(int value)
{
    times = LaserParameter::clampTimes(value);
}

void LaserParameterValue::setDpi(int value)
{
    dpi = LaserParameter::clampDpi(value);
}

void LaserParameterValue::setHatch(Hatch value)
{
    hatch = LaserParameter::applyHatchRule(value);
}

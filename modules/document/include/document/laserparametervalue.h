#pragma once

#include "blow.h"
#include "hatch.h"

// The laser settings of an item as a plain copyable record, for panels, dialogs and undo
// commands. The fields are read directly; the setters clamp to the current limits of
// LaserParameter.
struct LaserParameterValue
{
    LaserParameterValue();
    // Stores every value as given: no clamping and no hatch rule.
    LaserParameterValue(int speed, int power, int times, int dpi, Hatch hatch, Blow blow,
                        bool enable);

    void resetParams();

    void setSpeed(int value);
    void setPower(int value);
    void setTimes(int value);
    void setDpi(int value);
    void setHatch(Hatch value);
    void setBlow(Blow value) { blow = value; }
    void setEnable(bool value) { enable = value; }

    friend bool operator==(const LaserParameterValue &, const LaserParameterValue &) = default;

    int speed;
    int power;
    int times;
    int dpi;
    Hatch hatch;
    Blow blow;
    bool enable;
};

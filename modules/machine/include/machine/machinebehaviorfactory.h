#pragma once

#include "machineinfo.h"

#include <functional>

class Device;
class MachineBehavior;

// Makes the behaviour of the machine family that the controller kind names, with the device as
// its argument and no parent; the caller owns the result. Null when no behaviour of that family
// is built in. The kind comes from the identity discovery found, not from the device, which
// belongs to the connection thread.
using MachineBehaviorFactory = std::function<MachineBehavior *(Device *device, FirmType type)>;

// The program's own factory: one behaviour per machine family.
MachineBehavior *createMachineBehavior(Device *device, FirmType type);

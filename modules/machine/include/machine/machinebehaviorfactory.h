#pragma once

#include <functional>

class Device;
class MachineBehavior;

// Makes the behaviour of the machine family that the device's controller kind names, with the
// device as its argument and no parent; the caller owns the result. Null when no behaviour of
// that family is built in.
using MachineBehaviorFactory = std::function<MachineBehavior *(Device *device)>;

// The program's own factory: one behaviour per machine family.
MachineBehavior *createMachineBehavior(Device *device);

#include "machinebehaviorfactory.h"

#include "device.h"
#include "machinebehavior.h"

MachineBehavior *createMachineBehavior(Device *device)
{
    // The family drivers are not built in yet; the facade then treats the machine as absent.
    Q_UNUSED(device);
    return nullptr;
}

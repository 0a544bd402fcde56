/*
 * Turns a firmware kind into a new behaviour object for its machine family. The Nibbet, Nibbet Pro
 * and Pellam kinds have their own classes, the Dunmore and Orrin kinds share one, and the rest get
 * the Tolvar class.
 */
#include "machinebehaviorfactory.h"

#include "device.h"
#if defined(HC_HAVE_VEXMO)
#include "kestromachinebehavior.h"
#endif
#include "machinebehavior.h"
#include "nibbetmachinebehavior.h"
#include "nibbetpromachinebehavior.h"
#include "pellammachinebehavior.h"
#include "tolvarmachinebehavior.h"

// May return null, so check before use; the object starts without a QObject parent and the caller
// must see to its deletion.
MachineBehavior *createMachineBehavior(Device *device, FirmType type)
{
    switch (type) {
    case FirmType::NibbetLaser:
        return new NibbetMachineBehavior(device);
    case FirmType::NibbetLaserPro:
        return new NibbetProMachineBehavior(device);
    case FirmType::Dunmore:
    case FirmType::OrrinA:
    case FirmType::OrrinB:
    case FirmType::OrrinC:
    case FirmType::OrrinD:
#if defined(HC_HAVE_VEXMO)
        return new KestroMachineBehavior(device);
#else
        // Without the board library these boards cannot be reached.
        return nullptr;
#endif
    case FirmType::Pellam:
        return new PellamMachineBehavior(device);
    default:
        // The Gen1 machines, and any kind no other family takes.
        return new TolvarMachineBehavior(device);
    }
}

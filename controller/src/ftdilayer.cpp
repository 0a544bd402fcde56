/*
 * Creates both back ends once, on first use, and lets the virtual-device setting pick one on each
 * call.
 */
#include "ftdilayer.h"

#include "settings.h"

namespace vexmo::ftdi {

Backend &backend()
{
    static const std::unique_ptr<Backend> usb = makeUsbBackend();
    static const std::unique_ptr<Backend> virtualDevices = makeVirtualBackend();
    return settings::ftdiVirtualDevices() ? *virtualDevices : *usb;
}

} // namespace vexmo::ftdi

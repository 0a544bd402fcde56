#include <vexmo/vexmo.h>

#include "commmanager.h"
#include "ftdilayer.h"

// No exception may cross into the caller, which is not C++ code as far as the library knows.
#define VX_GUARDED(body) \
    try { \
        body \
    } catch (...) { \
        return 1; \
    }

static_assert(VX_USB_SERIAL_NUMBER_SIZE == vexmo::ftdi::SerialNumberSize);

extern "C" {

VX_API uint16_t VX_CheckUSBNums(uint16_t *count)
{
    VX_GUARDED(return vexmo::CountFtdiDevices(count);)
}

VX_API uint16_t VX_GetUSBSerialNumber(uint16_t index, char *destination)
{
    VX_GUARDED(return vexmo::FtdiSerialNumber(index, destination);)
}

} // extern "C"

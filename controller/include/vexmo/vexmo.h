#pragma once

// Vexmo, the library that reaches the Kestro controller boards over FTDI USB, a COM port or UDP.
// Every export returns a 16-bit status: 0 success, 1 failure, 2 and above where a call says so.
// Buffers belong to the caller; the library fills them during the call and keeps no pointer.
// The library starts no threads and takes no locks: call it from one thread at a time.

#include <stdint.h>

#if defined(VEXMO_BUILDING_LIBRARY)
#define VX_API __attribute__((visibility("default")))
#else
#define VX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Number of attached FTDI devices into *count: 0 when there is at least one, else 1 and 0.
VX_API uint16_t VX_CheckUSBNums(uint16_t *count);

// Serial number text of the FTDI device at index, with its terminating zero, into destination,
// which holds at least VX_USB_SERIAL_NUMBER_SIZE bytes. 1 when there is no such device.
#define VX_USB_SERIAL_NUMBER_SIZE 64
VX_API uint16_t VX_GetUSBSerialNumber(uint16_t index, char *destination);

#ifdef __cplusplus
}
#endif

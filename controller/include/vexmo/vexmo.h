#pragma once

// Vexmo, the library that reaches the Kestro controller boards over FTDI USB, a COM port or UDP.
// Every export returns a 16-bit status: 0 success, 1 failure (a bad argument, a failed send, a
// missing or malformed reply), 2 a board of another model or a key outside its range, 3 a
// parameter number, value or rule that the tables refuse.
// Buffers belong to the caller; the library fills them during the call and keeps no pointer.
// Distances are in millimetres, speeds in mm/s, laser powers in percent.
// The library starts no threads and takes no locks: call it from one thread at a time. A call
// that waits for the board waits at most 5 s per reply.

#include <stdint.h>

#if defined(VEXMO_BUILDING_LIBRARY)
#define VX_API __attribute__((visibility("default")))
#else
#define VX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Connection.

// Card types 1, 2, 3, 4, 7 and 8: the board model the next open must find and the scrambling
// of every byte from now on. 1 for any other type, nothing changed.
VX_API uint16_t VX_SetCardType1(int32_t cardType);
// Kind 0 with port 0 … 2: the first FTDI device that passes the board check; kind 0 with port
// 3 or above: the port "COM<port>"; kind 1: the network board at address. 0 open, 1 failure,
// 2 the last board that answered was of another model.
VX_API uint16_t VX_Open(uint16_t kind, uint16_t port, const char *address);
// Closes the connection; always 0.
VX_API uint16_t VX_Close(void);

// Number of attached FTDI devices into *count: 0 when there is at least one, else 1 and 0.
VX_API uint16_t VX_CheckUSBNums(uint16_t *count);

// Serial number text of the FTDI device at index, with its terminating zero, into destination,
// which holds at least VX_USB_SERIAL_NUMBER_SIZE bytes. 1 when there is no such device.
#define VX_USB_SERIAL_NUMBER_SIZE 64
VX_API uint16_t VX_GetUSBSerialNumber(uint16_t index, char *destination);

// The main board's version text, terminated, into destination, which holds at least
// VX_VERSION_TEXT_SIZE bytes.
#define VX_VERSION_TEXT_SIZE 100
VX_API uint16_t VX_GetManiboardVer(char *destination);
// "V-yyyy.mmdd.hhmm" of this build; at most size bytes are written, always terminated.
VX_API uint16_t VX_GetDllVersion(char *destination, int32_t size);

// Immediate commands: their status tells only whether the bytes were written.

VX_API uint16_t VX_HomeXY(void);
VX_API uint16_t VX_HomeZ(void);
VX_API uint16_t VX_HomeU(void);
VX_API uint16_t VX_FocusZ(void);
VX_API uint16_t VX_PauseProcess(void);
VX_API uint16_t VX_RestoreProcess(void);
VX_API uint16_t VX_StopProcess(void);
// Keys 16 … 24 down, 0 … 8 up; other keys give 2.
VX_API uint16_t VX_KeyDown(uint16_t key);
VX_API uint16_t VX_KeyUp(uint16_t key);
// Move speed in mm/s.
VX_API uint16_t VX_SetEngVel(double speed);
// Laser power limits in percent (0 … 100); laser 2 only when both is nonzero.
VX_API uint16_t VX_ExSetMaxPower(double laser1, double laser2, int32_t both);
VX_API uint16_t VX_ExSetMinPower(double laser1, double laser2, int32_t both);
// Axis 1 … 4 moves by a; axis 5 moves X by a and Y by b together. Mode 0 … 3.
VX_API uint16_t VX_AxisMove(uint16_t axis, double a, double b, uint8_t mode);
// Already scrambled bytes, in one write.
VX_API uint16_t VX_WritePort(const uint8_t *data, int32_t length);

// Status.

// Position of axis 1 … 4 in mm.
VX_API uint16_t VX_GetAxisPos(uint16_t axis, double *position);
// Progress of the running job in percent.
VX_API uint16_t VX_ReadProgress(double *percent);
// Eight flags, each 0 or 1: running, then bits 1, 2, 9, 10, 27, 26 and 25 of the status word.
// On failure the flags are left as they were.
VX_API uint16_t VX_GetMachineStauts(int32_t *flags);
// Whether a job is running (flag 1 of the status).
VX_API uint16_t VX_IsMove(int32_t *running);

// Parameter tables: numbers below 4096 are the vendor table, 4096 … 8191 the user table.

VX_API uint16_t VX_GetMachinePara(uint32_t number, double *value);
VX_API uint16_t VX_SetMachinePara(uint32_t number, double value);
VX_API uint16_t VX_UploadVendorPara(void);
VX_API uint16_t VX_DownloadVendorPara(void);
VX_API uint16_t VX_UploadUserPara(void);
VX_API uint16_t VX_DownloadUserPara(void);
VX_API uint16_t VX_ReadParamEx(uint16_t address, int32_t *value);
VX_API uint16_t VX_WriteParamEx(uint16_t address, int32_t value);
VX_API uint16_t VX_ManualUpdatePara(void);

// Run counters, raw register values.

VX_API uint16_t VX_GetTotalOpenTime(int32_t *value);
VX_API uint16_t VX_SetTotalOpenTime(int32_t value);
VX_API uint16_t VX_GetTotalWorkTime(int32_t *value);
VX_API uint16_t VX_SetTotalWorkTime(int32_t value);
VX_API uint16_t VX_GetTotalWorkNum(int32_t *value);
VX_API uint16_t VX_SetTotalWorkNum(int32_t value);
VX_API uint16_t VX_GetPreWorkTime(int32_t *value);
VX_API uint16_t VX_SetPreWorkTime(int32_t value);
VX_API uint16_t VX_GetTotalLaserWorkTime(int32_t *value);
VX_API uint16_t VX_SetTotalLaserWorkTime(int32_t value);
VX_API uint16_t VX_GetTotalWorkLength(uint16_t axis, int32_t *value);
VX_API uint16_t VX_SetTotalWorkLength(uint16_t axis, int32_t value);
VX_API uint16_t VX_ZeroTotalWorkLength(void);

#ifdef __cplusplus
}
#endif

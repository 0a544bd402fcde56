#pragma once

// Vexmo, the library that reaches the Kestro controller boards over FTDI USB, a COM port or UDP.
// Every export returns a 16-bit status: 0 success, 1 failure (a bad argument, a failed send, a
// missing or malformed reply), 2 a board of another model or a key outside its range, 3 a
// parameter number, value or rule that the tables refuse, 4 the last page of a document, 5 the
// job writer is held by another thread's job.
// Buffers belong to the caller; the library fills them during the call and keeps no pointer.
// Distances are in millimetres, speeds in mm/s, laser powers in percent.
// The library starts no threads: call it from one thread at a time, except that a job file may be
// written on one thread while another drives the board (the job writer keeps their jobs apart).
// A call that waits for the board waits at most 5 s per reply.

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

// Abort of the waits on the board. While a scope is set, every wait of that scope, the one
// running and every one to come, ends at once as a failure: VX_ABORT_REPLIES the waits for
// replies (reads and the pauses between their attempts), VX_ABORT_ALL also writes and their
// acknowledgements. A read that ends so leaves the connection open. The scope stays until it is
// set again (VX_ABORT_NONE). These two are the exports that may be called from any thread, also
// while another export runs on the thread that owns the connection; the wait running there ends
// within about 10 ms. VX_SetAbort gives 1 for an unknown scope and changes nothing.
#define VX_ABORT_NONE 0
#define VX_ABORT_REPLIES 1
#define VX_ABORT_ALL 2
VX_API uint16_t VX_SetAbort(int32_t scope);
VX_API uint16_t VX_GetAbort(int32_t *scope);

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
// A pause or a resume succeeds only when the status read after it shows the board holding its
// job, or no longer holding it (status flag 2).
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

// Documents: the jobs the board keeps in its memory.

// Number of stored documents into *count.
VX_API uint16_t VX_GetTotalDocNum(int32_t *count);
// Name of document 0 … 99, terminated, into destination, which holds at least
// VX_DOCUMENT_NAME_SIZE bytes. 1 for a document of 100 or above or no reply, 2 for a failed send
// or a malformed reply.
#define VX_DOCUMENT_NAME_SIZE 97
VX_API uint16_t VX_GetDocumentName(uint16_t document, char *destination);
// The board's time of a document (0 counts as 1, 100 and above as 99), raw.
VX_API uint16_t VX_GetDocumentTime(uint16_t document, int32_t *time);
VX_API uint16_t VX_CalDocumentTime(uint16_t document);
// Chooses the document that the board runs next.
VX_API uint16_t VX_StrtSelDocument(uint16_t document);
VX_API uint16_t VX_DeleteDocument(uint16_t document);
// Number of pages of a document: 0, 1 no, a short or a malformed reply, 2 a failed send.
VX_API uint16_t VX_GetDocumentPageNum(uint16_t document, int32_t *count);
// One page of a document into buffer, which holds at least VX_DOCUMENT_PAGE_SIZE bytes, and its
// length into *length: 0 more pages follow, 4 this is the last page, 1 failure (nothing copied).
// Page 0 comes without the document's name. A page read whose request cannot be sent reopens the
// connection, trying a bounded number of times, and gives 1.
#define VX_DOCUMENT_PAGE_SIZE 2112
VX_API uint16_t VX_GetDocumentPageData(uint16_t document, uint32_t page, uint8_t *buffer,
                                       int32_t *length);
// Announces the download of a document under name; the job file's bytes follow through
// VX_WritePort. 1 for an empty name.
// The write that carries the job's end byte gives 0 only once the board holds the job exactly as
// sent, once. A write that fails (a lost link, an abort) cuts the upload: the board's download is
// ended at once or, when it cannot be, at the next open of the same connection (kind and address,
// and on FTDI the device's serial number) or announcement there. What the cut upload left is
// then deleted: documents that read back under its name as a part of it followed by the 15 zero
// bytes and the end byte of the cut, on the board it went to (the same model word, FTDI serial
// number and earlier documents). Everything else stays: a document that reads back as the whole
// job (on a board at the same network address or behind an FTDI chip of the same serial number,
// which tell nothing more of themselves, it may be another board, and on the same board the user
// may have stored it meanwhile), the documents held before the announcement, those of another
// name or of other bytes, and all of another board's. A write that fails may therefore leave
// the whole job stored when the board took the last piece, and a part of it under its name when
// the board could not be told the same, or stopped answering, or when the next open or
// announcement on that connection reached another board; such a part is named on the error
// stream when the library gives it up. Delete it with VX_DeleteDocument.
VX_API uint16_t VX_StrtDownFile(const char *name);

// Firmware upgrade and file checks.

// An upgrade file: 0 valid, 1 no path or not readable, 2 bad header, 3 wrong length (also an
// image too large for its target), 4 wrong image sum.
VX_API uint16_t VX_IsValidUPDFile(const char *path);
// Checks the upgrade file, reopens the connection as it was last opened and sends the image to
// the board: 0 sent, 1 failure (nothing sent when the file fails its checks or the connection
// does not open), 2 the board is not a model the file names (nothing sent).
VX_API uint16_t VX_Upgrade(const char *path);
// A job file: 0 valid, 1 not one or not readable, 0xFFFF when its first or last byte cannot be
// read.
VX_API uint16_t VX_IsValidUFile(const char *path);

// Job writer: a job is written record by record, into a job file (VX_StrtWFile with a path) or
// straight to the board (VX_StrtWFile with none), and ended with VX_wSetFileEnd. Every record
// export returns 0 when the record was taken, 1 when it was refused (a bad argument, no job file,
// a failed write) and VX_JOB_WRITER_BUSY when another thread's job holds the writer. A job
// belongs to the thread that started it until it ends, is cancelled or a write fails; a failed
// write stops the job, and every record after it fails until the next start. Positions are in
// mm, speeds in mm/s, powers in percent; a value that is no finite number is refused with 1.
#define VX_JOB_WRITER_BUSY 5

// Starts a job (a null path: a stream to the board). 0 also when the file cannot be created, in
// which case every record fails with 1.
VX_API uint16_t VX_StrtWFile(const char *path);
// Ends the job: the total cut length, in a file the checksum, then the end byte.
VX_API uint16_t VX_wSetFileEnd(void);
// Drops the calling thread's unfinished job: a job file is closed as it is, bytes not yet sent
// to the board are dropped, and the writer is free for another thread.
VX_API uint16_t VX_wCancelFile(void);

// Mode 1, 2 or anything else (the board's third mode).
VX_API uint16_t VX_wSetRefPointMode(uint8_t mode);
VX_API uint16_t VX_wSetAbsProcess(void);
VX_API uint16_t VX_wStrtProcess(void);
VX_API uint16_t VX_wSetFeedRepeat(int32_t count, double distance);
VX_API uint16_t VX_wSetProcessTopLeft(double x, double y);
VX_API uint16_t VX_wSetProcessBottomRight(double x, double y);

// Layer parameter lists; laser 1 or 2.
VX_API uint16_t VX_wPListVel(uint8_t layer, double speed);
VX_API uint16_t VX_wPListMinP(uint8_t layer, uint16_t laser, double power);
VX_API uint16_t VX_wPListMaxP(uint8_t layer, uint16_t laser, double power);
// Colour red + green × 256 + blue × 65536.
VX_API uint16_t VX_wPListColor(uint8_t layer, int32_t colour);
VX_API uint16_t VX_wPListWorkMode(uint16_t layer, uint8_t mode);
// Frequency in kHz.
VX_API uint16_t VX_wPListFreq(uint16_t layer, uint16_t laser, double frequency);
VX_API uint16_t VX_wSetPListMinPoint(uint8_t layer, double x, double y);
VX_API uint16_t VX_wSetPListMaxPoint(uint8_t layer, double x, double y);
VX_API uint16_t VX_wPListMaxLayer(uint8_t highest);

// Layers and their devices.
VX_API uint16_t VX_wSetWorkMode(uint8_t mode);
VX_API uint16_t VX_wSetLayerNum(uint8_t layer);
VX_API uint16_t VX_wSetLayerDevice(uint8_t device);
VX_API uint16_t VX_wSetLayerBlower(int32_t on);
VX_API uint16_t VX_wEnLaserTube(int32_t tube1, int32_t tube2);
VX_API uint16_t VX_wEnExIO(int32_t flag1, int32_t flag2, int32_t flag3, int32_t flag4);

// Laser timing and powers.
VX_API uint16_t VX_wLaserOn(double value);
VX_API uint16_t VX_wLaserOff(double value);
VX_API uint16_t VX_wLaserOn2(double value);
VX_API uint16_t VX_wLaserOff2(double value);
VX_API uint16_t VX_wAddDelay(int32_t delay);
VX_API uint16_t VX_wSetAxisVel(double speed);
VX_API uint16_t VX_wSetForceEngVel(double speed);
VX_API uint16_t VX_wSetLaserInterval(double interval);
VX_API uint16_t VX_wSetThroughPower(uint16_t laser, double power);
VX_API uint16_t VX_wSetBlockEnd(void);
// Laser 1's power, and laser 2's when both is nonzero.
VX_API uint16_t VX_ExwSetMinPower(double power1, double power2, int32_t both);
VX_API uint16_t VX_ExwSetMaxPower(double power1, double power2, int32_t both);
VX_API uint16_t VX_ExwSetImdPower(double power1, double power2, int32_t both);
VX_API uint16_t VX_ExwSetEndPower(double power1, double power2, int32_t both);

// Array blocks: what lies between the start and the end is repeated by the board.
VX_API uint16_t VX_wArrayStrt(uint8_t count);
VX_API uint16_t VX_wArrayMinPoint(double x, double y);
VX_API uint16_t VX_wArrayMaxPoint(double x, double y);
VX_API uint16_t VX_wArrayAdd(double dx, double dy);
VX_API uint16_t VX_wArrayMirror(int32_t flag1, int32_t flag2, int32_t flag3, int32_t flag4);
VX_API uint16_t VX_wArrayRepeat(uint16_t columns, uint16_t rows, double columnPitch,
                                double rowPitch);
VX_API uint16_t VX_wArrayEnd(void);

// Moves (laser off) and cuts (laser on) to a point; axis moves of axis 1 … 5 (5: X and Y
// together, first and second) in mode 0 … 3.
VX_API uint16_t VX_wMoveTo(double x, double y);
VX_API uint16_t VX_wLineTo(double x, double y);
VX_API uint16_t VX_wAxisMove(uint16_t axis, double first, double second, uint16_t mode);

#ifdef __cplusplus
}
#endif

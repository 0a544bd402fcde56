/*
 * Gives the library its C interface: thin functions that pass their arguments to the board,
 * parameter, document and upgrade code and hand back its 16-bit result. Except for the two abort
 * calls, each body runs inside VX_GUARDED, so an exception reaches the caller as 1, the same value
 * as an ordinary failure. Little is decided here: null checks for counters, the register address
 * of an axis, and whether written bytes belong to an announced download. That last choice depends
 * on state kept by the documents code, so VX_StrtDownFile has to come before the VX_WritePort
 * calls that carry the job.
 */
#include <vexmo/vexmo.h>

#include "abort.h"
#include "boardconnection.h"
#include "commmanager.h"
#include "documents.h"
#include "ftdilayer.h"
#include "parametertables.h"
#include "protocol.h"
#include "upgrade.h"

// No exception may cross into the caller, which is not C++ code as far as the library knows.
#define VX_GUARDED(body) \
    try { \
        body \
    } catch (...) { \
        return 1; \
    }

// The public header's sizes are what callers allocate by, while the library fills buffers by its
// own constants. These checks stop the build when the two drift apart, which would otherwise
// overrun a caller's buffer.
static_assert(VX_USB_SERIAL_NUMBER_SIZE == vexmo::ftdi::SerialNumberSize);
// At least as large is enough here, since VX_GetManiboardVer passes StringRegisterBufferSize as
// the limit and a bigger buffer does no harm.
static_assert(VX_VERSION_TEXT_SIZE >= vexmo::StringRegisterBufferSize);
// The extra byte holds the terminating zero: 96 bytes of name need 97.
static_assert(VX_DOCUMENT_NAME_SIZE == vexmo::documents::NameMax + 1);
// Callers get the data alone: 2122 bytes from the board, less the head of 8 and the sum of 2,
// leave 2112.
static_assert(VX_DOCUMENT_PAGE_SIZE == vexmo::documents::PageDataSize);
// VX_GetAbort casts the scope straight to a number, so the enum and the public constants must keep
// equal values.
static_assert(VX_ABORT_NONE == static_cast<int>(vexmo::AbortScope::None));
static_assert(VX_ABORT_REPLIES == static_cast<int>(vexmo::AbortScope::Replies));
static_assert(VX_ABORT_ALL == static_cast<int>(vexmo::AbortScope::Everything));

namespace {

// Shared by the counter getters, so that a null pointer is answered with 1 before the board is
// asked anything.
std::uint16_t readCounter(std::uint16_t address, int32_t *value)
{
    return value ? vexmo::ReadRegister(address, value) : 1;
}

// Maps an axis from 1 to 4 to its length register, 0x10 apart: axis 1 gives 0x223, axis 3 gives
// 0x223 + 0x20 = 0x243. For another axis it returns false and leaves *address untouched, so
// callers must test the result before using the address.
bool workLengthRegister(std::uint16_t axis, std::uint16_t *address)
{
    if (axis < 1 || axis > 4)
        return false;
    *address = static_cast<std::uint16_t>(0x223 + 0x10 * (axis - 1));
    return true;
}

} // namespace

extern "C" {

VX_API uint16_t VX_SetCardType1(int32_t cardType)
{
    VX_GUARDED(return vexmo::SetCardType(cardType);)
}

VX_API uint16_t VX_Open(uint16_t kind, uint16_t port, const char *address)
{
    VX_GUARDED(return vexmo::OpenBoard(kind, port, address);)
}

// Reopening is forbidden before the board is closed, so that no reopening can slip in between the
// two steps.
VX_API uint16_t VX_Close(void)
{
    // Closed on purpose: nothing opens it again behind the program's back.
    VX_GUARDED(vexmo::CommManager::instance().setReopenAllowed(false); return vexmo::CloseBoard();)
}

// The bool of SetAbortScope is turned round to fit this interface, where 0 means success: a scope
// it refuses gives 1.
VX_API uint16_t VX_SetAbort(int32_t scope)
{
    return vexmo::SetAbortScope(scope) ? 0 : 1;
}

VX_API uint16_t VX_GetAbort(int32_t *scope)
{
    if (!scope)
        return 1;
    *scope = static_cast<int32_t>(vexmo::CurrentAbortScope());
    return 0;
}

VX_API uint16_t VX_CheckUSBNums(uint16_t *count)
{
    VX_GUARDED(return vexmo::CountFtdiDevices(count);)
}

VX_API uint16_t VX_GetUSBSerialNumber(uint16_t index, char *destination)
{
    VX_GUARDED(return vexmo::FtdiSerialNumber(index, destination);)
}

// No size is passed in, so the destination must hold at least StringRegisterBufferSize bytes; a
// buffer of VX_VERSION_TEXT_SIZE does.
VX_API uint16_t VX_GetManiboardVer(char *destination)
{
    VX_GUARDED(return vexmo::MainBoardVersion(destination, vexmo::StringRegisterBufferSize);)
}

VX_API uint16_t VX_GetDllVersion(char *destination, int32_t size)
{
    VX_GUARDED(return vexmo::LibraryVersion(destination, size);)
}

// This call and the three after it send the same first byte, 0xD8, and differ only in the second,
// which picks the motion.
VX_API uint16_t VX_HomeXY(void)
{
    VX_GUARDED(return vexmo::SendImmediate(0xD8, 0x2A);)
}

VX_API uint16_t VX_HomeZ(void)
{
    VX_GUARDED(return vexmo::SendImmediate(0xD8, 0x2C);)
}

VX_API uint16_t VX_HomeU(void)
{
    VX_GUARDED(return vexmo::SendImmediate(0xD8, 0x2D);)
}

VX_API uint16_t VX_FocusZ(void)
{
    VX_GUARDED(return vexmo::SendImmediate(0xD8, 0x2E);)
}

VX_API uint16_t VX_PauseProcess(void)
{
    VX_GUARDED(return vexmo::SendJobControl(vexmo::JobPause);)
}

VX_API uint16_t VX_RestoreProcess(void)
{
    VX_GUARDED(return vexmo::SendJobControl(vexmo::JobRestore);)
}

VX_API uint16_t VX_StopProcess(void)
{
    VX_GUARDED(return vexmo::SendJobControl(vexmo::JobStop);)
}

VX_API uint16_t VX_KeyDown(uint16_t key)
{
    VX_GUARDED(return vexmo::KeyDown(key);)
}

VX_API uint16_t VX_KeyUp(uint16_t key)
{
    VX_GUARDED(return vexmo::KeyUp(key);)
}

VX_API uint16_t VX_SetEngVel(double speed)
{
    VX_GUARDED(return vexmo::SetMoveSpeed(speed);)
}

// Shares SetPowerLimits with VX_ExSetMinPower; the leading flag picks the limit, true for the
// maximum and false for the minimum.
VX_API uint16_t VX_ExSetMaxPower(double laser1, double laser2, int32_t both)
{
    VX_GUARDED(return vexmo::SetPowerLimits(true, laser1, laser2, both);)
}

VX_API uint16_t VX_ExSetMinPower(double laser1, double laser2, int32_t both)
{
    VX_GUARDED(return vexmo::SetPowerLimits(false, laser1, laser2, both);)
}

VX_API uint16_t VX_AxisMove(uint16_t axis, double a, double b, uint8_t mode)
{
    VX_GUARDED(return vexmo::AxisMove(axis, a, b, mode);)
}

// While an announced download waits for its bytes, they must go through WriteDownload, which
// follows the job up to its end byte and checks what was stored. Sent by the plain path, they
// would bypass that check. Null data or a length of zero or less goes to WritePort even then,
// which also means that the cast to unsigned only meets positive lengths.
VX_API uint16_t VX_WritePort(const uint8_t *data, int32_t length)
{
    VX_GUARDED(if (data && length > 0 && vexmo::documents::DownloadUnderWay()) return vexmo::
                       documents::WriteDownload(data, static_cast<std::uint32_t>(length));
               return vexmo::WritePort(data, length);)
}

VX_API uint16_t VX_GetAxisPos(uint16_t axis, double *position)
{
    VX_GUARDED(return vexmo::AxisPosition(axis, position);)
}

VX_API uint16_t VX_ReadProgress(double *percent)
{
    VX_GUARDED(return vexmo::Progress(percent);)
}

VX_API uint16_t VX_GetMachineStauts(int32_t *flags)
{
    VX_GUARDED(return vexmo::MachineStatus(flags);)
}

VX_API uint16_t VX_IsMove(int32_t *running)
{
    VX_GUARDED(return vexmo::IsMoving(running);)
}

VX_API uint16_t VX_GetMachinePara(uint32_t number, double *value)
{
    VX_GUARDED(return vexmo::parameters::Get(number, value);)
}

VX_API uint16_t VX_SetMachinePara(uint32_t number, double value)
{
    VX_GUARDED(return vexmo::parameters::Set(number, value);)
}

VX_API uint16_t VX_UploadVendorPara(void)
{
    VX_GUARDED(return vexmo::parameters::UploadVendor();)
}

VX_API uint16_t VX_DownloadVendorPara(void)
{
    VX_GUARDED(return vexmo::parameters::DownloadVendor();)
}

VX_API uint16_t VX_UploadUserPara(void)
{
    VX_GUARDED(return vexmo::parameters::UploadUser();)
}

VX_API uint16_t VX_DownloadUserPara(void)
{
    VX_GUARDED(return vexmo::parameters::DownloadUser();)
}

// The address goes to the board as given, with no check against a list of known registers; only
// the pointer is tested.
VX_API uint16_t VX_ReadParamEx(uint16_t address, int32_t *value)
{
    VX_GUARDED(return value ? vexmo::ReadRegister(address, value) : 1;)
}

VX_API uint16_t VX_WriteParamEx(uint16_t address, int32_t value)
{
    VX_GUARDED(return vexmo::WriteRegister(address, value);)
}

VX_API uint16_t VX_ManualUpdatePara(void)
{
    VX_GUARDED(return vexmo::parameters::ManualUpdate();)
}

// The getter and the setter of a counter name the same register separately, here 0x201, so a
// changed address has to be changed in both.
VX_API uint16_t VX_GetTotalOpenTime(int32_t *value)
{
    VX_GUARDED(return readCounter(0x201, value);)
}

VX_API uint16_t VX_SetTotalOpenTime(int32_t value)
{
    VX_GUARDED(return vexmo::WriteRegister(0x201, value);)
}

VX_API uint16_t VX_GetTotalWorkTime(int32_t *value)
{
    VX_GUARDED(return readCounter(0x202, value);)
}

VX_API uint16_t VX_SetTotalWorkTime(int32_t value)
{
    VX_GUARDED(return vexmo::WriteRegister(0x202, value);)
}

VX_API uint16_t VX_GetTotalWorkNum(int32_t *value)
{
    VX_GUARDED(return readCounter(0x203, value);)
}

VX_API uint16_t VX_SetTotalWorkNum(int32_t value)
{
    VX_GUARDED(return vexmo::WriteRegister(0x203, value);)
}

VX_API uint16_t VX_GetPreWorkTime(int32_t *value)
{
    VX_GUARDED(return readCounter(0x208, value);)
}

VX_API uint16_t VX_SetPreWorkTime(int32_t value)
{
    VX_GUARDED(return vexmo::WriteRegister(0x208, value);)
}

VX_API uint16_t VX_GetTotalLaserWorkTime(int32_t *value)
{
    VX_GUARDED(return readCounter(0x211, value);)
}

VX_API uint16_t VX_SetTotalLaserWorkTime(int32_t value)
{
    VX_GUARDED(return vexmo::WriteRegister(0x211, value);)
}

// An axis outside 1 to 4 is refused with 1 before any register is read, so *value stays as it was.
VX_API uint16_t VX_GetTotalWorkLength(uint16_t axis, int32_t *value)
{
    VX_GUARDED(std::uint16_t address = 0;
               return workLengthRegister(axis, &address) ? readCounter(address, value) : 1;)
}

// The axis is checked first, so a bad one writes nothing to the board.
VX_API uint16_t VX_SetTotalWorkLength(uint16_t axis, int32_t value)
{
    VX_GUARDED(std::uint16_t address = 0; return workLengthRegister(axis, &address)
                                                         ? vexmo::WriteRegister(address, value)
                                                         : 1;)
}

// Zeroes the four axes in turn and stops at the first write that fails. The result is then 1 with
// the work half done: if axis 3 fails, axes 1 and 2 are already zero and axis 4 was not tried.
// Calling it again is harmless, as it writes the same zeros.
VX_API uint16_t VX_ZeroTotalWorkLength(void)
{
    VX_GUARDED(for (std::uint16_t axis = 1; axis <= 4; ++axis) {
        std::uint16_t address = 0;
        // The result needs no test, because the loop stays within the axes that have a register.
        workLengthRegister(axis, &address);
        if (vexmo::WriteRegister(address, 0) != 0)
            return 1;
    } return 0;)
}

VX_API uint16_t VX_GetTotalDocNum(int32_t *count)
{
    VX_GUARDED(return vexmo::documents::Count(count);)
}

VX_API uint16_t VX_GetDocumentName(uint16_t document, char *destination)
{
    VX_GUARDED(return vexmo::documents::Name(document, destination);)
}

VX_API uint16_t VX_GetDocumentTime(uint16_t document, int32_t *time)
{
    VX_GUARDED(return vexmo::documents::Time(document, time);)
}

VX_API uint16_t VX_CalDocumentTime(uint16_t document)
{
    VX_GUARDED(return vexmo::documents::CalculateTime(document);)
}

VX_API uint16_t VX_StrtSelDocument(uint16_t document)
{
    VX_GUARDED(return vexmo::documents::Select(document);)
}

VX_API uint16_t VX_DeleteDocument(uint16_t document)
{
    VX_GUARDED(return vexmo::documents::Delete(document);)
}

VX_API uint16_t VX_GetDocumentPageNum(uint16_t document, int32_t *count)
{
    VX_GUARDED(return vexmo::documents::PageCount(document, count);)
}

// Not every non-zero result is a failure. A reading loop goes on to the next page at 0, keeps the
// data and stops at LastPage, which is 4, and gives up at 1. The buffer needs
// VX_DOCUMENT_PAGE_SIZE bytes.
VX_API uint16_t VX_GetDocumentPageData(uint16_t document, uint32_t page, uint8_t *buffer,
                                       int32_t *length)
{
    VX_GUARDED(return vexmo::documents::PageData(document, page, buffer, length);)
}

// Once this has announced a download, VX_WritePort hands its bytes to the documents code for as
// long as DownloadUnderWay holds.
VX_API uint16_t VX_StrtDownFile(const char *name)
{
    VX_GUARDED(return vexmo::documents::StartDownload(name);)
}

VX_API uint16_t VX_IsValidUPDFile(const char *path)
{
    VX_GUARDED(return vexmo::upgrade::CheckFile(path);)
}

VX_API uint16_t VX_Upgrade(const char *path)
{
    VX_GUARDED(return vexmo::upgrade::Upgrade(path);)
}

// Goes to CheckJobFile, a different check from the CheckFile behind VX_IsValidUPDFile, although
// the two names are close.
VX_API uint16_t VX_IsValidUFile(const char *path)
{
    VX_GUARDED(return vexmo::upgrade::CheckJobFile(path);)
}

} // extern "C"

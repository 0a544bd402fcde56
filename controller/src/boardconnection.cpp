/*
 * Chooses, opens and checks a board, then sends it immediate commands and reads its status over
 * the transport that CommManager holds. SetCardType stores the expected model, the check switch
 * and the key byte; OpenBoard picks the transport, and VerifyBoardAfterOpen decides whether the
 * connection is kept. Commands are built as small byte arrays, numbers split into 7-bit groups,
 * and go out through SendCommand or its urgent and confirmed variants. The expected model is a
 * plain global without a lock, so card type changes and opens belong on one thread.
 */
#include "boardconnection.h"

#include "commmanager.h"
#include "documents.h"
#include "protocol.h"
#include "protocolconstants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vexmo {

namespace {

std::uint16_t g_boardModel = BoardModelCardType1;

constexpr std::uint8_t CodeImmediate = 0xD8;
constexpr std::uint8_t CodeMove = 0xD9;
constexpr std::uint8_t CodeSpeed = 0xC9;
constexpr std::uint8_t CodePower = 0xC6;

// Highest FTDI device index the scan tries.
constexpr int LastScanIndex = 255;

std::uint16_t openWithAddress(const char *address)
{
    if (CommManager::instance().Open(address) != 0)
        return 1;
    // A download cut on this connection is ended before the check sends its register read. What it
    // left is settled only after the check has passed, so a board that fails it is closed before
    // that step.
    documents::EndCutDownloadOnOpen(CommManager::instance().kind(), address);
    const std::uint16_t result = VerifyBoardAfterOpen(address);
    if (result != 0) {
        CloseBoard();
        return result;
    }
    documents::SettleCutDownload();
    return 0;
}

std::uint16_t openUsbDeviceScan()
{
    std::uint16_t result = 1;
    for (int index = 0; index <= LastScanIndex; ++index) {
        const std::string address = std::to_string(index);
        // The first index that does not open ends the scan, and the result of the last check is
        // returned. With no device that is the initial 1; if device 0 is another model and index 1
        // does not open, it is 2.
        if (CommManager::instance().Open(address.c_str()) != 0)
            return result;
        documents::EndCutDownloadOnOpen(CommManager::instance().kind(), address);
        result = VerifyBoardAfterOpen(address.c_str());
        if (result == 0) {
            documents::SettleCutDownload();
            return 0;
        }
        CloseBoard();
    }
    return result;
}

// Groups of a number as the wire takes them, most significant first.
void putValue(std::uint8_t *out, std::int32_t value)
{
    std::uint8_t groups[5];
    EncodeValue7Bit(value, groups);
    // EncodeValue7Bit puts the lowest group first, so the order is turned round here: 1000 = 7 ×
    // 128 + 104 goes out as 0, 0, 0, 7, 104.
    for (int i = 0; i < 5; ++i)
        out[i] = groups[4 - i];
}

// A percentage as a fraction of 16383, the board's full power; false outside 0 … 100, where
// the two 7-bit groups would wrap to another power.
bool powerLevel(double percent, std::uint16_t *level)
{
    // The finite test is needed because NaN makes both comparisons false and would otherwise reach
    // the integer cast.
    if (!std::isfinite(percent) || percent < 0.0 || percent > 100.0)
        return false;
    *level = static_cast<std::uint16_t>(percent * 0.01 * 16383.0);
    return true;
}

std::uint16_t sendPower(std::uint8_t sub, std::uint16_t level)
{
    // The level is split into its upper and lower 7 bits: 8191 gives 0x3F and 0x7F.
    std::uint8_t command[4] = {CodePower, sub, static_cast<std::uint8_t>((level >> 7) & 0x7F),
                               static_cast<std::uint8_t>(level & 0x7F)};
    return SendCommand(command, sizeof command);
}

int monthNumber(const char *name)
{
    // Only three letters are compared, since in __DATE__ the month is followed by the day and not
    // by a terminator.
    static const char *const months[]
            = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        if (std::strncmp(name, months[i], 3) == 0)
            return i + 1;
    }
    return 0;
}

} // namespace

std::uint16_t CurrentBoardModel()
{
    return g_boardModel;
}

std::uint16_t SetCardType(std::int32_t cardType)
{
    // The choice is collected in locals and stored after the switch, so an unknown type leaves
    // model, check and key as they were. Type 2 keeps the previous model number, which goes unused
    // while its check is off.
    std::uint16_t model = g_boardModel;
    bool check = true;
    std::uint8_t key = KeyByte1;
    switch (cardType) {
    case 1:
        model = BoardModelCardType1;
        break;
    case 2:
        check = false;
        key = KeyByte2;
        break;
    case 3:
        model = BoardModelCardType3;
        break;
    case 4:
        model = BoardModelCardType4;
        break;
    case 7:
        model = BoardModelCardType7;
        break;
    case 8:
        model = BoardModelCardType8;
        break;
    default:
        return 1;
    }
    g_boardModel = model;
    CommManager::instance().setBoardCheck(check);
    SetKeyByte(key);
    return 0;
}

std::uint16_t OpenBoard(std::uint16_t kind, std::uint16_t port, const char *address)
{
    // The old connection is dropped before the arguments are looked at, so a refused kind or a
    // null network address also leaves the board closed.
    CloseBoard();
    if (kind > 1)
        return 1;
    CommManager &manager = CommManager::instance();
    manager.setReopenAllowed(true);
    manager.setKind(kind);
    manager.setPort(port);
    if (kind == 1) {
        manager.SelectTransport(CommManager::Network);
        return address ? openWithAddress(address) : 1;
    }
    // Ports 0 to 2 all start the same scan from index 0 and are stored as 0; the port number does
    // not select a device.
    if (port < 3) {
        manager.setPort(0);
        manager.SelectTransport(CommManager::Ftdi);
        return openUsbDeviceScan();
    }
    manager.SelectTransport(CommManager::ComPort);
    return openWithAddress(std::to_string(port).c_str());
}

std::uint16_t CloseBoard()
{
    CommManager::instance().Close();
    return 0;
}

std::uint16_t VerifyBoardAfterOpen(const char *address)
{
    CommManager &manager = CommManager::instance();
    // Cleared first, so that a check that fails below leaves no address or model word of an
    // earlier board behind.
    manager.setSavedAddress({});
    manager.setCheckedModelWord({});
    const std::string text = address ? address : "";
    if (!manager.boardCheck()) {
        manager.setSavedAddress(text);
        manager.rememberVerified(text);
        return 0;
    }
    std::int32_t word = 0;
    if (ReadRegister(RegisterBoardModel, &word) != 0)
        return 1;
    const auto value = static_cast<std::uint32_t>(word);
    // The register must hold the model in both halves: 0x00050005 reads as model 5, while
    // 0x00050006 counts as malformed and gives 1. The unsigned copy keeps the sign bit out of the
    // shift.
    const auto low = static_cast<std::uint16_t>(value & 0xFFFF);
    if (low != static_cast<std::uint16_t>(value >> 16))
        return 1;
    if (low != g_boardModel)
        return 2;
    manager.setCheckedModelWord(word);
    manager.setSavedAddress(text);
    manager.rememberVerified(text);
    return 0;
}

std::uint16_t MainBoardVersion(char *destination, std::size_t destinationSize)
{
    if (!destination)
        return 1;
    return ReadStringRegister(RegisterMainBoardVersion, destination, destinationSize);
}

std::uint16_t LibraryVersion(char *destination, std::int32_t size)
{
    if (!destination)
        return 1;
    if (size <= 0)
        return 0;
    // The build stamp: __DATE__ is "Mmm dd yyyy", __TIME__ "hh:mm:ss".
    static const char date[] = __DATE__;
    static const char time[] = __TIME__;
    char text[20] = {};
    // atoi skips the blank that pads a one-digit day and stops at the blank or colon after each
    // number, so the pieces need no copying.
    std::snprintf(text, sizeof text, "V-%04d.%02d%02d.%02d%02d", std::atoi(date + 7),
                  monthNumber(date), std::atoi(date + 4), std::atoi(time), std::atoi(time + 3));
    // A destination too small for the whole text still gets a terminated one.
    const auto n = static_cast<std::size_t>(std::min<std::int32_t>(size, sizeof text));
    std::memcpy(destination, text, n);
    // The full text has 16 characters. A size of 17 or more copies its own zero; a size of 8 keeps
    // 7 characters and overwrites the eighth with the terminator.
    if (n <= std::strlen(text))
        destination[n - 1] = '\0';
    return 0;
}

std::uint16_t SendImmediate(std::uint8_t code, std::uint8_t sub)
{
    std::uint8_t command[2] = {code, sub};
    return SendCommand(command, sizeof command);
}

std::uint16_t SendJobControl(std::uint8_t sub)
{
    // A job must stay stoppable when the connection went with a read that timed out or a
    // reconnection that failed or was cut short: the board is still where it last answered.
    CommManager::instance().ReopenAfterLoss();
    std::uint8_t command[2] = {CodeImmediate, sub};
    // The stop leaves here, before the confirmation that a pause or resume goes through, so it
    // does not depend on a status reply.
    if (sub == JobStop)
        return SendUrgentCommand(command, sizeof command);
    // A pause or resume reported taken when the board refused it leaves the user's machine
    // running, or held, against what the window shows. The status word tells whether the board
    // holds its job.
    const CommandEffect effect{RegisterStatus, StatusHolding, sub == JobPause ? StatusHolding : 0U};
    // The effect names the register, the bit to look at and the value it must have: set after a
    // pause, clear after a resume.
    return SendConfirmedCommand(command, sizeof command, effect);
}

std::uint16_t KeyDown(std::uint16_t key)
{
    if (key < 16 || key > 24)
        return 2;
    // Key 16 becomes 0x20 and key 24 becomes 0x28; KeyUp maps its keys 0 to 8 onto 0x30 to 0x38.
    return SendImmediate(CodeImmediate, static_cast<std::uint8_t>(0x20 + key - 16));
}

std::uint16_t KeyUp(std::uint16_t key)
{
    if (key > 8)
        return 2;
    return SendImmediate(CodeImmediate, static_cast<std::uint8_t>(0x30 + key));
}

bool ToMicro(double value, std::int32_t *micro)
{
    if (!std::isfinite(value))
        return false;
    // Digits below a micrometre are cut towards zero, so 1.2345 becomes 1234. The range is tested
    // on the double, because casting a value that does not fit is undefined.
    const double scaled = std::trunc(value * 1000.0);
    if (scaled < -2147483648.0 || scaled > 2147483647.0)
        return false;
    *micro = static_cast<std::int32_t>(scaled);
    return true;
}

std::uint16_t SetMoveSpeed(double speed)
{
    std::int32_t micro = 0;
    if (!ToMicro(speed, &micro))
        return 1;
    std::uint8_t command[7] = {CodeSpeed, 0x02};
    putValue(command + 2, micro);
    return SendCommand(command, sizeof command);
}

std::uint16_t SetPowerLimits(bool maximum, double laser1, double laser2, std::int32_t both)
{
    std::uint16_t level1 = 0;
    std::uint16_t level2 = 0;
    // Both levels are checked before either goes out, so a refused second laser leaves the
    // first one as it was.
    if (!powerLevel(laser1, &level1) || (both != 0 && !powerLevel(laser2, &level2)))
        return 1;
    // Sub-codes are 0x01 for the minimum and 0x02 for the maximum; laser 2 uses the same ones plus
    // 0x20.
    if (sendPower(maximum ? 0x02 : 0x01, level1) != 0)
        return 1;
    if (both == 0)
        return 0;
    return sendPower(maximum ? 0x22 : 0x21, level2);
}

std::uint16_t AxisMove(std::uint16_t axis, double a, double b, std::uint8_t mode)
{
    if (axis < 1 || axis > 5 || mode > 3)
        return 1;
    std::int32_t microA = 0;
    std::int32_t microB = 0;
    // For axes 1 to 4 the value b is ignored, so even a NaN there does not refuse the move.
    if (!ToMicro(a, &microA) || (axis == 5 && !ToMicro(b, &microB)))
        return 1;
    std::uint8_t command[13] = {CodeMove};
    if (axis == 5) {
        command[1] = 0x10;
        command[2] = mode;
        putValue(command + 3, microA);
        putValue(command + 8, microB);
        return SendCommand(command, 13);
    }
    // A single axis goes out as 8 bytes: code, axis counted from 0, mode and five groups. The
    // joint move adds five groups for Y, which makes 13.
    command[1] = static_cast<std::uint8_t>(axis - 1);
    command[2] = mode;
    putValue(command + 3, microA);
    return SendCommand(command, 8);
}

std::uint16_t WritePort(const std::uint8_t *data, std::int32_t length)
{
    // Tested before the pointer, so an empty write succeeds even with a null pointer.
    if (length == 0)
        return 0;
    if (length < 0 || !data)
        return 1;
    return WriteAll(data, static_cast<std::uint32_t>(length));
}

std::uint16_t AxisPosition(std::uint16_t axis, double *position)
{
    if (axis < 1 || axis > 4 || !position)
        return 1;
    std::int32_t value = 0;
    // The position registers lie 0x10 apart: axis 1 is 0x221, axis 4 is 0x251. Their values are
    // micrometres, scaled to millimetres below.
    if (ReadRegister(static_cast<std::uint16_t>(0x221 + 0x10 * (axis - 1)), &value) != 0)
        return 1;
    *position = value * 0.001;
    return 0;
}

std::uint16_t Progress(double *percent)
{
    if (!percent)
        return 1;
    std::int32_t value = 0;
    // The register counts tenths of a percent: 505 reads as 50.5.
    if (ReadRegister(0x20D, &value) != 0)
        return 1;
    *percent = value * 0.1;
    return 0;
}

std::uint16_t MachineStatus(std::int32_t flags[8])
{
    if (!flags)
        return 1;
    std::int32_t word = 0;
    if (ReadRegister(RegisterStatus, &word) != 0)
        return 1;
    // Position in this table is the caller's flag index: flags[3] is bit 9 and flags[5] is bit 27.
    // Reordering it changes the meaning of the exported flags; IsMoving relies on bit 0 coming
    // first.
    static constexpr int bits[8] = {0, 1, 2, 9, 10, 27, 26, 25};
    const auto value = static_cast<std::uint32_t>(word);
    for (int i = 0; i < 8; ++i)
        flags[i] = static_cast<std::int32_t>((value >> bits[i]) & 1U);
    return 0;
}

std::uint16_t IsMoving(std::int32_t *running)
{
    if (!running)
        return 1;
    std::int32_t flags[8] = {};
    if (MachineStatus(flags) != 0)
        return 1;
    *running = flags[0];
    return 0;
}

} // namespace vexmo

#pragma once

// Opening a board: the card type, the board check and the three ways to reach a board, and the
// immediate commands, status reads and moves that a program sends once it is open.

#include <cstddef>
#include <cstdint>

namespace vexmo {

// The model number the board check expects (that of card type 1 from load).
std::uint16_t CurrentBoardModel();
std::uint16_t SetCardType(std::int32_t cardType);

std::uint16_t OpenBoard(std::uint16_t kind, std::uint16_t port, const char *address);
std::uint16_t CloseBoard();
// Reads the board model register of the open transport: 0 match (address saved), 1 no or a
// malformed model, 2 another model. With the check off, 0 at once.
std::uint16_t VerifyBoardAfterOpen(const char *address);

std::uint16_t MainBoardVersion(char *destination, std::size_t destinationSize);
std::uint16_t LibraryVersion(char *destination, std::int32_t size);

// Two-byte commands that the board carries out at once.
std::uint16_t SendImmediate(std::uint8_t code, std::uint8_t sub);
// Stop, pause and resume of the board's job (D8 01, 02, 03). A connection that was lost rather
// than closed by the program is opened again first, at the address that last passed the board
// check. The stop is sent at once or not at all, whatever the board does.
inline constexpr std::uint8_t JobStop = 0x01;
inline constexpr std::uint8_t JobPause = 0x02;
inline constexpr std::uint8_t JobRestore = 0x03;
std::uint16_t SendJobControl(std::uint8_t sub);
std::uint16_t KeyDown(std::uint16_t key);
std::uint16_t KeyUp(std::uint16_t key);
std::uint16_t SetMoveSpeed(double speed);
std::uint16_t SetPowerLimits(bool maximum, double laser1, double laser2, std::int32_t both);
std::uint16_t AxisMove(std::uint16_t axis, double a, double b, std::uint8_t mode);
std::uint16_t WritePort(const std::uint8_t *data, std::int32_t length);

std::uint16_t AxisPosition(std::uint16_t axis, double *position);
std::uint16_t Progress(double *percent);
std::uint16_t MachineStatus(std::int32_t flags[8]);
std::uint16_t IsMoving(std::int32_t *running);

// A distance or a speed in micrometres as the board takes it; false for a value that is not
// finite or does not fit the board's 32-bit number.
bool ToMicro(double value, std::int32_t *micro);

} // namespace vexmo

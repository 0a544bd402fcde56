#pragma once

// Where the library looks on this system, read from the environment at every open so that a
// test can point it at simulated boards:
//   VEXMO_COM_DEVICE            device path of "COM<n>", "{n}" standing for n and "{n-1}" for
//                               n - 1 (default "/dev/ttyS{n-1}", the usual mapping of COM ports)
//   VEXMO_UDP_LOCAL_PORT        our UDP port (default 40200; 0 lets the system choose)
//   VEXMO_UDP_BOARD_PORT        the board's UDP port (default 50200)
//   VEXMO_READ_TIMEOUT_MS       the read time-out of every transport opened from now on
//                               (default 5000), so that tests of late replies run in seconds
//   VEXMO_FTDI_VIRTUAL_DEVICES  when set, virtual FTDI devices replace the USB ones: a list of
//                               "serial=socket path" separated by ';' (see ftdi.h)

#include <cstdint>
#include <optional>
#include <string>

namespace vexmo::settings {

std::string comDevicePath(unsigned number);
std::uint16_t udpLocalPort();
std::uint16_t udpBoardPort();
std::uint16_t readTimeoutMs();
// The virtual device list, or nothing when the real USB devices are meant.
std::optional<std::string> ftdiVirtualDevices();

} // namespace vexmo::settings

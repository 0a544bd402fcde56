#pragma once

// The FTDI USB layer of the library: the device listing and the device calls that the FTDI
// transport makes, over one of two back ends.
//
// - USB (the default): real devices through libftdi1. libftdi1 cannot tell how many bytes wait in
//   the chip, so a device keeps a read-ahead buffer that the queue status fills.
// - Virtual: chosen only when VEXMO_FTDI_VIRTUAL_DEVICES is set (settings.h). Each device is a
//   Unix stream socket that a simulated board listens on; the list "serial=path;serial=path"
//   gives the devices in USB order, and a device whose socket is gone is unplugged. Line
//   settings have no meaning there and succeed.
//
// Calls report success as true. A device closes when it is destroyed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexmo::ftdi {

// Longest serial number text, with its terminating zero.
inline constexpr std::size_t SerialNumberSize = 64;

enum class DataBits { Seven = 7, Eight = 8 };
enum class StopBits { One = 1, Two = 2 };
enum class Parity { None, Odd, Even };

class Device
{
public:
    virtual ~Device() = default;

    virtual bool reset() = 0;
    virtual bool setDataCharacteristics(DataBits bits, StopBits stop, Parity parity) = 0;
    // USB transfer sizes in bytes.
    virtual bool setUsbParameters(std::uint32_t inSize, std::uint32_t outSize) = 0;
    virtual bool setTimeouts(std::uint32_t readMs, std::uint32_t writeMs) = 0;
    virtual bool purge(bool receive, bool transmit) = 0;
    virtual bool setRts(bool on) = 0;
    virtual bool setDtr(bool on) = 0;
    // How long the chip holds a short reply before sending it on, in milliseconds.
    virtual bool setLatencyTimer(std::uint8_t ms) = 0;
    // Bytes received and not yet read; returns at once.
    virtual bool queueStatus(std::uint32_t *queued) = 0;
    // Waits until length bytes are read or the read time-out has passed; *count tells how many.
    virtual bool read(std::uint8_t *buffer, std::uint32_t length, std::uint32_t *count) = 0;
    // Waits at most the write time-out; *count tells how many bytes went out.
    virtual bool write(const std::uint8_t *data, std::uint32_t length, std::uint32_t *count) = 0;
};

class Backend
{
public:
    virtual ~Backend() = default;
    // Serial numbers of the attached devices, in the order their indexes count.
    virtual bool listSerialNumbers(std::vector<std::string> *serialNumbers) = 0;
    virtual std::unique_ptr<Device> open(std::uint32_t index) = 0;
};

// The back end the settings choose, at the time of the call.
Backend &backend();

std::unique_ptr<Backend> makeUsbBackend();
std::unique_ptr<Backend> makeVirtualBackend();

} // namespace vexmo::ftdi

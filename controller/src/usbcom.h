#pragma once

#include "abort.h"
#include "comm.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>

#include <optional>
#include <string>

namespace vexmo {

// A board on a COM port: the address is the port number in decimal, and "COM<n>" is the device
// path that the settings give for n. 9600 baud, 8 data bits, no parity, two stop bits, no flow
// control. A read that times out closes the port; a write waits at most the time-out.
class USBCom final : public Comm
{
public:
    using Comm::Comm;
    ~USBCom() override;

    std::uint16_t Open(const char *address) override;
    std::uint32_t Write(const std::uint8_t *data, std::uint32_t length) override;
    std::uint32_t WriteUrgent(const std::uint8_t *data, std::uint32_t length) override;
    std::uint32_t Read(std::uint8_t *buffer, std::uint32_t length) override;
    void Close() override;
    bool IsOpen() const override { return m_port.has_value(); }

    // The device path of the last open.
    const std::string &devicePath() const { return m_devicePath; }

    std::string LinkName() const override { return "com:" + m_devicePath; }
    bool DropWaiting() override;
    std::uint32_t ReadAny(std::uint8_t *buffer, std::uint32_t length,
                          std::chrono::steady_clock::time_point deadline) override;
    bool ClosesOnTimeOut() const override { return true; }

protected:
    Drop DropReply(std::uint32_t length, Clock::time_point deadline) override;

private:
    // One read of what the board sent, waited for until deadline or an abort of the replies.
    struct Piece
    {
        // The read ended within the wait; otherwise it was cancelled, though a piece may have
        // come just before.
        bool inTime = false;
        bool done = false;
        boost::system::error_code error;
        std::size_t received = 0;

        bool gotSome() const { return done && !error && received > 0; }
    };
    Piece readSome(std::uint8_t *buffer, std::uint32_t length, Clock::time_point deadline);
    std::uint32_t write(const std::uint8_t *data, std::uint32_t length, std::uint32_t boundMs);
    // Runs the event loop until done is set, boundMs pass or an abort of scope is raised; whether
    // done was set.
    bool runFor(const bool &done, std::uint32_t boundMs, AbortScope scope);

    boost::asio::io_context m_io;
    std::optional<boost::asio::serial_port> m_port;
    std::string m_devicePath;
};

} // namespace vexmo

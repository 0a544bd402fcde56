#include "usbcom.h"

#include "settings.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>

#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <array>
#include <chrono>

namespace vexmo {

namespace asio = boost::asio;

namespace {

constexpr std::uint16_t OpenFailed = 0xFFFF;

} // namespace

USBCom::~USBCom()
{
    Close();
}

std::uint16_t USBCom::Open(const char *address)
{
    Close();
    if (!address || !*address)
        return 1;
    // Only a port number names a port: the address never becomes part of a path.
    unsigned number = 0;
    for (const char *c = address; *c; ++c) {
        if (*c < '0' || *c > '9' || number > 65535)
            return OpenFailed;
        number = number * 10 + static_cast<unsigned>(*c - '0');
    }
    m_devicePath = settings::comDevicePath(number);

    boost::system::error_code error;
    m_port.emplace(m_io);
    m_port->open(m_devicePath, error);
    using port = asio::serial_port_base;
    if (!error)
        m_port->set_option(port::baud_rate(9600), error);
    if (!error)
        m_port->set_option(port::flow_control(port::flow_control::none), error);
    if (!error)
        m_port->set_option(port::parity(port::parity::none), error);
    if (!error)
        m_port->set_option(port::stop_bits(port::stop_bits::two), error);
    if (!error)
        m_port->set_option(port::character_size(8), error);
    if (error) {
        Close();
        return OpenFailed;
    }
    return 0;
}

std::uint32_t USBCom::Write(const std::uint8_t *data, std::uint32_t length)
{
    DropOwedReplies(true);
    return write(data, length, Timeout());
}

std::uint32_t USBCom::WriteUrgent(const std::uint8_t *data, std::uint32_t length)
{
    DropOwedReplies(false);
    return write(data, length, UrgentWriteMs);
}

std::uint32_t USBCom::write(const std::uint8_t *data, std::uint32_t length, std::uint32_t boundMs)
{
    if (!m_port || !data || length == 0)
        return 0;
    boost::system::error_code result;
    std::size_t written = 0;
    bool done = false;
    asio::async_write(*m_port, asio::buffer(data, length),
                      [&](const boost::system::error_code &error, std::size_t count) {
                          result = error;
                          written = count;
                          done = true;
                      });
    if (!runFor(done, boundMs, AbortScope::Everything)) {
        // A port that takes nothing more: what went out is all that is reported.
        boost::system::error_code ignored;
        m_port->cancel(ignored);
        m_io.restart();
        m_io.run();
        return static_cast<std::uint32_t>(written);
    }
    return result ? 0 : static_cast<std::uint32_t>(written);
}

std::uint32_t USBCom::Read(std::uint8_t *buffer, std::uint32_t length)
{
    if (!m_port || !buffer || length == 0)
        return 0;
    boost::system::error_code result;
    std::size_t received = 0;
    bool done = false;
    m_port->async_read_some(asio::buffer(buffer, length),
                            [&](const boost::system::error_code &error, std::size_t count) {
                                result = error;
                                received = count;
                                done = true;
                            });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Timeout());
    if (!RunUnlessAborted(m_io, done, deadline, AbortScope::Replies)) {
        if (RepliesAborted()) {
            NoteReplyOwed(deadline);
            // Not a time-out: the port stays open for the command that raised the abort.
            boost::system::error_code ignored;
            m_port->cancel(ignored);
            m_io.restart();
            m_io.run();
            return 0;
        }
        Close();
        return 0;
    }
    if (result || received == 0) {
        Close();
        return 0;
    }
    return static_cast<std::uint32_t>(received);
}

bool USBCom::DropInputUntil(Clock::time_point deadline)
{
    if (!m_port)
        return false;
    const int fd = m_port->native_handle();
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0)
        return ::tcflush(fd, TCIFLUSH) == 0;
    if (Clock::now() >= deadline)
        return false;
    std::array<std::uint8_t, 256> dropped;
    boost::system::error_code result;
    std::size_t received = 0;
    bool done = false;
    m_port->async_read_some(asio::buffer(dropped),
                            [&](const boost::system::error_code &error, std::size_t count) {
                                result = error;
                                received = count;
                                done = true;
                            });
    if (!RunUnlessAborted(m_io, done, deadline, AbortScope::Replies)) {
        boost::system::error_code ignored;
        m_port->cancel(ignored);
        m_io.restart();
        m_io.run();
    }
    return !result && received > 0;
}

bool USBCom::runFor(const bool &done, std::uint32_t boundMs, AbortScope scope)
{
    return RunUnlessAborted(m_io, done,
                            std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs),
                            scope);
}

void USBCom::Close()
{
    if (m_port) {
        boost::system::error_code ignored;
        m_port->cancel(ignored);
        m_io.restart();
        m_io.poll();
        m_port->close(ignored);
        m_port.reset();
    }
    m_io.stop();
}

} // namespace vexmo

/*
 * Carries the board's byte stream over a serial port, turning Boost.Asio's asynchronous operations
 * into calls that block for a bounded time. Each transfer starts one operation and runs the event
 * loop until its handler sets a flag, the time is up or an abort is raised; a transfer cut short
 * is cancelled and its handler run before the call returns. Read closes the port on a time-out or
 * an error but leaves it open on an abort, noting the reply as owed so that a later read can drop
 * it first. Open must succeed before anything is transferred; without a port, reads and writes
 * return 0.
 */
#include "usbcom.h"

#include "settings.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include <sys/ioctl.h>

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
        // Testing number before the multiplication keeps it from overflowing: it is at most 65535
        // here, so the next value is at most 655359.
        if (*c < '0' || *c > '9' || number > 65535)
            return OpenFailed;
        number = number * 10 + static_cast<unsigned>(*c - '0');
    }
    m_devicePath = settings::comDevicePath(number);

    boost::system::error_code error;
    m_port.emplace(m_io);
    m_port->open(m_devicePath, error);
    using port = asio::serial_port_base;
    // Each option is set only while no error has occurred, so the first failure is the one that
    // reaches the check below, which closes a half-configured port.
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
    return write(data, length, Timeout());
}

std::uint32_t USBCom::WriteUrgent(const std::uint8_t *data, std::uint32_t length)
{
    return write(data, length, UrgentWriteMs);
}

std::uint32_t USBCom::write(const std::uint8_t *data, std::uint32_t length, std::uint32_t boundMs)
{
    if (!m_port || !data || length == 0)
        return 0;
    boost::system::error_code result;
    std::size_t written = 0;
    bool done = false;
    // The handler writes to locals of this call by reference, so it must have run before the
    // function returns, on the time-out path as well.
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
        // A stopped event loop returns from run at once, so it is restarted first; run then
        // delivers the cancelled write's handler, which fills in written with the bytes that did
        // go out.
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
    // One deadline covers both dropping the owed replies and the read itself. With a time-out of
    // 3000 ms, of which dropping takes 1000, the read has 2000 left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Timeout());
    if (!DropOwedReplies(deadline)) {
        // The reply to the current request has not been read either, so it joins the owed ones;
        // otherwise the next read could take it for its own.
        if (RepliesAborted()) {
            NoteReplyOwed(deadline, length);
            return 0;
        }
        // Nothing came in time: a time-out like any other.
        if (Clock::now() >= deadline)
            Close();
        return 0;
    }
    const Piece piece = readSome(buffer, length, deadline);
    if (!piece.inTime) {
        if (RepliesAborted()) {
            NoteReplyOwed(deadline, length);
            // Not a time-out: the port stays open for the command that raised the abort.
            return 0;
        }
        Close();
        return 0;
    }
    // The read ended in time but with an error or without a byte, which closes the port just as a
    // time-out does.
    if (!piece.gotSome()) {
        Close();
        return 0;
    }
    // May be less than length: a single read returns whatever piece has arrived, and the caller
    // has to ask for the rest.
    return static_cast<std::uint32_t>(piece.received);
}

std::uint32_t USBCom::ReadAny(std::uint8_t *buffer, std::uint32_t length,
                              Clock::time_point deadline)
{
    if (!m_port || !buffer || length == 0)
        return 0;
    // Unlike Read, this neither drops owed replies nor closes the port when nothing comes. Bytes
    // that arrived just as the wait ended are still returned, because done is tested and not
    // inTime.
    const Piece piece = readSome(buffer, length, deadline);
    return piece.done && !piece.error ? static_cast<std::uint32_t>(piece.received) : 0;
}

USBCom::Piece USBCom::readSome(std::uint8_t *buffer, std::uint32_t length,
                               Clock::time_point deadline)
{
    // The handler fills this local by reference, so the cancel path below runs the loop until the
    // handler has been called. The caller must have made sure that m_port is set.
    Piece piece;
    m_port->async_read_some(asio::buffer(buffer, length),
                            [&](const boost::system::error_code &error, std::size_t count) {
                                piece.error = error;
                                piece.received = count;
                                piece.done = true;
                            });
    piece.inTime = RunUnlessAborted(m_io, piece.done, deadline, AbortScope::Replies);
    if (!piece.inTime) {
        boost::system::error_code ignored;
        m_port->cancel(ignored);
        m_io.restart();
        m_io.run();
    }
    return piece;
}

bool USBCom::DropWaiting()
{
    bool any = false;
    std::uint8_t dropped[256];
    for (;;) {
        // FIONREAD gives the number of bytes in the input queue. It is asked again before each
        // read, so the loop goes on past 256 bytes and ends once the queue is empty.
        int queued = 0;
        if (!m_port || ::ioctl(m_port->native_handle(), FIONREAD, &queued) != 0 || queued <= 0)
            return any;
        // The bytes wait already: the read ends at once.
        const Piece piece = readSome(dropped, sizeof dropped,
                                     Clock::now() + std::chrono::milliseconds(Timeout()));
        if (!piece.gotSome())
            return any;
        any = true;
    }
}

Comm::Drop USBCom::DropReply(std::uint32_t length, Clock::time_point deadline)
{
    std::vector<std::uint8_t> dropped(length);
    std::uint32_t left = length;
    for (;;) {
        if (!m_port)
            return Drop::Failed;
        // Switches from the long wait for the first byte to the short gap. For a length of 10, a
        // first piece of 4 leaves 6; if nothing follows within OwedReplyGapMs, the 4 bytes count
        // as the whole reply.
        const bool started = left < length;
        // Once a piece came, the rest follows at once or the reply was shorter than its read.
        const auto until
                = started ? std::min(deadline,
                                     Clock::now() + std::chrono::milliseconds(OwedReplyGapMs))
                          : deadline;
        const Piece piece = readSome(dropped.data(), left, until);
        if (!piece.inTime) {
            // A piece can arrive just before the cancel, and it has to be counted before deciding:
            // it may complete the reply, or tell a short reply from none at all.
            if (piece.gotSome())
                left -= std::min<std::uint32_t>(static_cast<std::uint32_t>(piece.received), left);
            if (left == 0)
                return Drop::Reply;
            if (RepliesAborted())
                return Drop::Aborted;
            return left < length ? Drop::Reply : Drop::Nothing;
        }
        if (!piece.gotSome())
            return Drop::Failed;
        left -= std::min<std::uint32_t>(static_cast<std::uint32_t>(piece.received), left);
        if (left == 0)
            return Drop::Reply;
    }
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
        // Lets the handlers of cancelled operations run while the port still exists; poll runs
        // only what is ready and does not wait.
        m_io.restart();
        m_io.poll();
        m_port->close(ignored);
        m_port.reset();
    }
    m_io.stop();
}

} // namespace vexmo

#include "udpcom.h"

#include "protocol.h"
#include "protocolconstants.h"
#include "settings.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <chrono>
#include <thread>

namespace vexmo {

namespace asio = boost::asio;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t LargestDatagram = 65536;

} // namespace

UDPCom::~UDPCom()
{
    Close();
}

std::uint16_t UDPCom::Open(const char *address)
{
    Close();
    if (!address || !*address)
        return 1;
    // Handlers of an earlier close finish before the new socket exists.
    m_io.restart();
    m_io.poll();

    boost::system::error_code error;
    asio::ip::address board = asio::ip::make_address_v6(address, error);
    if (error)
        board = asio::ip::make_address_v4(address, error);
    if (error)
        return 1;

    // Bound to every interface of the board's family: the board answers from its own address.
    const udp protocol = board.is_v6() ? udp::v6() : udp::v4();
    m_socket.emplace(m_io);
    m_socket->open(protocol, error);
    if (!error)
        m_socket->bind(udp::endpoint(protocol, settings::udpLocalPort()), error);
    if (error) {
        Close();
        return 1;
    }
    m_peer = udp::endpoint(board, settings::udpBoardPort());
    m_datagram.resize(LargestDatagram);
    return 0;
}

std::uint32_t UDPCom::Write(const std::uint8_t *data, std::uint32_t length)
{
    m_lastAckOwed = false;
    if (!m_socket || !data || length == 0)
        return 0;
    boost::system::error_code result = asio::error::timed_out;
    std::size_t sent = 0;
    bool done = false;
    m_socket->async_send_to(asio::buffer(data, length), m_peer,
                            [&](const boost::system::error_code &error, std::size_t count) {
                                result = error;
                                sent = count;
                                done = true;
                            });
    if (!runUntil(done, Clock::now() + std::chrono::milliseconds(Timeout()),
                  AbortScope::Everything)) {
        m_socket->cancel();
        m_io.restart();
        m_io.run();
    }
    return result ? 0 : static_cast<std::uint32_t>(sent);
}

bool UDPCom::runUntil(const bool &done, Clock::time_point deadline, AbortScope scope)
{
    return RunUnlessAborted(m_io, done, deadline, scope);
}

UDPCom::Receive UDPCom::receiveFromPeer(Clock::time_point deadline, std::size_t *size,
                                        AbortScope scope)
{
    for (;;) {
        boost::system::error_code result;
        std::size_t received = 0;
        bool done = false;
        udp::endpoint sender;
        m_socket->async_receive_from(asio::buffer(m_datagram), sender,
                                     [&](const boost::system::error_code &error, std::size_t n) {
                                         result = error;
                                         received = n;
                                         done = true;
                                     });
        if (!runUntil(done, deadline, scope)) {
            m_socket->cancel();
            m_io.restart();
            m_io.run();
            return Clock::now() >= deadline ? Receive::TimedOut : Receive::Aborted;
        }
        if (result)
            return Receive::Failed;
        // Anyone on the network can reach our port; only the board's answers count.
        if (sender == m_peer) {
            *size = received;
            if (received == 1)
                tallyAck(m_datagram[0]);
            return Receive::Datagram;
        }
        if (Clock::now() >= deadline)
            return Receive::TimedOut;
    }
}

std::uint32_t UDPCom::Read(std::uint8_t *buffer, std::uint32_t length)
{
    return ReadUntil(buffer, length, Clock::now() + std::chrono::milliseconds(Timeout()));
}

std::uint32_t UDPCom::ReadUntil(std::uint8_t *buffer, std::uint32_t length,
                                Clock::time_point deadline, AbortScope scope)
{
    if (!m_socket || !buffer || length == 0)
        return 0;
    if (std::uint32_t count = 0; takeStashed(buffer, length, &count))
        return count;
    if (!DropOwedReplies(deadline)) {
        if (RepliesAborted())
            NoteReplyOwed(deadline, length);
        else if (Clock::now() >= deadline)
            Close();
        return 0;
    }
    for (;;) {
        std::size_t size = 0;
        switch (receiveFromPeer(deadline, &size, scope)) {
        case Receive::Datagram: {
            // No reply is one byte: an acknowledgement, owed or out of order.
            if (size == 1) {
                if (!owedAckArrived(m_datagram[0]))
                    MarkLinkOutOfStep();
                continue;
            }
            const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(size, length));
            std::copy_n(m_datagram.begin(), count, buffer);
            return count;
        }
        case Receive::TimedOut:
            Close();
            return 0;
        case Receive::Aborted:
            NoteReplyOwed(deadline, length);
            return 0;
        case Receive::Failed:
            return 0;
        }
        return 0;
    }
}

std::uint32_t UDPCom::ReadAckUntil(std::uint8_t *ack, Clock::time_point deadline, AbortScope scope,
                                   Clock::time_point owedUntil)
{
    m_lastAckOwed = false;
    if (!m_socket || !ack)
        return 0;
    // The board acknowledges in order: the owed acknowledgements come first, however late.
    for (;;) {
        std::size_t size = 0;
        switch (receiveFromPeer(deadline, &size, scope)) {
        case Receive::Datagram:
            // An acknowledgement is one byte: anything longer is a reply, kept for the reads.
            if (size > 1) {
                stash(size);
                continue;
            }
            if (size == 0 || (!m_resyncing && owedAckArrived(m_datagram[0])))
                continue;
            *ack = m_datagram[0];
            return 1;
        case Receive::TimedOut:
            // Only the bound of a stop ran out: the board may still acknowledge the packet.
            if (deadline < owedUntil) {
                noteAckOwed(owedUntil);
                return 0;
            }
            MarkLinkOutOfStep();
            Close();
            return 0;
        case Receive::Aborted:
            // What the board makes of the packet is unknown until its acknowledgement comes.
            noteAckOwed(owedUntil);
            return 0;
        case Receive::Failed:
            return 0;
        }
        return 0;
    }
}

bool UDPCom::AckOwed() const
{
    const auto now = Clock::now();
    return std::ranges::any_of(m_owedAcks, [now](const OwedAck &owed) { return owed.until > now; });
}

void UDPCom::noteAckOwed(Clock::time_point until)
{
    // Counted, but a late acknowledgement may also be lost or come twice.
    MarkLinkOutOfStep();
    m_owedAcks.push_back({until, 0});
    m_lastAckOwed = true;
}

void UDPCom::NoteRequestCut(std::uint32_t replyLength)
{
    if (m_lastAckOwed && !m_owedAcks.empty())
        m_owedAcks.back().replyLength = replyLength;
    m_lastAckOwed = false;
}

bool UDPCom::owedAckArrived(std::uint8_t ack)
{
    const auto now = Clock::now();
    std::erase_if(m_owedAcks, [now](const OwedAck &owed) { return owed.until <= now; });
    if (m_owedAcks.empty()) {
        m_lastAckOwed = false;
        return false;
    }
    const OwedAck owed = m_owedAcks.front();
    m_owedAcks.pop_front();
    if (m_owedAcks.empty())
        m_lastAckOwed = false;
    // Taken late, the request is answered late, after every reply owed before it.
    if (owed.replyLength > 0 && UnscrambleByte(ack) == UdpAckAccepted)
        AppendOwedReply(now + std::chrono::milliseconds(Timeout()), owed.replyLength);
    return true;
}

Comm::Drop UDPCom::DropReply(std::uint32_t length, Clock::time_point deadline)
{
    // A reply leaves in datagrams of ReplyBlockSize bytes, the last one shorter.
    std::uint32_t left = length;
    for (;;) {
        if (!m_socket)
            return Drop::Failed;
        std::size_t size = 0;
        switch (receiveFromPeer(deadline, &size, AbortScope::Replies)) {
        case Receive::Datagram:
            // An acknowledgement is no part of a reply.
            if (size <= 1) {
                if (size == 1)
                    owedAckArrived(m_datagram[0]);
                continue;
            }
            left -= std::min<std::uint32_t>(static_cast<std::uint32_t>(size), left);
            if (left == 0 || size < ReplyBlockSize)
                return Drop::Reply;
            continue;
        case Receive::TimedOut:
            return left < length ? Drop::Reply : Drop::Nothing;
        case Receive::Aborted:
            return Drop::Aborted;
        case Receive::Failed:
            return Drop::Failed;
        }
        return Drop::Failed;
    }
}

void UDPCom::stash(std::size_t size)
{
    MarkLinkOutOfStep();
    // A link that floods us is out of step whatever it sent: only the newest few are kept.
    constexpr std::size_t StashMax = 16;
    if (m_stash.size() == StashMax)
        m_stash.pop_front();
    m_stash.emplace_back(m_datagram.begin(),
                         m_datagram.begin() + static_cast<std::ptrdiff_t>(size));
}

bool UDPCom::takeStashed(std::uint8_t *buffer, std::uint32_t length, std::uint32_t *count)
{
    if (m_stash.empty())
        return false;
    const std::vector<std::uint8_t> datagram = std::move(m_stash.front());
    m_stash.pop_front();
    *count = static_cast<std::uint32_t>(std::min<std::size_t>(datagram.size(), length));
    std::copy_n(datagram.begin(), *count, buffer);
    return true;
}

std::uint32_t UDPCom::ReadAny(std::uint8_t *buffer, std::uint32_t length,
                              Clock::time_point deadline)
{
    if (!m_socket || !buffer || length == 0)
        return 0;
    if (std::uint32_t count = 0; takeStashed(buffer, length, &count))
        return count;
    std::size_t size = 0;
    if (receiveFromPeer(deadline, &size, AbortScope::Replies) != Receive::Datagram)
        return 0;
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(size, length));
    std::copy_n(m_datagram.begin(), count, buffer);
    return count;
}

std::string UDPCom::LinkName() const
{
    return "udp:" + m_peer.address().to_string() + ":" + std::to_string(m_peer.port());
}

void UDPCom::ForgetOwed()
{
    Comm::ForgetOwed();
    m_owedAcks.clear();
    m_lastAckOwed = false;
}

void UDPCom::TakeWaitingDatagrams()
{
    if (!m_socket)
        return;
    boost::system::error_code error;
    while (m_socket->available(error) > 0 && !error) {
        udp::endpoint sender;
        const std::size_t size = m_socket->receive_from(asio::buffer(m_datagram), sender, 0, error);
        if (error)
            return;
        if (sender != m_peer)
            continue;
        if (size == 1) {
            tallyAck(m_datagram[0]);
            if (m_resyncing || !owedAckArrived(m_datagram[0]))
                MarkLinkOutOfStep();
        } else if (size > 1) {
            // An answer is kept for the reads, whose requests are in flight while the link is
            // brought in step.
            if (!m_resyncing && ReplyOwed())
                OwedReplyArrived(static_cast<std::uint32_t>(size), size < ReplyBlockSize);
            else
                stash(size);
        }
    }
}

void UDPCom::tallyAck(std::uint8_t ack)
{
    ++m_tally.acks;
    if (UnscrambleByte(ack) != UdpAckAccepted)
        ++m_tally.refusals;
}

bool UDPCom::TallyAcks(AckTally *tally) const
{
    if (tally)
        *tally = m_tally;
    return true;
}

bool UDPCom::DropWaiting()
{
    const bool wasInStep = LinkInStep();
    TakeWaitingDatagrams();
    // No request is in flight before one leaves: what was kept for the reads is nobody's.
    const bool any = !m_stash.empty();
    m_stash.clear();
    return any || (wasInStep && !LinkInStep());
}

void UDPCom::DiscardPendingInput(std::uint32_t quietMs)
{
    m_stash.clear();
    if (!m_socket)
        return;
    const auto end = Clock::now() + std::chrono::milliseconds(Timeout());
    std::size_t size = 0;
    for (;;) {
        const auto quietEnd = std::min(end, Clock::now() + std::chrono::milliseconds(quietMs));
        if (receiveFromPeer(quietEnd, &size, AbortScope::Replies) != Receive::Datagram)
            return;
        // A late reply or acknowledgement drained here is owed no more.
        if (size > 1)
            OwedReplyArrived(static_cast<std::uint32_t>(size), size < ReplyBlockSize);
        else if (size == 1)
            owedAckArrived(m_datagram[0]);
        if (Clock::now() >= end)
            return;
    }
}

void UDPCom::Close()
{
    m_stash.clear();
    if (m_socket) {
        boost::system::error_code ignored;
        m_socket->cancel(ignored);
        m_socket->close(ignored);
        m_socket.reset();
    }
    m_io.stop();
}

udp::endpoint UDPCom::localEndpoint() const
{
    boost::system::error_code ignored;
    return m_socket ? m_socket->local_endpoint(ignored) : udp::endpoint();
}

UDP::UDP(std::unique_ptr<UDPCom> com)
    : Comm(com ? com->Timeout() : DefaultTimeoutMs)
    , m_com(com ? std::move(com) : std::make_unique<UDPCom>())
{}

UDP::~UDP()
{
    m_com->Close();
}

std::uint16_t UDP::Open(const char *address)
{
    return m_com->Open(address);
}

std::uint32_t UDP::Write(const std::uint8_t *data, std::uint32_t length)
{
    if (!data || length == 0)
        return 0;
    std::uint32_t total = 0;
    while (total < length) {
        const std::uint32_t n = std::min(length - total, UdpMaxPayload);
        const std::uint32_t sent = SendUdpPacket(data + total, n);
        if (sent == 0)
            return 0;
        total += sent;
        // The board takes packets one at a time. An abort in the pause after the last one cuts
        // nothing: the board took every packet, and a request's reply comes.
        if (!SleepUnlessAborted(std::chrono::milliseconds(1), AbortScope::Everything)
            && total < length)
            return 0;
    }
    return total;
}

std::uint32_t UDP::WriteUrgent(const std::uint8_t *data, std::uint32_t length)
{
    m_urgentDeadline = Clock::now() + std::chrono::milliseconds(UrgentAckMs);
    const std::uint32_t written = Write(data, length);
    m_urgentDeadline.reset();
    return written;
}

std::uint32_t UDP::SendUdpPacket(const std::uint8_t *payload, std::uint32_t n)
{
    if (!payload || n == 0)
        return 0;
    std::vector<std::uint8_t> packet(n + 2);
    std::uint16_t sum = 0;
    for (std::uint32_t i = 0; i < n; ++i)
        sum = static_cast<std::uint16_t>(sum + payload[i]);
    packet[0] = static_cast<std::uint8_t>(sum >> 8);
    packet[1] = static_cast<std::uint8_t>(sum & 0xFF);
    std::copy_n(payload, n, packet.begin() + 2);

    // What waits already came before this packet left: none of it answers the packet.
    m_com->TakeWaitingDatagrams();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::uint32_t sent
                = m_com->Write(packet.data(), static_cast<std::uint32_t>(packet.size()));
        if (sent != packet.size())
            return 0;
        m_com->NotePacketSent();
        switch (ReadPacketAck()) {
        case 0:
            return sent - 2;
        case 2:
            continue;
        default:
            return 0;
        }
    }
    return 0;
}

int UDP::ReadPacketAck()
{
    std::uint8_t ack = 0;
    // The acknowledgement belongs to the write: only an abort of writes ends its wait. The board
    // may send it until the time-out, also when a stop waits less.
    const auto owedUntil = Clock::now() + std::chrono::milliseconds(m_com->Timeout());
    const auto deadline = m_urgentDeadline ? std::min(*m_urgentDeadline, owedUntil) : owedUntil;
    const std::uint32_t count
            = m_com->ReadAckUntil(&ack, deadline, AbortScope::Everything, owedUntil);
    if (count == 0)
        return 1;
    // Acknowledgements out of step may be any packet's: whether the board took these packets,
    // the answers to them tell. "Send again" is sent again all the same: a packet the board
    // asks for again was not taken, and its answer would never come.
    if (m_com->Resyncing())
        return UnscrambleByte(ack) == UdpAckResend ? 2 : 0;
    switch (UnscrambleByte(ack)) {
    case UdpAckAccepted:
        return 0;
    case UdpAckResend:
        return 2;
    default:
        return 1;
    }
}

std::uint32_t UDP::Read(std::uint8_t *buffer, std::uint32_t length)
{
    return m_com->Read(buffer, length);
}

void UDP::NoteRequestCut(std::uint32_t replyLength)
{
    m_com->NoteRequestCut(replyLength);
}

void UDP::NoteOwedReplyLonger(std::uint32_t bytes)
{
    m_com->NoteOwedReplyLonger(bytes);
}

std::uint32_t UDP::ReadAny(std::uint8_t *buffer, std::uint32_t length, Clock::time_point deadline)
{
    return m_com->ReadAny(buffer, length, deadline);
}

void UDP::ForgetOwed()
{
    m_com->ForgetOwed();
}

void UDP::Close()
{
    m_com->Close();
}

void UDP::DiscardPendingInput(std::uint32_t quietMs)
{
    m_com->DiscardPendingInput(quietMs);
}

} // namespace vexmo

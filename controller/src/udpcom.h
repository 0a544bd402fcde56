#pragma once

#include "abort.h"
#include "comm.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace vexmo {

// A board on the network. The address is its IPv6 or IPv4 literal; datagrams go to the board's
// port and only datagrams from that address and port are taken, whatever else reaches our port.
// A read that times out closes the socket.
class UDPCom final : public Comm
{
public:
    using Comm::Comm;
    ~UDPCom() override;

    std::uint16_t Open(const char *address) override;
    std::uint32_t Write(const std::uint8_t *data, std::uint32_t length) override;
    std::uint32_t Read(std::uint8_t *buffer, std::uint32_t length) override;
    // Read, waiting until deadline at most, or until an abort of scope is raised; an aborted
    // read leaves the socket open.
    std::uint32_t ReadUntil(std::uint8_t *buffer, std::uint32_t length,
                            std::chrono::steady_clock::time_point deadline,
                            AbortScope scope = AbortScope::Replies);
    // The board's one-byte acknowledgement of the packet just sent, as ReadUntil, after the
    // acknowledgements still owed to earlier packets. A wait cut short by an abort, or one that
    // ends at deadline before owedUntil (the bound of a stop), leaves the acknowledgement owed
    // until owedUntil and the socket open.
    std::uint32_t ReadAckUntil(std::uint8_t *ack, std::chrono::steady_clock::time_point deadline,
                               AbortScope scope, std::chrono::steady_clock::time_point owedUntil);
    // Whether an acknowledgement of an earlier packet is still owed.
    bool AckOwed() const;
    void NoteRequestCut(std::uint32_t replyLength) override;
    void Close() override;
    bool IsOpen() const override { return m_socket.has_value(); }
    void DiscardPendingInput(std::uint32_t quietMs) override;
    std::uint32_t ReadAny(std::uint8_t *buffer, std::uint32_t length,
                          std::chrono::steady_clock::time_point deadline) override;
    bool KeepsDatagrams() const override { return true; }
    bool ClosesOnTimeOut() const override { return true; }
    void ForgetOwed() override;
    std::string LinkName() const override;
    void SetResyncing(bool on) override { m_resyncing = on; }
    bool Resyncing() const { return m_resyncing; }
    // Takes the datagrams that wait already, before a packet leaves: the owed ones are settled,
    // and any other is out of order (a duplicate, or an answer nobody waits for), so that no
    // packet takes it for its acknowledgement.
    void TakeWaitingDatagrams();
    bool DropWaiting() override;
    bool TallyAcks(AckTally *tally) const override;
    void NotePacketSent() { ++m_tally.packets; }

    // Where datagrams go, and the local end; for the record.
    boost::asio::ip::udp::endpoint peer() const { return m_peer; }
    boost::asio::ip::udp::endpoint localEndpoint() const;

protected:
    Drop DropReply(std::uint32_t length, Clock::time_point deadline) override;

private:
    enum class Receive { Datagram, TimedOut, Aborted, Failed };
    // One datagram from the peer into m_datagram, waiting until deadline at most.
    Receive receiveFromPeer(std::chrono::steady_clock::time_point deadline, std::size_t *size,
                            AbortScope scope);
    // A one-byte datagram came: whether it was the acknowledgement owed longest. An owed one
    // that accepts a request makes its reply owed.
    bool owedAckArrived(std::uint8_t ack);
    void noteAckOwed(Clock::time_point until);
    // Runs the event loop until done is set, deadline passes or an abort of scope is raised;
    // whether done was set.
    bool runUntil(const bool &done, std::chrono::steady_clock::time_point deadline,
                  AbortScope scope);

    boost::asio::io_context m_io;
    std::optional<boost::asio::ip::udp::socket> m_socket;
    boost::asio::ip::udp::endpoint m_peer;
    std::vector<std::uint8_t> m_datagram;

    // Acknowledgements carry no sequence number either: the late one of a packet whose wait was
    // cut short would pass for the next packet's, and every packet after it would take the one
    // before. Acknowledgements are one byte and replies longer, so the two are counted apart.
    struct OwedAck
    {
        Clock::time_point until;
        // The reply of the request in the packet, owed too when the board takes it.
        std::uint32_t replyLength = 0;
    };
    // Oldest first.
    std::deque<OwedAck> m_owedAcks;
    // The wait for the last packet's acknowledgement was cut short: it is the newest owed.
    bool m_lastAckOwed = false;
    bool m_resyncing = false;
    AckTally m_tally;
    // Every one-byte datagram from the board, whoever takes it.
    void tallyAck(std::uint8_t ack);
    // Answers that came while a packet waited for its acknowledgement, oldest first: no
    // acknowledgement, and out of order unless the link is being brought in step; the next
    // reads take them first.
    std::deque<std::vector<std::uint8_t>> m_stash;
    void stash(std::size_t size);
    // A stashed answer into buffer, as a read; false when none waits.
    bool takeStashed(std::uint8_t *buffer, std::uint32_t length, std::uint32_t *count);
};

// The packet layer on top of UDPCom: every write leaves in packets of at most 1400 payload bytes,
// each behind the 16-bit sum of its payload and acknowledged by the board, up to three sends per
// packet. Reads are plain datagrams.
class UDP final : public Comm
{
public:
    explicit UDP(std::unique_ptr<UDPCom> com = nullptr);
    ~UDP() override;

    std::uint16_t Open(const char *address) override;
    std::uint32_t Write(const std::uint8_t *data, std::uint32_t length) override;
    std::uint32_t WriteUrgent(const std::uint8_t *data, std::uint32_t length) override;
    std::uint32_t Read(std::uint8_t *buffer, std::uint32_t length) override;
    void Close() override;
    bool IsOpen() const override { return m_com->IsOpen(); }
    void DiscardPendingInput(std::uint32_t quietMs) override;
    void NoteRequestCut(std::uint32_t replyLength) override;
    void NoteOwedReplyLonger(std::uint32_t bytes) override;
    std::uint32_t ReadAny(std::uint8_t *buffer, std::uint32_t length,
                          std::chrono::steady_clock::time_point deadline) override;
    bool KeepsDatagrams() const override { return true; }
    bool ClosesOnTimeOut() const override { return true; }
    void ForgetOwed() override;
    bool DropWaiting() override { return m_com->DropWaiting(); }
    bool TallyAcks(AckTally *tally) const override { return m_com->TallyAcks(tally); }
    std::string LinkName() const override { return m_com->LinkName(); }
    void SetResyncing(bool on) override { m_com->SetResyncing(on); }

    // Payload count when the board accepted the packet, 0 otherwise.
    std::uint32_t SendUdpPacket(const std::uint8_t *payload, std::uint32_t n);
    // 0 accepted, 1 no or unknown answer, 2 send again.
    int ReadPacketAck();

    UDPCom &com() { return *m_com; }

private:
    std::unique_ptr<UDPCom> m_com;
    // Set while an urgent write runs: every acknowledgement wait ends by then.
    std::optional<std::chrono::steady_clock::time_point> m_urgentDeadline;
};

} // namespace vexmo

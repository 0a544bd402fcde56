/*
 * Plays a laser board for tests over UDP, a local stream socket and a pseudo-terminal, with faults
 * that a test can switch on. One thread inside Links owns the sockets. Input passes from there to
 * takeInput, which unscrambles and frames it, lets answer carry it out, and returns the replies
 * with their delays for Links to send; UDP packets first go through packetFate and judgePacket.
 * Tests call the public methods from their own threads, so the board's settings and logs are
 * guarded by m_mutex, and changes that tests wait for are announced through m_changed.
 */
#include "simulatedboard.h"

#include "jobdecoder.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <utility>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace boardsim {

namespace asio = boost::asio;
using asio::ip::udp;
using local = asio::local::stream_protocol;

namespace {

// These numbers also key the pending input, the running downloads and the outboxes, so bytes from
// different links never mix in one command.
enum LinkId { UdpLink = 0, FtdiLink = 1, ComLink = 2 };

// Length of the command that starts at p, 0 while more bytes are needed; known is cleared for a
// byte that starts no command. Job records, streamed to the board, are commands too.
std::size_t frameLength(const std::uint8_t *p, std::size_t n, bool *known)
{
    *known = true;
    if (n < 1)
        return 0;
    // These codes have command forms that the job table lacks or rejects, such as E5 00, so they
    // are sorted out by their second byte here. Other codes go straight to the job table.
    switch (p[0]) {
    case 0xD9:
    case 0xDA:
    case 0xE5:
    case 0xE8:
    case 0xE9:
        if (n < 2)
            return 0;
        break;
    default:
        return job::recordLength(p, n, known);
    }
    switch (p[0]) {
    case 0xD9:
        return p[1] == 0x10 ? 13 : 8;
    case 0xDA:
        return p[1] == 0x01 ? 14 : 4;
    case 0xE5:
        if (p[1] == 0x00)
            return 3;
        if (p[1] == 0x01)
            return 8;
        return job::recordLength(p, n, known);
    case 0xE8:
        switch (p[1]) {
        case 0x00:
            return 6;
        case 0x02: // E8 02 E7 01, the name, one zero byte
            // The search starts behind the four lead bytes, so an empty name makes a command of 5
            // bytes. Without a zero byte yet, the length is still open and the caller waits for
            // more input.
            for (std::size_t i = 4; i < n; ++i) {
                if (p[i] == 0)
                    return i + 1;
            }
            return 0;
        default:
            return 4;
        }
    case 0xE9: // a firmware image region of the target's size, the code bytes and the sum
        return (p[1] == 0x20 ? 0x40000 : p[1] == 0x22 ? 0x100000 : 0x80000) + 6;
    }
    *known = false;
    return 1;
}

} // namespace

// The board's links, all driven by one thread. Link objects are touched on that thread only.
class SimulatedBoard::Links
{
public:
    // The work guard keeps run() from returning while no link is open and nothing is queued;
    // without it the thread would end at once.
    explicit Links(SimulatedBoard &board)
        : m_board(board)
        , m_guard(asio::make_work_guard(m_io))
        , m_thread([this] { m_io.run(); })
    {}

    // The sockets are closed on their own thread while it still runs. Only then is the context
    // stopped, which leaves outstanding timers unserved, and the thread joined.
    ~Links()
    {
        call([this] { closeAll(); });
        m_guard.reset();
        m_io.stop();
        m_thread.join();
    }

    // Runs f on the links' thread and waits for its result; an exception from f reaches the caller
    // through the future. Calling it on the links' thread would wait for itself for ever, and so
    // would calling it while holding m_mutex if that thread needs the mutex to get on.
    template<typename F>
    auto call(F f) -> decltype(f())
    {
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        asio::post(m_io, [&task] { task(); });
        return result.get();
    }

    std::uint16_t startUdp(const std::string &address)
    {
        return call([&] {
            if (!m_udp) {
                const auto ip = asio::ip::make_address(address);
                // Port 0 lets the system pick a free port, which is then reported back. While the
                // socket is open, a further call returns the same port and ignores its address.
                m_udp.emplace(m_io, udp::endpoint(ip, 0));
                receiveDatagram();
            }
            return m_udp->local_endpoint().port();
        });
    }

    std::string startFtdi(const std::string &path)
    {
        return call([&] {
            if (!m_acceptor) {
                ::unlink(path.c_str());
                // The path is remembered for the later unlink and for repeated calls, which get
                // the first path back. The unlink before it removes a leftover socket file, on
                // which binding would fail.
                m_ftdiPath = path;
                m_acceptor.emplace(m_io, local::endpoint(path));
                acceptFtdi();
            }
            return m_ftdiPath;
        });
    }

    std::string startCom()
    {
        return call([&] {
            if (!m_comMaster) {
                const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
                if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
                    std::abort();
                m_comPath = ::ptsname(master);
                // Holding the port end open ourselves keeps the pair alive between the
                // library's opens.
                m_comHold = ::open(m_comPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
                // In raw mode the terminal passes the bytes through unchanged. Otherwise it would
                // echo the board's answers back to it and treat some byte values as control
                // characters.
                termios raw = {};
                ::tcgetattr(m_comHold, &raw);
                ::cfmakeraw(&raw);
                ::tcsetattr(m_comHold, TCSANOW, &raw);
                m_comMaster.emplace(m_io, master);
                readCom();
            }
            return m_comPath;
        });
    }

    int comHold() const { return m_comHold; }

    // Starts reading again after a stall, but only on a stream with no read under way: two reads
    // at once would share one buffer. UDP needs no restart, since its receive loop keeps running
    // and drops what arrives meanwhile.
    void resume()
    {
        asio::post(m_io, [this] {
            if (m_ftdi && !m_ftdiReading)
                readFtdi();
            if (m_comMaster && !m_comReading)
                readCom();
        });
    }

    void releaseOutbox()
    {
        asio::post(m_io, [this] {
            const auto now = std::chrono::steady_clock::now();
            for (auto &[link, outbox] : m_outbox) {
                // Taking the earlier of both times leaves overdue entries as they are and keeps
                // the queue sorted. A new timer is set because the old one may still run for an
                // hour; when that one fires, it finds the queue empty or sends what is due.
                for (Scheduled &scheduled : outbox)
                    scheduled.at = std::min(scheduled.at, now);
                if (!outbox.empty())
                    armOutbox(link);
            }
        });
    }

    // Takes bytes that are already scrambled and sends them on the link that last brought input,
    // or on UDP before there was any. They count as an answer in answersSent.
    void sendUnasked(Bytes wire)
    {
        call([&] { send(m_lastLink, wire); });
    }

    void unplug()
    {
        call([this] { closeAll(); });
    }

private:
    // Each link is tested first, so a second call, as when the destructor follows unplug, does
    // nothing. Queued answers stay in their outboxes; when due they are counted as sent but go
    // nowhere.
    void closeAll()
    {
        boost::system::error_code ignored;
        if (m_udp)
            m_udp->close(ignored);
        m_udp.reset();
        if (m_ftdi)
            m_ftdi->close(ignored);
        m_ftdi.reset();
        if (m_acceptor) {
            m_acceptor->close(ignored);
            ::unlink(m_ftdiPath.c_str());
        }
        m_acceptor.reset();
        if (m_comMaster)
            m_comMaster->close(ignored);
        m_comMaster.reset();
        if (m_comHold >= 0)
            ::close(m_comHold);
        m_comHold = -1;
    }

    void receiveDatagram()
    {
        m_udp->async_receive_from(
                asio::buffer(m_datagram), m_client,
                [this](const boost::system::error_code &error, std::size_t n) {
                    // The socket may have been closed and reset before this handler runs, so it
                    // must not be touched then. Any other error loses that one datagram and the
                    // loop goes on.
                    if (error == asio::error::operation_aborted || !m_udp)
                        return;
                    if (!error)
                        onDatagram(Bytes(m_datagram.begin(), m_datagram.begin() + n));
                    receiveDatagram();
                });
    }

    // Decides what the line does with a datagram before the board sees it. A stalled board, or the
    // fates Lose and LoseStrayAck, leave it out of the datagram log as well, since judgePacket is
    // never reached.
    void onDatagram(const Bytes &datagram)
    {
        if (m_board.inputStalled())
            return;
        m_lastLink = UdpLink;
        // Kept apart from m_client, which the next receive overwrites: delayed acknowledgements
        // and answers go to this sender.
        m_peer = m_client;
        const PacketFate fate = m_board.packetFate(datagram);
        if (fate == PacketFate::Lose)
            return;
        if (fate == PacketFate::LoseStrayAck) {
            // The sender gets an acceptance for a packet that the board never took in.
            sendDatagram(Bytes{scramble(vexmo::UdpAckAccepted, m_board.keyByte())}, false);
            m_board.noteDuplicateSent();
            return;
        }
        // Repeat judges and carries out the same packet twice, with an acknowledgement each time.
        // LoseAck carries it out once and keeps quiet about it.
        for (int copy = fate == PacketFate::Repeat ? 2 : 1; copy > 0; --copy)
            takeDatagram(datagram, fate != PacketFate::LoseAck);
    }

    void takeDatagram(const Bytes &datagram, bool acknowledge)
    {
        const std::uint8_t key = m_board.keyByte();
        std::uint8_t oddAck = 0;
        bool twice = false;
        // Only Accept lets the payload through. After Drop, Odd or Resend the packet's commands
        // are not carried out, so a sender has to repeat it.
        switch (m_board.judgePacket(datagram, &oddAck, &twice)) {
        case PacketVerdict::Drop:
            return;
        case PacketVerdict::Odd:
            if (acknowledge)
                sendAck(scramble(oddAck, key));
            return;
        case PacketVerdict::Resend:
            if (acknowledge)
                sendAck(scramble(vexmo::UdpAckResend, key));
            return;
        case PacketVerdict::Accept:
            if (acknowledge) {
                switch (m_board.chaosAckFate()) {
                case AckFate::Sent:
                    sendAck(scramble(vexmo::UdpAckAccepted, key), twice);
                    break;
                case AckFate::Twice:
                    sendAck(scramble(vexmo::UdpAckAccepted, key), true);
                    break;
                // The packet is still delivered below; just its acknowledgement goes missing.
                case AckFate::Lost:
                    break;
                }
                sendLateCopies(scramble(vexmo::UdpAckAccepted, key));
            }
            // The first two bytes are the packet's sum. judgePacket accepts nothing shorter than 3
            // bytes, so at least one payload byte follows. The delivery comes after sendAck
            // because deliver reads the m_ackedAt set there.
            deliver(UdpLink, Bytes(datagram.begin() + 2, datagram.end()));
            return;
        }
    }

    void sendLateCopies(std::uint8_t ack)
    {
        const auto [copies, gap] = m_board.takeAckRepeat();
        for (int copy = 1; copy <= copies; ++copy) {
            // The copies are spaced evenly: 3 copies with a gap of 20 ms leave after 20, 40 and 60
            // ms. The handler holds the shared pointer, since a timer destroyed at the end of this
            // loop would be cancelled.
            auto timer = std::make_shared<asio::steady_timer>(m_io, copy * gap);
            timer->async_wait([this, timer, ack](const boost::system::error_code &error) {
                if (error)
                    return;
                sendDatagram(Bytes{ack}, false);
                m_board.noteDuplicateSent();
            });
        }
    }

    void sendAck(std::uint8_t ack, bool twice = false)
    {
        const std::chrono::milliseconds delay = m_board.ackDelay();
        // A board acknowledges a packet before it answers what the packet asked.
        m_ackedAt = std::chrono::steady_clock::now() + delay;
        // Captures by value because it may run from a timer long after this call has returned.
        const auto send = [this, ack, twice] {
            sendDatagram(Bytes{ack}, false);
            if (twice) {
                sendDatagram(Bytes{ack}, false);
                m_board.noteDuplicateSent();
            }
        };
        if (delay.count() == 0) {
            send();
            return;
        }
        // Timers of one delay expire in the order they were set: acknowledgements stay in order.
        auto timer = std::make_shared<asio::steady_timer>(m_io, delay);
        timer->async_wait([timer, send](const boost::system::error_code &error) {
            if (!error)
                send();
        });
    }

    void acceptFtdi()
    {
        m_acceptor->async_accept([this](const boost::system::error_code &error, local::socket s) {
            if (error || !m_acceptor)
                return;
            boost::system::error_code ignored;
            // The board serves one client on this link, so a new connection takes the place of the
            // former one.
            if (m_ftdi)
                m_ftdi->close(ignored);
            m_ftdi.emplace(std::move(s));
            m_ftdiReading = false;
            // While the input is stalled the connection is accepted but not read; resume starts
            // the reading later.
            if (!m_board.inputStalled())
                readFtdi();
            acceptFtdi();
        });
    }

    void readFtdi()
    {
        m_ftdiReading = true;
        m_ftdi->async_read_some(asio::buffer(m_ftdiBuffer),
                                [this](const boost::system::error_code &error, std::size_t n) {
                                    m_ftdiReading = false;
                                    if (error || !m_ftdi)
                                        return;
                                    m_lastLink = FtdiLink;
                                    m_board.noteStreamBytes(n);
                                    deliver(FtdiLink,
                                            Bytes(m_ftdiBuffer.begin(), m_ftdiBuffer.begin() + n));
                                    // A stall takes effect here: the bytes just read are still
                                    // delivered, but no new read starts. What follows piles up in
                                    // the system's buffers until the sender can write no more.
                                    if (!m_board.inputStalled())
                                        readFtdi();
                                });
    }

    void readCom()
    {
        m_comReading = true;
        m_comMaster->async_read_some(
                asio::buffer(m_comBuffer),
                [this](const boost::system::error_code &error, std::size_t n) {
                    m_comReading = false;
                    // An error ends the chain of reads on this port; there is no retry here.
                    if (error || !m_comMaster)
                        return;
                    m_lastLink = ComLink;
                    m_board.noteStreamBytes(n);
                    deliver(ComLink, Bytes(m_comBuffer.begin(), m_comBuffer.begin() + n));
                    if (!m_board.inputStalled())
                        readCom();
                });
    }

    // Answers leave in the order of their requests: one held back holds back those after it.
    void deliver(int link, const Bytes &wire)
    {
        // One piece of input may complete several commands or none, so there may be several
        // replies or an empty list.
        Outcome outcome = m_board.takeInput(link, wire);
        auto &outbox = m_outbox[link];
        for (auto &reply : outcome.replies) {
            const auto now = std::chrono::steady_clock::now();
            if (reply.overtaken) {
                // On a timer of its own: the answers after it do not wait for it.
                auto timer = std::make_shared<asio::steady_timer>(m_io, reply.delay);
                timer->async_wait([this, timer, link, wire = std::move(reply.wire)](
                                          const boost::system::error_code &error) {
                    if (!error)
                        send(link, wire, true);
                });
                continue;
            }
            // The acknowledgement may still wait on a timer of its own. An answer sent straight
            // away would overtake it.
            const bool afterAck = link == UdpLink && m_ackedAt > now;
            // The short way is open only if nothing is queued, or this answer would pass those
            // before it.
            if (outbox.empty() && reply.delay.count() == 0 && !afterAck) {
                send(link, reply.wire, false);
                continue;
            }
            auto at = now + reply.delay;
            // One millisecond behind the acknowledgement, since two timers that are due at the
            // same moment would leave the order to chance.
            if (afterAck)
                at = std::max(at, m_ackedAt + std::chrono::milliseconds(1));
            if (!outbox.empty())
                at = std::max(at, outbox.back().at);
            // The flag is set just for answers with a delay of their own, the same ones takeInput
            // counted in m_answersHeld. An answer that merely queues behind another was not
            // counted and must not lower the count.
            outbox.push_back({at, std::move(reply.wire), reply.delay.count() > 0});
            // With entries already queued a timer is running, and its handler sets the next one.
            if (outbox.size() == 1)
                armOutbox(link);
        }
    }

    // The queue must not be empty, as the time is taken from its first entry.
    void armOutbox(int link)
    {
        auto timer = std::make_shared<asio::steady_timer>(m_io, m_outbox[link].front().at);
        timer->async_wait([this, timer, link](const boost::system::error_code &error) {
            if (error)
                return;
            auto &outbox = m_outbox[link];
            // Sends whatever is due, which may be several answers. The queue can also be empty by
            // now, when releaseOutbox has set a second timer that fired first.
            while (!outbox.empty() && outbox.front().at <= std::chrono::steady_clock::now()) {
                const Scheduled next = std::move(outbox.front());
                outbox.pop_front();
                send(link, next.wire, next.held);
            }
            if (!outbox.empty())
                armOutbox(link);
        });
    }

    // One answer waiting to leave. The entries of a queue are sorted by time, so the first is the
    // next one due.
    struct Scheduled
    {
        std::chrono::steady_clock::time_point at;
        Bytes wire;
        bool held = false;
    };
    std::map<int, std::deque<Scheduled>> m_outbox;
    // When the acknowledgement of the last packet leaves.
    std::chrono::steady_clock::time_point m_ackedAt;

    void send(int link, const Bytes &wire, bool held = false)
    {
        // Counted before the bytes go out, so a test that has received an answer already finds it
        // in the count. It is counted even if the link is gone.
        m_board.noteAnswerSent(held);
        boost::system::error_code ignored;
        switch (link) {
        case UdpLink:
            // A long answer goes out as several datagrams of at most ReplyBlockSize bytes, with
            // the last one holding the rest.
            for (std::size_t at = 0; at < wire.size(); at += vexmo::ReplyBlockSize) {
                const std::size_t n
                        = std::min<std::size_t>(vexmo::ReplyBlockSize, wire.size() - at);
                if (at > 0)
                    pauseBetweenPieces();
                sendDatagram(Bytes(wire.begin() + at, wire.begin() + at + n), true);
            }
            break;
        case FtdiLink:
            if (m_ftdi)
                writeInPieces(*m_ftdi, wire);
            break;
        case ComLink:
            if (m_comMaster)
                writeInPieces(*m_comMaster, wire);
            break;
        }
    }

    void pauseBetweenPieces()
    {
        // The board's thread waits: nothing else leaves it in between, as on a real line.
        std::this_thread::sleep_for(m_board.answerSplit().gap);
    }

    template<typename Stream>
    void writeInPieces(Stream &stream, const Bytes &wire)
    {
        const Split split = m_board.answerSplit();
        // A piece size of 0 means no splitting. Otherwise 10 bytes in pieces of 4 leave as 4, 4
        // and 2. An empty answer never enters the loop, so a step of 0 does no harm.
        const std::size_t piece = split.pieceBytes > 0 ? split.pieceBytes : wire.size();
        boost::system::error_code ignored;
        for (std::size_t at = 0; at < wire.size(); at += piece) {
            if (at > 0)
                pauseBetweenPieces();
            const std::size_t n = std::min(piece, wire.size() - at);
            asio::write(stream, asio::buffer(wire.data() + at, n), ignored);
        }
    }

    void sendDatagram(const Bytes &datagram, bool isReply)
    {
        if (!m_udp)
            return;
        // Recorded first: the library may act on the datagram before send_to returns.
        if (isReply)
            m_board.noteReplyDatagram(datagram.size());
        else
            m_board.noteAckSent();
        boost::system::error_code ignored;
        m_udp->send_to(asio::buffer(datagram), m_peer, 0, ignored);
    }

    SimulatedBoard &m_board;
    asio::io_context m_io;
    asio::executor_work_guard<asio::io_context::executor_type> m_guard;

    std::optional<udp::socket> m_udp;
    // Filled in by each receive; valid for the datagram being handled.
    udp::endpoint m_client;
    udp::endpoint m_peer;
    // Larger than the largest UDP payload, so no datagram is cut short on receipt.
    std::array<std::uint8_t, 65536> m_datagram{};

    std::optional<local::acceptor> m_acceptor;
    std::optional<local::socket> m_ftdi;
    std::string m_ftdiPath;
    std::array<std::uint8_t, 4096> m_ftdiBuffer{};
    // True while a read is outstanding; resume relies on it to avoid starting a second one.
    bool m_ftdiReading = false;

    std::optional<asio::posix::stream_descriptor> m_comMaster;
    int m_comHold = -1;
    std::string m_comPath;
    std::array<std::uint8_t, 4096> m_comBuffer{};
    bool m_comReading = false;

    // The link of the latest input, where unasked answers go.
    int m_lastLink = UdpLink;
    std::thread m_thread; // last: starts once everything above exists
};

SimulatedBoard::SimulatedBoard(std::uint8_t keyByte, std::uint16_t model)
    : m_key(keyByte)
{
    // Set before the links exist, so the first read of the model register already finds it. Both
    // halves of the word get the same value.
    setModelWord(model, model);
    m_links = std::make_unique<Links>(*this);
}

SimulatedBoard::~SimulatedBoard()
{
    // Ends the links' thread first, so that nothing changes the documents while they are checked.
    m_links.reset();
    // Whatever a test did, the board keeps no document other than a job that was sent whole.
    const std::vector<std::uint8_t> broken = brokenDownloads();
    if (!broken.empty()) {
        std::fprintf(stderr, "SimulatedBoard: %zu stored download(s) are no whole job, first %u\n",
                     broken.size(), unsigned(broken.front()));
        std::abort();
    }
}

// Looks at documents that arrived as downloads, not at those a test put in place with setDocument.
// Each must decode as a whole job and carry a matching checksum record.
std::vector<std::uint8_t> SimulatedBoard::brokenDownloads() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::uint8_t> broken;
    for (const std::uint8_t number : m_downloaded) {
        const auto it = m_documents.find(number);
        if (it == m_documents.end())
            continue;
        const job::Job decoded = job::decode(it->second.job);
        if (!decoded.wellFormed() || !decoded.checksumMatches())
            broken.push_back(number);
    }
    return broken;
}

void SimulatedBoard::setPacketFate(PacketFateHook hook)
{
    std::lock_guard lock(m_mutex);
    m_packetFate = std::move(hook);
}

// The hook is copied and then called without the lock, on the links' thread. It must not call
// methods that wait for that thread, such as sendUnasked or unplug.
SimulatedBoard::PacketFate SimulatedBoard::packetFate(const Bytes &datagram)
{
    PacketFateHook hook;
    bool downloading = false;
    {
        std::lock_guard lock(m_mutex);
        hook = m_packetFate;
        // Tells the hook whether job bytes are on their way over UDP, so that a test can aim its
        // faults at a download.
        downloading = m_downloads.count(UdpLink) > 0;
    }
    return hook ? hook(datagram, downloading) : PacketFate::Deliver;
}

std::uint16_t SimulatedBoard::listenUdp(const std::string &address)
{
    return m_links->startUdp(address);
}

std::string SimulatedBoard::attachVirtualFtdi(const std::string &socketPath)
{
    return m_links->startFtdi(socketPath);
}

std::string SimulatedBoard::openComPort()
{
    return m_links->startCom();
}

SimulatedBoard::ComSettings SimulatedBoard::comSettings() const
{
    ComSettings settings;
    termios t = {};
    // Terminal settings belong to the port, not to one descriptor, so the board's own descriptor
    // shows what the library set through its own. If the port is not open, the descriptor is -1,
    // the call fails and the default settings are returned.
    if (::tcgetattr(m_links->call([this] { return m_links->comHold(); }), &t) != 0)
        return settings;
    switch (::cfgetospeed(&t)) {
    case B9600:
        settings.baud = 9600;
        break;
    case B115200:
        settings.baud = 115200;
        break;
    default:
        // Stands for any speed other than the two above, so that a test comparing the baud rate
        // fails visibly.
        settings.baud = 1;
    }
    settings.dataBits = (t.c_cflag & CSIZE) == CS8 ? 8 : (t.c_cflag & CSIZE) == CS7 ? 7 : 0;
    settings.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    settings.parity = t.c_cflag & PARENB;
    settings.hardwareFlowControl = t.c_cflag & CRTSCTS;
    settings.softwareFlowControl = t.c_iflag & (IXON | IXOFF);
    return settings;
}

std::uint8_t SimulatedBoard::keyByte() const
{
    std::lock_guard lock(m_mutex);
    return m_key;
}

// Affects input and answers from now on. Input received before was unscrambled on arrival, and
// answers waiting in an outbox keep the key they were made with.
void SimulatedBoard::setKeyByte(std::uint8_t key)
{
    std::lock_guard lock(m_mutex);
    m_key = key;
}

void SimulatedBoard::setRegister(std::uint16_t address, std::int32_t value)
{
    std::lock_guard lock(m_mutex);
    m_registers[address] = value;
}

std::optional<std::int32_t> SimulatedBoard::registerValue(std::uint16_t address) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_registers.find(address);
    // A register never set has no value here, although a read over a link answers 0 for it.
    if (it == m_registers.end())
        return std::nullopt;
    return it->second;
}

void SimulatedBoard::setStringRegister(std::uint16_t address, const Bytes &text)
{
    std::lock_guard lock(m_mutex);
    m_stringRegisters[address] = text;
}

void SimulatedBoard::setModelWord(std::uint16_t low, std::uint16_t high)
{
    setRegister(vexmo::RegisterBoardModel,
                static_cast<std::int32_t>(std::uint32_t(high) << 16 | low));
}

// A handler replaces the built-in answer for its code, and returning nothing leaves the command
// unanswered. It runs on the links' thread with m_mutex held, so it must not wait for other
// threads that need either.
void SimulatedBoard::setHandler(std::uint16_t code, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handlers[code] = std::move(handler);
}

// The packets concerned are also not carried out: judgePacket drops them whole after logging them.
void SimulatedBoard::dropAcks(int packets)
{
    std::lock_guard lock(m_mutex);
    m_dropAcks = packets;
}

void SimulatedBoard::nakPackets(int packets)
{
    std::lock_guard lock(m_mutex);
    m_nakPackets = packets;
}

// Takes the plain byte; it is scrambled when sent. The packets answered this way are not carried
// out.
void SimulatedBoard::ackWith(std::uint8_t ack, int packets)
{
    std::lock_guard lock(m_mutex);
    m_oddAck = ack;
    m_oddAckPackets = packets;
}

// Stays in force for later replies until it is set again. A delay from delayNextReply goes before
// it for one reply.
void SimulatedBoard::delayReplies(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_delay = delay;
}

// Works on answers made from now on; those already queued keep their times.
void SimulatedBoard::holdAnswers()
{
    std::lock_guard lock(m_mutex);
    m_holding = true;
}

void SimulatedBoard::releaseAnswers()
{
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
    }
    // Called after the lock is given up. New answers are no longer held by then, and those still
    // in the queues become due at once.
    m_links->releaseOutbox();
}

void SimulatedBoard::delayNextReply(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_nextDelays.push_back(delay);
}

// The commands are still carried out and logged; just their replies vanish.
void SimulatedBoard::dropReplies(int replies)
{
    std::lock_guard lock(m_mutex);
    m_dropReplies = replies;
}

void SimulatedBoard::duplicateAcks(int packets)
{
    std::lock_guard lock(m_mutex);
    m_duplicateAcks = packets;
}

std::size_t SimulatedBoard::duplicatesSent() const
{
    std::lock_guard lock(m_mutex);
    return m_duplicatesSent;
}

bool SimulatedBoard::waitForDuplicatesSent(std::size_t count,
                                           std::chrono::milliseconds timeout) const
{
    return waitUntil(timeout, [&] { return m_duplicatesSent >= count; });
}

void SimulatedBoard::noteDuplicateSent()
{
    std::lock_guard lock(m_mutex);
    ++m_duplicatesSent;
    m_changed.notify_all();
}

void SimulatedBoard::delayAcks(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_ackDelay = delay;
}

std::chrono::milliseconds SimulatedBoard::ackDelay() const
{
    std::lock_guard lock(m_mutex);
    return m_ackDelay;
}

// Each of the next replies uses up one count, even a reply that is already short enough.
void SimulatedBoard::truncateReplies(std::size_t bytes, int replies)
{
    std::lock_guard lock(m_mutex);
    m_truncateTo = bytes;
    m_truncateCount = replies;
}

void SimulatedBoard::garbleReadsOf(std::uint16_t address)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Stays until the board is gone, unlike the counted fault of echoWrongAddress. Reads of this
    // address come back with the next address in their head.
    m_garbled.insert(address);
}

void SimulatedBoard::echoWrongAddress(int replies)
{
    std::lock_guard lock(m_mutex);
    m_wrongAddressCount = replies;
}

// A silent board still carries out and logs its commands, and UDP packets are still acknowledged.
void SimulatedBoard::setSilent(bool silent)
{
    std::lock_guard lock(m_mutex);
    m_silent = silent;
}

void SimulatedBoard::setInputStalled(bool stalled)
{
    {
        std::lock_guard lock(m_mutex);
        m_stalled = stalled;
    }
    // Streams keep what was written during the stall and deliver it now. Datagrams that came in
    // meanwhile are lost.
    if (!stalled)
        m_links->resume();
}

bool SimulatedBoard::inputStalled() const
{
    std::lock_guard lock(m_mutex);
    return m_stalled;
}

void SimulatedBoard::repeatNextAnswer(int copies, std::chrono::milliseconds gap)
{
    std::lock_guard lock(m_mutex);
    m_repeatCopies = copies;
    // At least 1 ms, so that a copy always has a delay of its own and matches its count in
    // m_answersHeld.
    m_repeatGap = std::max(gap, std::chrono::milliseconds(1));
}

void SimulatedBoard::setChaos(const Chaos &chaos)
{
    std::lock_guard lock(m_mutex);
    m_chaos = chaos;
    // The same seed repeats the same series of draws, provided that packets and commands arrive in
    // the same order.
    m_random.seed(chaos.seed);
}

// The caller must hold m_mutex, which guards the generator. A probability of 0 draws no number, so
// a fault that is off does not shift the draws for the others.
bool SimulatedBoard::chaosDraw(double probability)
{
    return probability > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < probability;
}

SimulatedBoard::AckFate SimulatedBoard::chaosAckFate()
{
    std::lock_guard lock(m_mutex);
    // The loss is shared between the packet, in judgePacket, and its acknowledgement. A loss of
    // 0.1 gives 1 - 0.95 * 0.95, about 0.098, for either going missing.
    if (chaosDraw(m_chaos.loss / 2))
        return AckFate::Lost;
    if (chaosDraw(m_chaos.duplication))
        return AckFate::Twice;
    return AckFate::Sent;
}

void SimulatedBoard::repeatNextAck(int copies, std::chrono::milliseconds gap)
{
    std::lock_guard lock(m_mutex);
    m_ackCopies = copies;
    m_ackCopyGap = gap;
}

std::pair<int, std::chrono::milliseconds> SimulatedBoard::takeAckRepeat()
{
    std::lock_guard lock(m_mutex);
    // Reads the count and clears it in one step, so the copies follow one packet only.
    return {std::exchange(m_ackCopies, 0), m_ackCopyGap};
}

void SimulatedBoard::delayNextReplyOutOfOrder(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_overtakenDelays.push_back(delay);
}

// Each framed command raises the stamp by one. A test takes it before acting and then asks for
// what came later; the comparisons are strict, so the command that made the stamp is not included.
std::uint64_t SimulatedBoard::stamp() const
{
    std::lock_guard lock(m_mutex);
    return m_stamp;
}

bool SimulatedBoard::answeredReadSince(std::uint64_t stamp, std::uint16_t address,
                                       std::int32_t value) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_answeredReads.begin(), m_answeredReads.end(), [&](const auto &read) {
        return read.stamp > stamp && read.address == address && read.value == value;
    });
}

bool SimulatedBoard::tookCommandSince(std::uint64_t stamp, const Bytes &command) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_takenCommands.begin(), m_takenCommands.end(), [&](const auto &taken) {
        return taken.first > stamp && taken.second == command;
    });
}

bool SimulatedBoard::waitForCommandSince(std::uint64_t stamp, const Bytes &command,
                                         std::chrono::milliseconds timeout) const
{
    // The condition locks m_mutex again through tookCommandSince, which works because the mutex is
    // recursive.
    return waitUntil(timeout, [&] { return tookCommandSince(stamp, command); });
}

// The piece size applies to the two stream links. The gap also separates the datagrams of a long
// UDP answer.
void SimulatedBoard::splitAnswers(std::size_t pieceBytes, std::chrono::milliseconds gap)
{
    std::lock_guard lock(m_mutex);
    m_split = {pieceBytes, gap};
}

SimulatedBoard::Split SimulatedBoard::answerSplit() const
{
    std::lock_guard lock(m_mutex);
    return m_split;
}

void SimulatedBoard::sendUnasked(const Bytes &plain)
{
    m_links->sendUnasked(scrambled(plain, keyByte()));
}

void SimulatedBoard::unplug()
{
    m_links->unplug();
}

std::vector<Bytes> SimulatedBoard::datagrams() const
{
    std::lock_guard lock(m_mutex);
    return m_datagrams;
}

std::vector<Command> SimulatedBoard::commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::vector<RegisterAccess> SimulatedBoard::registerLog() const
{
    std::lock_guard lock(m_mutex);
    return m_registerLog;
}

std::vector<std::size_t> SimulatedBoard::replyDatagramSizes() const
{
    std::lock_guard lock(m_mutex);
    return m_replyDatagramSizes;
}

std::size_t SimulatedBoard::streamBytesReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_streamBytes;
}

// Empties the logs and counters that tests compare. The count of held answers stays, because those
// answers are still to be sent, and so do the stamps, which must keep rising.
void SimulatedBoard::clearRecords()
{
    std::lock_guard lock(m_mutex);
    m_datagrams.clear();
    m_commands.clear();
    m_registerLog.clear();
    m_replyDatagramSizes.clear();
    m_streamBytes = 0;
    m_answersSent = 0;
    m_acksSent = 0;
}

bool SimulatedBoard::waitForCommands(std::size_t count, std::chrono::milliseconds timeout) const
{
    return waitUntil(timeout, [&] { return m_commands.size() >= count; });
}

bool SimulatedBoard::waitForDatagrams(std::size_t count, std::chrono::milliseconds timeout) const
{
    return waitUntil(timeout, [&] { return m_datagrams.size() >= count; });
}

std::size_t SimulatedBoard::answersSent() const
{
    std::lock_guard lock(m_mutex);
    return m_answersSent;
}

std::size_t SimulatedBoard::answersPending() const
{
    std::lock_guard lock(m_mutex);
    return m_answersHeld;
}

std::size_t SimulatedBoard::acksSent() const
{
    std::lock_guard lock(m_mutex);
    return m_acksSent;
}

bool SimulatedBoard::waitForAnswersSent(std::size_t count, std::chrono::milliseconds timeout) const
{
    return waitUntil(timeout, [&] { return m_answersSent >= count; });
}

bool SimulatedBoard::waitForStreamBytes(std::size_t count, std::chrono::milliseconds timeout) const
{
    return waitUntil(timeout, [&] { return m_streamBytes >= count; });
}

void SimulatedBoard::noteStreamBytes(std::size_t n)
{
    std::lock_guard lock(m_mutex);
    m_streamBytes += n;
    m_changed.notify_all();
}

void SimulatedBoard::noteAnswerSent(bool held)
{
    std::lock_guard lock(m_mutex);
    ++m_answersSent;
    // Answers on a timer of their own are sent as held even if their delay was 0 and they were
    // never counted, so the count is kept from falling below 0.
    if (held && m_answersHeld > 0)
        --m_answersHeld;
    m_changed.notify_all();
}

void SimulatedBoard::noteAckSent()
{
    std::lock_guard lock(m_mutex);
    ++m_acksSent;
    m_changed.notify_all();
}

void SimulatedBoard::noteReplyDatagram(std::size_t size)
{
    std::lock_guard lock(m_mutex);
    m_replyDatagramSizes.push_back(size);
}

// Every judged packet is logged first. Ordered faults come before the real checks, so they hit
// even a sound packet, and each packet uses up at most one of them.
SimulatedBoard::PacketVerdict SimulatedBoard::judgePacket(const Bytes &datagram,
                                                          std::uint8_t *oddAck, bool *twice)
{
    std::lock_guard lock(m_mutex);
    m_datagrams.push_back(datagram);
    m_changed.notify_all();
    if (m_dropAcks > 0) {
        --m_dropAcks;
        return PacketVerdict::Drop;
    }
    if (chaosDraw(m_chaos.loss / 2))
        return PacketVerdict::Drop;
    if (m_oddAckPackets > 0) {
        --m_oddAckPackets;
        *oddAck = m_oddAck;
        return PacketVerdict::Odd;
    }
    if (m_nakPackets > 0) {
        --m_nakPackets;
        return PacketVerdict::Resend;
    }
    // Two bytes of sum and at least one of payload.
    if (datagram.size() < 3)
        return PacketVerdict::Resend;
    // High byte first: 0x01 0x2C is 300.
    const std::uint16_t sum = static_cast<std::uint16_t>(datagram[0] << 8 | datagram[1]);
    if (sum != packetSum(datagram.data() + 2, datagram.size() - 2))
        return PacketVerdict::Resend;
    // Reached by accepted packets only, so a rejected one does not use up the count.
    if (m_duplicateAcks > 0) {
        --m_duplicateAcks;
        *twice = true;
    }
    return PacketVerdict::Accept;
}

// Commands may be split over several inputs, or several may come in one. The unscrambled bytes are
// therefore collected per link and taken off as they become whole. The lock is held throughout,
// including the calls of answer and finishReply.
SimulatedBoard::Outcome SimulatedBoard::takeInput(int link, const Bytes &wire)
{
    std::lock_guard lock(m_mutex);
    Outcome outcome;
    Bytes &pending = m_pending[link];
    for (auto b : wire)
        pending.push_back(unscramble(b, m_key));
    std::size_t at = 0;
    while (at < pending.size()) {
        bool known = true;
        // Looked up again for each record, because a command in this same input may have started a
        // download and the end byte may finish it.
        if (const auto download = m_downloads.find(link); download != m_downloads.end()) {
            // A download is job records up to the end byte, kept, not carried out.
            const std::size_t n
                    = job::recordLength(pending.data() + at, pending.size() - at, &known);
            if (n == 0 || at + n > pending.size())
                break;
            Bytes &bytes = download->second.job;
            bytes.insert(bytes.end(), pending.begin() + at, pending.begin() + at + n);
            // The byte must stand as a record of its own; the same value inside a longer record
            // does not end the download.
            const bool end = known && n == 1 && pending[at] == job::EndByte;
            at += n;
            if (end) {
                // The finished job gets the lowest free number: with 0 and 2 taken it becomes 1.
                std::uint8_t number = 0;
                while (m_documents.count(number))
                    ++number;
                m_documents[number] = std::move(download->second);
                m_downloaded.insert(number);
                m_downloads.erase(download);
            }
            continue;
        }
        const std::size_t n = frameLength(pending.data() + at, pending.size() - at, &known);
        if (n == 0 || at + n > pending.size())
            break;
        Command command{Bytes(pending.begin() + at, pending.begin() + at + n), known};
        at += n;
        m_commands.push_back(command);
        m_takenCommands.emplace_back(++m_stamp, command.bytes);
        // The size of the log tells whether this command really added a register read. A handler
        // can answer the same code without logging one, and the last entry would then belong to an
        // earlier command.
        const std::size_t accessesBefore = m_registerLog.size();
        auto reply = answer(link, command);
        if (reply && command.code() == 0xDA00 && m_registerLog.size() > accessesBefore
            && m_registerLog.back().kind == RegisterAccess::Read)
            m_answeredReads.push_back(
                    {m_stamp, m_registerLog.back().address, m_registerLog.back().value});
        // Tested after answer has run, so the command has had its effect even when its reply is
        // withheld.
        if (!reply || m_silent)
            continue;
        if (m_dropReplies > 0) {
            --m_dropReplies;
            continue;
        }
        if (chaosDraw(m_chaos.loss))
            continue;
        std::chrono::milliseconds delay = m_delay;
        if (!m_nextDelays.empty()) {
            delay = m_nextDelays.front();
            m_nextDelays.erase(m_nextDelays.begin());
        }
        bool overtaken = false;
        // An ordered late reply goes before the random ones, and its delay replaces the one chosen
        // above.
        if (!m_overtakenDelays.empty()) {
            delay = m_overtakenDelays.front();
            m_overtakenDelays.erase(m_overtakenDelays.begin());
            overtaken = true;
        } else if (chaosDraw(m_chaos.late)) {
            delay = m_chaos.lateBy;
            overtaken = true;
        } else if (chaosDraw(m_chaos.reordering)) {
            delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(1, 30)(m_random));
            overtaken = true;
        }
        // Held until released: longer than any test waits.
        if (m_holding && !overtaken)
            delay = std::chrono::hours(1);
        if (chaosDraw(m_chaos.duplication)) {
            m_repeatCopies = 1;
            // The copy comes either 1 to 10 ms behind or, half of the time, between 11 ms and
            // copyLateBy. The test for more than 10 keeps the lower bound from exceeding the upper
            // one.
            const bool held = m_chaos.copyLateBy.count() > 10 && chaosDraw(0.5);
            m_repeatGap = std::chrono::milliseconds(std::uniform_int_distribution<int>(
                    held ? 11 : 1, held ? int(m_chaos.copyLateBy.count()) : 10)(m_random));
        }
        // Counted here, under the same lock as the delay, so that no answer sent at once is
        // ever seen as held, not even between being made and being sent.
        if (delay.count() > 0)
            ++m_answersHeld;
        Reply first{finishReply(std::move(*reply)), delay, overtaken};
        // Copied before the reply is moved away. The copies repeat the finished bytes, so a cut or
        // a wrong address shows in them too.
        const Bytes wire = first.wire;
        outcome.replies.push_back(std::move(first));
        for (int copy = 1; copy <= m_repeatCopies; ++copy) {
            ++m_answersHeld;
            // With a delay of 20 ms, two copies and a gap of 5 ms, the answer leaves at 20 and the
            // copies at 25 and 30.
            outcome.replies.push_back({wire, delay + copy * m_repeatGap, overtaken});
        }
        m_repeatCopies = 0;
    }
    // Keeps the incomplete rest for the next input on this link.
    pending.erase(pending.begin(), pending.begin() + at);
    m_changed.notify_all();
    return outcome;
}

std::optional<Bytes> SimulatedBoard::answer(int link, const Command &command)
{
    // The board holds its job from a pause until a resume or a stop, whoever answers.
    if (command.known
        && (command.code() == 0xD802 || command.code() == 0xD803 || command.code() == 0xD801)) {
        // Worked on as unsigned bits and stored back as the signed register value. This happens
        // before the handler lookup, so a test's own handler for these codes does not stop the
        // status from changing.
        auto status = static_cast<std::uint32_t>(m_registers[vexmo::RegisterStatus]);
        status = command.code() == 0xD802 ? status | vexmo::StatusHolding
                                          : status & ~vexmo::StatusHolding;
        m_registers[vexmo::RegisterStatus] = static_cast<std::int32_t>(status);
    }
    if (const auto it = m_handlers.find(command.code()); it != m_handlers.end())
        return it->second(command);
    if (!command.bytes.empty() && (command.bytes[0] == 0xE5 || command.bytes[0] == 0xE8)) {
        return answerDocument(link, command);
    }
    if (command.bytes.size() == 4 && command.bytes[0] == vexmo::CodeRegister
        && command.bytes[1] == vexmo::CodeRegisterRead) {
        const std::uint16_t address = addressFromGroups(command.bytes.data() + 2);
        std::uint16_t echoed = address;
        // Only the echoed address is wrong; the value that follows is still that of the register
        // asked for.
        if (m_wrongAddressCount > 0) {
            --m_wrongAddressCount;
            echoed = static_cast<std::uint16_t>(address + 1);
        } else if (m_garbled.count(address)) {
            echoed = static_cast<std::uint16_t>(address + 1);
        }
        Bytes reply{vexmo::CodeRegister, vexmo::CodeRegisterWrite};
        const Bytes head = addressGroups(echoed);
        reply.insert(reply.end(), head.begin(), head.end());
        // Text goes before a number stored at the same address. It is sent as it stands, and the
        // log records 0 as its value.
        if (const auto text = m_stringRegisters.find(address); text != m_stringRegisters.end()) {
            reply.insert(reply.end(), text->second.begin(), text->second.end());
            m_registerLog.push_back({RegisterAccess::Read, address, 0, true});
            return reply;
        }
        // The test for presence avoids creating an entry, so reading an unset register does not
        // make registerValue report one.
        const auto value = m_registers.count(address) ? m_registers[address] : 0;
        const Bytes groups = valueGroups(value);
        reply.insert(reply.end(), groups.begin(), groups.end());
        m_registerLog.push_back({RegisterAccess::Read, address, value, true});
        return reply;
    }
    if (command.bytes.size() == 14 && command.bytes[0] == vexmo::CodeRegister
        && command.bytes[1] == vexmo::CodeRegisterWrite) {
        const std::uint16_t address = addressFromGroups(command.bytes.data() + 2);
        const std::int32_t first = valueFromGroups(command.bytes.data() + 4);
        const std::int32_t second = valueFromGroups(command.bytes.data() + 9);
        // Logged whether or not the two copies of the value agree, with the last field telling
        // which. The register changes only if they do, and a write gets no reply.
        m_registerLog.push_back({RegisterAccess::Write, address, first, first == second});
        if (first == second)
            m_registers[address] = first;
        return std::nullopt;
    }
    return std::nullopt;
}

// Lists, reads, names, deletes and receives stored documents. The byte positions are within bounds
// because frameLength has given each of these codes its full length.
std::optional<Bytes> SimulatedBoard::answerDocument(int link, const Command &command)
{
    const Bytes &b = command.bytes;
    switch (command.code()) {
    case 0xE500: {
        const auto it = m_documents.find(b[2]);
        // A missing document has 0 pages, while an existing one has at least 1, so the count also
        // tells whether the number is taken.
        const auto pages = it == m_documents.end() ? 0 : documentPages(it->second).size();
        Bytes reply{0xE5, 0x00, b[2]};
        const Bytes count = valueGroups(static_cast<std::int32_t>(pages));
        reply.insert(reply.end(), count.begin(), count.end());
        return reply;
    }
    case 0xE501: {
        const auto it = m_documents.find(b[2]);
        if (it == m_documents.end())
            return std::nullopt;
        // A negative page number becomes a huge unsigned one and fails the range test below.
        const auto page = static_cast<std::uint32_t>(valueFromGroups(b.data() + 3));
        const auto pages = documentPages(it->second);
        if (page >= pages.size())
            return std::nullopt;
        return documentPage(b[2], page, pages[page]);
    }
    case 0xE801: {
        const std::uint16_t number = addressFromGroups(b.data() + 2);
        Bytes reply{0xE8, 0x01, b[2], b[3]};
        // Documents are numbered by one byte, so a larger number cannot exist and must not be cut
        // down to one that does. The reply then ends after the number, as it does for a missing
        // document.
        if (number <= 0xFF) {
            if (const auto it = m_documents.find(static_cast<std::uint8_t>(number));
                it != m_documents.end())
                reply.insert(reply.end(), it->second.name.begin(), it->second.name.end());
        }
        return reply;
    }
    case 0xE800: {
        const std::uint16_t number = addressFromGroups(b.data() + 2);
        // The number comes twice and both must agree before anything is deleted.
        if (number == addressFromGroups(b.data() + 4) && number <= 0xFF) {
            m_documents.erase(static_cast<std::uint8_t>(number));
            m_downloaded.erase(static_cast<std::uint8_t>(number));
        }
        return std::nullopt;
    }
    case 0xE802:
        // The name lies between the four lead bytes and the closing zero. From the next byte on,
        // takeInput treats this link's input as job records, until the end byte.
        m_downloads[link] = Document{std::string(b.begin() + 4, b.end() - 1), {}};
        return std::nullopt;
    }
    return std::nullopt;
}

void SimulatedBoard::setDocument(std::uint8_t number, const Document &document)
{
    std::lock_guard lock(m_mutex);
    m_documents[number] = document;
    // A document placed by a test may be broken on purpose, so it is taken out of the destructor's
    // check.
    m_downloaded.erase(number);
}

std::map<std::uint8_t, Document> SimulatedBoard::documents() const
{
    std::lock_guard lock(m_mutex);
    return m_documents;
}

Bytes documentPage(std::uint8_t document, std::uint32_t page, const Bytes &data)
{
    Bytes reply{0xE5, 0x01, document};
    const Bytes number = valueGroups(static_cast<std::int32_t>(page));
    reply.insert(reply.end(), number.begin(), number.end());
    // The data field has a fixed size: short data is padded with zeros and longer data is cut.
    Bytes field(2112, 0);
    std::copy(data.begin(), data.begin() + std::min<std::size_t>(data.size(), 2112), field.begin());
    std::uint16_t sum = 0;
    for (auto byte : field)
        sum = static_cast<std::uint16_t>(sum + byte);
    reply.insert(reply.end(), field.begin(), field.end());
    reply.push_back(static_cast<std::uint8_t>(sum >> 8));
    reply.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    return reply;
}

// Name, a zero byte and the job form one run that is cut into pages of 2112 bytes. A name of 3
// letters and a job of 4220 bytes make 4224, exactly two pages; one byte more makes a third page
// of 1 byte.
std::vector<Bytes> documentPages(const Document &document)
{
    Bytes content(document.name.begin(), document.name.end());
    content.push_back(0);
    content.insert(content.end(), document.job.begin(), document.job.end());
    std::vector<Bytes> pages;
    for (std::size_t at = 0; at < content.size(); at += 2112) {
        const std::size_t n = std::min<std::size_t>(2112, content.size() - at);
        pages.emplace_back(content.begin() + static_cast<std::ptrdiff_t>(at),
                           content.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    return pages;
}

// The caller must hold m_mutex. The cut is made on the plain bytes, and the key is the one in
// force now, not the one at the time of sending.
Bytes SimulatedBoard::finishReply(Bytes plain)
{
    if (m_truncateCount > 0) {
        --m_truncateCount;
        if (plain.size() > m_truncateTo)
            plain.resize(m_truncateTo);
    }
    return scrambled(plain, m_key);
}

} // namespace boardsim

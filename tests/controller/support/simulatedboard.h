#pragma once

#include "wire.h"

#include <protocolconstants.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace boardsim {

// One command as the board framed it from its input, unscrambled.
struct Command
{
    Bytes bytes;
    bool known = true; // false: a byte the board has no command for
    std::uint16_t code() const
    {
        return bytes.size() >= 2 ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]) : 0;
    }
};

// A document in the board's memory: its name and its job bytes, unscrambled.
struct Document
{
    std::string name;
    Bytes job;
    bool operator==(const Document &) const = default;
};

// Bytes of a document page as the board sends them before scrambling: the head, data (at most
// 2112 bytes, zero-filled) and the 16-bit sum of the data.
Bytes documentPage(std::uint8_t document, std::uint32_t page, const Bytes &data);
// The data of a document's pages: the name, a zero byte and the job, cut into pages of 2112.
std::vector<Bytes> documentPages(const Document &document);

struct RegisterAccess
{
    enum Kind { Read, Write };
    Kind kind = Read;
    std::uint16_t address = 0;
    std::int32_t value = 0;  // written value, or the value answered
    bool copiesAgree = true; // a write carries its value twice
    bool operator==(const RegisterAccess &) const = default;
};

// A Kestro controller board for tests, on its own thread, reachable like a real one:
// - over UDP on loopback (each datagram acknowledged by a one-byte datagram, replies split into
//   datagrams of at most 1472 bytes),
// - as a virtual FTDI device: a Unix stream socket that the library's virtual FTDI back end
//   connects to (VEXMO_FTDI_VIRTUAL_DEVICES),
// - on a COM port: a pseudo-terminal whose device path the library maps "COM<n>" to.
// It keeps a register map and string registers (the status word's bit 1 set from a pause to the
// next resume or stop), answers register reads, applies register writes,
// keeps documents (page reads, names, downloads, deletion), frames job records and firmware
// upgrade streams, records everything it receives, and injects faults on request. Commands the
// board does not answer are recorded; setHandler() answers them. All calls are thread-safe;
// handlers run on the board's thread and may call the board.
class SimulatedBoard
{
public:
    // Builds the answer to one command; nothing answered when it returns nullopt.
    using Handler = std::function<std::optional<Bytes>(const Command &)>;

    explicit SimulatedBoard(std::uint8_t keyByte = vexmo::KeyByte1,
                            std::uint16_t model = vexmo::BoardModelCardType1);
    ~SimulatedBoard();
    SimulatedBoard(const SimulatedBoard &) = delete;
    SimulatedBoard &operator=(const SimulatedBoard &) = delete;

    // Links; each is started once and returns where it is reached.
    std::uint16_t listenUdp(const std::string &address = "127.0.0.1"); // the board's port
    std::string attachVirtualFtdi(const std::string &socketPath);      // the socket path
    std::string openComPort();                                         // the device path
    // Line settings of the COM port as the library left them.
    struct ComSettings
    {
        unsigned baud = 0;
        int dataBits = 0;
        int stopBits = 0;
        bool parity = false;
        bool hardwareFlowControl = false;
        bool softwareFlowControl = false;
    };
    ComSettings comSettings() const;

    // Board state.
    std::uint8_t keyByte() const;
    void setKeyByte(std::uint8_t key);
    void setRegister(std::uint16_t address, std::int32_t value);
    std::optional<std::int32_t> registerValue(std::uint16_t address) const;
    void setStringRegister(std::uint16_t address, const Bytes &text);
    // The board model register with its two halves.
    void setModelWord(std::uint16_t low, std::uint16_t high);
    // Documents by number. The board answers page counts, pages and names from them, deletes
    // them, and keeps a download (the job bytes after a download command, up to the end byte)
    // under the lowest free number.
    void setDocument(std::uint8_t number, const Document &document);
    std::map<std::uint8_t, Document> documents() const;
    // Documents that came by download and are still kept but are no whole job (framed whole,
    // ended, their checksum record matching): a piece taken twice, or a download cut short. The
    // board's teardown fails the test on any.
    std::vector<std::uint8_t> brokenDownloads() const;
    // Answers commands of code (first two bytes) through handler in place of the board's own.
    void setHandler(std::uint16_t code, Handler handler);

    // Faults.
    void dropAcks(int packets);                  // the next packets are lost: no acknowledgement
    void nakPackets(int packets);                // the next packets are answered "send again"
    void ackWith(std::uint8_t ack, int packets); // the next packets get this acknowledgement
    void delayReplies(std::chrono::milliseconds delay); // answers leave this much later
    // Acknowledgements leave this much later, in the order of their packets, until set to 0.
    void delayAcks(std::chrono::milliseconds delay);
    // The next answer leaves this much later (after delayReplies' delay for the rest). The board
    // answers in order: every answer after a held one waits behind it.
    void delayNextReply(std::chrono::milliseconds delay);
    void dropReplies(int replies);                        // the next answers are lost on the way
    void duplicateAcks(int packets);                      // the next packets are acknowledged twice
    void truncateReplies(std::size_t bytes, int replies); // the next answers are cut short
    void echoWrongAddress(int replies); // the next register answers name another register
    // Every read of this register is answered naming another one, as a board that lacks it.
    void garbleReadsOf(std::uint16_t address);
    // What becomes of a UDP datagram on its way to the board and of the board's acknowledgement
    // on the way back: taken, lost, repeated by the network (the board takes it twice), or taken
    // with its acknowledgement lost.
    // LoseStrayAck: lost, while a late copy of an earlier "accepted" comes back as if its own.
    enum class PacketFate { Deliver, Lose, Repeat, LoseAck, LoseStrayAck };
    // Asked for every datagram from the library, with whether a download is under way on UDP; on
    // the board's thread, so it may call the board (and raise the library's abort).
    using PacketFateHook = std::function<PacketFate(const Bytes &datagram, bool downloading)>;
    void setPacketFate(PacketFateHook hook);
    // Answers wait at the board from holdAnswers() on, however long, until releaseAnswers()
    // sends every answer waiting (delayed ones too) at once, in order.
    void holdAnswers();
    void releaseAnswers();
    void setSilent(bool silent);          // commands are taken and acknowledged, never answered
    void setInputStalled(bool stalled);   // the board stops taking bytes from its links
    void sendUnasked(const Bytes &plain); // an answer nobody asked for, to whoever spoke last
    void unplug();                        // every link goes away
    // Answers leave in pieces of pieceBytes (on the network: each datagram) with gap between
    // them, as a loaded line or USB bridge hands them on; 0 bytes: whole again.
    void splitAnswers(std::size_t pieceBytes, std::chrono::milliseconds gap);
    // The next answer leaves copies more times, gap apart, after the answer itself.
    void repeatNextAnswer(int copies, std::chrono::milliseconds gap);
    // The next answer leaves this much later, and the answers after it overtake it.
    void delayNextReplyOutOfOrder(std::chrono::milliseconds delay);
    // The next accepted packet's acknowledgement comes copies more times, gap, 2 gap, ... late.
    void repeatNextAck(int copies, std::chrono::milliseconds gap);

    // Chaos on every link, each case drawn at random from seed for every answer, packet and
    // acknowledgement: lost on the way, repeated a few ms later (or, with copyLateBy, half the
    // time anything up to copyLateBy later), overtaken by the answers after it, or held past
    // the time-out (lateBy). On a byte stream an answer is lost, repeated or held whole; on the
    // network so is a packet (never taken) or its acknowledgement.
    struct Chaos
    {
        double loss = 0;
        double duplication = 0;
        double reordering = 0;
        double late = 0;
        std::chrono::milliseconds lateBy{6000};
        std::chrono::milliseconds copyLateBy{0};
        std::uint32_t seed = 1;
    };
    void setChaos(const Chaos &chaos); // all zero: none
    enum class AckFate { Sent, Lost, Twice };
    // What becomes of the acknowledgement of a packet just accepted.
    AckFate chaosAckFate();

    // Stamps, never cleared, so that a test can tell whose answer a caller got: stamp() before a
    // call, then whether the board answered a read of address with value, or took command (an
    // accepted packet, or bytes framed from a stream), for a request it received after it.
    std::uint64_t stamp() const;
    bool answeredReadSince(std::uint64_t stamp, std::uint16_t address, std::int32_t value) const;
    bool tookCommandSince(std::uint64_t stamp, const Bytes &command) const;
    // The same, waiting for bytes still on their way over a byte stream.
    bool waitForCommandSince(std::uint64_t stamp, const Bytes &command,
                             std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // Records.
    std::vector<Bytes> datagrams() const;  // UDP datagrams as received (sum, then payload)
    std::vector<Command> commands() const; // every command, in order, from every link
    std::vector<RegisterAccess> registerLog() const;
    std::vector<std::size_t> replyDatagramSizes() const; // sizes of the answer datagrams sent
    std::size_t streamBytesReceived() const;             // bytes taken from the FTDI and COM links
    void clearRecords();
    bool waitForCommands(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    bool waitForDatagrams(std::size_t count,
                          std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Answers sent so far (an answer split into datagrams counts once).
    std::size_t answersSent() const;
    // Answers held back by delayReplies and not sent yet. Answers sent at once never count,
    // so once one is held, every answer made before it has been sent.
    std::size_t answersPending() const;
    // Acknowledgements sent so far, of every kind.
    std::size_t acksSent() const;
    // Second acknowledgements of duplicateAcks, and late copies of repeatNextAck, that have left
    // the board (counted once sent).
    std::size_t duplicatesSent() const;
    bool waitForDuplicatesSent(std::size_t count,
                               std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    bool waitForAnswersSent(std::size_t count,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    bool waitForStreamBytes(std::size_t count,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

    class Links;

private:
    friend class Links;
    // Called by the links on the board's thread.
    struct Reply
    {
        Bytes wire; // scrambled
        std::chrono::milliseconds delay{0};
        bool overtaken = false; // later answers leave before it
    };
    struct Outcome
    {
        std::vector<Reply> replies; // in order
    };
    Outcome takeInput(int link, const Bytes &wire);
    std::optional<Bytes> answer(int link, const Command &command);
    std::optional<Bytes> answerDocument(int link, const Command &command);
    Bytes finishReply(Bytes plain);
    void noteStreamBytes(std::size_t n);
    void noteAnswerSent(bool held);
    void noteReplyDatagram(std::size_t size);
    void noteAckSent();
    void noteDuplicateSent();
    enum class PacketVerdict { Accept, Resend, Drop, Odd };
    // twice: the acknowledgement leaves a second time.
    PacketVerdict judgePacket(const Bytes &datagram, std::uint8_t *oddAck, bool *twice);
    std::chrono::milliseconds ackDelay() const;
    bool inputStalled() const;
    struct Split
    {
        std::size_t pieceBytes = 0;
        std::chrono::milliseconds gap{0};
    };
    Split answerSplit() const;
    // The late copies the acknowledgement of a packet just accepted gets: count and gap.
    std::pair<int, std::chrono::milliseconds> takeAckRepeat();

    template<typename Predicate>
    bool waitUntil(std::chrono::milliseconds timeout, Predicate predicate) const
    {
        std::unique_lock<std::recursive_mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, predicate);
    }

    mutable std::recursive_mutex m_mutex;
    mutable std::condition_variable_any m_changed;
    std::uint8_t m_key;
    std::map<std::uint16_t, std::int32_t> m_registers;
    std::map<std::uint16_t, Bytes> m_stringRegisters;
    std::map<std::uint16_t, Handler> m_handlers;
    std::map<int, Bytes> m_pending; // unframed input by link
    std::map<std::uint8_t, Document> m_documents;
    std::map<int, Document> m_downloads; // downloads under way, by link
    std::set<std::uint8_t> m_downloaded; // documents kept from a download
    PacketFateHook m_packetFate;
    PacketFate packetFate(const Bytes &datagram);

    int m_dropAcks = 0;
    int m_nakPackets = 0;
    std::uint8_t m_oddAck = 0;
    int m_oddAckPackets = 0;
    std::chrono::milliseconds m_delay{0};
    std::chrono::milliseconds m_ackDelay{0};
    std::vector<std::chrono::milliseconds> m_nextDelays; // for the next answers, in order
    int m_dropReplies = 0;
    int m_duplicateAcks = 0;
    std::size_t m_duplicatesSent = 0;
    std::size_t m_truncateTo = 0;
    int m_truncateCount = 0;
    int m_wrongAddressCount = 0;
    std::set<std::uint16_t> m_garbled;
    bool m_silent = false;
    bool m_holding = false;
    bool m_stalled = false;
    Split m_split;
    int m_repeatCopies = 0;
    Chaos m_chaos;
    std::mt19937 m_random;
    bool chaosDraw(double probability);
    int m_ackCopies = 0;
    std::chrono::milliseconds m_ackCopyGap{0};
    std::chrono::milliseconds m_repeatGap{0};
    std::vector<std::chrono::milliseconds> m_overtakenDelays;
    struct AnsweredRead
    {
        std::uint64_t stamp;
        std::uint16_t address;
        std::int32_t value;
    };
    std::uint64_t m_stamp = 0;
    std::vector<AnsweredRead> m_answeredReads;
    std::vector<std::pair<std::uint64_t, Bytes>> m_takenCommands;

    std::vector<Bytes> m_datagrams;
    std::vector<Command> m_commands;
    std::vector<RegisterAccess> m_registerLog;
    std::vector<std::size_t> m_replyDatagramSizes;
    std::size_t m_streamBytes = 0;
    std::size_t m_answersSent = 0;
    std::size_t m_answersHeld = 0;
    std::size_t m_acksSent = 0;

    std::unique_ptr<Links> m_links;
};

} // namespace boardsim

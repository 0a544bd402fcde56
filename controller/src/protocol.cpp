#include "protocol.h"

#include "abort.h"
#include "commmanager.h"
#include "protocolconstants.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace vexmo {

namespace {

std::uint8_t g_keyByte = KeyByte1;

std::uint8_t swapEndBits(std::uint8_t b)
{
    return static_cast<std::uint8_t>((b & 0x7E) | ((b & 0x01) << 7) | ((b & 0x80) >> 7));
}

void addressGroups(std::uint16_t address, std::uint8_t *out)
{
    out[0] = static_cast<std::uint8_t>((address >> 7) & 0x7F);
    out[1] = static_cast<std::uint8_t>(address & 0x7F);
}

bool headMatches(const std::uint8_t *reply, std::uint16_t address)
{
    const auto echoed = static_cast<std::uint16_t>(reply[2] * 128 + reply[3]);
    return reply[0] == CodeRegister && reply[1] == CodeRegisterWrite && echoed == address;
}

void noteRegisterAsked(std::uint16_t address);

// The read request of a register, sent as SendRequest does.
RequestSent sendRegisterRequest(std::uint16_t address, std::uint32_t replyLength)
{
    noteRegisterAsked(address);
    std::uint8_t request[4] = {CodeRegister, CodeRegisterRead, 0, 0};
    addressGroups(address, request + 2);
    return SendRequest(request, sizeof request, replyLength);
}

constexpr std::uint32_t RegisterReplySize = 9;

// Registers that only report (counters, the document count, the board model) and that the
// program reads seldom or never while a job runs: each resynchronising exchange reads the one
// read longest ago, so that its answer is no late answer to an earlier request.
constexpr std::uint16_t ProbeRegisters[]
        = {0x201, 0x202, 0x203, 0x205, 0x208, 0x211, 0x223, 0x233, 0x243, 0x253, 0x2FE};
using Clock = std::chrono::steady_clock;
Clock::time_point g_probeAsked[std::size(ProbeRegisters)] = {};

bool g_inStep = true;
// The link that went out of step.
std::string g_outOfStepLink;

void noteRegisterAsked(std::uint16_t address)
{
    for (std::size_t i = 0; i < std::size(ProbeRegisters); ++i) {
        if (ProbeRegisters[i] == address)
            g_probeAsked[i] = Clock::now();
    }
}

std::uint16_t pickProbeRegister()
{
    std::size_t oldest = 0;
    for (std::size_t i = 1; i < std::size(ProbeRegisters); ++i) {
        if (g_probeAsked[i] < g_probeAsked[oldest])
            oldest = i;
    }
    return ProbeRegisters[oldest];
}

// Where in bytes (unscrambled) the answer to a read of address ends, or 0 when it is not there.
std::size_t registerAnswerEnd(const std::vector<std::uint8_t> &bytes, std::uint16_t address)
{
    for (std::size_t at = 0; at + RegisterReplySize <= bytes.size(); ++at) {
        if (!headMatches(bytes.data() + at, address))
            continue;
        // A value travels in 7-bit groups.
        if (std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + RegisterReplySize),
                        [](std::uint8_t b) { return b < 0x80; }))
            return at + RegisterReplySize;
    }
    return 0;
}

// How long the network must stay quiet before the reconnection takes it as drained.
constexpr std::uint32_t DrainQuietMs = 100;

} // namespace

std::uint8_t CurrentKeyByte()
{
    return g_keyByte;
}

void SetKeyByte(std::uint8_t key)
{
    g_keyByte = key;
}

std::uint8_t ScrambleByteWithKey(std::uint8_t b, std::uint8_t key)
{
    return static_cast<std::uint8_t>((swapEndBits(b) ^ key) + 1);
}

std::uint8_t UnscrambleByteWithKey(std::uint8_t b, std::uint8_t key)
{
    return swapEndBits(static_cast<std::uint8_t>(static_cast<std::uint8_t>(b - 1) ^ key));
}

std::uint8_t ScrambleByte(std::uint8_t b)
{
    return ScrambleByteWithKey(b, g_keyByte);
}

std::uint8_t UnscrambleByte(std::uint8_t b)
{
    return UnscrambleByteWithKey(b, g_keyByte);
}

void EncodeValue7Bit(std::int32_t value, std::uint8_t groups[5])
{
    for (int i = 0; i < 5; ++i)
        groups[i] = static_cast<std::uint8_t>((value >> (7 * i)) & 0x7F);
}

std::int32_t DecodeValue7Bit(const std::uint8_t groups[5])
{
    std::uint32_t value = 0;
    for (int i = 0; i < 5; ++i)
        value += static_cast<std::uint32_t>(groups[i]) << (7 * (4 - i));
    return static_cast<std::int32_t>(value);
}

namespace {

std::uint16_t scrambleAndWrite(std::uint8_t *bytes, std::uint32_t length,
                               std::uint16_t (*write)(const std::uint8_t *, std::uint32_t))
{
    if (!bytes && length != 0)
        return 1;
    for (std::uint32_t i = 0; i < length; ++i)
        bytes[i] = ScrambleByte(bytes[i]);
    return write(bytes, length);
}

} // namespace

std::uint16_t SendCommand(std::uint8_t *bytes, std::uint32_t length)
{
    return scrambleAndWrite(bytes, length, &WriteAll);
}

std::uint16_t SendUrgentCommand(std::uint8_t *bytes, std::uint32_t length)
{
    return scrambleAndWrite(bytes, length, &WriteAllUrgent);
}

void NoteRequestCut(std::uint32_t replyLength)
{
    if (Comm *transport = CommManager::instance().Transport())
        transport->NoteRequestCut(replyLength);
}

void MarkLinkOutOfStep()
{
    g_inStep = false;
    const Comm *transport = CommManager::instance().Transport();
    g_outOfStepLink = transport ? transport->LinkName() : std::string();
}

bool LinkInStep()
{
    return g_inStep;
}

namespace {

class ResyncSends
{
public:
    explicit ResyncSends(Comm &transport)
        : m_transport(transport)
    {
        m_transport.SetResyncing(true);
    }
    ~ResyncSends() { m_transport.SetResyncing(false); }
    ResyncSends(const ResyncSends &) = delete;
    ResyncSends &operator=(const ResyncSends &) = delete;

private:
    Comm &m_transport;
};

// Drops what comes until the answer to the read of probe, within one time-out; on a byte
// stream the bytes after it are the next request's and are put back for its read.
bool awaitProbeAnswer(Comm &transport, std::uint16_t probe)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(transport.Timeout());
    const bool datagrams = transport.KeepsDatagrams();
    std::vector<std::uint8_t> raw;
    std::vector<std::uint8_t> seen;
    std::vector<std::uint8_t> piece(ReplyBlockSize + 1);
    for (;;) {
        const std::uint32_t n = transport.ReadAny(
                piece.data(), static_cast<std::uint32_t>(piece.size()), deadline);
        if (n == 0) {
            if (!RepliesAborted() && Clock::now() >= deadline && transport.ClosesOnTimeOut())
                transport.Close();
            return false;
        }
        // A datagram is one answer whole; on a byte stream an answer may come in pieces.
        if (datagrams) {
            raw.clear();
            seen.clear();
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            raw.push_back(piece[i]);
            seen.push_back(UnscrambleByte(piece[i]));
        }
        if (const std::size_t end = registerAnswerEnd(seen, probe); end > 0) {
            transport.ForgetOwed();
            CommManager::instance().PutBack(raw.data() + end,
                                            static_cast<std::uint32_t>(raw.size() - end));
            g_inStep = true;
            return true;
        }
        if (seen.size() >= RegisterReplySize) {
            const auto keep = static_cast<std::ptrdiff_t>(RegisterReplySize - 1);
            raw.erase(raw.begin(), raw.end() - keep);
            seen.erase(seen.begin(), seen.end() - keep);
        }
    }
}

} // namespace

RequestSent SendRequest(std::uint8_t *bytes, std::uint32_t length, std::uint32_t replyLength)
{
    CommManager &manager = CommManager::instance();
    // Bytes left over from the last exchange were never asked for.
    if (manager.DropPutBack())
        MarkLinkOutOfStep();
    Comm *transport = manager.Transport();
    // Another board, or another port, owes nothing.
    if (!g_inStep && transport && transport->IsOpen() && transport->LinkName() != g_outOfStepLink) {
        transport->ForgetOwed();
        g_inStep = true;
    }
    // What waits before the request leaves answers nothing asked now: a repeated answer, or a
    // late one that came after the answers it was owed before.
    if (transport && transport->IsOpen() && transport->DropWaiting())
        MarkLinkOutOfStep();
    if (g_inStep || !transport || !transport->IsOpen()) {
        if (SendCommand(bytes, length) == 0)
            return RequestSent::InStep;
        NoteRequestCut(replyLength);
        MarkLinkOutOfStep();
        return RequestSent::Failed;
    }
    // The probe and the request leave together, so that bringing the link in step costs no
    // round trip of its own: the board answers both in order.
    const std::uint16_t probe = pickProbeRegister();
    noteRegisterAsked(probe);
    std::uint8_t request[4] = {CodeRegister, CodeRegisterRead, 0, 0};
    addressGroups(probe, request + 2);
    const ResyncSends resync(*transport);
    if (SendCommand(request, sizeof request) != 0) {
        NoteRequestCut(RegisterReplySize);
        return RequestSent::Failed;
    }
    if (SendCommand(bytes, length) != 0) {
        NoteRequestCut(replyLength);
        return RequestSent::Failed;
    }
    return awaitProbeAnswer(*transport, probe) ? RequestSent::InStep : RequestSent::OutOfStep;
}

std::uint16_t SendConfirmedCommand(std::uint8_t *bytes, std::uint32_t length,
                                   const CommandEffect &effect)
{
    if (SendCommand(bytes, length) != 0)
        return 1;
    Comm *transport = CommManager::instance().Transport();
    Comm::AckTally before;
    const bool acknowledged = transport && transport->TallyAcks(&before);
    const auto deadline = Clock::now()
                          + std::chrono::milliseconds(transport ? transport->Timeout()
                                                                : Comm::DefaultTimeoutMs);
    // The board takes commands in order: its answer to a read sent after the command shows
    // what the command did. A lost packet answered by a stray acknowledgement, a refusal, or a
    // byte the board never framed all leave the register as it was.
    std::int32_t value = 0;
    if (ReadRegister(effect.address, &value) != 0)
        return 1;
    const bool effective = (static_cast<std::uint32_t>(value) & effect.mask) == effect.expected;
    if (!acknowledged)
        return effective ? 0 : 1;
    Comm::AckTally after;
    // A slow board acknowledges the read's packets after it answered the first of them.
    std::uint8_t piece[ReplyBlockSize + 1];
    while (CommManager::instance().Transport() == transport && transport->TallyAcks(&after)
           && after.acks - before.acks < after.packets - before.packets) {
        if (Clock::now() >= deadline)
            break;
        const std::uint32_t n = transport->ReadAny(piece, sizeof piece, deadline);
        if (n == 0)
            break;
        // The answer to a send again of the read: nobody waits for it.
        if (n > 1)
            MarkLinkOutOfStep();
    }
    // From the command's acknowledgement on, every one should be the read's own, one a packet:
    // anything else came astray, and the next request brings the link in step first.
    if (CommManager::instance().Transport() != transport || !transport->TallyAcks(&after)
        || after.refusals != before.refusals
        || after.acks - before.acks != after.packets - before.packets)
        MarkLinkOutOfStep();
    return effective ? 0 : 1;
}

namespace {

// Answers that may still be on their way: the late answer to a read that ended without it, or a
// copy of one taken. Until then, a read of the same thing is bracketed.
struct StaleRisk
{
    std::uint64_t key;
    Clock::time_point until;
};
std::vector<StaleRisk> g_staleRisks;
// The link they were noted on: late bytes still come on it after a reopen, never on another.
std::string g_staleRiskLink;

std::string currentLinkName()
{
    const Comm *transport = CommManager::instance().Transport();
    return transport ? transport->LinkName() : std::string();
}

void noteStaleRisk(std::uint64_t key, std::chrono::milliseconds span)
{
    const std::string link = currentLinkName();
    if (link != g_staleRiskLink) {
        g_staleRisks.clear();
        g_staleRiskLink = link;
    }
    const auto until = Clock::now() + span;
    for (StaleRisk &risk : g_staleRisks) {
        if (risk.key == key) {
            risk.until = std::max(risk.until, until);
            return;
        }
    }
    g_staleRisks.push_back({key, until});
}

std::chrono::milliseconds timeoutSpan()
{
    const Comm *transport = CommManager::instance().Transport();
    return std::chrono::milliseconds(transport ? transport->Timeout() : Comm::DefaultTimeoutMs);
}

// A repeated answer mostly comes within a few milliseconds of its original: a read of what was
// answered last waits that long after it, so that the copy waits on the link and is dropped
// before the request leaves, and the bracket after it has nothing to send again.
constexpr std::chrono::milliseconds RepeatWindow{50};
std::uint64_t g_lastAnswered = 0;
bool g_anyAnswered = false;
Clock::time_point g_lastAnsweredAt;

// Whether an answer of a register passes for an answer of another register: the 7-bit groups
// of its value.
bool sevenBit(const std::vector<std::uint8_t> &bytes, std::size_t from, std::size_t to)
{
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                       bytes.begin() + static_cast<std::ptrdiff_t>(to),
                       [](std::uint8_t b) { return b < 0x80; });
}

// Where an answer of pattern that starts at at in bytes (unscrambled) ends: 0 when none starts
// there, NotYet when one may start there but has not wholly come.
constexpr std::size_t NotYet = static_cast<std::size_t>(-1);
std::size_t answerEnd(const std::vector<std::uint8_t> &bytes, std::size_t at,
                      const AnswerPattern &pattern)
{
    const std::size_t have = bytes.size() - at;
    const std::size_t compared = std::min(have, pattern.headLength);
    if (!std::equal(pattern.head, pattern.head + compared,
                    bytes.begin() + static_cast<std::ptrdiff_t>(at)))
        return 0;
    if (have < pattern.headLength)
        return NotYet;
    const std::size_t textFrom = at + pattern.headLength;
    if (pattern.length == 0) {
        // A text is plain characters: it ends where the next answer's code byte begins, or at
        // its greatest length.
        std::size_t end = textFrom;
        while (end < bytes.size() && end - textFrom < StringRegisterTextMax && bytes[end] < 0x80)
            ++end;
        return end < bytes.size() || end - textFrom == StringRegisterTextMax ? end : NotYet;
    }
    if (have < pattern.length)
        return NotYet;
    if (!sevenBit(bytes, textFrom, at + pattern.sevenBitUntil))
        return 0;
    return at + pattern.length;
}

struct RegisterPattern
{
    explicit RegisterPattern(std::uint16_t address)
        : head{CodeRegister, CodeRegisterWrite}
    {
        addressGroups(address, head + 2);
    }
    AnswerPattern value() const
    {
        return {head, sizeof head, RegisterReplySize, RegisterReplySize};
    }
    AnswerPattern text() const { return {head, sizeof head, 0, 0}; }
    std::uint8_t head[4];
};

enum class Bracketed { Taken, Ambiguous, Failed };

// The request and the read of a probe register leave together; the board answers in order, so
// the probe's answer closes what could answer the request. A repeated or late answer to an
// earlier request like it that arrives in between makes two: the answer is taken only when
// exactly one came before the probe's.
Bracketed bracketedExchange(const std::uint8_t *request, std::uint32_t length,
                            const AnswerPattern &pattern, std::uint16_t notProbe,
                            std::vector<std::uint8_t> *answer)
{
    CommManager &manager = CommManager::instance();
    manager.DropPutBack();
    Comm *transport = manager.Transport();
    if (!transport || !transport->IsOpen())
        return Bracketed::Failed;
    transport->DropWaiting();
    std::uint16_t probe = pickProbeRegister();
    if (probe == notProbe) {
        noteRegisterAsked(probe);
        probe = pickProbeRegister();
    }
    noteRegisterAsked(probe);
    std::vector<std::uint8_t> requests(request, request + length);
    requests.insert(requests.end(), {CodeRegister, CodeRegisterRead, 0, 0});
    addressGroups(probe, requests.data() + length + 2);
    const ResyncSends resync(*transport);
    if (SendCommand(requests.data(), length) != 0) {
        NoteRequestCut(pattern.length == 0 ? StringReplySize
                                           : static_cast<std::uint32_t>(pattern.length));
        MarkLinkOutOfStep();
        return Bracketed::Failed;
    }
    if (SendCommand(requests.data() + length, 4) != 0) {
        NoteRequestCut(RegisterReplySize);
        MarkLinkOutOfStep();
        return Bracketed::Failed;
    }
    const RegisterPattern probeHead(probe);
    const AnswerPattern probeAnswer = probeHead.value();
    const auto deadline = Clock::now() + std::chrono::milliseconds(transport->Timeout());
    const bool datagrams = transport->KeepsDatagrams();
    std::vector<std::uint8_t> raw;
    std::vector<std::uint8_t> seen;
    std::vector<std::uint8_t> piece(ReplyBlockSize + 1);
    int answers = 0;
    for (;;) {
        const std::uint32_t n = transport->ReadAny(
                piece.data(), static_cast<std::uint32_t>(piece.size()), deadline);
        if (n == 0) {
            if (!RepliesAborted() && Clock::now() >= deadline && transport->ClosesOnTimeOut())
                transport->Close();
            MarkLinkOutOfStep();
            return Bracketed::Failed;
        }
        // A one-byte datagram is an acknowledgement, never an answer's piece.
        if (datagrams && n == 1)
            continue;
        // Datagrams too are taken as a stream: a page comes in two.
        for (std::uint32_t i = 0; i < n; ++i) {
            raw.push_back(piece[i]);
            seen.push_back(UnscrambleByte(piece[i]));
        }
        std::size_t at = 0;
        while (at < seen.size()) {
            const std::size_t probeEnd = answerEnd(seen, at, probeAnswer);
            if (probeEnd == NotYet)
                break;
            if (probeEnd > 0) {
                transport->ForgetOwed();
                manager.PutBack(raw.data() + probeEnd,
                                static_cast<std::uint32_t>(raw.size() - probeEnd));
                g_inStep = true;
                // None: the answer was lost or malformed, as a request without the bracket
                // sees it.
                if (answers == 0) {
                    MarkLinkOutOfStep();
                    return Bracketed::Failed;
                }
                return answers == 1 ? Bracketed::Taken : Bracketed::Ambiguous;
            }
            const std::size_t end = answerEnd(seen, at, pattern);
            if (end == NotYet)
                break;
            if (end > 0) {
                ++answers;
                answer->assign(seen.begin() + static_cast<std::ptrdiff_t>(at),
                               seen.begin() + static_cast<std::ptrdiff_t>(end));
                at = end;
                continue;
            }
            ++at;
        }
        // Keep only what may still begin an answer.
        raw.erase(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(at));
        seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

constexpr int BracketTries = 3;

} // namespace

std::uint64_t PageAnswerKey(std::uint8_t document, std::uint32_t page)
{
    return std::uint64_t{1} << 48 | std::uint64_t{document} << 32 | page;
}

bool WaitOutRepeats(std::uint64_t key)
{
    if (!g_anyAnswered || key != g_lastAnswered)
        return true;
    const auto left = g_lastAnsweredAt + RepeatWindow - Clock::now();
    if (left <= Clock::duration::zero())
        return true;
    return SleepUnlessAborted(std::chrono::ceil<std::chrono::milliseconds>(left),
                              AbortScope::Replies);
}

bool StaleAnswerPossible(std::uint64_t key)
{
    if (currentLinkName() != g_staleRiskLink)
        g_staleRisks.clear();
    const auto now = Clock::now();
    g_staleRisks.erase(std::remove_if(g_staleRisks.begin(), g_staleRisks.end(),
                                      [now](const StaleRisk &r) { return r.until <= now; }),
                       g_staleRisks.end());
    return std::any_of(g_staleRisks.begin(), g_staleRisks.end(),
                       [key](const StaleRisk &r) { return r.key == key; });
}

void NoteAnswerTaken(std::uint64_t key)
{
    g_lastAnswered = key;
    g_anyAnswered = true;
    g_lastAnsweredAt = Clock::now();
    // A copy of it may come as late as a late answer does.
    noteStaleRisk(key, 2 * timeoutSpan());
}

void NoteAnswerMissed(std::uint64_t key)
{
    // A late answer comes after its read's time-out.
    noteStaleRisk(key, 2 * timeoutSpan());
}

std::uint16_t ReadBracketed(const std::uint8_t *request, std::uint32_t length,
                            const AnswerPattern &pattern, std::uint64_t key,
                            std::vector<std::uint8_t> *answer)
{
    // A register is never its own probe.
    const std::uint16_t notProbe
            = key < (std::uint64_t{1} << 16) ? static_cast<std::uint16_t>(key) : 0;
    for (int attempt = 0; attempt < BracketTries; ++attempt) {
        switch (bracketedExchange(request, length, pattern, notProbe, answer)) {
        case Bracketed::Taken:
            NoteAnswerTaken(key);
            return 0;
        case Bracketed::Failed:
            NoteAnswerMissed(key);
            return 1;
        case Bracketed::Ambiguous:
            NoteAnswerTaken(key);
            break;
        }
    }
    MarkLinkOutOfStep();
    return 1;
}

void ForgetStaleAnswers()
{
    g_staleRisks.clear();
    g_anyAnswered = false;
}

namespace {

// A register or string-register read that leaves with a probe read (ReadBracketed).
std::uint16_t readRegisterBracketed(std::uint16_t address, bool text,
                                    std::vector<std::uint8_t> *answer)
{
    std::uint8_t request[4] = {CodeRegister, CodeRegisterRead, 0, 0};
    addressGroups(address, request + 2);
    noteRegisterAsked(address);
    const RegisterPattern head(address);
    return ReadBracketed(request, sizeof request, text ? head.text() : head.value(), address,
                         answer);
}

} // namespace

std::uint16_t ReadRegister(std::uint16_t address, std::int32_t *value)
{
    if (!WaitOutRepeats(address))
        return 1;
    if (StaleAnswerPossible(address)) {
        std::vector<std::uint8_t> answer;
        if (readRegisterBracketed(address, false, &answer) != 0)
            return 1;
        if (value)
            *value = DecodeValue7Bit(answer.data() + 4);
        return 0;
    }
    if (sendRegisterRequest(address, RegisterReplySize) != RequestSent::InStep) {
        NoteAnswerMissed(address);
        return 1;
    }
    std::uint8_t groups[5] = {};
    if (ReceiveRegisterReply(address, groups) != 0) {
        NoteAnswerMissed(address);
        MarkLinkOutOfStep();
        return 1;
    }
    NoteAnswerTaken(address);
    if (value)
        *value = DecodeValue7Bit(groups);
    return 0;
}

std::uint16_t ReceiveRegisterReply(std::uint16_t address, std::uint8_t reply[5])
{
    std::uint8_t buffer[RegisterReplySize] = {};
    const std::uint32_t count = CommManager::instance().ReadFromConnection(buffer, sizeof buffer);
    // A short reply would lend the value bytes that never came.
    if (count < sizeof buffer)
        return 1;
    for (auto &b : buffer)
        b = UnscrambleByte(b);
    if (!headMatches(buffer, address))
        return 1;
    std::memcpy(reply, buffer + 4, 5);
    return 0;
}

std::uint16_t WriteRegister(std::uint16_t address, std::int32_t value)
{
    std::uint8_t command[14] = {CodeRegister, CodeRegisterWrite};
    addressGroups(address, command + 2);
    std::uint8_t groups[5];
    EncodeValue7Bit(value, groups);
    for (int i = 0; i < 5; ++i) {
        command[4 + i] = groups[4 - i];
        command[9 + i] = groups[4 - i];
    }
    return SendCommand(command, sizeof command);
}

std::uint16_t ReadStringRegister(std::uint16_t address, char *destination,
                                 std::size_t destinationSize)
{
    if (!destination || destinationSize == 0)
        return 1;
    if (!WaitOutRepeats(address))
        return 1;
    std::vector<std::uint8_t> text;
    if (StaleAnswerPossible(address)) {
        std::vector<std::uint8_t> answer;
        if (readRegisterBracketed(address, true, &answer) != 0)
            return 1;
        text.assign(answer.begin() + 4, answer.end());
    } else {
        if (sendRegisterRequest(address, StringReplySize) != RequestSent::InStep) {
            NoteAnswerMissed(address);
            return 1;
        }
        std::uint8_t buffer[StringReplySize];
        std::uint32_t count = 0;
        if (ReceiveStringReply(buffer, &count) != 0 || count < 4 || !headMatches(buffer, address)) {
            NoteAnswerMissed(address);
            MarkLinkOutOfStep();
            return 1;
        }
        NoteAnswerTaken(address);
        // A text is plain characters: a byte of 0x80 or more begins the next answer, which
        // came with it and answers nothing asked now.
        std::uint8_t *end = std::find_if(buffer + 4, buffer + count,
                                         [](std::uint8_t b) { return b >= 0x80; });
        if (end != buffer + count)
            MarkLinkOutOfStep();
        text.assign(buffer + 4, end);
    }
    const std::size_t n = std::min(text.size(), destinationSize - 1);
    std::copy_n(text.begin(), n, destination);
    destination[n] = '\0';
    return 0;
}

std::uint16_t ReceiveStringReply(std::uint8_t buffer[StringReplySize], std::uint32_t *count)
{
    std::memset(buffer, 0, StringReplySize);
    const std::uint32_t n = CommManager::instance().ReadFromConnection(buffer, StringReplySize);
    if (n == 0)
        return 1;
    for (std::uint32_t i = 0; i < n; ++i)
        buffer[i] = UnscrambleByte(buffer[i]);
    if (count)
        *count = n;
    return 0;
}

void DrainNetworkReplies()
{
    if (Comm *transport = CommManager::instance().Transport())
        transport->DiscardPendingInput(DrainQuietMs);
}

int ReconnectTransport()
{
    CommManager &manager = CommManager::instance();
    const std::string address = manager.savedAddress();
    if (manager.Open(address.c_str()) != 0)
        return 0;
    if (manager.kind() == 1)
        DrainNetworkReplies();
    return manager.Transport() && manager.Transport()->IsOpen() ? 1 : 0;
}

std::uint16_t ReadInBlocks(std::uint8_t *buffer, std::uint32_t length)
{
    using Clock = std::chrono::steady_clock;
    if (!buffer && length != 0)
        return 1;
    CommManager &manager = CommManager::instance();
    // A datagram is one block whole; over a byte stream a block is whatever arrives until its
    // length, in as many reads as the line takes (bytes put back come alone, and a loaded machine
    // ends a read before the whole block came).
    const Comm *link = manager.Transport();
    const bool datagrams = link && link->KeepsDatagrams();
    std::uint32_t remaining = length;
    while (remaining > 0) {
        const std::uint32_t block = std::min(remaining, ReplyBlockSize);
        const auto start = Clock::now();
        std::uint32_t filled = 0;
        while (filled < block) {
            const std::uint32_t n = manager.ReadFromConnection(buffer + filled, block - filled);
            if (n > 0) {
                // A short datagram still completes its block: the caller checks the sum.
                filled = datagrams ? block : filled + n;
                continue;
            }
            if (RepliesAborted()) {
                // The read was cut short: the rest of the reply is owed with its block.
                if (Comm *transport = manager.Transport())
                    transport->NoteOwedReplyLonger(remaining - block);
                return 1;
            }
            if (Clock::now() - start > std::chrono::milliseconds(300)
                || !SleepUnlessAborted(std::chrono::milliseconds(100), AbortScope::Replies))
                return 1;
        }
        buffer += block;
        remaining -= block;
    }
    return 0;
}

} // namespace vexmo

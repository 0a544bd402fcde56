#pragma once

// The wire protocol of the Kestro boards: byte scrambling, numbers in 7-bit groups, commands, and
// register reads and writes over the current connection.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexmo {

// The key byte that scrambles every byte from now on (key 1 from load).
std::uint8_t CurrentKeyByte();
void SetKeyByte(std::uint8_t key);

std::uint8_t ScrambleByteWithKey(std::uint8_t b, std::uint8_t key);
std::uint8_t UnscrambleByteWithKey(std::uint8_t b, std::uint8_t key);
std::uint8_t ScrambleByte(std::uint8_t b);
std::uint8_t UnscrambleByte(std::uint8_t b);

// Fills groups least significant first; the wire takes groups[4] first.
void EncodeValue7Bit(std::int32_t value, std::uint8_t groups[5]);
// Groups as received, most significant first.
std::int32_t DecodeValue7Bit(const std::uint8_t groups[5]);

// Scrambles bytes in place and writes them in one write: 0 when all went out, else 1.
std::uint16_t SendCommand(std::uint8_t *bytes, std::uint32_t length);
// SendCommand through the transport's urgent write (a stop).
std::uint16_t SendUrgentCommand(std::uint8_t *bytes, std::uint32_t length);

// After the failed send of a request whose reply has replyLength bytes: the board may still take
// it and answer, and that answer is no reply to the next request.
void NoteRequestCut(std::uint32_t replyLength);

// Replies carry no sequence number, so counting them cannot keep them in step: a late reply may
// be lost, come twice, or come after its read gave up, and bytes may come that nobody asked for.
// After anything out of order (a request cut short or failed, a read that timed out or took a
// malformed or unexpected answer, an acknowledgement that went astray), the link is out of step,
// and no reply is taken until it is in step again.
void MarkLinkOutOfStep();
bool LinkInStep();
// Sends a request whose reply has replyLength bytes (scrambling it in place, as SendCommand).
// Out of step, a read of a register that nothing else read lately leaves just before it, and
// everything that comes is dropped until that register's answer (the board answers in order, so
// all that was owed came before it, and what follows is the request's answer). Failed: the send
// failed; OutOfStep: that answer did not come within one time-out (the COM port and the network
// close then, as at any time-out) or an abort cut the wait short, and no reply may be read.
enum class RequestSent { InStep, Failed, OutOfStep };
RequestSent SendRequest(std::uint8_t *bytes, std::uint32_t length, std::uint32_t replyLength);

// What a command does to a register: after it, (value & mask) == expected.
struct CommandEffect
{
    std::uint16_t address = 0;
    std::uint32_t mask = 0;
    std::uint32_t expected = 0;
};
// SendCommand for a command whose refusal matters (a pause, a resume). An acknowledgement
// carries no sequence number, and a byte stream tells nothing at all: a late copy of an earlier
// acknowledgement may stand for a lost packet's, and a refusal may pass unseen. So a read of the
// register the command changes follows at once, and the command counts as taken only when the
// board's answer shows its effect; else 1. Acknowledgements that do not add up put the link out
// of step.
std::uint16_t SendConfirmedCommand(std::uint8_t *bytes, std::uint32_t length,
                                   const CommandEffect &effect);

// A reply names what it answers (a register, a document's page) but no request: a copy of an
// answer just taken, or the late answer to a read that ended without it, passes for the answer
// to the next read of the same thing, however late it comes. A read of what was answered last
// waits until a quick copy would have come (and been dropped before the request). For as long as
// a copy or a late answer may still come (two time-outs), a read of the same thing and a read of
// a probe register leave together, and the answer is taken only when exactly one like it came
// before the probe's; two or more: the pair is sent again, at most three times. What cannot be
// told: a late answer inside the pair while the request's own answer is lost.
//
// Names what an answer answers: a register's address, or PageAnswerKey.
std::uint64_t PageAnswerKey(std::uint8_t document, std::uint32_t page);
// false when an abort cut the wait short.
bool WaitOutRepeats(std::uint64_t key);
bool StaleAnswerPossible(std::uint64_t key);
void NoteAnswerTaken(std::uint64_t key);
void NoteAnswerMissed(std::uint64_t key);
// What an answer looks like, unscrambled: its head, its length (0: a string register's text
// follows the head, plain characters up to StringRegisterTextMax), and up to where the bytes
// after the head are 7-bit groups.
struct AnswerPattern
{
    const std::uint8_t *head;
    std::size_t headLength;
    std::size_t length;
    std::size_t sevenBitUntil;
};
// The bracketed read (request not scrambled; sent as is after scrambling a copy): 0 and the
// whole answer, unscrambled; 1 when it failed or stayed ambiguous.
std::uint16_t ReadBracketed(const std::uint8_t *request, std::uint32_t length,
                            const AnswerPattern &pattern, std::uint64_t key,
                            std::vector<std::uint8_t> *answer);

// 0 and the value; 1 on a failed send or a missing, short or malformed reply (value untouched).
std::uint16_t ReadRegister(std::uint16_t address, std::int32_t *value);
std::uint16_t ReceiveRegisterReply(std::uint16_t address, std::uint8_t reply[5]);
std::uint16_t WriteRegister(std::uint16_t address, std::int32_t value);

// A string register reply holds a 4-byte head and at most this much text.
inline constexpr std::size_t StringReplySize = 100;
inline constexpr std::size_t StringRegisterTextMax = StringReplySize - 4;
// A destination that takes any string register text with its terminating zero.
inline constexpr std::size_t StringRegisterBufferSize = StringRegisterTextMax + 1;

// 0 and the text, always terminated within destinationSize bytes; 1 otherwise.
std::uint16_t ReadStringRegister(std::uint16_t address, char *destination,
                                 std::size_t destinationSize);
std::uint16_t ReceiveStringReply(std::uint8_t buffer[StringReplySize], std::uint32_t *count);

// A byte stream opened anew owes no answer from before.
void ForgetStaleAnswers();

// Opens the current transport again at the saved address, without the board check, and on the
// network drops stale replies. 1 on success with the transport open, 0 on failure.
int ReconnectTransport();
// Drops the replies that wait on the network connection, leaving it open.
void DrainNetworkReplies();

// Reads a reply longer than one read, in blocks of 1472 bytes: 0 when every block came, else 1.
std::uint16_t ReadInBlocks(std::uint8_t *buffer, std::uint32_t length);

} // namespace vexmo

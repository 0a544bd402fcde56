#include "documents.h"

#include "abort.h"
#include "comm.h"
#include "commmanager.h"
#include "ftdilayer.h"
#include "protocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vexmo::documents {

namespace {

constexpr std::uint8_t CodePage = 0xE5;
constexpr std::uint8_t CodeDocument = 0xE8;
constexpr std::uint16_t RegisterDocumentCount = 0x205;
constexpr std::uint16_t RegisterDocumentTime = 0x390;

std::uint16_t sendDocumentCommand(std::uint8_t sub, std::uint16_t document, bool twice)
{
    const auto high = static_cast<std::uint8_t>((document >> 7) & 0x7F);
    const auto low = static_cast<std::uint8_t>(document & 0x7F);
    std::uint8_t command[6] = {CodeDocument, sub, high, low, high, low};
    return SendCommand(command, twice ? 6 : 4);
}

RequestSent sendNameRequest(std::uint16_t document)
{
    const auto high = static_cast<std::uint8_t>((document >> 7) & 0x7F);
    const auto low = static_cast<std::uint8_t>(document & 0x7F);
    std::uint8_t command[4] = {CodeDocument, 0x01, high, low};
    return SendRequest(command, sizeof command, StringReplySize);
}

} // namespace

std::uint16_t Count(std::int32_t *count)
{
    if (!count)
        return 1;
    return ReadRegister(RegisterDocumentCount, count);
}

std::uint16_t Name(std::uint16_t document, char *destination)
{
    if (document >= 100 || !destination)
        return 1;
    switch (sendNameRequest(document)) {
    case RequestSent::InStep:
        break;
    case RequestSent::Failed:
        return 2;
    case RequestSent::OutOfStep:
        return 1;
    }
    std::uint8_t reply[StringReplySize];
    std::uint32_t count = 0;
    if (ReceiveStringReply(reply, &count) != 0) {
        MarkLinkOutOfStep();
        return 1;
    }
    if (count < 4 || reply[0] != CodeDocument || reply[1] != 0x01
        || reply[2] * 128 + reply[3] != document) {
        MarkLinkOutOfStep();
        return 2;
    }
    const std::size_t n = std::min<std::size_t>(count - 4, NameMax);
    std::memcpy(destination, reply + 4, n);
    destination[n] = '\0';
    return 0;
}

std::uint16_t Time(std::uint16_t document, std::int32_t *time)
{
    if (!time)
        return 1;
    const std::uint16_t n = document == 0 ? 1 : std::min<std::uint16_t>(document, 99);
    return ReadRegister(static_cast<std::uint16_t>(RegisterDocumentTime + n), time);
}

std::uint16_t CalculateTime(std::uint16_t document)
{
    return sendDocumentCommand(0x04, document, false);
}

std::uint16_t Select(std::uint16_t document)
{
    return sendDocumentCommand(0x03, document, false);
}

std::uint16_t Delete(std::uint16_t document)
{
    return sendDocumentCommand(0x00, document, true);
}

std::uint16_t PageCount(std::uint16_t document, std::int32_t *count)
{
    if (!count)
        return 1;
    *count = 0;
    const auto number = static_cast<std::uint8_t>(document);
    std::uint8_t command[3] = {CodePage, 0x00, number};
    std::uint8_t reply[8] = {};
    switch (SendRequest(command, sizeof command, sizeof reply)) {
    case RequestSent::InStep:
        break;
    case RequestSent::Failed:
        return 2;
    case RequestSent::OutOfStep:
        return 1;
    }
    // A short reply would lend the count groups that never came.
    if (CommManager::instance().ReadFromConnection(reply, sizeof reply) < sizeof reply) {
        MarkLinkOutOfStep();
        return 1;
    }
    for (auto &b : reply)
        b = UnscrambleByte(b);
    if (reply[0] != CodePage || reply[1] != 0x00 || reply[2] != number) {
        MarkLinkOutOfStep();
        return 1;
    }
    *count = DecodeValue7Bit(reply + 3);
    return 0;
}

namespace {

// The data field of a page, unscrambled, into data (PageDataSize bytes): 0, or 1 on any failure.
std::uint16_t fetchPage(std::uint16_t document, std::uint32_t page, std::uint8_t *data)
{
    const auto number = static_cast<std::uint8_t>(document);
    // The answer's head is the request itself.
    std::uint8_t head[8] = {CodePage, 0x01, number};
    std::uint8_t groups[5];
    EncodeValue7Bit(static_cast<std::int32_t>(page), groups);
    for (int i = 0; i < 5; ++i)
        head[3 + i] = groups[4 - i];
    const std::uint64_t key = PageAnswerKey(number, page);
    if (!WaitOutRepeats(key))
        return 1;
    std::vector<std::uint8_t> reply;
    if (StaleAnswerPossible(key)) {
        const AnswerPattern pattern{head, sizeof head, PageSize, sizeof head};
        if (ReadBracketed(head, sizeof head, pattern, key, &reply) != 0)
            return 1;
    } else {
        std::uint8_t command[8];
        std::memcpy(command, head, sizeof command);
        const RequestSent sent = SendRequest(command, sizeof command, PageSize);
        if (sent == RequestSent::OutOfStep) {
            NoteAnswerMissed(key);
            return 1;
        }
        if (sent == RequestSent::Failed) {
            NoteAnswerMissed(key);
            // A board that never comes back must not hold the caller for ever.
            for (int attempt = 0; attempt < PageReconnectAttempts; ++attempt) {
                if (ReconnectTransport() == 1
                    || !SleepUnlessAborted(std::chrono::milliseconds(10), AbortScope::Replies))
                    break;
            }
            return 1;
        }
        reply.assign(PageSize, 0);
        if (ReadInBlocks(reply.data(), PageSize) != 0) {
            NoteAnswerMissed(key);
            MarkLinkOutOfStep();
            return 1;
        }
        for (auto &b : reply)
            b = UnscrambleByte(b);
        if (!std::equal(head, head + sizeof head, reply.begin())) {
            NoteAnswerMissed(key);
            MarkLinkOutOfStep();
            return 1;
        }
        NoteAnswerTaken(key);
    }
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < PageDataSize; ++i) {
        data[i] = reply[8 + i];
        sum = static_cast<std::uint16_t>(sum + data[i]);
    }
    // A page cut short, or parts of two, fail the sum.
    if (static_cast<std::uint16_t>(reply[PageSize - 2] * 256 + reply[PageSize - 1]) != sum) {
        MarkLinkOutOfStep();
        return 1;
    }
    return 0;
}

} // namespace

std::uint16_t PageData(std::uint16_t document, std::uint32_t page, std::uint8_t *buffer,
                       std::int32_t *length)
{
    if (!buffer || !length)
        return 1;
    std::vector<std::uint8_t> field(PageDataSize);
    if (fetchPage(document, page, field.data()) != 0)
        return 1;
    const std::uint8_t *data = field.data();
    const auto *end
            = static_cast<const std::uint8_t *>(std::memchr(data, DocumentEnd, PageDataSize));
    const bool last = end != nullptr;
    std::int32_t counted = last ? static_cast<std::int32_t>(end - data) + 1
                                : static_cast<std::int32_t>(PageDataSize);

    std::size_t skip = 0;
    if (page == 0) {
        const auto *zero = static_cast<const std::uint8_t *>(std::memchr(data, 0, PageDataSize));
        skip = zero ? static_cast<std::size_t>(zero - data) + 1 : PageDataSize;
        counted = std::max<std::int32_t>(0, counted - static_cast<std::int32_t>(skip));
    }
    std::memcpy(buffer, data + skip, static_cast<std::size_t>(counted));
    *length = counted;
    return last ? LastPage : 0;
}

std::size_t RecordLength(const std::uint8_t *p, std::size_t n)
{
    switch (p[0]) {
    case 0x88:
    case 0xA8:
        return 11;
    case 0x89:
    case 0xA9:
        return 5;
    case 0x8A:
    case 0x8B:
    case 0xAA:
    case 0xAB:
    case 0xC0:
    case 0xC1:
    case 0xC7:
    case 0xC8:
        return 3;
    case 0xEA:
        return 2;
    case 0x80:
    case 0xA0:
    case 0xC6:
    case 0xC9:
    case 0xCA:
    case 0xD8:
    case 0xDA:
    case 0xE5:
    case 0xE6:
    case 0xE7:
        break;
    default:
        return 1;
    }
    if (n < 2)
        return 0;
    const std::uint8_t sub = p[1];
    switch (p[0]) {
    case 0x80:
    case 0xA0:
        // Axis 5 carries two positions.
        return (sub & 0x07) == 0x02 ? 12 : 7;
    case 0xC6:
        if (sub == 0x31 || sub == 0x32 || sub == 0x41 || sub == 0x42)
            return 5;
        if (sub == 0x60)
            return 9;
        if (sub == 0x01 || sub == 0x02 || sub == 0x21 || sub == 0x22 || sub == 0x50 || sub == 0x51)
            return 4;
        return 7;
    case 0xC9:
        return sub == 0x04 ? 8 : 7;
    case 0xCA:
        return sub == 0x06 ? 8 : sub == 0x41 ? 4 : 3;
    case 0xDA:
        return sub == 0x01 ? 14 : 4;
    case 0xE5:
        return 7;
    case 0xE7:
        switch (sub) {
        case 0x00:
            return 2;
        case 0x24:
            return 3;
        case 0x52:
        case 0x53:
            return 13;
        case 0x08:
            return 16;
        default:
            return 12;
        }
    default:
        return 2;
    }
}

namespace {

// Numbers of the documents a download may be stored under.
constexpr std::uint16_t DocumentSlots = 100;
// The first upload and the redos of one that did not read back as sent.
constexpr int UploadAttempts = 3;
// A redo goes out in pieces as the program's own download does.
constexpr std::size_t RedoPieceSize = 1024;
// The longest job record (an array repeat) is 16 bytes: this many zero bytes finish any record
// the board holds a part of, and a zero byte starts none, so the end byte after them is read as
// the job's end whatever part of the download reached the board.
constexpr std::size_t EndPadding = 15;
// Tries of each read that the confirmation of a download makes.
constexpr int ReadTries = 2;

// What a board tells of itself, so that what a cut upload left is only looked for on the board it
// went to: the model word of its board check and the serial number of an FTDI link's chip. The
// documents that the board held at the announcement are compared as well, when it is settled.
// Two boards that tell the same of themselves and held the same are taken for one: a document
// that reads back as this upload's own leftover is all that could ever be deleted on either.
struct BoardIdentity
{
    bool known = false;
    std::optional<std::int32_t> modelWord;
    std::string usbSerial;
    bool operator==(const BoardIdentity &) const = default;
};

// The serial number of the FTDI device that the transport reaches at address (its index): empty
// on the other transports, none when it cannot be read.
std::optional<std::string> usbSerialAt(const std::string &address)
{
    if (CommManager::instance().transportKind() != CommManager::Ftdi)
        return std::string();
    const char *last = address.data() + address.size();
    std::uint16_t index = 0;
    const auto [end, error] = std::from_chars(address.data(), last, index);
    std::array<char, ftdi::SerialNumberSize> serial{};
    if (address.empty() || error != std::errc() || end != last
        || FtdiSerialNumber(index, serial.data()) != 0)
        return std::nullopt;
    return std::string(serial.data());
}

BoardIdentity connectedBoard()
{
    const CommManager &manager = CommManager::instance();
    const std::optional<std::string> serial = usbSerialAt(manager.savedAddress());
    BoardIdentity identity;
    identity.known = serial.has_value();
    identity.modelWord = manager.checkedModelWord();
    identity.usbSerial = serial.value_or(std::string());
    return identity;
}

struct Upload
{
    // Announced, and the board may still take bytes as part of the download.
    bool underWay = false;
    // Ending the board's download waits for the connection to that board to open again.
    bool endOwed = false;
    // Copies of a cut download to delete once the board answers again.
    bool settleOwed = false;
    // The connection the download went on, and the board that answered there.
    std::uint16_t kind = 0;
    std::string address;
    BoardIdentity board;
    std::string name;
    // What went out since the announcement, unscrambled; framed into records up to framed.
    std::vector<std::uint8_t> plain;
    std::size_t framed = 0;
    // Length of the job up to its end byte, once that went out.
    std::size_t jobLength = 0;
    // Page counts before the announcement: 0 for a free number, -1 where no answer came. Every
    // number but the free ones counts as held, and nothing of theirs is touched.
    std::array<std::int32_t, DocumentSlots> pagesBefore{};

    bool held(std::uint16_t document) const { return pagesBefore[document] != 0; }
    bool wentTo(std::uint16_t otherKind, const std::string &otherAddress) const
    {
        return kind == otherKind && address == otherAddress;
    }
    void reset() { *this = Upload(); }
};

Upload &upload()
{
    static Upload u;
    return u;
}

// Cut uploads whose end or settlement waits for their board, one for each connection.
constexpr std::size_t LeftoversKept = 8;
std::vector<Upload> &leftovers()
{
    static std::vector<Upload> cut;
    return cut;
}

// The record of a cut upload goes while the board may still keep a part of it: the library has
// no other word for the developer than the process's error stream.
void nameLeftover(const Upload &u)
{
    const char *link = u.kind == 1 ? "the network board" : "the board";
    std::fprintf(stderr,
                 "Vexmo: a part of the cut upload \"%s\" may remain on %s at \"%s\"; it was not "
                 "deleted, since it could not be told apart there\n",
                 u.name.c_str(), link, u.address.c_str());
}

// The current upload was cut: it waits for its board, in place of an older one cut there.
void park(Upload &u)
{
    std::vector<Upload> &cut = leftovers();
    std::erase_if(cut, [&](const Upload &earlier) {
        if (!earlier.wentTo(u.kind, u.address))
            return false;
        nameLeftover(earlier);
        return true;
    });
    if (cut.size() == LeftoversKept) {
        nameLeftover(cut.front());
        cut.erase(cut.begin());
    }
    cut.push_back(std::move(u));
    u.reset();
}

// Tries read up to ReadTries times, until it succeeds. An aborted read leaves its answer owed:
// requests while reads are aborted only pile up answers for whoever reads next.
template<typename Read>
bool withTries(Read read)
{
    for (int attempt = 0; attempt < ReadTries && !RepliesAborted(); ++attempt) {
        if (read())
            return true;
    }
    return false;
}

// Pages of the document, -1 when no answer could be read.
std::int32_t pagesOf(std::uint16_t document)
{
    std::int32_t count = 0;
    return withTries([&] { return PageCount(document, &count) == 0; }) ? count : -1;
}

bool fetchPageWithTries(std::uint16_t document, std::uint32_t page, std::uint8_t *data)
{
    return withTries([&] { return fetchPage(document, page, data) == 0; });
}

// The document as the board keeps it: its name, a zero byte and what went out of the job (up to
// its end byte once that did).
std::vector<std::uint8_t> storedForm(const Upload &u)
{
    std::vector<std::uint8_t> content(u.name.begin(), u.name.end());
    content.push_back(0);
    const std::size_t sent = u.jobLength > 0 ? u.jobLength : u.plain.size();
    content.insert(content.end(), u.plain.begin(),
                   u.plain.begin() + static_cast<std::ptrdiff_t>(sent));
    return content;
}

std::size_t pagesFor(std::size_t bytes)
{
    return (bytes + PageDataSize - 1) / PageDataSize;
}

// What a document the board did not hold is to an upload.
enum class Copy {
    Whole,  // exactly the stored form with the job's end byte
    Cut,    // a part of the stored form, then the padding and the end byte of a cut download
    Named,  // anything else that begins with the upload's name
    Other,  // not the upload's
    Unread, // a read went unanswered
};

// Whether the job in data from head up to its end byte at, framed as the board frames it, ends
// in a zero byte that starts no record, as the padding of a cut leaves it. A job writer never
// writes one, and a record holds at most 14 zero bytes after its first, so a cut copy is never
// byte for byte a whole job; a document whose last record is a record of its own is one, and
// stays whatever it shares with the upload.
bool endsInPadding(const std::vector<std::uint8_t> &data, std::size_t head, std::size_t at)
{
    std::size_t last = at;
    for (std::size_t pos = head; pos < at;) {
        const std::size_t n = RecordLength(data.data() + pos, at - pos);
        if (n == 0 || n > at - pos)
            return false;
        last = pos;
        pos += n;
    }
    return last < at && data[last] == 0;
}

Copy compare(std::uint16_t document, std::int32_t pages, const Upload &u,
             const std::vector<std::uint8_t> &content)
{
    const std::size_t head = u.name.size() + 1;
    std::vector<std::uint8_t> data(PageDataSize);
    if (!fetchPageWithTries(document, 0, data.data()))
        return Copy::Unread;
    if (head > PageDataSize || !std::equal(content.begin(), content.begin() + head, data.begin()))
        return Copy::Other;
    // Longer than either copy: the data of its pages are of no use.
    const auto count = static_cast<std::size_t>(pages);
    if (count > pagesFor(content.size() + EndPadding + 1))
        return Copy::Named;
    data.resize(count * PageDataSize);
    for (std::size_t page = 1; page < count; ++page) {
        if (!fetchPageWithTries(document, static_cast<std::uint32_t>(page),
                                data.data() + page * PageDataSize))
            return Copy::Unread;
    }
    if (u.jobLength > 0 && count == pagesFor(content.size())
        && std::equal(content.begin(), content.end(), data.begin()))
        return Copy::Whole;
    // The board ends a document at the first end byte of its last page, after the name.
    const std::size_t from = std::max((count - 1) * PageDataSize, head);
    const auto end
            = std::find(data.begin() + static_cast<std::ptrdiff_t>(from), data.end(), DocumentEnd);
    const auto at = static_cast<std::size_t>(end - data.begin());
    if (end == data.end() || at < head + EndPadding)
        return Copy::Named;
    const std::size_t reached = at - EndPadding;
    const auto padding = data.begin() + static_cast<std::ptrdiff_t>(reached);
    if (reached <= content.size() && std::all_of(padding, end, [](auto b) { return b == 0; })
        && std::equal(data.begin(), padding, content.begin()) && endsInPadding(data, head, at))
        return Copy::Cut;
    return Copy::Named;
}

// Which documents count as copies of the upload.
enum class Copies {
    // The whole job went out on one connection: any new document under its name, a copy of it
    // with a piece taken twice too.
    Sent,
    // The download was cut: only a part of what went out with the padding and the end byte of
    // its end. A whole job, a document of another name, or of other bytes, stays.
    Cut,
};

// On the board the upload went to, goes through the documents that it did not hold before the
// announcement: with keep set, the first that reads back as the job stays; the copies of the
// upload are deleted, every other document stays.
enum class Settled { OtherBoard, Kept, NoneKept, Unsure };
Settled settle(const Upload &u, bool keep, Copies copies)
{
    if (!u.board.known || u.board != connectedBoard())
        return Settled::OtherBoard;
    std::array<std::int32_t, DocumentSlots> pages{};
    for (std::uint16_t document = 0; document < DocumentSlots; ++document) {
        if (RepliesAborted())
            return Settled::Unsure;
        pages[document] = pagesOf(document);
        // Each unanswered read costs a time-out: a board that stopped answering is left alone.
        if (pages[document] < 0)
            return Settled::Unsure;
        // A document it held is gone or changed: another board, or one the user changed since.
        if (u.pagesBefore[document] > 0 && pages[document] != u.pagesBefore[document])
            return Settled::OtherBoard;
    }
    const std::vector<std::uint8_t> content = storedForm(u);
    bool kept = false;
    bool unsure = false;
    for (std::uint16_t document = 0; document < DocumentSlots; ++document) {
        if (u.held(document) || pages[document] == 0)
            continue;
        if (RepliesAborted())
            return Settled::Unsure;
        const Copy copy = compare(document, pages[document], u, content);
        if (copy == Copy::Unread) {
            unsure = true;
            continue;
        }
        // A whole job left by a cut is the user's, whoever stored it and on whichever board:
        // the same board may have taken it from the user meanwhile, and another board at the
        // same address or behind a chip of the same serial number tells nothing of itself that
        // proves it is not that board.
        if (copy == Copy::Whole && (copies == Copies::Cut || (keep && !kept))) {
            kept = kept || keep;
            continue;
        }
        const bool ours
                = copy == Copy::Cut
                  || (copies == Copies::Sent && (copy == Copy::Whole || copy == Copy::Named));
        if (!ours)
            continue;
        bool gone = false;
        for (int attempt = 0; attempt < ReadTries && !gone; ++attempt)
            gone = Delete(document) == 0 && pagesOf(document) == 0;
        unsure = unsure || !gone;
    }
    // A board that stopped answering may hold a copy that was not seen.
    if (kept)
        return Settled::Kept;
    return unsure ? Settled::Unsure : Settled::NoneKept;
}

std::uint16_t announce(const std::string &name)
{
    std::vector<std::uint8_t> command{CodeDocument, 0x02, 0xE7, 0x01};
    command.insert(command.end(), name.begin(), name.end());
    command.push_back(0);
    for (auto &b : command)
        b = ScrambleByte(b);
    return WriteAll(command.data(), static_cast<std::uint32_t>(command.size()));
}

// Ends the board's download, opening the connection again if it went: whether that went out.
bool endBoardDownload()
{
    if (WritesAborted())
        return false;
    Comm *transport = CommManager::instance().Transport();
    if ((!transport || !transport->IsOpen()) && ReconnectTransport() != 1)
        return false;
    std::array<std::uint8_t, EndPadding + 1> end{};
    end.back() = DocumentEnd;
    for (auto &b : end)
        b = ScrambleByte(b);
    return WriteAll(end.data(), static_cast<std::uint32_t>(end.size())) == 0;
}

// A write of the download failed: the board is left out of its download, and the copy it made
// stays only when it reads back as the whole job (a lost acknowledgement of the last piece).
std::uint16_t cutShort()
{
    Upload &u = upload();
    u.underWay = false;
    if (!endBoardDownload()) {
        u.endOwed = true;
        park(u);
        return 1;
    }
    const Settled settled = settle(u, u.jobLength > 0, Copies::Cut);
    if (settled == Settled::Kept) {
        u.reset();
        return 0;
    }
    if (settled != Settled::NoneKept) {
        u.settleOwed = true;
        park(u);
        return 1;
    }
    u.reset();
    return 1;
}

// Notes bytes going out in the download; whether the job's end byte is among them.
bool follow(const std::uint8_t *data, std::uint32_t length)
{
    Upload &u = upload();
    for (std::uint32_t i = 0; i < length; ++i)
        u.plain.push_back(UnscrambleByte(data[i]));
    while (u.jobLength == 0 && u.framed < u.plain.size()) {
        const std::uint8_t *p = u.plain.data() + u.framed;
        const std::size_t left = u.plain.size() - u.framed;
        const std::size_t n = RecordLength(p, left);
        if (n == 0 || n > left)
            break;
        u.framed += n;
        if (n == 1 && *p == DocumentEnd)
            u.jobLength = u.framed;
    }
    return u.jobLength > 0;
}

// The job's end went out: the stored document is compared with the job, and the upload redone
// while it differs.
std::uint16_t confirm()
{
    Upload &u = upload();
    u.underWay = false;
    for (int attempt = 0; attempt < UploadAttempts; ++attempt) {
        if (attempt > 0) {
            if (announce(u.name) != 0)
                return cutShort();
            u.underWay = true;
            std::vector<std::uint8_t> wire(
                    u.plain.begin(), u.plain.begin() + static_cast<std::ptrdiff_t>(u.jobLength));
            for (auto &b : wire)
                b = ScrambleByte(b);
            for (std::size_t at = 0; at < wire.size(); at += RedoPieceSize) {
                const std::size_t n = std::min(RedoPieceSize, wire.size() - at);
                if (WriteAll(wire.data() + at, static_cast<std::uint32_t>(n)) != 0)
                    return cutShort();
            }
            u.underWay = false;
        }
        const Settled settled = settle(u, true, Copies::Sent);
        if (settled == Settled::Kept) {
            u.reset();
            return 0;
        }
        // Another copy would join one that could not be read.
        if (settled != Settled::NoneKept) {
            u.settleOwed = true;
            park(u);
            return 1;
        }
    }
    u.reset();
    return 1;
}

// Ends the downloads that wait for the connection now open. A download announced on it and
// never finished waits too: the connection closed, or another announcement comes.
bool endOwedDownloads(std::uint16_t kind, const std::string &address)
{
    Upload &u = upload();
    if (u.underWay) {
        u.underWay = false;
        u.endOwed = true;
        park(u);
    }
    for (Upload &cut : leftovers()) {
        // Where the link tells which board it reaches, the end goes to that board alone.
        if (!cut.endOwed || !cut.wentTo(kind, address)
            || usbSerialAt(address) != cut.board.usbSerial)
            continue;
        if (!endBoardDownload())
            return false;
        cut.endOwed = false;
        cut.settleOwed = true;
    }
    return true;
}

// Deletes what the cut uploads of the connection now open left, on the board they went to. With
// forget set, a board now to take another announcement no longer has its documents told apart
// from the leftovers (an upload of the same job from elsewhere): their record goes whatever came
// of it.
void settleLeftovers(bool forget)
{
    const CommManager &manager = CommManager::instance();
    std::erase_if(leftovers(), [&](const Upload &cut) {
        if (!cut.settleOwed || cut.endOwed || !cut.wentTo(manager.kind(), manager.savedAddress()))
            return false;
        const Settled settled = settle(cut, false, Copies::Cut);
        if (settled == Settled::NoneKept)
            return true;
        if (!forget || settled == Settled::OtherBoard)
            return false;
        nameLeftover(cut);
        return true;
    });
}

} // namespace

std::uint16_t StartDownload(const char *name)
{
    if (!name || !*name)
        return 1;
    const CommManager &manager = CommManager::instance();
    if (!endOwedDownloads(manager.kind(), manager.savedAddress()))
        return 1;
    settleLeftovers(true);
    Upload &u = upload();
    u.reset();
    // Numbers past a read that went unanswered count as held, so nothing of theirs is touched.
    u.pagesBefore.fill(-1);
    for (std::uint16_t document = 0; document < DocumentSlots; ++document) {
        const std::int32_t pages = pagesOf(document);
        if (pages < 0)
            break;
        u.pagesBefore[document] = pages;
    }
    u.name = name;
    u.board = connectedBoard();
    const std::uint16_t result = announce(u.name);
    if (result != 0) {
        u.reset();
        return result;
    }
    u.underWay = true;
    u.kind = CommManager::instance().kind();
    u.address = CommManager::instance().savedAddress();
    return 0;
}

bool DownloadUnderWay()
{
    return upload().underWay;
}

std::uint16_t WriteDownload(const std::uint8_t *data, std::uint32_t length)
{
    const bool ends = follow(data, length);
    if (WriteAll(data, length) != 0)
        return cutShort();
    return ends ? confirm() : 0;
}

void EndCutDownloadOnOpen(std::uint16_t kind, const std::string &address)
{
    endOwedDownloads(kind, address);
}

void SettleCutDownload()
{
    settleLeftovers(false);
}

} // namespace vexmo::documents

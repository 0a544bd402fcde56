#include "documents.h"

#include "abort.h"
#include "commmanager.h"
#include "protocol.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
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

std::uint16_t PageData(std::uint16_t document, std::uint32_t page, std::uint8_t *buffer,
                       std::int32_t *length)
{
    if (!buffer || !length)
        return 1;
    const auto number = static_cast<std::uint8_t>(document);
    std::uint8_t command[8] = {CodePage, 0x01, number};
    std::uint8_t groups[5];
    EncodeValue7Bit(static_cast<std::int32_t>(page), groups);
    for (int i = 0; i < 5; ++i)
        command[3 + i] = groups[4 - i];
    const RequestSent sent = SendRequest(command, sizeof command, PageSize);
    if (sent == RequestSent::OutOfStep)
        return 1;
    if (sent == RequestSent::Failed) {
        // A board that never comes back must not hold the caller for ever.
        for (int attempt = 0; attempt < PageReconnectAttempts; ++attempt) {
            if (ReconnectTransport() == 1
                || !SleepUnlessAborted(std::chrono::milliseconds(10), AbortScope::Replies))
                break;
        }
        return 1;
    }

    std::vector<std::uint8_t> reply(PageSize, 0);
    if (ReadInBlocks(reply.data(), PageSize) != 0) {
        MarkLinkOutOfStep();
        return 1;
    }
    for (int i = 0; i < 8; ++i)
        reply[i] = UnscrambleByte(reply[i]);
    if (reply[0] != CodePage || reply[1] != 0x01 || reply[2] != number
        || static_cast<std::uint32_t>(DecodeValue7Bit(reply.data() + 3)) != page) {
        MarkLinkOutOfStep();
        return 1;
    }

    std::uint8_t *data = reply.data() + 8;
    std::uint16_t sum = 0;
    std::int32_t counted = 0;
    bool last = false;
    for (std::size_t i = 0; i < PageDataSize; ++i) {
        data[i] = UnscrambleByte(data[i]);
        sum = static_cast<std::uint16_t>(sum + data[i]);
        if (!last) {
            ++counted;
            last = data[i] == DocumentEnd;
        }
    }
    const std::uint8_t high = UnscrambleByte(reply[PageSize - 2]);
    const std::uint8_t low = UnscrambleByte(reply[PageSize - 1]);
    // A page cut short, or parts of two, fail the sum.
    if (static_cast<std::uint16_t>(high * 256 + low) != sum) {
        MarkLinkOutOfStep();
        return 1;
    }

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

std::uint16_t StartDownload(const char *name)
{
    if (!name || !*name)
        return 1;
    const std::size_t n = std::strlen(name);
    std::vector<std::uint8_t> command{CodeDocument, 0x02, 0xE7, 0x01};
    command.insert(command.end(), name, name + n);
    command.push_back(0);
    for (auto &b : command)
        b = ScrambleByte(b);
    return WriteAll(command.data(), static_cast<std::uint32_t>(command.size()));
}

} // namespace vexmo::documents

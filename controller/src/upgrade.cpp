/*
 * Checks scrambled upgrade files, turns their image into the byte stream the board is sent, and
 * checks the two ends of a job file. CheckFile and Upgrade both unscramble the whole file into
 * memory and run the same checks on it. Upgrade then builds the stream, opens the board anew,
 * compares its model with the list in the header, and only after that scrambles the stream and
 * writes it piece by piece. Checking, building and summing all work on unscrambled bytes, so the
 * scrambling for the wire has to stay the last step before the writes.
 */
#include "upgrade.h"

#include "boardconnection.h"
#include "commmanager.h"
#include "protocol.h"
#include "protocolconstants.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace vexmo::upgrade {

namespace {

constexpr std::size_t PieceSize = 1024;
constexpr std::uint16_t RegisterBoardModelWord = RegisterBoardModel;

std::uint32_t le32(const std::uint8_t *p)
{
    // Each byte is widened to 32 bits before its shift; as a plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
           | std::uint32_t(p[3]) << 24;
}

void putLe32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Owns one read-only descriptor and closes it on destruction, so the early returns of its users
// leak nothing. Copying is deleted because two owners would close the same descriptor twice.
class File
{
public:
    explicit File(const char *path)
    {
        // A null path leaves m_fd at -1, so it looks to callers like a file that could not be
        // opened.
        if (!path)
            return;
        do {
            m_fd = ::open(path, O_RDONLY | O_CLOEXEC);
        } while (m_fd < 0 && errno == EINTR);
    }
    ~File()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Up to limit bytes from the start; false on a read error.
    bool readAll(std::size_t limit, std::vector<std::uint8_t> *bytes)
    {
        bytes->clear();
        std::uint8_t chunk[65536];
        while (bytes->size() < limit) {
            // The last chunk is cut to what the limit leaves, so bytes never grows past limit; a
            // short read just goes round again until end of file.
            const std::size_t want = std::min(sizeof chunk, limit - bytes->size());
            const ssize_t n = ::read(m_fd, chunk, want);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                break;
            bytes->insert(bytes->end(), chunk, chunk + n);
        }
        return true;
    }

private:
    int m_fd = -1;
};

// The file's bytes unscrambled with key byte 1, at most one byte more than the longest upgrade
// file, so that a longer one shows as such without being read whole.
bool readPlain(const char *path, std::vector<std::uint8_t> *plain)
{
    File file(path);
    // The limit comes to 38588 + 1048576 + 1 = 1087165 bytes. A file of that size or more ends up
    // one byte over the maximum and fails the length check in checkPlain.
    if (!file.isOpen() || !file.readAll(HeaderSize + LargestRegion + 1, plain))
        return false;
    for (auto &b : *plain)
        b = UnscrambleByteWithKey(b, KeyByte1);
    return true;
}

std::uint16_t checkPlain(const std::vector<std::uint8_t> &plain)
{
    // Has to come first: the header fields are read at fixed offsets up to byte 1723 without a
    // bounds check of their own.
    if (plain.size() < HeaderSize)
        return BadHeader;
    const Header header = ReadHeader(plain.data());
    // The raw count is read again here because ReadHeader caps the list at 100 entries: the size
    // of header.models would not show a count of, say, 5000.
    const std::uint32_t count = le32(plain.data() + 1720);
    if (header.headerSize != HeaderSize || count < 1 || count > ModelCountMax)
        return BadHeader;
    if (plain.size() > HeaderSize + LargestRegion || header.totalLength != plain.size())
        return WrongLength;
    if (!ImageFits(plain.size() - HeaderSize, RegionSize(header.targetKind)))
        return WrongLength;
    // The sum of the image bytes, the header left out, wraps modulo 2^32 like the 32-bit field it
    // is compared with.
    std::uint32_t sum = 0;
    for (std::size_t i = HeaderSize; i < plain.size(); ++i)
        sum += plain[i];
    return sum == header.imageSum ? Valid : WrongSum;
}

} // namespace

Header ReadHeader(const std::uint8_t *plain)
{
    Header header;
    header.headerSize = le32(plain);
    header.totalLength = le32(plain + 4);
    header.imageSum = le32(plain + 520);
    header.targetKind = le32(plain + 548);
    // The cap keeps the loop inside the list: 100 entries of 4 bytes from offset 1320 end at 1720,
    // just where the count itself is stored.
    const std::uint32_t count = std::min<std::uint32_t>(le32(plain + 1720), ModelListMax);
    for (std::uint32_t i = 0; i < count; ++i)
        header.models.push_back(le32(plain + 1320 + 4 * i));
    return header;
}

std::size_t RegionSize(std::uint32_t targetKind)
{
    // Must stay in step with CodeByte, which splits the kinds the same way. Any kind other than 0
    // and 2 takes the default, so kind 7 gives 0x80000 here and 0x21 there.
    switch (targetKind) {
    case 0:
        return 0x40000;
    case 2:
        return 0x100000;
    default:
        return 0x80000;
    }
}

std::uint8_t CodeByte(std::uint32_t targetKind)
{
    switch (targetKind) {
    case 0:
        return 0x20;
    case 2:
        return 0x22;
    default:
        return 0x21;
    }
}

bool ImageFits(std::size_t n, std::size_t regionSize)
{
    // There is always at least one byte of fill: an image of exactly 2048 bytes takes 2 blocks,
    // one of 5000 takes 3. In the 0x40000 region 127 blocks fit beside the trailer, so the longest
    // image is 127 * 2048 - 1 = 260095 bytes.
    const std::size_t blocks = n / BlockSize + 1;
    return blocks * BlockSize + TrailerSize <= regionSize;
}

std::uint16_t CheckFile(const char *path)
{
    std::vector<std::uint8_t> plain;
    if (!readPlain(path, &plain))
        return Unreadable;
    return checkPlain(plain);
}

std::vector<std::uint8_t> BuildStream(const std::vector<std::uint8_t> &plainFile)
{
    if (plainFile.size() <= HeaderSize)
        return {};
    const Header header = ReadHeader(plainFile.data());
    const std::size_t region = RegionSize(header.targetKind);
    const std::size_t n = plainFile.size() - HeaderSize;
    if (!ImageFits(n, region))
        return {};
    const std::size_t blocks = n / BlockSize + 1;
    // Two code bytes, the region, then a 4-byte sum. What neither image, zero fill nor trailer
    // covers stays 0xFF. An image of 5000 bytes lies at 2, zeros follow up to 6146, and the
    // trailer takes the next 28 bytes.
    std::vector<std::uint8_t> stream(region + 6, 0xFF);
    stream[0] = 0xE9;
    stream[1] = CodeByte(header.targetKind);
    std::memcpy(stream.data() + 2, plainFile.data() + HeaderSize, n);
    std::fill(stream.begin() + 2 + static_cast<std::ptrdiff_t>(n),
              stream.begin() + 2 + static_cast<std::ptrdiff_t>(blocks * BlockSize), 0);
    const std::uint32_t trailer[7] = {
            0, UpgradeTrailerWord1, UpgradeTrailerWord2, static_cast<std::uint32_t>(blocks), 1, 1,
            0};
    std::uint8_t *at = stream.data() + 2 + blocks * BlockSize;
    for (int i = 0; i < 7; ++i)
        putLe32(at + 4 * i, trailer[i]);
    // Covers the whole region with its fill and trailer, but not the two code bytes in front.
    std::uint32_t sum = 0;
    for (std::size_t i = 2; i < 2 + region; ++i)
        sum += stream[i];
    putLe32(stream.data() + 2 + region, sum);
    return stream;
}

std::uint16_t Upgrade(const char *path)
{
    std::vector<std::uint8_t> plain;
    // A file that is only a header is refused here, since checkPlain has no lower limit on the
    // image length.
    if (!readPlain(path, &plain) || plain.size() <= HeaderSize)
        return 1;
    // Nothing reaches the board that has not passed the checks: a damaged image bricks it.
    if (checkPlain(plain) != Valid)
        return 1;
    std::vector<std::uint8_t> stream = BuildStream(plain);
    if (stream.empty())
        return 1;
    const std::vector<std::uint32_t> models = ReadHeader(plain.data()).models;

    CommManager &manager = CommManager::instance();
    const std::string address = manager.savedAddress();
    if (OpenBoard(manager.kind(), manager.port(), address.c_str()) != 0) {
        CloseBoard();
        return 1;
    }
    std::int32_t word = 0;
    if (ReadRegister(RegisterBoardModelWord, &word) != 0)
        return 1;
    // Only the low 16 bits of the register count as the model: a word of 0x00051234 is looked up
    // as 0x1234.
    const std::uint32_t model = static_cast<std::uint32_t>(word) & 0xFFFF;
    if (std::find(models.begin(), models.end(), model) == models.end())
        return 2;

    for (auto &b : stream)
        b = ScrambleByte(b);
    // The first piece that fails ends the upgrade, and the rest is not sent. A 0x40000 region
    // makes a stream of 262150 bytes: 256 full pieces and one of 6.
    for (std::size_t at = 0; at < stream.size(); at += PieceSize) {
        const std::size_t n = std::min(PieceSize, stream.size() - at);
        if (WritePort(stream.data() + at, static_cast<std::int32_t>(n)) != 0)
            return 1;
    }
    return 0;
}

std::uint16_t CheckJobFile(const char *path)
{
    File file(path);
    if (!file.isOpen())
        return 1;
    std::uint8_t first = 0;
    ssize_t n = 0;
    do {
        n = ::pread(file.fd(), &first, 1, 0);
    } while (n < 0 && errno == EINTR);
    // An empty file ends here too, as pread returns 0 for it.
    if (n != 1)
        return 0xFFFF;
    if (UnscrambleByte(first) != 0xD8)
        return 1;
    const off_t end = ::lseek(file.fd(), 0, SEEK_END);
    if (end <= 0)
        return 0xFFFF;
    std::uint8_t last = 0;
    do {
        n = ::pread(file.fd(), &last, 1, end - 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1)
        return 0xFFFF;
    // In a file of one byte, first and last are the same byte, which cannot be both 0xD8 and 0xD7,
    // so the result is 1.
    return UnscrambleByte(last) == 0xD7 ? 0 : 1;
}

} // namespace vexmo::upgrade

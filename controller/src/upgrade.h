#pragma once

// Firmware upgrade files and the stream that carries their image to the board, and the check of a
// job file before it is downloaded.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexmo::upgrade {

// Upgrade files: a header of this size, then the image; both scrambled with key byte 1.
inline constexpr std::size_t HeaderSize = 38588;
inline constexpr std::size_t ModelListMax = 100;
inline constexpr std::uint32_t ModelCountMax = 50;
inline constexpr std::size_t BlockSize = 2048;
inline constexpr std::size_t TrailerSize = 28;
// The largest image region; no upgrade file is longer than the header and this.
inline constexpr std::size_t LargestRegion = 0x100000;

enum FileCheck : std::uint16_t {
    Valid = 0,
    Unreadable = 1,
    BadHeader = 2,
    WrongLength = 3, // also an image too large for the region of its target kind
    WrongSum = 4,
};

// The header fields the library uses, from the unscrambled header.
struct Header
{
    std::uint32_t headerSize = 0;
    std::uint32_t totalLength = 0;
    std::uint32_t imageSum = 0;
    std::uint32_t targetKind = 0;
    std::vector<std::uint32_t> models; // the valid entries of the model list
};
Header ReadHeader(const std::uint8_t *plain);

// Size of the image region and the two code bytes of a target kind.
std::size_t RegionSize(std::uint32_t targetKind);
std::uint8_t CodeByte(std::uint32_t targetKind);
// Whether an image of n bytes, its zero fill and the trailer fit the region.
bool ImageFits(std::size_t n, std::size_t regionSize);

std::uint16_t CheckFile(const char *path);
// The unscrambled stream for an unscrambled file (header and image), before the scrambling of
// the wire; empty when the image does not fit.
std::vector<std::uint8_t> BuildStream(const std::vector<std::uint8_t> &plainFile);
// Checks the file, reopens the connection, checks that the board's model is one the file names,
// then sends the stream: 0 sent, 1 failure, 2 the board is not one the image is meant for.
std::uint16_t Upgrade(const char *path);

// 0 a job file (first record 0xD8, last byte the end byte), 1 not one or not readable, 0xFFFF
// when its first or last byte cannot be read.
std::uint16_t CheckJobFile(const char *path);

} // namespace vexmo::upgrade

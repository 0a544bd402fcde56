#pragma once

// The vendor and user parameter tables: the board's machine settings mirrored by number, and
// their transfers to and from the board's registers.

#include <cstdint>

namespace vexmo::parameters {

// Numbers below 4096 are the vendor table, 4096 … 8191 the user table.
inline constexpr std::uint32_t FirstUserNumber = 4096;
inline constexpr std::uint32_t LastUserNumber = 8191;

// 0 and the value; 3 for a number that no table lists (value untouched).
std::uint16_t Get(std::uint32_t number, double *value);
// 0, or 3 for an unlisted or read-only number or a value its rule refuses (table unchanged).
std::uint16_t Set(std::uint32_t number, double value);

// 0, or 1 at the first failed register read or write.
std::uint16_t UploadVendor();
std::uint16_t DownloadVendor();
std::uint16_t UploadUser();
std::uint16_t DownloadUser();
// Reads registers 0x107 and 0x10B and writes each back unchanged.
std::uint16_t ManualUpdate();

} // namespace vexmo::parameters

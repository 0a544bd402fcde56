#pragma once

// The board's side of the wire encoding, written apart from the library's so that the two check
// each other.

#include <cstdint>
#include <vector>

namespace boardsim {

using Bytes = std::vector<std::uint8_t>;

std::uint8_t scramble(std::uint8_t b, std::uint8_t key);
std::uint8_t unscramble(std::uint8_t b, std::uint8_t key);
Bytes scrambled(const Bytes &plain, std::uint8_t key);
Bytes unscrambled(const Bytes &wire, std::uint8_t key);

// Five 7-bit groups, most significant first, as they travel.
Bytes valueGroups(std::int32_t value);
std::int32_t valueFromGroups(const std::uint8_t *groups);
// Two 7-bit groups of a 14-bit number (an address), high first.
Bytes addressGroups(std::uint16_t address);
std::uint16_t addressFromGroups(const std::uint8_t *groups);

// The 16-bit sum in front of a network packet.
std::uint16_t packetSum(const std::uint8_t *payload, std::size_t n);

} // namespace boardsim

/*
 * Scrambles bytes one at a time from the key alone, with no state carried between them, and splits
 * numbers into bytes whose top bit is clear; each encoder but the packet sum has its inverse
 * beside it.
 */
#include "wire.h"

namespace boardsim {

namespace {

std::uint8_t exchangeBits0And7(std::uint8_t b)
{
    const bool bit0 = b & 0x01;
    const bool bit7 = b & 0x80;
    b = static_cast<std::uint8_t>(b & 0x7E);
    if (bit0)
        b |= 0x80;
    if (bit7)
        b |= 0x01;
    return b;
}

} // namespace

std::uint8_t scramble(std::uint8_t b, std::uint8_t key)
{
    return static_cast<std::uint8_t>((exchangeBits0And7(b) ^ key) + 1);
}

std::uint8_t unscramble(std::uint8_t b, std::uint8_t key)
{
    // Undoes the steps of scramble in reverse order: with key 0x10, 0x01 goes through 0x80 and
    // 0x90 to 0x91, and returns the same way.
    return exchangeBits0And7(static_cast<std::uint8_t>((b - 1) ^ key));
}

Bytes scrambled(const Bytes &plain, std::uint8_t key)
{
    Bytes out;
    out.reserve(plain.size());
    for (auto b : plain)
        out.push_back(scramble(b, key));
    return out;
}

Bytes unscrambled(const Bytes &wire, std::uint8_t key)
{
    Bytes out;
    out.reserve(wire.size());
    for (auto b : wire)
        out.push_back(unscramble(b, key));
    return out;
}

Bytes valueGroups(std::int32_t value)
{
    // Arithmetic shifts: a negative value has a top group of 0x78 to 0x7F.
    Bytes groups;
    for (int shift = 28; shift >= 0; shift -= 7)
        groups.push_back(static_cast<std::uint8_t>((value >> shift) & 0x7F));
    return groups;
}

std::int32_t valueFromGroups(const std::uint8_t *groups)
{
    // Unsigned, so the top three of the 35 bits shift out harmlessly: a first group of 0x7F or
    // 0x0F gives the same value.
    std::uint32_t v = 0;
    for (int i = 0; i < 5; ++i)
        v = (v << 7) | (groups[i] & 0x7F);
    return static_cast<std::int32_t>(v);
}

Bytes addressGroups(std::uint16_t address)
{
    // 0x20D gives 0x04, 0x0D; the two bits above the 14 are dropped.
    return {static_cast<std::uint8_t>((address >> 7) & 0x7F),
            static_cast<std::uint8_t>(address & 0x7F)};
}

std::uint16_t addressFromGroups(const std::uint8_t *groups)
{
    return static_cast<std::uint16_t>((groups[0] & 0x7F) << 7 | (groups[1] & 0x7F));
}

std::uint16_t packetSum(const std::uint8_t *payload, std::size_t n)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += payload[i];
    // Keeps the sum modulo 65536; an empty payload gives 0.
    return static_cast<std::uint16_t>(sum);
}

} // namespace boardsim

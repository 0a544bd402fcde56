#pragma once

// The constants of the Kestro wire protocol that are ours to fix: the scrambling keys, the board
// model numbers and the network ports. The boards, their firmware upgrade files and the simulated
// board of the tests all take them from here.

#include <cstdint>

namespace vexmo {

// Key bytes of the byte scrambling: key 1 for card types 1, 3, 4, 7 and 8 (and for firmware
// upgrade files whatever the card type), key 2 for card type 2.
inline constexpr std::uint8_t KeyByte1 = 0x5A;
inline constexpr std::uint8_t KeyByte2 = 0xC3;

// Board model numbers by card type, answered in both halves of the board model register.
inline constexpr std::uint16_t BoardModelCardType1 = 0x5801;
inline constexpr std::uint16_t BoardModelCardType3 = 0x5803;
inline constexpr std::uint16_t BoardModelCardType4 = 0x5804;
inline constexpr std::uint16_t BoardModelCardType7 = 0x5807;
inline constexpr std::uint16_t BoardModelCardType8 = 0x5808;

// How long every transport waits for a reply.
inline constexpr std::uint16_t DefaultReadTimeoutMs = 5000;

// UDP ports: ours, and the board's.
inline constexpr std::uint16_t UdpLocalPort = 40200;
inline constexpr std::uint16_t UdpBoardPort = 50200;

// Network packets: payload bytes per packet, and the board's acknowledgements (unscrambled).
inline constexpr std::uint32_t UdpMaxPayload = 1400;
inline constexpr std::uint8_t UdpAckAccepted = 0xCC;
inline constexpr std::uint8_t UdpAckResend = 0xCD;
// Largest reply datagram of the board; longer replies are read in blocks of this size.
inline constexpr std::uint32_t ReplyBlockSize = 1472;

// Register access codes.
inline constexpr std::uint8_t CodeRegister = 0xDA;
inline constexpr std::uint8_t CodeRegisterRead = 0x00;
inline constexpr std::uint8_t CodeRegisterWrite = 0x01;

// Registers outside the parameter tables.
inline constexpr std::uint16_t RegisterStatus = 0x200;
// Status bit 1 (status flag 2): the board holds its job at a pause. A pause sets it, a resume
// and a stop clear it.
inline constexpr std::uint32_t StatusHolding = 1U << 1;
inline constexpr std::uint16_t RegisterBoardModel = 0x2FE;
inline constexpr std::uint16_t RegisterMainBoardVersion = 0x2FF;

} // namespace vexmo

namespace vexmo {

// The two fixed words in the trailer of every firmware upgrade stream, after the image; the
// boards refuse an upgrade without them.
inline constexpr std::uint32_t UpgradeTrailerWord1 = 0x4B585550;
inline constexpr std::uint32_t UpgradeTrailerWord2 = 0x20131026;

} // namespace vexmo

#pragma once
// The serial driver's receive ring: the caller's bytes between the line and the
// door, with the caller's XON/XOFF taken out on the way in.
//
// The ring holds 1024 positions; it is empty when rxHead equals rxTail, so at
// most 1023 bytes wait in it. Bytes are read from the line only as far as the
// ring has room, so nothing is ever dropped: what does not fit waits in the
// kernel, and every byte reaches the door in the order the caller sent it.
//
// XOFF (19) from the caller sets xoffReceived, XON (17) clears it, any other
// byte clears it too and is stored; neither 17 nor 19 is ever stored.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/line.hpp"

namespace zentar::door {

inline constexpr std::size_t kReceiveRingSize = 1024;
inline constexpr char kXon = 17;
inline constexpr char kXoff = 19;

struct ReceiveRing {
    std::array<char, kReceiveRingSize> rxBuffer{};
    std::uint16_t rxHead = 0;  // next position written
    std::uint16_t rxTail = 0;  // next position read
    bool xoffReceived = false;
};

// Bytes waiting in the ring.
std::size_t ringCount(const ReceiveRing& ring);
// Bytes the ring can still take (1023 when empty).
std::size_t ringRoom(const ReceiveRing& ring);

// Takes `bytes` from the caller: XON and XOFF set the flag, the rest is stored.
// REQUIRES: bytes.size() <= ringRoom(ring).
void storeReceived(ReceiveRing& ring, std::string_view bytes);

// Reads from the line as much as the ring has room for, without waiting, and
// stores it. True when the line gave bytes (stored or flow control).
bool fillRing(ReceiveRing& ring, platform::Line& line);

// The oldest byte (0 to 255), or 0xFFFF when the ring is empty.
std::uint16_t takeReceived(ReceiveRing& ring);

}  // namespace zentar::door

/*
 * Keeps the caller's input in a circular buffer: fillRing asks the line for no more than the free
 * room, storeReceived appends at rxHead, and takeReceived removes at rxTail.
 */
#include "door/receive_ring.hpp"

#include <algorithm>

namespace zentar::door {

namespace {
std::uint16_t advance(std::uint16_t index) {
    return static_cast<std::uint16_t>((index + 1) % kReceiveRingSize);
}
}  // namespace

std::size_t ringCount(const ReceiveRing& ring) {
    // Adding the size first keeps the difference positive after rxHead has wrapped: head 2 and
    // tail 1020 give (2 + 1024 - 1020) % 1024 = 6.
    return (ring.rxHead + kReceiveRingSize - ring.rxTail) % kReceiveRingSize;
}

std::size_t ringRoom(const ReceiveRing& ring) {
    // One position stays unused, since a completely filled ring would have rxHead equal to rxTail
    // and look empty.
    return kReceiveRingSize - 1 - ringCount(ring);
}

void storeReceived(ReceiveRing& ring, std::string_view bytes) {
    for (const char c : bytes) {
        if (c == kXoff) {
            ring.xoffReceived = true;
            continue;
        }
        if (c == kXon) {
            ring.xoffReceived = false;
            continue;
        }
        ring.xoffReceived = false;
        if (ringRoom(ring) == 0) return;  // never, by the contract; kept safe anyway
        ring.rxBuffer[ring.rxHead] = c;
        ring.rxHead = advance(ring.rxHead);
    }
}

bool fillRing(ReceiveRing& ring, platform::Line& line) {
    char buffer[kReceiveRingSize];
    const std::size_t room = ringRoom(ring);
    if (room == 0) return false;
    const std::size_t n = line.receive(buffer, std::min(room, sizeof buffer));
    storeReceived(ring, std::string_view(buffer, n));
    return n > 0;
}

std::uint16_t takeReceived(ReceiveRing& ring) {
    if (ring.rxHead == ring.rxTail) return 0xFFFF;
    // Without the unsigned cast, byte 255 would widen to 0xFFFF where char is signed and pass for
    // an empty ring.
    const auto byte = static_cast<unsigned char>(ring.rxBuffer[ring.rxTail]);
    ring.rxTail = advance(ring.rxTail);
    return byte;
}

}  // namespace zentar::door

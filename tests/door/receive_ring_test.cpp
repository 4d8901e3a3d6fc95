// The receive ring: the caller's XON/XOFF taken out on the way in, the wrap at
// the end of the ring, and the line read only as far as the ring has room.

#include "door/receive_ring.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/line.hpp"
#include "testing/memory_line.hpp"

namespace zentar::door {
namespace {

// Takes bytes until takeReceived gives 0xFFFF. The value stays in 16 bits here, so a stored 0xFF
// byte is not mistaken for the end.
std::string drain(ReceiveRing& ring) {
    std::string bytes;
    for (std::uint16_t b = takeReceived(ring); b != 0xFFFF; b = takeReceived(ring))
        bytes += static_cast<char>(b);
    return bytes;
}

TEST(ReceiveRing, FlowControlBytesSetTheFlagAndAreNeverStored) {
    struct Case {
        const char* name;
        std::string in;
        std::string stored;
        bool xoff;
    };
    // The first text is split in two because "\x13B" would take the B as one more hex digit. The
    // strings holding a 0 byte give their length, since a plain literal would end at that byte.
    const Case cases[] = {
        {"A, XOFF, B",
         "A\x13"
         "B",
         "AB", false},
        {"XOFF alone", "\x13", "", true},
        {"XOFF then XON", "\x13\x11", "", false},
        {"XON alone", "\x11", "", false},
        {"text then XOFF", "abc\x13", "abc", true},
        {"XOFF XOFF", "\x13\x13", "", true},
        {"a 0 byte after XOFF ends it and is stored", std::string("\x13\0", 2),
         std::string("\0", 1), false},
        {"255 and CP437 bytes are bytes", "\xff\xb3", "\xff\xb3", false},
    };
    for (const Case& c : cases) {
        ReceiveRing ring;
        storeReceived(ring, c.in);
        EXPECT_EQ(ring.xoffReceived, c.xoff) << c.name;
        EXPECT_EQ(drain(ring), c.stored) << c.name;
    }
}

TEST(ReceiveRing, AnEmptyRingGivesFFFFAndPosition1023IsFollowedBy0) {
    ReceiveRing ring;
    EXPECT_EQ(takeReceived(ring), 0xFFFF);
    EXPECT_EQ(ring.rxHead, 0);
    EXPECT_EQ(ring.rxTail, 0);
    // Equal indices mean an empty ring, wherever they stand. x is stored at 1023, the head goes on
    // to 0 for y and stops at 1.
    ring.rxHead = ring.rxTail = 1023;
    storeReceived(ring, "xy");
    EXPECT_EQ(ring.rxBuffer[1023], 'x');
    EXPECT_EQ(ring.rxBuffer[0], 'y');
    EXPECT_EQ(ring.rxHead, 1);
    EXPECT_EQ(drain(ring), "xy");
}

TEST(ReceiveRing, TheLineIsReadOnlyAsFarAsTheRingHasRoom) {
    test::MemoryLine line;
    std::string sent;
    // No letter is XON or XOFF, so every byte that leaves the line takes a position in the ring.
    for (int i = 0; i < 3000; ++i)
        sent += static_cast<char>('a' + i % 26);
    line.type(sent);
    ReceiveRing ring;
    EXPECT_TRUE(fillRing(ring, line));
    EXPECT_EQ(ringCount(ring), 1023u) << "1023 bytes fill the 1024 positions";
    EXPECT_EQ(line.unread(), 3000u - 1023u) << "the rest waits on the line";
    EXPECT_FALSE(fillRing(ring, line)) << "a full ring reads nothing";
    EXPECT_EQ(line.unread(), 3000u - 1023u);

    // The door takes a few; the next fill reads exactly as many.
    std::string got;
    // Ten bytes taken from a full ring make room for ten: unread goes from 1977 to 1967, and the
    // largest receive is still the first fill's.
    for (int i = 0; i < 10; ++i)
        got += static_cast<char>(takeReceived(ring));
    EXPECT_TRUE(fillRing(ring, line));
    EXPECT_EQ(line.largestReceive(), 1023u);
    EXPECT_EQ(line.unread(), 3000u - 1033u);
    // The passes drain 1023, 1023 and 944 bytes, which with the ten already taken make 3000.
    while (ringCount(ring) > 0 || line.unread() > 0) {
        got += drain(ring);
        fillRing(ring, line);
    }
    EXPECT_EQ(got, sent) << "every byte, in order";
}

}  // namespace
}  // namespace zentar::door

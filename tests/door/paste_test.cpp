// A caller who pastes a megabyte while the door is busy: on a real socket, the
// kernel holds what the receive ring has no room for, and every byte reaches the
// game, in the order sent.

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "door/door.hpp"
#include "door/door_test_support.hpp"
#include "helpers/sockets.hpp"
#include "platform/descriptor_line.hpp"

namespace zentar::door {
namespace {

using namespace test_door;

TEST(Paste, AMegabytePastedWhileTheDoorIsBusyArrivesWholeAndInOrder) {
    DoorFixture f;
    auto [doorEnd, callerEnd] = helpers::socketPair();
    std::unique_ptr<platform::Line> line;
    const platform::Status opened =
        platform::openDescriptorLine("fd:" + std::to_string(doorEnd), line);
    ASSERT_TRUE(opened.ok()) << opened.message();
    helpers::attachCaller(f.door, *line);

    // Every byte value but XON and XOFF, in a pattern that shows a lost, doubled
    // or swapped byte.
    std::string pasted;
    pasted.reserve(1 << 20);
    for (std::size_t i = 0; pasted.size() < (1u << 20); ++i) {
        const char c = static_cast<char>((i * 7 + i / 253) % 256);
        if (c != kXon && c != kXoff) pasted += c;
    }
    std::thread caller([&, fd = callerEnd] {
        std::size_t sent = 0;
        while (sent < pasted.size()) {
            const ssize_t n = ::write(fd, pasted.data() + sent, pasted.size() - sent);
            if (n > 0) sent += static_cast<std::size_t>(n);
            if (n < 0 && errno != EINTR) break;
        }
    });

    std::string got;
    got.reserve(pasted.size());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got.size() < pasted.size() && std::chrono::steady_clock::now() < deadline) {
        if (!remoteKeyWaiting(f.door)) {
            pollfd p{line->pollDescriptor(), POLLIN, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        got += readReceivedByte(f.door);
        // The door is busy now and then (drawing a screen): the ring fills
        // and the caller's bytes wait in the kernel.
        if (got.size() % 100'000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    caller.join();
    EXPECT_TRUE(carrierDetected(f.door)) << "the paste was no hang-up";
    ::close(callerEnd);
    ASSERT_EQ(got.size(), pasted.size());
    EXPECT_TRUE(got == pasted) << "first difference at "
                               << std::mismatch(got.begin(), got.end(), pasted.begin()).first -
                                      got.begin();
}

}  // namespace
}  // namespace zentar::door

// The page-aligned file buffer: where it starts, what a resize keeps, and that
// room once taken is used again.

#include "platform/page_buffer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <utility>

namespace zentar::platform {
namespace {

bool onPageBoundary(const void* at) {
    return reinterpret_cast<std::uintptr_t>(at) % pageSize() == 0;
}

TEST(PageBuffer, StartsOnAPageBoundaryAtEverySize) {
    // Sizes the allocator would place 16 bytes into a page (the large ones it
    // maps on their own), and small ones it would put among others.
    for (const std::size_t size : {std::size_t{1}, std::size_t{100}, std::size_t{4096},
                                   std::size_t{288 * 1024}, std::size_t{9 << 20}}) {
        SCOPED_TRACE(size);
        PageBuffer buffer(size);
        EXPECT_EQ(buffer.size(), size);
        EXPECT_TRUE(onPageBoundary(buffer.data()));
        std::memset(buffer.data(), 'x', size);  // all of it is ours to fill
    }
}

TEST(PageBuffer, AResizeKeepsTheBytesAndRoomOnceTakenIsReused) {
    PageBuffer buffer(10);
    std::memcpy(buffer.data(), "0123456789", 10);
    buffer.resize(1 << 20);
    EXPECT_TRUE(onPageBoundary(buffer.data()));
    EXPECT_EQ(std::memcmp(buffer.data(), "0123456789", 10), 0) << "grown, bytes kept";
    const std::uint8_t* room = buffer.data();
    buffer.resize(4);
    EXPECT_EQ(buffer.size(), 4u);
    buffer.resize(1 << 20);
    EXPECT_EQ(buffer.data(), room) << "cut and grown again within its room: not moved";
    EXPECT_EQ(std::memcmp(buffer.data(), "0123", 4), 0);

    PageBuffer moved(std::move(buffer));
    EXPECT_EQ(moved.data(), room);
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.data(), nullptr);
    buffer = std::move(moved);
    EXPECT_EQ(buffer.data(), room);
}

// The resident bytes of this process, from /proc.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * pageSize();
}

// A large buffer gives its pages back when it goes, whatever the allocator did
// with the ones before it (once a large block is freed, the allocator takes the
// next ones from its heap and keeps them when they are freed).
TEST(PageBuffer, ALargeBufferGivesItsPagesBackWhenItGoes) {
    const std::size_t before = residentBytes();
    for (const std::size_t size : {std::size_t{24} << 20, std::size_t{8} << 20}) {
        SCOPED_TRACE(size);
        {
            PageBuffer buffer(size);
            std::memset(buffer.data(), 'x', size);
            EXPECT_GE(residentBytes(), before + size - (1 << 20));
        }
        EXPECT_LT(residentBytes(), before + (2 << 20));
    }
}

}  // namespace
}  // namespace zentar::platform

/*
 * Pins down the layout of the 80 by 25 text screen, two bytes a cell with the character first, and
 * what happens at positions outside it.
 */
#include "platform/video_memory.hpp"

#include <gtest/gtest.h>

namespace zentar::platform {
namespace {

TEST(VideoMemory, CellsLieWhereThePcHasThem) {
    VideoMemory video;
    EXPECT_EQ(video.bytes.size(), 4000u);
    video.put(1, 1, 'A', 0x1E);
    video.put(80, 25, 'Z', 0x70);
    video.put(3, 2, 'c', 0x8C);
    EXPECT_EQ(video.bytes[0], 'A');
    EXPECT_EQ(video.bytes[1], 0x1E);
    EXPECT_EQ(video.bytes[3998], 'Z');
    EXPECT_EQ(video.bytes[3999], 0x70);
    // Offset (row - 1) * 160 + (column - 1) * 2. For (3, 2) that is 160 + 4, and for (80, 25) it
    // is 3840 + 158 = 3998.
    EXPECT_EQ(video.bytes[160 + 4], 'c');
    EXPECT_EQ(video.bytes[160 + 5], 0x8C);
    EXPECT_EQ(video.character(3, 2), 'c');
    EXPECT_EQ(video.attribute(3, 2), 0x8C);
}

TEST(VideoMemory, StartsBlankLightGreyAndIgnoresPositionsOffTheScreen) {
    VideoMemory video;
    for (std::size_t i = 0; i < video.bytes.size(); i += 2) {
        ASSERT_EQ(video.bytes[i], ' ');
        ASSERT_EQ(video.bytes[i + 1], 0x07);
    }
    const auto before = video.bytes;
    video.put(0, 1, 'x', 1);
    video.put(81, 1, 'x', 1);
    video.put(1, 0, 'x', 1);
    video.put(1, 26, 'x', 1);
    EXPECT_EQ(video.bytes, before);
    // Reading off the screen gives a blank with attribute 0, not the 0x07 of a fresh cell.
    EXPECT_EQ(video.character(81, 1), ' ');
    EXPECT_EQ(video.attribute(1, 26), 0);
}

}  // namespace
}  // namespace zentar::platform

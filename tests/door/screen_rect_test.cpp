// Rectangles of the screen saved from video memory and put back, row after row.

#include "door/screen_rect.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/video_memory.hpp"

namespace zentar::door {
namespace {

TEST(ScreenRect, SavesRowAfterRowAndRestoresExactly) {
    platform::VideoMemory video;
    // Character and attribute together differ for each cell, so a cell saved from the wrong place
    // shows.
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            video.put(column, row, static_cast<std::uint8_t>(column + row),
                      static_cast<std::uint8_t>(row));
    const auto whole = saveScreenRect(video, 1, 1, 80, 25);
    ASSERT_EQ(whole.size(), platform::kVideoMemoryBytes);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), video.bytes.begin()));

    // Two bytes for each cell, character then attribute: column 3 of row 2 gives 5, 2 and column 4
    // of row 3 gives 7, 3.
    const auto part = saveScreenRect(video, 3, 2, 4, 3);
    EXPECT_EQ(part, (std::vector<std::uint8_t>{5, 2, 6, 2, 6, 3, 7, 3}));

    platform::VideoMemory other;
    // Put back at another place of the same size, since the bytes carry no position.
    restoreScreenRect(other, 10, 20, 11, 21, part);
    EXPECT_EQ(other.character(10, 20), 5);
    EXPECT_EQ(other.character(11, 21), 7);
    EXPECT_EQ(other.attribute(11, 21), 3);
    EXPECT_EQ(other.character(12, 20), platform::kBlank) << "nothing beyond the rectangle";

    restoreScreenRect(other, 1, 1, 80, 25, whole);
    EXPECT_EQ(other.bytes, video.bytes);
    // A right column left of the left one makes an empty rectangle.
    EXPECT_TRUE(saveScreenRect(video, 5, 1, 4, 1).empty());
    // Four columns by two rows take 16 bytes, but just columns 79 and 80 of row 25 are on the
    // screen.
    restoreScreenRect(other, 79, 25, 82, 26, std::vector<std::uint8_t>(16, 'x'));  // edge: no crash
    EXPECT_EQ(other.character(80, 25), 'x');
}

}  // namespace
}  // namespace zentar::door

#pragma once
// Copies between a rectangle of the console's video memory and a buffer, so that
// chat and the DOS shell can save the screen and put it back. The buffer holds the
// rectangle row after row, each row its cells in order, two bytes a cell (the
// character, then the attribute), no gap between rows: the whole screen (1, 1) to
// (80, 25) takes kVideoMemoryBytes.

#include <cstdint>
#include <vector>

#include "platform/video_memory.hpp"

namespace zentar::door {

// Columns x1..x2 of rows y1..y2 of `video`, appended to nothing: the result holds
// exactly (x2 - x1 + 1) * (y2 - y1 + 1) * 2 bytes. Cells outside the screen read
// as a blank in attribute 0; an empty rectangle gives an empty buffer.
std::vector<std::uint8_t> saveScreenRect(const platform::VideoMemory& video, int x1, int y1, int x2,
                                         int y2);

// Copies `buffer`, laid out as saveScreenRect gives it, back into the rectangle.
// Cells outside the screen are not written; a buffer shorter than the rectangle
// fills only the cells it covers.
void restoreScreenRect(platform::VideoMemory& video, int x1, int y1, int x2, int y2,
                       const std::vector<std::uint8_t>& buffer);

}  // namespace zentar::door

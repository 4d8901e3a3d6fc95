/*
 * Copies character and attribute pairs between a rectangle of video memory and a flat byte vector.
 * Both functions walk the rows from the top and each row from the left, so a saved buffer goes
 * back correctly only into a rectangle of the same width.
 */
#include "door/screen_rect.hpp"

namespace zentar::door {

std::vector<std::uint8_t> saveScreenRect(const platform::VideoMemory& video, int x1, int y1, int x2,
                                         int y2) {
    std::vector<std::uint8_t> buffer;
    if (x2 < x1 || y2 < y1) return buffer;
    buffer.reserve(static_cast<std::size_t>(x2 - x1 + 1) * static_cast<std::size_t>(y2 - y1 + 1) *
                   2);
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            buffer.push_back(video.character(x, y));
            buffer.push_back(video.attribute(x, y));
        }
    }
    return buffer;
}

void restoreScreenRect(platform::VideoMemory& video, int x1, int y1, int x2, int y2,
                       const std::vector<std::uint8_t>& buffer) {
    std::size_t i = 0;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            // A cell needs both its bytes, so an odd last byte is not written.
            if (i + 1 >= buffer.size()) return;
            video.put(x, y, buffer[i], buffer[i + 1]);
            i += 2;
        }
    }
}

}  // namespace zentar::door

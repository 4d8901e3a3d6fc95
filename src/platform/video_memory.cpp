/*
 * Fills the screen with blanks and gives bounds-checked access to single cells. The check comes
 * before the offset is computed: column 81 of row 1 would give offset 160, the first cell of row
 * 2.
 */
#include "platform/video_memory.hpp"

namespace zentar::platform {

VideoMemory::VideoMemory() {
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        bytes[i] = kBlank;
        bytes[i + 1] = kLightGreyOnBlack;
    }
}

std::uint8_t VideoMemory::character(int column, int row) const {
    return contains(column, row) ? bytes[offset(column, row)] : kBlank;
}

std::uint8_t VideoMemory::attribute(int column, int row) const {
    return contains(column, row) ? bytes[offset(column, row) + 1] : 0;
}

void VideoMemory::put(int column, int row, std::uint8_t character, std::uint8_t attribute) {
    if (!contains(column, row)) return;
    const std::size_t at = offset(column, row);
    bytes[at] = character;
    bytes[at + 1] = attribute;
}

}  // namespace zentar::platform

/*
 * Writes text into a rectangle of the video memory, handling control characters, wrapping and
 * scrolling. The cursor is kept in the video memory in screen coordinates, while callers of
 * column(), row() and moveTo() use coordinates that start at 1 in the window's corner. writeChar()
 * is the centre: write() feeds it byte by byte, and it calls lineFeed(), which scrolls once the
 * bottom row is reached.
 */
#include "platform/text_window.hpp"

#include <algorithm>
#include <cstring>

namespace zentar::platform {

namespace {
constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
}  // namespace

TextWindow::TextWindow(VideoMemory& video) : video_(video) {
    keepCursorInside();
}

bool TextWindow::setWindow(WindowRect rect) {
    // Checked before anything changes, so a refused rectangle leaves the old window and cursor in
    // place.
    if (rect.left < 1 || rect.top < 1 || rect.right > kScreenColumns || rect.bottom > kScreenRows ||
        rect.left > rect.right || rect.top > rect.bottom) {
        return false;
    }
    rect_ = rect;
    video_.cursorColumn = rect_.left;
    video_.cursorRow = rect_.top;
    return true;
}

// With the left edge at 10 and the cursor at screen column 12 this gives 3. The cursor is not
// clamped here, so one set from elsewhere can give a value outside the window.
int TextWindow::column() const {
    return video_.cursorColumn - rect_.left + 1;
}
int TextWindow::row() const {
    return video_.cursorRow - rect_.top + 1;
}

bool TextWindow::moveTo(int column, int row) {
    if (column < 1 || column > width() || row < 1 || row > height()) return false;
    video_.cursorColumn = rect_.left + column - 1;
    video_.cursorRow = rect_.top + row - 1;
    return true;
}

void TextWindow::clear() {
    for (int y = rect_.top; y <= rect_.bottom; ++y) {
        for (int x = rect_.left; x <= rect_.right; ++x)
            video_.put(x, y, kBlank, attribute_);
    }
    video_.cursorColumn = rect_.left;
    video_.cursorRow = rect_.top;
}

void TextWindow::clearToEndOfLine() {
    keepCursorInside();
    for (int x = video_.cursorColumn; x <= rect_.right; ++x)
        video_.put(x, video_.cursorRow, kBlank, attribute_);
}

void TextWindow::writeChar(std::uint8_t c) {
    keepCursorInside();
    switch (c) {
        case kBell:
            if (onBell) onBell();
            return;
        // Only moves the cursor: the character stays, and at the left edge nothing happens.
        case kBackspace:
            if (video_.cursorColumn > rect_.left) --video_.cursorColumn;
            return;
        case kCarriageReturn:
            video_.cursorColumn = rect_.left;
            return;
        // Keeps the column, so starting a new line takes a carriage return as well.
        case kLineFeed:
            lineFeed();
            return;
        default:
            video_.put(video_.cursorColumn, video_.cursorRow, c, attribute_);
            if (video_.cursorColumn < rect_.right) {
                ++video_.cursorColumn;
            } else {
                // The wrap comes at once, not with the next character, so filling the bottom right
                // cell scrolls the window straight away.
                video_.cursorColumn = rect_.left;
                lineFeed();
            }
    }
}

void TextWindow::write(std::string_view text) {
    for (const char c : text)
        writeChar(static_cast<std::uint8_t>(c));
}

void TextWindow::lineFeed() {
    if (video_.cursorRow < rect_.bottom) {
        ++video_.cursorRow;
    } else {
        scrollUp();
    }
}

void TextWindow::scrollUp() {
    // Two bytes for each cell, so a window 40 columns wide moves 80 bytes a row and the cells
    // beside it stay untouched.
    const std::size_t rowBytes = static_cast<std::size_t>(width()) * 2;
    // Goes from the top down, so each row is copied up before it is overwritten. A window of one
    // row skips this and is just blanked.
    for (int y = rect_.top; y < rect_.bottom; ++y) {
        std::memmove(&video_.bytes[VideoMemory::offset(rect_.left, y)],
                     &video_.bytes[VideoMemory::offset(rect_.left, y + 1)], rowBytes);
    }
    for (int x = rect_.left; x <= rect_.right; ++x)
        video_.put(x, rect_.bottom, kBlank, attribute_);
}

// The cursor lives in the video memory, where others (a screen restore, a test) can
// set it; every operation starts by putting it back inside the window.
void TextWindow::keepCursorInside() {
    // std::clamp needs its low bound not above its high one, which setWindow ensures for the
    // rectangles it accepts.
    video_.cursorColumn = std::clamp(video_.cursorColumn, rect_.left, rect_.right);
    video_.cursorRow = std::clamp(video_.cursorRow, rect_.top, rect_.bottom);
}

}  // namespace zentar::platform

#pragma once
// The PC console's text window on video memory: a rectangle of the screen in which
// text is written, scrolls and wraps, with a cursor and a current attribute. Every
// position here is relative to the window: column 1, row 1 is its top left corner.
//
// The door writes in rows 1-23 (kDoorWindow); the sysop's status line switches the
// window to rows 24-25 (kStatusLineWindow) while it draws, then back.
//
// Rules of the layer:
// - The cursor always lies inside the window. A move whose target is outside the
//   window is ignored: the cursor stays where it was (no clamping).
// - writeChar draws in the current attribute. BEL rings (the bell hook is told),
//   BS moves one column left but not past the left edge, CR goes to the left edge,
//   LF goes one row down; every other byte, control codes included, is drawn as its
//   CP437 glyph and the cursor advances. Past the right edge the cursor wraps to the
//   left edge of the next row; below the bottom row the window scrolls up by one row
//   and the row brought in is blank in the current attribute.
// - Clearing fills with blanks in the current attribute.

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/video_memory.hpp"

namespace zentar::platform {

// A window in screen positions, corners included.
struct WindowRect {
    int left = 1;
    int top = 1;
    int right = kScreenColumns;
    int bottom = kScreenRows;

    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

inline constexpr WindowRect kFullScreen{1, 1, kScreenColumns, kScreenRows};
inline constexpr WindowRect kDoorWindow{1, 1, kScreenColumns, 23};
inline constexpr WindowRect kStatusLineWindow{1, 24, kScreenColumns, kScreenRows};

class TextWindow {
  public:
    // Works on `video`, which must outlive the window. The window starts as the whole
    // screen with attribute 7; the cursor is taken as it is in `video` (moved inside
    // the window if it lies outside).
    explicit TextWindow(VideoMemory& video);

    // Sets the window and homes the cursor to its top left. A rectangle that is empty
    // or leaves the screen is refused: nothing changes and the result is false.
    bool setWindow(WindowRect rect);
    const WindowRect& window() const { return rect_; }

    // Cursor column and row relative to the window (1-based).
    int column() const;
    int row() const;
    int width() const { return rect_.right - rect_.left + 1; }
    int height() const { return rect_.bottom - rect_.top + 1; }

    // Moves the cursor; a target outside the window is ignored and the result is
    // false.
    bool moveTo(int column, int row);

    // The current attribute: what writeChar and clearing draw with.
    std::uint8_t attribute() const { return attribute_; }
    void setAttribute(std::uint8_t attribute) { attribute_ = attribute; }

    // Blanks the whole window and homes the cursor.
    void clear();
    // Blanks from the cursor to the window's right edge; the cursor stays.
    void clearToEndOfLine();

    // Writes one byte as the rules above say.
    void writeChar(std::uint8_t c);
    // writeChar of every byte, first to last.
    void write(std::string_view text);

    // Told once for every BEL written; the console view turns it into the terminal's
    // bell. Empty: the bell is silent.
    std::function<void()> onBell;

    VideoMemory& video() { return video_; }
    const VideoMemory& video() const { return video_; }

  private:
    void lineFeed();
    void scrollUp();
    void keepCursorInside();

    VideoMemory& video_;
    WindowRect rect_ = kFullScreen;
    std::uint8_t attribute_ = kLightGreyOnBlack;
};

}  // namespace zentar::platform

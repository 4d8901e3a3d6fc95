#pragma once
// The attach client's own model of the door's console: it reads the terminal
// stream a door sends to an attached console (what a ConsoleView writes, and
// what a program run on the console writes, such as the DOS shell) into an
// 80 x 25 video memory, which the client then shows through a ConsoleView of
// its own. The bytes come from another process, so nothing of them reaches the
// sysop's terminal as it came: a peer can draw cells, move the cursor, ring the
// bell and show or hide the cursor, and nothing else (no title, no mode, no
// query the terminal would answer).
//
// What it understands, as a VT-type terminal of 80 x 25 means it: UTF-8 text
// (drawn as the CP437 glyph; a character without one as '?'), with the wrap
// after the last column deferred to the next glyph; CR, LF, BS, TAB, BEL;
// CSI A B C D E F G H f d (cursor moves, clamped to the screen), J and K
// (erase), @ P X (insert, delete, erase characters), m (the PC colours of SGR
// 0 1 5 22 25 30-37 39 40-47 49 90-97), ?25h and ?25l (the cursor shown or
// hidden), s and u, ESC 7 and ESC 8 (save and restore the cursor). Every other
// sequence, and every string (OSC, DCS, APC, PM), is read to its end and
// dropped. It never fails and keeps nothing but the screen: parameters are
// bounded, a sequence split between two feeds resumes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/video_memory.hpp"

namespace zentar::platform {

class ScreenMirror {
  public:
    // Reads into `video`, which must outlive the mirror; it starts blank, the
    // cursor home and shown.
    explicit ScreenMirror(VideoMemory& video);

    // Reads the next bytes of the stream.
    void feed(std::string_view bytes);

    // Bells rung since the last call.
    int takeBells();

    // Told just before the whole screen is erased (ED 2 or 3), while it still
    // shows what was drawn before: the client shows that first, so a program's
    // last words reach the sysop before the door's next screen replaces them.
    std::function<void()> beforeClear;

  private:
    enum class State { ground, escape, escapeIntermediate, csi, string, stringEscape };

    void glyph(std::uint8_t character);
    void control(std::uint8_t c);
    void dispatchCsi(std::uint8_t final);
    void dispatchEscape(std::uint8_t final);
    void selectGraphicRendition();
    void lineFeed();
    void scrollUp();
    void eraseCells(int fromColumn, int fromRow, int toColumn, int toRow);
    int parameter(std::size_t index, int fallback) const;
    void moveTo(int column, int row);

    static constexpr std::size_t kMaxParameters = 16;
    static constexpr int kMaxParameterValue = 9999;

    VideoMemory& video_;
    State state_ = State::ground;
    // The UTF-8 character arriving: its value so far and the bytes still to come.
    char32_t utf8Value_ = 0;
    int utf8Left_ = 0;
    // The control sequence arriving.
    int parameters_[kMaxParameters]{};
    std::size_t parameterCount_ = 0;
    bool parameterBegun_ = false;
    bool privateMarker_ = false;  // '?' (or another of < = >) opened it
    bool intermediate_ = false;
    // The cursor and the pen.
    int column_ = 1;
    int row_ = 1;
    bool wrapPending_ = false;
    std::uint8_t attribute_ = kLightGreyOnBlack;
    int savedColumn_ = 1;
    int savedRow_ = 1;
    int bells_ = 0;
};

}  // namespace zentar::platform

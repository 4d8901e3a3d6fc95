#pragma once
// Mirrors the video memory on the terminal the program runs in (the sysop's
// console). The view keeps a copy of what the terminal shows; refresh() sends only
// the cells that changed since, with the cheapest cursor moves and the fewest
// colour changes, built in one buffer and written with one write call. It stays on
// the terminal's normal screen, so the door's last screen is still there after it
// ends.
//
// Cells are shown as the CP437 glyph in UTF-8, in the PC colours as SGR (bright as
// bold, the blink bit as blink); the terminal cursor stands at the video cursor, or
// is hidden when the video cursor is (or lies outside what is shown).
//
// Where the screen stands on the terminal: centred in a terminal larger than
// 80 x 25. A smaller one gets one line at its top saying what size is needed, and
// below it as much of the screen as fits, from its top left corner; nothing is
// ever written past the terminal's edge. A new size (setSize) draws it all again.
//
// Writing never waits: what the terminal does not take at once (a sysop's
// terminal that is slow or stopped reading) is kept, in order, and sent when the
// door's event loop finds room (unsentDescriptor, sendUnsent). Refreshes made
// meanwhile join it; should more than kMostUnsentBytes pile up, they are dropped
// and the next refresh draws the screen whole.
//
// Without a terminal there is no view: the door keeps drawing into video memory.
// The view does not touch the terminal's mode (termios); its owner does that.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal_size.hpp"
#include "platform/video_memory.hpp"

namespace zentar::platform {

class ConsoleView {
  public:
    // One write system call that never waits: takes up to `size` bytes, returns how
    // many it took, or -1 with errno set (EINTR is retried, EAGAIN keeps the rest
    // for later, anything else gives the write up).
    using WriteCall = std::function<long(const char* data, std::size_t size)>;

    static constexpr std::size_t kMostUnsentBytes = 256 * 1024;

    // Shows `video` on the terminal at descriptor `fd` (not owned, not closed), whose
    // size is read from it (80 x 25 assumed when it does not say). `video` must
    // outlive the view.
    ConsoleView(const VideoMemory& video, int fd);

    // Shows `video` through `write` on a terminal of `size` (tests, benchmarks, an
    // attached console); `waitFd` is the descriptor to wait on for room (-1: none).
    ConsoleView(const VideoMemory& video, WriteCall write, TerminalSize size, int waitFd = -1);

    // Brings the terminal up to date with the video memory: changed cells, cursor
    // position and visibility, and the bells rung since. Writes nothing when nothing
    // changed. The first refresh, and the first after invalidate() or a new size,
    // clears the terminal and draws all 80 x 25 cells.
    void refresh();

    // The descriptor to wait on for room while bytes wait to be sent; -1 when none
    // wait (or there is no descriptor to wait on).
    int unsentDescriptor() const { return unsent_.empty() ? -1 : waitFd_; }
    bool hasUnsent() const { return !unsent_.empty(); }
    // Sends what waits, as far as the terminal takes it now.
    void sendUnsent();

    // Rings the terminal's bell at the next refresh (the text window's BEL hook).
    void bell();

    // The terminal has a new size (after SIGWINCH): the next refresh draws it whole.
    void setSize(TerminalSize size);
    TerminalSize size() const { return size_; }

    // What the terminal shows is no longer known (another program used it, e.g. the
    // DOS shell): the next refresh draws it whole.
    void invalidate();

    // Gives the terminal back: cursor at the video cursor (also when hidden), colours
    // reset, cursor visible. The screen stays as the last refresh left it, so refresh
    // first to leave the final screen. A cursor in the first column goes to the
    // terminal's first column, so that what follows starts at its left edge; one
    // that lies outside what is shown goes to a fresh line below all of it. The
    // view may be refreshed again afterwards.
    void restore();

    // Where screen cell 1,1 stands on the terminal (1-based), and the first terminal
    // row the screen may use (2 below a size notice, else 1).
    struct Placement {
        int column = 1;
        int row = 1;
        int firstRow = 1;
        bool notice = false;  // the terminal is smaller than 80 x 25
    };
    Placement placement() const { return placement_; }

  private:
    struct Cell {
        std::uint8_t character = 0;
        std::uint8_t attribute = 0;
    };
    // The terminal cursor as far as the view knows it, in terminal positions. After
    // a glyph in the terminal's last column it is "pending": the terminal wraps on the next glyph,
    // so only moves that do not depend on the column (CR, column-absolute) are used from there.
    struct Cursor {
        bool known = false;
        int column = 1;
        int row = 1;
        bool pending = false;
    };

    void place();
    // The terminal position of a screen cell is on the terminal.
    bool visible(int column, int row) const;
    void drawTooSmallNotice(std::string& out);
    void startFullRedraw(std::string& out);
    void drawCell(std::string& out, int column, int row);
    // Moves the terminal cursor to a terminal position.
    void moveCursor(std::string& out, int column, int row);
    bool reprintGap(std::string& out, int column, int row, std::size_t moveCost);
    void setPen(std::string& out, std::uint8_t attribute);
    void send(const std::string& bytes);

    const VideoMemory& video_;
    WriteCall write_;
    TerminalSize size_;
    int waitFd_ = -1;
    std::string unsent_;  // bytes the terminal did not take yet, in order
    Placement placement_;
    Cell shown_[kScreenRows][kScreenColumns]{};
    bool shownKnown_ = false;
    int pen_ = -1;  // attribute the terminal draws with; -1 unknown
    Cursor cursor_;
    std::optional<bool> cursorShown_;
    int bells_ = 0;
};

}  // namespace zentar::platform

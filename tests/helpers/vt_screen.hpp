#pragma once
// What a terminal shows, as an independent emulator (libvterm) reads the bytes
// a program sent: rows of text, cells with their colours, the cursor. The
// end-to-end tests judge our output by this, never by our own interpreter.

#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace zentar::helpers {

// How the bytes are read. The console is a UTF-8 terminal; the caller's end of
// the line is an ANSI-BBS terminal: CP437 characters (bytes 80h-FFh shown as
// the PC's glyphs, never as C1 controls) and form feed clearing the screen.
enum class VtEncoding { utf8, cp437 };

struct VtCell {
    std::string text = " ";  // the cell's character as UTF-8; a blank for an empty cell
    int foreground =
        -1;  // palette index 0-255 (SGR 30-37 give 0-7, 90-97 give 8-15); -1 default; -2 RGB
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
};

class VtScreen {
  public:
    VtScreen(int columns, int rows, VtEncoding encoding = VtEncoding::utf8);
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    void feed(std::string_view bytes);
    // What the emulator answers (replies to cursor-position and device queries),
    // taken; the session writes it back to the program.
    std::string takeReplies();

    // The terminal's window takes a new size, as a sysop's terminal does when its
    // window is dragged: what fits stays, the rest is cut off.
    void resize(int columns, int rows);

    int columns() const { return columns_; }
    int rows() const { return rows_; }

    // Row `row` (from 1) as UTF-8, one character per column, blanks included.
    std::string rowText(int row) const;
    // `count` columns of row `row` from column `column` (from 1).
    std::string textAt(int column, int row, int count) const;
    // The column (from 1) where `text` starts in row `row`; 0 when it does not.
    int findInRow(int row, std::string_view text) const;
    // The first row (from 1) that holds `text`; 0 when none.
    int findRow(std::string_view text) const;
    // Row `row` as far as its last written cell: the cells never written (or
    // erased) at its end are left out, a blank written there is kept.
    std::string writtenRow(int row) const;
    // Every row with its trailing blanks cut, joined with '\n' (for messages).
    std::string screenText() const;

    VtCell cell(int column, int row) const;
    // What the next character would be drawn in (its text left blank): the
    // terminal's current colours, brightness and blink.
    VtCell pen() const;
    int cursorColumn() const;  // from 1
    int cursorRow() const;     // from 1
    bool cursorVisible() const { return cursorVisible_; }
    bool altScreen() const { return altScreen_; }
    // True once the alternate screen was switched to, even when it was left again.
    bool altScreenUsed() const { return altScreenUsed_; }
    int bells() const { return bells_; }

    // On: ESC[2J homes the cursor as well as clearing, as an ANSI-BBS terminal
    // (ANSI.SYS) does. Off, as made: the cursor stays where it was, as on a
    // VT100-type terminal (xterm, tmux, PuTTY) and in libvterm itself.
    void setClearHomes(bool homes) { clearHomes_ = homes; }

  private:
    // `bytes` with ESC[H after every ESC[2J when the clear homes; a sequence cut
    // between two feeds is followed across them.
    std::string withHomingClears(std::string_view bytes);

    static void onOutput(const char* bytes, std::size_t length, void* user);

    int columns_;
    int rows_;
    VtEncoding encoding_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string replies_;
    // The start of a UTF-8 character whose last bytes have not come yet: libvterm
    // garbles a character split between two writes, so it is held back until whole.
    std::string partialCharacter_;
    bool cursorVisible_ = true;
    bool altScreen_ = false;
    bool altScreenUsed_ = false;
    int bells_ = 0;
    bool clearHomes_ = false;
    // The control sequence begun in an earlier feed and not yet ended.
    std::string sequence_;
};

}  // namespace zentar::helpers

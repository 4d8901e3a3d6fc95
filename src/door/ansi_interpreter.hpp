#pragma once
// The console's ANSI interpreter: turns the bytes the door writes into text, cursor
// moves, clears and colour changes on the console's text window. The caller's
// terminal gets the very same bytes, so both screens end in the same state.
//
// The interpreter keeps an escape buffer that lives as long as the interpreter: a
// sequence split across several writes is still recognised. Its state is the
// buffer's length:
//   0  empty: ESC starts a sequence; NUL is ignored; BS and DEL erase the character
//      to the left (nothing in column 1); TAB advances with blanks to the next tab
//      stop (columns 9, 17, 25, ...); FF clears the window; every other byte goes to
//      the window as text (BEL, CR and LF included).
//   1  ESC: "[" goes on; another ESC shows the first one as its glyph and starts
//      anew; any other byte shows the ESC glyph and that byte, and ends it.
//   2  ESC [: A B C D move one row or column; H or F home; K clears to the end of the
//      line; s saves and u restores the cursor; a digit goes on; anything else (";"
//      included) drops the sequence silently.
//   3  ESC [ and parameters: digits and ";" are kept; any other byte ends the
//      sequence: A B C D n moves, H/F row;column (row alone: column 1; "row;" alone:
//      nothing), J with 2 clears the window, m applies 0, 1, 5, 30-37, 40-47 to the
//      attribute; other finals are ignored.
// Numbers are read in 16-bit unsigned arithmetic, an empty number reads as 0. Moves
// whose target lies outside the window are ignored. Malformed input never fails: the
// buffer holds at most kMaxEscapeLength bytes and parameter bytes beyond that are
// dropped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_window.hpp"

namespace zentar::door {

class AnsiInterpreter {
  public:
    static constexpr std::size_t kMaxEscapeLength = 255;

    AnsiInterpreter();

    // Interprets one byte on `window` (its cursor, attribute and cells).
    void write(platform::TextWindow& window, std::uint8_t c);

    // The sequence received so far, beginning with ESC; empty between sequences.
    std::string_view pending() const { return escape_; }

    // The position kept by ESC[s, relative to the window; 1, 1 until then.
    int savedColumn() const { return savedColumn_; }
    int savedRow() const { return savedRow_; }

  private:
    void afterEscape(platform::TextWindow& window, std::uint8_t c);
    void afterBracket(platform::TextWindow& window, std::uint8_t c);
    void withParameters(platform::TextWindow& window, std::uint8_t c);
    void finish(platform::TextWindow& window, char final);

    std::string escape_;
    std::uint16_t savedColumn_ = 1;
    std::uint16_t savedRow_ = 1;
};

}  // namespace zentar::door

#pragma once
// Three small drawing operations every game screen is built from: centring a text
// on a row, blanking a rectangle, and the title banner at the top of the menu and
// machine screens. All output goes through the door's output operations, so with
// ANSI off their positioning falls away as it does everywhere else.

#include <string_view>

#include "door/output.hpp"

namespace zentar::game {

// Writes `text` centred on an 80-column line; the length counts every byte of the
// text, escape sequences included.
// ANSI on: gotoXY(41 - length / 2, row), then the text with no line end. A text too
// long to centre starts at column 1 instead of at a column the screen lacks.
// ANSI off: the row is ignored; 40 - length / 2 blanks (none for a long text), then
// the text with writeLine.
void writeCentered(door::Output& out, int row, std::string_view text);

// Overwrites columns left to right of rows top to bottom (inclusive, 1-based) with
// blanks in the current colour: each row is gotoXY(left, row) and one writeText of
// right - left + 1 blanks, at most 77. Nothing is drawn when bottom < top or
// right < left. The colour is not changed.
void blankBox(door::Output& out, int left, int top, int right, int bottom);

// Clears the screen to black and shows out.call.programTitle centred on row 1 in
// light cyan. Ends with rows 2 to 5 empty, the cursor at column 1 of row 6 and the
// colour light grey on black; the menu and machine screens draw on from there.
void drawTitleBanner(door::Output& out);

}  // namespace zentar::game

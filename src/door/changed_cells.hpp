#pragma once
// Parts of a screen that are written again and again (a message line, the
// fields of a panel) go as changes only where the caller terminal knows what
// the caller's screen shows: a remote call with ANSI on whose caller's colour
// and cursor are followed (changesOnly). The caller's line is slow; a rewrite
// then sends only the cells that differ from what the caller terminal knows to
// be there, and the console gets the same, so both screens end as if everything
// had been written in full. Elsewhere every part is written in full.

#include <string_view>

#include "door/output.hpp"

namespace zentar::door {

// Whether the text holds printable characters alone (no control or escape byte).
bool plainText(std::string_view text);

// Whether rewrites go as changes only: a remote call with ANSI on whose caller's
// colour and cursor the caller terminal follows.
bool changesOnly(const Output& out);

// Writes `text` at (column, row) in the colour in force. Where changesOnly holds
// and the text is plain, only the characters that the caller's screen does not
// show there already (in that colour), runs of them close together as one;
// else all of it.
void writeChanges(Output& out, int column, int row, std::string_view text);

}  // namespace zentar::door

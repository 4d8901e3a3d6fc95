#pragma once
// A terminal screen as read by VtScreen, drawn as an SVG picture: every cell's
// glyph in its colour on its background, in the PC's sixteen colours (a bold
// foreground is its bright form, as the console shows bright colours).

#include <string>

#include "helpers/vt_screen.hpp"

namespace zentar::helpers {

// The PC colour (0 to 15) a cell's foreground / background stands for; the
// terminal's default colours are light grey on black.
int pcForeground(const VtCell& cell);
int pcBackground(const VtCell& cell);

// "#rrggbb" of PC colour 0 to 15.
std::string pcColourHex(int colour);

// The whole screen as an SVG document: cells of 9 x 16 pixels, runs of glyphs
// of one colour as one text element stretched to their cells.
std::string screenSvg(const VtScreen& screen, const std::string& title);

}  // namespace zentar::helpers

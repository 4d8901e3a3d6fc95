#pragma once
// The slot machine as the caller sees it: the cabinet with the win meter (row 8),
// the lit sign whose middle row is the message line (row 10, columns 12 to 70), the
// five reel windows (row 14), the status panel (rows 17 to 19) and the key help
// with the sound indicator (rows 21 and 22). The updates here rewrite parts of it
// during play; the spin writes the reels and runs the meter (spin.hpp).

#include <cstdint>
#include <string_view>

#include "door/output.hpp"
#include "records/player_record.hpp"

namespace zentar::game {

inline constexpr int kMessageRow = 10;
inline constexpr int kMessageLeft = 12;
inline constexpr int kMessageRight = 70;
// Where the cursor rests between updates.
inline constexpr int kRestColumn = 1;
inline constexpr int kRestRow = 23;

// The whole screen: drawTitleBanner, a blank line, the sixteen cabinet lines on rows
// 7 to 22 (reel windows empty, meter unlit, sound indicator "[ON]"), a blank message
// line; ends with the cursor at column 1 of row 23 in white on black.
//
// Here and below, a part that is rewritten sends only the characters that differ
// from what the caller's screen shows where door::changesOnly holds
// (door/changed_cells.hpp).
void drawMachineScreen(door::Output& out);

// Rewrites the six panel fields in light green on black, each followed by the
// blanks that wipe a longer earlier value:
//   column 33, row 17  "$" (points) or " " (time), the bet, four blanks
//   column 33, row 18  "$", the money, four blanks
//   column 33, row 19  "$", the losses when above 0, else "0", four blanks
//   column 61, row 18  turnsLeft, two blanks
//   column 60, row 17  "POINTS" in points mode, " TIME " otherwise
//   column 60, row 19  timeLeft, one blank
// Ends at column 1 of row 23, the colour left light green on black (the play loop's
// end-of-play boxes are written in it).
void drawStatusPanel(door::Output& out, const records::PlayerRecord& player, std::int16_t timeLeft);

// Rewrites the sound indicator at columns 63 to 67 of row 22: "[ON] " or "[OFF]",
// brackets light blue, word yellow. Both forms are five columns wide. Ends in white
// on black with the cursor after the indicator; the caller parks the cursor.
void drawSoundIndicator(door::Output& out, bool soundOn);

// Blanks the message line in white on blue and writes `text` centred on it (a text
// of up to 59 characters stays inside the sign). Ends in white on black.
void showMessage(door::Output& out, std::string_view text);

// Blanks the message line in white on blue. Ends in white on black.
void clearMessage(door::Output& out);

}  // namespace zentar::game

#pragma once
// The scores screen of the main menu: the ANSI standings bulletin paged onto the
// caller's screen, a page of up to 20 shown lines at a time.

#include <string_view>

#include "door/door.hpp"

namespace zentar::game {

// The console lines of the scores screen's failures; each ends the program.
inline constexpr std::string_view kScoresOpenError = "Error opening file: ANSI Display Bulletin!";
inline constexpr std::string_view kScoresLockError = "Read error: ANSI bulletin!";

// Clears the screen and pages {bulletinName}.ANS:
// - No such file: "No Scores are currently posted" on row 2, "Press <any key> to
//   return to menu" on row 4, one key.
// - Otherwise the file is read a page at a time (support/paged_text_file.hpp):
//   opened for reading, letting other nodes read and write it, locked whole
//   while a block of lines is read, then unlocked and closed before a line is
//   shown, so that no node's update of the standings waits for a caller at a
//   page prompt, and what the screen holds follows the page it shows, not the
//   bulletin's size. The page after a prompt is read as the bulletin stands
//   then, from the same line on. Line 1 is not shown; the top and date lines
//   are, then every later line except those holding "@". When 20 lines stand on
//   the screen the footer rule is added (unless the 20th line is the rule) and
//   "Press <any key> to continue" waits on row 23; a player line (one with "$")
//   read next, lines with "@" passed over, starts a new page with the top and
//   date lines, the five ANSI header lines of the layout and that player line;
//   any other line read there is dropped and the count starts from 0. At the end
//   the same prompt waits once more when more than one line stands on the last
//   page.
// Returns after the last key; the menu redraws itself. The file cannot be opened:
// kScoresOpenError; it cannot be locked: kScoresLockError; each on the local
// console, then support::endProgram(0).
void showScores(door::Door& door, std::string_view bulletinName);

}  // namespace zentar::game

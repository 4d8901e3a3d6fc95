#pragma once
// The odds screen of the main menu: every paying combination with what it pays
// (pays:1) and the free turns it adds, in a frame on rows 4 to 21.

#include <array>
#include <cstdint>

#include "door/output.hpp"
#include "game/machine_table.hpp"

namespace zentar::game {

using ComboColumn = std::array<std::int16_t, kComboCount>;

// Clears the screen and draws the odds: the heading on row 1, column titles on row
// 3, the frame from column 20, and combination i (1 to 16) on row i + 4 with its
// fixed name at column 22, its pays right-aligned to end in column 48 followed by
// ":1" at column 49, and its turns right-aligned to end in column 58. The numbers
// are aligned for up to three digits; a longer pays starts at column 46 and its
// last digit is covered by ":1". Ends with "Press <Any Key> to return to Main Menu"
// centred on row 23 in light magenta. Drawing only: the menu waits for the key.
void drawOdds(door::Output& out, const ComboColumn& pays, const ComboColumn& turns);

// The pays and turns columns of `table`, combination 1 first.
ComboColumn paysColumn(const MachineTable& table);
ComboColumn turnsColumn(const MachineTable& table);

}  // namespace zentar::game

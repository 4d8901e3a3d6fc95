#pragma once
// A short refusal on row 20, where the main menu tells the caller why play cannot
// start.

#include <string_view>

#include "door/output.hpp"

namespace zentar::game {

// Writes `text` centred on row 20 in bright white on red, blinking; ends in white
// on black. The text stays until the screen is redrawn.
void showErrorLine(door::Output& out, std::string_view text);

}  // namespace zentar::game

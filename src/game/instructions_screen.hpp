#pragma once
// The instructions screen of the main menu: what each key of the machine does.

#include "door/output.hpp"

namespace zentar::game {

// Clears the screen and writes the twenty lines of instructions, each ended, the
// last one "Press <any key> to continue" on row 20. Drawing only: the menu waits
// for the key and then redraws itself.
void drawInstructions(door::Output& out);

}  // namespace zentar::game

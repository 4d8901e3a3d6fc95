#pragma once
// The screen a caller without ANSI sees at start-up: the door needs ANSI, and the
// caller may turn it on or go back to the BBS. Drawing and the meaning of a key;
// the start-up reads the keys.

#include <optional>

#include "door/output.hpp"

namespace zentar::game {

// Clears the screen, writes six empty lines and the nine lines of explanation (with
// out.call.firstName and out.call.bbsName), then "              Activate ANSI? (Y/n) "
// with no line end, where the answer is to be typed.
void drawAnsiPrompt(door::Output& out);

// What a key means at the prompt: true (turn ANSI on) for Y, y and ENTER; false
// (leave it off) for N, n and ESC; nothing for any other key, which is ignored.
std::optional<bool> ansiPromptAnswer(char key);

// Writes the accepted answer, "Y" or "N", and ends the line.
void writeAnsiAnswer(door::Output& out, bool ansiOn);

}  // namespace zentar::game

/*
 * Draws the question whether to turn on ANSI, translates a key into an answer and echoes that
 * answer. The caller of these functions draws first, passes keys to ansiPromptAnswer until one
 * gives a value, then hands that value to writeAnsiAnswer.
 */
#include "game/ansi_prompt_screen.hpp"

#include <string>

namespace zentar::game {

namespace {
constexpr char kEnter = 13;
constexpr char kEscape = 27;
}  // namespace

void drawAnsiPrompt(door::Output& out) {
    door::clearScreen(out);
    for (int i = 0; i < 6; ++i)
        door::writeLine(out, "");
    door::writeLine(out, "                        This door requires ANSI graphics, " +
                             out.call.firstName + ".");
    door::writeLine(out, "                        In order to enter this door it will be");
    door::writeLine(out, "                        necessary for ANSI to be activated.");
    door::writeLine(out, "");
    door::writeLine(out, "            Press: ");
    door::writeLine(out,
                    "                Y   or <ENTER>  turn on ANSI and continue into the door.");
    door::writeLine(out, "                N   or  <ESC>   leave ANSI inactive and return");
    door::writeLine(out, "                                to " + out.call.bbsName + ".");
    door::writeLine(out, "");
    // Sent without a line end, so the cursor waits behind the question and the answer lands on the
    // same row.
    door::writeText(out, "              Activate ANSI? (Y/n) ");
}

std::optional<bool> ansiPromptAnswer(char key) {
    switch (key) {
        case 'Y':
        case 'y':
        case kEnter:
            return true;
        case 'N':
        case 'n':
        case kEscape:
            return false;
        default:
            // Kept apart from false, so that a stray key does not count as a refusal.
            return std::nullopt;
    }
}

void writeAnsiAnswer(door::Output& out, bool ansiOn) {
    door::writeLine(out, ansiOn ? "Y" : "N");
}

}  // namespace zentar::game

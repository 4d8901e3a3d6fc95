/*
 * Clears the screen and writes a fixed page of key explanations, line by line. It reads no key
 * itself: the prompt on the last line is only text, and the waiting is left to the caller.
 */
#include "game/instructions_screen.hpp"

#include <array>

#include "platform/cp437.hpp"

namespace zentar::game {

using namespace platform::literals;

namespace {

// Colours carry over from one line to the next, so moving or removing a line can recolour those
// after it. ESC [nC moves the cursor n columns right, which lines up the explanations in column
// 20: 9 + 3 for "<B>" + 7 is 19 columns passed, and so is 7 + 7 for "<ENTER>" + 5.
constexpr std::array kInstructionLines = {
    "\x1b[22C\x1b[0;1;32mWelcome to \x1b[36mZentar Slot Machine \x1b[33mv\x1b[0;36m1.0\x1b[1;37m!"_cp437,
    " "_cp437,
    "\x1b[32mThe instructions for this game are very simple.  There are only a few things"_cp437,
    "that you need to know.  The list of keys and their explanations are:"_cp437,
    " "_cp437,
    "\x1b[9C\x1b[35m<\x1b[0mB\x1b[1;35m>\x1b[7C\x1b[0;36mChanges your bet\x1b[1;32m.  The cursor will move up to the"_cp437,
    "\x1b[19Cstatistics display and wait for you to type in a"_cp437,
    "\x1b[19Cnew value."_cp437,
    "\x1b[9C\x1b[35m<\x1b[0mS\x1b[1;35m>\x1b[7C\x1b[0;36mSound toggle\x1b[1;32m.  Pressing this will change the state"_cp437,
    "\x1b[19Cof the sound toggle.  If it's on, it turns it off,"_cp437,
    "\x1b[19Cand vice versa."_cp437,
    "\x1b[9C\x1b[35m<\x1b[0mP\x1b[1;35m>\x1b[7C\x1b[0;36mChanges Play Mode\x1b[1;32m.  The two play modes are Points"_cp437,
    "\x1b[19Cand Time.  If your SysOp allows you to gamble your"_cp437,
    "\x1b[19Conline time, you will be able to press P to change"_cp437,
    "\x1b[19Cthe mode and play for minutes of time instead of"_cp437,
    "\x1b[19Cfor points."_cp437,
    "\x1b[7C\x1b[35m<\x1b[0mENTER\x1b[1;35m>\x1b[5C\x1b[32mWill \x1b[0;36mstart the wheels \x1b[1;32mrolling."_cp437,
    "\x1b[8C\x1b[35m<\x1b[31mESC\x1b[35m>\x1b[6C\x1b[0;36mExits \x1b[1;32mthe door."_cp437,
    " "_cp437,
    "\x1b[26C\x1b[35mPress <any key> to continue"_cp437,
};

}  // namespace

void drawInstructions(door::Output& out) {
    door::clearScreen(out);
    for (const std::string_view line : kInstructionLines)
        door::writeLine(out, line);
}

}  // namespace zentar::game

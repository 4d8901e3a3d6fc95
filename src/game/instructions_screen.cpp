/*
 * Draws the instructions screen in one pass from a constant table of steps, each a piece of text,
 * a colour change, a move to the right or a line end. The table names no absolute position, so
 * each line starts where the line end before it left the cursor, and the right() steps pass over
 * cells without writing them. Colour carries on from step to step too: the green after the white
 * "!" stays bright because no kReset stands between them. Nothing is kept between calls, and no
 * key is read here.
 */
#include "game/instructions_screen.hpp"

#include <array>

#include "door/screen_text.hpp"
#include "platform/cp437.hpp"
#include "platform/pc_colors.hpp"

namespace zentar::game {

using namespace platform::literals;

namespace {

using door::foreground;
using door::kLineEnd;
using door::kReset;
using door::right;

// Colour steps change what they name: a colour 0-7 keeps the brightness in force.
// clang-format off
constexpr auto kInstructions = std::to_array<door::TextStep>({
    right(22), kReset | foreground(pc::kLightGreen), "Welcome to "_cp437, foreground(pc::kCyan),
        "Zentar Slot Machine "_cp437, foreground(pc::kBrown), "v"_cp437,
        kReset | foreground(pc::kCyan), "1.0"_cp437, foreground(pc::kWhite), "!"_cp437, kLineEnd,
    " "_cp437, kLineEnd,
    foreground(pc::kGreen),
        "The instructions for this game are very simple.  There are only a few things"_cp437,
        kLineEnd,
    "that you need to know.  The list of keys and their explanations are:"_cp437, kLineEnd,
    " "_cp437, kLineEnd,
    right(9), foreground(pc::kMagenta), "<"_cp437, kReset, "B"_cp437, foreground(pc::kLightMagenta),
        ">"_cp437, right(7), kReset | foreground(pc::kCyan), "Changes your bet"_cp437,
        foreground(pc::kLightGreen), ".  The cursor will move up to the"_cp437, kLineEnd,
    right(19), "statistics display and wait for you to type in a"_cp437, kLineEnd,
    right(19), "new value."_cp437, kLineEnd,
    right(9), foreground(pc::kMagenta), "<"_cp437, kReset, "S"_cp437, foreground(pc::kLightMagenta),
        ">"_cp437, right(7), kReset | foreground(pc::kCyan), "Sound toggle"_cp437,
        foreground(pc::kLightGreen), ".  Pressing this will change the state"_cp437, kLineEnd,
    right(19), "of the sound toggle.  If it's on, it turns it off,"_cp437, kLineEnd,
    right(19), "and vice versa."_cp437, kLineEnd,
    right(9), foreground(pc::kMagenta), "<"_cp437, kReset, "P"_cp437, foreground(pc::kLightMagenta),
        ">"_cp437, right(7), kReset | foreground(pc::kCyan), "Changes Play Mode"_cp437,
        foreground(pc::kLightGreen), ".  The two play modes are Points"_cp437, kLineEnd,
    right(19), "and Time.  If your SysOp allows you to gamble your"_cp437, kLineEnd,
    right(19), "online time, you will be able to press P to change"_cp437, kLineEnd,
    right(19), "the mode and play for minutes of time instead of"_cp437, kLineEnd,
    right(19), "for points."_cp437, kLineEnd,
    right(7), foreground(pc::kMagenta), "<"_cp437, kReset, "ENTER"_cp437,
        foreground(pc::kLightMagenta), ">"_cp437, right(5), foreground(pc::kGreen), "Will "_cp437,
        kReset | foreground(pc::kCyan), "start the wheels "_cp437, foreground(pc::kLightGreen),
        "rolling."_cp437, kLineEnd,
    right(8), foreground(pc::kMagenta), "<"_cp437, foreground(pc::kRed), "ESC"_cp437,
        foreground(pc::kMagenta), ">"_cp437, right(6), kReset | foreground(pc::kCyan),
        "Exits "_cp437, foreground(pc::kLightGreen), "the door."_cp437, kLineEnd,
    " "_cp437, kLineEnd,
    right(26), foreground(pc::kMagenta), "Press <any key> to continue"_cp437, kLineEnd,
});
// clang-format on

}  // namespace

void drawInstructions(door::Output& out) {
    // The clear has to come first: the steps count from the top left corner, and old text would
    // show through the cells that right() passes over.
    door::clearScreen(out);
    // The explanations line up at column 20 because each key line adds up to 19 columns before its
    // text: 9 + 3 + 7 for <B>, 7 + 7 + 5 for <ENTER>, 8 + 5 + 6 for <ESC>. A changed key label
    // needs its right() steps changed to match.
    door::drawText(out, kInstructions);
}

}  // namespace zentar::game

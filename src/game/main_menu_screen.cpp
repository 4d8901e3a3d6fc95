/*
 * Draws the main menu from top to bottom as fixed tables of text and colour steps, with the turns
 * count written between the banner and the tables. showMainMenu picks one of two tables for the
 * editor's row, and both take one row. The tables depend on their order: each starts at the cursor
 * and in the brightness the one before it left.
 */
#include "game/main_menu_screen.hpp"

#include <array>
#include <string>

#include "door/screen_text.hpp"
#include "game/screen_helpers.hpp"
#include "platform/cp437.hpp"
#include "platform/pc_colors.hpp"

namespace zentar::game {

using namespace platform::literals;

namespace {

using door::foreground;
using door::kLineEnd;
using door::kReset;
using door::right;

// The menu's lines before and after the configure line. Colour steps change what
// they name: a colour 0-7 keeps the brightness in force.
// clang-format off
constexpr auto kLinesBefore = std::to_array<door::TextStep>({
    right(33), kReset | foreground(pc::kLightCyan), "Main "_cp437, foreground(pc::kBrown),
        "Menu"_cp437, foreground(pc::kCyan), ":"_cp437, kLineEnd,
    right(24), kReset | foreground(pc::kBlue), "────────────────────────────"_cp437, kLineEnd,
    right(27), foreground(pc::kLightGreen), "<"_cp437, foreground(pc::kMagenta), "P"_cp437,
        foreground(pc::kGreen), ">    "_cp437, foreground(pc::kMagenta), "Play slot machine"_cp437,
        kLineEnd,
    right(27), foreground(pc::kGreen), "<"_cp437, foreground(pc::kCyan), "I"_cp437,
        foreground(pc::kGreen), ">    "_cp437, foreground(pc::kCyan), "Instructions"_cp437,
        kLineEnd,
    right(27), foreground(pc::kGreen), "<"_cp437, foreground(pc::kBlue), "O"_cp437,
        foreground(pc::kGreen), ">    "_cp437, foreground(pc::kBlue), "Odds"_cp437, kLineEnd,
    right(27), foreground(pc::kGreen), "<"_cp437, foreground(pc::kBrown), "S"_cp437,
        foreground(pc::kGreen), ">    "_cp437, foreground(pc::kBrown), "Current Scores"_cp437,
        kLineEnd,
});
// The sixth line, for the sysop, and the blank everyone else sees in its place.
constexpr auto kConfigureLine = std::to_array<door::TextStep>({
    right(27), foreground(pc::kLightGreen), "<"_cp437, foreground(pc::kMagenta), "C"_cp437,
        foreground(pc::kGreen), ">    "_cp437, foreground(pc::kMagenta), "Configure machine"_cp437,
        kLineEnd,
});
// Has no colour steps, so the brightness set by the light green of the P line is still in force
// for the lines after it.
constexpr auto kBlankLine = std::to_array<door::TextStep>({" "_cp437, kLineEnd});
// These colours are all 0 to 7 and nothing resets before the prompt's text, so they come out
// bright: the light grey of "Make a selection:" shows as white. The reset after it ends that
// brightness.
constexpr auto kLinesAfter = std::to_array<door::TextStep>({
    right(26), foreground(pc::kGreen), "<"_cp437, foreground(pc::kRed), "ESC"_cp437,
        foreground(pc::kGreen), ">   "_cp437, foreground(pc::kRed), "Exit to "_cp437,
        foreground(pc::kCyan), "BBS"_cp437, kLineEnd,
    " "_cp437, kLineEnd,
    right(26), foreground(pc::kLightGrey), "Make a selection:"_cp437, kReset, "  "_cp437, kLineEnd,
});
// clang-format on

}  // namespace

// The rows follow from counting line ends: the blank after the banner is row 6, the turns row 7,
// the next blank row 8, and the tables end 6 + 1 + 3 lines, rows 9 to 18. A line added to a table
// moves everything below it, including the cursor's final row 19.
void showMainMenu(door::Output& out, std::uint16_t turnsLeft, bool offersEditor) {
    drawTitleBanner(out);
    door::writeLine(out, " ");
    door::setColor(out, pc::kYellow, pc::kBlack);
    door::writeText(out, "                         You have ");
    door::setColor(out, pc::kLightGreen, pc::kBlack);
    door::writeText(out, std::to_string(turnsLeft));
    door::setColor(out, pc::kYellow, pc::kBlack);
    door::writeLine(out, " turns left today");
    door::writeLine(out, " ");
    door::drawText(out, kLinesBefore);
    // Affects the drawing only; the menu's key loop makes its own check when C is pressed.
    if (offersEditor) {
        door::drawText(out, kConfigureLine);
    } else {
        door::drawText(out, kBlankLine);
    }
    door::drawText(out, kLinesAfter);
    // The last table ends after a reset, so the colours are set again for whatever is written
    // next, such as a refusal.
    door::setColor(out, pc::kWhite, pc::kBlack);
}

}  // namespace zentar::game

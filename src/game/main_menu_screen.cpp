/*
 * Writes the menu from top to bottom as one stream of lines, mixing setColor calls with colour
 * codes embedded in the text. Apart from the banner no cursor row is set here, so each line's
 * place depends on the number of lines written before it.
 */
#include "game/main_menu_screen.hpp"

#include <array>
#include <string>

#include "game/screen_helpers.hpp"
#include "platform/cp437.hpp"
#include "platform/pc_colors.hpp"

namespace zentar::game {

using namespace platform::literals;

namespace {

// The menu's lines before and after the configure line.
constexpr std::array kLinesBefore = {
    "\x1b[33C\x1b[0;1;36mMain \x1b[33mMenu\x1b[36m:"_cp437,
    "\x1b[24C\x1b[0;34m────────────────────────────"_cp437,
    "\x1b[27C\x1b[1;32m<\x1b[35mP\x1b[32m>    \x1b[35mPlay slot machine"_cp437,
    "\x1b[27C\x1b[32m<\x1b[36mI\x1b[32m>    \x1b[36mInstructions"_cp437,
    "\x1b[27C\x1b[32m<\x1b[34mO\x1b[32m>    \x1b[34mOdds"_cp437,
    "\x1b[27C\x1b[32m<\x1b[33mS\x1b[32m>    \x1b[33mCurrent Scores"_cp437,
};
// These lines set no bold of their own: it is switched on in the P line and carries down until the
// reset after "Make a selection:". A reset added in between would dim the lines that follow.
constexpr std::array kLinesAfter = {
    "\x1b[26C\x1b[32m<\x1b[31mESC\x1b[32m>   \x1b[31mExit to \x1b[36mBBS"_cp437,
    " "_cp437,
    "\x1b[26C\x1b[37mMake a selection:\x1b[0m  "_cp437,
};

}  // namespace

void showMainMenu(door::Output& out, std::uint16_t turnsLeft, std::string_view configureLine) {
    drawTitleBanner(out);
    door::writeLine(out, " ");
    door::setColor(out, pc::kYellow, pc::kBlack);
    door::writeText(out, "                         You have ");
    door::setColor(out, pc::kLightGreen, pc::kBlack);
    door::writeText(out, std::to_string(turnsLeft));
    door::setColor(out, pc::kYellow, pc::kBlack);
    door::writeLine(out, " turns left today");
    door::writeLine(out, " ");
    for (const std::string_view line : kLinesBefore)
        door::writeLine(out, line);
    // Written for every caller, as a single blank when there is nothing to offer, so the lines
    // below keep their rows.
    door::writeLine(out, configureLine);
    for (const std::string_view line : kLinesAfter)
        door::writeLine(out, line);
    door::setColor(out, pc::kWhite, pc::kBlack);
}

}  // namespace zentar::game

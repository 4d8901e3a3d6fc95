#pragma once
// The main menu screen: the title banner, the caller's turns for today and the
// menu of keys. Drawing only; the menu's key loop reads the keys.

#include <cstdint>
#include <string_view>

#include "door/door_call.hpp"
#include "door/output.hpp"

namespace zentar::game {

// The menu's sixth line, shown only to the sysop (the caller whose name is the
// sysop's name), and the single blank everyone else sees in its place.
inline constexpr std::string_view kConfigureMenuLine =
    "\x1b[27C\x1b[1;32m<\x1b[35mC\x1b[32m>    \x1b[35mConfigure machine";
inline constexpr std::string_view kBlankMenuLine = " ";

// The caller is the sysop: the caller's name is the sysop's name of the door
// configuration, letter case counting. Only the sysop is offered the machine's
// editor.
inline bool callerIsSysop(const door::DoorCall& call) {
    return call.sysopName == call.userName;
}

// Draws the main menu: drawTitleBanner, then "You have {turnsLeft} turns left today"
// on row 7 and the ten menu lines on rows 9 to 18, with `configureLine` (one of the
// two above) as the sixth of them. Ends in white on black with the cursor at column 1
// of row 19. The turns are shown as the unsigned count they are.
void showMainMenu(door::Output& out, std::uint16_t turnsLeft, std::string_view configureLine);

}  // namespace zentar::game

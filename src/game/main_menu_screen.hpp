#pragma once
// The main menu screen: the title banner, the caller's turns for today and the
// menu of keys. Drawing only; the menu's key loop reads the keys.

#include <cstdint>
#include <string_view>

#include "door/door_call.hpp"
#include "door/output.hpp"

namespace zentar::game {

// The caller is the sysop: the caller's name is the sysop's name of the door
// configuration, letter case counting. Only the sysop is offered the machine's
// editor.
inline bool callerIsSysop(const door::DoorCall& call) {
    return call.sysopName == call.userName;
}

// Draws the main menu: drawTitleBanner, then "You have {turnsLeft} turns left today"
// on row 7 and the ten menu lines on rows 9 to 18. The sixth of them offers the
// machine's editor ("<C>    Configure machine") where `offersEditor` (to the sysop),
// and is a single blank otherwise. Ends in white on black with the cursor at column 1
// of row 19. The turns are shown as the unsigned count they are.
void showMainMenu(door::Output& out, std::uint16_t turnsLeft, bool offersEditor);

}  // namespace zentar::game

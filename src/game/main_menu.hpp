#pragma once
// The main menu and the small screens it opens: the ANSI prompt of the start-up,
// the instructions and the odds. Every key is read with readKey, whose limits may
// end the program at any wait.

#include "door/door.hpp"
#include "game/game_state.hpp"

namespace zentar::game {

// The menu's refusals of P, shown on row 20; checked in this order.
inline constexpr std::string_view kNoTimeRefusal = "You do not have enough time left";
inline constexpr std::string_view kNoMoneyRefusal = "You do not have any money left";
inline constexpr std::string_view kNoTurnsRefusal = "You have no turns left";

// The caller's terminal must take ANSI. Returns true at once when
// door.call.ansiEnabled is; otherwise shows the ANSI prompt and reads keys until
// one answers it (Y, y, ENTER: on; N, n, ESC: off; others are ignored), sets
// ansiEnabled to the answer, writes "Y" or "N" and returns the answer.
bool askForAnsi(door::Door& door);

// The instructions screen; returns after one key.
void showInstructions(door::Door& door);

// The odds screen of `machine`'s pays and turns; returns after one key.
void showOdds(door::Door& door, const MachineTable& machine);

// The menu refusal for P, or empty when play may start: fewer than 6 minutes left
// (timeLeft as last computed), then money of 0 or less, then no turn left.
std::string_view playRefusal(const GameState& state);

// The main menu loop; returns when the caller leaves with ESC (menuOpen,
// awaitingMenuKey and playing then false). Draws the menu and reads keys:
//   P  starts the play loop, or shows playRefusal on row 20 and reads on without
//      redrawing the menu;
//   I  instructions, O  odds, S  scores (the standings bulletin bulletinName);
//      each redraws the menu afterwards;
//   C  for the sysop (callerIsSysop) the paying-combo editor on state.machine,
//      then the menu redrawn; for anyone else only the menu redrawn;
//   ESC leaves; any other key does nothing.
// After each play loop the menu is drawn again.
void runMainMenu(door::Door& door, GameState& state);

}  // namespace zentar::game

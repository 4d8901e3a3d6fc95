#pragma once
// The game's main program, run once the door kit has started the call: the
// start-up (time bank, title, machine table, ANSI, the game's configuration
// lines, the play cycle, the caller's record and the day's turns, a new cycle when
// the old one has run out), the main menu, and the shutdown.
//
// Everything works on files in the current directory (the data directory) and on
// the door configuration file named by word 1 of the command line.

#include <cstdint>
#include <functional>
#include <string_view>

#include "door/door.hpp"
#include "game/game_state.hpp"
#include "platform/random.hpp"

namespace zentar::game {

// What a caller sees who is playing on another node already (on both screens),
// before the call ends.
inline constexpr std::string_view kAlreadyPlayingLine =
    "Sorry!  You are already playing on another node.";

inline constexpr std::uint16_t kDefaultDailyTurns = 50;
inline constexpr std::int32_t kDefaultStartingMoney = 5000;

// Reads configuration lines 9, 10, 11, 7 and 12 of state.configFileName, in that
// order, into timePlayAllowed (line 9 upper-cased is "TIME"), maxTime (low 16
// bits), bulletinName (the whole line), dailyTurns (low 16 bits) and
// startingMoney; then a startingMoney of 0 or less becomes 5000 and dailyTurns of
// 0 becomes 50. A line that is missing or not a whole number reads as 0.
void readPlayConfig(GameState& state);

// Configuration line 8, the cycle length in days (low 16 bits; 0 when missing or
// not a number, which the cycle takes as a length of its own).
std::uint16_t readCycleLength(std::string_view configFileName);

// The start-up, steps in order. Returns false when the caller declined ANSI: then
// nothing after the machine table is loaded. The caller's record, once found or
// made, is held for the call (state.playerHold) and read again under the hold;
// when another call holds it, kAlreadyPlayingLine is shown and the call ends
// (exit code 0) before anything is written: no new day's turns, no rollover, no
// time bank. `seed` (when set) is called once, at
// the point where the generator is to be seeded from the clock.
bool startGame(door::Door& door, GameState& state, const std::function<void()>& seed);

// The shutdown: the time bank written back, white on black, the screen cleared.
void endGame(door::Door& door, GameState& state);

// start-up, main menu (when the start-up went on), shutdown, with the reels drawn
// from `random`. Returning means exit code 0. A call that ends after the start-up
// (support::ProgramEnd) writes the time bank back first, as the shutdown does.
void runGame(door::Door& door, platform::Random& random, const std::function<void()>& seed);

// The real run: the reels from a generator seeded once from door.clock.
void runGame(door::Door& door);

}  // namespace zentar::game

#pragma once
// The play loop: the caller at the machine. ENTER pulls the handle, B changes the
// bet, P switches between playing for points and for minutes, S toggles the sound,
// ESC leaves. Each pull is settled against the money (points) or the call's time
// (time), within the limits below; play ends when the caller leaves or runs out of
// time, turns or money.

#include <cstdint>

#include "door/door.hpp"
#include "game/game_state.hpp"

namespace zentar::game {

// Time mode never lets a pull leave the caller fewer minutes than this.
inline constexpr std::int16_t kTimeFloor = 5;
// Play ends after a pull that leaves fewer minutes than this.
inline constexpr std::int16_t kFewestMinutesToPlay = 6;

// The end-of-play boxes, in the order they are checked after a pull.
inline constexpr std::string_view kOutOfTimeLine1 = "Sorry!  You're running out of time!";
inline constexpr std::string_view kOutOfTimeLine2 = "Go to the bank and get more to continue";
inline constexpr std::string_view kOutOfTurnsLine1 = "Sorry!  No more turns left!";
inline constexpr std::string_view kOutOfMoneyLine1 = "Sorry!  No more money left!";
inline constexpr std::string_view kOutOfMoneyLine2 = "Call back when you've got some more cash!";
inline constexpr std::string_view kAnyKeyLine = "Press <any key> to continue";

inline constexpr std::string_view kPlayingForTime = "Playing for Time!";
inline constexpr std::string_view kPlayingForPoints = "Playing for Points!";
inline constexpr std::string_view kMaximumTimeWon = "You have won the maximum time allowed!";

// Runs the play loop on the machine screen until state.playing is false, then
// saves the player record and merges the caller's line into the standings
// bulletins. A call that ends during play (support::ProgramEnd from a hang-up, a
// limit, F9...) saves and merges the same way before the ending goes on.
// REQUIRES: state.playing (the menu accepted P).
//
// A record in time mode while time play is not allowed starts in points mode with
// bet 10. A pull (ENTER) first sets timeLeft to the call's limit minus the minutes
// online; then
//   points: the bet is cut to the money; the result goes to money, totalNet,
//           totalLoss and losses (each kept within 32 bits, saturating);
//   time:   the bet is cut so that 5 minutes would remain after losing it (a bet
//           of 0 or less when fewer than 6 are left); the result goes to timeLeft
//           (saturating at the 16-bit bounds), which is then cut to maxTime (with
//           a message) and raised to 5; the call's timeLimitMinutes is rewritten
//           so that exactly timeLeft minutes remain.
// After the pull the panel is redrawn and each end condition shows its box and
// waits for a key: fewer than 6 minutes, no turn left, money 0 or less (which
// also takes the turns left to 0).
void runPlayLoop(door::Door& door, GameState& state);

}  // namespace zentar::game

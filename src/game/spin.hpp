#pragma once
// One pull of the handle on the machine screen: the reels are drawn by weight,
// shown in their windows, settled (spin_outcome.hpp), and a win shows its message
// and runs the win meter. Nothing waits and nothing is animated: the pace is that
// of the output.

#include <array>
#include <cstdint>

#include "door/output.hpp"
#include "game/machine_table.hpp"
#include "game/spin_outcome.hpp"
#include "platform/random.hpp"

namespace zentar::game {

// The reel windows: reel 1 to 5 are written at these columns of kReelRow.
inline constexpr int kReelRow = 14;
inline constexpr std::array<int, kReelCount> kReelColumns = {14, 26, 38, 50, 62};

// The win meter: segment n (1 to 29) covers columns 2n + 10 and 2n + 11 of this row.
inline constexpr int kWinMeterRow = 8;

// Writes each reel's symbol text (symbolText) at its window, then sets white on
// black. Where door::changesOnly holds (door/changed_cells.hpp), a window whose text would
// change none of the cells the caller's screen shows is left as it is.
void showReels(door::Output& out, const Reels& reels);

// Lights segments 1 to `level` from the left (a dark red ▓ and a bright red blinking
// █ each), ringing one bell per segment when `soundOn` (a BEL written at column 1 of
// row 6 in black on black), then puts them back to their resting "║╩" in blue from
// the right end to the left, and parks the cursor at column 1 of row 23. A level
// above the meter's 29 segments lights all 29, so the frame is never overwritten;
// 0 draws nothing but still parks the cursor.
void runWinMeter(door::Output& out, std::uint8_t level, bool soundOn);

// What a pull shows before it is drawn: clearMessage. Where changesOnly holds the
// message line is left for showSpin to rewrite at once from the old message to
// the new one (nothing waits in between), and only its white on black is set.
void clearForSpin(door::Output& out);

// The screen side of a settled pull: showReels of its reels; on a win showMessage
// of its message and runWinMeter of its meter level; then parks the cursor at
// column 1 of row 23. A loss shows nothing beyond the reels (where changesOnly
// holds: and the message line cleared, which clearForSpin left).
void showSpin(door::Output& out, const SpinOutcome& outcome, bool soundOn);

// One whole pull of `bet` (points or minutes, as the play loop decides): draws the
// reels from `table` with `random`, shows and settles them, and applies the spin to
// `turnsLeft` (a win adds the combination's free turns, a loss takes one; kept
// within 0 to 65535). Returns bet x pays on a win (saturated at the 32-bit bounds),
// -bet on a loss.
std::int32_t spin(door::Output& out, const MachineTable& table, platform::Random& random,
                  bool soundOn, std::uint16_t& turnsLeft, std::int32_t bet);

}  // namespace zentar::game

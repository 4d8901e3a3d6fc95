#pragma once
// What one pull of the handle comes to, without any screen: the weighted draw of
// the five reels, the reading of the line from left to right, and the settlement
// of the bet. The machine screen's spin draws an outcome of settleSpin and applies
// turnsAfterSpin to the player's turns.

#include <array>
#include <cstdint>
#include <string>

#include "game/machine_table.hpp"
#include "platform/random.hpp"

namespace zentar::game {

inline constexpr int kReelCount = 5;
inline constexpr std::uint8_t kWinMeterSegments = 29;

using Reels = std::array<ReelSymbol, kReelCount>;

// The weights and the range the draw really uses for `table`. The draw ends inside
// the table for every table:
//   - a weightTotal of 0, or one above the sum of the weights, draws over the sum
//     (each symbol by its weight);
//   - a weightTotal below the sum is used as read (the last symbols become rarer
//     or never appear);
//   - when every weight is 0 the machine's default weights are used.
struct DrawRange {
    std::array<std::uint16_t, kSymbolCount> weights{};
    std::uint32_t total = 0;  // at least 1, at most the sum of `weights`
};
DrawRange drawRange(const MachineTable& table);

// The symbol for draw value r (1 to range.total): the first symbol, from code 0 on,
// at which the weights walked so far reach r. Values beyond the range give the
// last symbol with a weight.
ReelSymbol symbolForDraw(const DrawRange& range, std::uint32_t r);

// How many of the draw values 1 to range.total land on each symbol (the odds of a
// symbol are its count over range.total).
std::array<std::uint32_t, kSymbolCount> drawCounts(const DrawRange& range);

// Five independent draws, reel 1 first: r = random.below(total) + 1 each.
Reels drawReels(const MachineTable& table, platform::Random& random);

// The paying combination the line shows (1 to 16), or 0 when it pays nothing.
// Leading jokers take the first symbol that is not one; a joker later in the run
// takes the symbol before it; bars of different kinds in a run count as one
// "any bar" run; cherries count from one, lemons from two, everything else needs
// all five reels.
int lineCombination(const Reels& reels);

struct SpinOutcome {
    Reels reels{};                  // as drawn: what the reel windows show
    int combination = 0;            // 1 to 16, or 0 for a losing line
    std::int32_t result = 0;        // bet x pays on a win, -bet on a loss (saturated)
    std::int16_t turnsChange = -1;  // the combination's free turns, or -1 on a loss
    std::string message;            // the combination's message; empty on a loss
    std::uint8_t meterLevel = 0;    // segments to light: bell cut to 29; 0 on a loss

    bool won() const { return combination != 0; }
};

// Settles `bet` on `reels` with `table`. A result that does not fit in 32 bits
// saturates at the nearest 32-bit bound instead of wrapping.
SpinOutcome settleSpin(const Reels& reels, std::int32_t bet, const MachineTable& table);

// Draws and settles one pull.
SpinOutcome drawAndSettle(const MachineTable& table, platform::Random& random, std::int32_t bet);

// The player's turns after `outcome`: turnsLeft plus the change, kept within 0 to
// 65535 (a negative free-turns value or a loss at 0 never wraps to 65535 turns).
std::uint16_t turnsAfterSpin(std::uint16_t turnsLeft, const SpinOutcome& outcome);

}  // namespace zentar::game

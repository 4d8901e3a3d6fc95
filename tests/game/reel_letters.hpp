#pragma once
// One letter for each reel symbol, so that a test's table of reels reads as a row
// of the machine: C L S D T B X J.

#include "game/machine_table.hpp"

namespace zentar::game::reel_letters {

inline constexpr ReelSymbol C = ReelSymbol::cherry;
inline constexpr ReelSymbol L = ReelSymbol::lemon;
inline constexpr ReelSymbol S = ReelSymbol::singleBar;
inline constexpr ReelSymbol D = ReelSymbol::doubleBar;
inline constexpr ReelSymbol T = ReelSymbol::tripleBar;
inline constexpr ReelSymbol B = ReelSymbol::bellSymbol;
inline constexpr ReelSymbol X = ReelSymbol::bar7;
inline constexpr ReelSymbol J = ReelSymbol::joker;

}  // namespace zentar::game::reel_letters

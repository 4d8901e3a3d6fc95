#pragma once
// The exact odds of a machine table, for the sysop: every one of the 8^5 reel
// lines weighed by how many draw values give it, so every figure is a fraction of
// whole numbers, not an estimate. `zentar-slots --odds` prints the report; the
// odds benchmark prints the same one.
//
// A pull on points keeps the bet and adds bet x pays on a win and takes the bet on
// a loss, so the return to player is the sum over the paying combinations of
// probability x (1 + pays). A win adds the combination's free turns, a loss costs
// one turn.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/machine_table.hpp"

namespace zentar::game {

// Counts of weighed reel lines; 65535^5 times a 16-bit pays fits with room.
using OddsCount = __int128;

struct OddsReport {
    std::uint32_t drawTotal = 0;                           // the range each reel is drawn over
    std::array<std::uint32_t, kSymbolCount> drawCounts{};  // draw values of each symbol
    // Weighed reel lines of each combination; [0] is the losing lines.
    std::array<OddsCount, kComboCount + 1> ways{};
    OddsCount all = 0;       // every reel line weighed: drawTotal^5
    OddsCount hits = 0;      // the paying ones
    OddsCount returned = 0;  // sum of ways x (1 + pays): the return, over `all`
    OddsCount turnsNet = 0;  // sum of ways x turns, less one per losing line, over `all`
};

// The report of `table`, exactly, with the draw its spins use (drawRange).
OddsReport computeOdds(const MachineTable& table);

// `count` over `all` as a percentage, rounded to `decimals` places ("36.73").
std::string percentText(OddsCount count, OddsCount all, int decimals);

// The printed report: a heading naming `source`, one row per combination (pays,
// turns, weighed lines, probability per pull, one pull in how many, and its share
// of the return), the losing line, then the hit rate, the return to player and
// the average change of turns per pull, each with its exact fraction. Lines run
// past 80 columns only for tables of very large weights or pays, whose counts
// run to many digits.
std::string formatOddsReport(const OddsReport& report, const MachineTable& table,
                             std::string_view source);

}  // namespace zentar::game

#pragma once
// Ordering the player lines of a bulletin by decreasing amount.
//
// The order is defined by one exchange sort: for each entry e from the first to the
// last but one, compare e with each later entry f in list order and swap the two
// whenever f's amount is greater than e's (signed). That sort is not stable, and
// which of several equal amounts comes first is part of the bulletin's bytes, so
// every faster path must give exactly its permutation.
//
// What the exchange sort does to a list that is in order (non-increasing) except
// for one entry x, which is what every merge sees: a sorted list stays as it is;
//   - when x moves down (its amount is below its successor's), it moves behind
//     every later entry of greater amount and stays in front of its equals;
//   - when x moves up (its amount is above its predecessor's), it moves in front
//     of the first earlier entry of smaller amount k, and each run of equal
//     amounts between k and x's old place is rotated by one: its first entry goes
//     to the run's end. (In the pass that puts x at k, the entry at k goes to x's
//     old place; each later pass swaps that place with the entry in front of it
//     whenever the one held there is strictly greater, which passes over equal
//     amounts.)
// Those moves cost one scan and a rotation; any other list is sorted by the
// exchange sort itself, which puts it in order, so the next merge is fast again.

#include <cstdint>
#include <string>
#include <vector>

namespace zentar::records {

// One player line of both bulletins, held while a merge rebuilds them.
struct StandingsEntry {
    std::string ascii;    // the ASCII bulletin's line
    std::string ansi;     // the matching line of the ANSI bulletin
    std::int32_t amount;  // lineAmount(ascii)
};

// The exchange sort exactly as defined above: n * (n - 1) / 2 comparisons.
void exchangeSortLiteral(std::vector<StandingsEntry>& entries);

// Which way exchangeSort went.
enum class SortPath {
    kInOrder,   // the list was in order; nothing moved
    kOneMoved,  // in order but for one entry, moved in one pass
    kExchange,  // anything else: the exchange sort itself
};

// Gives the same order as exchangeSortLiteral, in linear time when the list is in
// order but for at most one entry.
SortPath exchangeSort(std::vector<StandingsEntry>& entries);

}  // namespace zentar::records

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
// Those moves cost one scan and a rotation.
//
// Any other list (a bulletin edited by hand, or damaged) takes the general path,
// which gives the same permutation in n log n. It rests on two facts about a
// pass. First, the entries of amount at least v are reordered among themselves
// exactly as the exchange sort of those entries alone would reorder them (smaller
// entries never take part in their swaps). Second, in a list whose smallest amount
// is v, an entry of amount v moves only when it stands first in what is left to
// sort, and then it moves behind the run of v entries that follows it. So, with
// B the number of entries greater than v, and an entry of amount v preceded by g
// of them: pass j (1 to B) rotates by one (first to last) the queue of the v
// entries preceded by fewer than j greater ones. The v entries come out in the
// order that queue ends in, behind every greater entry.

#include <cstdint>
#include <span>
#include <vector>

namespace zentar::records {

// Which way exchangeSortOrder went.
enum class SortPath {
    kInOrder,   // the list was in order; nothing moved
    kOneMoved,  // in order but for one entry, moved in one pass
    kExchange,  // anything else: the general path
};

// The exchange sort's permutation of `amounts`: element i of the result is the
// index of the entry that ends at place i. In linear time when the list is in
// order but for at most one entry, in n log n otherwise; memory linear in n.
// `path` (when given) tells which way it went.
std::vector<std::uint32_t> exchangeSortOrder(std::span<const std::int32_t> amounts,
                                             SortPath* path = nullptr);

}  // namespace zentar::records

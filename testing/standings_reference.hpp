#pragma once
// The plain forms of the standings merge and of its sort, which the tests, the
// benchmark and the fuzz target hold the program's own faster forms against: the
// exchange sort exactly as standings_sort.hpp defines it, and the merge over lines
// in place of bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/standings.hpp"
#include "records/standings_sort.hpp"

namespace zentar::test {

// One player line of both bulletins.
struct StandingsEntry {
    std::string ascii;    // the ASCII bulletin's line
    std::string ansi;     // the matching line of the ANSI bulletin
    std::int32_t amount;  // lineAmount(ascii)
};

// The exchange sort exactly as defined: for each entry e from the first to the last
// but one, each later entry f in list order is swapped with e whenever f's amount
// is greater. n * (n - 1) / 2 comparisons.
void exchangeSortLiteral(std::vector<StandingsEntry>& entries);

// The entries put in the order of records::exchangeSortOrder, which must be that of
// exchangeSortLiteral; tells which way the order went.
records::SortPath exchangeSort(std::vector<StandingsEntry>& entries);

// The player entries of a merge before sorting, taken line by line from `current`
// as the merge defines them (records::StandingsMerge finds them in bytes).
std::vector<StandingsEntry> mergeEntries(const records::StandingsLines& current,
                                         const records::StandingsCaller& caller,
                                         std::string_view today);

// records::mergeStandingsData over lines: with `current` null (no bulletins yet)
// gives records::firstStandings of `top`, otherwise the merged lines.
records::StandingsLines mergeStandings(const records::StandingsLines* current,
                                       const records::StandingsCaller& caller,
                                       const records::TopPlayer& top, std::string_view today);

}  // namespace zentar::test

/*
 * Plain versions of the standings sort and merge, to compare with the ones in records.
 * mergeEntries works on lines and yields unsorted entries, which either sort here can then order.
 * mergeStandings instead goes through the byte form: it turns the lines into data, calls the
 * records merge and splits the outcome into lines again.
 */
#include "testing/standings_reference.hpp"

#include <cstddef>
#include <utility>

#include "records/standings_layout.hpp"
#include "records/standings_merge.hpp"

namespace zentar::test {

// Equal amounts can change their order: 5a, 5b, 9 swaps 9 with 5a and ends as 9, 5b, 5a. A stable
// sort would therefore not give the same list. Writing `e + 1 < n` keeps an empty list from
// wrapping below zero.
void exchangeSortLiteral(std::vector<StandingsEntry>& entries) {
    const std::size_t n = entries.size();
    for (std::size_t e = 0; e + 1 < n; ++e) {
        for (std::size_t f = e + 1; f < n; ++f) {
            if (entries[f].amount > entries[e].amount) std::swap(entries[e], entries[f]);
        }
    }
}

records::SortPath exchangeSort(std::vector<StandingsEntry>& entries) {
    std::vector<std::int32_t> amounts(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        amounts[i] = entries[i].amount;
    records::SortPath path = records::SortPath::kInOrder;
    const std::vector<std::uint32_t> order = records::exchangeSortOrder(amounts, &path);
    // With this path the list is left untouched.
    if (path == records::SortPath::kInOrder) return path;
    std::vector<StandingsEntry> sorted;
    sorted.reserve(entries.size());
    // Each number is an index into the old list, and its entry is moved out, so an index must not
    // occur twice.
    for (const std::uint32_t i : order)
        sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
    return path;
}

std::vector<StandingsEntry> mergeEntries(const records::StandingsLines& current,
                                         const records::StandingsCaller& caller,
                                         std::string_view today) {
    StandingsEntry callers{records::asciiPlayerLine(caller.name, today, caller.money),
                           records::ansiPlayerLine(caller.name, today, caller.money), 0};
    // Read back from the finished line, as for the other entries, so all amounts compare on the
    // same footing.
    callers.amount = records::lineAmount(callers.ascii);
    const std::string shown = records::bulletinName(caller.name);
    std::vector<StandingsEntry> entries;
    bool found = false;
    for (std::size_t i = records::kHeaderLines; i < current.ascii.size(); ++i) {
        const std::string& line = current.ascii[i];
        if (line.empty() || line == records::kAsciiFooterRule || line == records::kMoreLine)
            continue;
        // The caller's new entry takes the place of their first old line, and further old lines
        // are dropped. Place matters, since the sort's result for equal amounts depends on it.
        if (records::isShownPlayersLine(line, shown)) {
            if (!found) entries.push_back(callers);
            found = true;
            continue;
        }
        entries.push_back(
            {line, i < current.ansi.size() ? current.ansi[i] : "", records::lineAmount(line)});
    }
    // A caller without a line yet goes last.
    if (!found) entries.push_back(callers);
    return entries;
}

records::StandingsLines mergeStandings(const records::StandingsLines* current,
                                       const records::StandingsCaller& caller,
                                       const records::TopPlayer& top, std::string_view today) {
    // `top` is used only here; existing bulletins are merged without it.
    if (current == nullptr) return records::firstStandings(caller, top, today);
    const records::StandingsData data = records::standingsData(*current);
    const records::StandingsData merged =
        records::mergeStandingsData(data.ascii, data.ansi, caller, today);
    return {records::bulletinLines(merged.ascii), records::bulletinLines(merged.ansi)};
}

}  // namespace zentar::test

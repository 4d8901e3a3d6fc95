#include "testing/standings_reference.hpp"

#include <cstddef>
#include <utility>

#include "records/standings_merge.hpp"

namespace zentar::test {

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
    if (path == records::SortPath::kInOrder) return path;
    std::vector<StandingsEntry> sorted;
    sorted.reserve(entries.size());
    for (const std::uint32_t i : order)
        sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
    return path;
}

std::vector<StandingsEntry> mergeEntries(const records::StandingsLines& current,
                                         const records::StandingsCaller& caller,
                                         std::string_view today) {
    const records::StandingsData data = records::standingsData(current);
    const records::MergeInput in = records::collectEntries(data.ascii, data.ansi, caller, today);
    std::vector<StandingsEntry> entries;
    entries.reserve(in.entries.size());
    for (const records::MergeEntry& e : in.entries)
        entries.push_back({std::string(in.asciiOf(e)), std::string(in.ansiOf(e)), e.amount});
    return entries;
}

records::StandingsLines mergeStandings(const records::StandingsLines* current,
                                       const records::StandingsCaller& caller,
                                       const records::TopPlayer& top, std::string_view today) {
    if (current == nullptr) return records::firstStandings(caller, top, today);
    const records::StandingsData data = records::standingsData(*current);
    const records::StandingsData merged =
        records::mergeStandingsData(data.ascii, data.ansi, caller, today);
    return {records::bulletinLines(merged.ascii), records::bulletinLines(merged.ansi)};
}

}  // namespace zentar::test

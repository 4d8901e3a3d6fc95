// The standings bulletins on any bytes (the ASCII bulletin, the marker, the ANSI
// bulletin): read, merged with a caller, pruned and cut for the leader, as an
// update and a rollover do. Whatever the bulletins held before, the merge leaves
// the caller on exactly one line with the caller's amount, a second merge of the
// same caller finds that line again, and both bulletins stay paired line for line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "records/day_number.hpp"
#include "records/standings.hpp"
#include "records/standings_layout.hpp"
#include "testing/standings_reference.hpp"

namespace {

using namespace zentar;

constexpr std::size_t kFirstPlayerLine = 8;

int callerLines(const records::StandingsLines& lines, std::string_view name) {
    int found = 0;
    for (std::size_t i = kFirstPlayerLine; i < lines.ascii.size(); ++i)
        found += records::isPlayersLine(lines.ascii[i], name) ? 1 : 0;
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [ascii, ansi] = fuzz::splitParts(fuzz::asText(data, size));
    const records::StandingsLines current{records::bulletinLines(ascii),
                                          records::bulletinLines(ansi)};
    const records::TopPlayer top{"Nobody yet!", "0"};
    // Names that start alike, so that one's line is not taken for the other's.
    const records::StandingsCaller callers[] = {{"Bob", 1234}, {"Bob Smith", -7}};
    for (const records::StandingsCaller& caller : callers) {
        const records::StandingsLines merged =
            test::mergeStandings(&current, caller, top, "12-22-26");
        fuzz::require(merged.ascii.size() == merged.ansi.size(), "the merge keeps the pair");
        fuzz::require(callerLines(merged, caller.name) == 1, "the caller has one line");
        const records::StandingsLines again =
            test::mergeStandings(&merged, caller, top, "12-22-26");
        fuzz::require(again.ascii == merged.ascii && again.ansi == merged.ansi,
                      "merging the same caller again changes nothing");
        // What is written is read back as the same lines.
        fuzz::require(records::bulletinLines(records::bulletinData(merged.ascii)) == merged.ascii,
                      "the ASCII bulletin reads back as written");
        for (std::size_t i = kFirstPlayerLine; i < merged.ascii.size(); ++i) {
            if (records::isPlayersLine(merged.ascii[i], caller.name))
                fuzz::require(records::lineAmount(merged.ascii[i]) == caller.money,
                              "the caller's line shows the caller's amount");
        }
    }
    const records::StandingsLines pruned =
        records::pruneStandings(current, top, records::dayNumber(22, 12, 2026),
                                [](std::uint16_t d, std::uint16_t m, std::uint16_t y) {
                                    return records::dayNumber(d, m, y);
                                });
    fuzz::require(pruned.ascii.size() <= current.ascii.size() || current.ascii.size() < 2,
                  "a prune adds no lines");
    (void)records::readLeader(current.ascii);
    return 0;
}

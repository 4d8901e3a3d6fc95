#pragma once
// What the merge of an update (mergeStandingsData) reads from the bulletins' bytes
// before it sorts: the header lines, and each player line as a place in the bytes
// read with its amount. Open so that the entries can be checked before sorting.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/standings.hpp"

namespace zentar::records {

// Lines 1 to 8 of a bulletin, which an update keeps as they are.
inline constexpr std::size_t kHeaderLines = 8;

// A player line of a merge: where its two lines stand in the bytes read (or
// kCallersLine for the caller's new lines), and its amount. 16 bytes a line.
inline constexpr std::uint32_t kCallersLine = 0xFFFF'FFFFu;

struct MergeEntry {
    std::uint32_t ascii;
    std::uint32_t ansi;
    std::int32_t amount;
    std::uint8_t asciiSize;
    std::uint8_t ansiSize;
};
static_assert(sizeof(MergeEntry) <= 16);

// What a merge reads from the bulletins, as views into their bytes.
struct MergeInput {
    std::string_view ascii, ansi;
    std::array<std::string_view, kHeaderLines> asciiHeader{}, ansiHeader{};
    std::vector<MergeEntry> entries;
    std::string callerAscii, callerAnsi;

    std::string_view asciiOf(const MergeEntry& e) const {
        return e.ascii == kCallersLine ? std::string_view(callerAscii)
                                       : ascii.substr(e.ascii, e.asciiSize);
    }
    std::string_view ansiOf(const MergeEntry& e) const {
        return e.ascii == kCallersLine ? std::string_view(callerAnsi)
                                       : ansi.substr(e.ansi, e.ansiSize);
    }
};

// The header lines of both bulletins (`ascii` and `ansi`, which `in` then views),
// and their player lines in file order, without footer lines and empty lines (with
// their ANSI lines). The caller's line (isPlayersLine) is replaced by the caller's
// new lines dated `today`, or added at the end when there is none; a caller found
// on several lines keeps only the first of them.
MergeInput collectEntries(std::string_view ascii, std::string_view ansi,
                          const StandingsCaller& caller, std::string_view today);

}  // namespace zentar::records

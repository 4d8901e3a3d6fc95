#pragma once
// The merge of an update (mergeStandingsData) taken one bulletin at a time, so
// that a caller on the disk needs only one bulletin in memory at once: the ASCII
// bulletin's bytes give the player lines and their amounts, the ANSI bulletin's
// bytes where the paired lines stand, and then each merged bulletin is written
// from its own bulletin's bytes, in pieces. Open so that the entries can be
// checked before sorting.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/standings.hpp"
#include "records/standings_change.hpp"
#include "records/standings_layout.hpp"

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

// The merge of `caller`'s new lines dated `today` into a pair of bulletins:
// - takeAscii: the ASCII bulletin's bytes. Its header lines (kept as copies), and
//   its player lines in file order, without footer lines and empty lines (with
//   their ANSI lines); the caller's line (isPlayersLine) replaced by the caller's
//   new lines, or added at the end when there is none; a caller found on several
//   lines keeps only the first of them. The order of the exchange sort is taken
//   here.
// - takeAnsi: the ANSI bulletin's bytes, line i paired with ASCII line i (empty
//   past its end).
// - write: the merged bytes of one form, from that bulletin's bytes as they were
//   taken (REQUIRES: the same bytes, though not the same buffer).
// Holds besides 16 bytes for each player line and a bit for every line, whatever
// its length, the header lines and the piece being written.
class StandingsMerge {
  public:
    StandingsMerge(const StandingsCaller& caller, std::string_view today);

    void takeAscii(std::string_view ascii);
    void takeAnsi(std::string_view ansi);

    // The player entries in file order, before sorting.
    const std::vector<MergeEntry>& entries() const { return entries_; }
    // An entry's line in the bulletin bytes of its form.
    std::string_view asciiOf(const MergeEntry& e, std::string_view ascii) const {
        return e.ascii == kCallersLine ? std::string_view(callerAscii_)
                                       : ascii.substr(e.ascii, e.asciiSize);
    }
    std::string_view ansiOf(const MergeEntry& e, std::string_view ansi) const {
        return e.ascii == kCallersLine ? std::string_view(callerAnsi_)
                                       : ansi.substr(e.ansi, e.ansiSize);
    }

    // The length of the merged bulletin of `form`, from that bulletin's bytes.
    std::size_t mergedSize(BulletinForm form, std::string_view bytes) const;
    // Hands the merged bulletin of `form` to `put` in pieces of about `piece`
    // bytes (whole lines) and gives its shape (bulletinShape of the bytes put).
    std::optional<BulletinShape> write(BulletinForm form, std::string_view bytes,
                                       const std::function<void(std::string_view)>& put,
                                       std::size_t piece = 256 << 10) const;

  private:
    std::string callerAscii_, callerAnsi_;
    ShownPlayersLine callersLine_;
    std::int32_t callerAmount_ = 0;
    std::array<std::string, kHeaderLines> asciiHeader_{}, ansiHeader_{};
    // The number of ASCII lines, and for each one past the header whether it
    // became an entry (so that takeAnsi knows which ANSI lines pair with one).
    std::size_t asciiLines_ = 0;
    std::vector<bool> listed_;
    std::vector<MergeEntry> entries_;
    std::vector<std::uint32_t> order_;
};

}  // namespace zentar::records

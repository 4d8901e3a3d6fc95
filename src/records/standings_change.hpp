#pragma once
// What an update changes in bulletins whose player lines all have one width.
//
// Player lines of names up to 31 characters (and amounts of up to 8 characters)
// all have the same length, so player line i stands at a fixed offset. A caller's
// line that moves from one rank to another then changes only the lines between
// the two ranks (and, when the list grows or shrinks, everything from the first
// changed line to the end). An update over such bulletins needs to write only
// that range; standings_file.cpp journals and writes it, and falls back to a
// whole rewrite wherever the shapes below do not hold. The bytes written are the
// same as mergeStandingsData would give for the whole files.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/standings.hpp"
#include "records/standings_layout.hpp"

namespace zentar::records {

enum class BulletinForm : std::uint8_t { ascii, ansi };

// A bulletin made of exactly: eight header lines, `players` player lines of
// `lineBytes` bytes each, then the footer (the form's rule line and "@MORE@"),
// every line ended by CR LF, no other CR, LF or Ctrl-Z, no line over 255
// characters, no player line empty nor an ASCII footer line.
struct BulletinShape {
    std::uint32_t headerBytes = 0;  // lines 1 to 8 with their line ends
    std::uint32_t lineBytes = 0;    // one player line with its CR LF; 0 without players
    std::uint32_t players = 0;
    std::uint32_t footerBytes = 0;  // both footer lines with their line ends

    std::uint64_t size() const {
        return std::uint64_t{headerBytes} + std::uint64_t{lineBytes} * players + footerBytes;
    }
    // Where player line `i` (from 0) begins.
    std::uint64_t lineAt(std::uint32_t i) const {
        return std::uint64_t{headerBytes} + std::uint64_t{lineBytes} * i;
    }
    bool operator==(const BulletinShape&) const = default;
};

// The shape of a bulletin's bytes, or nullopt when they are not of that form.
std::optional<BulletinShape> bulletinShape(std::string_view data, BulletinForm form);

// The change an update makes to a pair of that shape.
struct StandingsChange {
    // Marks the caller's new line in `sources`.
    static constexpr std::uint32_t kCallersLine = 0xFFFF'FFFFu;

    std::uint32_t first = 0;     // the first player line that changes
    std::uint32_t oldLines = 0;  // old player lines from `first` that are replaced
    // For each new player line from `first`: the old line it is, or kCallersLine.
    std::vector<std::uint32_t> sources;
    // The player count changed: the range runs on to the end of the file.
    bool toEnd = false;
    std::string callerAscii, callerAnsi;  // the caller's new lines

    // The width of every player line afterwards, line end included, per form.
    std::uint32_t asciiLineBytes = 0, ansiLineBytes = 0;

    std::uint32_t newLines() const { return static_cast<std::uint32_t>(sources.size()); }
    bool empty() const { return sources.empty() && oldLines == 0; }

    // In a bulletin of `shape` of the form `form`: where the range begins, where
    // its old bytes end, and the shape the bulletin has afterwards.
    std::uint64_t rangeStart(const BulletinShape& shape) const { return shape.lineAt(first); }
    std::uint64_t oldRangeEnd(const BulletinShape& shape) const;
    BulletinShape newShape(const BulletinShape& shape, BulletinForm form) const;
    // The length of the range's new bytes.
    std::uint64_t newRangeBytes(const BulletinShape& shape, BulletinForm form) const {
        return newShape(shape, form).size() - rangeStart(shape) -
               (toEnd ? 0 : shape.size() - oldRangeEnd(shape));
    }
};

// The change the merge of `caller` makes to an ASCII bulletin of `asciiShape`
// paired with an ANSI bulletin of `ansiShape` (the same number of players), from
// the ASCII player lines fed one by one in file order: a bulletin is read a block
// at a time, never held whole.
class StandingsScan {
  public:
    StandingsScan(const BulletinShape& asciiShape, const BulletinShape& ansiShape,
                  const StandingsCaller& caller, std::string_view today);
    // Player line `add` counts from 0, `line` with its CR LF: false (and the scan
    // fails) when it is not of the shape's width and line end. (What lies inside
    // is taken as the shape says: the bulletins' stamps vouch for it.)
    bool add(std::string_view line);
    // nullopt where the caller's new lines would not have the width of the lines
    // there, the shapes do not pair, or a line fed was not of the shape: the
    // update must then rewrite the files whole.
    std::optional<StandingsChange> finish();

  private:
    BulletinShape asciiShape_;
    StandingsChange change_;
    ShownPlayersLine callersLine_;
    std::int32_t callerAmount_ = 0;
    bool found_ = false, failed_ = false;
    std::uint32_t lines_ = 0;
    std::vector<std::uint32_t> sources_;
    std::vector<std::int32_t> amounts_;
};

// The same over the ASCII bulletin's bytes `ascii`, held whole.
std::optional<StandingsChange> standingsChange(std::string_view ascii,
                                               const BulletinShape& asciiShape,
                                               const BulletinShape& ansiShape,
                                               const StandingsCaller& caller,
                                               std::string_view today);

// True when `header` is eight lines, each ended by CR LF, of the form a shape
// allows.
bool isShapedHeader(std::string_view header);
// True when `text` (without its line end) may stand as a player line of a
// shape: not empty, at most 255 characters, no CR, LF or Ctrl-Z, no ASCII
// footer line.
bool isShapedPlayerText(std::string_view text);
// The footer of bulletins of the form, line ends included.
std::string bulletinFooter(BulletinForm form);

// Hands to `put` the new bytes of the change's range in one form, in pieces of
// about `piece` bytes (whole lines), each old line asked of `oldLine` (its
// number in the bulletin, from 0; the line's bytes with its CR LF) when it is
// needed, in the order of the range.
void writeChangedRange(const StandingsChange& change, BulletinForm form,
                       const std::function<std::string_view(std::uint32_t line)>& oldLine,
                       const std::function<void(std::string_view)>& put,
                       std::size_t piece = 256 << 10);

}  // namespace zentar::records

/*
 * Checks that a bulletin's bytes fit the fixed-width shape, works out which run of player lines a
 * merge changes, and emits that run's new bytes. Constructing a StandingsScan formats the caller's
 * lines and tests their widths, add takes the old ASCII lines in file order, and finish sorts the
 * entries and trims the ranks that keep their line. The result names old lines by index, not
 * content, so one change serves both forms: writeChangedRange asks for ASCII or ANSI bytes under
 * the same indexes. A width or shape that does not fit gives nullopt, not a partial change.
 */
#include "records/standings_change.hpp"

#include <cstring>

#include "records/standings_layout.hpp"
#include "records/standings_sort.hpp"
#include "support/text_lines.hpp"

namespace zentar::records {
namespace {

constexpr std::uint32_t kHeaderLines = 8;
constexpr std::string_view kLineEnd = "\r\n";

std::string_view footerRule(BulletinForm form) {
    return form == BulletinForm::ascii ? kAsciiFooterRule : kAnsiFooterRule;
}

// Must equal the length of bulletinFooter(form): bulletinShape compares that text but records this
// number.
std::uint32_t footerBytes(BulletinForm form) {
    return static_cast<std::uint32_t>(footerRule(form).size() + kMoreLine.size() +
                                      2 * kLineEnd.size());
}

// True when `text` holds none of the bytes that end a line or the data.
bool plainText(std::string_view text) {
    return std::memchr(text.data(), '\r', text.size()) == nullptr &&
           std::memchr(text.data(), '\n', text.size()) == nullptr &&
           std::memchr(text.data(), support::kCtrlZ, text.size()) == nullptr;
}

// The line of `data` that begins at `at` and ends with CR LF, its end included,
// or empty when there is none of the form.
std::string_view crLfLine(std::string_view data, std::size_t at) {
    const std::size_t lf = data.find('\n', at);
    // The lf == at test rejects a bare LF and keeps data[lf - 1] from reading before the data when
    // `at` is 0. A lone CR LF passes as a two-byte line, so a blank header line is not mistaken
    // for a failure.
    if (lf == std::string_view::npos || lf == at || data[lf - 1] != '\r') return {};
    const std::string_view line = data.substr(at, lf + 1 - at);
    if (line.size() - 2 > support::kShortStringMax || !plainText(line.substr(0, line.size() - 2)))
        return {};
    return line;
}

// A player line of the shapes' form, its CR LF included.
bool isShapedPlayerLine(std::string_view line) {
    return line.ends_with(kLineEnd) &&
           isShapedPlayerText(line.substr(0, line.size() - kLineEnd.size()));
}

}  // namespace

bool isShapedPlayerText(std::string_view text) {
    return !text.empty() && text.size() <= support::kShortStringMax && plainText(text) &&
           text != kAsciiFooterRule && text != kMoreLine;
}

std::optional<BulletinShape> bulletinShape(std::string_view data, BulletinForm form) {
    // The shape's fields are 32 bits wide, so a longer bulletin would be truncated by the casts
    // below.
    if (data.size() > 0xFFFF'FFFFu) return std::nullopt;
    BulletinShape shape;
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < kHeaderLines; ++i) {
        const std::string_view line = crLfLine(data, at);
        if (line.empty()) return std::nullopt;
        at += line.size();
    }
    shape.headerBytes = static_cast<std::uint32_t>(at);
    const std::string footer = bulletinFooter(form);
    shape.footerBytes = footerBytes(form);
    // The last header lines may themselves read like the footer, so the ending alone is not
    // enough: without the size test the subtraction below could wrap.
    if (data.size() < at + footer.size() || !data.ends_with(footer)) return std::nullopt;
    const std::string_view players = data.substr(at, data.size() - at - footer.size());
    if (players.empty()) return shape;
    const std::string_view firstLine = crLfLine(players, 0);
    // A blank first line is refused here, and the same test keeps the width from being zero before
    // the division.
    if (firstLine.size() <= kLineEnd.size() || players.size() % firstLine.size() != 0)
        return std::nullopt;
    const std::size_t width = firstLine.size();
    // Divisibility alone does not prove equal widths: lines of 40, 38 and 42 bytes total 120, a
    // multiple of 40, but the second 40-byte slice has a CR LF inside it and is refused.
    for (std::size_t from = 0; from < players.size(); from += width) {
        if (!isShapedPlayerLine(players.substr(from, width))) return std::nullopt;
    }
    shape.lineBytes = static_cast<std::uint32_t>(width);
    shape.players = static_cast<std::uint32_t>(players.size() / width);
    return shape;
}

std::uint64_t StandingsChange::oldRangeEnd(const BulletinShape& shape) const {
    return toEnd ? shape.size() : shape.lineAt(first + oldLines);
}

BulletinShape StandingsChange::newShape(const BulletinShape& shape, BulletinForm form) const {
    BulletinShape after = shape;
    // With 10 players, 6 old lines replaced by 7 sources give 11.
    after.players = shape.players - oldLines + newLines();
    after.lineBytes = after.players == 0            ? 0
                      : form == BulletinForm::ascii ? asciiLineBytes
                                                    : ansiLineBytes;
    return after;
}

StandingsScan::StandingsScan(const BulletinShape& asciiShape, const BulletinShape& ansiShape,
                             const StandingsCaller& caller, std::string_view today)
    : asciiShape_(asciiShape), callersLine_(bulletinName(caller.name)) {
    change_.callerAscii = asciiPlayerLine(caller.name, today, caller.money);
    change_.callerAnsi = ansiPlayerLine(caller.name, today, caller.money);
    change_.asciiLineBytes = static_cast<std::uint32_t>(change_.callerAscii.size() + 2);
    change_.ansiLineBytes = static_cast<std::uint32_t>(change_.callerAnsi.size() + 2);
    // Read back from the formatted line, so the caller is ranked by the same parse that add
    // applies to the old lines.
    callerAmount_ = lineAmount(change_.callerAscii);
    const std::uint32_t players = asciiShape.players;
    // Old and new lines must share one width, or the lines outside the range would no longer stand
    // at computed offsets. An empty list has no width to match.
    failed_ = asciiShape.players != ansiShape.players ||
              (players > 0 && (change_.asciiLineBytes != asciiShape.lineBytes ||
                               change_.ansiLineBytes != ansiShape.lineBytes));
    if (!failed_) {
        sources_.reserve(players + 1);
        amounts_.reserve(players + 1);
    }
}

bool StandingsScan::add(std::string_view line) {
    if (failed_) return false;
    // Dropped lines are counted too, so j remains the line's index in the old file.
    const std::uint32_t j = lines_++;
    // The bulletin's stamp says it is the one the last update wrote, of this
    // shape; its line ends are checked again, the bytes inside them trusted.
    if (j >= asciiShape_.players || line.size() != asciiShape_.lineBytes ||
        !line.ends_with(kLineEnd)) {
        failed_ = true;
        return false;
    }
    // The entries of the merge in file order, as mergeStandingsData collects them:
    // the caller's first line replaced, its later ones dropped, or the caller added.
    line.remove_suffix(kLineEnd.size());
    if (callersLine_(line)) {
        // A dropped repeat leaves fewer entries than old lines, which finish turns into a range
        // running to the end.
        if (found_) return true;
        found_ = true;
        sources_.push_back(StandingsChange::kCallersLine);
        amounts_.push_back(callerAmount_);
        return true;
    }
    sources_.push_back(j);
    amounts_.push_back(lineAmount(line));
    return true;
}

std::optional<StandingsChange> StandingsScan::finish() {
    if (failed_ || lines_ != asciiShape_.players) return std::nullopt;
    const std::uint32_t players = asciiShape_.players;
    if (!found_) {
        sources_.push_back(StandingsChange::kCallersLine);
        amounts_.push_back(callerAmount_);
    }
    // order[i] is the position in sources_ of the entry that takes rank i.
    const std::vector<std::uint32_t> order = exchangeSortOrder(amounts_);
    amounts_ = {};

    const auto sourceAt = [&](std::size_t i) { return sources_[order[i]]; };
    const std::size_t count = order.size();
    // kCallersLine equals no index, so the caller's rank counts as changed even when the caller
    // stays in place.
    const auto same = [&](std::size_t i) { return i < players && sourceAt(i) == i; };
    std::size_t first = 0;
    while (first < count && same(first))
        ++first;
    // Moves the caller's texts out of the scan, so finish can be called only once.
    StandingsChange change = std::move(change_);
    change.toEnd = count != players;
    std::size_t end = count;
    if (!change.toEnd) {
        while (end > first && same(end - 1))
            --end;
    }
    change.first = static_cast<std::uint32_t>(first);
    // A caller added last to 3 players gives first 3, oldLines 0 and one source.
    change.oldLines = static_cast<std::uint32_t>(change.toEnd ? players - first : end - first);
    change.sources.reserve(end - first);
    for (std::size_t i = first; i < end; ++i)
        change.sources.push_back(sourceAt(i));
    return change;
}

std::optional<StandingsChange> standingsChange(std::string_view ascii,
                                               const BulletinShape& asciiShape,
                                               const BulletinShape& ansiShape,
                                               const StandingsCaller& caller,
                                               std::string_view today) {
    // Equal sizes keep each slice below within `ascii`.
    if (asciiShape.size() != ascii.size()) return std::nullopt;
    StandingsScan scan(asciiShape, ansiShape, caller, today);
    for (std::uint32_t j = 0; j < asciiShape.players; ++j) {
        if (!scan.add(ascii.substr(asciiShape.lineAt(j), asciiShape.lineBytes)))
            return std::nullopt;
    }
    return scan.finish();
}

bool isShapedHeader(std::string_view header) {
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < kHeaderLines; ++i) {
        const std::string_view line = crLfLine(header, at);
        if (line.empty()) return false;
        at += line.size();
    }
    // Bytes left after the eighth line also fail.
    return at == header.size();
}

std::string bulletinFooter(BulletinForm form) {
    return std::string(footerRule(form)) + "\r\n" + std::string(kMoreLine) + "\r\n";
}

void writeChangedRange(const StandingsChange& change, BulletinForm form,
                       const std::function<std::string_view(std::uint32_t line)>& oldLine,
                       const std::function<void(std::string_view)>& put, std::size_t piece) {
    const std::string& callers =
        form == BulletinForm::ascii ? change.callerAscii : change.callerAnsi;
    std::string out;
    out.reserve(piece + 2 * (support::kShortStringMax + kLineEnd.size()));
    for (const std::uint32_t source : change.sources) {
        if (source == StandingsChange::kCallersLine) {
            out += callers;
            out += kLineEnd;
        } else {
            // The bytes are copied before the next request, so oldLine may reuse its buffer, as a
            // sliding window does.
            out += oldLine(source);
        }
        if (out.size() >= piece) {
            // The view given to `put` is valid only during the call, because the buffer is then
            // cleared and refilled.
            put(out);
            out.clear();
        }
    }
    // A changed player count shifts the footer, so it belongs to the range and is counted in
    // newRangeBytes.
    if (change.toEnd) {
        out += footerRule(form);
        out += kLineEnd;
        out += kMoreLine;
        out += kLineEnd;
    }
    if (!out.empty()) put(out);
}

}  // namespace zentar::records

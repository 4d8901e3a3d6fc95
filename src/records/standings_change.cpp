#include "records/standings_change.hpp"

#include <cstring>

#include "records/standings_layout.hpp"
#include "support/text_lines.hpp"

namespace zentar::records {
namespace {

constexpr std::uint32_t kHeaderLines = 8;
constexpr std::string_view kLineEnd = "\r\n";

std::string_view footerRule(BulletinForm form) {
    return form == BulletinForm::ascii ? kAsciiFooterRule : kAnsiFooterRule;
}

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
    if (lf == std::string_view::npos || lf == at || data[lf - 1] != '\r') return {};
    const std::string_view line = data.substr(at, lf + 1 - at);
    if (line.size() - 2 > support::kShortStringMax || !plainText(line.substr(0, line.size() - 2)))
        return {};
    return line;
}

}  // namespace

std::optional<BulletinShape> bulletinShape(std::string_view data, BulletinForm form) {
    if (data.size() > 0xFFFF'FFFFu) return std::nullopt;
    BulletinShape shape;
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < kHeaderLines; ++i) {
        const std::string_view line = crLfLine(data, at);
        if (line.empty()) return std::nullopt;
        at += line.size();
    }
    shape.headerBytes = static_cast<std::uint32_t>(at);
    const std::string footer =
        std::string(footerRule(form)) + "\r\n" + std::string(kMoreLine) + "\r\n";
    shape.footerBytes = footerBytes(form);
    if (data.size() < at + footer.size() || !data.ends_with(footer)) return std::nullopt;
    const std::string_view players = data.substr(at, data.size() - at - footer.size());
    if (players.empty()) return shape;
    const std::string_view firstLine = crLfLine(players, 0);
    if (firstLine.size() <= kLineEnd.size() || players.size() % firstLine.size() != 0)
        return std::nullopt;
    const std::size_t width = firstLine.size();
    for (std::size_t from = 0; from < players.size(); from += width) {
        const std::string_view line = players.substr(from, width);
        const std::string_view text = line.substr(0, width - 2);
        if (!line.ends_with(kLineEnd) || !plainText(text)) return std::nullopt;
        if (form == BulletinForm::ascii && (text == kAsciiFooterRule || text == kMoreLine))
            return std::nullopt;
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
    after.players = shape.players - oldLines + newLines();
    after.lineBytes = after.players == 0            ? 0
                      : form == BulletinForm::ascii ? asciiLineBytes
                                                    : ansiLineBytes;
    return after;
}

std::optional<StandingsChange> standingsChange(std::string_view ascii,
                                               const BulletinShape& asciiShape,
                                               const BulletinShape& ansiShape,
                                               const StandingsCaller& caller,
                                               std::string_view today) {
    if (asciiShape.players != ansiShape.players || asciiShape.size() != ascii.size())
        return std::nullopt;
    StandingsChange change;
    change.callerAscii = asciiPlayerLine(caller.name, today, caller.money);
    change.callerAnsi = ansiPlayerLine(caller.name, today, caller.money);
    change.asciiLineBytes = static_cast<std::uint32_t>(change.callerAscii.size() + 2);
    change.ansiLineBytes = static_cast<std::uint32_t>(change.callerAnsi.size() + 2);
    const std::uint32_t players = asciiShape.players;
    if (players > 0 && (change.asciiLineBytes != asciiShape.lineBytes ||
                        change.ansiLineBytes != ansiShape.lineBytes))
        return std::nullopt;

    // The entries of the merge in file order, as mergeStandingsData collects them:
    // the caller's first line replaced, its later ones dropped, or the caller added.
    const std::string shownName = bulletinName(caller.name);
    std::vector<std::uint32_t> sources;
    std::vector<std::int32_t> amounts;
    sources.reserve(players + 1);
    amounts.reserve(players + 1);
    bool found = false;
    const std::int32_t callerAmount = lineAmount(change.callerAscii);
    for (std::uint32_t j = 0; j < players; ++j) {
        const std::string_view line =
            ascii.substr(asciiShape.lineAt(j), asciiShape.lineBytes - kLineEnd.size());
        if (isShownPlayersLine(line, shownName)) {
            if (found) continue;
            found = true;
            sources.push_back(StandingsChange::kCallersLine);
            amounts.push_back(callerAmount);
            continue;
        }
        sources.push_back(j);
        amounts.push_back(lineAmount(line));
    }
    if (!found) {
        sources.push_back(StandingsChange::kCallersLine);
        amounts.push_back(callerAmount);
    }
    const std::vector<std::uint32_t> order = exchangeSortOrder(amounts);
    amounts = {};

    const auto sourceAt = [&](std::size_t i) { return sources[order[i]]; };
    const std::size_t count = order.size();
    const auto same = [&](std::size_t i) { return i < players && sourceAt(i) == i; };
    std::size_t first = 0;
    while (first < count && same(first))
        ++first;
    change.toEnd = count != players;
    std::size_t end = count;
    if (!change.toEnd) {
        while (end > first && same(end - 1))
            --end;
    }
    change.first = static_cast<std::uint32_t>(first);
    change.oldLines = static_cast<std::uint32_t>(change.toEnd ? players - first : end - first);
    change.sources.reserve(end - first);
    for (std::size_t i = first; i < end; ++i)
        change.sources.push_back(sourceAt(i));
    return change;
}

void appendChangedRange(std::string& out, const StandingsChange& change, const BulletinShape& shape,
                        std::string_view oldRange, BulletinForm form) {
    const std::string& callers =
        form == BulletinForm::ascii ? change.callerAscii : change.callerAnsi;
    for (const std::uint32_t source : change.sources) {
        if (source == StandingsChange::kCallersLine) {
            out += callers;
            out += kLineEnd;
        } else {
            out += oldRange.substr(
                static_cast<std::size_t>(shape.lineAt(source) - change.rangeStart(shape)),
                shape.lineBytes);
        }
    }
    if (change.toEnd) {
        out += footerRule(form);
        out += kLineEnd;
        out += kMoreLine;
        out += kLineEnd;
    }
}

}  // namespace zentar::records

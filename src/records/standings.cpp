#include "records/standings.hpp"

#include <optional>
#include <utility>

#include "support/text_helpers.hpp"
#include "support/text_lines.hpp"

namespace zentar::records {
namespace {

constexpr std::size_t kHeaderLines = 8;
constexpr std::uint16_t kMaxAgeDays = 30;

const std::string& lineOrEmpty(const std::vector<std::string>& lines, std::size_t i) {
    static const std::string kEmpty;
    return i < lines.size() ? lines[i] : kEmpty;
}

void appendHeaderTail(StandingsLines& out) {
    for (const auto line : kAsciiHeaderLines)
        out.ascii.emplace_back(line);
    for (const auto line : kAnsiHeaderLines)
        out.ansi.emplace_back(line);
}

void appendFooter(StandingsLines& out) {
    out.ascii.emplace_back(kAsciiFooterRule);
    out.ascii.emplace_back(kMoreLine);
    out.ansi.emplace_back(kAnsiFooterRule);
    out.ansi.emplace_back(kMoreLine);
}

StandingsLines headerOnly(const TopPlayer& top, std::string_view today) {
    StandingsLines out;
    out.ascii = {std::string(kClsLine), asciiTopLine(top.name, top.amount), asciiDateLine(today)};
    out.ansi = {std::string(kClsLine), ansiTopLine(top.name, top.amount), ansiDateLine(today)};
    appendHeaderTail(out);
    return out;
}

// A date MM-DD-YY read from `text` (8 characters, fewer when the line is short):
// its age in days before `todayNumber`.
std::uint16_t ageOf(std::string_view text, std::uint16_t todayNumber,
                    const DayNumberFunction& dayNumber) {
    const auto part = [text](std::size_t from) {
        return support::textToInt(from < text.size() ? text.substr(from, 2) : std::string_view{});
    };
    const std::int32_t month = part(0);
    const std::int32_t day = part(3);
    const std::int32_t yy = part(6);
    const std::int32_t year = yy > 90 ? 1900 + yy : 2000 + yy;
    const std::uint16_t number =
        dayNumber(static_cast<std::uint16_t>(day), static_cast<std::uint16_t>(month),
                  static_cast<std::uint16_t>(year));
    return static_cast<std::uint16_t>(todayNumber - number);
}

std::string_view columns(std::string_view line, std::size_t first, std::size_t last) {
    if (first > line.size()) return {};
    return line.substr(first - 1, last - first + 1);
}

bool asciiLineDropped(std::string_view line, std::uint16_t todayNumber,
                      const DayNumberFunction& dayNumber) {
    if (line.find('$') != std::string_view::npos && support::textToInt(columns(line, 66, 73)) == 0)
        return true;
    return line.size() >= 38 && line[37] == '-' &&
           ageOf(columns(line, 36, 43), todayNumber, dayNumber) > kMaxAgeDays;
}

bool ansiLineDropped(std::string_view line, std::uint16_t todayNumber,
                     const DayNumberFunction& dayNumber) {
    if (line.find('$') != std::string_view::npos &&
        support::textToInt(amountText(line).substr(0, 8)) == 0)
        return true;
    const std::size_t dash = line.find('-');
    if (dash == std::string_view::npos || line.find("Date") != std::string_view::npos) return false;
    // The date begins two characters before its first "-"; a "-" in the first two
    // columns reads the date from column 1.
    const std::size_t from = dash >= 2 ? dash - 2 : 0;
    return ageOf(line.substr(from, 8), todayNumber, dayNumber) > kMaxAgeDays;
}

}  // namespace

StandingsLines firstStandings(const StandingsCaller& caller, const TopPlayer& top,
                              std::string_view today) {
    StandingsLines out = headerOnly(top, today);
    out.ascii.push_back(asciiPlayerLine(caller.name, today, caller.money));
    out.ansi.push_back(ansiPlayerLine(caller.name, today, caller.money));
    appendFooter(out);
    return out;
}

std::vector<StandingsEntry> mergeEntries(const StandingsLines& current,
                                         const StandingsCaller& caller, std::string_view today) {
    std::vector<StandingsEntry> entries;
    if (current.ascii.size() > kHeaderLines)
        entries.reserve(current.ascii.size() - kHeaderLines + 1);
    bool found = false;
    for (std::size_t i = kHeaderLines; i < current.ascii.size(); ++i) {
        const std::string& ascii = current.ascii[i];
        if (ascii == kAsciiFooterRule || ascii == kMoreLine) continue;
        if (isPlayersLine(ascii, caller.name)) {
            if (found) continue;
            found = true;
            std::string line = asciiPlayerLine(caller.name, today, caller.money);
            const std::int32_t amount = lineAmount(line);
            entries.push_back(
                {std::move(line), ansiPlayerLine(caller.name, today, caller.money), amount});
            continue;
        }
        entries.push_back({ascii, lineOrEmpty(current.ansi, i), lineAmount(ascii)});
    }
    if (!found) {
        std::string line = asciiPlayerLine(caller.name, today, caller.money);
        const std::int32_t amount = lineAmount(line);
        entries.push_back(
            {std::move(line), ansiPlayerLine(caller.name, today, caller.money), amount});
    }
    return entries;
}

StandingsLines mergeStandings(const StandingsLines* current, const StandingsCaller& caller,
                              const TopPlayer& top, std::string_view today) {
    if (current == nullptr) return firstStandings(caller, top, today);
    std::vector<StandingsEntry> entries = mergeEntries(*current, caller, today);
    exchangeSort(entries);

    StandingsLines out;
    out.ascii.reserve(kHeaderLines + entries.size() + 2);
    out.ansi.reserve(kHeaderLines + entries.size() + 2);
    for (std::size_t i = 0; i < kHeaderLines; ++i) {
        out.ascii.push_back(lineOrEmpty(current->ascii, i));
        out.ansi.push_back(lineOrEmpty(current->ansi, i));
    }
    for (auto& entry : entries) {
        out.ascii.push_back(std::move(entry.ascii));
        out.ansi.push_back(std::move(entry.ansi));
    }
    appendFooter(out);
    return out;
}

LeaderTexts readLeader(const std::vector<std::string>& asciiLines) {
    const std::string_view line = lineOrEmpty(asciiLines, kHeaderLines);
    LeaderTexts leader;
    const std::string_view field = line.size() > 4 ? line.substr(4, 30) : std::string_view{};
    if (const std::size_t pair = field.find("  "); pair != std::string_view::npos)
        leader.name = std::string(field.substr(0, pair + 1));
    leader.amount = std::string(amountText(line));
    return leader;
}

StandingsLines clearStandings(const TopPlayer& top, std::string_view today) {
    StandingsLines out = headerOnly(top, today);
    appendFooter(out);
    return out;
}

StandingsLines pruneStandings(const StandingsLines& current, const TopPlayer& top,
                              std::uint16_t todayNumber, const DayNumberFunction& dayNumber) {
    StandingsLines out;
    out.ascii = {lineOrEmpty(current.ascii, 0), asciiTopLine(top.name, top.amount)};
    out.ansi = {lineOrEmpty(current.ansi, 0), ansiTopLine(top.name, top.amount)};
    const bool paired = current.ascii.size() == current.ansi.size();
    for (std::size_t i = 2; i < current.ascii.size(); ++i) {
        const bool dropped = asciiLineDropped(current.ascii[i], todayNumber, dayNumber);
        if (!dropped) out.ascii.push_back(current.ascii[i]);
        if (paired && !dropped) out.ansi.push_back(current.ansi[i]);
    }
    if (!paired) {
        for (std::size_t i = 2; i < current.ansi.size(); ++i) {
            if (!ansiLineDropped(current.ansi[i], todayNumber, dayNumber))
                out.ansi.push_back(current.ansi[i]);
        }
    }
    return out;
}

std::vector<std::string> bulletinLines(std::string_view data) {
    std::vector<std::string> lines;
    support::TextLineReader reader(data);
    std::string line;
    while (reader.next(line))
        lines.push_back(line);
    return lines;
}

std::string bulletinData(const std::vector<std::string>& lines) {
    std::string data;
    std::size_t size = 0;
    for (const auto& line : lines)
        size += line.size() + 2;
    data.reserve(size);
    for (const auto& line : lines) {
        data += line;
        data += "\r\n";
    }
    return data;
}

}  // namespace zentar::records

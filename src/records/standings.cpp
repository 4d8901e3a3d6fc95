/*
 * Builds, merges, prunes and mends the two standings bulletins, one plain and one with colour
 * codes. The merge works on raw bytes: StandingsMerge goes through takeAscii, then takeAnsi, then
 * write, and its entries hold offsets into the callers' bytes, so those bytes must stay alive and
 * unchanged until write returns. The other operations work on vectors of lines and produce whole
 * new ones. What joins the two bulletins is line position: the ASCII text decides which lines
 * count as players, and the ANSI line at the same position follows it. Pruning keeps to the same
 * rule while both have equally many lines.
 */
#include "records/standings.hpp"

#include <array>
#include <optional>
#include <tuple>
#include <utility>

#include "records/standings_merge.hpp"
#include "records/standings_sort.hpp"
#include "support/text_helpers.hpp"
#include "support/text_lines.hpp"

namespace zentar::records {
namespace {

// An age of exactly 30 days is kept and 31 is dropped, since both tests compare with "greater
// than".
constexpr std::uint16_t kMaxAgeDays = 30;

// Returns a reference, so the empty line is a static: readLeader keeps a view of the result after
// this call has returned.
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

// kMoreLine has to stay last, because bulletinIsWhole takes it as the sign of a complete bulletin.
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
    // Reads two characters at `from`. The bounds test matters because substr throws when it starts
    // beyond the end, as it would for the year of a line cut off after its month.
    const auto part = [text](std::size_t from) {
        return support::textToInt(from < text.size() ? text.substr(from, 2) : std::string_view{});
    };
    const std::int32_t month = part(0);
    const std::int32_t day = part(3);
    const std::int32_t yy = part(6);
    // The two-digit year turns at 90: 91 becomes 1991, while 90 becomes 2090 and 24 becomes 2024.
    const std::int32_t year = yy > 90 ? 1900 + yy : 2000 + yy;
    const std::uint16_t number =
        dayNumber(static_cast<std::uint16_t>(day), static_cast<std::uint16_t>(month),
                  static_cast<std::uint16_t>(year));
    // The difference wraps at 16 bits, so a date after today gets a very large age: one day ahead
    // gives 65535, which is over the limit and drops the line like an old one.
    return static_cast<std::uint16_t>(todayNumber - number);
}

// Columns count from 1 and both ends are included: 66 to 73 becomes substr(65, 8). `first` must be
// at least 1. A line that ends before `first` gives an empty view, and one that ends inside the
// range gives what it has.
std::string_view columns(std::string_view line, std::size_t first, std::size_t last) {
    if (first > line.size()) return {};
    return line.substr(first - 1, last - first + 1);
}

bool asciiLineDropped(std::string_view line, std::uint16_t todayNumber,
                      const DayNumberFunction& dayNumber) {
    if (line.find('$') != std::string_view::npos && support::textToInt(columns(line, 66, 73)) == 0)
        return true;
    // Index 37 is column 38, the first "-" of an MM-DD-YY date that starts in column 36. The
    // length test comes first so that short lines are never indexed past their end.
    return line.size() >= 38 && line[37] == '-' &&
           ageOf(columns(line, 36, 43), todayNumber, dayNumber) > kMaxAgeDays;
}

bool ansiLineDropped(std::string_view line, std::uint16_t todayNumber,
                     const DayNumberFunction& dayNumber) {
    // Colour codes shift the text by their own length, so the amount and date are found by
    // searching for "$" and "-" here rather than by fixed columns.
    if (line.find('$') != std::string_view::npos &&
        support::textToInt(amountText(line).substr(0, 8)) == 0)
        return true;
    const std::size_t dash = line.find('-');
    // The start date line also holds a "-" in its date. Without the test for "Date" it would
    // vanish once the bulletin had been running for more than 30 days.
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

namespace {

// `line` must be a view into `data`, since the offset is a difference of pointers. It is kept in
// 32 bits.
std::uint32_t offsetIn(std::string_view data, std::string_view line) {
    return static_cast<std::uint32_t>(line.data() - data.data());
}

}  // namespace

// The caller's amount is read back from the finished ASCII line with lineAmount, just as the other
// players' amounts are, so all are compared on the same terms. callerAmount_ must be declared
// after callerAscii_ in the class, because members are initialised in order of declaration.
StandingsMerge::StandingsMerge(const StandingsCaller& caller, std::string_view today)
    : callerAscii_(asciiPlayerLine(caller.name, today, caller.money)),
      callerAnsi_(ansiPlayerLine(caller.name, today, caller.money)),
      callersLine_(bulletinName(caller.name)),
      callerAmount_(lineAmount(callerAscii_)) {}

// Decides which lines are players and in what order they will be written. It must run before
// takeAnsi, which relies on listed_, entries_ and asciiLines_ as they are set here.
void StandingsMerge::takeAscii(std::string_view ascii) {
    entries_.clear();
    listed_.clear();
    // A player line takes at least 2 bytes of the file: reserving for that many
    // would be too much for a file of line ends, so reserve for lines of 40.
    entries_.reserve(ascii.size() / 40 + 1);
    support::TextLineReader reader(ascii);
    std::string_view a;
    bool found = false;
    std::size_t i = 0;
    for (; reader.next(a); ++i) {
        if (i < kHeaderLines) {
            asciiHeader_[i] = std::string(a);
            continue;
        }
        // Footer lines go with their ANSI lines, and so do empty lines, which list
        // no player: a bulletin damaged into line ends costs the merge nothing for
        // them and is not rewritten with every bare CR or LF become CR LF.
        bool listed = !a.empty() && a != kAsciiFooterRule && a != kMoreLine;
        const bool callers = listed && callersLine_(a);
        // A caller found on several lines keeps the first.
        if (callers && found) listed = false;
        // One flag for every line after the header, dropped lines included, so that takeAnsi can
        // look up line i at i - kHeaderLines.
        listed_.push_back(listed);
        if (!listed) continue;
        if (callers) {
            found = true;
            // kCallersLine stands in place of both offsets and marks the entry as the caller's new
            // line rather than a stretch of the old bytes.
            entries_.push_back({kCallersLine, kCallersLine, callerAmount_, 0, 0});
            continue;
        }
        // The ANSI offset and size stay 0 until takeAnsi finds the partner line. The size is kept
        // in 8 bits, so the reader must not yield lines longer than 255 bytes.
        entries_.push_back(
            {offsetIn(ascii, a), 0, lineAmount(a), static_cast<std::uint8_t>(a.size()), 0});
    }
    asciiLines_ = i;
    if (!found) entries_.push_back({kCallersLine, kCallersLine, callerAmount_, 0, 0});

    std::vector<std::int32_t> amounts(entries_.size());
    for (std::size_t k = 0; k < amounts.size(); ++k)
        amounts[k] = entries_[k].amount;
    // Only the indexes are sorted. entries_ itself stays in file order, which takeAnsi needs to
    // match its lines to the entries.
    order_ = exchangeSortOrder(amounts);
}

void StandingsMerge::takeAnsi(std::string_view ansi) {
    support::TextLineReader reader(ansi);
    std::string_view n;
    std::size_t entry = 0;
    for (std::size_t i = 0; i < asciiLines_ && reader.next(n); ++i) {
        if (i < kHeaderLines) {
            ansiHeader_[i] = std::string(n);
            continue;
        }
        if (!listed_[i - kHeaderLines]) continue;
        // The entry number advances before the caller's line is skipped; otherwise every later
        // ANSI line would land on the wrong player.
        MergeEntry& e = entries_[entry++];
        if (e.ascii == kCallersLine || n.empty()) continue;
        e.ansi = offsetIn(ansi, n);
        e.ansiSize = static_cast<std::uint8_t>(n.size());
    }
}

std::size_t StandingsMerge::mergedSize(BulletinForm form, std::string_view bytes) const {
    const bool ascii = form == BulletinForm::ascii;
    // Line ends for the header and the two footer lines, 2 * (8 + 2) = 20 bytes, plus the footer
    // texts. `bytes` must be the data of the same form that was taken, as the offsets mean nothing
    // in the other.
    std::size_t size = 2 * (kHeaderLines + 2) + kMoreLine.size() +
                       (ascii ? kAsciiFooterRule : kAnsiFooterRule).size();
    for (const std::string& line : ascii ? asciiHeader_ : ansiHeader_)
        size += line.size();
    for (const MergeEntry& e : entries_)
        size += (ascii ? asciiOf(e, bytes) : ansiOf(e, bytes)).size() + 2;
    return size;
}

// Hands the merged bulletin to `put` in pieces. The view given to `put` is valid only during that
// call, because the buffer is cleared and filled again. An empty result means that the player
// lines are not uniform, not that writing failed: all the bytes have been put by then.
std::optional<BulletinShape> StandingsMerge::write(BulletinForm form, std::string_view bytes,
                                                   const std::function<void(std::string_view)>& put,
                                                   std::size_t piece) const {
    const bool ascii = form == BulletinForm::ascii;
    std::string out;
    // The buffer holds less than `piece` before each line is added, so the spare room of two
    // longest lines takes the line that crosses the limit, or the footer, without growing.
    out.reserve(piece + 2 * (support::kShortStringMax + 2));
    const auto line = [&](std::string_view text) {
        out.append(text);
        out.append("\r\n");
        if (out.size() >= piece) {
            put(out);
            out.clear();
        }
    };
    BulletinShape shape;
    for (const std::string& text : ascii ? asciiHeader_ : ansiHeader_) {
        shape.headerBytes += static_cast<std::uint32_t>(text.size() + 2);
        line(text);
    }
    bool shaped = true;
    for (const std::uint32_t i : order_) {
        const std::string_view text =
            ascii ? asciiOf(entries_[i], bytes) : ansiOf(entries_[i], bytes);
        const auto width = static_cast<std::uint32_t>(text.size() + 2);
        // The first player line sets the width for all. Widths of 77, 77 and 78 make the bulletin
        // unshaped, yet the loop goes on, since every line must still be written.
        if (shape.players++ == 0) shape.lineBytes = width;
        shaped = shaped && width == shape.lineBytes && isShapedPlayerText(text);
        line(text);
    }
    const std::string footer = bulletinFooter(form);
    shape.footerBytes = static_cast<std::uint32_t>(footer.size());
    out.append(footer);
    put(out);
    if (!shaped) return std::nullopt;
    return shape;
}

StandingsData mergeStandingsData(std::string_view ascii, std::string_view ansi,
                                 const StandingsCaller& caller, std::string_view today) {
    StandingsMerge merge(caller, today);
    merge.takeAscii(ascii);
    merge.takeAnsi(ansi);
    StandingsData out;
    // Each form is tied to its own input and its own output string, and the shape that write
    // returns is not needed here.
    for (const auto& [form, bytes, to] : {std::tuple{BulletinForm::ascii, ascii, &out.ascii},
                                          std::tuple{BulletinForm::ansi, ansi, &out.ansi}}) {
        to->reserve(merge.mergedSize(form, bytes));
        // A copy: clang 14 cannot capture a structured binding.
        std::string* into = to;
        merge.write(form, bytes, [into](std::string_view piece) { into->append(piece); });
    }
    return out;
}

LeaderTexts readLeader(const std::vector<std::string>& asciiLines) {
    const std::string_view line = lineOrEmpty(asciiLines, kHeaderLines);
    LeaderTexts leader;
    if (const std::size_t date = playerLineDate(line); date != std::string_view::npos) {
        std::string_view name = line.substr(4, date - 4);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        leader.name = std::string(name) + " ";
    } else {
        // For a line without a recognised date, the blank pair ends the name: "Bob  x" has its
        // pair at 3 and gives "Bob " with one blank. The length test keeps substr from throwing on
        // a short line.
        const std::string_view field = line.size() > 4 ? line.substr(4, 30) : std::string_view{};
        if (const std::size_t pair = field.find("  "); pair != std::string_view::npos)
            leader.name = std::string(field.substr(0, pair + 1));
    }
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
    // Equal line counts are taken as proof that the lines correspond. One decision then serves
    // both bulletins, and they come out with equal counts again.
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

StandingsData standingsData(const StandingsLines& lines) {
    return {bulletinData(lines.ascii), bulletinData(lines.ansi)};
}

namespace {

constexpr std::string_view kAsciiDatePrefix = "                             Date Started: ";
constexpr std::string_view kAnsiDatePrefix =
    "                             \x1b[1;33mDate Started: \x1b[1;36m";

// The text without its colour codes (ESC [ ... m).
std::string withoutColours(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            // Cuts from ESC [ through the next "m", so "ESC[36mAnn" becomes "Ann". Without a later
            // "m" the characters are kept as ordinary text.
            const std::size_t m = text.find('m', i);
            if (m != std::string_view::npos) {
                i = m;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

// Gives exactly one line for each line read, in the same order, so the mended pair matches by
// position as the merge requires.
std::vector<std::string> ansiLinesFor(const std::vector<std::string>& ascii) {
    std::vector<std::string> out;
    out.reserve(ascii.size());
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        const std::string& line = ascii[i];
        if (i == 1) {
            out.push_back(ansiTopLineOf(line));
        } else if (i == 2 && line.starts_with(kAsciiDatePrefix)) {
            out.push_back(support::shortString(std::string(kAnsiDatePrefix) +
                                               line.substr(kAsciiDatePrefix.size())));
        } else if (i >= 3 && i < kHeaderLines && line == kAsciiHeaderLines[i - 3]) {
            out.emplace_back(kAnsiHeaderLines[i - 3]);
        } else if (i >= kHeaderLines && line == kAsciiFooterRule) {
            out.emplace_back(kAnsiFooterRule);
        } else if (const std::size_t date =
                       i >= kHeaderLines ? playerLineDate(line) : std::string::npos;
                   date != std::string::npos) {
            // With the date in column 36, the name part is columns 5 to 35, the date part 36 to 64
            // and the amount part starts at 65. playerLineDate must accept only lines that reach
            // at least 29 characters past the start of the date, or the last substr would throw.
            out.push_back(support::shortString("    \x1b[36m" + line.substr(4, date - 4) +
                                               "\x1b[35m" + line.substr(date, 8 + 21) + "\x1b[32m" +
                                               line.substr(date + 8 + 21)));
        } else {
            out.push_back(line);
        }
    }
    return out;
}

std::vector<std::string> asciiLinesFor(const std::vector<std::string>& ansi) {
    std::vector<std::string> out;
    out.reserve(ansi.size());
    for (std::size_t i = 0; i < ansi.size(); ++i) {
        const std::string& line = ansi[i];
        // Header and footer lines are exchanged whole for their ASCII counterparts; the top line,
        // date line and player lines only lose their colours below.
        if (i >= 3 && i < kHeaderLines && line == kAnsiHeaderLines[i - 3]) {
            out.emplace_back(kAsciiHeaderLines[i - 3]);
        } else if (i >= kHeaderLines && line == kAnsiFooterRule) {
            out.emplace_back(kAsciiFooterRule);
        } else {
            out.push_back(withoutColours(line));
        }
    }
    return out;
}

bool bulletinIsWhole(std::string_view data) {
    if (const std::size_t z = data.find(support::kCtrlZ); z != std::string_view::npos)
        data = data.substr(0, z);
    while (!data.empty() && (data.back() == '\r' || data.back() == '\n'))
        data.remove_suffix(1);
    if (!data.ends_with(kMoreLine)) return false;
    data.remove_suffix(kMoreLine.size());
    // The last line must be kMoreLine alone, so the text has to follow a line end or stand at the
    // very start. "x@MORE@" is refused, and so is a file that stops at "@MOR".
    return data.empty() || data.back() == '\r' || data.back() == '\n';
}

std::string bulletinData(const std::vector<std::string>& lines) {
    std::string data;
    std::size_t size = 0;
    // Adds up the size first, two bytes more per line for CR LF, so the string is allocated once.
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

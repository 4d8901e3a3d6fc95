/*
 * Builds the bulletins' lines and recognises them again. The builders clean names and amounts from
 * outside, pad to fixed widths and cut the result with shortString. playerLineDate and
 * ShownPlayersLine rely on the same widths, so a change to the layout of a player line has to be
 * made on both sides. Amounts and dates are found from the last "$", because a long name moves the
 * columns.
 */
#include "records/standings_layout.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/ascii.hpp"
#include "support/text_helpers.hpp"
#include "support/text_lines.hpp"

namespace zentar::records {
namespace {

constexpr std::size_t kNameWidth = 31;
constexpr std::size_t kAmountWidth = 8;
constexpr std::string_view kDateToDollar = "                     ";  // 21 blanks
constexpr std::size_t kAmountTextMax = 20;

// Gives no blanks when the text already fills the width, where the unsigned subtraction would
// otherwise wrap.
std::string blanks(std::size_t width, std::size_t used) {
    return std::string(used < width ? width - used : 0, ' ');
}

// Inserts `code` at `pos` and cuts the result to 255 characters, as inserting into
// a ShortString does. Leaves the text alone when the anchor was not found.
void insertCode(std::string& text, std::size_t pos, std::string_view code) {
    if (pos == std::string::npos) return;
    text.insert(pos, code);
    text = support::shortString(text);
}

}  // namespace

StandingsFileNames standingsFileNames(std::string_view base) {
    const std::string b(base);
    return {b + ".BBS", b + ".ANS", b + ".TMP", b + ".TMA"};
}

std::string bulletinText(std::string_view text) {
    return support::withoutControlCharacters(text);
}

std::string bulletinName(std::string_view name) {
    std::string shown = bulletinText(name);
    if (shown.size() <= kLongestShownName) return shown;
    std::uint32_t hash = 2166136261u;  // FNV-1a over the whole name
    for (const char c : shown) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The hash was taken before this cut, so names that differ only past it still get different
    // endings unless their hashes collide. 186 characters, "~" and 8 digits make 195.
    shown.resize(kLongestShownName - 9);
    shown += '~';
    for (int shift = 28; shift >= 0; shift -= 4)
        shown += kHex[(hash >> shift) & 0xF];
    return shown;
}

std::string asciiPlayerLine(std::string_view name, std::string_view date, std::int32_t amount) {
    const std::string n = bulletinName(name);
    const std::string a = std::to_string(amount);
    return support::shortString("    " + n + blanks(kNameWidth, n.size()) + std::string(date) +
                                std::string(kDateToDollar) + "$" + blanks(kAmountWidth, a.size()) +
                                a);
}

// The longest line just fits the cut: 4 + 5 + 195 + 5 + 8 + 21 + 6 + 11 = 255, with a name of 195
// characters, a date of 8 and the amount -2147483648. A higher name limit or a longer code would
// cost the amount its last digits.
std::string ansiPlayerLine(std::string_view name, std::string_view date, std::int32_t amount) {
    const std::string n = bulletinName(name);
    const std::string a = std::to_string(amount);
    return support::shortString("    \x1b[36m" + n + blanks(kNameWidth, n.size()) + "\x1b[35m" +
                                std::string(date) + std::string(kDateToDollar) + "\x1b[32m$" +
                                blanks(kAmountWidth, a.size()) + a);
}

std::string asciiTopLine(std::string_view name, std::string_view amount) {
    const std::string p = support::shortString("Top Player: " + bulletinText(name) + " with $" +
                                               bulletinText(amount));
    // Signed, because a text over 81 characters makes the count negative, and then no blanks are
    // added. "Top Player: Bob with $1250" has 26 characters and gets 40 - 13 = 27 blanks.
    const long count = 40 - static_cast<long>(p.size() / 2);
    return support::shortString(std::string(count > 0 ? static_cast<std::size_t>(count) : 0, ' ') +
                                p);
}

std::string ansiTopLine(std::string_view name, std::string_view amount) {
    return ansiTopLineOf(asciiTopLine(name, amount));
}

std::string ansiTopLineOf(std::string_view asciiTop) {
    std::string text(asciiTop);
    insertCode(text, text.find("Top"), "\x1b[35m");
    // Tested here because npos + 1 wraps to 0, which insertCode would take for a real position at
    // the start of the text.
    if (const auto colon = text.find(':'); colon != std::string::npos)
        insertCode(text, colon + 1, "\x1b[37m");
    insertCode(text, text.find("with"), "\x1b[35m");
    insertCode(text, text.find('$'), "\x1b[32m");
    return text;
}

std::string asciiDateLine(std::string_view date) {
    return support::shortString("                             Date Started: " + std::string(date));
}

std::string ansiDateLine(std::string_view date) {
    return support::shortString("                             \x1b[1;33mDate Started: \x1b[1;36m" +
                                std::string(date));
}

std::string_view amountText(std::string_view line) {
    const std::size_t dollar = line.rfind('$');
    const std::size_t from = dollar == std::string_view::npos ? 0 : dollar + 1;
    return line.substr(from, kAmountTextMax);
}

std::int32_t lineAmount(std::string_view line) {
    return support::textToInt(amountText(line));
}

bool isPlayersLine(std::string_view line, std::string_view name) {
    return isShownPlayersLine(line, bulletinName(name));
}

std::size_t playerLineDate(std::string_view line, bool colours) {
    const std::string_view nameCode = colours ? "\x1b[36m" : "";
    const std::string_view dateCode = colours ? "\x1b[35m" : "";
    const std::string_view dollar = colours ? "\x1b[32m$" : "$";
    const std::size_t at = line.rfind(dollar);
    // The smallest offset the "$" can have: 64 in the ASCII form, 74 in the ANSI form. Turning
    // down less keeps the subtractions below from wrapping.
    const std::size_t fixed = 4 + nameCode.size() + kNameWidth + dateCode.size() + 8 + 21;
    if (at == std::string_view::npos || at < fixed) return std::string_view::npos;
    if (line.substr(0, 4) != "    " || line.substr(4, nameCode.size()) != nameCode)
        return std::string_view::npos;
    // Counted back from the "$", since a name over 31 characters moves the date: with 40
    // characters in the ASCII form the "$" is at 73 and the date at 73 - 29 = 44.
    const std::size_t date = at - 21 - 8;
    if (line.substr(date + 8, 21) != kDateToDollar ||
        line.substr(date - dateCode.size(), dateCode.size()) != dateCode)
        return std::string_view::npos;
    constexpr std::string_view kDatePattern = "00-00-00";
    for (std::size_t i = 0; i < kDatePattern.size(); ++i) {
        const char c = line[date + i];
        if (kDatePattern[i] == '-' ? c != '-' : !platform::isAsciiDigit(c))
            return std::string_view::npos;
    }
    return date;
}

bool isShownPlayersLine(std::string_view line, std::string_view n) {
    // Builds the prefix anew on each call; to test many lines for one name, keep one
    // ShownPlayersLine.
    return ShownPlayersLine(n)(line);
}

ShownPlayersLine::ShownPlayersLine(std::string_view shownName)
    : prefix_("    " + std::string(shownName)),
      quickAt_(std::max<std::size_t>(4 + shownName.size(), 8) - 8) {
    // Must come before the copy: the prefix for "Bob" has only seven bytes until it is padded to
    // 35.
    prefix_.resize(4 + std::max(kNameWidth, shownName.size()), ' ');
    std::memcpy(&quick_, prefix_.data() + quickAt_, sizeof quick_);
}

bool ShownPlayersLine::operator()(std::string_view line) const {
    const std::size_t prefix = prefix_.size();
    // Besides asking for at least one character of date, this keeps the eight-byte copy below
    // inside the line, as those bytes lie within the prefix.
    if (line.size() <= prefix) return false;
    std::uint64_t quick = 0;
    std::memcpy(&quick, line.data() + quickAt_, sizeof quick);
    if (quick != quick_ || line.substr(0, prefix) != prefix_) return false;
    constexpr std::string_view kDatePattern = "00-00-00";
    const std::string_view date = line.substr(prefix, kDatePattern.size());
    for (std::size_t i = 0; i < date.size(); ++i) {
        if (kDatePattern[i] == '-' ? date[i] != '-' : !platform::isAsciiDigit(date[i]))
            return false;
    }
    return true;
}

}  // namespace zentar::records

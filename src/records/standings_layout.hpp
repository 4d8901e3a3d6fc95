#pragma once
// The texts of the standings bulletins: the four file names, the fixed header and
// footer lines, and the lines built from a player, the leader and the start date.
// The ASCII bulletin and the ANSI bulletin hold the same lines, the ANSI one with
// colour codes. Every line is CP437, at most 255 characters (longer texts are cut,
// as a ShortString would be), and is written to the file followed by CR LF.
//
// Bulletin lines, counted from 1:
//   1        "@CLS@"
//   2        top line (the leader of the last finished cycle)
//   3        date line (the day the standings were started)
//   4 to 8   fixed header lines
//   9 ...    one player line per player, highest amount first
//   then     the footer: the rule line and "@MORE@"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp437.hpp"

namespace zentar::records {

using namespace zentar::platform::literals;

// ---- File names -------------------------------------------------------------

// The four files of the standings, from the configured base name, used as written
// (it may hold a directory).
struct StandingsFileNames {
    std::string ascii;      // base + ".BBS"
    std::string ansi;       // base + ".ANS"
    std::string asciiTemp;  // base + ".TMP"
    std::string ansiTemp;   // base + ".TMA"
};
StandingsFileNames standingsFileNames(std::string_view base);

// ---- Fixed lines ------------------------------------------------------------

inline constexpr std::string_view kStandingsRule =
    "─────────────────────────────────────────────────────────────────────────"_cp437;
static_assert(kStandingsRule.size() == 73);

inline constexpr std::string_view kClsLine = "@CLS@";
inline constexpr std::string_view kMoreLine = "@MORE@";

// Header lines 4 to 8.
inline constexpr std::array<std::string_view, 5> kAsciiHeaderLines = {
    " ",
    "                        Halvik Slots Current Standings",
    " ",
    "   Player Name                Date Last Played               Total Winnings",
    "   ─────────────────────────────────────────────────────────────────────────"_cp437,
};
inline constexpr std::array<std::string_view, 5> kAnsiHeaderLines = {
    "\x1b[40m",
    "\x1b[39m\x1b[25C\x1b[0;36mHalvik Slots \x1b[1;33mCurrent Standings",
    " ",
    "    \x1b[36mPlayer Name\x1b[16C\x1b[35mDate Last Played\x1b[15C\x1b[32mTotal Winnings",
    "    \x1b[0;34m─────────────────────────────────────────────────────────────────────────"_cp437,
};

// Footer lines: the rule line, then "@MORE@".
inline constexpr std::string_view kAsciiFooterRule =
    "   ─────────────────────────────────────────────────────────────────────────"_cp437;
inline constexpr std::string_view kAnsiFooterRule =
    "\x1b[4C\x1b[0;34m─────────────────────────────────────────────────────────────────────────\x1b[0m"_cp437;
static_assert(kAsciiFooterRule.size() == 3 + 73);
static_assert(kAnsiFooterRule.size() == 11 + 73 + 4);

// ---- Built lines ------------------------------------------------------------

// A text from outside (a player's name from the drop file, the leader's name and
// amount) as it may stand in a bulletin: every control character (bytes 0 to 31:
// ESC, CR, LF, Ctrl-Z and the rest) becomes '?', so that a name can neither start
// an ANSI sequence nor break or end a line of the file. The player file keeps the
// name as given; the bulletins and the test for the caller's own line both use
// this form.
std::string bulletinText(std::string_view text);

// A player's name as the player lines show it: bulletinText of the name, and a
// name longer than kLongestShownName cut to its first kLongestShownName - 9
// characters followed by "~" and 8 hexadecimal digits of a hash of the whole name.
// So every line keeps its date and amount within 255 characters (in the ANSI form
// too, with an amount of 11 characters), and two long names that begin alike
// still get a line each.
inline constexpr std::size_t kLongestShownName = 195;
std::string bulletinName(std::string_view name);

// Player lines for the name `name` (as given; shown as bulletinName gives it),
// the date `date` (MM-DD-YY) and the balance `amount`. The name is padded to 31
// characters, so for names of up to 31 characters the date fills columns 36-43,
// "$" stands in column 65 and the amount is right-aligned in columns 66-73.
std::string asciiPlayerLine(std::string_view name, std::string_view date, std::int32_t amount);
std::string ansiPlayerLine(std::string_view name, std::string_view date, std::int32_t amount);

// Top lines for the leader's name text `name` and amount text `amount`:
// "Top Player: {name} with ${amount}", centred on column 40. The ANSI form is the
// ASCII one with a colour code before "Top", after the first ":", before the first
// "with" and before the first "$" (each found in the text the previous insertion
// left, so a name that holds "with" or "$" moves the colour into the name). A code
// whose anchor is missing (only in a text cut at 255 characters) is left out.
std::string asciiTopLine(std::string_view name, std::string_view amount);
std::string ansiTopLine(std::string_view name, std::string_view amount);
// The ANSI top line for an ASCII top line `asciiTop`.
std::string ansiTopLineOf(std::string_view asciiTop);

// Date lines for the start date `date` (MM-DD-YY).
std::string asciiDateLine(std::string_view date);
std::string ansiDateLine(std::string_view date);

// ---- Reading lines ----------------------------------------------------------

// The text of up to 20 characters after the "$" of the line's amount, or from the
// start of the line when it has no "$". The amount's "$" is the last one in the
// line: a "$" inside a name stands before it and must not be taken for it.
std::string_view amountText(std::string_view line);

// The amount of a line: support::textToInt(amountText(line)).
std::int32_t lineAmount(std::string_view line);

// True when the ASCII line `line` is the line of the player named `name` (as given,
// shown as bulletinName gives it): the line starts with four spaces, the
// name and the blanks that fill it to 31 characters, and continues with the date
// (digit, digit, "-", digit, digit, "-", digit, digit; at least its first digit
// must be there, and what the line holds of the rest must fit). So "Bob" does not
// own the line of "Bob Smith" or "Bobby", and a name of 31 characters or more does
// not own the line of a longer name that continues it with a digit.
bool isPlayersLine(std::string_view line, std::string_view name);
// The same for a name already in its shown form (bulletinName).
bool isShownPlayersLine(std::string_view line, std::string_view shownName);

// isShownPlayersLine for one name over many lines: the four spaces, the name and
// the blanks after it are compared in one comparison.
class ShownPlayersLine {
  public:
    explicit ShownPlayersLine(std::string_view shownName);
    bool operator()(std::string_view line) const;

  private:
    std::string prefix_;  // what a line of the name holds before its date
    // The eight bytes of the prefix that end with the name, where the lines of
    // other names mostly differ: looked at first, without a call.
    std::size_t quickAt_ = 0;
    std::uint64_t quick_ = 0;
};

// Where the date of a player line stands: the line of the shown name from
// column 5, blanks to 31 characters, the date (digit, digit, "-", digit, digit,
// "-", digit, digit), 21 blanks and the amount's "$". The offset of the date in
// `line` (8 characters), or npos for a line of another form. `colours` gives the
// ANSI form: after "    \e[36m" the name, then "\e[35m" before the date and
// "\e[32m" before the "$".
std::size_t playerLineDate(std::string_view line, bool colours = false);

}  // namespace zentar::records

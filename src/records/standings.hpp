#pragma once
// The standings bulletins as lines in memory: what updateStandings, readLeader,
// clearStandings and pruneStandings make of the lines they read and what they
// write. The file side opens, locks, reads and writes the files around these
// functions; nothing here touches a file.
//
// Lines are given and returned without their line ends, as TextLineReader yields
// them up to the end of the data (Ctrl-Z included); a missing line reads as empty.
// The ASCII and the ANSI bulletin hold the same lines in the same order: line i of
// one belongs to line i of the other.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "records/standings_layout.hpp"

namespace zentar::records {

// The lines of both bulletins (or of both temporaries).
struct StandingsLines {
    std::vector<std::string> ascii;
    std::vector<std::string> ansi;
};

// The caller whose line an update writes: the name as the player file keeps it,
// and the balance.
struct StandingsCaller {
    std::string_view name;
    std::int32_t money = 0;
};

// The texts of the top line: the leader's name text and amount text. An update
// takes them from the cycle record (name, and the amount in decimal); a rollover
// takes what readLeader cut from the old bulletin, or "Nobody yet!" and "0".
struct TopPlayer {
    std::string_view name;
    std::string_view amount;
};

// The day-number function (day, month, four-digit year) -> 16-bit day number.
using DayNumberFunction =
    std::function<std::uint16_t(std::uint16_t day, std::uint16_t month, std::uint16_t year)>;

// ---- updateStandings ----------------------------------------------------------

// The first bulletins, when there are none: header with the top line of `top` and
// the date line of `today` (MM-DD-YY), the caller's line dated `today`, footer.
// Eleven lines each.
StandingsLines firstStandings(const StandingsCaller& caller, const TopPlayer& top,
                              std::string_view today);

// The bytes of both bulletins (or of both temporaries).
struct StandingsData {
    std::string ascii;
    std::string ansi;
};

// The merge of an update, over the bulletins' bytes as read (`ascii` and `ansi`),
// giving the temporaries' bytes: lines 1 to 8 of each bulletin unchanged (so the
// top player and the start date stay as shown), then every player line in order of
// decreasing amount as the exchange sort of standings_sort.hpp puts them, then the
// footer; each line followed by CR LF. Old footer lines (the rule line and
// "@MORE@", recognised in the ASCII bulletin) and empty lines (which list no
// player) are dropped with their ANSI lines. The caller's line (isPlayersLine) is
// replaced by the caller's new lines dated `today`, or added at the end of the list
// before sorting when there is none. A caller found on several lines keeps only the
// first of them: a bulletin holds one line per player. Holds besides the bytes read
// and written 16 bytes for each player line, whatever its length, and sorts in
// n log n at worst.
StandingsData mergeStandingsData(std::string_view ascii, std::string_view ansi,
                                 const StandingsCaller& caller, std::string_view today);

// ---- Rollover -------------------------------------------------------------------

// The leader as readLeader cuts it from the ASCII bulletin's first player line
// (line 9; empty when the bulletin is shorter).
struct LeaderTexts {
    // The name as the line shows it (from column 5 up to the blanks that fill it
    // before the date) and one trailing blank, so a leader of any length, blanks
    // inside included, is read back as written. A line that is not a player line
    // of that form gives the 30 characters from column 5 up to and including the
    // first blank of the first pair of blanks, or empty when they hold no pair.
    std::string name;
    // Up to 20 characters after the amount's "$" (amountText), leading blanks kept.
    std::string amount;
};
LeaderTexts readLeader(const std::vector<std::string>& asciiLines);

// Both bulletins with header and footer and no player lines: "@CLS@", the top line
// of `top`, the date line of `today`, lines 4 to 8, footer. Ten lines each.
StandingsLines clearStandings(const TopPlayer& top, std::string_view today);

// Both bulletins pruned: line 1 kept, line 2 replaced by the top line of `top`,
// every later line kept unless it is a player line whose amount is 0 or whose date
// is more than 30 days before `todayNumber` (ages are 16-bit differences of day
// numbers; a two-digit year above 90 is 19YY, else 20YY).
//
// The ASCII lines are tested at their fixed columns: dropped when the line holds a
// "$" and columns 66-73 read as 0, or when column 38 is "-" and the date in
// columns 36-43 is too old. When both bulletins have the same number of lines, the
// ANSI bulletin drops exactly the lines the ASCII bulletin drops, which keeps the
// two paired for the next merge. Otherwise (bulletins that do not match line for
// line) each ANSI line is tested on its own: dropped when it holds a "$" and the 8
// characters after the amount's "$" read as 0, or when it holds a "-" but not
// "Date" and the 8 characters that begin two before its first "-" are a date that
// is too old.
StandingsLines pruneStandings(const StandingsLines& current, const TopPlayer& top,
                              std::uint16_t todayNumber, const DayNumberFunction& dayNumber);

// ---- Text of a bulletin ---------------------------------------------------------

// The lines of a bulletin file's bytes (TextLineReader up to the end of the data).
std::vector<std::string> bulletinLines(std::string_view data);

// The bytes of a bulletin file: every line followed by CR LF.
std::string bulletinData(const std::vector<std::string>& lines);
StandingsData standingsData(const StandingsLines& lines);

// ---- Mending a pair -------------------------------------------------------------

// The lines of the other bulletin for the lines of one, for a pair of which one
// file was lost (missing, or empty): the same header, player lines and footer in
// the other form. A line of neither form (edited by hand) is kept as it is. An
// ANSI line goes back to ASCII without its colour codes.
std::vector<std::string> ansiLinesFor(const std::vector<std::string>& asciiLines);
std::vector<std::string> asciiLinesFor(const std::vector<std::string>& ansiLines);

// True when a bulletin's bytes end with its last line, "@MORE@" (a line end after
// it or not): a bulletin written whole. One that does not was cut short.
bool bulletinIsWhole(std::string_view data);

}  // namespace zentar::records

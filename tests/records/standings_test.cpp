#include "records/standings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "helpers/file_bytes.hpp"
#include "testing/standings_reference.hpp"

namespace zentar::records {
namespace {

using test::mergeStandings;

// Day numbers as the game counts them: days since 1 January 1900, 16 bits, every
// fourth year a leap year.
std::uint16_t testDayNumber(std::uint16_t day, std::uint16_t month, std::uint16_t year) {
    if (year == 1900 && month <= 2)
        return static_cast<std::uint16_t>(month == 1 ? day - 1 : day + 30);
    const std::int32_t m = month > 2 ? month - 3 : month + 9;
    const std::int32_t y = (month > 2 ? year : year - 1) - 1900;
    const std::uint16_t monthPart = static_cast<std::uint16_t>(153 * m + 2) / 5;
    return static_cast<std::uint16_t>((y * 1461) / 4 + monthPart + day + 58);
}

std::string fixtureData(const std::string& name) {
    return helpers::fixtureBytes("standings/" + name);
}

StandingsLines fixture(const std::string& name) {
    return {bulletinLines(fixtureData(name + ".BBS")), bulletinLines(fixtureData(name + ".ANS"))};
}

// Compares the bytes the lines make on disk with the fixture files.
void expectFixture(const StandingsLines& lines, const std::string& name) {
    EXPECT_EQ(bulletinData(lines.ascii), fixtureData(name + ".BBS")) << name << ".BBS";
    EXPECT_EQ(bulletinData(lines.ansi), fixtureData(name + ".ANS")) << name << ".ANS";
}

constexpr TopPlayer kNobody{"Nobody yet!", "0"};

TEST(StandingsFileNames, AllFourFromTheBaseNameAsWritten) {
    const auto names = standingsFileNames("C:\\BBS\\GEN\\SLOTS");
    EXPECT_EQ(names.ascii, "C:\\BBS\\GEN\\SLOTS.BBS");
    EXPECT_EQ(names.ansi, "C:\\BBS\\GEN\\SLOTS.ANS");
    EXPECT_EQ(names.asciiTemp, "C:\\BBS\\GEN\\SLOTS.TMP");
    EXPECT_EQ(names.ansiTemp, "C:\\BBS\\GEN\\SLOTS.TMA");
    EXPECT_EQ(standingsFileNames("data/standing").ansiTemp, "data/standing.TMA");
}

TEST(UpdateStandings, FirstBulletinsForOneCaller) {
    const StandingsLines lines = mergeStandings(nullptr, {"Bob", 500}, kNobody, "07-04-93");
    EXPECT_EQ(lines.ascii.size(), 11u);
    EXPECT_EQ(lines.ansi.size(), 11u);
    expectFixture(lines, "first");
}

TEST(UpdateStandings, MergesAgainstHandWrittenBulletins) {
    struct Case {
        const char* before;
        StandingsCaller caller;
        const char* today;
        const char* after;
    } cases[] = {
        // A new caller is added and sorted above the one with less.
        {"first", {"Alice", 7000}, "07-05-93", "insert"},
        // Bob's own line is replaced and moves up; Bob Smith and Bobby stay.
        {"replace_before", {"Bob", 850}, "07-05-93", "replace_after"},
        // 5 (A), 5 (B), then 7 (C): C, B, A.
        {"ties_before", {"C", 7}, "07-05-93", "ties_after"},
    };
    for (const auto& c : cases) {
        const StandingsLines before = fixture(c.before);
        // The top line passed in is not used: an update keeps lines 2 and 3 as they are.
        expectFixture(mergeStandings(&before, c.caller, {"Someone", "99"}, c.today), c.after);
    }
}

TEST(UpdateStandings, NegativeBalanceIsWrittenWithItsSignAndSortsBelowZero) {
    StandingsLines before = fixture("negative");
    ASSERT_EQ(before.ascii.size(), 13u);
    before.ascii.erase(before.ascii.begin() + 10);  // leave out Neg's line
    before.ansi.erase(before.ansi.begin() + 10);
    expectFixture(mergeStandings(&before, {"Neg", -250}, kNobody, "07-05-93"), "negative");
}

TEST(UpdateStandings, ACallerOnSeveralLinesKeepsOne) {
    StandingsLines before = fixture("ties_before");
    before.ascii.insert(before.ascii.begin() + 10, before.ascii[8]);  // A twice
    before.ansi.insert(before.ansi.begin() + 10, before.ansi[8]);
    const StandingsLines after = mergeStandings(&before, {"A", 6}, kNobody, "07-09-93");
    ASSERT_EQ(after.ascii.size(), 12u);
    EXPECT_EQ(after.ascii[8], asciiPlayerLine("A", "07-09-93", 6));
    EXPECT_EQ(after.ansi[8], ansiPlayerLine("A", "07-09-93", 6));
    EXPECT_EQ(after.ascii[9], before.ascii[9]);  // B
    EXPECT_EQ(after.ansi[9], before.ansi[9]);
}

TEST(UpdateStandings, ShortBulletinsGiveEmptyHeaderLines) {
    const StandingsLines before{{"@CLS@", "top"}, {}};
    const StandingsLines after = mergeStandings(&before, {"Bob", 1}, kNobody, "01-01-00");
    const std::vector<std::string> header{"@CLS@", "top", "", "", "", "", "", ""};
    ASSERT_EQ(after.ascii.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(after.ascii.begin(), after.ascii.begin() + 8), header);
    EXPECT_EQ(std::vector<std::string>(after.ansi.begin(), after.ansi.begin() + 8),
              std::vector<std::string>(8, ""));
    EXPECT_EQ(after.ascii[8], asciiPlayerLine("Bob", "01-01-00", 1));
}

// Empty lines among the players (a bulletin damaged into bare CRs, LFs or CR
// LFs) list nobody: they go, with their ANSI lines, so that the merge neither
// holds an entry for each nor writes each back as CR LF.
TEST(UpdateStandings, EmptyLinesAmongThePlayersGo) {
    const StandingsLines first = mergeStandings(nullptr, {"Ann", 30}, kNobody, "07-04-93");
    const StandingsLines clean = mergeStandings(&first, {"Bob", 10}, kNobody, "07-04-93");
    const StandingsData data = standingsData(clean);
    const std::string expected =
        mergeStandingsData(data.ascii, data.ansi, {"Cy", 20}, "07-04-93").ascii;
    for (const std::string_view ends : {"\r", "\n", "\r\n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(ends)));
        std::string blanks;
        for (int i = 0; i < 1000; ++i)
            blanks += ends;
        // After the header, between the two players, and before the footer.
        std::string ascii = data.ascii, ansi = data.ansi;
        for (const std::size_t line : {10u, 9u, 8u}) {
            std::size_t at = 0;
            for (std::size_t i = 0; i < line; ++i)
                at = ascii.find("\r\n", at) + 2;
            ascii.insert(at, blanks);
            at = 0;
            for (std::size_t i = 0; i < line; ++i)
                at = ansi.find("\r\n", at) + 2;
            ansi.insert(at, blanks);
        }
        const StandingsData merged = mergeStandingsData(ascii, ansi, {"Cy", 20}, "07-04-93");
        EXPECT_EQ(merged.ascii, expected);
        EXPECT_EQ(bulletinLines(merged.ansi).size(), bulletinLines(merged.ascii).size());
        EXPECT_LT(merged.ansi.size(), data.ansi.size() + 100);
    }
}

TEST(UpdateStandings, ADollarInANameIsNotTakenForTheAmount) {
    const StandingsLines first = mergeStandings(nullptr, {"Ca$h", 5000}, kNobody, "07-04-93");
    const StandingsLines second = mergeStandings(&first, {"Bob", 100}, kNobody, "07-04-93");
    EXPECT_EQ(second.ascii[8], first.ascii[8]);  // Ca$h still first
    EXPECT_EQ(readLeader(second.ascii).amount, "    5000");
}

// A name from a drop file may hold any byte. In a bulletin every control character
// becomes '?': no sequence starts, no line breaks, Ctrl-Z does not end the file,
// and the next update still finds the caller's line.
TEST(UpdateStandings, ControlCharactersInANameAreMadeHarmless) {
    const std::string name = "Eve\x1b[2J\r\nX\x1a\x01\x7f";
    const StandingsLines first = mergeStandings(nullptr, {name, 10}, kNobody, "07-04-93");
    EXPECT_EQ(first.ascii[8].substr(4, 13), "Eve?[2J??X??\x7f");
    EXPECT_TRUE(std::none_of(first.ascii[8].begin(), first.ascii[8].end(),
                             [](char c) { return static_cast<unsigned char>(c) < 32; }));
    EXPECT_EQ(std::count(first.ansi[8].begin(), first.ansi[8].end(), '\x1b'), 3);
    EXPECT_EQ(bulletinLines(bulletinData(first.ascii)), first.ascii);
    EXPECT_EQ(bulletinLines(bulletinData(first.ansi)), first.ansi);

    const StandingsLines second = mergeStandings(&first, {name, 20}, kNobody, "07-05-93");
    ASSERT_EQ(second.ascii.size(), 11u);
    EXPECT_EQ(lineAmount(second.ascii[8]), 20);
    EXPECT_EQ(second.ansi[8], ansiPlayerLine(name, "07-05-93", 20));
}

TEST(StandingsLayout, PlayerLinesPadAndCut) {
    const std::string name31(31, 'N');
    const std::string name35(35, 'N');
    const std::string name250(250, 'N');
    struct Case {
        std::string name;
        std::int32_t amount;
        std::string ascii;
    } cases[] = {
        {"Bob", 5,
         "    Bob" + std::string(28, ' ') + "01-02-03" + std::string(21, ' ') + "$       5"},
        {name31, -12345678, "    " + name31 + "01-02-03" + std::string(21, ' ') + "$-12345678"},
        {name35, -2147483648, "    " + name35 + "01-02-03" + std::string(21, ' ') + "$-2147483648"},
        // A long name is shown cut, with a hash of the whole name: the amount stays.
        {name250, 1,
         "    " + std::string(186, 'N') + "~3FC4D5AD" + "01-02-03" + std::string(21, ' ') +
             "$       1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(asciiPlayerLine(c.name, "01-02-03", c.amount), c.ascii) << c.name.size();
    }
    EXPECT_EQ(asciiPlayerLine("Bob", "01-02-03", 5).find('$'), 64u);  // column 65
}

TEST(StandingsLayout, EveryNameKeepsItsAmountInBothLines) {
    for (const std::size_t size : {31u, 180u, 195u, 196u, 213u, 214u, 254u, 255u}) {
        for (const std::int32_t amount : {0, 7, -2147483647 - 1, 2147483647}) {
            const std::string name(size, 'n');
            const std::string a = std::to_string(amount);
            const std::string ascii = asciiPlayerLine(name, "01-02-03", amount);
            const std::string ansi = ansiPlayerLine(name, "01-02-03", amount);
            EXPECT_LE(ansi.size(), 255u);
            EXPECT_TRUE(ascii.ends_with(a)) << size << " " << ascii;
            EXPECT_TRUE(ansi.ends_with(a)) << size << " " << ansi;
            EXPECT_EQ(lineAmount(ascii), amount);
            EXPECT_TRUE(isPlayersLine(ascii, name)) << size;
            EXPECT_EQ(bulletinName(name).size(), std::min<std::size_t>(size, kLongestShownName));
        }
    }
    // Names that begin alike are told apart.
    const std::string a = std::string(250, 'x') + "a", b = std::string(250, 'x') + "b";
    EXPECT_NE(bulletinName(a), bulletinName(b));
    EXPECT_FALSE(isPlayersLine(asciiPlayerLine(a, "01-02-03", 1), b));
}

TEST(StandingsLayout, TopLines) {
    const std::string e = "\x1b";
    // P of 79 characters: one blank in front; of 80 or more: none.
    const std::string name57(57, 'x');
    const std::string name58(58, 'x');
    EXPECT_EQ(asciiTopLine(name57, "123"), " Top Player: " + name57 + " with $123");
    EXPECT_EQ(asciiTopLine(name58, "123"), "Top Player: " + name58 + " with $123");
    // Each code goes where the text left by the previous insertion puts its anchor.
    EXPECT_EQ(ansiTopLine("Ca$h withers:", "5"), std::string(24, ' ') + e + "[35mTop Player:" + e +
                                                     "[37m Ca" + e + "[32m$h " + e +
                                                     "[35mwithers: with $5");
}

TEST(StandingsLayout, WhoseLineItIs) {
    const std::string name31(31, 'N');
    const std::string bobLine = asciiPlayerLine("Bob", "07-04-93", 5);
    struct Case {
        std::string line;
        std::string name;
        bool mine;
    } cases[] = {
        {bobLine, "Bob", true},
        {bobLine, "bob", false},
        {bobLine, "Bo", false},
        {asciiPlayerLine("Bob Smith", "07-04-93", 5), "Bob", false},
        {asciiPlayerLine("Bobby", "07-04-93", 5), "Bob", false},
        {asciiPlayerLine(name31, "07-04-93", 5), name31, true},
        {asciiPlayerLine(name31 + "7", "07-04-93", 5), name31, false},
        {asciiPlayerLine("Eve\x1b", "07-04-93", 5), "Eve\x1b", true},
        {asciiPlayerLine("Eve\x1b", "07-04-93", 5), "Eve\r", true},  // same harmless form
        {"    Bob" + std::string(28, ' ') + "0", "Bob", true},       // date cut off
        {"    Bob" + std::string(28, ' '), "Bob", false},
        {kAsciiHeaderLines[3].data(), "Player Name", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPlayersLine(c.line, c.name), c.mine) << c.line << " / " << c.name;
    }
}

TEST(StandingsLayout, AmountWithoutDollarIsReadFromColumnOne) {
    EXPECT_EQ(lineAmount("no dollar here"), 0);
    EXPECT_EQ(lineAmount("  17"), 17);  // no "$": read from column 1
}

TEST(BulletinIsWhole, EndsWithTheMoreLine) {
    struct Case {
        const char* data;
        bool whole;
    } cases[] = {
        {"@CLS@\r\nx\r\n@MORE@\r\n", true},
        {"@CLS@\r\nx\r\n@MORE@", true},
        {"@CLS@\nx\n@MORE@\n\n", true},
        {"@MORE@\r\n\x1a", true},
        {"@CLS@\r\nx\r\n@MO", false},
        {"@CLS@\r\nx\r\n", false},
        {"@CLS@\r\nx @MORE@\r\n", false},  // not a line of its own
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bulletinIsWhole(c.data), c.whole) << c.data;
}

TEST(ReadLeader, CutsNameAndAmountFromTheFirstPlayerLine) {
    const std::string name28(28, 'n');
    const std::string name29(29, 'n');
    const std::string name40(40, 'n');
    const std::string name255(255, 'n');
    const StandingsLines base = fixture("first");
    struct Case {
        std::string line;
        std::string name;
        std::string amount;
    } cases[] = {
        {asciiPlayerLine("Bob", "07-04-93", 500), "Bob ", "     500"},
        {asciiPlayerLine("Mary Ann", "07-04-93", -3), "Mary Ann ", "      -3"},
        // Read back as written, blanks inside and long names too.
        {asciiPlayerLine("A  B", "07-04-93", 1), "A  B ", "       1"},
        {asciiPlayerLine(name28, "07-04-93", 12345678), name28 + " ", "12345678"},
        {asciiPlayerLine(name29, "07-04-93", 1), name29 + " ", "       1"},
        {asciiPlayerLine(name40, "07-04-93", -9), name40 + " ", "      -9"},
        {asciiPlayerLine(name255, "07-04-93", 5), bulletinName(name255) + " ", "       5"},
        // Lines of another form: up to the first pair of blanks in columns 5-34.
        {"    Jo  Ann and more", "Jo ", "    Jo  Ann and more"},
        {"    Short", "", "    Short"},  // no pair of blanks; no "$": from column 1
    };
    for (const auto& c : cases) {
        StandingsLines lines = base;
        lines.ascii[8] = c.line;
        const LeaderTexts leader = readLeader(lines.ascii);
        EXPECT_EQ(leader.name, c.name) << c.line;
        EXPECT_EQ(leader.amount, c.amount) << c.line;
    }
    const LeaderTexts none = readLeader({"@CLS@", "top"});
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(none.amount, "");
}

TEST(ClearStandings, LeavesTenLinesWithTheLeadersTrailingBlank) {
    const LeaderTexts leader = readLeader(fixture("insert").ascii);
    EXPECT_EQ(leader.name, "Alice ");
    EXPECT_EQ(leader.amount, "    7000");
    const StandingsLines lines = clearStandings({leader.name, leader.amount}, "08-01-93");
    EXPECT_EQ(lines.ascii.size(), 10u);
    EXPECT_EQ(lines.ansi.size(), 10u);
    expectFixture(lines, "cleared");
}

TEST(PruneStandings, DropsOldAndEmptyLinesKeepsHeaderAndFooter) {
    // Today 1 August 1993: 07-01-93 is 31 days old, 07-02-93 is 30.
    const std::uint16_t today = testDayNumber(1, 8, 1993);
    const StandingsLines after =
        pruneStandings(fixture("prune_before"), {"Bob ", "     500"}, today, testDayNumber);
    expectFixture(after, "prune_after");
}

TEST(PruneStandings, AnsiLinesAreTestedOnTheirOwnWhenTheBulletinsDoNotPair) {
    // The ANSI bulletin lacks the first player line: each ANSI line is tested by
    // the ANSI rules and gives the pruned ANSI bulletin without that line.
    StandingsLines before = fixture("prune_before");
    before.ansi.erase(before.ansi.begin() + 8);
    StandingsLines expected = fixture("prune_after");
    expected.ansi.erase(expected.ansi.begin() + 8);
    const StandingsLines after =
        pruneStandings(before, {"Bob ", "     500"}, testDayNumber(1, 8, 1993), testDayNumber);
    EXPECT_EQ(after.ascii, expected.ascii);
    EXPECT_EQ(after.ansi, expected.ansi);
}

TEST(PruneStandings, TwoDigitYearsAndTheThirtyDayLimit) {
    struct Case {
        const char* date;
        std::uint16_t day, month, year;  // today
        bool kept;
    } cases[] = {
        {"12-31-95", 20, 1, 1996, true},   // 1995, 20 days
        {"12-31-95", 31, 1, 1996, false},  // 31 days
        {"01-05-05", 4, 2, 2005, true},    // 2005, 30 days
        {"01-05-05", 5, 2, 2005, false},   // 31 days
        {"01-05-05", 5, 1, 2005, true},    // today
        {"03-01-91", 15, 3, 1991, true},   // 91 is above 90: 1991
        {"03-01-90", 15, 3, 1990, false},  // 90 is not: 2090, far ahead, a huge 16-bit age
    };
    const StandingsLines header = clearStandings(kNobody, "01-01-90");
    for (const auto& c : cases) {
        StandingsLines lines = header;
        lines.ascii.insert(lines.ascii.begin() + 8, asciiPlayerLine("Pat", c.date, 10));
        lines.ansi.insert(lines.ansi.begin() + 8, ansiPlayerLine("Pat", c.date, 10));
        const std::uint16_t today = testDayNumber(c.day, c.month, c.year);
        const StandingsLines paired = pruneStandings(lines, kNobody, today, testDayNumber);
        EXPECT_EQ(paired.ascii.size(), c.kept ? 11u : 10u) << c.date << " " << c.year;
        EXPECT_EQ(paired.ansi.size(), paired.ascii.size());
        lines.ascii.clear();  // ANSI rules alone
        const StandingsLines ansiOnly = pruneStandings(lines, kNobody, today, testDayNumber);
        EXPECT_EQ(ansiOnly.ansi.size(), c.kept ? 11u : 10u) << c.date << " " << c.year;
    }
}

TEST(PruneStandings, LongNamesAreTestedAtTheFixedColumnsAndTheBulletinsStayPaired) {
    // A 35-character name shifts the amount out of columns 66-73, which then read
    // as 0: the ASCII pass drops the line, and the ANSI bulletin drops its twin.
    const std::string longName(35, 'L');
    StandingsLines lines = clearStandings(kNobody, "07-01-93");
    lines.ascii.insert(lines.ascii.begin() + 8, asciiPlayerLine(longName, "07-30-93", 4000));
    lines.ansi.insert(lines.ansi.begin() + 8, ansiPlayerLine(longName, "07-30-93", 4000));
    lines.ascii.insert(lines.ascii.begin() + 9, asciiPlayerLine("Kim", "07-30-93", 300));
    lines.ansi.insert(lines.ansi.begin() + 9, ansiPlayerLine("Kim", "07-30-93", 300));
    const StandingsLines after =
        pruneStandings(lines, kNobody, testDayNumber(1, 8, 1993), testDayNumber);
    ASSERT_EQ(after.ascii.size(), 11u);
    ASSERT_EQ(after.ansi.size(), 11u);
    EXPECT_EQ(after.ascii[8], lines.ascii[9]);
    EXPECT_EQ(after.ansi[8], lines.ansi[9]);
}

TEST(TestDayNumber, MatchesKnownDays) {
    EXPECT_EQ(testDayNumber(1, 1, 1900), 0);
    EXPECT_EQ(testDayNumber(1, 3, 1904), 1520);
    EXPECT_EQ(testDayNumber(1, 1, 2000), 36524);
    EXPECT_EQ(testDayNumber(7, 6, 2079), 0);
}

}  // namespace
}  // namespace zentar::records

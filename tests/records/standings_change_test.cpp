#include "records/standings_change.hpp"

#include <gtest/gtest.h>

#include <string>

#include "records/standings_layout.hpp"

namespace zentar::records {
namespace {

constexpr TopPlayer kTop{"Nobody yet!", "0"};

// Bulletins of the given callers, merged one after the other.
StandingsData bulletinsOf(std::initializer_list<StandingsCaller> callers) {
    StandingsLines lines = clearStandings(kTop, "07-04-93");
    StandingsData data = standingsData(lines);
    for (const StandingsCaller& caller : callers)
        data = mergeStandingsData(data.ascii, data.ansi, caller, "07-04-93");
    return data;
}

// Which bytes have a shape: only what an update itself writes, so that a range
// update never works from a file it would read otherwise than the whole merge.
TEST(BulletinShape, OnlyBulletinsOfOneLineWidthInCrLfLinesHaveOne) {
    const StandingsData three = bulletinsOf({{"Ann", 30}, {"Bob", 20}, {"Cy", 10}});
    const std::string ascii = three.ascii;
    const std::size_t firstPlayer = ascii.find("    Ann");
    const auto replaced = [&](std::size_t at, std::size_t count, const std::string& with) {
        std::string bytes = ascii;
        return bytes.replace(at, count, with);
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool shaped;
    } cases[] = {
        {"as an update writes it", ascii, true},
        {"no players", standingsData(clearStandings(kTop, "07-04-93")).ascii, true},
        {"a bare LF line end", replaced(ascii.find("\r\n", firstPlayer), 2, "\n"), false},
        {"a bare CR line end", replaced(ascii.find("\r\n", firstPlayer), 2, "\r"), false},
        {"a Ctrl-Z in a line", replaced(firstPlayer + 5, 1, "\x1a"), false},
        {"a longer line", replaced(firstPlayer, 0, " "), false},
        {"a footer rule among the players",
         replaced(firstPlayer, 0, std::string(kAsciiFooterRule) + "\r\n"), false},
        {"no footer", ascii.substr(0, ascii.find(std::string(kAsciiFooterRule))), false},
        {"bytes after the footer", ascii + "x", false},
        {"fewer than eight lines before the footer",
         ascii.substr(0, ascii.find("\r\n") + 2) + bulletinFooter(BulletinForm::ascii), false},
        {"a long name", bulletinsOf({{"Ann", 30}, {std::string(32, 'L'), 5}}).ascii, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bulletinShape(c.bytes, BulletinForm::ascii).has_value(), c.shaped);
    }
    const auto shape = bulletinShape(ascii, BulletinForm::ascii);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->players, 3u);
    EXPECT_EQ(shape->size(), ascii.size());
    EXPECT_EQ(ascii.substr(shape->lineAt(1), shape->lineBytes),
              asciiPlayerLine("Bob", "07-04-93", 20) + "\r\n");
    const auto ansiShape = bulletinShape(three.ansi, BulletinForm::ansi);
    ASSERT_TRUE(ansiShape);
    EXPECT_EQ(ansiShape->players, 3u);
    EXPECT_FALSE(bulletinShape(three.ansi, BulletinForm::ascii));
}

// The range of a change: only the lines between the caller's old and new rank,
// everything to the end when the list grows, and no range where the caller's new
// line would be wider.
TEST(StandingsChange, TheRangeRunsBetweenTheTwoRanks) {
    const StandingsData five = bulletinsOf({{"A", 50}, {"B", 40}, {"C", 30}, {"D", 20}, {"E", 10}});
    const auto asciiShape = bulletinShape(five.ascii, BulletinForm::ascii);
    const auto ansiShape = bulletinShape(five.ansi, BulletinForm::ansi);
    ASSERT_TRUE(asciiShape && ansiShape);
    struct Case {
        StandingsCaller caller;
        std::uint32_t first, oldLines, newLines;
        bool toEnd;
    } cases[] = {
        {{"D", 45}, 1, 3, 3, false},  // D from rank 4 to rank 2: B, C, D move
        {{"B", 25}, 1, 2, 2, false},  // B down behind C
        {{"C", 31}, 2, 1, 1, false},  // C stays, its line changes
        {{"F", 35}, 2, 3, 4, true},   // a new caller: from its rank to the end
        {{"A", 5}, 0, 5, 5, false},   // the leader to the bottom
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.caller.name) + " " + std::to_string(c.caller.money));
        const auto change =
            standingsChange(five.ascii, *asciiShape, *ansiShape, c.caller, "07-05-93");
        ASSERT_TRUE(change);
        EXPECT_EQ(change->first, c.first);
        EXPECT_EQ(change->oldLines, c.oldLines);
        EXPECT_EQ(change->newLines(), c.newLines);
        EXPECT_EQ(change->toEnd, c.toEnd);
        // The range put in place gives the whole merge's bytes, in both forms.
        const StandingsData merged =
            mergeStandingsData(five.ascii, five.ansi, c.caller, "07-05-93");
        for (const auto& [form, old, shape, expected] :
             {std::tuple{BulletinForm::ascii, &five.ascii, &*asciiShape, &merged.ascii},
              std::tuple{BulletinForm::ansi, &five.ansi, &*ansiShape, &merged.ansi}}) {
            const std::size_t start = change->rangeStart(*shape);
            const std::size_t end = change->oldRangeEnd(*shape);
            // In one piece, and a line at a time; only the range's old lines are read.
            for (const std::size_t piece : {std::size_t{256} << 10, std::size_t{1}}) {
                std::string range;
                writeChangedRange(
                    *change, form,
                    [&](std::uint32_t line) {
                        EXPECT_GE(line, change->first);
                        EXPECT_LT(line, change->first + change->oldLines);
                        return std::string_view(*old).substr(shape->lineAt(line), shape->lineBytes);
                    },
                    [&range](std::string_view bytes) { range += bytes; }, piece);
                EXPECT_EQ(range.size(), change->newRangeBytes(*shape, form));
                EXPECT_EQ(old->substr(0, start) + range + old->substr(end), *expected);
            }
            EXPECT_EQ(change->newShape(*shape, form).size(), expected->size());
        }
    }
    EXPECT_FALSE(standingsChange(five.ascii, *asciiShape, *ansiShape, {std::string(32, 'L'), 1},
                                 "07-05-93"));
    EXPECT_FALSE(
        standingsChange(five.ascii, *asciiShape, *ansiShape, {"B", 123'456'789}, "07-05-93"));
}

}  // namespace
}  // namespace zentar::records

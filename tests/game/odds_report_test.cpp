// The exact odds report: the default machine's known figures, a small machine
// worked out by hand, and the printed lines a sysop reads.

#include "game/odds_report.hpp"

#include <gtest/gtest.h>

#include <string>

#include "game/machine_table.hpp"

namespace zentar::game {
namespace {

// Two symbols, cherry and lemon, one draw value each: every reel is a coin toss,
// so each of the 32 reel lines weighs 1. A run of k cherries from the left
// (the next reel a lemon) happens in 2^(4-k) lines, five cherries in 1; lemons
// alike, a lone lemon losing.
MachineTable coinTossMachine() {
    MachineTable table;
    table.weightTotal = 2;
    table.weight(ReelSymbol::cherry) = 1;
    table.weight(ReelSymbol::lemon) = 1;
    for (int k = 1; k <= 5; ++k)
        table.combo(k).pays = static_cast<std::int16_t>(k);  // k cherries pay k
    for (int k = 6; k <= 9; ++k)
        table.combo(k).pays = 1;
    table.combo(5).turns = 2;
    return table;
}

TEST(OddsReport, TheDefaultMachineReturnsItsKnownFigures) {
    const MachineTable table = defaultMachineTable();
    const OddsReport report = computeOdds(table);
    EXPECT_EQ(report.drawTotal, 50u);
    EXPECT_TRUE(report.all == static_cast<OddsCount>(312'500'000));
    EXPECT_TRUE(report.hits == static_cast<OddsCount>(114'776'000));
    EXPECT_TRUE(report.returned == static_cast<OddsCount>(418'237'025));
    EXPECT_EQ(percentText(report.returned, report.all, 2), "133.84");
    EXPECT_EQ(percentText(report.hits, report.all, 2), "36.73");
    const std::string text = formatOddsReport(report, table, "MACHINE.DAT");
    EXPECT_NE(text.find("Hit rate:          36.73 %"), std::string::npos) << text;
    EXPECT_NE(text.find("Return to player:  133.84 %"), std::string::npos) << text;
    EXPECT_NE(text.find("Turns per pull:    -0.579014"), std::string::npos) << text;
}

TEST(OddsReport, ASmallMachineAgreesWithTheHandCount) {
    const OddsReport report = computeOdds(coinTossMachine());
    EXPECT_TRUE(report.all == 32);
    const struct {
        int combo;
        int ways;
    } cases[] = {{1, 8}, {2, 4}, {3, 2}, {4, 1},  {5, 1},  {6, 4},
                 {7, 2}, {8, 1}, {9, 1}, {10, 0}, {16, 0}, {0, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.combo);
        EXPECT_TRUE(report.ways[static_cast<std::size_t>(c.combo)] == c.ways);
    }
    // Returned: cherries 8x2 + 4x3 + 2x4 + 1x5 + 1x6 = 47, lemons (4+2+1+1) x 2 = 16.
    EXPECT_TRUE(report.hits == 24);
    EXPECT_TRUE(report.returned == 63);
    EXPECT_EQ(percentText(report.returned, report.all, 3), "196.875");
    EXPECT_EQ(percentText(report.hits, report.all, 2), "75.00");
    // Free turns: five cherries give 2 in one line; the eight lone lemons cost one each.
    EXPECT_TRUE(report.turnsNet == -6);
}

TEST(OddsReport, EachCombinationLineShowsItsOddsAndShareOfTheReturn) {
    const MachineTable table = coinTossMachine();
    const std::string text = formatOddsReport(computeOdds(table), table, "small.dat");
    const struct {
        const char* line;
    } cases[] = {
        {"Odds of small.dat\n"},
        {"Each reel is drawn over 2 (1 1 0 0 0 0 0 0 by symbol),\nso 32 weighed reel lines in "
         "all.\n"},
        // 8 of 32 lines; 8 x 2 of the 63 returned.
        {" 1  One Cherry          1      0  25.00000000 %          4.0          25.40 %\n"},
        {" 5  Five Cherries       5      2   3.12500000 %         32.0           9.52 %\n"},
        {"10  Bells               0      0   0.00000000 %        never           0.00 %\n"},
        {" -  losing line         -     -1  25.00000000 %\n"},
        {"Hit rate:          75.00 %  (24 / 32)\n"},
        {"Return to player:  196.88 % of the points bet  (63 / 32)\n"},
        {"Turns per pull:    -0.187500  (-6 / 32)\n"
         "                   free turns, less one for each losing line\n"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(text.find(c.line), std::string::npos) << c.line << "\nin\n" << text;
    }
}

TEST(OddsReport, PercentagesRoundHalfAwayFromZero) {
    const struct {
        int numerator;
        int denominator;
        int decimals;
        const char* text;
    } cases[] = {
        {1, 8, 1, "12.5"}, {1, 16, 1, "6.3"},   {1, 3, 2, "33.33"}, {2, 3, 2, "66.67"},
        {0, 7, 2, "0.00"}, {-1, 16, 1, "-6.3"}, {1, 1, 0, "100"},   {1, 200000, 4, "0.0005"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(percentText(c.numerator, c.denominator, c.decimals), c.text);
    }
}

}  // namespace
}  // namespace zentar::game

/*
 * Checks how five reels become a combination, a win or loss and a new number of turns, and how
 * random values become reels. The settlement tests pass fixed reels to settleSpin and feed the
 * outcome to turnsAfterSpin, so no draw is involved. The draw tests script the random source,
 * which also records the bound of each request, and compare the symbols with the weights.
 * drawAndSettle joins both halves. Each test builds its own machine table, so changes to pays or
 * weights do not reach another test.
 */
#include "game/spin_outcome.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "game/machine_table.hpp"
#include "platform/random.hpp"
#include "reel_letters.hpp"
#include "testing/scripted_random.hpp"

namespace zentar::game {
namespace {

using namespace reel_letters;

// One line of reels with its expected reading. The numbers show the rules at work: Four Cherries
// pays 10 times the bet, so 10 gives 100, and its free turn takes 20 to 21. A losing line costs
// the bet and one turn, -10 and 19, while a win is not charged a turn: One Cherry leaves 20.
struct LineCase {
    Reels reels;
    std::string_view combination;  // empty for a losing line
    std::int32_t result;           // with a bet of 10
    std::uint16_t turnsAfter;      // starting from 20 turns
};

// Every line the machine is known to read, with the default table and a bet of 10.
const LineCase kLines[] = {
    {{C, L, B, X, J}, "One Cherry", 10, 20},
    {{J, C, C, L, S}, "Three Cherries", 50, 20},
    {{C, J, C, J, C}, "Five Cherries", 150, 22},
    {{L, C, S, D, T}, "", -10, 19},
    {{L, L, B, C, X}, "Two Lemons", 10, 20},
    {{S, S, S, S, C}, "", -10, 19},
    {{S, S, S, S, D}, "Bars Across", 250, 23},
    {{S, D, T, X, J}, "Bars Across", 250, 23},
    {{J, J, J, J, X}, "Bar 7s", 1000, 30},
    {{J, J, J, J, J}, "Jokers", 1000, 30},
    {{B, B, J, B, B}, "Bells", 750, 26},
    {{B, B, B, B, S}, "", -10, 19},
    {{X, C, C, C, C}, "", -10, 19},
    // Beyond the known lines.
    {{C, C, L, C, C}, "Two Cherries", 20, 20},
    {{C, C, C, C, J}, "Five Cherries", 150, 22},
    {{C, C, C, C, L}, "Four Cherries", 100, 21},
    {{C, C, C, S, S}, "Three Cherries", 50, 20},
    {{J, J, J, J, C}, "Five Cherries", 150, 22},
    {{J, L, C, C, C}, "Two Lemons", 10, 20},  // the joker reads as the lemon
    {{J, X, C, C, C}, "", -10, 19},
    {{J, J, J, J, L}, "Five Lemons", 100, 21},
    {{L, J, L, L, C}, "Four Lemons", 50, 20},
    {{L, L, L, C, C}, "Three Lemons", 20, 20},
    {{L, L, L, L, L}, "Five Lemons", 100, 21},
    {{L, S, S, S, S}, "", -10, 19},
    {{S, S, S, S, S}, "Single Bars", 200, 23},
    {{D, D, D, D, D}, "Double Bars", 300, 24},
    {{T, T, J, T, T}, "Triple Bars", 400, 25},
    {{X, X, X, X, X}, "Bar 7s", 1000, 30},
    {{X, X, X, X, S}, "Bars Across", 250, 23},
    {{S, D, S, D, S}, "Bars Across", 250, 23},
    {{J, S, D, T, X}, "Bars Across", 250, 23},
    {{D, D, D, J, T}, "Bars Across", 250, 23},
    {{S, D, T, X, B}, "", -10, 19},
    {{S, S, B, S, S}, "", -10, 19},
    {{B, J, J, J, J}, "Bells", 750, 26},
    {{B, B, B, B, X}, "", -10, 19},
    {{J, B, B, B, B}, "Bells", 750, 26},
    {{B, C, C, C, C}, "", -10, 19},
    {{S, C, C, C, C}, "", -10, 19},
};

// Names the reels in a failure trace: {J, X, C, C, C} becomes "J7CCC". The symbol's numeric value
// is the index, so kNames must keep the order of the ReelSymbol enumerators and grow with them.
std::string describe(const Reels& reels) {
    static constexpr const char* kNames[] = {"C", "L", "S", "D", "T", "B", "7", "J"};
    std::string s;
    for (ReelSymbol r : reels)
        s += kNames[static_cast<int>(r)];
    return s;
}

// Pays and turns are compared with literal numbers from kLines, so a changed default pay fails
// here.
TEST(SpinOutcome, EveryLineReadsAsItsCombination) {
    const MachineTable table = defaultMachineTable();
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(describe(c.reels));
        const SpinOutcome outcome = settleSpin(c.reels, 10, table);
        EXPECT_EQ(comboName(outcome.combination), c.combination);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(turnsAfterSpin(20, outcome), c.turnsAfter);
        EXPECT_EQ(outcome.reels, c.reels);  // the windows show the codes as drawn
        if (outcome.won()) {
            // Message and meter level are compared with the table's own entry rather than a
            // literal, so rewording a default message does not break this test.
            const PayCombo& combo = table.combo(outcome.combination);
            EXPECT_EQ(outcome.message, combo.message);
            EXPECT_EQ(outcome.meterLevel, combo.bell);
        } else {
            EXPECT_EQ(outcome.message, "");
            EXPECT_EQ(outcome.meterLevel, 0);
        }
    }
}

// Entry 1 is the one a single leading cherry selects. Replacing it with odd values shows that pay,
// turns, message and meter all come from the table passed in: a bet of 7 times -3 gives -21, and 5
// turns less 2 leave 3.
TEST(SpinOutcome, SettlementUsesTheTableInMemory) {
    MachineTable table = defaultMachineTable();
    table.combo(1) = PayCombo{-3, -2, 200, "Sour cherry"};
    const SpinOutcome outcome = settleSpin({C, L, L, L, L}, 7, table);
    EXPECT_EQ(outcome.combination, 1);
    EXPECT_EQ(outcome.result, -21);
    EXPECT_EQ(outcome.turnsChange, -2);
    EXPECT_EQ(outcome.message, "Sour cherry");
    EXPECT_EQ(outcome.meterLevel, kWinMeterSegments);  // bell 200 lights the whole meter only
    EXPECT_EQ(turnsAfterSpin(5, outcome), 3);
    EXPECT_EQ(turnsAfterSpin(1, outcome), 0);  // negative free turns never wrap
}

// The product of bet and pay must be clamped to the 32-bit range. At 100 times, a bet of
// 21'474'836 gives 2'147'483'600, which fits; one more would give 2'147'483'700 and stops at the
// maximum. Negating the lowest bet has no 32-bit result either, so that loss also stops at the
// maximum.
TEST(SpinOutcome, ResultsSaturateInsteadOfWrapping) {
    MachineTable table = defaultMachineTable();
    // Entry 2 is Two Cherries, the reading of {C, C, L, L, L}; a negative pay reaches the lower
    // limit with a positive bet.
    table.combo(2).pays = -100;
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        Reels reels;
        std::int32_t bet;
        std::int32_t result;
    } const cases[] = {
        {{J, J, J, J, J}, 21'474'836, 2'147'483'600},  // 100 x: still fits
        {{J, J, J, J, J}, 21'474'837, kMax},
        {{J, J, J, J, J}, kMax, kMax},
        {{C, C, L, L, L}, 21'474'837, kMin},  // pays -100
        {{C, C, L, L, L}, kMin, kMax},
        {{L, C, C, C, C}, kMax, -kMax},
        {{L, C, C, C, C}, kMin, kMax},  // the loss of the most negative bet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.reels) + " bet " + std::to_string(c.bet));
        EXPECT_EQ(settleSpin(c.reels, c.bet, table).result, c.result);
    }
}

// Turns are held between 0 and 65535: a loss at 0 stays at 0, and the ten free turns of five
// jokers take 65530 only to 65535.
TEST(SpinOutcome, TurnsStayWithinSixteenBitsWithoutWrapping) {
    const MachineTable table = defaultMachineTable();
    const SpinOutcome loss = settleSpin({L, C, C, C, C}, 1, table);
    const SpinOutcome jackpot = settleSpin({J, J, J, J, J}, 1, table);
    EXPECT_EQ(turnsAfterSpin(0, loss), 0);
    EXPECT_EQ(turnsAfterSpin(1, loss), 0);
    EXPECT_EQ(turnsAfterSpin(65535, loss), 65534);
    EXPECT_EQ(turnsAfterSpin(65530, jackpot), 65535);
    EXPECT_EQ(turnsAfterSpin(0, jackpot), 10);
}

// The scripted values are the first and last of each symbol's range, so a boundary off by one
// shows up. Cherry has weight 15 and owns r 1 to 15: value 14 is its last, and 15 is the first
// lemon. The joker, with weight 1, has only value 49.
TEST(ReelDraw, DefaultWeightsMapDrawValuesToSymbols) {
    const MachineTable table = defaultMachineTable();
    // below() gives 0 to 49; the reel takes r = value + 1.
    test::ScriptedRandom random({0, 14, 15, 24, 25, 32, 33, 38, 39, 42, 43, 46, 47, 48, 49});
    std::vector<ReelSymbol> drawn;
    for (int pull = 0; pull < 3; ++pull)
        for (ReelSymbol s : drawReels(table, random))
            drawn.push_back(s);
    EXPECT_EQ(drawn, (std::vector<ReelSymbol>{C, C, L, L, S, S, D, D, T, T, B, B, X, X, J}));
    EXPECT_EQ(random.bounds(), std::vector<std::uint32_t>(15, 50));
}

TEST(ReelDraw, DrawAndSettleSpinsTheScriptedReels) {
    const MachineTable table = defaultMachineTable();
    // Value 30 becomes r = 31, inside the single bar's 26 to 33. The joker then counts as a cherry
    // beside the three drawn, and a bet of 4 pays 40.
    test::ScriptedRandom random({49, 0, 0, 0, 30});
    const SpinOutcome outcome = drawAndSettle(table, random, 4);
    EXPECT_EQ(outcome.reels, (Reels{J, C, C, C, S}));
    EXPECT_EQ(comboName(outcome.combination), "Four Cherries");
    EXPECT_EQ(outcome.result, 40);
    EXPECT_EQ(random.remaining(), 0u);
}

// The bound is the smaller of weightTotal and the sum of the weights, and a weightTotal of 0 means
// the sum. With 40, the first four symbols use 39 values, the triple bar gets the one left and the
// rest none. Weights that are all zero give way to the defaults. The last case sums to 131071, so
// the total needs more than 16 bits.
TEST(ReelDraw, OddTotalsNeverRunPastTheTable) {
    struct Case {
        std::uint16_t weightTotal;
        std::array<std::uint16_t, kSymbolCount> weights;
        std::uint32_t bound;                             // what the draw asks below()
        std::array<std::uint32_t, kSymbolCount> counts;  // values landing on each symbol
    } const cases[] = {
        {50, {15, 10, 8, 6, 4, 4, 2, 1}, 50, {15, 10, 8, 6, 4, 4, 2, 1}},
        {40, {15, 10, 8, 6, 4, 4, 2, 1}, 40, {15, 10, 8, 6, 1, 0, 0, 0}},
        {0, {15, 10, 8, 6, 4, 4, 2, 1}, 50, {15, 10, 8, 6, 4, 4, 2, 1}},
        {60, {15, 10, 8, 6, 4, 4, 2, 1}, 50, {15, 10, 8, 6, 4, 4, 2, 1}},
        {65535, {0, 0, 5, 0, 0, 0, 0, 0}, 5, {0, 0, 5, 0, 0, 0, 0, 0}},
        {9, {0, 3, 0, 0, 0, 0, 0, 6}, 9, {0, 3, 0, 0, 0, 0, 0, 6}},
        {7, {0, 0, 0, 0, 0, 0, 0, 0}, 7, {7, 0, 0, 0, 0, 0, 0, 0}},  // defaults, cut to 7
        {0, {0, 0, 0, 0, 0, 0, 0, 0}, 50, {15, 10, 8, 6, 4, 4, 2, 1}},
        {65535,
         {65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535},
         65535,
         {65535, 0, 0, 0, 0, 0, 0, 0}},
        {0, {65535, 65535, 0, 0, 0, 0, 0, 1}, 131071, {65535, 65535, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("weightTotal " + std::to_string(c.weightTotal));
        MachineTable table;
        table.weightTotal = c.weightTotal;
        table.weights = c.weights;
        const DrawRange range = drawRange(table);
        EXPECT_EQ(range.total, c.bound);
        EXPECT_EQ(drawCounts(range), c.counts);
        // Walking every draw value gives exactly the counts: no value falls off the end.
        std::array<std::uint32_t, kSymbolCount> walked{};
        for (std::uint32_t r = 1; r <= range.total; ++r)
            ++walked[static_cast<std::size_t>(symbolForDraw(range, r))];
        EXPECT_EQ(walked, c.counts);
        // And the reels use that range, the highest value included.
        test::ScriptedRandom random({c.bound - 1, c.bound - 1, 0, 0, 0});
        // The first two reels get the highest value below() may return and the others the lowest,
        // so both ends of the range pass through the real draw.
        const Reels reels = drawReels(table, random);
        EXPECT_EQ(random.bounds(), std::vector<std::uint32_t>(5, c.bound));
        EXPECT_EQ(reels[0], symbolForDraw(range, c.bound));
        EXPECT_EQ(reels[4], symbolForDraw(range, 1));
    }
}

// With a total of 1 the only possible value is 0, so the seed has no influence on the reels.
TEST(ReelDraw, AllCherryMachineAlwaysPaysFiveCherries) {
    MachineTable table = defaultMachineTable();
    table.weightTotal = 1;
    table.weights = {1, 0, 0, 0, 0, 0, 0, 0};
    platform::SeededRandom random(7);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(comboName(drawAndSettle(table, random, 1).combination), "Five Cherries");
}

}  // namespace
}  // namespace zentar::game

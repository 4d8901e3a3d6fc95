/*
 * Plays spins from scripted draws and compares what spin() returns, shows and rings with fixed
 * expectations. A test names its reels as symbols, scripted() turns them into draw values, and the
 * results are read back through the screen fixture as cells, attributes, bells and sent bytes. The
 * fixture draws the machine and then clears the sent bytes, so sent() starts with the output of
 * the code under test. Other tests call runWinMeter() directly at chosen levels.
 */
#include "game/spin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "door/console.hpp"
#include "game/machine_screen.hpp"
#include "game/machine_table.hpp"
#include "platform/random.hpp"
#include "reel_letters.hpp"
#include "screen_fixture.hpp"
#include "testing/scripted_random.hpp"

namespace zentar::game {
namespace {

using namespace reel_letters;

// The draw value (below 50) that gives each symbol with the default weights.
std::uint32_t drawFor(ReelSymbol s) {
    // Each entry is the first value of its symbol's range, so the gaps are the weights: 15, 10, 8,
    // 6, 4, 4, 2 and, from 49 up to 50, 1. Other default weights need other entries here, or the
    // scripts give the wrong symbols.
    constexpr std::uint32_t kFirstValue[kSymbolCount] = {0, 15, 25, 33, 39, 43, 47, 49};
    return kFirstValue[static_cast<std::size_t>(s)];
}

test::ScriptedRandom scripted(const Reels& reels) {
    std::vector<std::uint32_t> values;
    for (const ReelSymbol s : reels)
        values.push_back(drawFor(s));
    return test::ScriptedRandom(values);
}

// What each reel window shows of a symbol: the glyphs of its text.
std::string shownText(ReelSymbol s) {
    switch (s) {
        case C:
            return "Cherry!";
        case L:
            return " Lemon  ";
        case S:
            return " ─Bar─  ";
        case D:
            return " ═Bar═  ";
        case T:
            return " ≡Bar≡  ";
        case B:
            return " Bell▲ ";
        case X:
            return "≡Bar 7≡";
        case J:
            return " Joker ";
    }
    return {};
}

std::string trimmed(const std::string& s) {
    // A text of blanks alone becomes empty, which is how a losing spin matches its empty message
    // in kSpins.
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::size_t occurrences(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class Spin : public ScreenTest {
  protected:
    Spin() {
        drawMachineScreen(out);
        clearSent();
    }

    // True when every meter segment shows its resting "║╩" in blue on black.
    bool meterAtRest() const {
        std::string resting;
        for (int n = 0; n < kWinMeterSegments; ++n)
            resting += "║╩";
        // The 29 segments of two columns fill columns 12 to 69; the ║ at 70 closes the last one
        // and is compared by glyph, not by colour.
        return cells(12, 69, kWinMeterRow) == resting && allAttr(12, 69, kWinMeterRow, 0x01) &&
               glyph(70, kWinMeterRow) == "║";
    }

    // gtest builds a new fixture for each test, so a test may change weights or bell levels here
    // without touching the others.
    MachineTable table = defaultMachineTable();
};

TEST_F(Spin, EachSymbolShowsInEveryReelWindow) {
    for (const ReelSymbol s : {C, L, S, D, T, B, X, J}) {
        auto random = scripted({s, s, s, s, s});
        std::uint16_t turns = 10;
        spin(out, table, random, false, turns, 1);
        for (const int column : kReelColumns)
            EXPECT_EQ(cellsLike(column, kReelRow, shownText(s)), shownText(s))
                << int(s) << " at " << column;
        // The longest texts have eight glyphs and the first window starts at column 14, so they
        // end at 21; one glyph more would overwrite the frame at 22.
        EXPECT_EQ(glyph(22, kReelRow), "│");  // the window frames stay
        EXPECT_EQ(glyph(60, kReelRow), "│");
    }
}

TEST_F(Spin, ReelsAreReadInOrderOneDrawEach) {
    // Five different symbols, so that two swapped reels would show.
    auto random = scripted({C, L, S, B, J});
    std::uint16_t turns = 10;
    spin(out, table, random, false, turns, 1);
    EXPECT_EQ(cellsLike(14, kReelRow, "Cherry!"), "Cherry!");
    EXPECT_EQ(cellsLike(26, kReelRow, " Lemon  "), " Lemon  ");
    EXPECT_EQ(cellsLike(38, kReelRow, " ─Bar─  "), " ─Bar─  ");
    EXPECT_EQ(cellsLike(50, kReelRow, " Bell▲ "), " Bell▲ ");
    EXPECT_EQ(cellsLike(62, kReelRow, " Joker "), " Joker ");
    EXPECT_EQ(random.remaining(), 0u);
    EXPECT_EQ(random.bounds(), std::vector<std::uint32_t>(5, 50));
}

struct SpinCase {
    Reels reels;
    std::int32_t bet;
    std::uint16_t turnsBefore;
    std::int32_t result;
    std::uint16_t turnsAfter;
    std::string message;  // on the message line; empty for a loss
    int bells;            // with sound on: one per meter segment
};

// A win costs no turn and may add some; a loss takes the bet and one turn. The fourth row bets 7,
// gets 25 times that, 175, and goes from 1 turn to 4. J counts as a cherry in the second and third
// rows. The seventh row loses in spite of four cherries, because the run has to start at the first
// reel.
const SpinCase kSpins[] = {
    {{C, L, B, X, J}, 10, 20, 10, 20, "A Cherry!", 1},
    {{J, C, C, L, S}, 10, 20, 50, 20, "Three Cherries!", 4},
    {{C, J, C, J, C}, 10, 20, 150, 22, "Five Cherries!  Two free turns!", 8},
    {{S, S, S, S, D}, 7, 1, 175, 4, "Bars Across!  3 free turns!", 8},
    {{J, J, J, J, X}, 10, 0, 1000, 10, "Jackpot!!!  Ten free turns!", 29},
    {{L, C, S, D, T}, 10, 20, -10, 19, "", 0},
    {{X, C, C, C, C}, 25, 1, -25, 0, "", 0},
    {{S, S, S, S, C}, 10, 0, -10, 0, "", 0},  // no turns left: stays at 0
};

TEST_F(Spin, SettlesShowsTheMessageAndRingsOncePerSegment) {
    for (const auto& c : kSpins) {
        // Redrawing wipes the message of the case before, which would otherwise still stand there
        // when a loss is checked.
        drawMachineScreen(out);
        clearSent();
        bells = 0;
        auto random = scripted(c.reels);
        std::uint16_t turns = c.turnsBefore;
        EXPECT_EQ(spin(out, table, random, true, turns, c.bet), c.result) << c.message;
        EXPECT_EQ(turns, c.turnsAfter) << c.message;
        EXPECT_EQ(trimmed(cells(12, 70, kMessageRow)), c.message);
        EXPECT_TRUE(allAttr(12, 70, kMessageRow, 0x1F)) << c.message;
        EXPECT_EQ(bells, c.bells) << c.message;
        EXPECT_EQ(occurrences(sent(), "\a"), static_cast<std::size_t>(c.bells)) << c.message;
        EXPECT_TRUE(meterAtRest()) << c.message;
        EXPECT_EQ(cursorColumn(), 1);
        EXPECT_EQ(cursorRow(), 23);
    }
}

TEST_F(Spin, TheMessageIsCentredOnTheMessageLine) {
    auto random = scripted({C, J, C, J, C});
    std::uint16_t turns = 5;
    spin(out, table, random, false, turns, 10);
    EXPECT_EQ(cells(26, 56, kMessageRow), "Five Cherries!  Two free turns!");
}

TEST_F(Spin, ALosingSpinShowsNothingButTheReels) {
    auto random = scripted({L, C, S, D, T});
    std::uint16_t turns = 3;
    spin(out, table, random, true, turns, 10);
    EXPECT_EQ(cells(12, 70, kMessageRow), std::string(59, ' '));
    EXPECT_EQ(sent().find("\x1b[8;"), std::string::npos);  // the meter is not touched
    EXPECT_EQ(bells, 0);
}

TEST_F(Spin, FiveCherriesOnEveryPullWithAnAllCherryTable) {
    // With a total of 1 the draw can only be 0, a cherry, whatever the seed. The total is set
    // along with the weights because it must stay their sum. A bet of 20 then pays 15 times, 300.
    table.weights = {1, 0, 0, 0, 0, 0, 0, 0};
    table.weightTotal = 1;
    platform::SeededRandom random(20240601);
    for (int pull = 0; pull < 3; ++pull) {
        std::uint16_t turns = 10;
        EXPECT_EQ(spin(out, table, random, false, turns, 20), 300);
        EXPECT_EQ(turns, 12);
        EXPECT_EQ(trimmed(cells(12, 70, kMessageRow)), "Five Cherries!  Two free turns!");
        for (const int column : kReelColumns)
            EXPECT_EQ(cellsLike(column, kReelRow, "Cherry!"), "Cherry!");
    }
}

// The meter as the bell of segment n rings: segments 1 to n lit, the next at rest.
TEST_F(Spin, TheMeterLightsFromTheLeftBeforeEachBell) {
    std::vector<int> litAtBell;
    console.window.onBell = [this, &litAtBell] {
        int lit = 0;
        for (int n = 1; n <= kWinMeterSegments; ++n) {
            // Segment n covers columns 2n + 10 and 2n + 11: the first is 12 and 13, the
            // twenty-ninth 68 and 69.
            const bool on =
                glyph(2 * n + 10, kWinMeterRow) == "▓" && attr(2 * n + 10, kWinMeterRow) == 0x04 &&
                glyph(2 * n + 11, kWinMeterRow) == "█" && attr(2 * n + 11, kWinMeterRow) == 0x8C;
            // Stopping at the first unlit segment makes `lit` the length of the unbroken run from
            // the left, so a gap gives a lower count.
            if (!on) break;
            lit = n;
        }
        litAtBell.push_back(lit);
        // Six bytes are one resting segment, as both glyphs take three bytes in UTF-8.
        EXPECT_EQ(cells(2 * lit + 12, 69, kWinMeterRow).substr(0, 6), "║╩");
    };
    runWinMeter(out, 6, true);
    EXPECT_EQ(litAtBell, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(meterAtRest());
    EXPECT_EQ(glyph(1, 6), " ");                    // the bell leaves no mark on the blank row
    EXPECT_EQ(door::textAttribute(console), 0x01);  // the resting segments' blue
}

TEST_F(Spin, WithSoundOffTheMeterStillLightsAndUnwindsRightToLeft) {
    out.caller.setTracking(true, false);  // every position in full, to read them back
    runWinMeter(out, 4, false);
    EXPECT_EQ(bells, 0);
    const std::string caller = sent();
    EXPECT_EQ(occurrences(caller, "\a"), 0u);
    // The positions the meter writes at, in order, and the colour it writes there
    // in (a colour already in force is not sent again).
    const std::regex move("\x1b\\[8;(\\d+)H(\x1b\\[0;3([14])m)?");
    std::vector<std::pair<int, char>> writes;
    // Stays '?' until a colour is seen, so a first write without one cannot equal the expected
    // red.
    char colour = '?';
    for (auto it = std::sregex_iterator(caller.begin(), caller.end(), move);
         it != std::sregex_iterator(); ++it) {
        if ((*it)[3].matched) colour = (*it)[3].str()[0];
        writes.emplace_back(std::stoi((*it)[1]), colour);
    }
    const std::vector<std::pair<int, char>> expected = {
        {12, '1'}, {14, '1'}, {16, '1'}, {18, '1'},  // lit in red, left to right
        {18, '4'}, {16, '4'}, {14, '4'}, {12, '4'},  // back to blue, right to left
    };
    EXPECT_EQ(writes, expected);
    EXPECT_TRUE(meterAtRest());
    EXPECT_TRUE(caller.ends_with("\x1b[23;1H"));
}

TEST_F(Spin, MeterLevelsBeyondTheMeterLightAllTwentyNineSegmentsOnly) {
    for (const std::uint8_t level : {29, 30, 128, 255}) {
        bells = 0;
        runWinMeter(out, level, true);
        EXPECT_EQ(bells, 29) << int(level);
        EXPECT_TRUE(meterAtRest()) << int(level);
        // A thirtieth segment would start at 2 * 30 + 10 = 70 and overwrite both the closing ║ and
        // the cell after it.
        EXPECT_EQ(attr(70, kWinMeterRow), 0x01);
        EXPECT_EQ(glyph(71, kWinMeterRow), " ");
        EXPECT_EQ(attr(71, kWinMeterRow), 0x11);
    }
    // The same limit reached through spin(): a lone cherry on the first reel rings at the level of
    // combo 1.
    table.combo(1).bell = 200;
    auto random = scripted({C, L, L, L, L});
    std::uint16_t turns = 10;
    bells = 0;
    spin(out, table, random, true, turns, 10);
    EXPECT_EQ(bells, 29);
    EXPECT_TRUE(meterAtRest());
}

TEST_F(Spin, MeterLevelZeroDrawsNothing) {
    out.caller.setTracking(true, false);  // the rest position in full
    runWinMeter(out, 0, true);
    // Even with nothing to light, the cursor is sent to its resting place, and that move is the
    // whole output.
    EXPECT_EQ(sent(), "\x1b[23;1H");
    EXPECT_EQ(bells, 0);
}

}  // namespace
}  // namespace zentar::game

#include "game/machine_view.hpp"

#include <gtest/gtest.h>

#include <string>

#include "game/machine_screen.hpp"
#include "records/player_record.hpp"
#include "screen_fixture.hpp"

namespace zentar::game {
namespace {

class ChangesOnly : public ScreenTest {
  protected:
    ChangesOnly() {
        call.ansiEnabled = true;
        player.money = 5000;
        player.bet = 10;
        player.turnsLeft = 50;
    }
    // The machine screen and its panel, as the play loop starts them.
    void drawMachine() {
        drawMachineScreen(out);
        drawStatusPanel(out, player, 57);
    }

    records::PlayerRecord player;
};

// Only the cells that differ from what the caller's screen shows are sent, close
// runs as one; the cells hold the text afterwards, as the console shows.
TEST_F(ChangesOnly, WriteChangesSendsWhatDiffers) {
    const struct {
        const char* what;
        const char* shown;
        int shownColour;
        const char* text;
        const char* sent;
    } cases[] = {
        {"nothing differs", "$100  ", 7, "$100  ", ""},
        // The cells before it written again are fewer bytes than the move.
        {"one cell", "$100  ", 7, "$101  ", "$101"},
        {"three same cells between are written again", "abcdefgh", 7, "XbcdXfgh", "XbcdX"},
        {"four are stepped over", "abcdefgh", 7, "XbcdeXgh", "X\x1b[4CX"},
        {"past the end of what is known", "$99", 7, "$100", "$100"},
        {"a shorter text leaves the rest", "$1000", 7, "$999", "$999"},
        {"nothing known", "", 7, "ab", "ab"},
        {"the same characters in another colour", "ab", 3, "ab", "ab"},
        {"an escape byte: all of it", "ab", 7, "a\x1b[31mb", "a\x1b[31mb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        door::clearScreen(out);
        door::setColor(out, c.shownColour, 0);
        door::gotoXY(out, 10, 5);
        door::writeText(out, c.shown);
        door::setColor(out, 7, 0);
        door::gotoXY(out, 10, 5);
        door::writeText(out, "");
        clearSent();
        writeChanges(out, 10, 5, c.text);
        EXPECT_EQ(sent(), c.sent);
        if (std::string(c.text).find('\x1b') != std::string::npos) continue;
        const std::string expected =
            std::string(c.text) + std::string(c.shown).substr(std::min(std::string(c.shown).size(),
                                                                       std::string(c.text).size()));
        EXPECT_EQ(cells(10, 9 + static_cast<int>(expected.size()), 5), expected);
    }
}

// A panel written again with the same values sends nothing but the cursor's
// rest, until the screen is cleared (a chat or a repaint): then every character
// again, but not the blanks the clear left in the panel's background.
TEST_F(ChangesOnly, AClearLeavesOnlyItsBlanksKnown) {
    drawMachine();
    door::gotoXY(out, 40, 10);
    clearSent();
    drawStatusPanel(out, player, 57);
    EXPECT_EQ(sent(), "\x1b[23;1H");
    player.money = 5010;
    clearSent();
    drawStatusPanel(out, player, 57);
    EXPECT_EQ(sent(), "\x1b[18;36H1\x1b[23;1H");
    door::clearScreen(out);
    clearSent();
    drawStatusPanel(out, player, 57);
    // Row by row, the fewest bytes.
    EXPECT_EQ(sent(),
              "\x1b[17;33H$10\x1b[24CPOINTS\x1b[18;33H$5010\x1b[23C50\x1b[19;33H$0\x1b[25C57"
              "\x1b[23;1H");
    EXPECT_EQ(cells(33, 41, 18), "$5010    ");
    // Cleared in another foreground the blanks look the same; in another
    // background they are written too.
    door::setColor(out, 7, 0);
    door::clearScreen(out);
    clearSent();
    drawStatusPanel(out, player, 57);
    EXPECT_EQ(sent().find("$5010    "), std::string::npos) << sent();
    door::setColor(out, 7, 1);
    door::clearScreen(out);
    clearSent();
    drawStatusPanel(out, player, 57);
    EXPECT_NE(sent().find("$5010    "), std::string::npos) << sent();
}

// Bytes the line never took (it took nothing for the whole time-out) leave the
// caller's screen unknown too: the panel written again after them is sent whole,
// though the values were sent before.
TEST_F(ChangesOnly, BytesTheLineDroppedLeaveNothingKnown) {
    drawMachine();
    clearSent();
    line.holdSends(true);
    player.money = 5010;
    drawStatusPanel(out, player, 57);
    clearSent();
    ASSERT_EQ(sent(), "") << "the change was dropped";
    line.holdSends(false);
    drawStatusPanel(out, player, 57);
    EXPECT_NE(sent().find("$5010    "), std::string::npos) << sent();
    EXPECT_NE(sent().find("POINTS"), std::string::npos) << sent();
}

TEST_F(ChangesOnly, SetInkGivesTheColourOrTheResetForm) {
    setInk(out, TextInk{1, 0, true, false});
    door::writeText(out, "x");
    EXPECT_EQ(sent(), "\x1b[0;1;31;40mx");
    clearSent();
    setInk(out, TextInk{-1, -1, true, false});
    door::writeText(out, "y");
    EXPECT_EQ(sent(), "\x1b[0;1my");
    clearSent();
    setInk(out, TextInk{6, -1, false, true});
    EXPECT_EQ(sent(), "\x1b[0;5;36m");
}

TEST_F(ChangesOnly, OnlyWhereTheCallersColourAndCursorAreFollowed) {
    EXPECT_TRUE(changesOnly(out));
    out.caller.setTracking(true, false);
    EXPECT_FALSE(changesOnly(out));
    out.caller.setTracking(false, true);
    EXPECT_FALSE(changesOnly(out));
    out.caller.setTracking(true, true);
    call.ansiEnabled = false;
    EXPECT_FALSE(changesOnly(out));
    call.ansiEnabled = true;
    call.baudRate = 0;
    EXPECT_FALSE(changesOnly(out));
}

}  // namespace
}  // namespace zentar::game

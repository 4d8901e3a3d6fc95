#include "game/machine_view.hpp"

#include <gtest/gtest.h>

#include <string>

#include "game/machine_screen.hpp"
#include "records/player_record.hpp"
#include "screen_fixture.hpp"

namespace zentar::game {
namespace {

class KeptView : public ScreenTest {
  protected:
    KeptView() {
        call.ansiEnabled = true;
        player.money = 5000;
        player.bet = 10;
        player.turnsLeft = 50;
    }
    // The machine screen and its panel, as the play loop starts them.
    void drawMachine() {
        drawMachineScreen(out, &view);
        drawStatusPanel(out, player, 57, &view);
    }

    records::PlayerRecord player;
    MachineView view;
};

// Only the cells that differ are sent, close runs as one; the cells hold the
// text afterwards, as the console shows.
TEST_F(KeptView, WriteChangesSendsWhatDiffers) {
    const struct {
        const char* what;
        const char* shown;
        const char* text;
        const char* sent;
    } cases[] = {
        {"nothing differs", "$100  ", "$100  ", ""},
        {"one cell", "$100  ", "$101  ", "\x1b[3C1"},
        {"three same cells between are written again", "abcdefgh", "XbcdXfgh", "XbcdX"},
        {"four are stepped over", "abcdefgh", "XbcdeXgh", "X\x1b[4CX"},
        {"past the end of what is known", "$99", "$100", "\x1b[1C100"},
        {"a shorter text leaves the rest", "$1000", "$999", "\x1b[1C999"},
        {"nothing known", "", "ab", "ab"},
        {"an escape byte: all of it", "ab", "a\x1b[31mb", "a\x1b[31mb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        door::gotoXY(out, 10, 5);
        door::writeText(out, c.shown);
        door::gotoXY(out, 10, 5);
        clearSent();
        std::string shown = c.shown;
        writeChanges(out, 10, 5, shown, c.text);
        EXPECT_EQ(sent(), c.sent);
        const std::string expected =
            std::string(c.text).find('\x1b') == std::string::npos
                ? std::string(c.text) +
                      std::string(c.shown).substr(
                          std::min(std::string(c.shown).size(), std::string(c.text).size()))
                : std::string();
        EXPECT_EQ(shown, expected);
        if (!expected.empty()) {
            EXPECT_EQ(cells(10, 9 + static_cast<int>(expected.size()), 5), expected);
        }
    }
}

// A panel written again with the same values sends nothing but the cursor's
// rest, until the screen is cleared (a chat or a repaint): then all of it.
TEST_F(KeptView, AClearLeavesNothingKnown) {
    drawMachine();
    door::gotoXY(out, 40, 10);
    clearSent();
    drawStatusPanel(out, player, 57, &view);
    EXPECT_EQ(sent(), "\x1b[23;1H");
    player.money = 5010;
    clearSent();
    drawStatusPanel(out, player, 57, &view);
    EXPECT_EQ(sent(), "\x1b[18;36H1\x1b[23;1H");
    door::clearScreen(out);
    clearSent();
    drawStatusPanel(out, player, 57, &view);
    EXPECT_NE(sent().find("$5010    "), std::string::npos) << sent();
    EXPECT_NE(sent().find("POINTS"), std::string::npos) << sent();
}

// Bytes the line never took (it took nothing for the whole time-out) leave the
// caller's screen unknown too: the panel written again after them is sent whole,
// though the view had the values it now holds.
TEST_F(KeptView, BytesTheLineDroppedLeaveNothingKnown) {
    drawMachine();
    clearSent();
    line.holdSends(true);
    player.money = 5010;
    drawStatusPanel(out, player, 57, &view);
    clearSent();
    ASSERT_EQ(sent(), "") << "the change was dropped";
    line.holdSends(false);
    drawStatusPanel(out, player, 57, &view);
    EXPECT_NE(sent().find("$5010    "), std::string::npos) << sent();
    EXPECT_NE(sent().find("POINTS"), std::string::npos) << sent();
}

TEST_F(KeptView, SetInkGivesTheColourOrTheResetForm) {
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

TEST_F(KeptView, KeptOnlyWhereTheCallersColourAndCursorAreFollowed) {
    EXPECT_TRUE(viewKept(out));
    out.caller.setTracking(true, false);
    EXPECT_FALSE(viewKept(out));
    out.caller.setTracking(false, true);
    EXPECT_FALSE(viewKept(out));
    out.caller.setTracking(true, true);
    call.ansiEnabled = false;
    EXPECT_FALSE(viewKept(out));
    call.ansiEnabled = true;
    call.baudRate = 0;
    EXPECT_FALSE(viewKept(out));
}

}  // namespace
}  // namespace zentar::game

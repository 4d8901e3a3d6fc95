#include <gtest/gtest.h>

#include <string>

#include "game/machine_screen.hpp"
#include "records/player_record.hpp"
#include "screen_fixture.hpp"

namespace zentar::game {
namespace {

class PanelRewrite : public ScreenTest {
  protected:
    PanelRewrite() {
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

// A panel written again with the same values sends nothing but the cursor's
// rest, until the screen is cleared (a chat or a repaint): then every character
// again, but not the blanks the clear left in the panel's background.
TEST_F(PanelRewrite, AClearLeavesOnlyItsBlanksKnown) {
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
TEST_F(PanelRewrite, BytesTheLineDroppedLeaveNothingKnown) {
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

}  // namespace
}  // namespace zentar::game

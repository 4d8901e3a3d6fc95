#include "game/machine_screen.hpp"

#include <array>
#include <string>

#include "game/screen_helpers.hpp"
#include "platform/cp437.hpp"
#include "platform/pc_colors.hpp"

namespace zentar::game {

using namespace platform::literals;

namespace {

// Rows 7 to 22 of the cabinet.
constexpr std::array kCabinetLines = {
    "\x1b[9C\x1b[0;34m╔\x1b[44m█████████████████████████ \x1b[1;37mWin Meter \x1b[0;34;44m█████████████████████████\x1b[40m╗"_cp437,
    "\x1b[9C║\x1b[44m \x1b[40m║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║\x1b[44m \x1b[40m║"_cp437,
    "\x1b[9C║\x1b[37;44m▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄\x1b[34;40m║"_cp437,
    "\x1b[9C║\x1b[37;44m█\x1b[59C█\x1b[34;40m║"_cp437,
    "\x1b[9C║\x1b[37;44m▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀\x1b[34;40m║"_cp437,
    "\x1b[9C╠═════════════════════════════════════════════════════════════╣"_cp437,
    "\x1b[9C║\x1b[44m \x1b[37m╒═════════╕ ╒═════════╕ ╒═════════╕ ╒═════════╕ ╒═════════╕ \x1b[34;40m║"_cp437,
    "\x1b[9C║\x1b[44m \x1b[37m│\x1b[9C│ │\x1b[9C│ │\x1b[9C│ │\x1b[9C│ │\x1b[9C│ \x1b[34;40m║"_cp437,
    "\x1b[9C║\x1b[44m \x1b[37m│││││││││││ │││││││││││ │││││││││││ │││││││││││ │││││││││││ \x1b[34;40m║"_cp437,
    "\x1b[9C╚═╦═════════════════════════════════════════════════════════╦═╝"_cp437,
    "\x1b[11C║\x1b[44m  \x1b[40m║    \x1b[1;37mCurrent Bet:\x1b[17CPlay Mode:\x1b[8C\x1b[0;34m║\x1b[44m  \x1b[40m║"_cp437,
    "\x1b[11C║\x1b[44m  \x1b[40m║ \x1b[1;37mTotal Winnings:\x1b[16CTurns left:\x1b[8C\x1b[0;34m║\x1b[44m  \x1b[40m║"_cp437,
    "\x1b[11C║\x1b[44m  \x1b[40m║\x1b[9C\x1b[1;37mLosses:\x1b[17CTime left:\x1b[8C\x1b[0;34m║\x1b[44m  \x1b[40m║"_cp437,
    "\x1b[11C║\x1b[44m                     ┘┘┘┘┘                               \x1b[40m║"_cp437,
    "\x1b[9C██║██\x1b[8C\x1b[1;35m<\x1b[32mEnter\x1b[35m> to roll slots  <\x1b[31mEsc\x1b[35m> to exit\x1b[9C\x1b[0;34m██║██"_cp437,
    "\x1b[9C██║██ \x1b[1;35m<\x1b[36mB\x1b[35m> to change bet  <\x1b[0mP\x1b[1;35m>lay Mode  <\x1b[37mS\x1b[35m>ound Toggle \x1b[34m[\x1b[33mON\x1b[34m] \x1b[0;34m██║██\x1b[1;35m"_cp437,
};

void writeField(door::Output& out, int column, int row, const std::string& text) {
    door::gotoXY(out, column, row);
    door::writeText(out, text);
}

}  // namespace

void drawMachineScreen(door::Output& out) {
    drawTitleBanner(out);
    door::writeLine(out, " ");
    for (const std::string_view line : kCabinetLines)
        door::writeLine(out, line);
    clearMessage(out);
    door::gotoXY(out, kRestColumn, kRestRow);
}

void drawStatusPanel(door::Output& out, const records::PlayerRecord& player,
                     std::int16_t timeLeft) {
    const bool points = player.playMode == records::kPlayForPoints;
    door::setColor(out, pc::kLightGreen, pc::kBlack);
    writeField(out, 33, 17, (points ? "$" : " ") + std::to_string(player.bet) + "    ");
    writeField(out, 33, 18, "$" + std::to_string(player.money) + "    ");
    writeField(out, 33, 19,
               "$" + (player.losses > 0 ? std::to_string(player.losses) : "0") + "    ");
    writeField(out, 61, 18, std::to_string(player.turnsLeft) + "  ");
    writeField(out, 60, 17, points ? "POINTS" : " TIME ");
    writeField(out, 60, 19, std::to_string(timeLeft) + " ");
    door::gotoXY(out, kRestColumn, kRestRow);
}

void drawSoundIndicator(door::Output& out, bool soundOn) {
    door::gotoXY(out, 63, 22);
    door::setColor(out, pc::kLightBlue, pc::kBlack);
    door::writeText(out, "[");
    door::setColor(out, pc::kYellow, pc::kBlack);
    if (soundOn) {
        door::writeText(out, "ON");
        door::setColor(out, pc::kLightBlue, pc::kBlack);
        door::writeText(out, "] ");
    } else {
        door::writeText(out, "OFF");
        door::setColor(out, pc::kLightBlue, pc::kBlack);
        door::writeText(out, "]");
    }
    door::setColor(out, pc::kWhite, pc::kBlack);
}

void showMessage(door::Output& out, std::string_view text) {
    door::setColor(out, pc::kWhite, pc::kBlue);
    blankBox(out, kMessageLeft, kMessageRow, kMessageRight, kMessageRow);
    writeCentered(out, kMessageRow, text);
    door::setColor(out, pc::kWhite, pc::kBlack);
}

void clearMessage(door::Output& out) {
    door::setColor(out, pc::kWhite, pc::kBlue);
    blankBox(out, kMessageLeft, kMessageRow, kMessageRight, kMessageRow);
    door::setColor(out, pc::kWhite, pc::kBlack);
}

}  // namespace zentar::game

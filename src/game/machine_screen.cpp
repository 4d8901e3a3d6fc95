#include "game/machine_screen.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "game/machine_view.hpp"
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

constexpr int kMessageWidth = kMessageRight - kMessageLeft + 1;

// The panel fields, in the order drawStatusPanel writes them, and where each starts.
constexpr int kPanelFields = 6;
constexpr std::array<std::array<int, 2>, kPanelFields> kFieldPlaces = {
    {{33, 17}, {33, 18}, {33, 19}, {61, 18}, {60, 17}, {60, 19}}};

// The message line holding `text` centred as writeCentered puts it; std::nullopt
// when the text would not lie within the sign.
std::optional<std::string> messageLine(std::string_view text) {
    const int start = std::max(1, 41 - static_cast<int>(text.size() / 2));
    if (!plainText(text) || start < kMessageLeft ||
        start + static_cast<int>(text.size()) - 1 > kMessageRight) {
        return std::nullopt;
    }
    std::string line(static_cast<std::size_t>(kMessageWidth), ' ');
    line.replace(static_cast<std::size_t>(start - kMessageLeft), text.size(), text);
    return line;
}

// The message line from what it shows to `text`, in white on blue, then white on
// black: only the cells that differ where changesOnly holds and the text fits the
// line, else blanked and written in full.
void rewriteMessage(door::Output& out, std::string_view text) {
    door::setColor(out, pc::kWhite, pc::kBlue);
    const std::optional<std::string> line = messageLine(text);
    if (changesOnly(out) && line) {
        writeChanges(out, kMessageLeft, kMessageRow, *line);
    } else {
        blankBox(out, kMessageLeft, kMessageRow, kMessageRight, kMessageRow);
        if (!text.empty()) writeCentered(out, kMessageRow, text);
    }
    door::setColor(out, pc::kWhite, pc::kBlack);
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
    const std::array<std::string, kPanelFields> texts = {
        (points ? "$" : " ") + std::to_string(player.bet) + "    ",
        "$" + std::to_string(player.money) + "    ",
        "$" + (player.losses > 0 ? std::to_string(player.losses) : "0") + "    ",
        std::to_string(player.turnsLeft) + "  ",
        points ? "POINTS" : " TIME ",
        std::to_string(timeLeft) + " ",
    };
    door::setColor(out, pc::kLightGreen, pc::kBlack);
    for (std::size_t i = 0; i < texts.size(); ++i)
        writeChanges(out, kFieldPlaces[i][0], kFieldPlaces[i][1], texts[i]);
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
    if (text.empty()) {
        // writeCentered of nothing still ends with the cursor mid-line.
        door::setColor(out, pc::kWhite, pc::kBlue);
        blankBox(out, kMessageLeft, kMessageRow, kMessageRight, kMessageRow);
        writeCentered(out, kMessageRow, text);
        door::setColor(out, pc::kWhite, pc::kBlack);
        return;
    }
    rewriteMessage(out, text);
}

void clearMessage(door::Output& out) {
    rewriteMessage(out, {});
}

}  // namespace zentar::game

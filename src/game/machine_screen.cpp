/*
 * Draws the slot machine's screen once in full and then rewrites its moving parts in place: the
 * message line, the six panel fields and the sound indicator. The full drawing flows down from the
 * title banner by line ends, while the updates go to fixed columns and rows, so a change in the
 * cabinet's layout has to be repeated in those coordinates. The full drawing comes first, since
 * the updates write values only and no frame or labels. Message and panel texts can go out as just
 * the changed cells. No state is kept here; the values arrive as arguments.
 */
#include "game/machine_screen.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "door/changed_cells.hpp"
#include "door/screen_text.hpp"
#include "game/screen_helpers.hpp"
#include "platform/cp437.hpp"
#include "platform/pc_colors.hpp"

namespace zentar::game {

using namespace platform::literals;

namespace {

using door::background;
using door::foreground;
using door::kLineEnd;
using door::kReset;
using door::right;

// Rows 7 to 22 of the cabinet. Colour steps change what they name: a colour 0-7
// keeps the brightness in force.
// clang-format off
constexpr auto kCabinet = std::to_array<door::TextStep>({
    right(9), kReset | foreground(pc::kBlue), "╔"_cp437, background(pc::kBlue),
        "█████████████████████████ "_cp437, foreground(pc::kWhite), "Win Meter "_cp437,
        kReset | foreground(pc::kBlue) | background(pc::kBlue), "█████████████████████████"_cp437,
        background(pc::kBlack), "╗"_cp437, kLineEnd,
    right(9), "║"_cp437, background(pc::kBlue), " "_cp437, background(pc::kBlack),
        "║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║╩║"_cp437, background(pc::kBlue),
        " "_cp437, background(pc::kBlack), "║"_cp437, kLineEnd,
    right(9), "║"_cp437, foreground(pc::kLightGrey) | background(pc::kBlue),
        "▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄"_cp437,
        foreground(pc::kBlue) | background(pc::kBlack), "║"_cp437, kLineEnd,
    right(9), "║"_cp437, foreground(pc::kLightGrey) | background(pc::kBlue), "█"_cp437, right(59),
        "█"_cp437, foreground(pc::kBlue) | background(pc::kBlack), "║"_cp437, kLineEnd,
    right(9), "║"_cp437, foreground(pc::kLightGrey) | background(pc::kBlue),
        "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀"_cp437,
        foreground(pc::kBlue) | background(pc::kBlack), "║"_cp437, kLineEnd,
    right(9), "╠═════════════════════════════════════════════════════════════╣"_cp437, kLineEnd,
    right(9), "║"_cp437, background(pc::kBlue), " "_cp437, foreground(pc::kLightGrey),
        "╒═════════╕ ╒═════════╕ ╒═════════╕ ╒═════════╕ ╒═════════╕ "_cp437,
        foreground(pc::kBlue) | background(pc::kBlack), "║"_cp437, kLineEnd,
    right(9), "║"_cp437, background(pc::kBlue), " "_cp437, foreground(pc::kLightGrey), "│"_cp437,
        right(9), "│ │"_cp437, right(9), "│ │"_cp437, right(9), "│ │"_cp437, right(9), "│ │"_cp437,
        right(9), "│ "_cp437, foreground(pc::kBlue) | background(pc::kBlack), "║"_cp437, kLineEnd,
    right(9), "║"_cp437, background(pc::kBlue), " "_cp437, foreground(pc::kLightGrey),
        "│││││││││││ │││││││││││ │││││││││││ │││││││││││ │││││││││││ "_cp437,
        foreground(pc::kBlue) | background(pc::kBlack), "║"_cp437, kLineEnd,
    right(9), "╚═╦═════════════════════════════════════════════════════════╦═╝"_cp437, kLineEnd,
    right(11), "║"_cp437, background(pc::kBlue), "  "_cp437, background(pc::kBlack), "║    "_cp437,
        foreground(pc::kWhite), "Current Bet:"_cp437, right(17), "Play Mode:"_cp437, right(8),
        kReset | foreground(pc::kBlue), "║"_cp437, background(pc::kBlue), "  "_cp437,
        background(pc::kBlack), "║"_cp437, kLineEnd,
    right(11), "║"_cp437, background(pc::kBlue), "  "_cp437, background(pc::kBlack), "║ "_cp437,
        foreground(pc::kWhite), "Total Winnings:"_cp437, right(16), "Turns left:"_cp437, right(8),
        kReset | foreground(pc::kBlue), "║"_cp437, background(pc::kBlue), "  "_cp437,
        background(pc::kBlack), "║"_cp437, kLineEnd,
    right(11), "║"_cp437, background(pc::kBlue), "  "_cp437, background(pc::kBlack), "║"_cp437,
        right(9), foreground(pc::kWhite), "Losses:"_cp437, right(17), "Time left:"_cp437, right(8),
        kReset | foreground(pc::kBlue), "║"_cp437, background(pc::kBlue), "  "_cp437,
        background(pc::kBlack), "║"_cp437, kLineEnd,
    right(11), "║"_cp437, background(pc::kBlue),
        "                     ┘┘┘┘┘                               "_cp437, background(pc::kBlack),
        "║"_cp437, kLineEnd,
    right(9), "██║██"_cp437, right(8), foreground(pc::kLightMagenta), "<"_cp437,
        foreground(pc::kGreen), "Enter"_cp437, foreground(pc::kMagenta), "> to roll slots  <"_cp437,
        foreground(pc::kRed), "Esc"_cp437, foreground(pc::kMagenta), "> to exit"_cp437, right(9),
        kReset | foreground(pc::kBlue), "██║██"_cp437, kLineEnd,
    right(9), "██║██ "_cp437, foreground(pc::kLightMagenta), "<"_cp437, foreground(pc::kCyan),
        "B"_cp437, foreground(pc::kMagenta), "> to change bet  <"_cp437, kReset, "P"_cp437,
        foreground(pc::kLightMagenta), ">lay Mode  <"_cp437, foreground(pc::kLightGrey), "S"_cp437,
        foreground(pc::kMagenta), ">ound Toggle "_cp437, foreground(pc::kBlue), "["_cp437,
        foreground(pc::kBrown), "ON"_cp437, foreground(pc::kBlue), "] "_cp437,
        kReset | foreground(pc::kBlue), "██║██"_cp437, foreground(pc::kLightMagenta), kLineEnd,
});
// clang-format on

constexpr int kMessageWidth = kMessageRight - kMessageLeft + 1;

// The panel fields, in the order drawStatusPanel writes them, and where each starts.
constexpr int kPanelFields = 6;
// Each pair is column, then row. The entries belong by index to the texts built in
// drawStatusPanel: bet, money, losses, turns left, play mode, time left. Reordering one list
// without the other puts values beside the wrong labels.
constexpr std::array<std::array<int, 2>, kPanelFields> kFieldPlaces = {
    {{33, 17}, {33, 18}, {33, 19}, {61, 18}, {60, 17}, {60, 19}}};

// The message line holding `text` centred as writeCentered puts it; std::nullopt
// when the text would not lie within the sign.
std::optional<std::string> messageLine(std::string_view text) {
    // This has to give the same column as writeCentered, or the two ways of writing a message
    // would place it differently. A text of 59 characters starts at 41 - 29 = 12 and ends at 70,
    // filling the line exactly; one of 60 would start at 11 and is refused below.
    const int start = std::max(1, 41 - static_cast<int>(text.size() / 2));
    // An empty text passes the two column checks: it starts at 41 and its computed end is 40.
    if (!door::plainText(text) || start < kMessageLeft ||
        start + static_cast<int>(text.size()) - 1 > kMessageRight) {
        return std::nullopt;
    }
    // The line begins as 59 blanks, so whatever the new text does not cover also counts as content
    // and wipes an older, longer message.
    std::string line(static_cast<std::size_t>(kMessageWidth), ' ');
    // Columns become offsets by taking off kMessageLeft, and as many characters go in as come out,
    // so the width stays 59. "Two Lemons!" has 11 characters, starts at column 36 and so lands at
    // offset 24.
    line.replace(static_cast<std::size_t>(start - kMessageLeft), text.size(), text);
    return line;
}

// The message line from what it shows to `text`, in white on blue, then white on
// black: only the cells that differ where changesOnly holds and the text fits the
// line, else blanked and written in full.
void rewriteMessage(door::Output& out, std::string_view text) {
    // The colour is set before either branch because the blanks need the blue background as much
    // as the letters do.
    door::setColor(out, pc::kWhite, pc::kBlue);
    const std::optional<std::string> line = messageLine(text);
    if (door::changesOnly(out) && line) {
        door::writeChanges(out, kMessageLeft, kMessageRow, *line);
    } else {
        // The full way covers a text that messageLine turned down as well as a screen where
        // changesOnly does not hold. The box is one row high, hence kMessageRow twice.
        blankBox(out, kMessageLeft, kMessageRow, kMessageRight, kMessageRow);
        if (!text.empty()) writeCentered(out, kMessageRow, text);
    }
    // Back to a black background, so that the next write elsewhere on the screen does not come out
    // on blue.
    door::setColor(out, pc::kWhite, pc::kBlack);
}

}  // namespace

void drawMachineScreen(door::Output& out) {
    // The banner and the blank line set the row for what follows: the cabinet steps hold no
    // position of their own and have to begin at column 1 of row 7, or every fixed coordinate used
    // later would miss its place.
    drawTitleBanner(out);
    door::writeLine(out, " ");
    door::drawText(out, kCabinet);
    // The cabinet passes over the 59 columns inside the sign with right(59), so this call is what
    // gives them their blue background. It also ends the light magenta left in force by the last
    // cabinet step.
    clearMessage(out);
    // clearMessage works on row 10, so the cursor has to be brought down again.
    door::gotoXY(out, kRestColumn, kRestRow);
}

void drawStatusPanel(door::Output& out, const records::PlayerRecord& player,
                     std::int16_t timeLeft) {
    // Any mode other than kPlayForPoints is shown as time. This changes the bet's sign and the
    // mode word only; money and losses keep their "$" in both modes.
    const bool points = player.playMode == records::kPlayForPoints;
    // The trailing blanks stand in for clearing the field: when a bet drops from 1000 to 5, "$5"
    // and its four blanks cover the five columns of "$1000". " TIME " is padded to the six columns
    // of "POINTS" for the same reason.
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
        door::writeChanges(out, kFieldPlaces[i][0], kFieldPlaces[i][1], texts[i]);
    // Only the cursor is moved here; the light green stays in force for what the play loop writes
    // next.
    door::gotoXY(out, kRestColumn, kRestRow);
}

void drawSoundIndicator(door::Output& out, bool soundOn) {
    // Column 63 is where the cabinet's last line has its "[". That line draws "[ON]" whatever the
    // setting, so a caller with sound off sees the right state only after this call.
    door::gotoXY(out, 63, 22);
    // Light blue and yellow match the cabinet's blue and brown steps, which come out bright there
    // because the light magenta before them turned brightness on.
    door::setColor(out, pc::kLightBlue, pc::kBlack);
    door::writeText(out, "[");
    door::setColor(out, pc::kYellow, pc::kBlack);
    if (soundOn) {
        door::writeText(out, "ON");
        door::setColor(out, pc::kLightBlue, pc::kBlack);
        // The blank after the bracket falls on column 67 and removes the "]" of an earlier
        // "[OFF]", whose word is one letter longer.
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
        // This path sends all the blanks even where changesOnly holds, unlike clearMessage, which
        // may send changed cells only.
        blankBox(out, kMessageLeft, kMessageRow, kMessageRight, kMessageRow);
        writeCentered(out, kMessageRow, text);
        door::setColor(out, pc::kWhite, pc::kBlack);
        return;
    }
    // A text too wide for the sign is not cut: messageLine refuses it and writeCentered gets it
    // whole, so keeping to 59 characters is up to the caller.
    rewriteMessage(out, text);
}

void clearMessage(door::Output& out) {
    // The empty text makes a line of blanks, or on the full way just the blanked box, with
    // writeCentered left out. The cursor may therefore end in different places, and a caller has
    // to position it before writing.
    rewriteMessage(out, {});
}

}  // namespace zentar::game

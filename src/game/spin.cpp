#include "game/spin.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "door/changed_cells.hpp"
#include "door/screen_text.hpp"
#include "door/text_attribute.hpp"
#include "game/machine_screen.hpp"
#include "platform/cp437.hpp"
#include "platform/pc_colors.hpp"

namespace zentar::game {

using namespace platform::literals;

namespace {
// A segment of the win meter lit, and at rest.
constexpr auto kLitSegment =
    std::to_array<door::TextStep>({door::kReset | door::foreground(pc::kRed), "▓"_cp437,
                                   door::kBright | door::kBlink, "█"_cp437});
constexpr auto kRestingSegment =
    std::to_array<door::TextStep>({door::kReset | door::foreground(pc::kBlue), "║╩"_cp437});
// Where the bell is written: the blank row above the cabinet, in black on black.
constexpr int kBellColumn = 1;
constexpr int kBellRow = 6;
}  // namespace

void showReels(door::Output& out, const Reels& reels) {
    // The ink each text starts in: a text draws its blanks and the colours it
    // leaves unset in it, so a window is left as it is only when its text, drawn
    // in that ink, would change none of its cells.
    std::optional<door::TerminalColours> ink;
    if (door::changesOnly(out)) ink = out.caller.nextColours();
    bool behind = false;  // the ink of the windows left as they are is not set yet
    for (std::size_t i = 0; i < kReelCount; ++i) {
        const std::string_view text = symbolText(reels[i]);
        if (ink && out.caller.shows(kReelColumns[i], kReelRow, text, *ink)) {
            behind = true;
        } else {
            if (behind) door::setColours(out, *ink);
            behind = false;
            door::gotoXY(out, kReelColumns[i], kReelRow);
            door::writeText(out, text);
        }
        if (ink) ink = door::coloursAfter(*ink, text);
    }
    door::setColor(out, pc::kWhite, pc::kBlack);
}

void runWinMeter(door::Output& out, std::uint8_t level, bool soundOn) {
    const int segments = std::min<int>(level, kWinMeterSegments);
    for (int n = 1; n <= segments; ++n) {
        door::gotoXY(out, 2 * n + 10, kWinMeterRow);
        door::drawText(out, kLitSegment);
        if (soundOn) {
            door::setColor(out, pc::kBlack, pc::kBlack);
            door::gotoXY(out, kBellColumn, kBellRow);
            door::ringBell(out);
            door::setColor(out, pc::kWhite, pc::kBlack);
        }
    }
    for (int n = 1; n <= segments; ++n) {
        door::gotoXY(out, 2 * segments - 2 * n + 12, kWinMeterRow);
        door::drawText(out, kRestingSegment);
    }
    door::gotoXY(out, kRestColumn, kRestRow);
}

void clearForSpin(door::Output& out) {
    if (door::changesOnly(out)) {
        // The message line is cleared with the outcome (showSpin), in one rewrite.
        door::setColor(out, pc::kWhite, pc::kBlack);
    } else {
        clearMessage(out);
    }
}

void showSpin(door::Output& out, const SpinOutcome& outcome, bool soundOn) {
    showReels(out, outcome.reels);
    if (outcome.won()) {
        showMessage(out, outcome.message);
        runWinMeter(out, outcome.meterLevel, soundOn);
    } else if (door::changesOnly(out)) {
        clearMessage(out);  // clearForSpin left it
    }
    door::gotoXY(out, kRestColumn, kRestRow);
}

std::int32_t spin(door::Output& out, const MachineTable& table, platform::Random& random,
                  bool soundOn, std::uint16_t& turnsLeft, std::int32_t bet) {
    const SpinOutcome outcome = drawAndSettle(table, random, bet);
    turnsLeft = turnsAfterSpin(turnsLeft, outcome);
    showSpin(out, outcome, soundOn);
    return outcome.result;
}

}  // namespace zentar::game
